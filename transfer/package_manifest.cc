/*
 * Turns a package's manifest XML into a PackageManifest. ParseManifest reads the four children of
 * each files/file element and expands destpath through SubstituteFolderVariables and
 * ManifestFolder. It creates each folder at once, then reads the root's command, soln_id and two
 * removal flags in that order. A missing element ends the parse with success, keeping what was
 * read before it.
 */
#include "transfer/package_manifest.h"

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/ignore_result.h"
#include "platform/text.h"
#include "platform/xml_document.h"

namespace orn::transfer {
namespace {

std::string FolderWithSlash(platform::Folder folder) {
  std::string path = platform::GetFolder(folder);
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

// Matches by substring and with case, trying windir first, so a name holding both windir and temp
// yields the system folder; an unknown name yields empty text, which deletes the variable.
std::string VariableValue(std::string_view name) {
  if (name.find("windir") != std::string_view::npos) return FolderWithSlash(platform::Folder::Windows);
  if (name.find("temp") != std::string_view::npos) return FolderWithSlash(platform::Folder::Temp);
  if (name.find("messages") != std::string_view::npos) return platform::MessageFolderPath() + "/";
  return {};
}

// Reads the text of the first child element of that name; false when missing.
bool ChildText(const platform::XmlNode& parent, std::string_view name, std::string* text) {
  platform::XmlNode child = parent.SelectFirst(name);
  if (!child.IsValid()) return false;
  *text = child.Text();
  return true;
}

}  // namespace

std::string SubstituteFolderVariables(std::string_view input) {
  std::string text(input);
  size_t search_from = 0;
  for (;;) {
    size_t open = text.find('%', search_from);
    if (open == std::string::npos) break;
    size_t close = text.find('%', open + 1);
    if (close == std::string::npos) break;
    // Example: in "%temp%\a.txt" open is 0 and close is 5; the "\" at 6 is swallowed, so the first
    // seven characters become the temporary folder path, which already ends in "/".
    std::string value = VariableValue(std::string_view(text).substr(open + 1, close - open - 1));
    size_t end = close + 1;
    if (end < text.size() && text[end] == '\\') ++end;
    text.replace(open, end - open, value);
    // A value may itself hold "%"; it is not read again.
    search_from = open + value.size();
  }
  return text;
}

std::string ManifestFolder(std::string_view destpath) {
  std::string folder = SubstituteFolderVariables(destpath);
  folder = platform::NativePath(folder);
  // The slash is added after the native conversion, so the answer always ends in "/".
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

bool ManifestFlag(std::string_view text) {
  // "yes", "Y" or "yellow" are true by their first letter, "TRUE" passes the case-blind compare,
  // and "1", "no" or empty text are false.
  if (!text.empty() && (text[0] == 'y' || text[0] == 'Y')) return true;
  return platform::EqualsIgnoringCase(text, "true");
}

bool ParseManifest(const std::string& path, PackageManifest* manifest) {
  // Cleared first, so a file that does not load leaves an empty manifest.
  manifest->Clear();
  platform::XmlDocument document = platform::XmlDocument::Load(path);
  if (!document.IsLoaded()) return false;
  platform::XmlNode root = document.Root();
  platform::XmlNode files = root.SelectFirst("files");
  // Without a files element the root's command and flags are not read either.
  if (!files.IsValid()) return true;
  for (const platform::XmlNode& file : files.ChildElements("file")) {
    ManifestFile entry;
    std::string destpath, register_text;
    if (!ChildText(file, "filename", &entry.filename) || !ChildText(file, "destpath", &destpath) ||
        !ChildText(file, "register", &register_text) || !ChildText(file, "version", &entry.version)) {
      // A file element lacking any of its four children ends the parse here: it and every later
      // file element are dropped, and command and flags keep their defaults.
      return true;
    }
    entry.destpath = ManifestFolder(destpath);
    entry.register_flag = ManifestFlag(register_text);
    // Folders are made while parsing, before any entry is placed, one for each complete file
    // element.
    platform::IgnoreResult(platform::CreateFolders(entry.destpath),
                           "a folder that cannot be made fails the placing of the file into it, reported there");
    manifest->entries.push_back(std::move(entry));
  }
  std::string text;
  if (!ChildText(root, "command", &text)) return true;
  manifest->command = platform::WithForwardSlashes(SubstituteFolderVariables(text));
  // Each later element is read only when all earlier ones exist, so removepackagefiles needs
  // command, soln_id and removetempfiles present.
  if (!ChildText(root, "soln_id", &manifest->solution_id)) return true;
  if (!ChildText(root, "removetempfiles", &text)) return true;
  manifest->remove_temp_files = ManifestFlag(text);
  if (!ChildText(root, "removepackagefiles", &text)) return true;
  manifest->remove_package_files = ManifestFlag(text);
  return true;
}

}  // namespace orn::transfer
