/*
 * Drives one run of the solution. Run goes through the start-up steps in order (select the
 * resource file, load its texts, register the component library, create the message-box
 * component), and each failing step sets result_code_, shows a message and ends the run. With the
 * message box up it interrogates, prepares the lowered command line and dispatches on its mode; an
 * alert goes to the Message Center, else to a file for the people's sessions when no window can be
 * shown, else to the dialog. Exit unregisters only a library this run registered, then releases
 * the components.
 */
#include "solution/core/solution_app.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/folders.h"
#include "platform/names.h"
#include "platform/text.h"
#include "solution/core/alert_dialog_controller.h"
#include "solution/core/alert_installer.h"
#include "solution/core/interrogation.h"
#include "solution/core/notification.h"
#include "solution/core/pending_alert.h"
#include "transfer/dll_registration.h"

namespace orn::solution {
namespace {

constexpr int32_t kErrorStyle = 48;  // an exclamation icon and OK

}  // namespace

SolutionEnvironment CurrentEnvironment(int argc, char** argv) {
  SolutionEnvironment environment;
  environment.command_line = JoinCommandLine(std::vector<std::string>(argv, argv + argc));
  std::string path = platform::ExecutablePath();
  // An empty path leaves program_path unset, which SelectResourceFile turns into
  // kResultProgramPathUnreadable.
  if (!path.empty()) environment.program_path = path;
  // The system locale file cannot fail to be read here: a machine without
  // one runs in the neutral locale, whose language is English.
  platform::LocaleCodes locale = platform::SystemDefaultLocale();
  if (locale.language.empty()) locale = {"en", "US"};
  environment.locale = locale;
  return environment;
}

SolutionMode ModeOfRun(const SolutionEnvironment& environment) {
  // The same lowering and preparation that Run applies before Dispatch, so the mode can be learned
  // without a run.
  return ModeOf(PrepareCommandLine(LowerCommandLine(environment.command_line),
                                   platform::AsciiLower(environment.program_path.value_or(""))));
}

SolutionApp::SolutionApp(TraceLog& trace, SolutionUi& ui, SolutionEnvironment environment)
    : trace_(trace), ui_(ui), environment_(std::move(environment)) {}

// Releases any components still held, also when Run was never called.
SolutionApp::~SolutionApp() { components_.ReleaseAll(); }

int32_t SolutionApp::Run() {
  // Every failing step overwrites this value; a run where nothing fails ends with it.
  result_code_ = kResultRunCompleted;
  lowered_command_line_ = LowerCommandLine(environment_.command_line);
  SetUpTraceLog(trace_, kSolutionName);
  // A failed step here returns at once: no component exists yet, and a failed registration leaves
  // component_dll_registered_ false, so there is nothing to undo.
  if (!SelectResourceFile() || !LoadResourceTexts() || !RegisterComponentDll()) return result_code_;
  // When the message box cannot be set up, the exit steps below still unregister and release.
  if (InitMsgBox()) {
    Interrogate(*this);
    std::string prepared = PrepareCommandLine(lowered_command_line_, platform::AsciiLower(program_path_));
    trace_.Log(kTraceDebug, prepared);
    Dispatch(prepared);
  }
  UnregisterComponentDll();
  components_.ReleaseAll();
  return result_code_;
}

void SolutionApp::Dispatch(std::string_view prepared) {
  switch (ModeOf(prepared)) {
    case SolutionMode::Install:
      trace_.Log(kTraceDebug, "Install Alert");
      InstallAlert(*this);
      break;
    case SolutionMode::Uninstall:
      trace_.Log(kTraceDebug, "Uninstall Alert");
      UninstallAlert(*this);
      break;
    case SolutionMode::Restart:
      RestartAlert();
      break;
    case SolutionMode::Alert:
      RunAlert(prepared);
      break;
  }
}

void SolutionApp::RunAlert(std::string_view prepared) {
  trace_.Log(kTraceDebug, "Execute Alert");
  percent_used_ = PercentUsedText(prepared);
  // The Message Center comes first; the trace line is written only when the notification was
  // written but not delivered, and either failure falls through to the next way.
  if (WriteNotification(*this)) {
    if (DeliverNotification(*this)) return;
    trace_.Log(kTraceInternal, "Message Center directory not found");
  }
  // The alert service runs without a display, so its alert is left as a file instead of a dialog.
  if (!ui_.CanShowWindows()) {
    LeaveAlertForSessions(prepared);
    return;
  }
  AlertDialogController controller(*this);
  ui_.RunAlertDialog(controller);
}

void SolutionApp::LeaveAlertForSessions(std::string_view prepared) {
  std::string path;
  // The leading integer of the prepared command line is the free percentage written into the file.
  platform::FileStatus status = LeavePendingAlert(kSolutionName, LeadingInteger(prepared), &path);
  if (status.ok()) {
    trace_.Log(kTraceDebug, "Alert dialog left for the person's session: " + path);
  } else {
    trace_.Log(kTraceError, "Could not leave the alert dialog for the person's session: " + path +
                                ". Error: " + std::to_string(status.system_code));
  }
}

std::string SolutionApp::work_folder() const {
  return platform::JoinPath(platform::GetFolder(platform::Folder::LocalAppData), kSolutionName) + "/";
}

bool SolutionApp::SelectResourceFile() {
  // Both checks run; when both values are missing, the program path's code is the one kept, as it
  // is set last.
  if (!environment_.locale) result_code_ = kResultLocaleUnreadable;
  if (!environment_.program_path) result_code_ = kResultProgramPathUnreadable;
  if (result_code_ != kResultRunCompleted && result_code_ != kResultValidated) {
    ui_.ShowPlainMessage(std::string(kGeneralFailureText));
    return false;
  }
  program_path_ = *environment_.program_path;
  // Keeps the path up to and including its last '/': "/opt/orn/soln" gives "/opt/orn/"; with no
  // '/' the folder is empty.
  solution_folder_ = program_path_.substr(0, program_path_.find_last_of('/') + 1);
  ResourceFileChoice choice = ChooseResourceFile(solution_folder_, ProgramBaseName(program_path_), *environment_.locale);
  resource_file_ = choice.path;
  country_code_ = choice.country;
  texts_.set_locale_text(choice.locale_text);
  return true;
}

bool SolutionApp::LoadResourceTexts() {
  if (LoadResourceFile(resource_file_, &texts_.table())) return true;
  // This code shows the fixed text in a plain box, since no resource texts were loaded.
  ReportSolutionError(kResultResourceFileUnreadable, "");
  return false;
}

std::string SolutionApp::ComponentDllPath() const {
  return solution_folder_ + platform::LibraryFileName(kComponentDllName);
}

bool SolutionApp::ComponentDllIsRegistered() const {
  // Both classes must be served by this very library; a failed lookup or a different library
  // counts as not registered and leads to registration.
  for (const char* progid : {kMsgBoxProgId, kRemoteInterrogateProgId}) {
    std::string registered;
    std::error_code error;
    if (platform::ServerLibraryOfProgId(progid, &registered) != platform::ComponentStatus::Ok ||
        !std::filesystem::equivalent(registered, ComponentDllPath(), error)) {
      return false;
    }
  }
  return true;
}

bool SolutionApp::RegisterComponentDll() {
  // The package registers the library when it installs the solution. A run
  // that finds it registered uses it as it stands and leaves it so: only an
  // administrator may change registrations (the alert service's and a
  // person's runs may not), and the installation's must outlive the run.
  if (ComponentDllIsRegistered()) return true;
  // The flag is set only on success, so exit unregisters only a registration this run made.
  switch (transfer::RunDllRegistration(ComponentDllPath(), "DllRegisterServer")) {
    case transfer::kDllEntrySucceeded:
      component_dll_registered_ = true;
      return true;
    case transfer::kDllFileMissing:
      result_code_ = kResultComponentDllMissing;
      // Text 0015 gets the library's file name as %1.
      ui_.ShowPlainMessage(texts_.Expand("0015", platform::LibraryFileName(kComponentDllName)));
      return false;
    default:
      result_code_ = kResultComponentDllNotRegistered;
      ui_.ShowPlainMessage(texts_.Expand("0011"));
      return false;
  }
}

void SolutionApp::UnregisterComponentDll() {
  if (!component_dll_registered_) return;
  const int unregistered = transfer::RunDllRegistration(ComponentDllPath(), "DllUnregisterServer");
  if (unregistered != transfer::kDllEntrySucceeded) {
    // A failed unregistration is only traced; the result code stays as it was.
    trace().Log(kTraceInternal, "DllUnregisterServer failed: " + std::to_string(unregistered));
  }
  // Cleared either way, so a second call does nothing.
  component_dll_registered_ = false;
}

bool SolutionApp::InitMsgBox() {
  int created = components_.Create(kMsgBoxProgId);
  // A component created earlier counts as ready.
  if (created != kComponentCreated && created != kComponentAlreadyCreated) {
    result_code_ = kResultMsgBoxUnavailable;
    ui_.ShowPlainMessage(texts_.Expand("0008"));
    return false;
  }
  // Hands the component the resource file this run chose, so the text ids it is asked to show come
  // from the same file.
  if (components_.msg_box()->put_ResourceFile(resource_file_) != platform::kOk) {
    trace_.Log(kTraceError, "Exception in InitMsgBox");
    result_code_ = kResultMsgBoxUnavailable;
    ui_.ShowPlainMessage(texts_.Expand("0008"));
    return false;
  }
  return true;
}

void SolutionApp::ReportSolutionError(int32_t code, std::string_view argument) {
  result_code_ = code;
  ReportMessage message = MessageForResult(code);
  switch (message.kind) {
    case ReportKind::ResourceMessage:
      // Error messages always carry kErrorTitle, an OK button, no extra texts and number 0.
      ShowComponentMessage(message.text_id, argument, kErrorStyle, "OK", kErrorTitle, "", "", 0);
      break;
    case ReportKind::ResourceFileMissing:
      ui_.ShowPlainMessage(std::string(kResourceFileMissingText));
      break;
    case ReportKind::PlainResourceText:
      ui_.ShowPlainMessage(texts_.Expand(message.text_id, argument));
      break;
    case ReportKind::Nothing:
      break;
  }
  // Closing the dialog when it is up ends the alert after an error.
  if (dialog_initialised_) ui_.CloseMainWindow();
}

int32_t SolutionApp::ShowComponentMessage(std::string_view id, std::string_view argument, int32_t style,
                                          std::string_view label, std::string_view title, std::string_view extra1,
                                          std::string_view extra2, int32_t number) {
  IVelMsgBox* box = components_.msg_box();
  int32_t answer = 0;
  // A missing component, a failed show and an unreadable answer all end in the trace line and 0.
  if (!box ||
      box->ShowMessage(std::string(extra1), std::string(title), style, std::string(id), std::string(label),
                       std::string(argument), std::string(extra2), number) != platform::kOk ||
      box->get_Result(&answer) != platform::kOk) {
    trace_.Log(kTraceError, "Message " + std::string(id) + " could not be shown");
    return 0;
  }
  return answer;
}

}  // namespace orn::solution
