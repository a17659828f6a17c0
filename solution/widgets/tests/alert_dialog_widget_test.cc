/*
 * Exercises AlertDialog against a real AlertDialogController and a SolutionApp built from the
 * installed resource texts, on Qt's offscreen platform. DialogTestUi fails the test on any plain
 * message and turns CloseMainWindow into closing whichever dialog the test registered. One test
 * checks what the dialog shows right after construction in English and German, saving a screenshot
 * of each. The other drives Esc, the close link and OK, and checks the result codes left in the
 * app.
 */
#include "solution/widgets/alert_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <cstdlib>
#include <memory>

#include "platform/testing/sandbox.h"
#include "solution/core/solution_app.h"

namespace orn::solution {
namespace {

// Plain messages are not expected here; closing goes to the dialog's close path.
class DialogTestUi : public SolutionUi {
 public:
  void ShowPlainMessage(const std::string& text) override { ADD_FAILURE() << text; }
  bool CanShowWindows() const override { return true; }
  void RunAlertDialog(AlertDialogController&) override {}
  void CloseMainWindow() override {
    // Does nothing unless a test has registered its dialog.
    if (dialog) dialog->close();
  }
  void SetBusy(bool) override {}
  AlertDialog* dialog = nullptr;
};

class AlertDialogWidgetTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Set before the QApplication exists, so the tests need no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Static, because QApplication keeps referring to argc and argv for its whole life.
    static int argc = 1;
    static char name[] = "solution_widgets_tests";
    static char* argv[] = {name, nullptr};
    application_ = new QApplication(argc, argv);
  }

  // A run with the installed resource texts in the language, its alert at 88%.
  std::unique_ptr<SolutionApp> AlertRun(const char* language, const char* country) {
    SolutionEnvironment environment;
    environment.program_path = orn::testing::SourceDir() + "/solution/res/SOLN0921";
    environment.command_line = *environment.program_path + " 12";
    environment.locale = platform::LocaleCodes{language, country};
    auto app = std::make_unique<SolutionApp>(trace_, ui_, environment);
    EXPECT_TRUE(app->SelectResourceFile());
    EXPECT_TRUE(app->LoadResourceTexts());
    // The alert texts checked below quote this value as 88%.
    app->set_percent_used("88");
    return app;
  }

  static QApplication* application_;
  orn::testing::Sandbox sandbox_;
  TraceLog trace_{false, LocalSystemTime};
  DialogTestUi ui_;
};

QApplication* AlertDialogWidgetTest::application_ = nullptr;

TEST_F(AlertDialogWidgetTest, OpensOnTheChoicePageInEachLanguage) {
  struct Case {
    const char* language;
    const char* country;
    const char* alert_start;
    const char* face;
  };
  const Case cases[] = {
      {"en", "US", "Your hard disk drive C: is 88% full.", "Arial"},
      {"de", "DE", "Ihre Festplatte C: ist zu 88 % belegt.", "Arial"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    std::unique_ptr<SolutionApp> app = AlertRun(c.language, c.country);
    AlertDialogController controller(*app);
    AlertDialog dialog(controller);
    dialog.show();
    // Lets the show and paint events run before the checks.
    QTest::qWait(50);
    EXPECT_EQ(dialog.face_name(), c.face);
    EXPECT_TRUE(dialog.choice_page()->isVisible());
    EXPECT_FALSE(dialog.intro()->isVisible());
    EXPECT_TRUE(dialog.ok_button()->isVisible());
    EXPECT_TRUE(dialog.choice_page()->alert_text()->text().startsWith(QString::fromUtf8(c.alert_start)));
    EXPECT_TRUE(dialog.choice_page()->hyperlink()->isVisible());
    // The close link's text must already be all lower case.
    EXPECT_EQ(dialog.banner()->close_link()->text(), dialog.banner()->close_link()->text().toLower());
    EXPECT_EQ(controller.page_state(), 5);
    QImage shot = dialog.grab().toImage();
    EXPECT_EQ(shot.size(), dialog.size());
    ASSERT_TRUE(shot.save(QString::fromStdString(orn::testing::OutputDir() + "/solution_alert_dialog_" +
                                                 c.language + ".png")));
  }
}

TEST_F(AlertDialogWidgetTest, EscCancelsAndTheCloseLinkEndsWithItsOwnCode) {
  std::unique_ptr<SolutionApp> app = AlertRun("en", "US");
  {
    AlertDialogController controller(*app);
    AlertDialog dialog(controller);
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(app->result_code(), 70200001);
  }
  // Reset so that the next case's code comes from the close link alone.
  app->set_result_code(kResultRunCompleted);
  {
    AlertDialogController controller(*app);
    AlertDialog dialog(controller);
    // Registered so that a CloseMainWindow during the click reaches this dialog; cleared before
    // the dialog goes out of scope.
    ui_.dialog = &dialog;
    dialog.show();
    QTest::mouseClick(dialog.banner()->close_link(), Qt::LeftButton);
    ui_.dialog = nullptr;
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(app->result_code(), 70200107);
  }
  {
    AlertDialogController controller(*app);
    AlertDialog dialog(controller);
    dialog.show();
    // Reset after construction, so the check shows that the OK path leaves the code unchanged.
    app->set_result_code(kResultRunCompleted);
    QTest::mouseClick(dialog.ok_button(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(app->result_code(), kResultRunCompleted);
  }
}

}  // namespace
}  // namespace orn::solution
