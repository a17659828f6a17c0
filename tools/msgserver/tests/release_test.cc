// Publishing releases, following the link to the one in force, and what the
// service hands out of a catalogue.
#include "tools/msgserver/release.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"
#include "platform/testing/sandbox.h"
#include "tools/msgserver/message_service.h"

namespace orn::msgserver {
namespace {
namespace fs = std::filesystem;

// Publishing reads the catalogue folder in source_ and writes releases under root_, a separate
// folder. SetUp adds one message targeted at EN, Linux and machine type 1234.
class ReleaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    source_.folder = sandbox_.Path("catalogue");
    root_ = sandbox_.Path("published");
    AddMessage("welcome", "<language>EN</language><os>Linux</os><mt>1234</mt>");
  }

  // With well_formed false, message.xml is an unclosed element, which publishing reports as a
  // warning instead of failing.
  void AddMessage(const std::string& id, const std::string& targeting, bool well_formed = true) {
    std::string folder = source_.folder + "/" + id;
    fs::create_directories(folder);
    platform::WriteFileAtomically(folder + "/targeting.xml",
                                  "<targeting><expires>12/31/2030</expires>" + targeting + "</targeting>");
    platform::WriteFileAtomically(folder + "/message.xml",
                                  well_formed ? "<message><title>" + id + "</title></message>" : "<message>");
  }

  // Failure is checked with EXPECT, so the test goes on and the returned result may be empty. keep
  // limits how many releases stay: after three publishes with keep 2, two release folders remain.
  PublishResult Publish(size_t keep = 3) {
    PublishResult result;
    std::vector<std::string> warnings;
    const ServerStatus published = PublishCatalogue(source_, root_, keep, &result, &warnings);
    EXPECT_TRUE(published.ok()) << published.error;
    return result;
  }

  // Follows the current link to an absolute path, so it can be compared with release folders and
  // with Refresh's output.
  std::string Current() const { return fs::canonical(root_ + "/current").string(); }

  orn::testing::Sandbox sandbox_;
  CatalogueOptions source_;
  std::string root_;
};

// The broken message is left out with one warning naming it, and only welcome is counted.
TEST_F(ReleaseTest, PublishingBuildsAReleaseAndSwitchesTheLinkToIt) {
  AddMessage("broken", "", false);
  PublishResult result;
  std::vector<std::string> warnings;
  const ServerStatus published = PublishCatalogue(source_, root_, 3, &result, &warnings);
  ASSERT_TRUE(published.ok()) << published.error;
  EXPECT_EQ(result.messages, 1u);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("broken"), std::string::npos);
  EXPECT_EQ(fs::read_symlink(root_ + "/current").parent_path(), "releases") << "relative, so the root may move";
  EXPECT_EQ(Current(), fs::canonical(result.release_folder).string());
  EXPECT_TRUE(fs::is_regular_file(result.release_folder + "/packages/welcome.zip"));

  Catalogue loaded;
  const ServerStatus load = LoadRelease(Current(), &loaded);
  ASSERT_TRUE(load.ok()) << load.error;
  ASSERT_EQ(loaded.messages().size(), 1u);
  const CatalogueMessage& message = loaded.messages()[0];
  EXPECT_EQ(message.id, "welcome");
  EXPECT_EQ(message.expires, "12/31/2030");
  // Targeting is checked again after loading, through the index: changing only the machine type to
  // 9999 removes the match.
  MachineQuery query{"EN", {{"Linux", {"1234"}}}};
  EXPECT_EQ(loaded.MessagesFor(query).size(), 1u);
  query.systems[0].machine_types = {"9999"};
  EXPECT_TRUE(loaded.MessagesFor(query).empty()) << "the targeting survives the index";
}

// Refresh returns true only when the link points to a release other than the one loaded, so a
// second call with nothing published returns false.
TEST_F(ReleaseTest, ServersFollowTheLinkAndOldReleasesAreRemoved) {
  Publish();
  PublishedCatalogue published(root_);
  std::string release, error;
  ASSERT_TRUE(published.Refresh(&release, &error)) << error;
  EXPECT_EQ(release, Current());
  EXPECT_FALSE(published.Refresh(&release, &error)) << "nothing changed";
  // This shared pointer is kept across the later Refresh to show that replacing the catalogue does
  // not change one still held.
  std::shared_ptr<const Catalogue> first = published.current();

  AddMessage("second", "");
  for (int i = 0; i < 3; ++i) Publish(2);
  ASSERT_TRUE(published.Refresh(&release, &error)) << error;
  EXPECT_EQ(release, Current());
  EXPECT_EQ(published.current()->messages().size(), 2u);
  EXPECT_EQ(first->messages().size(), 1u) << "a catalogue in use stays as it was";
  size_t releases = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(root_ + "/releases")) ++releases;
  EXPECT_EQ(releases, 2u);
}

// A missing source fails without moving the link. A real directory at "current" is not replaced
// either, and the release built for it is deleted, leaving "releases" empty.
TEST_F(ReleaseTest, AFailedPublishLeavesTheReleaseInForce) {
  Publish();
  const std::string before = Current();
  PublishResult result;
  std::vector<std::string> warnings;
  CatalogueOptions missing;
  missing.folder = sandbox_.Path("no-such-catalogue");
  EXPECT_FALSE(PublishCatalogue(missing, root_, 3, &result, &warnings).ok());
  EXPECT_EQ(Current(), before);

  // A folder where the link belongs is not replaced.
  std::string other_root = sandbox_.Path("other");
  fs::create_directories(other_root + "/current");
  const ServerStatus switched = PublishCatalogue(source_, other_root, 3, &result, &warnings);
  EXPECT_FALSE(switched.ok());
  EXPECT_NE(switched.error.find("cannot switch"), std::string::npos) << switched.error;
  EXPECT_TRUE(fs::is_empty(other_root + "/releases")) << "the unused release is removed";
}

// The second release's index is overwritten with an id containing "../", which loading rejects.
// Refresh fails with that error once; a second Refresh on the same release fails silently, and the
// first catalogue stays in force.
TEST_F(ReleaseTest, AReleaseThatCannotBeLoadedKeepsTheOneInForce) {
  Publish();
  PublishedCatalogue published(root_);
  std::string release, error;
  ASSERT_TRUE(published.Refresh(&release, &error));
  PublishResult second = Publish();
  platform::WriteFileAtomically(second.release_folder + "/index.xml", "<catalogue><message id=\"../x\"/></catalogue>");
  EXPECT_FALSE(published.Refresh(&release, &error));
  EXPECT_NE(error.find("not a message id"), std::string::npos) << error;
  error.clear();
  EXPECT_FALSE(published.Refresh(&release, &error));
  EXPECT_TRUE(error.empty()) << "the same broken release is reported once";
  EXPECT_EQ(published.current()->messages().size(), 1u);
}

// Only files the published index names are served: welcome.zip and the top-level download. A
// symlink, a stray zip in packages, a hidden file, a traversal path and any path outside
// /packages/ get 404. An unsupported method gets 405, and HEAD with a query string still opens the
// file.
TEST_F(ReleaseTest, TheServiceHandsOutOnlyTheCataloguesPackagesAndDownloads) {
  // Files at the catalogue's top are downloads beside the packages (the
  // machine type-model list); hidden ones are not.
  platform::WriteFileAtomically(source_.folder + "/vel_mtm_all.xml", "<mtmlist><mt>1234</mt></mtmlist>");
  platform::WriteFileAtomically(source_.folder + "/.hidden", "not served");
  PublishResult result = Publish();
  auto catalogue = std::make_shared<Catalogue>();
  const ServerStatus load = LoadRelease(result.release_folder, catalogue.get());
  ASSERT_TRUE(load.ok()) << load.error;
  std::string packages = result.release_folder + "/packages";
  fs::create_symlink(packages + "/welcome.zip", packages + "/welcome.zip.sig");  // a link is never served
  platform::WriteFileAtomically(packages + "/stray.zip", "not in the catalogue");
  ServiceOptions options;
  options.package_base_url = "https://messages.example/packages/";
  options.log_requests = false;
  MessageService service([catalogue] { return catalogue; }, options);

  HttpReply package = service.Handle({"GET", "/packages/welcome.zip", ""});
  EXPECT_EQ(package.status, 200);
  EXPECT_TRUE(package.file.IsOpen());
  EXPECT_EQ(package.file.size(), fs::file_size(packages + "/welcome.zip"));
  EXPECT_EQ(package.content_type, "application/zip");
  EXPECT_TRUE(service.Handle({"HEAD", "/packages/welcome.zip?x=1", ""}).file.IsOpen());
  HttpReply download = service.Handle({"GET", "/packages/vel_mtm_all.xml", ""});
  EXPECT_EQ(download.status, 200) << "named by the published index";
  EXPECT_EQ(download.file.size(), fs::file_size(source_.folder + "/vel_mtm_all.xml"));
  struct Case {
    const char* method;
    const char* target;
    int status;
  } refused[] = {{"GET", "/packages/welcome.zip.sig", 404}, {"GET", "/packages/stray.zip", 404},
                 {"GET", "/packages/.hidden", 404},         {"GET", "/packages/vel_mtm_all.xml.sig", 404},
                 {"GET", "/packages/../index.xml", 404},    {"GET", "/index.xml", 404},
                 {"DELETE", "/packages/welcome.zip", 405}};
  for (const Case& c : refused) EXPECT_EQ(service.Handle({c.method, c.target, ""}).status, c.status) << c.target;

  // A POST to any path is answered from the catalogue, and loc is built from package_base_url
  // instead of the request's host.
  HttpReply answer =
      service.Handle({"POST", "/any", "method=MessageEnvelopes&path=x&xml=<data><language>en</language>"
                                     "<interr><os name=\"Linux\"><mt>1234</mt></os></interr></data>"});
  EXPECT_EQ(answer.status, 200);
  EXPECT_NE(answer.body.find("<loc>https://messages.example/packages/welcome.zip</loc>"), std::string::npos)
      << answer.body;
}

}  // namespace
}  // namespace orn::msgserver
