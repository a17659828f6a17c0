// The machine profile: operating systems, each with the four-digit machine
// types whose messages are wanted besides this machine's own. Kept in
// profile.xml in the message folder's "profile" folder, which the polling
// engine creates and copies into its request; this program never creates it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orn::prefs {

struct OsEntry {
  std::string name;
  std::vector<std::string> machine_types;
  bool operator==(const OsEntry&) const = default;
};

// Whether the text is a machine type: exactly four decimal digits.
bool IsMachineType(std::string_view text);

class MachineProfile {
 public:
  enum class AddResult { Added, AlreadyThere };

  // Fills the profile from the file, in document order: every "profile/os"
  // element is an entry named by its attribute "name", its child elements
  // are its machine types. A missing or unreadable file gives an empty
  // profile. What is read is taken without the editing checks.
  static MachineProfile Load(const std::string& path);

  // The profile as one line of XML ("<profile><os name=\"..\"><mt>..</mt></os>
  // </profile>"), names escaped.
  std::string ToXml() const;
  // Replaces the file with ToXml(). False when it cannot be written (for
  // example because the "profile" folder is missing); nothing is created
  // then.
  bool Save(const std::string& path) const;

  // Adds the machine type to the OS (exact comparisons), appending a new
  // entry for an OS not yet there.
  AddResult Add(std::string_view os_name, std::string_view machine_type);
  // Removes the machine type from the OS (exact comparisons); an entry left
  // without machine types is removed. False when the pair is not there.
  bool Remove(std::string_view os_name, std::string_view machine_type);

  // Every machine type of the profile once, in document order: what the
  // page offers besides "this" and "all".
  std::vector<std::string> DistinctMachineTypes() const;

  const std::vector<OsEntry>& entries() const { return entries_; }
  void AddEntry(OsEntry entry) { entries_.push_back(std::move(entry)); }

  bool operator==(const MachineProfile&) const = default;

 private:
  std::vector<OsEntry> entries_;
};

}  // namespace orn::prefs
