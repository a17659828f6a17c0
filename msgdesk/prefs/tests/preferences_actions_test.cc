/*
 * Checks the glue between the preferences models and the platform, in a sandbox whose message
 * folders SetUp creates before each case. RecordingHost plays the main window and logs, in order,
 * each request the dialogs make of it. One case checks that OK writes the balloon switch, then the
 * opt-in values, then refreshes the page. One checks that ticking the sync box asks for consent
 * and logs a missing privacy key. One checks that the other-systems model opens on the folder's
 * files and stores its profile back there.
 */
#include "msgdesk/prefs/preferences_actions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "msgdesk/prefs/opt_in_settings.h"
#include "msgdesk/store/message_preferences.h"
#include "platform/files.h"
#include "platform/message_folder.h"
#include "platform/profile_file.h"
#include "platform/registry.h"
#include "platform/testing/sandbox.h"

namespace orn::prefs {
namespace {

using ::testing::ElementsAre;

// The main window as the dialogs see it: what they asked of it, in order.
class RecordingHost final : public PreferencesHost {
 public:
  const texts::InterfaceTexts& texts() const override { return texts_; }
  bool is_administrator() const override { return true; }
  void Log(const std::string& line) override { calls.push_back("log " + line); }
  bool bubble_hidden() const override { return bubble_; }
  void set_bubble_hidden(bool hidden) override {
    bubble_ = hidden;
    calls.push_back(hidden ? "bubble hidden" : "bubble shown");
  }
  const std::string& messages_ini() const override { return messages_ini_; }
  // The refresh reads the opt-in values back from storage, so the recorded check shows whether
  // they were written before the refresh; 99 stands for nothing stored.
  void RefreshViewer() override {
    // The page is made from what was written before.
    std::optional<OptInValues> stored = ReadOptInValues();
    calls.push_back("refresh with check " + std::to_string(stored ? stored->check : 99));
  }
  void StartSync(bool) override {}
  std::string EngineOsName() override { return "debian gnu/linux"; }
  void OpenHelp() override {}

  std::vector<std::string> calls;

 private:
  texts::InterfaceTexts texts_;
  // Taken from the current layout, so the ini path is the one inside the folders that SetUp
  // creates.
  std::string messages_ini_ = platform::MessageFolderLayout::Current().messages_ini;
  bool bubble_ = false;
};

class PreferencesActionsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(platform::CreateMessageFolders(platform::MessageFolderLayout::Current())); }

  // Members are built in declaration order, so the sandbox already exists when host_ reads the
  // current layout.
  testing::Sandbox sandbox_;
  RecordingHost host_;
};

TEST_F(PreferencesActionsTest, OkWritesTheBalloonThenTheValuesThenRefreshesThePage) {
  // The OptIn key must exist before the model opens, so that the values written on OK land in it.
  platform::RegistryKey opt_in;
  ASSERT_EQ(platform::RegistryKey::Create(platform::Hive::LocalMachine, store::kOptInKey, &opt_in),
            platform::RegStatus::Ok);
  PreferencesModel model = OpenPreferences(host_);
  // With show_privacy false the consent callback is never called, so an empty one will do.
  model.ClickSync(true, /*show_privacy=*/false, {});
  model.ClickBox(kHideBubbleBox, true);

  ApplyPreferences(host_, model);
  // The balloon is recorded first, and the refresh already sees check 1, so the values were stored
  // before the page was rebuilt.
  EXPECT_THAT(host_.calls, ElementsAre("bubble hidden", "refresh with check 1"));
  EXPECT_EQ(platform::ReadProfileString(host_.messages_ini(), platform::kMessagesIniSection, "hidebubble", "", 16),
            "true");
}

TEST_F(PreferencesActionsTest, SyncBoxAsksForConsentAndLogsAMissingPrivacyKey) {
  PreferencesModel model = OpenPreferences(host_);
  int asked = 0;
  // The free ClickSync reads the privacy setting itself; the sandbox has no privacy key, so it
  // logs that, asks once, and the refusal unticks the box.
  ClickSync(host_, model, true, [&asked] {
    ++asked;
    return false;
  });
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(model.state(kSyncBox).checked) << "a refusal unticks the box";
  EXPECT_THAT(host_.calls, ElementsAre("log privacy not in registry"));
}

TEST_F(PreferencesActionsTest, OtherSystemsOpenOnTheMessageFoldersFilesAndStoreThere) {
  const platform::MessageFolderLayout layout = platform::MessageFolderLayout::Current();
  std::filesystem::create_directories(layout.profile_folder);
  // Two systems in the list, and a profile with one machine type, 2373, for the first of them.
  ASSERT_TRUE(platform::WriteFileAtomically(layout.os_list, "<oslist><os>Windows XP</os><os>Debian GNU/Linux 12</os>"
                                                            "</oslist>").ok());
  ASSERT_TRUE(platform::WriteFileAtomically(layout.profile, "<profile><os name=\"Windows XP\"><mt>2373</mt></os>"
                                                            "</profile>").ok());

  OtherSystemsModel model = OpenOtherSystems(host_);
  // The entries come out in a different order than in the file, and the host's lower-case name
  // without a version still preselects the matching entry.
  EXPECT_THAT(model.os_entries(), ElementsAre("Debian GNU/Linux 12", "Windows XP"));
  ASSERT_TRUE(model.preselected_os());
  EXPECT_EQ(model.os_entries()[*model.preselected_os()], "Debian GNU/Linux 12");
  EXPECT_THAT(model.profile().DistinctMachineTypes(), ElementsAre("2373"));

  ASSERT_EQ(model.Add("Debian GNU/Linux 12", "8183"), AddOutcome::Added);
  ApplyOtherSystems(model);
  // Reloading the written file gives the model's profile again, so the added 8183 was stored along
  // with 2373.
  EXPECT_EQ(MachineProfile::Load(layout.profile), model.profile());
}

}  // namespace
}  // namespace orn::prefs
