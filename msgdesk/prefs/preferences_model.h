// What the preferences dialog (dialog 130) shows and decides, without the
// widgets: which boxes are ticked and enabled, the check interval, the
// balloon switch, and the opt-in values its OK writes. The dialog binds the
// controls to this model by their ids.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>

#include "msgdesk/prefs/opt_in_settings.h"

namespace orn::prefs {

// Control ids of dialog 130.
enum PreferencesControl : int {
  kOkButton = 1,
  kNewInfoBox = 1012,
  kHideBubbleBox = 1013,
  kSyncBox = 1006,
  kAdvancedButton = 1016,
  kFixesBox = 1047,
  kAlertsBox = 1048,
  kUpgradesBox = 1049,
  kHintsBox = 1050,
  kHelpButton = 1060,
  kIntervalList = 1061,
  kPreferencesCancelButton = 1062,
  kFixesMajorBox = 1067,
  kAlertsMajorBox = 1068,
  kFixesNormalBox = 1069,
  kAlertsNormalBox = 1070,
  kAlertsInformationalBox = 1071,
  kFixesInformationalBox = 1072,
  kCheckNowButton = 1074,
  kMessageTypeLabel = 1080,
  kImportanceLabel = 1081,
  kIntervalFrame = 1084,
  kInformationFrame = 1086,
};

// The entries of the interval list: interface text and days.
struct CheckInterval {
  const char* text_name;
  uint32_t days;
};
inline constexpr std::array<CheckInterval, 4> kCheckIntervals = {
    {{"1Day", 1}, {"1Week", 7}, {"2Weeks", 14}, {"4Weeks", 28}}};

// The option controls that 1006 switches on and off together.
inline constexpr std::array<int, 12> kOptionControls = {
    kIntervalList, kFixesBox, kFixesMajorBox, kFixesNormalBox, kFixesInformationalBox, kAlertsBox,
    kAlertsMajorBox, kAlertsNormalBox, kAlertsInformationalBox, kHintsBox, kUpgradesBox, kNewInfoBox};

struct ControlState {
  bool checked = false;
  bool enabled = true;
};

class PreferencesModel {
 public:
  // The dialog's opening: stored is what ReadOptInValues found (nothing when
  // the key did not open); is_administrator and bubble_hidden come from the
  // main window.
  void Open(const std::optional<OptInValues>& stored, bool is_administrator, bool bubble_hidden);

  // Box 1006 clicked, leaving it ticked or not. When it was ticked and
  // show_privacy is set, ask_consent runs the privacy question and answers
  // whether the user agreed; a refusal unticks the box again.
  void ClickSync(bool ticked, bool show_privacy, const std::function<bool()>& ask_consent);
  // Any other check box clicked: 1047 and 1048 switch their importance row.
  void ClickBox(int id, bool ticked);
  void SelectInterval(std::optional<size_t> index);

  ControlState state(int id) const;
  std::optional<size_t> selected_interval() const { return interval_; }
  bool bubble_hidden() const { return state(kHideBubbleBox).checked; }

  // What OK writes. With no interval selected (a stored value the list does
  // not offer) the interval is 7 days, which the schedule can use.
  OptInValues ValuesToWrite() const;

 private:
  void SetEnabled(std::initializer_list<int> ids, bool enabled);
  void SetOptionsEnabled(bool enabled);
  void ShowImportance(uint32_t bits, int category_box, const std::array<int, 3>& boxes);
  uint32_t ImportanceBits(int category_box, const std::array<int, 3>& boxes) const;

  std::map<int, ControlState> states_;
  std::optional<size_t> interval_;
};

// The importance boxes of the two rows, for the bits 0x1, 0x10 and 0x100.
inline constexpr std::array<int, 3> kFixesImportance = {kFixesInformationalBox, kFixesNormalBox, kFixesMajorBox};
inline constexpr std::array<int, 3> kAlertsImportance = {kAlertsInformationalBox, kAlertsNormalBox,
                                                         kAlertsMajorBox};

}  // namespace orn::prefs
