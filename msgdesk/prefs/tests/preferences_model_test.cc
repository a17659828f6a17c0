/*
 * Drives PreferencesModel on its own, with no registry or widgets. Helpers build the stored opt-in
 * values, open a model on them, and describe a set of controls as one line of text. The cases show
 * how importance bits tick boxes at open, which interval is selected and written, how the opt-in
 * box enables the other controls and asks for consent, what each category box switches, what OK
 * would write, and what a non-administrator may change.
 */
#include "msgdesk/prefs/preferences_model.h"

#include <gtest/gtest.h>

namespace orn::prefs {
namespace {

constexpr bool kAdministrator = true;

// The interval defaults to 7 days, the week the list offers.
OptInValues Stored(uint32_t check, uint32_t fixes, uint32_t alerts, uint32_t days = 7) {
  OptInValues values;
  values.check = check;
  values.fixes = fixes;
  values.alerts = alerts;
  values.time_for_check = days;
  return values;
}

// Opened with the balloon shown, so only the stored values and the administrator flag vary.
PreferencesModel Opened(const std::optional<OptInValues>& stored, bool administrator = kAdministrator) {
  PreferencesModel model;
  model.Open(stored, administrator, /*bubble_hidden=*/false);
  return model;
}

// Each control becomes its id, then "x" when ticked or "-" when not, then "off" when disabled,
// followed by a space: a ticked, enabled 1067 reads "1067x ".
std::string Describe(const PreferencesModel& model, std::initializer_list<int> ids) {
  std::string text;
  for (int id : ids) {
    ControlState state = model.state(id);
    text += std::to_string(id) + (state.checked ? "x" : "-") + (state.enabled ? "" : "off") + " ";
  }
  return text;
}

TEST(PreferencesModelTest, ImportanceBitsTickTheirBoxesAtOpen) {
  struct Case {
    uint32_t fixes;
    const char* fixes_row;  // 1047, then Major 1067, Normal 1069, Information 1072
  };
  // Read from the rows: 0x100 ticks Major, 0x010 Normal and 0x001 Informational; zero leaves the
  // category unticked and its importance boxes disabled.
  const Case cases[] = {
      {0x110, "1047x 1067x 1069x 1072- "},
      {0x001, "1047x 1067- 1069- 1072x "},
      {0x000, "1047- 1067-off 1069-off 1072-off "},
      {0x200, "1047x 1067- 1069- 1072- "},  // no known bit, yet a category that is on
  };
  for (const Case& c : cases) {
    PreferencesModel model = Opened(Stored(1, c.fixes, 0));
    EXPECT_EQ(Describe(model, {kFixesBox, kFixesMajorBox, kFixesNormalBox, kFixesInformationalBox}), c.fixes_row)
        << std::hex << c.fixes;
  }
  // 0x101 sets the Major and Informational bits, so the alerts row ticks those two and leaves
  // Normal clear.
  PreferencesModel model = Opened(Stored(1, 0, 0x101));
  EXPECT_EQ(Describe(model, {kAlertsBox, kAlertsMajorBox, kAlertsNormalBox, kAlertsInformationalBox}),
            "1048x 1068x 1070- 1071x ");
}

TEST(PreferencesModelTest, IntervalListSelectsOnlyTheDaysItOffers) {
  struct Case {
    std::optional<OptInValues> stored;
    std::optional<size_t> selected;
    uint32_t written;
  };
  // The list offers 1, 7, 14 and 28 days at indexes 0 to 3; a stored 3 is not offered, so nothing
  // is selected and 7 is written.
  const Case cases[] = {
      {Stored(1, 0, 0, 1), 0, 1},
      {Stored(1, 0, 0, 28), 3, 28},
      {Stored(1, 0, 0, 3), std::nullopt, 7},  // nothing selected: OK writes a week
      {std::nullopt, 1, 7},                   // no key: "1Week"
  };
  for (const Case& c : cases) {
    PreferencesModel model = Opened(c.stored);
    EXPECT_EQ(model.selected_interval(), c.selected);
    EXPECT_EQ(model.ValuesToWrite().time_for_check, c.written);
  }
  PreferencesModel model = Opened(Stored(1, 0, 0, 3));
  // Choosing index 2 replaces the unlisted 3 with 14 days.
  model.SelectInterval(2);
  EXPECT_EQ(model.ValuesToWrite().time_for_check, 14u);
}

TEST(PreferencesModelTest, OptInBoxSwitchesTheOptionsAndAsksForConsent) {
  const std::initializer_list<int> watched = {kSyncBox, kFixesMajorBox, kAlertsNormalBox, kIntervalList,
                                              kCheckNowButton, kAdvancedButton};
  // Check off, both categories off: everything but 1006 is disabled.
  PreferencesModel model = Opened(Stored(0, 0, 0));
  // The hints, upgrades and news boxes are not watched here, so the line shows only the sync box,
  // one importance box per row, the list and the two buttons.
  EXPECT_EQ(Describe(model, watched), "1006- 1067-off 1070-off 1061-off 1074-off 1016-off ");

  int asked = 0;
  auto agree = [&] { ++asked; return true; };
  auto refuse = [&] { ++asked; return false; };
  // Ticking enables every importance box even though its category is off.
  model.ClickSync(true, /*show_privacy=*/true, agree);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(Describe(model, watched), "1006x 1067- 1070- 1061- 1074- 1016- ");

  // Unticking never asks, so the count stays at 1, and every watched control is disabled again.
  model.ClickSync(false, true, agree);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(Describe(model, watched), "1006- 1067-off 1070-off 1061-off 1074-off 1016-off ");

  // This refusal is the second question; the box stays unticked.
  model.ClickSync(true, true, refuse);
  EXPECT_EQ(Describe(model, watched), "1006- 1067-off 1070-off 1061-off 1074-off 1016-off ");

  // Without the privacy prompt the callback is not called, so the count stays at 2 and the box
  // ticks despite the refusing callback.
  model.ClickSync(true, /*show_privacy=*/false, refuse);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(Describe(model, watched), "1006x 1067- 1070- 1061- 1074- 1016- ");
}

TEST(PreferencesModelTest, CategoryBoxSwitchesItsRowOnly) {
  // Only the fixes row is enabled; the alerts Major box (1068) stays disabled.
  PreferencesModel model = Opened(Stored(1, 0, 0));
  model.ClickBox(kFixesBox, true);
  EXPECT_EQ(Describe(model, {kFixesMajorBox, kFixesNormalBox, kFixesInformationalBox, kAlertsMajorBox}),
            "1067- 1069- 1072- 1068-off ");
  // Ticked without an importance: nothing of the category is shown.
  EXPECT_EQ(model.ValuesToWrite().fixes, 0u);
  // Normal alone gives the 0x10 bit.
  model.ClickBox(kFixesNormalBox, true);
  EXPECT_EQ(model.ValuesToWrite().fixes, 0x10u);
  // Unticking the category keeps Normal ticked but disabled, and its row is written as zero.
  model.ClickBox(kFixesBox, false);
  EXPECT_EQ(Describe(model, {kFixesNormalBox}), "1069xoff ");
  EXPECT_EQ(model.ValuesToWrite().fixes, 0u);
}

TEST(PreferencesModelTest, UntickingTheOptInKeepsTheCategoriesAsShown) {
  // Categories, hints and interval are written as shown; only check becomes 0, and the stored
  // upgrades 5 comes back as 1, the ticked box's value.
  OptInValues stored = Stored(1, 0x111, 0x100, 14);
  stored.hints_and_tips = 1;
  stored.upgrades = 5;
  PreferencesModel model = Opened(stored);
  model.ClickSync(false, true, [] { return true; });
  OptInValues expected = stored;
  expected.check = 0;
  expected.upgrades = 1;
  EXPECT_EQ(model.ValuesToWrite(), expected);
}

TEST(PreferencesModelTest, WhoMayChangeWhat) {
  // A user who is not an administrator sees the values but may not switch
  // the checks on or open the other systems.
  PreferencesModel user = Opened(Stored(1, 0x10, 0), /*administrator=*/false);
  // The sync box and the Advanced button are disabled, while Check now (1074) and the importance
  // boxes stay usable.
  EXPECT_EQ(Describe(user, {kSyncBox, kAdvancedButton, kCheckNowButton, kFixesNormalBox}),
            "1006-off 1016-off 1074- 1069x ");
  // No OptIn key: nothing ticked, and the administrator sees it off.
  PreferencesModel missing = Opened(std::nullopt);
  // Without a key even the hints box is disabled, and OK would write default values.
  EXPECT_EQ(Describe(missing, {kSyncBox, kFixesBox, kHintsBox, kAdvancedButton}), "1006- 1047-off 1050-off 1016-off ");
  EXPECT_EQ(missing.ValuesToWrite(), OptInValues{});

  PreferencesModel hidden;
  // The balloon state comes from the host at open and then follows the hide-bubble box.
  hidden.Open(std::nullopt, kAdministrator, /*bubble_hidden=*/true);
  EXPECT_TRUE(hidden.bubble_hidden());
  hidden.ClickBox(kHideBubbleBox, false);
  EXPECT_FALSE(hidden.bubble_hidden());
}

}  // namespace
}  // namespace orn::prefs
