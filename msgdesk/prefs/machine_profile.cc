/*
 * Loads, edits and saves the machine profile as an ordered list of OS entries, each holding its
 * machine types. Load takes the file as it stands, so repeated names or types survive until
 * edited. Add and Remove find an entry by exact name, append new entries in order of first add,
 * and drop an entry once its last type goes. ToXml writes the list back in the same order, and
 * Save replaces the file with that text.
 */
#include "msgdesk/prefs/machine_profile.h"

#include <algorithm>
#include <unordered_set>

#include "platform/files.h"
#include "platform/xml_document.h"

namespace orn::prefs {
namespace {

// Returns a pointer into the vector, which any push_back or erase on it invalidates. Comparison is
// exact and case-sensitive; with repeated names from Load, the first entry wins.
OsEntry* FindOs(std::vector<OsEntry>& entries, std::string_view name) {
  auto found = std::find_if(entries.begin(), entries.end(),
                            [&](const OsEntry& entry) { return entry.name == name; });
  return found == entries.end() ? nullptr : &*found;
}

}  // namespace

// Example: "0123" passes; "123", "12a4" and " 123" fail. Signs, spaces and non-ASCII digits are
// rejected.
bool IsMachineType(std::string_view text) {
  return text.size() == 4 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

MachineProfile MachineProfile::Load(const std::string& path) {
  MachineProfile profile;
  platform::XmlDocument document = platform::XmlDocument::Load(path);
  for (const platform::XmlNode& os : document.SelectAll("profile/os")) {
    OsEntry entry{os.Attribute("name"), {}};
    // Child elements only: blanks and comments of a hand-formatted file are
    // not machine types.
    for (const platform::XmlNode& type : os.ChildElements()) entry.machine_types.push_back(type.Text());
    profile.entries_.push_back(std::move(entry));
  }
  return profile;
}

// Example: entries A{"1234","5678"} and B{"5678","9999"} give 1234, 5678, 9999. Comparison is
// exact.
std::vector<std::string> MachineProfile::DistinctMachineTypes() const {
  std::vector<std::string> machines;
  // The views point into entries_' strings, which stay put because the method is const.
  std::unordered_set<std::string_view> seen;
  for (const OsEntry& entry : entries_) {
    for (const std::string& type : entry.machine_types) {
      if (seen.insert(type).second) machines.push_back(type);
    }
  }
  return machines;
}

std::string MachineProfile::ToXml() const {
  std::string xml = "<profile>";
  for (const OsEntry& entry : entries_) {
    xml += "<os name=\"" + platform::EscapeXml(entry.name) + "\">";
    // Types are written as "mt" elements; Load accepts any child element, so the saved file reads
    // back the same.
    for (const std::string& type : entry.machine_types) xml += "<mt>" + platform::EscapeXml(type) + "</mt>";
    xml += "</os>";
  }
  return xml + "</profile>";
}

bool MachineProfile::Save(const std::string& path) const {
  return platform::WriteFileAtomically(path, ToXml()).ok();
}

MachineProfile::AddResult MachineProfile::Add(std::string_view os_name, std::string_view machine_type) {
  OsEntry* entry = FindOs(entries_, os_name);
  if (entry == nullptr) {
    // A new OS goes to the end, so entries keep the order of their first add.
    entries_.push_back({std::string(os_name), {std::string(machine_type)}});
    return AddResult::Added;
  }
  auto& types = entry->machine_types;
  if (std::find(types.begin(), types.end(), machine_type) != types.end()) return AddResult::AlreadyThere;
  types.emplace_back(machine_type);
  return AddResult::Added;
}

bool MachineProfile::Remove(std::string_view os_name, std::string_view machine_type) {
  OsEntry* entry = FindOs(entries_, os_name);
  if (entry == nullptr) return false;
  auto& types = entry->machine_types;
  auto found = std::find(types.begin(), types.end(), machine_type);
  if (found == types.end()) return false;
  types.erase(found);
  // erase needs an iterator, so the index comes from the pointer's offset. The entry pointer is
  // dangling after this line.
  if (types.empty()) entries_.erase(entries_.begin() + (entry - entries_.data()));
  return true;
}

}  // namespace orn::prefs
