// Test support for the solution's runs: a solution folder in a sandbox with
// the real resource files and the recording velCommon library, a user
// interface that records what it was asked to show, and stand-ins for the
// outside programs (logman, the registry import).
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing/sandbox.h"
#include "solution/core/alert_dialog_controller.h"
#include "solution/core/solution_app.h"
#include "solution/core/solution_ui.h"
#include "solution/core/trace_log.h"

namespace orn::solution::testing {

// The alert dialog without widgets: it records the choice page and how the
// dialog ended.
class RecordingDialogView : public AlertDialogView {
 public:
  void ShowChoicePage(const ChoicePageTexts& texts) override {
    page = texts;
    page_shown = true;
  }
  void EndDialog(int dialog_result) override { result = dialog_result; }

  ChoicePageTexts page;
  bool page_shown = false;
  int result = 0;  // 0 while the dialog is up
};

class RecordingUi : public SolutionUi {
 public:
  void ShowPlainMessage(const std::string& text) override { plain_messages.push_back(text); }
  bool CanShowWindows() const override { return can_show_windows; }
  // Runs the dialog: initialises it, then lets the script act as the user.
  void RunAlertDialog(AlertDialogController& controller) override;
  // The dialog's close box: its cancel path.
  void CloseMainWindow() override;
  void SetBusy(bool) override {}

  std::vector<std::string> plain_messages;
  bool can_show_windows = true;  // false: a run without a display, as the service's
  int dialogs_run = 0;
  // What the user does while the dialog is up.
  std::function<void(AlertDialogController&, RecordingDialogView&)> user;
  RecordingDialogView view;

 private:
  AlertDialogController* running_ = nullptr;
};

class SolutionFixture : public ::testing::Test {
 protected:
  SolutionFixture();
  ~SolutionFixture() override;

  // The solution folder, with a trailing separator.
  const std::string& folder() const { return folder_; }
  std::string ProgramPath() const { return folder_ + "SOLN0921"; }

  // A run started with these arguments, in the system locale given.
  std::unique_ptr<SolutionApp> MakeApp(const std::string& arguments, platform::LocaleCodes locale = {"en", "US"});
  // Start-up of such a run up to the dispatch, for tests of single Parts.
  std::unique_ptr<SolutionApp> StartedApp(platform::LocaleCodes locale = {"en", "US"});

  // The lines the velCommon stand-in recorded.
  std::vector<std::string> ComponentCalls() const;
  // The messages shown through it: "id|argument|style|label|title|...".
  std::vector<std::string> ShownMessages() const;
  // Everything the trace log wrote so far.
  std::string TraceText() const;

  // Stand-ins of the outside programs, each recording its arguments (one a
  // line) in a file of the sandbox; the import also sleeps that long.
  void InstallLogman();
  std::vector<std::string> LogmanCalls() const;
  void InstallImportTool(int sleep_seconds = 0);
  std::vector<std::string> ImportCalls() const;

  // The alert service's record as the system ships it.
  void CreateServiceRecord();
  void CreateOptInKey();
  void SetMachineValue(const std::string& key, const std::string& name, const std::string& text);
  void SetMachineDword(const std::string& key, const std::string& name, uint32_t value);

  orn::testing::Sandbox sandbox_;
  TraceLog trace_{true, LocalSystemTime};
  RecordingUi ui_;

 private:
  std::string folder_;
  std::string tools_;
  std::string saved_path_;
};

std::vector<std::string> ReadLines(const std::string& path);
using orn::testing::ReadTextFile;
void WriteExecutable(const std::string& path, const std::string& script);

}  // namespace orn::solution::testing
