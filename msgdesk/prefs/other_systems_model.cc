/*
 * Holds the other-systems dialog's state between open and OK. Open must run first: it sets bypass
 * and language from the settings, takes the profile, sorts the OS list, preselects the engine's
 * system and resets the order to ByOs. Tree rebuilds from profile_ on each call in the current
 * order. Remove reads its arguments according to that order. Store writes the profile, then the
 * language, then the bypass.
 */
#include "msgdesk/prefs/other_systems_model.h"

#include <algorithm>

#include "msgdesk/prefs/os_catalogue.h"
#include "platform/text.h"

namespace orn::prefs {
namespace {

// Top-level items in the order a sorted tree shows them.
std::vector<TreeItem> SortedItems(std::vector<TreeItem> items) {
  // Only the top-level items are sorted, stably, so texts that tie keep profile order.
  std::stable_sort(items.begin(), items.end(), [](const TreeItem& a, const TreeItem& b) {
    return platform::AsciiLower(a.text) < platform::AsciiLower(b.text);
  });
  return items;
}

bool ContainsIgnoringCase(const std::vector<std::string>& texts, std::string_view text) {
  return std::any_of(texts.begin(), texts.end(),
                     [&](const std::string& known) { return platform::EqualsIgnoringCase(known, text); });
}

// Children stay in profile order; only their parents get sorted later.
std::vector<TreeItem> TreeByOs(const MachineProfile& profile) {
  std::vector<TreeItem> items;
  for (const OsEntry& entry : profile.entries()) items.push_back({entry.name, entry.machine_types});
  return items;
}

// Machine types compared without regard to case, each once in order of
// first appearance, with the systems that list it.
std::vector<TreeItem> TreeByMachineType(const MachineProfile& profile) {
  // Example: Win{"1234","5678"} and Lin{"5678"} give "1234" with [Win], then "5678" with [Win,
  // Lin].
  std::vector<std::string> types;
  for (const OsEntry& entry : profile.entries()) {
    for (const std::string& type : entry.machine_types) {
      if (!ContainsIgnoringCase(types, type)) types.push_back(type);
    }
  }
  std::vector<TreeItem> items;
  for (const std::string& type : types) {
    TreeItem item{type, {}};
    for (const OsEntry& entry : profile.entries()) {
      if (ContainsIgnoringCase(entry.machine_types, type)) item.children.push_back(entry.name);
    }
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace

const char* MessageTextName(AddOutcome outcome) {
  switch (outcome) {
    case AddOutcome::NoOs: return "OSERR";
    case AddOutcome::NotMachineType: return "lengtherror";
    case AddOutcome::AlreadyThere: return "Already";
    // Added needs no message, so control falls through to nullptr.
    case AddOutcome::Added: break;
  }
  return nullptr;
}

void OtherSystemsModel::Open(const MachineSettings& settings, MachineProfile profile,
                             const std::vector<std::string>& os_names, std::string_view own_os_name) {
  bypass_ = settings.bypass;
  OpenLanguage(settings.lang_code);
  profile_ = std::move(profile);
  // The preselected index refers to the sorted list, so sorting must come first.
  os_entries_ = SortedForDisplay(os_names);
  preselected_os_ = FindByPrefix(os_entries_, own_os_name);
  order_ = TreeOrder::ByOs;
}

void OtherSystemsModel::OpenLanguage(const std::optional<std::string>& code) {
  language_entries_ = SortedForDisplay({kLanguageNames.begin(), kLanguageNames.end()});
  // Reset on every open, so a LangCode that does not read leaves the box unticked and the list
  // disabled.
  language_ = {};
  if (!code) return;
  // Any code that reads enables the list, but only a known one ticks the box. "SP" has no code to
  // read back, so it enables without ticking. "FI" ticks the box but names "Finnish", which no
  // entry matches, so nothing is selected.
  language_.list_enabled = true;
  LanguageChoice choice = LanguageChoiceForCode(*code);
  language_.ticked = choice.ticked;
  if (!choice.ticked) return;
  // Example: "GR" gives "German", which the sorted entries contain, so it is selected.
  if (std::optional<size_t> entry = FindByPrefix(language_entries_, choice.name)) {
    language_.selected = language_entries_[*entry];
  }
}

void OtherSystemsModel::ClickLanguageBox(bool ticked) {
  language_.ticked = ticked;
  language_.list_enabled = ticked;
}

std::vector<TreeItem> OtherSystemsModel::Tree() const {
  return SortedItems(order_ == TreeOrder::ByOs ? TreeByOs(profile_) : TreeByMachineType(profile_));
}

AddOutcome OtherSystemsModel::Add(const std::optional<std::string>& selected_os, std::string_view machine_type) {
  if (!selected_os) return AddOutcome::NoOs;
  if (!IsMachineType(machine_type)) return AddOutcome::NotMachineType;
  // profile_.Add compares exactly, so "Already" comes only for an exact repeat under the same OS
  // name.
  return profile_.Add(*selected_os, machine_type) == MachineProfile::AddResult::Added ? AddOutcome::Added
                                                                                     : AddOutcome::AlreadyThere;
}

bool OtherSystemsModel::Remove(const std::optional<std::string>& parent, std::string_view item) {
  if (!parent) return false;
  // In the machine-type view the parent is the type and the item is the OS, so the arguments swap
  // to keep Remove's OS-first order.
  return order_ == TreeOrder::ByOs ? profile_.Remove(*parent, item) : profile_.Remove(item, *parent);
}

void OtherSystemsModel::Store(const std::string& profile_path) const {
  // The save result is dropped; the language and bypass are written regardless.
  profile_.Save(profile_path);
  // With no selection an empty name goes through; it has no code, so a ticked box leaves LangCode
  // as stored.
  WriteLanguage(language_.ticked, language_.selected.value_or(""));
  WriteBypass(bypass_);
}

}  // namespace orn::prefs
