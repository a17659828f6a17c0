/*
 * Keeps each preferences control's checked and enabled state in a map keyed by control id, plus
 * the chosen interval index, so the dialog's rules run without widgets. Open clears the map and
 * fills it from stored opt-in values and the caller's administrator and balloon flags. The click
 * and select methods then change it as the user acts, and ValuesToWrite turns the final state back
 * into opt-in values. Ids never touched read as unticked and enabled through state(). Each
 * importance row maps its three boxes, in order, to the three bits of kImportanceBits.
 */
#include "msgdesk/prefs/preferences_model.h"

#include "msgdesk/store/message_preferences.h"

namespace orn::prefs {
namespace {

// Indexed in step with kFixesImportance and kAlertsImportance: entry i is the bit for the box at
// position i, so the informational, normal and major boxes line up with these bits.
constexpr std::array<uint32_t, 3> kImportanceBits = {store::kImportanceInformational, store::kImportanceNormal,
                                                     store::kImportanceMajor};

// Answers the position in kCheckIntervals whose days match exactly, or nothing; for example 14
// gives index 2, while 10 gives nothing and so leaves the list without a selection.
std::optional<size_t> IntervalIndex(uint32_t days) {
  for (size_t i = 0; i < kCheckIntervals.size(); ++i) {
    if (kCheckIntervals[i].days == days) return i;
  }
  return std::nullopt;
}

}  // namespace

void PreferencesModel::Open(const std::optional<OptInValues>& stored, bool is_administrator,
                            bool bubble_hidden) {
  // Clearing first makes a repeated Open start from the defaults instead of keeping earlier ticks
  // and disabled controls.
  states_.clear();
  // Without stored values the interval is kDefaultCheckInterval and every option box stays
  // unticked.
  uint32_t interval = kDefaultCheckInterval;
  if (stored) {
    interval = stored->time_for_check;
    states_[kHintsBox].checked = stored->hints_and_tips != 0;
    ShowImportance(stored->alerts, kAlertsBox, kAlertsImportance);
    ShowImportance(stored->fixes, kFixesBox, kFixesImportance);
    states_[kNewInfoBox].checked = stored->new_info != 0;
    states_[kUpgradesBox].checked = stored->upgrades != 0;
  }
  interval_ = IntervalIndex(interval);

  // A non-administrator keeps the option boxes and Check now enabled but loses sync and Advanced.
  // An administrator whose stored check is not 1 sees sync unticked, with every option, Check now
  // and Advanced disabled until ClickSync turns them on.
  if (!is_administrator) {
    SetEnabled({kAdvancedButton, kSyncBox}, false);
  } else if (stored && stored->check == 1) {
    states_[kSyncBox].checked = true;
  } else {
    states_[kSyncBox].checked = false;
    SetEnabled({kCheckNowButton, kAdvancedButton}, false);
    SetOptionsEnabled(false);
  }
  states_[kHideBubbleBox].checked = bubble_hidden;
}

// A zero mask unticks the category box and disables its three importance boxes, which stay
// unticked. Otherwise each box is ticked when its bit is set; a mask holding only kImportanceMajor
// ticks only the major box.
void PreferencesModel::ShowImportance(uint32_t bits, int category_box, const std::array<int, 3>& boxes) {
  bool shown = bits != 0;
  states_[category_box].checked = shown;
  for (size_t i = 0; i < boxes.size(); ++i) {
    if (shown) {
      states_[boxes[i]].checked = (bits & kImportanceBits[i]) != 0;
    } else {
      states_[boxes[i]].enabled = false;
    }
  }
}

// Options and Check now are enabled before consent is asked. A refusal then undoes the whole tick,
// leaving the same state as an unticked click. Without show_privacy, ask_consent is never called
// because of the short-circuit.
void PreferencesModel::ClickSync(bool ticked, bool show_privacy, const std::function<bool()>& ask_consent) {
  states_[kSyncBox].checked = ticked;
  if (!ticked) {
    SetEnabled({kAdvancedButton, kCheckNowButton}, false);
    SetOptionsEnabled(false);
    return;
  }
  SetOptionsEnabled(true);
  SetEnabled({kCheckNowButton}, true);
  if (!show_privacy || ask_consent()) {
    SetEnabled({kAdvancedButton}, true);
    return;
  }
  states_[kSyncBox].checked = false;
  SetEnabled({kAdvancedButton, kCheckNowButton}, false);
  SetOptionsEnabled(false);
}

// Only the two category boxes cascade. Their importance boxes follow the tick in enabled state but
// keep their own checked values, which ImportanceBits ignores while the category is unticked.
void PreferencesModel::ClickBox(int id, bool ticked) {
  states_[id].checked = ticked;
  if (id == kFixesBox) SetEnabled({kFixesMajorBox, kFixesInformationalBox, kFixesNormalBox}, ticked);
  if (id == kAlertsBox) SetEnabled({kAlertsMajorBox, kAlertsInformationalBox, kAlertsNormalBox}, ticked);
}

void PreferencesModel::SelectInterval(std::optional<size_t> index) {
  // An index past the end of the list counts as no selection, so ValuesToWrite never indexes
  // outside kCheckIntervals.
  interval_ = index && *index < kCheckIntervals.size() ? index : std::nullopt;
}

// A control the model never touched answers the ControlState defaults, unticked and enabled,
// without adding a map entry.
ControlState PreferencesModel::state(int id) const {
  auto found = states_.find(id);
  return found == states_.end() ? ControlState{} : found->second;
}

// An unticked category writes 0 whatever its boxes show. Otherwise the bits of the ticked boxes
// are OR-ed: informational and major ticked give kImportanceInformational | kImportanceMajor.
uint32_t PreferencesModel::ImportanceBits(int category_box, const std::array<int, 3>& boxes) const {
  if (!state(category_box).checked) return 0;
  uint32_t bits = 0;
  for (size_t i = 0; i < boxes.size(); ++i) {
    if (state(boxes[i]).checked) bits |= kImportanceBits[i];
  }
  return bits;
}

OptInValues PreferencesModel::ValuesToWrite() const {
  OptInValues values;
  // An unmatched or cleared interval writes kDefaultCheckInterval, so a stored value the list does
  // not offer is replaced at OK.
  values.time_for_check = interval_ ? kCheckIntervals[*interval_].days : kDefaultCheckInterval;
  // Each flag becomes 1 or 0 from its box's tick alone; whether the box was enabled does not
  // matter.
  values.check = state(kSyncBox).checked ? 1 : 0;
  values.hints_and_tips = state(kHintsBox).checked ? 1 : 0;
  values.new_info = state(kNewInfoBox).checked ? 1 : 0;
  values.upgrades = state(kUpgradesBox).checked ? 1 : 0;
  values.alerts = ImportanceBits(kAlertsBox, kAlertsImportance);
  values.fixes = ImportanceBits(kFixesBox, kFixesImportance);
  return values;
}

void PreferencesModel::SetEnabled(std::initializer_list<int> ids, bool enabled) {
  for (int id : ids) states_[id].enabled = enabled;
}

// Switches all twelve controls in kOptionControls together and leaves their ticks alone, so
// enabling them again restores the earlier choices.
void PreferencesModel::SetOptionsEnabled(bool enabled) {
  for (int id : kOptionControls) states_[id].enabled = enabled;
}

}  // namespace orn::prefs
