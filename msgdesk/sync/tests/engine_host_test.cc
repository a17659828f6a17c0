/*
 * Tests EngineHost and the free functions CompletionText and ReadCheckProperties against an
 * installed polling engine and a loopback server that offers three messages. EngineHost loads the
 * engine when it is first needed, starts interactive or scheduled checks, and reports through a
 * StatusWindow. The test's window runs its modal step by pumping the shared HostLoop, so the
 * completion that the engine posts to that loop can update and close the window. StartSync
 * therefore returns with the texts already recorded. The tests check interactive runs through
 * those texts and through the request file that the engine keeps in its working folder.
 */
#include "msgdesk/sync/engine_host.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "msgdesk/sync/tests/engine_installation.h"
#include "platform/components.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/testing/registry_values.h"
#include "platform/testing/sandbox.h"
#include "pollingengine/control/host_loop.h"

namespace orn::sync {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The status window of the tests: its modal run pumps the host loop, as the
// window's modal loop pumps the user interface's events.
class PumpingStatusWindow final : public StatusWindow {
 public:
  // The loop is held by reference, so the window must not outlive the loop it pumps.
  explicit PumpingStatusWindow(engine::HostLoop& loop) : loop_(loop) {}

  void RunModal(const std::string& text) override {
    shown_ = true;
    texts.push_back(text);
    // RunUntil pumps until the predicate holds or 60 seconds pass, and returns false on the
    // timeout. The marker text then makes a hung check show up in the failing expectation rather
    // than leaving the window open.
    if (!loop_.RunUntil([this] { return !shown_; }, std::chrono::seconds(60))) {
      texts.push_back("(still open after a minute)");
      shown_ = false;
    }
  }
  bool IsShown() const override { return shown_; }
  void SetText(const std::string& text) override { texts.push_back(text); }
  // The delay is only recorded. The close is posted for the loop's next turn, so tests never wait
  // the real 2000 ms.
  void CloseAfter(std::chrono::milliseconds delay) override {
    close_delays.push_back(delay);
    loop_.Post([this] { shown_ = false; });
  }

  // Every text shown, in order: the opening text of RunModal, then each SetText.
  std::vector<std::string> texts;
  std::vector<std::chrono::milliseconds> close_delays;

 private:
  engine::HostLoop& loop_;
  bool shown_ = false;
};


// A success gives the count, a blank and the title unchanged, so printf-like markers pass through,
// and an empty title leaves "0 " with its trailing blank. Not-due gives the refusal text. Internet
// and server errors share the failure text.
TEST(CompletionTextTest, ThreeResultsAndTheTitleAsWritten) {
  const struct {
    engine::EngineResult code;
    int32_t count;
    const char* title;
    std::string text;
  } cases[] = {
      {engine::kEngineSuccess, 3, "new messages", "3 new messages"},
      {engine::kEngineSuccess, 0, "", "0 "},
      {engine::kEngineSuccess, 2, "100% new %s %d", "2 100% new %s %d"},
      {engine::kEngineNotDue, 5, "x", kRefusedText},
      {engine::kEngineInternetError, 5, "x", kFailedText},
      {engine::kEngineServerError, 5, "x", kFailedText},
  };
  // Streaming the code names the failing row.
  for (const auto& c : cases) EXPECT_EQ(CompletionText(c.code, c.count, c.title), c.text) << c.code;
  EXPECT_STREQ(kRefusedText,
               "Can not atttempt to connect to message server more than once in a 24 hour time period.");
  EXPECT_STREQ(kFailedText,
               "An error occured.  Make sure you have the latest version of the Message Center and "
               "that your Network settings are correct.");
}

// The engine registered and installed as on a machine, a message server
// with three messages for this machine, and the main window's parts.
class EngineHostTest : public ::testing::Test {
 protected:
  // The texts set here are the three that the host shows, and ComputeFolders must run before the
  // store's folders are used.
  void SetUp() override {
    installation_.Install(sandbox_, work_, {"one", "two", "three"});
    store_.ComputeFolders();
    texts_.Set("StatusInit", "Checking server for messages. Please Wait....");
    texts_.Set("StatusResponse", "The server answered.");
    texts_.Set("NewMessageTitle", "new messages");
  }

  // The engine leaves velrequest.xml in the work folder because the installation sets
  // KeepGathered.
  std::string Request() const {
    std::string text;
    platform::ReadWholeFile(work_ + "/velrequest.xml", &text);
    return text;
  }

  static constexpr const char* kMessaging = "SOFTWARE\\ORN\\Messaging";
  // Members initialise in declaration order: sandbox_ comes before work_, which uses its Path, and
  // loop_ comes before status_, which binds a reference to it.
  orn::testing::Sandbox sandbox_;
  std::string work_ = sandbox_.Path("work");
  testing_support::EngineInstallation installation_;
  engine::HostLoop loop_;
  PumpingStatusWindow status_{loop_};
  store::MessageStore store_;
  texts::InterfaceTexts texts_;
};

// LangCode "de" comes back upper-cased as "DE" in the request. ByPassInvora 1 drops the <os
// element, while OSName still gives the gatherer's value from the installation.
TEST_F(EngineHostTest, InteractiveChecksShowProgressThenTheCountThenTheRefusal) {
  testing_support::SetMachineString(kMessaging, "LangCode", "de");
  platform::RegistryKey messaging = orn::testing::CreatedKey(platform::Hive::LocalMachine, kMessaging);
  ASSERT_EQ(messaging.SetDword("ByPassInvora", 1), platform::RegStatus::Ok);
  EngineHost host(loop_, status_, store_, texts_);
  EXPECT_FALSE(host.has_control()) << "the engine is loaded when first needed";

  host.StartSync(/*interactive=*/true);
  EXPECT_TRUE(host.has_control());
  EXPECT_THAT(status_.texts, ElementsAre("Checking server for messages. Please Wait....",
                                         "The server answered.", "3 new messages"));
  EXPECT_THAT(status_.close_delays, ElementsAre(std::chrono::milliseconds(2000)));
  EXPECT_TRUE(host.interactive_sync());
  // The request carries what the host put: source, language from LangCode,
  // and no element of this machine's own system.
  EXPECT_THAT(Request(), HasSubstr("<source>Tendro</source>"));
  EXPECT_THAT(Request(), HasSubstr("<language>DE</language>"));
  EXPECT_THAT(Request(), ::testing::Not(HasSubstr("<os ")));
  EXPECT_EQ(host.OSName(), "Debian GNU/Linux 12");

  // Asked again within the engine's minimum interval.
  status_.texts.clear();
  // The second check falls within the engine's minimum interval, so only the opening text and the
  // refusal appear.
  host.StartSync(/*interactive=*/true);
  EXPECT_THAT(status_.texts, ElementsAre("Checking server for messages. Please Wait....", kRefusedText));
}

// The posted scheduled start runs inside the interactive check's modal pump. The window still ends
// on the interactive result, and interactive_sync stays true.
TEST_F(EngineHostTest, ScheduledStartDuringAnInteractiveCheckKeepsItsResultInTheWindow) {
  EngineHost host(loop_, status_, store_, texts_);
  ASSERT_TRUE(host.CreateControl());
  // The tick's scheduled start arrives while the status window is up.
  loop_.Post([&host] { host.StartSync(/*interactive=*/false); });
  host.StartSync(/*interactive=*/true);
  EXPECT_THAT(status_.texts, ElementsAre("Checking server for messages. Please Wait....",
                                         "The server answered.", "3 new messages"));
  EXPECT_TRUE(host.interactive_sync());
}

// An empty StatusInit is still shown as an empty first text. Port 1 on loopback refuses the
// connection, giving the failure text. Without ByPassInvora the request carries the os element
// with the gatherer's name.
TEST_F(EngineHostTest, FailureShowsTheFixedTextAndAnEmptyLangCodeStillChoosesIt) {
  testing_support::SetMachineString(kMessaging, "LangCode", "");
  testing_support::SetMachineString(kMessaging, "ServerURL", "http://127.0.0.1:1/closed");
  texts_.Set("StatusInit", "");
  EngineHost host(loop_, status_, store_, texts_);
  ASSERT_TRUE(host.CreateControl());
  host.StartSync(/*interactive=*/true);
  EXPECT_THAT(status_.texts, ElementsAre("", kFailedText));
  EXPECT_THAT(Request(), HasSubstr("<language></language>"));  // OSLangType 3
  EXPECT_THAT(Request(), HasSubstr("<os name=\"Debian GNU/Linux 12\">"));
}

// A scheduled check opens no window. The only sign that it finished is the messages in the store
// and the LastRun value under the current user.
TEST_F(EngineHostTest, ScheduledCheckEndsSilently) {
  EngineHost host(loop_, status_, store_, texts_);
  ASSERT_TRUE(host.CreateControl());
  host.StartSync(/*interactive=*/false);
  EXPECT_FALSE(host.interactive_sync());
  // Its messages arrive; the status window never shows.
  ASSERT_TRUE(loop_.RunUntil([&] { return store::ListMessageFiles(store_.message_folder()).size() == 3; },
                             std::chrono::seconds(60)));
  // The control records its last run just before it fires the completion.
  ASSERT_TRUE(loop_.RunUntil(
      [] {
        // LastRun is read with a 256-byte buffer; the loop keeps waiting until the key opens and
        // the value reads.
        platform::RegistryKey user;
        std::string last_run;
        return platform::RegistryKey::Open(platform::Hive::CurrentUser, "Software\\ORN\\Messaging",
                                           platform::RegAccess::Read, &user) == platform::RegStatus::Ok &&
               user.ReadString("LastRun", 256, &last_run) == platform::RegStatus::Ok;
      },
      std::chrono::seconds(60)));
  EXPECT_TRUE(status_.texts.empty());
  // Streaming the reason explains a nonzero count.
  EXPECT_EQ(store_.new_count(), 0) << "nothing counted until the next tick";
}

// Unregistering the polling engine makes CreateControl fail. There are three attempts in all:
// CreateControl and the two StartSync calls.
TEST_F(EngineHostTest, WithoutAnEngineAnInteractiveCheckReportsTheFailure) {
  platform::ComResult result = platform::kFail;
  platform::CallLibraryEntry(orn::testing::BinDir() + "/libVelPollingEngine.so", "DllUnregisterServer",
                             &result);
  EngineHost host(loop_, status_, store_, texts_);
  int told = 0;
  host.set_on_creation_failed([&told] { ++told; });
  EXPECT_FALSE(host.CreateControl());
  // A scheduled start with no engine shows nothing, while an interactive one shows the opening
  // text and then the failure text.
  host.StartSync(/*interactive=*/false);  // nothing to start, nothing shown
  EXPECT_TRUE(status_.texts.empty());
  host.StartSync(/*interactive=*/true);
  EXPECT_THAT(status_.texts, ElementsAre("Checking server for messages. Please Wait....", kFailedText));
  EXPECT_EQ(host.OSName(), "");
  EXPECT_EQ(told, 1) << "said once, however often it is tried";
}

// With no key, both properties are absent. A key without values gives 1 and 0. Any LangCode
// string, even an empty one, gives os_lang_type 3. Only a DWORD ByPassInvora of exactly 1 gives
// bypass 1, so 2 or the string "1" give 0.
TEST(CheckPropertiesTest, FollowTheMachineSettings) {
  using platform::RegistryKey;
  struct Case {
    const char* what;
    std::function<void(RegistryKey&)> store;  // nullptr: no settings key
    std::optional<int32_t> os_lang_type;
    std::optional<int32_t> bypass;
  };
  const Case cases[] = {
      {"no key", nullptr, std::nullopt, std::nullopt},
      {"no values", [](RegistryKey&) {}, 1, 0},
      {"empty LangCode", [](RegistryKey& key) { key.SetString("LangCode", ""); }, 3, 0},
      {"LangCode", [](RegistryKey& key) { key.SetString("LangCode", "GR"); }, 3, 0},
      {"bypass 1", [](RegistryKey& key) { key.SetDword("ByPassInvora", 1); }, 1, 1},
      {"bypass 2", [](RegistryKey& key) { key.SetDword("ByPassInvora", 2); }, 1, 0},
      {"bypass as text", [](RegistryKey& key) { key.SetString("ByPassInvora", "1"); }, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new sandbox for each row keeps one row's key and values from reaching the next.
    orn::testing::Sandbox sandbox;
    if (c.store) {
      RegistryKey key = orn::testing::CreatedKey(platform::Hive::LocalMachine, "SOFTWARE\\ORN\\Messaging");
      c.store(key);
    }
    const CheckProperties properties = ReadCheckProperties();
    EXPECT_EQ(properties.os_lang_type, c.os_lang_type);
    EXPECT_EQ(properties.bypass, c.bypass);
  }
}

}  // namespace
}  // namespace orn::sync
