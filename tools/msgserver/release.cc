#include "tools/msgserver/release.h"

#include <algorithm>
#include <cstdio>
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

// The index lists each message with the targeting it is offered by:
//   <catalogue><message id="ID"><expires>..</expires><language>..</language>
//   <os>..</os><mt>..</mt></message>...</catalogue>
std::string IndexDocument(const std::vector<CatalogueMessage>& messages) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalogue>\n";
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
  return xml + "</catalogue>\n";
}

std::vector<std::string> Texts(const platform::XmlNode& parent, std::string_view name) {
  std::vector<std::string> texts;
  for (const platform::XmlNode& node : parent.ChildElements(name)) texts.push_back(node.Text());
  return texts;
}

bool ReadIndex(const std::string& path, std::vector<CatalogueMessage>* messages, std::string* error) {
  platform::XmlParseError parse_error;
  platform::XmlDocument index = platform::XmlDocument::Load(path, &parse_error);
  if (!index.IsLoaded()) {
    *error = path + ": " + parse_error.reason;
    return false;
  }
  for (const platform::XmlNode& node : index.Root().ChildElements("message")) {
    CatalogueMessage message;
    message.id = node.Attribute("id");
    if (!IsValidMessageId(message.id)) {
      *error = path + ": the id \"" + message.id + "\" is not a message id";
      return false;
    }
    message.expires = node.SelectFirst("expires").Text();
    message.languages = Texts(node, "language");
    message.systems = Texts(node, "os");
    message.machine_types = Texts(node, "mt");
    message.package_name = message.id + ".zip";
    messages->push_back(std::move(message));
  }
  return true;
}

bool WriteIndex(const fs::path& release, const std::vector<CatalogueMessage>& messages, std::string* error) {
  const std::string path = (release / kIndexFile).string();
  platform::FileStatus written = platform::WriteFileAtomically(path, IndexDocument(messages));
  if (!written.ok()) *error = "cannot write " + path + ": " + written.message;
  return written.ok();
}

// A new, empty folder below releases/, named by the time in UTC so that
// names sort in the order they were published.
bool MakeReleaseFolder(const fs::path& releases, fs::path* folder, std::string* error) {
  std::error_code ec;
  fs::create_directories(releases, ec);
  std::tm utc = platform::ToUtcTime(platform::Now());
  char stamp[80];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02dT%02d%02d%02dZ", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                utc.tm_hour, utc.tm_min, utc.tm_sec);
  for (int attempt = 1; attempt <= 100; ++attempt) {
    fs::path candidate = releases / (attempt == 1 ? std::string(stamp) : std::string(stamp) + "-" + std::to_string(attempt));
    if (fs::create_directory(candidate, ec)) {
      *folder = candidate;
      return true;
    }
    if (ec) break;  // not merely taken
  }
  *error = "cannot make a release folder in " + releases.string() + (ec ? ": " + ec.message() : "");
  return false;
}

// Points root/current at the release in one rename: a new link beside it
// replaces the old one.
bool SwitchCurrent(const fs::path& root, const fs::path& release, std::string* error) {
  fs::path link = root / kCurrentLink;
  fs::path pending = root / ("." + std::string(kCurrentLink) + "." + std::to_string(getpid()));
  std::error_code ec;
  fs::remove(pending, ec);
  fs::create_directory_symlink(fs::path(kReleasesFolder) / release.filename(), pending, ec);
  if (!ec) fs::rename(pending, link, ec);
  if (ec) {
    fs::remove(pending, ec);
    *error = "cannot switch " + link.string() + " to " + release.string() + ": " + ec.message();
    return false;
  }
  return true;
}

// Removes all but the newest keep releases; the current one always stays.
std::vector<std::string> RemoveOldReleases(const fs::path& releases, const fs::path& current, size_t keep) {
  std::vector<fs::path> folders;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(releases, ec)) {
    if (entry.is_directory(ec) && !entry.is_symlink(ec)) folders.push_back(entry.path());
  }
  std::sort(folders.begin(), folders.end(), std::greater<>());
  std::vector<std::string> removed;
  size_t kept = 1;  // the current one
  for (const fs::path& folder : folders) {
    if (folder.filename() == current.filename()) continue;
    if (kept < keep) {
      ++kept;
      continue;
    }
    if (fs::remove_all(folder, ec) != static_cast<std::uintmax_t>(-1) && !ec) removed.push_back(folder.string());
  }
  return removed;
}

}  // namespace

bool PublishCatalogue(const CatalogueOptions& source, const std::string& root, size_t keep, PublishResult* result,
                      std::vector<std::string>* warnings, std::string* error) {
  const fs::path releases = fs::path(root) / kReleasesFolder;
  fs::path release;
  if (!MakeReleaseFolder(releases, &release, error)) return false;
  CatalogueOptions build = source;
  build.output_folder = (release / kPackagesFolder).string();
  Catalogue catalogue;
  bool built = catalogue.Load(build, warnings, error) && WriteIndex(release, catalogue.messages(), error);
  if (!built || !SwitchCurrent(root, release, error)) {
    std::error_code ec;
    fs::remove_all(release, ec);
    return false;
  }
  result->release_folder = release.string();
  result->messages = catalogue.messages().size();
  result->removed = RemoveOldReleases(releases, release, std::max<size_t>(keep, 1));
  return true;
}

bool LoadRelease(const std::string& release_folder, Catalogue* catalogue, std::string* error) {
  std::vector<CatalogueMessage> messages;
  if (!ReadIndex(release_folder + "/" + kIndexFile, &messages, error)) return false;
  return catalogue->Adopt(std::move(messages), release_folder + "/" + kPackagesFolder, error);
}

bool PublishedCatalogue::Refresh(std::string* release, std::string* error) {
  std::error_code ec;
  fs::path target = fs::canonical(fs::path(root_) / kCurrentLink, ec);
  if (ec) {
    std::string problem = (fs::path(root_) / kCurrentLink).string() + ": " + ec.message();
    if (loaded_ == problem) return false;  // said once
    loaded_ = problem;
    *error = problem;
    return false;
  }
  if (target.string() == loaded_) return false;
  loaded_ = target.string();
  auto catalogue = std::make_shared<Catalogue>();
  if (!LoadRelease(loaded_, catalogue.get(), error)) return false;
  {
    std::lock_guard lock(mutex_);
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
