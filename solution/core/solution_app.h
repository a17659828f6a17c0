// SolutionApp: one run of the disk-space alert solution. Start-up (trace
// log, resource texts, the component library, the message-box component,
// the interrogation), the dispatch on the command line, the error reporter
// and the result code that the run ends with.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/locale.h"
#include "solution/core/command_line.h"
#include "solution/core/component_holder.h"
#include "solution/core/resource_texts.h"
#include "solution/core/result_codes.h"
#include "solution/core/solution_ui.h"
#include "solution/core/trace_log.h"

namespace orn::solution {

inline constexpr const char* kSolutionName = "SOLN0921";
inline constexpr const char* kErrorTitle = "ORN Automated Solutions";

// What the run learns from the system before it starts; an unset value
// could not be read.
struct SolutionEnvironment {
  std::string command_line;                   // the whole command line, program included
  std::optional<std::string> program_path;    // full path of the running program
  std::optional<platform::LocaleCodes> locale;  // the system's default locale
};

// The environment of this process: argv joined as a command line, the
// program's path and the system locale (a machine without one counts as
// English, as its neutral locale speaks English).
SolutionEnvironment CurrentEnvironment(int argc, char** argv);

// The mode the run's command line selects, as the run itself reads it.
SolutionMode ModeOfRun(const SolutionEnvironment& environment);

class SolutionApp {
 public:
  SolutionApp(TraceLog& trace, SolutionUi& ui, SolutionEnvironment environment);
  ~SolutionApp();
  SolutionApp(const SolutionApp&) = delete;
  SolutionApp& operator=(const SolutionApp&) = delete;

  // Runs start-up, the mode and the exit steps; answers the result code.
  int32_t Run();

  // Stores the code as the result code and shows the message the result-code
  // table assigns to it (argument as %1); then closes the alert dialog when
  // it is up.
  void ReportSolutionError(int32_t code, std::string_view argument);
  // Shows a resource message through the message-box component and answers
  // the button the component reports (0 when it could not show it).
  int32_t ShowComponentMessage(std::string_view id, std::string_view argument, int32_t style,
                               std::string_view label, std::string_view title, std::string_view extra1,
                               std::string_view extra2, int32_t number);

  TraceLog& trace() { return trace_; }
  SolutionUi& ui() { return ui_; }
  ResourceTexts& texts() { return texts_; }
  const ResourceTexts& texts() const { return texts_; }
  ComponentHolder& components() { return components_; }

  int32_t result_code() const { return result_code_; }
  void set_result_code(int32_t code) { result_code_ = code; }
  const std::string& percent_used() const { return percent_used_; }
  void set_percent_used(std::string percent) { percent_used_ = std::move(percent); }
  // Folder of the running program, with a trailing separator.
  const std::string& solution_folder() const { return solution_folder_; }
  // Where the run writes its work files (upgrade.txt and the notification),
  // with a trailing separator: a folder of the running account's own, never
  // the program's folder, which is the installation's.
  std::string work_folder() const;
  const std::string& program_path() const { return program_path_; }
  const std::string& country_code() const { return country_code_; }
  const std::string& resource_file() const { return resource_file_; }
  bool dialog_initialised() const { return dialog_initialised_; }
  void set_dialog_initialised(bool initialised) { dialog_initialised_ = initialised; }

  // Start-up steps, each answering whether the run goes on (public for the
  // tests of each step). RegisterComponentDll registers the component library
  // unless it is registered already; only a library this run registered is
  // unregistered at exit.
  bool SelectResourceFile();
  bool LoadResourceTexts();
  bool RegisterComponentDll();
  bool InitMsgBox();
  void UnregisterComponentDll();

 private:
  void Dispatch(std::string_view prepared_command_line);
  void RunAlert(std::string_view prepared_command_line);
  // No dialog can be shown here: the alert waits for a person's session.
  void LeaveAlertForSessions(std::string_view prepared_command_line);
  std::string ComponentDllPath() const;
  // Whether the component library's classes are registered as served by
  // this very library (as the package's installation registers them).
  bool ComponentDllIsRegistered() const;

  TraceLog& trace_;
  SolutionUi& ui_;
  SolutionEnvironment environment_;
  int32_t result_code_ = kResultRunCompleted;
  std::string lowered_command_line_;
  std::string percent_used_;
  ComponentHolder components_;
  ResourceTexts texts_;
  std::string solution_folder_;
  std::string program_path_;
  std::string country_code_;
  std::string resource_file_;
  bool component_dll_registered_ = false;
  bool dialog_initialised_ = false;
};

}  // namespace orn::solution
