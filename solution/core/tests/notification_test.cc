/*
 * Checks how a run given a free-space percentage delivers its alert. The message is assembled from
 * resource texts 9100 to 9106 in the run's work folder, a link file backs the launch piece, and
 * the result is copied into the message folder. When delivery cannot happen the dialog is shown
 * instead. Without a display, the alert is left as a pending file for the person's session. Each
 * test prepares the opt-in key and message folder as its case needs, then runs MakeApp with the
 * percentage. It compares the delivered file, the trace log and the RecordingUi counters.
 */
#include "solution/core/notification.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/folders.h"
#include "platform/xml_document.h"
#include "solution/core/pending_alert.h"
#include "solution/core/tests/solution_fixture.h"

namespace orn::solution::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

class NotificationTest : public SolutionFixture {
 protected:
  // Where the delivered message lands: the notification file name inside the platform's message
  // folder.
  std::string Delivered() const { return platform::JoinPath(platform::MessageFolderPath(), kNotificationFileName); }
  // The run's own work folder, with a trailing separator.
  static std::string WorkFolder() {
    return platform::JoinPath(platform::GetFolder(platform::Folder::LocalAppData), "SOLN0921/");
  }

  // The message the pieces make, with or without the link piece.
  std::string ExpectedMessage(const SolutionApp& app, bool with_link) const {
    // Concatenates the expanded texts in id order. Piece 9103 is the link piece and is dropped
    // when with_link is false.
    std::string message;
    for (const char* id : {"9100", "9101", "9102", "9103", "9104", "9105", "9106"}) {
      if (std::string(id) == "9103" && !with_link) continue;
      // Only 9101 and 9102 take arguments. 88 is the percentage full for a run given 12 percent
      // free (100 - 12 = 88), and US is the country of the default en_US locale.
      std::string argument = std::string(id) == "9101" ? "88" : std::string(id) == "9102" ? "US" : "";
      message += app.texts().Expand(id, argument);
    }
    return message;
  }
};

TEST_F(NotificationTest, TheAlertDeliversAWholeMessageIntoTheMessageFolder) {
  CreateOptInKey();
  fs::create_directories(platform::MessageFolderPath());
  std::unique_ptr<SolutionApp> app = MakeApp("12");
  // The message reaches the message folder, so no dialog is run.
  EXPECT_EQ(app->Run(), kResultRunCompleted);
  EXPECT_EQ(ui_.dialogs_run, 0);

  std::string delivered = ReadTextFile(Delivered());
  EXPECT_EQ(delivered, ExpectedMessage(*app, /*with_link=*/true));
  // Delivery copies rather than moves, so the work folder keeps the message it built.
  EXPECT_EQ(ReadTextFile(WorkFolder() + kNotificationFileName), delivered);  // the source stays
  EXPECT_EQ(ReadTextFile(WorkFolder() + kLinkFileName), "1 Hard disk drive upgrade");
  // Both files are written under the work folder and never in the program's own folder.
  EXPECT_FALSE(fs::exists(folder() + kLinkFileName) || fs::exists(folder() + kNotificationFileName))
      << "nothing is written beside the program";
  // Parsing confirms that the concatenated pieces form one well-formed document.
  platform::XmlDocument document = platform::XmlDocument::Parse(delivered);
  ASSERT_TRUE(document.IsLoaded());
  EXPECT_EQ(document.SelectFirst("message/title").Text(), "Your hard disk drive is nearly full");
  EXPECT_THAT(document.SelectFirst("message/body").Text(), HasSubstr("is 88% full"));
  EXPECT_EQ(document.SelectFirst("message/url").Text(), "https://support.orn.example/US/disk-space");
  EXPECT_EQ(document.SelectFirst("message/launch1/param1").Text(), "upgrade.txt");
  EXPECT_THAT(TraceText(), HasSubstr("[##DEBUG##] Alert Sent successfully."));
}

// The support address names a country for every locale: one without a
// territory (LANG=de) takes its language's usual country.
TEST_F(NotificationTest, TheSupportLinkNamesACountryForEveryLocale) {
  CreateOptInKey();
  fs::create_directories(platform::MessageFolderPath());
  // A locale with a territory uses it as given. Without one, the language's usual country is
  // taken: DE for de, US for en.
  const struct {
    platform::LocaleCodes locale;
    const char* link;
  } cases[] = {
      {{"de", ""}, "https://support.orn.example/DE/disk-space"},
      {{"en", ""}, "https://support.orn.example/US/disk-space"},
      {{"de", "CH"}, "https://support.orn.example/CH/disk-space"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale.language + "_" + c.locale.country);
    // Each run overwrites the same delivered file, so each case reads back only its own link.
    EXPECT_EQ(MakeApp("12", c.locale)->Run(), kResultRunCompleted);
    platform::XmlDocument document = platform::XmlDocument::Parse(ReadTextFile(Delivered()));
    EXPECT_EQ(document.SelectFirst("message/url").Text(), c.link);
  }
}

TEST_F(NotificationTest, AReadOnlyLinkFileLeavesTheLinkPieceOut) {
  CreateOptInKey();
  fs::create_directories(platform::MessageFolderPath());
  fs::create_directories(WorkFolder());
  // A link file already present with read permission only makes writing it fail. The run still
  // completes, but piece 9103 is left out of the message.
  WriteExecutable(WorkFolder() + kLinkFileName, "old");
  fs::permissions(WorkFolder() + kLinkFileName, fs::perms::owner_read | fs::perms::group_read);
  std::unique_ptr<SolutionApp> app = MakeApp("12");
  EXPECT_EQ(app->Run(), kResultRunCompleted);

  std::string delivered = ReadTextFile(Delivered());
  EXPECT_EQ(delivered, ExpectedMessage(*app, /*with_link=*/false));
  EXPECT_THAT(delivered, Not(HasSubstr("launch1")));
  EXPECT_TRUE(platform::XmlDocument::Parse(delivered).IsLoaded());
  std::string trace = TraceText();
  // 13 is the system's permission-denied error from the failed open.
  EXPECT_THAT(trace, HasSubstr("[##ERROR##] Could not create update.txt: " + WorkFolder() + "upgrade.txt. Error: 13"));
  EXPECT_THAT(trace, HasSubstr("[##ERROR##] Link file could not be created. Not including this link"));
}

// The opt-in key exists but the message folder was never created. The copy therefore fails with
// error 2 (no such file or directory), and the run falls back to the dialog.
TEST_F(NotificationTest, WithoutTheMessageFolderTheCopyFailsAndTheDialogIsShown) {
  CreateOptInKey();
  EXPECT_EQ(MakeApp("12")->Run(), kResultRunCompleted);
  EXPECT_EQ(ui_.dialogs_run, 1);
  std::string trace = TraceText();
  EXPECT_THAT(trace, HasSubstr("[##FATAL##] CopyFile error: 2 Files " + WorkFolder() + kNotificationFileName + " " +
                               Delivered()));
  EXPECT_THAT(trace, HasSubstr("[ INTERNAL] Message Center directory not found"));
}

// Without the opt-in key, the run reports the messaging service as absent, writes nothing to the
// message folder and shows the dialog.
TEST_F(NotificationTest, WithoutTheMessageCenterTheDialogIsShown) {
  fs::create_directories(platform::MessageFolderPath());
  EXPECT_EQ(MakeApp("12")->Run(), kResultRunCompleted);
  EXPECT_EQ(ui_.dialogs_run, 1);
  EXPECT_FALSE(fs::exists(Delivered()));
  EXPECT_THAT(TraceText(), HasSubstr("[ INTERNAL] Pellar Messaging Service does not exist"));
}

// The alert service's run has no display: the dialog it cannot show waits
// for the person's session, where the agent starts the solution again.
TEST_F(NotificationTest, WithoutADisplayTheUndeliveredAlertWaitsForThePersonsSession) {
  // With windows unavailable the dialog is never run. The run instead writes the free percentage
  // into a pending alert file named after the solution.
  ui_.can_show_windows = false;
  EXPECT_EQ(MakeApp("12")->Run(), kResultRunCompleted);
  EXPECT_EQ(ui_.dialogs_run, 0);
  const std::string pending = PendingAlertFolder() + "/SOLN0921.alert";
  // The pending file holds only the argument and a line feed. ReadPendingAlerts turns that back
  // into the solution name and the percentage.
  EXPECT_EQ(ReadTextFile(pending), "12\n");
  EXPECT_THAT(TraceText(), HasSubstr("[##DEBUG##] Alert dialog left for the person's session: " + pending));
  std::vector<PendingAlert> alerts = ReadPendingAlerts(PendingAlertFolder());
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].solution, "SOLN0921");
  EXPECT_EQ(alerts[0].free_percent, 12);

  // Where the folder cannot be written (a person's run from a terminal), the
  // trace says so and nothing else happens.
  fs::remove(pending);
  fs::remove(PendingAlertFolder());
  // A regular file where the folder should be makes creating the pending file fail. Error 20 is
  // the system's not-a-directory error.
  WriteExecutable(PendingAlertFolder(), "a file in the way");
  EXPECT_EQ(MakeApp("7")->Run(), kResultRunCompleted);
  EXPECT_THAT(TraceText(), HasSubstr("[##ERROR##] Could not leave the alert dialog for the person's session: " +
                                     pending + ". Error: 20"));
}

// The second run replaces the first run's message. The folder then holds the notification file
// alone, with no temporary files left, and its text is the second run's (12 free gives 88% full).
TEST_F(NotificationTest, TwoRunsLeaveOneDeliveredMessageAndNoPartFiles) {
  CreateOptInKey();
  fs::create_directories(platform::MessageFolderPath());
  EXPECT_EQ(MakeApp("30")->Run(), kResultRunCompleted);
  EXPECT_EQ(MakeApp("12")->Run(), kResultRunCompleted);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(platform::MessageFolderPath())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{kNotificationFileName});
  EXPECT_THAT(ReadTextFile(Delivered()), HasSubstr("is 88% full"));
}

}  // namespace
}  // namespace orn::solution::testing
