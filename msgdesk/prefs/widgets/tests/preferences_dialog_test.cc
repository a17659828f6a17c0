/*
 * Exercises the preferences dialog (130) against a RecordingHost whose messages.ini lives in the
 * sandbox. StoreOptIn puts opt-in values in the machine registry before a dialog opens, and
 * ReadOptInValues checks what OK wrote back. StoredShowPrivacy reads the per-user privacy choice.
 * The tests check control ids and texts, blank texts, what OK and Cancel write, a machine without
 * the opt-in key, the buttons that reach the host, and the consent question asked when messages
 * are switched on. The last test saves screenshots.
 */
#include "msgdesk/prefs/widgets/preferences_dialog.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "msgdesk/prefs/widgets/privacy_dialog.h"
#include "msgdesk/prefs/widgets/tests/dialog_test_support.h"
#include "msgdesk/prefs/opt_in_settings.h"
#include "msgdesk/prefs/other_systems_model.h"
#include "msgdesk/prefs/privacy_setting.h"
#include "msgdesk/store/message_preferences.h"
#include "platform/profile_file.h"
#include "platform/registry.h"
#include "platform/testing/sandbox.h"

namespace orn::prefs {
namespace {

using platform::Hive;
using platform::RegAccess;
using platform::RegistryKey;
using platform::RegStatus;
using namespace testing_support;

class PreferencesDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application();
    host_ = std::make_unique<RecordingHost>(ImportTexts("texts.reg"), sandbox_.Path("messages.ini"));
  }
  void StoreOptIn(const OptInValues& values) {
    // Creating the key is what separates these tests from the one that runs with no opt-in key at
    // all.
    RegistryKey key;
    ASSERT_EQ(RegistryKey::Create(Hive::LocalMachine, store::kOptInKey, &key), RegStatus::Ok);
    ASSERT_TRUE(WriteOptInValues(values));
  }
  // nullopt when either the key or the value is missing, so "never stored" is told apart from a
  // stored 0.
  std::optional<uint32_t> StoredShowPrivacy() {
    RegistryKey key;
    uint32_t value = 0;
    if (RegistryKey::Open(Hive::CurrentUser, kPrivacyKey, RegAccess::Read, &key) != RegStatus::Ok ||
        key.ReadDword(kShowPrivacyValue, &value) != RegStatus::Ok) {
      return std::nullopt;
    }
    return value;
  }
  QCheckBox* Box(QWidget* dialog, int id) { return Find<QCheckBox>(dialog, id); }

  orn::testing::Sandbox sandbox_;
  std::unique_ptr<RecordingHost> host_;
};

TEST_F(PreferencesDialogTest, EveryControlCarriesItsIdAndInterfaceText) {
  PreferencesDialog dialog(*host_, nullptr);
  EXPECT_EQ(dialog.objectName(), "130");
  // The title comes from the texts; with empty texts it is blank, as the next test shows.
  EXPECT_EQ(dialog.windowTitle(), "Message Preferences");
  struct Case {
    int id;
    const char* text_name;
  };
  const Case boxes[] = {
      {kSyncBox, "SyncText"},
      {kFixesBox, "Fixes"},
      {kFixesMajorBox, "Major"},
      {kFixesNormalBox, "Normal"},
      {kFixesInformationalBox, "Informational"},
      {kAlertsBox, "Alerts"},
      {kAlertsMajorBox, "Major"},
      {kAlertsNormalBox, "Normal"},
      {kAlertsInformationalBox, "Informational"},
      {kHintsBox, "HINTS"},
      {kUpgradesBox, "UPGRADES"},
      {kNewInfoBox, "NEWINFO"},
      {kHideBubbleBox, "SettingsHideBubble"},
  };
  for (const Case& c : boxes) {
    QCheckBox* box = Box(&dialog, c.id);
    ASSERT_NE(box, nullptr) << c.id;
    EXPECT_EQ(box->text().toStdString(), host_->texts().Get(c.text_name)) << c.id;
  }
  const Case buttons[] = {{kCheckNowButton, "GETNOW"},
                          {kAdvancedButton, "Advanced"},
                          {kOkButton, "OK"},
                          {kPreferencesCancelButton, "Cancel"},
                          {kHelpButton, "Help"}};
  for (const Case& c : buttons) {
    QPushButton* button = Find<QPushButton>(&dialog, c.id);
    ASSERT_NE(button, nullptr) << c.id;
    EXPECT_EQ(button->text().toStdString(), host_->texts().Get(c.text_name)) << c.id;
  }
  EXPECT_TRUE(Find<QPushButton>(&dialog, kOkButton)->isDefault());
  // Both headings use a bold 14-pixel font.
  for (const Case& c : {Case{kMessageTypeLabel, "MesgType"}, Case{kImportanceLabel, "MSGIMP"}}) {
    QLabel* label = Find<QLabel>(&dialog, c.id);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text().toStdString(), host_->texts().Get(c.text_name));
    EXPECT_TRUE(label->font().bold());
    EXPECT_EQ(label->font().pixelSize(), 14);
  }
  QGroupBox* information = Find<QGroupBox>(&dialog, kInformationFrame);
  ASSERT_NE(information, nullptr);
  EXPECT_EQ(information->title().toStdString(), host_->texts().Get("GETINFO"));
  EXPECT_TRUE(information->font().bold());
  // The group box title is bold while the boxes inside keep the normal font.
  EXPECT_FALSE(Box(&dialog, kHintsBox)->font().bold());  // its boxes keep the normal font
  EXPECT_EQ(Find<QGroupBox>(&dialog, kIntervalFrame)->title().toStdString(), host_->texts().Get("Check"));

  QComboBox* intervals = Find<QComboBox>(&dialog, kIntervalList);
  ASSERT_EQ(intervals->count(), 4);
  const char* names[] = {"1Day", "1Week", "2Weeks", "4Weeks"};
  // Each interval entry carries its length in days as item data: 1, 7, 14 and 28.
  const int days[] = {1, 7, 14, 28};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(intervals->itemText(i).toStdString(), host_->texts().Get(names[i]));
    EXPECT_EQ(intervals->itemData(i).toInt(), days[i]);
  }
}

TEST_F(PreferencesDialogTest, UnconfiguredTextsLeaveTheControlsBlank) {
  // Empty texts leave every caption, label and list entry blank, with no fallback wording.
  RecordingHost bare{texts::InterfaceTexts{}, sandbox_.Path("messages.ini")};
  PreferencesDialog dialog(bare, nullptr);
  EXPECT_EQ(dialog.windowTitle(), "");
  EXPECT_EQ(Box(&dialog, kSyncBox)->text(), "");
  EXPECT_EQ(Find<QLabel>(&dialog, kMessageTypeLabel)->text(), "");
  EXPECT_EQ(Find<QComboBox>(&dialog, kIntervalList)->itemText(0), "");
  EXPECT_EQ(Find<QPushButton>(&dialog, kOkButton)->text(), "");
}

TEST_F(PreferencesDialogTest, OkWritesWhatTheControlsShowAndRefreshesTheViewer) {
  OptInValues stored;
  stored.check = 1;
  // Fixes 0x110 ticks Major and Normal but not Informational. The same layout gives 0x100 for
  // Major alone and 0x111 for all three.
  stored.fixes = 0x110;
  // Three days is not one of 1, 7, 14 or 28, so no interval entry is selected.
  stored.time_for_check = 3;  // not offered: nothing selected
  StoreOptIn(stored);
  host_->bubble = false;
  PreferencesDialog dialog(*host_, nullptr);
  dialog.show();
  EXPECT_TRUE(Box(&dialog, kFixesBox)->isChecked());
  EXPECT_TRUE(Box(&dialog, kFixesMajorBox)->isChecked());
  EXPECT_TRUE(Box(&dialog, kFixesNormalBox)->isChecked());
  EXPECT_FALSE(Box(&dialog, kFixesInformationalBox)->isChecked());
  // Alerts are 0, so their importance row starts disabled.
  EXPECT_FALSE(Box(&dialog, kAlertsMajorBox)->isEnabled());
  EXPECT_EQ(Find<QComboBox>(&dialog, kIntervalList)->currentIndex(), -1);

  Box(&dialog, kAlertsBox)->click();  // Alerts: its row comes on
  EXPECT_TRUE(Box(&dialog, kAlertsMajorBox)->isEnabled());
  Box(&dialog, kAlertsMajorBox)->click();
  Box(&dialog, kHintsBox)->click();
  Box(&dialog, kHideBubbleBox)->click();
  Find<QPushButton>(&dialog, kOkButton)->click();

  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  OptInValues expected = stored;
  expected.alerts = 0x100;
  expected.hints_and_tips = 1;
  // Besides the clicks, OK stores 7 days for the interval that was left unselected, and keeps the
  // other stored fields.
  expected.time_for_check = 7;
  EXPECT_EQ(ReadOptInValues(), expected);
  EXPECT_TRUE(host_->bubble);
  // Hiding the balloon is both told to the host and written as "true" under "ORN"/"hidebubble" in
  // messages.ini.
  EXPECT_EQ(platform::ReadProfileString(host_->messages_ini(), "ORN", "hidebubble", "", 512), "true");
  EXPECT_EQ(host_->refreshes, 1);
}

TEST_F(PreferencesDialogTest, CancelWritesNothing) {
  OptInValues stored;
  stored.check = 1;
  StoreOptIn(stored);
  PreferencesDialog dialog(*host_, nullptr);
  dialog.show();
  // The stored check 1 ticks Sync, so this click switches messages off. If it opened the privacy
  // question, nothing would answer it and the forgotten-modal watch would fail the test.
  Box(&dialog, kSyncBox)->click();
  Box(&dialog, kHideBubbleBox)->click();
  Find<QPushButton>(&dialog, kPreferencesCancelButton)->click();
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_EQ(ReadOptInValues(), stored);
  EXPECT_FALSE(host_->bubble);
  EXPECT_EQ(host_->refreshes, 0);
  // Cancel does not even create messages.ini.
  EXPECT_FALSE(std::filesystem::exists(host_->messages_ini()));
}

TEST_F(PreferencesDialogTest, WithoutTheOptInKeyOkStillSetsTheBalloonAndCloses) {
  PreferencesDialog dialog(*host_, nullptr);
  dialog.show();
  // Without the key the dialog shows "1Week" and Sync off.
  EXPECT_EQ(Find<QComboBox>(&dialog, kIntervalList)->currentIndex(), 1);  // "1Week"
  EXPECT_FALSE(Box(&dialog, kSyncBox)->isChecked());
  Box(&dialog, kHideBubbleBox)->click();
  Find<QPushButton>(&dialog, kOkButton)->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // OK leaves the key uncreated, yet it still writes the balloon setting and refreshes the viewer.
  EXPECT_EQ(ReadOptInValues(), std::nullopt);  // never created
  EXPECT_EQ(platform::ReadProfileString(host_->messages_ini(), "ORN", "hidebubble", "", 512), "true");
  EXPECT_EQ(host_->refreshes, 1);
}

TEST_F(PreferencesDialogTest, ButtonsReachTheHost) {
  OptInValues stored;
  stored.check = 1;
  StoreOptIn(stored);
  PreferencesDialog dialog(*host_, nullptr);
  dialog.show();
  Find<QPushButton>(&dialog, kCheckNowButton)->click();
  // Check now starts a sync marked interactive.
  EXPECT_EQ(host_->syncs, std::vector<bool>{true});
  Find<QPushButton>(&dialog, kHelpButton)->click();
  EXPECT_EQ(host_->help_opened, 1);
  QString opened;
  // The Advanced button opens dialog 154 modally, and it is cancelled from inside its own loop;
  // the preferences dialog stays open afterwards.
  ModalAnswer answer([&](QWidget* other_systems) {
    opened = other_systems->objectName();
    Find<QPushButton>(other_systems, kOtherSystemsCancel)->click();
  });
  Find<QPushButton>(&dialog, kAdvancedButton)->click();
  EXPECT_EQ(opened, "154");
  EXPECT_TRUE(dialog.isVisible());
}

TEST_F(PreferencesDialogTest, OptInAsksForConsentUntilTheUserSaysNotAgain) {
  // Sync starts off, so the next click switches it on, which is what asks for consent.
  StoreOptIn(OptInValues{});
  PreferencesDialog dialog(*host_, nullptr);
  dialog.show();
  QCheckBox* sync = Box(&dialog, kSyncBox);
  ASSERT_FALSE(sync->isChecked());

  // "Do not ask again" then Cancel: nothing stored, the box goes off again.
  auto cancelled = std::make_unique<ModalAnswer>([&](QWidget* privacy) {
    EXPECT_EQ(privacy->objectName(), "149");
    EXPECT_EQ(privacy->windowTitle().toStdString(), host_->texts().Get("PrivacyTitle"));
    EXPECT_EQ(Find<QLabel>(privacy, kPrivacyText)->text().toStdString(), host_->texts().Get("privacytext"));
    EXPECT_EQ(Find<QCheckBox>(privacy, kDoNotAskAgainBox)->text().toStdString(), host_->texts().Get("AskText"));
    Find<QCheckBox>(privacy, kDoNotAskAgainBox)->click();
    Find<QPushButton>(privacy, kPrivacyCancel)->click();
  });
  sync->click();
  EXPECT_TRUE(cancelled->answered());
  // After refusal the box is off again, and Advanced and the Fixes box stay disabled.
  EXPECT_FALSE(sync->isChecked());
  EXPECT_FALSE(Find<QPushButton>(&dialog, kAdvancedButton)->isEnabled());
  EXPECT_FALSE(Box(&dialog, kFixesBox)->isEnabled());
  EXPECT_EQ(StoredShowPrivacy(), std::nullopt);

  // Enter on the unticked box agrees without storing the choice.
  auto entered = std::make_unique<ModalAnswer>([](QWidget* privacy) {
    Find<QCheckBox>(privacy, kDoNotAskAgainBox)->setFocus();
    // Return on the unticked check box triggers OK, the default button, so the user agrees without
    // the choice being stored.
    QTest::keyClick(Find<QCheckBox>(privacy, kDoNotAskAgainBox), Qt::Key_Return);
  });
  sync->click();
  EXPECT_TRUE(entered->answered());
  EXPECT_TRUE(sync->isChecked());
  EXPECT_EQ(StoredShowPrivacy(), std::nullopt);
  // Switching off again, so the next click asks once more; the earlier agreement was not stored.
  sync->click();

  // Agreed with "Do not ask again": every importance box comes on.
  auto agreed = std::make_unique<ModalAnswer>([](QWidget* privacy) {
    Find<QCheckBox>(privacy, kDoNotAskAgainBox)->click();
    Find<QPushButton>(privacy, kPrivacyOk)->click();
  });
  sync->click();
  EXPECT_TRUE(agreed->answered());
  EXPECT_TRUE(sync->isChecked());
  EXPECT_TRUE(Find<QPushButton>(&dialog, kAdvancedButton)->isEnabled());
  for (int id : {1067, 1069, 1072, 1068, 1070, 1071}) EXPECT_TRUE(Box(&dialog, id)->isEnabled()) << id;
  // Agreeing with the box ticked stores ShowPrivacy 0 for the current user.
  EXPECT_EQ(StoredShowPrivacy(), 0u);

  // Not asked again.
  ModalAnswer not_asked([](QWidget* privacy) { Find<QPushButton>(privacy, kPrivacyCancel)->click(); });
  sync->click();
  sync->click();
  EXPECT_TRUE(sync->isChecked());
  EXPECT_FALSE(not_asked.answered());
}

TEST_F(PreferencesDialogTest, Screenshots) {
  // Every category on, with a 14-day interval, so the screenshots show all controls enabled.
  OptInValues stored;
  stored.check = 1;
  stored.fixes = 0x110;
  stored.alerts = 0x111;
  stored.hints_and_tips = 1;
  stored.new_info = 1;
  stored.time_for_check = 14;
  StoreOptIn(stored);
  {
    PreferencesDialog dialog(*host_, nullptr);
    SaveScreenshot(&dialog, "prefs_130_preferences_en");
  }
  // The German host gets its own texts but the same messages.ini; both privacy screenshots are
  // built directly from the texts.
  RecordingHost german{ImportTexts("texts_de.reg"), sandbox_.Path("messages.ini")};
  PreferencesDialog dialog(german, nullptr);
  SaveScreenshot(&dialog, "prefs_130_preferences_de");
  PrivacyDialog privacy(PrivacyTexts(german.texts()), nullptr);
  SaveScreenshot(&privacy, "prefs_149_privacy_de");
  PrivacyDialog english(PrivacyTexts(host_->texts()), nullptr);
  SaveScreenshot(&english, "prefs_149_privacy_en");
}

}  // namespace
}  // namespace orn::prefs
