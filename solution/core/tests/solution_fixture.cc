/*
 * Implements the shared test support. The fixture builds a solution folder holding the resource
 * files and the component library. It puts a tools folder first on PATH, so programs started by
 * name resolve to scripts written there, and restores PATH when the test ends. Apps are made from
 * a command line that quotes the program path, and StartedApp drives start-up as far as dispatch.
 * Recorded outputs are read back from sandbox files, one call per line. The recording UI runs the
 * alert dialog synchronously through its controller.
 */
#include "solution/core/tests/solution_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/testing/registry_values.h"
#include "platform/testing/sandbox.h"
#include "solution/core/alert_installer.h"

namespace orn::solution::testing {
namespace fs = std::filesystem;

// A missing file gives an empty list, because the stream simply fails to read.
std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Writes a shell script with its interpreter line and gives the owner execute permission. Tests
// also use it to put a plain file where a later write must fail.
void WriteExecutable(const std::string& path, const std::string& script) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << "#!/bin/sh\n" << script << "\n";
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

// Each dialog starts with a fresh view. The user script acts only if initialising did not already
// end the dialog. running_ is cleared before Closed, so a close request made during Closed does
// nothing.
void RecordingUi::RunAlertDialog(AlertDialogController& controller) {
  ++dialogs_run;
  running_ = &controller;
  view = RecordingDialogView();
  controller.Initialised(view);
  if (user && view.result == 0) user(controller, view);
  running_ = nullptr;
  controller.Closed();
}

void RecordingUi::CloseMainWindow() {
  // Only a dialog that is currently running receives the cancel.
  if (running_) running_->OnCancel();
}

SolutionFixture::SolutionFixture() {
  folder_ = platform::JoinPath(platform::GetFolder(platform::Folder::ProgramFiles), "ORN/SOLN0921/");
  tools_ = sandbox_.Path("tools");
  fs::create_directories(folder_);
  fs::create_directories(tools_);
  for (const char* language : {"en", "de"}) {
    fs::copy_file(orn::testing::SourceDir() + "/solution/res/SOLN0921." + language,
                  folder_ + "SOLN0921." + language);
  }
  // ORN_FAKE_VELCOMMON is the build's path to the recording library, copied in under the file name
  // the solution loads.
  fs::copy_file(ORN_FAKE_VELCOMMON, folder_ + "libvelCommon.so");
  // Programs the solution starts by name are found along PATH here.
  const char* path = std::getenv("PATH");
  saved_path_ = path ? path : "";
  // Prepending tools_ makes its scripts win over any program of the same name elsewhere on PATH.
  setenv("PATH", (tools_ + ":" + saved_path_).c_str(), 1);
}

// PATH is set back as it was, or to an empty string if it had been unset.
SolutionFixture::~SolutionFixture() { setenv("PATH", saved_path_.c_str(), 1); }

std::unique_ptr<SolutionApp> SolutionFixture::MakeApp(const std::string& arguments, platform::LocaleCodes locale) {
  SolutionEnvironment environment;
  // The program path is quoted so that a folder containing blanks stays one argument.
  environment.command_line = "\"" + ProgramPath() + "\" " + arguments;
  environment.program_path = ProgramPath();
  environment.locale = locale;
  return std::make_unique<SolutionApp>(trace_, ui_, environment);
}

std::unique_ptr<SolutionApp> SolutionFixture::StartedApp(platform::LocaleCodes locale) {
  std::unique_ptr<SolutionApp> app = MakeApp("", locale);
  // The trace log is set up before the start-up steps, so their lines land in TraceText.
  SetUpTraceLog(trace_, kSolutionName);
  EXPECT_TRUE(app->SelectResourceFile());
  EXPECT_TRUE(app->LoadResourceTexts());
  EXPECT_TRUE(app->RegisterComponentDll());
  EXPECT_TRUE(app->InitMsgBox());
  return app;
}

std::vector<std::string> SolutionFixture::ComponentCalls() const {
  return ReadLines(sandbox_.Path("velcommon-calls.txt"));
}

std::vector<std::string> SolutionFixture::ShownMessages() const {
  std::vector<std::string> shown;
  for (const std::string& call : ComponentCalls()) {
    // Keeps only ShowMessage lines and drops their 12-character prefix.
    if (call.rfind("ShowMessage|", 0) == 0) shown.push_back(call.substr(12));
  }
  return shown;
}

std::string SolutionFixture::TraceText() const { return ReadTextFile(trace_.current_file()); }

void SolutionFixture::InstallLogman() {
  WriteExecutable(LogmanPath(), "printf '%s\\n' \"$@\" >> '" + sandbox_.Path("logman-calls.txt") + "'");
}

std::vector<std::string> SolutionFixture::LogmanCalls() const {
  // logman is not waited for: give it a moment to write its whole line.
  const std::string path = sandbox_.Path("logman-calls.txt");
  // Polls up to 250 times at 20 ms, about five seconds, until the file ends with a line feed.
  // After that it reads whatever is there.
  for (int i = 0; i < 250; ++i) {
    std::string text = ReadTextFile(path);
    if (!text.empty() && text.back() == '\n') break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return ReadLines(path);
}

void SolutionFixture::InstallImportTool(int sleep_seconds) {
  // The import script records its arguments and its process id, then replaces itself with sleep,
  // so the recorded id stays the id of the sleeping process.
  WriteExecutable(tools_ + "/ornreg", "echo \"$*\" >> '" + sandbox_.Path("import-calls.txt") + "'\necho $$ > '" +
                                          sandbox_.Path("import.pid") + "'\nexec sleep " +
                                          std::to_string(sleep_seconds));
}

std::vector<std::string> SolutionFixture::ImportCalls() const { return ReadLines(sandbox_.Path("import-calls.txt")); }

void SolutionFixture::CreateServiceRecord() {
  const std::string key = "SYSTEM\\CurrentControlSet\\Services\\SysmonLog";
  SetMachineDword(key, "Type", 0x10);
  SetMachineDword(key, "Start", 3);
  SetMachineValue(key, "ObjectName", "NT Authority\\NetworkService");
  SetMachineValue(key, "DisplayName", "Performance Logs and Alerts");
}

// Alerts set to 1 under the opt-in key is what lets the notification tests deliver to the message
// folder.
void SolutionFixture::CreateOptInKey() { SetMachineDword("Software\\ORN\\Messaging\\OptIn", "Alerts", 1); }

void SolutionFixture::SetMachineValue(const std::string& key, const std::string& name, const std::string& text) {
  orn::testing::SetRegistryString(platform::Hive::LocalMachine, key, name, text);
}

void SolutionFixture::SetMachineDword(const std::string& key, const std::string& name, uint32_t value) {
  orn::testing::SetRegistryDword(platform::Hive::LocalMachine, key, name, value);
}

}  // namespace orn::solution::testing
