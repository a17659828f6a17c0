/*
 * Builds the message server's catalogue from a folder tree. Each sub-folder whose name does not
 * start with "." becomes one message, with targeting from targeting.xml. Its package is either
 * copied from the file the targeting names or zipped from message.xml, the files folder and a
 * generated manifest, then signed when a key is given. Load runs LoadMessage per folder in sorted
 * order, then CopyDownloads, then OpenOutputFolder, which records the served names that
 * OpenPackage checks every request against. Adopt skips the building and goes straight to
 * OpenOutputFolder.
 */
#include "tools/msgserver/catalogue.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/files.h"
#include "platform/text.h"
#include "platform/xml_document.h"
#include "transfer/package_signature.h"

namespace orn::msgserver {
namespace fs = std::filesystem;

namespace {

constexpr const char* kMessageFile = "message.xml";
constexpr const char* kTargetingFile = "targeting.xml";
constexpr const char* kExtraFolder = "files";

// Case-insensitive membership, used alike for languages, OS names and machine types.
bool ContainsNoCase(const std::vector<std::string>& list, std::string_view value) {
  return std::any_of(list.begin(), list.end(), [&](const std::string& item) { return platform::EqualsIgnoringCase(item, value); });
}

// Elements with empty text are dropped, so a list holding only empty elements is empty and matches
// anything.
std::vector<std::string> Texts(const platform::XmlNode& root, std::string_view name) {
  std::vector<std::string> texts;
  for (const platform::XmlNode& node : root.ChildElements(name)) {
    std::string text = node.Text();
    if (!text.empty()) texts.push_back(text);
  }
  return texts;
}

// Deleters that let unique_ptr free the libarchive writer and each entry on every return path.
struct ArchiveWriteFree {
  void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryFree {
  void operator()(archive_entry* e) const { archive_entry_free(e); }
};

// Writes a zip of (name, bytes) pairs.
ServerStatus WriteZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& files) {
  std::unique_ptr<archive, ArchiveWriteFree> writer(archive_write_new());
  archive_write_set_format_zip(writer.get());
  if (archive_write_open_filename(writer.get(), path.c_str()) != ARCHIVE_OK) return Failure("cannot create " + path);
  for (const auto& [name, bytes] : files) {
    std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
    archive_entry_set_pathname(entry.get(), name.c_str());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0644);
    // The size is set before archive_write_header because it goes into the entry's header.
    archive_entry_set_size(entry.get(), static_cast<la_int64_t>(bytes.size()));
    if (archive_write_header(writer.get(), entry.get()) != ARCHIVE_OK ||
        archive_write_data(writer.get(), bytes.data(), bytes.size()) < 0) {
      return Failure("cannot write " + path);
    }
  }
  if (archive_write_close(writer.get()) != ARCHIVE_OK) return Failure("cannot finish " + path);
  return {};
}

// Lists <id>.xml for %messages% and each extra as files/<name> for %messages%<id>\, all
// unregistered at version 1. For example, id m1 with extra a.png gets destpath %messages%m1\. The
// command element appears only when the targeting gave one.
std::string ManifestFor(const std::string& id, const std::vector<std::string>& extras, const std::string& command) {
  auto file = [](const std::string& name, const std::string& destpath) {
    return "<file><filename>" + platform::EscapeXml(name) + "</filename><destpath>" + platform::EscapeXml(destpath) +
           "</destpath><register>no</register><version>1</version></file>";
  };
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><manifest><files>" + file(id + ".xml", "%messages%");
  for (const std::string& extra : extras) xml += file(kExtraFolder + std::string("/") + extra, "%messages%" + id + "\\");
  xml += "</files>";
  if (!command.empty()) xml += "<command>" + platform::EscapeXml(command) + "</command>";
  return xml + "<soln_id>" + platform::EscapeXml(id) + "</soln_id></manifest>";
}

ServerStatus CopyFile(const std::string& from, const std::string& to) {
  std::error_code error;
  // Any file already at the destination is removed first. A removal error, such as there being
  // nothing to remove, is ignored.
  fs::remove(to, error);
  platform::FileStatus copied = platform::CopyFileContents(from, to);
  if (!copied.ok()) return Failure("cannot copy " + from + ": " + copied.message);
  return {};
}

}  // namespace

// An empty id and one starting with "." fail, which rules out "." and ".." as ids. Each character
// is cast to unsigned char because isalnum is undefined for negative values. The same test decides
// which top-level downloads may be served.
bool IsValidMessageId(const std::string& id) {
  if (id.empty() || id.front() == '.') return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
  });
}

bool CatalogueMessage::Matches(const MachineQuery& query) const {
  // An empty language list accepts any language, even an empty one.
  if (!languages.empty() && !ContainsNoCase(languages, query.language)) return false;
  if (systems.empty() && machine_types.empty()) return true;
  // Otherwise a single OS of the query must satisfy both lists at once. For example, systems
  // {Linux} with machine_types {20XW} matches {linux, [20xw]}, but not {Linux, []} or a query with
  // no systems.
  return std::any_of(query.systems.begin(), query.systems.end(), [&](const MachineQuery::Os& os) {
    if (!systems.empty() && !ContainsNoCase(systems, os.name)) return false;
    if (machine_types.empty()) return true;
    return std::any_of(os.machine_types.begin(), os.machine_types.end(),
                       [&](const std::string& mt) { return ContainsNoCase(machine_types, mt); });
  });
}

ServerStatus Catalogue::Load(const CatalogueOptions& options, std::vector<std::string>* warnings) {
  // Whatever an earlier load held is dropped; messages_ is also what LoadMessage checks for
  // duplicate ids.
  messages_.clear();
  std::error_code ec;
  if (!fs::is_directory(options.folder, ec)) return Failure(options.folder + " is not a folder");
  // The default output folder lies inside the catalogue, but its name starts with ".", so the scan
  // below skips it.
  output_folder_ = options.output_folder.empty() ? options.folder + "/.built" : options.output_folder;
  fs::create_directories(output_folder_, ec);
  if (!fs::is_directory(output_folder_, ec)) return Failure("cannot create " + output_folder_);
  std::vector<std::string> folders;
  downloads_.clear();
  for (const auto& item : fs::directory_iterator(options.folder, ec)) {
    std::string name = item.path().filename().string();
    if (name.front() == '.') continue;
    if (item.is_directory()) folders.push_back(item.path().string());
    // Only regular files that are not links become download candidates.
    if (item.is_regular_file() && !item.is_symlink()) downloads_.push_back(name);
  }
  // Sorting fixes the load order, so when two folders give the same id, the one sorting first is
  // kept.
  std::sort(folders.begin(), folders.end());
  for (const std::string& folder : folders) {
    const ServerStatus loaded = LoadMessage(folder, options);
    // warnings must not be null. A failed message is only left out, and the load goes on.
    if (!loaded.ok()) warnings->push_back(folder + ": " + loaded.error);
  }
  CopyDownloads(options.folder, warnings);
  // Only the catalogue folder and the output folder can make Load fail; every other problem is a
  // warning.
  return OpenOutputFolder();
}

// The catalogue's top files go beside the packages under their own names; a
// name that is not a plain file name, or that a package takes, is left out.
void Catalogue::CopyDownloads(const std::string& folder, std::vector<std::string>* warnings) {
  std::sort(downloads_.begin(), downloads_.end());
  std::vector<std::string> copied;
  for (const std::string& name : downloads_) {
    // A download may not take the name of a package or its signature, e.g. a top-level file m1.zip
    // while message m1 exists.
    const bool taken = std::any_of(messages_.begin(), messages_.end(), [&](const CatalogueMessage& message) {
      return name == message.package_name || name == message.package_name + transfer::kSignatureSuffix;
    });
    if (!IsValidMessageId(name) || taken) {
      warnings->push_back(folder + "/" + name + ": not served (its name is not a plain file name or a package's)");
    } else if (ServerStatus copy = CopyFile(folder + "/" + name, output_folder_ + "/" + name); !copy.ok()) {
      warnings->push_back(folder + "/" + name + ": " + copy.error);
    } else {
      copied.push_back(name);
    }
  }
  // Only the names actually copied stay listed, and so only they become served.
  downloads_ = std::move(copied);
}

ServerStatus Catalogue::Adopt(std::vector<CatalogueMessage> messages, std::vector<std::string> downloads,
                              const std::string& package_folder) {
  messages_ = std::move(messages);
  downloads_ = std::move(downloads);
  output_folder_ = package_folder;
  // package_file is rebuilt from package_folder, replacing any path the given messages held.
  for (CatalogueMessage& message : messages_) message.package_file = output_folder_ + "/" + message.package_name;
  return OpenOutputFolder();
}

ServerStatus Catalogue::OpenOutputFolder() {
  // served_names_ is rebuilt from scratch before the folder is opened; OpenPackage accepts names
  // from it alone.
  served_names_.clear();
  for (const CatalogueMessage& message : messages_) served_names_.insert(message.package_name);
  served_names_.insert(downloads_.begin(), downloads_.end());
  platform::FileStatus status;
  packages_ = platform::FolderHandle::Open(output_folder_, false, &status);
  if (!status.ok()) return Failure("cannot open " + output_folder_ + ": " + status.message);
  return {};
}

platform::ReadOnlyFile Catalogue::OpenPackage(std::string_view name, platform::FileStatus* status) const {
  std::string_view package = name;
  // When the full name is not served itself but ends in the signature suffix, the suffix is
  // dropped and the package's name is checked instead. The full name is still what gets opened.
  if (package.ends_with(transfer::kSignatureSuffix) && !served_names_.contains(std::string(name))) {
    package.remove_suffix(std::string_view(transfer::kSignatureSuffix).size());
  }
  // An unknown name, or an output folder that failed to open, looks to the caller like a missing
  // file.
  if (!served_names_.contains(std::string(package)) || !packages_.IsOpen()) {
    *status = platform::FileStatusFromSystemError(ENOENT);
    return {};
  }
  return platform::ReadOnlyFile::OpenIn(packages_, name, status);
}

ServerStatus Catalogue::LoadMessage(const std::string& folder, const CatalogueOptions& options) {
  platform::XmlParseError parse_error;
  platform::XmlDocument targeting = platform::XmlDocument::Load(folder + "/" + kTargetingFile, &parse_error);
  if (!targeting.IsLoaded()) return Failure(std::string(kTargetingFile) + ": " + parse_error.reason);
  platform::XmlNode root = targeting.Root();
  CatalogueMessage message;
  platform::XmlNode id = root.SelectFirst("id");
  // Without an <id> element the id is the folder's own name, e.g. folder welcome gives id welcome.
  message.id = id.IsValid() ? id.Text() : fs::path(folder).filename().string();
  if (!IsValidMessageId(message.id)) {
    return Failure("the id \"" + message.id + "\" may hold only letters, digits, \".\", \"_\" and \"-\"");
  }
  for (const CatalogueMessage& other : messages_) {
    if (other.id == message.id) return Failure("the id " + message.id + " is used twice");
  }
  platform::XmlNode expires = root.SelectFirst("expires");
  message.expires = expires.IsValid() ? expires.Text() : "";
  message.languages = Texts(root, "language");
  message.systems = Texts(root, "os");
  message.machine_types = Texts(root, "mt");
  // The package is always served as <id>.zip, whatever the given file is called.
  message.package_name = message.id + ".zip";
  message.package_file = output_folder_ + "/" + message.package_name;

  platform::XmlNode given = root.SelectFirst("package");
  // An empty <package> element counts as none, so the package is built.
  if (given.IsValid() && !given.Text().empty()) {
    std::string source = folder + "/" + given.Text();
    if (ServerStatus copied = CopyFile(source, message.package_file); !copied.ok()) return copied;
    std::error_code ec;
    // A signature beside a given package is copied with it, and the function returns early without
    // the removal and signing below. Without one, the given package is signed like a built one.
    if (fs::exists(source + transfer::kSignatureSuffix, ec)) {
      ServerStatus copied = CopyFile(source + transfer::kSignatureSuffix, message.package_file + transfer::kSignatureSuffix);
      if (copied.ok()) messages_.push_back(std::move(message));
      return copied;
    }
  } else {
    std::string document;
    platform::FileStatus status = platform::ReadWholeFile(folder + "/" + kMessageFile, &document);
    if (!status.ok()) {
      return Failure(std::string(kMessageFile) + ": " + status.message);
    }
    if (!platform::XmlDocument::Parse(document).IsLoaded()) {
      return Failure(std::string(kMessageFile) + " is not well-formed XML");
    }
    std::vector<std::pair<std::string, std::string>> files{{message.id + ".xml", document}};
    std::vector<std::string> extras;
    std::error_code ec;
    // A missing files folder leaves ec set and adds no extras. Only regular files directly inside
    // it are packed.
    for (const auto& item : fs::directory_iterator(folder + "/" + kExtraFolder, ec)) {
      if (!item.is_regular_file()) continue;
      std::string bytes;
      // A file of the message that cannot be read leaves the message out:
      // its package would carry an empty file in its place.
      const platform::FileStatus read = platform::ReadWholeFile(item.path().string(), &bytes);
      if (!read.ok()) return Failure(item.path().string() + ": " + read.message);
      extras.push_back(item.path().filename().string());
      files.emplace_back(kExtraFolder + std::string("/") + extras.back(), std::move(bytes));
    }
    platform::XmlNode command = root.SelectFirst("command");
    files.emplace_back("manifest.xml", ManifestFor(message.id, extras, command.IsValid() ? command.Text() : ""));
    if (ServerStatus written = WriteZip(message.package_file, files); !written.ok()) return written;
  }
  std::error_code ec;
  // A signature left by an earlier build is removed, so without a key the package is served
  // unsigned rather than with a stale signature.
  fs::remove(message.package_file + transfer::kSignatureSuffix, ec);
  std::string problem;
  // Signing writes the package's name plus the suffix. A failure leaves the message out, with
  // SignFile's reason.
  if (!options.signing_key.empty() &&
      !transfer::SignFile(options.signing_key, message.package_file,
                          message.package_file + transfer::kSignatureSuffix, &problem)) {
    return Failure(problem);
  }
  messages_.push_back(std::move(message));
  return {};
}

// The pointers stay valid only until the next Load or Adopt replaces messages_.
std::vector<const CatalogueMessage*> Catalogue::MessagesFor(const MachineQuery& query) const {
  std::vector<const CatalogueMessage*> found;
  for (const CatalogueMessage& message : messages_) {
    if (message.Matches(query)) found.push_back(&message);
  }
  return found;
}

}  // namespace orn::msgserver
