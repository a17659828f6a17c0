// What the other-systems dialog (dialog 154) shows and decides, without the
// widgets: the machine profile being edited, the tree that shows it ordered
// by operating system or by machine type, the add and remove commands with
// their checks, and the hidden language and bypass controls that carry the
// machine settings from open to OK.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "msgdesk/prefs/machine_profile.h"
#include "msgdesk/prefs/machine_settings.h"

namespace orn::prefs {

// Control ids of dialog 154.
enum OtherSystemsControl : int {
  kOtherSystemsOk = 1,
  kOtherSystemsCancel = 2,
  kLanguageBox = 1001,
  kBypassBox = 1006,
  kMachineTypeEdit = 1028,
  kProfileTree = 1039,
  kOrderByOsRadio = 1040,
  kOrderByMachineTypeRadio = 1041,
  kAddButton = 1042,
  kRemoveButton = 1043,
  kLanguageList = 1061,
  kOsList = 1059,
  kIntroText = 1083,
  kChooseOsLabel = 1082,
  kMachineTypeLabel = 1035,
  kSortFrame = 1085,
  kSettingsFrame = 1086,
};

enum class TreeOrder { ByOs, ByMachineType };

// One top-level item of the tree with the texts of its children.
struct TreeItem {
  std::string text;
  std::vector<std::string> children;
  bool operator==(const TreeItem&) const = default;
};

// The outcome of an add, naming the interface text of its message.
enum class AddOutcome {
  Added,
  NoOs,            // "OSERR"
  NotMachineType,  // "lengtherror"
  AlreadyThere,    // "Already"
};
// The interface text shown for an outcome; nullptr for Added.
const char* MessageTextName(AddOutcome outcome);

// The hidden language controls: box 1001, list 1061.
struct LanguageControls {
  bool ticked = false;
  bool list_enabled = false;
  std::optional<std::string> selected;  // the selected entry's text
};

class OtherSystemsModel {
 public:
  // Fills the model as the dialog opens: the settings' language and bypass,
  // the profile, and the OS list from the catalogue names (shown sorted)
  // with this machine's system (the engine's OSName) preselected.
  void Open(const MachineSettings& settings, MachineProfile profile, const std::vector<std::string>& os_names,
            std::string_view own_os_name);

  // The tree in the current order: top-level items sorted without regard to
  // case, children in profile order.
  std::vector<TreeItem> Tree() const;
  void SetOrder(TreeOrder order) { order_ = order; }
  TreeOrder order() const { return order_; }

  // ">>": adds the machine type for the OS selected in the OS list.
  AddOutcome Add(const std::optional<std::string>& selected_os, std::string_view machine_type);
  // "Remove Selected" on a child item under parent (a top-level item has no
  // parent and is never removed). False when nothing changed.
  bool Remove(const std::optional<std::string>& parent, std::string_view item);

  // The language list's entries as it shows them, and the box 1001 click.
  const std::vector<std::string>& language_entries() const { return language_entries_; }
  void ClickLanguageBox(bool ticked);
  void SelectLanguage(std::optional<std::string> name) { language_.selected = std::move(name); }
  const LanguageControls& language() const { return language_; }
  void SetBypass(bool bypass) { bypass_ = bypass; }
  bool bypass() const { return bypass_; }

  const std::vector<std::string>& os_entries() const { return os_entries_; }
  std::optional<size_t> preselected_os() const { return preselected_os_; }
  const MachineProfile& profile() const { return profile_; }

  // OK: saves the profile to profile_path (skipped silently when it cannot be
  // written), then writes the language and the bypass.
  void Store(const std::string& profile_path) const;

 private:
  void OpenLanguage(const std::optional<std::string>& code);

  MachineProfile profile_;
  TreeOrder order_ = TreeOrder::ByOs;
  std::vector<std::string> os_entries_;
  std::optional<size_t> preselected_os_;
  std::vector<std::string> language_entries_;
  LanguageControls language_;
  bool bypass_ = false;
};

}  // namespace orn::prefs
