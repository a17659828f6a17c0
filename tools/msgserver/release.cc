/*
 * Publishes catalogues as numbered release folders and loads them back. PublishCatalogue makes a
 * new folder and builds the packages into its packages folder. It then writes index.xml from the
 * built Catalogue and renames a fresh symlink over ROOT/current. A failure before the switch
 * removes the new folder. ReadIndex reads the format IndexDocument writes, and LoadRelease hands
 * the result to Catalogue::Adopt. PublishedCatalogue::Refresh resolves the link and loads only
 * when the path differs from loaded_. It swaps current_ under mutex_, so readers keep whatever
 * catalogue they already hold.
 */
#include "tools/msgserver/release.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/xml_document.h"

namespace orn::msgserver {
namespace fs = std::filesystem;

namespace {

// The index lists each message with the targeting it is offered by, and the
// downloads served beside the packages:
//   <catalogue><message id="ID"><expires>..</expires><language>..</language>
//   <os>..</os><mt>..</mt></message>...<download>NAME</download>...</catalogue>
std::string IndexDocument(const Catalogue& catalogue) {
  const std::vector<CatalogueMessage>& messages = catalogue.messages();
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalogue>\n";
  // Writes one element per value, and nothing for an empty list.
  auto add_all = [&xml](const char* name, const std::vector<std::string>& values) {
    for (const std::string& value : values) {
      xml += std::string("<") + name + ">" + platform::EscapeXml(value) + "</" + name + ">";
    }
  };
  for (const CatalogueMessage& message : messages) {
    xml += "<message id=\"" + platform::EscapeXml(message.id) + "\"><expires>" + platform::EscapeXml(message.expires) +
           "</expires>";
    add_all("language", message.languages);
    add_all("os", message.systems);
    add_all("mt", message.machine_types);
    xml += "</message>\n";
  }
  add_all("download", catalogue.downloads());
  return xml + "</catalogue>\n";
}

std::vector<std::string> Texts(const platform::XmlNode& parent, std::string_view name) {
  std::vector<std::string> texts;
  for (const platform::XmlNode& node : parent.ChildElements(name)) texts.push_back(node.Text());
  return texts;
}

ServerStatus ReadIndex(const std::string& path, std::vector<CatalogueMessage>* messages,
                       std::vector<std::string>* downloads) {
  platform::XmlParseError parse_error;
  platform::XmlDocument index = platform::XmlDocument::Load(path, &parse_error);
  if (!index.IsLoaded()) return Failure(path + ": " + parse_error.reason);
  // A download name that IsValidMessageId rejects fails the whole index, not just that entry;
  // message ids below are treated the same way.
  for (const std::string& name : Texts(index.Root(), "download")) {
    if (!IsValidMessageId(name)) return Failure(path + ": the download \"" + name + "\" is not a plain file name");
    downloads->push_back(name);
  }
  for (const platform::XmlNode& node : index.Root().ChildElements("message")) {
    CatalogueMessage message;
    message.id = node.Attribute("id");
    if (!IsValidMessageId(message.id)) return Failure(path + ": the id \"" + message.id + "\" is not a message id");
    message.expires = node.SelectFirst("expires").Text();
    message.languages = Texts(node, "language");
    message.systems = Texts(node, "os");
    message.machine_types = Texts(node, "mt");
    // The package name is not stored in the index but derived from the id: "welcome-1" gives
    // "welcome-1.zip".
    message.package_name = message.id + ".zip";
    messages->push_back(std::move(message));
  }
  return {};
}

ServerStatus WriteIndex(const fs::path& release, const Catalogue& catalogue) {
  const std::string path = (release / kIndexFile).string();
  platform::FileStatus written = platform::WriteFileAtomically(path, IndexDocument(catalogue));
  if (!written.ok()) return Failure("cannot write " + path + ": " + written.message);
  return {};
}

// The serial number a release folder's name starts with; 0 for any other name.
unsigned long ReleaseSerial(const fs::path& folder) {
  std::string name = folder.filename().string();
  size_t digits = name.find_first_not_of("0123456789");
  // "00000042-20301231T235900Z" has its first non-digit '-' at 8, so strtoul reads 42. "current"
  // (0), "0042" (npos) and "00000000-x" (serial 0) all give 0, and ReleaseFolders drops them.
  if (digits == 0 || digits == std::string::npos || name[digits] != '-') return 0;
  return std::strtoul(name.c_str(), nullptr, 10);
}

std::vector<fs::path> ReleaseFolders(const fs::path& releases) {
  std::vector<fs::path> folders;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(releases, ec)) {
    // Links inside releases/ are not counted. An error from the iterator leaves the list empty.
    if (entry.is_directory(ec) && !entry.is_symlink(ec) && ReleaseSerial(entry.path()) > 0) {
      folders.push_back(entry.path());
    }
  }
  // Highest serial first: MakeReleaseFolder takes front() as the newest, and RemoveOldReleases
  // keeps the leading ones.
  std::sort(folders.begin(), folders.end(),
            [](const fs::path& a, const fs::path& b) { return ReleaseSerial(a) > ReleaseSerial(b); });
  return folders;
}

// A new, empty folder below releases/, named by a serial number above every
// release there (the one in force included, so a name never comes back while
// servers may have it loaded) and the time in UTC: "00000042-20301231T235900Z".
ServerStatus MakeReleaseFolder(const fs::path& releases, fs::path* folder) {
  std::error_code ec;
  fs::create_directories(releases, ec);
  std::vector<fs::path> existing = ReleaseFolders(releases);
  // If the highest existing serial is 42, the first name tried is 43.
  unsigned long serial = existing.empty() ? 1 : ReleaseSerial(existing.front()) + 1;
  std::tm utc = platform::ToUtcTime(platform::Now());
  for (int attempt = 0; attempt < 100; ++attempt, ++serial) {
    char name[96];
    std::snprintf(name, sizeof name, "%08lu-%04d%02d%02dT%02d%02d%02dZ", serial, utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    // create_directory answers false without an error when the name exists. The loop then tries
    // the next serial, up to 100 times.
    if (fs::create_directory(releases / name, ec)) {
      *folder = releases / name;
      return {};
    }
    if (ec) break;  // not merely taken by a publisher at the same moment
  }
  return Failure("cannot make a release folder in " + releases.string() + (ec ? ": " + ec.message() : ""));
}

// Points root/current at the release in one rename: a new link beside it
// replaces the old one.
ServerStatus SwitchCurrent(const fs::path& root, const fs::path& release) {
  fs::path link = root / kCurrentLink;
  // The process id keeps two publishers from sharing the pending name; a leftover one from an
  // earlier run is removed first.
  fs::path pending = root / ("." + std::string(kCurrentLink) + "." + std::to_string(getpid()));
  std::error_code ec;
  fs::remove(pending, ec);
  // The target is relative ("releases/NAME"), so the link resolves inside root wherever root is
  // mounted.
  fs::create_directory_symlink(fs::path(kReleasesFolder) / release.filename(), pending, ec);
  // rename replaces the existing link in one step, so readers never find current missing.
  if (!ec) fs::rename(pending, link, ec);
  if (ec) {
    fs::remove(pending, ec);
    return Failure("cannot switch " + link.string() + " to " + release.string() + ": " + ec.message());
  }
  return {};
}

// Removes all but the newest keep releases; the current one always stays.
std::vector<std::string> RemoveOldReleases(const fs::path& releases, const fs::path& current, size_t keep) {
  std::vector<std::string> removed;
  // With keep 3, the current release and the two newest others stay.
  size_t kept = 1;  // the current one
  for (const fs::path& folder : ReleaseFolders(releases)) {
    if (folder.filename() == current.filename()) continue;
    if (kept < keep) {
      ++kept;
      continue;
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
    if (!ec) removed.push_back(folder.string());
  }
  return removed;
}

}  // namespace

ServerStatus PublishCatalogue(const CatalogueOptions& source, const std::string& root, size_t keep,
                              PublishResult* result, std::vector<std::string>* warnings) {
  const fs::path releases = fs::path(root) / kReleasesFolder;
  fs::path release;
  if (ServerStatus made = MakeReleaseFolder(releases, &release); !made.ok()) return made;
  // A copy, so only the output folder differs from what the caller passed.
  CatalogueOptions build = source;
  build.output_folder = (release / kPackagesFolder).string();
  Catalogue catalogue;
  ServerStatus status = catalogue.Load(build, warnings);
  if (status.ok()) status = WriteIndex(release, catalogue);
  // The switch comes last, so a failed load or index write never changes current.
  if (status.ok()) status = SwitchCurrent(root, release);
  if (!status.ok()) {
    std::error_code ec;
    fs::remove_all(release, ec);
    return status;
  }
  result->release_folder = release.string();
  result->messages = catalogue.messages().size();
  // Removal happens only after the switch, and folders that cannot be removed are simply left out
  // of the result. A keep of 0 counts as 1.
  result->removed = RemoveOldReleases(releases, release, std::max<size_t>(keep, 1));
  return {};
}

ServerStatus LoadRelease(const std::string& release_folder, Catalogue* catalogue) {
  std::vector<CatalogueMessage> messages;
  std::vector<std::string> downloads;
  ServerStatus status = ReadIndex(release_folder + "/" + kIndexFile, &messages, &downloads);
  if (!status.ok()) return status;
  return catalogue->Adopt(std::move(messages), std::move(downloads), release_folder + "/" + kPackagesFolder);
}

bool PublishedCatalogue::Refresh(std::string* release, std::string* error) {
  std::error_code ec;
  // The canonical path is both the key compared with loaded_ and the folder that gets loaded.
  fs::path target = fs::canonical(fs::path(root_) / kCurrentLink, ec);
  if (ec) {
    std::string problem = (fs::path(root_) / kCurrentLink).string() + ": " + ec.message();
    // The problem text itself is stored in loaded_, so the same problem is reported once; a later
    // good link overwrites it.
    if (loaded_ == problem) return false;  // said once
    loaded_ = problem;
    *error = problem;
    return false;
  }
  if (target.string() == loaded_) return false;
  // Set before loading, so a release that fails to load is not retried until the link names
  // another one.
  loaded_ = target.string();
  auto catalogue = std::make_shared<Catalogue>();
  if (ServerStatus status = LoadRelease(loaded_, catalogue.get()); !status.ok()) {
    *error = status.error;
    return false;
  }
  {
    std::lock_guard lock(mutex_);
    // Readers holding an earlier shared_ptr from current() keep the old catalogue alive until they
    // drop it.
    current_ = std::move(catalogue);
  }
  *release = loaded_;
  return true;
}

std::shared_ptr<const Catalogue> PublishedCatalogue::current() const {
  std::lock_guard lock(mutex_);
  return current_;
}

}  // namespace orn::msgserver
