/*
 * Tests the alert dialog run end to end. Each test builds the app in alert mode with the argument
 * "12" and lets a scripted user act on the controller and the recording view while the dialog is
 * up. It then checks the run's result code, the view's dialog result, the messages shown and the
 * trace. FollowUpTest adds a loopback server that serves a signed follow-up cabinet, so the
 * follow-up choice can be traced from the fetch through to the launch.
 */
#include "solution/core/alert_dialog_controller.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/folders.h"
#include "platform/testing/loopback_server.h"
#include "solution/core/solution_settings.h"
#include "solution/core/tests/solution_fixture.h"
#include "transfer/package_signature.h"

namespace orn::solution::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Polls every 20 ms for at most 250 tries, about five seconds, because the browser and the
// follow-up command run in processes the test does not wait for.
bool WaitForFile(const std::string& path) {
  for (int i = 0; i < 250 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return fs::exists(path);
}

class AlertDialogTest : public SolutionFixture {
 protected:
  // The alert run without the Message Center, the user acting as given.
  int32_t RunAlert(std::function<void(AlertDialogController&, RecordingDialogView&)> user,
                   platform::LocaleCodes locale = {"en", "US"}) {
    ui_.user = std::move(user);
    // The argument "12" is the free percentage, which the dialog shows as 100 − 12 = 88% full.
    return MakeApp("12", locale)->Run();
  }
};

TEST_F(AlertDialogTest, FaceNameFollowsTheLanguage) {
  struct Case {
    const char* locale_text;
    const char* face;
  };
  // Locale case does not matter, as "EN_us" shows; the listed non-Arial languages and an empty
  // locale all get the other face.
  const Case cases[] = {{"de_DE", "Arial"}, {"EN_us", "Arial"}, {"pt_BR", "Arial"},
                        {"ja_JP", "Microsoft Sans Serif"}, {"ru_RU", "Microsoft Sans Serif"}, {"", "Microsoft Sans Serif"}};
  for (const Case& c : cases) EXPECT_EQ(DialogFaceName(c.locale_text), c.face) << c.locale_text;
}

TEST_F(AlertDialogTest, TheChoicePageIsUpAtOnceAndOkEndsTheDialog) {
  AlertDialogTexts texts;
  EXPECT_EQ(RunAlert([&](AlertDialogController& dialog, RecordingDialogView& view) {
              EXPECT_TRUE(view.page_shown);
              // Page state 5 and page index 1 are what the controller holds with the choice page
              // up and no action taken yet.
              EXPECT_EQ(dialog.page_state(), 5);
              EXPECT_EQ(dialog.page_index(), 1);
              texts = dialog.Texts();
              dialog.OnOk();
            }),
            kResultRunCompleted);
  EXPECT_EQ(ui_.view.result, kDialogOk);
  EXPECT_EQ(ui_.view.page.alert,
            "Your hard disk drive C: is 88% full. When it fills up, your computer slows down and programs can stop "
            "working.\r\rWhat would you like to do?");
  EXPECT_EQ(ui_.view.page.hyperlink_caption, "Purchase a hard disk drive");
  EXPECT_EQ(ui_.view.page.hyperlink_target, "https://shop.orn.example/storage?locale=en_US");
  EXPECT_EQ(texts.face_name, "Arial");
  EXPECT_EQ(texts.caption, "Hard disk drive alert");
  EXPECT_EQ(texts.close_link, "close");
  EXPECT_EQ(texts.ok_label, "OK");
}

TEST_F(AlertDialogTest, EscCancelsAndTheCloseLinkKeepsItsOwnCode) {
  // Esc (OnCancel) returns 70200001, while the close link returns its own code 70200107; neither
  // run shows a message box.
  EXPECT_EQ(RunAlert([](AlertDialogController& dialog, RecordingDialogView&) { dialog.OnCancel(); }), 70200001);
  EXPECT_EQ(ui_.view.result, kDialogCancel);
  EXPECT_EQ(RunAlert([](AlertDialogController& dialog, RecordingDialogView&) { dialog.OnCloseLink(); }), 70200107);
  EXPECT_EQ(ui_.view.result, kDialogCancel);
  EXPECT_TRUE(ShownMessages().empty());
}

TEST_F(AlertDialogTest, AnErrorReportedWhileTheDialogIsUpClosesIt) {
  std::unique_ptr<SolutionApp> app = MakeApp("12");
  // The error is reported from inside the dialog callback, so the report path has to close a
  // dialog that is still up.
  ui_.user = [&](AlertDialogController&, RecordingDialogView&) { app->ReportSolutionError(70200003, ""); };
  // The report closes the dialog through its close path, which counts as a cancel.
  EXPECT_EQ(app->Run(), 70200001);
  EXPECT_EQ(ui_.view.result, kDialogCancel);
  // Fields are in the fake message box's record order: text id 0003, empty argument, style 48,
  // label, title, two empty extras and the number 0.
  EXPECT_THAT(ShownMessages(), ElementsAre("0003||48|OK|ORN Automated Solutions|||0"));
}

TEST_F(AlertDialogTest, AFollowUpThatCannotBeFetchedLeavesTheDialogUp) {
  // A .invalid host never resolves, so the fetch fails with a network error; the dialog stays open
  // (view result 0) and the run still ends as completed.
  SetMachineValue(kSolutionSettingsKey, "FollowUpURL", "http://name.invalid/%s/SOLN0024.cab");
  EXPECT_EQ(RunAlert([](AlertDialogController& dialog, RecordingDialogView&) { dialog.OnFollowUp(); }),
            kResultRunCompleted);
  EXPECT_EQ(ui_.view.result, 0);
  EXPECT_THAT(ShownMessages(), ElementsAre("9202||0|OK||||0"));
  std::string trace = TraceText();
  EXPECT_THAT(trace, HasSubstr("[ GENERAL ] User selected to launch Buy Button AS"));
  EXPECT_THAT(trace, HasSubstr("[##ERROR##] Network error."));
  EXPECT_THAT(trace, HasSubstr("[##DEBUG##] LaunchSolution return code = 0"));
}

TEST_F(AlertDialogTest, StopNotifyingUninstallsTheAlertAndEndsTheDialog) {
  InstallLogman();
  EXPECT_EQ(RunAlert([](AlertDialogController& dialog, RecordingDialogView&) { dialog.OnStopNotifying(); }),
            kResultRunCompleted);
  EXPECT_EQ(ui_.view.result, kDialogOk);
  // Stopping notifications runs logman stop on the alert's name, so logman must be present; 9201
  // is the same message the uninstall mode shows.
  EXPECT_THAT(LogmanCalls(), ElementsAre("stop \"HDD Alert 0921\""));
  EXPECT_THAT(ShownMessages(), ElementsAre("9201||0|OK||||0"));
}

TEST_F(AlertDialogTest, TheHyperlinkStartsTheDefaultBrowserWithOnlyTheTarget) {
  std::string browser = sandbox_.Path("Web Browser/browser.exe");
  std::string opened = sandbox_.Path("opened.txt");
  // The fake browser writes each argument on its own line, so the file shows exactly what the
  // program passed.
  WriteExecutable(browser, "printf '%s\\n' \"$@\" > '" + opened + "'");
  // The http open command quotes the program and adds -osint -url "%1"; the single expected line
  // shows that only the target reaches the browser.
  SetMachineValue("SOFTWARE\\Classes\\http\\shell\\open\\command", "", "\"" + browser + "\" -osint -url \"%1\"");
  RunAlert([](AlertDialogController& dialog, RecordingDialogView&) { dialog.OnHyperlink(); });
  ASSERT_TRUE(WaitForFile(opened));
  // The file can exist before printf has finished writing it; the short wait lets the write
  // complete.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_THAT(ReadLines(opened), ElementsAre("https://shop.orn.example/storage?locale=en_US"));
}

// The follow-up solution: a signed cabinet in the solution library.
class FollowUpTest : public AlertDialogTest {
 protected:
  void SetUp() override {
    std::string error;
    // The key pair is made per test, and its public half is registered as the publisher key so
    // that the signature on the served cabinet verifies.
    ASSERT_TRUE(transfer::GenerateKeyPair(sandbox_.Path("k.pem"), sandbox_.Path("k.pub"), &error)) << error;
    SetMachineValue("SOFTWARE\\ORN\\Messaging", "PublisherKeys", sandbox_.Path("k.pub"));
    marker_ = sandbox_.Path("follow-up-ran");
    std::string files = sandbox_.Path("cab");
    fs::create_directories(files);
    std::ofstream(files + "/manifest.xml")
        << "<manifest><files/><command>echo ran &gt; '" << marker_ << "'</command></manifest>";
    std::string cab = sandbox_.Path("SOLN0024.cab");
    // The cabinet holds only the manifest; the gcab tool has to be installed for this setup to
    // pass.
    ASSERT_EQ(std::system(("cd '" + files + "' && gcab -c '" + cab + "' manifest.xml >/dev/null 2>&1").c_str()), 0);
    ASSERT_TRUE(transfer::SignFile(sandbox_.Path("k.pem"), cab, cab + ".sig", &error)) << error;
    cabinet_ = ReadTextFile(cab);
    signature_ = ReadTextFile(cab + ".sig");

    // Only the English paths are served. Every other request falls to the catch-all route, which
    // records it and answers 404.
    server_.routes().Get("/EN/SOLN0024.cab", [&](const httplib::Request&, httplib::Response& response) {
      response.set_content(cabinet_, "application/vnd.ms-cab-compressed");
    });
    server_.routes().Get("/EN/SOLN0024.cab.sig", [&](const httplib::Request&, httplib::Response& response) {
      response.set_content(signature_, "application/octet-stream");
    });
    server_.routes().Get(".*", [&](const httplib::Request& request, httplib::Response& response) {
      requested_.push_back(request.method + " " + request.path);
      response.status = 404;
    });
    server_.Start();
    // The "%s" becomes the language code, so a German run asks for /DE/… first.
    SetMachineValue(kSolutionSettingsKey, "FollowUpURL", server_.Url("/%s/SOLN0024.cab"));
  }

  orn::testing::LoopbackServer server_;
  std::string marker_, cabinet_, signature_;
  std::vector<std::string> requested_;
};

TEST_F(FollowUpTest, ALocalizedPackageThatIsMissingIsFetchedInEnglish) {
  // With a German locale, the HEAD for /DE/ gets a 404. The program falls back to English, fetches
  // and runs the cabinet, ends the dialog with OK and returns 70200110.
  EXPECT_EQ(RunAlert([](AlertDialogController& dialog, RecordingDialogView&) { dialog.OnFollowUp(); },
                     {"de", "DE"}),
            70200110);
  EXPECT_EQ(ui_.view.result, kDialogOk);
  EXPECT_THAT(requested_, Contains("HEAD /DE/SOLN0024.cab"));
  EXPECT_TRUE(WaitForFile(marker_));
  // The fetched cabinet is saved under its own name in the solution's folder.
  EXPECT_TRUE(fs::exists(folder() + "SOLN0024.cab"));
  EXPECT_THAT(TraceText(), HasSubstr("[##DEBUG##] LaunchSolution return code = 1"));
}

}  // namespace
}  // namespace orn::solution::testing
