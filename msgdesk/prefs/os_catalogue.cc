/*
 * Finds the OS catalogue, merges its names into a list, and finds and sorts names for display.
 * Case-blind prefix matching connects the catalogue, the engine's OSName and the language names.
 */
#include "msgdesk/prefs/os_catalogue.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/folders.h"
#include "platform/message_folder.h"
#include "platform/text.h"
#include "platform/xml_document.h"

namespace orn::prefs {

std::string OsCataloguePath() {
  std::string placed = platform::MessageFolderLayout::Current().os_list;
  // With the error_code overload, a path that cannot be checked counts as absent, so the copy
  // beside the programs is used.
  std::error_code unreadable;  // never throws on the interface thread
  if (std::filesystem::exists(placed, unreadable)) return placed;
  return platform::JoinPath(platform::GetFolder(platform::Folder::Executable), "oslist.xml");
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  // The size check comes before substr. An empty prefix matches any text here.
  return text.size() >= prefix.size() && platform::EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

std::optional<size_t> FindByPrefix(const std::vector<std::string>& names, std::string_view prefix) {
  // Without this check, the empty prefix would match the first name.
  if (prefix.empty()) return std::nullopt;
  for (size_t i = 0; i < names.size(); ++i) {
    if (StartsWithIgnoringCase(names[i], prefix)) return i;
  }
  return std::nullopt;
}

void AddCatalogueNames(const std::string& path, std::vector<std::string>* names) {
  platform::XmlDocument catalogue = platform::XmlDocument::Load(path);
  for (const platform::XmlNode& os : catalogue.SelectAll("oslist/os")) {
    std::string name = os.Text();
    // Example: if names holds "Windows 10 Pro", a catalogue "windows 10" is skipped. Names pushed
    // from this file count too, so later repeats are skipped.
    bool covered = std::any_of(names->begin(), names->end(),
                               [&](const std::string& known) { return StartsWithIgnoringCase(known, name); });
    if (!covered) names->push_back(std::move(name));
  }
}

std::vector<std::string> SortedForDisplay(std::vector<std::string> names) {
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    // Keys are lowercased copies, so "abc" and "ABC" tie and keep their input order.
    return platform::AsciiLower(a) < platform::AsciiLower(b);
  });
  return names;
}

}  // namespace orn::prefs
