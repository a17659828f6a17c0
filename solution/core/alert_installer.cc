/*
 * Installs and removes the solution's disk-space alert. InstallAlert checks for the system folder
 * and logman, then reconfigures the alert service while the service database is locked. It then
 * imports the alert script with ornreg, waiting for it, and starts the alert through logman.
 * UninstallAlert stops the alert through logman when the user may write machine settings, and
 * otherwise stops showing alerts to this person.
 */
#include "solution/core/alert_installer.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/folders.h"
#include "platform/names.h"
#include "platform/process.h"
#include "platform/user_rights.h"
#include "solution/core/command_line.h"
#include "solution/core/pending_alert.h"
#include "solution/core/solution_app.h"
#include "solution/core/trace_log.h"

namespace orn::solution {
namespace {

using platform::ServiceError;

// A waited command is given at most this long; after that RunCommand returns while the program may
// still be running.
constexpr std::chrono::milliseconds kImportWait{5000};

// For "start" this gives start "<alert name>"; the quotes keep a name with spaces one argument.
std::string AlertCommand(const char* verb) { return std::string(verb) + " \"" + kAlertName + "\""; }

bool StartLogman(const char* verb) { return platform::ShellOpen(LogmanPath(), AlertCommand(verb)); }

// Drops the lock and says so, as every path after a taken lock does.
void UnlockDatabase(platform::ServiceDatabaseLock& lock, TraceLog& trace) {
  lock.Unlock();
  trace.Log(kTraceDebug, "Database Unlocked");
}

// The database is locked by someone else: log who, and for how long.
void LogLockHolder(const platform::ServiceManager& manager, TraceLog& trace) {
  trace.Log(kTraceFatal, "LockServiceDatabase - Database Locked. Getting more information");
  platform::ServiceLockStatus status;
  // When the lock status cannot be queried, only that failure is logged.
  if (manager.QueryLockStatus(&status) != ServiceError::Ok) {
    trace.Log(kTraceFatal, "Could not QueryServiceLockStatus");
    return;
  }
  if (status.locked) {
    // snprintf cuts a longer line to 399 characters.
    char line[400];
    std::snprintf(line, sizeof line, "Locked by: %s, duration: %d seconds\n", status.owner.c_str(),
                  static_cast<int>(status.duration_seconds));
    trace.Log(kTraceInternal, line);
  } else {
    trace.Log(kTraceInternal, "No longer locked");
  }
  trace.Log(kTraceFatal, "Could not lock database");
}

}  // namespace

// logman.exe in the system folder, with its file name passed through ProgramFileName.
std::string LogmanPath() {
  return platform::JoinPath(platform::GetFolder(platform::Folder::System), platform::ProgramFileName("logman.exe"));
}

std::string OpenServiceErrorText(ServiceError error) {
  switch (error) {
    case ServiceError::AccessDenied:
      return "ERROR_ACCESS_DENIED - The specified service control manager database handle does not have access to "
             "the service.";
    case ServiceError::InvalidHandle:
      return "ERROR_INVALID_HANDLE - The specified handle is invalid.";
    case ServiceError::InvalidName:
      return "ERROR_INVALID_NAME - The specified service name is invalid.";
    case ServiceError::AlreadyExists:
      return "Error 183: Cannot create a file when that file already exists.";
    case ServiceError::ServiceDoesNotExist:
      return "ERROR_SERVICE_DOES_NOT_EXIST - The specified service does not exist. ";
    default:
      return "Unknown error: " + std::to_string(static_cast<int>(error));
  }
}

std::string ChangeServiceConfigErrorText(ServiceError error) {
  switch (error) {
    case ServiceError::AccessDenied:
      return "ChangeServiceConfig - ACCESS DENIED - The specified handle was not opened with SERVICE_CHANGE_CONFIG "
             "access.";
    case ServiceError::InvalidHandle:
      return "ChangeServiceConfig - The specified handle is invalid.";
    case ServiceError::DuplicateServiceName:
      return "ChangeServiceConfig - The display name already exists in the service controller manager database, "
             "either as a service name or as another display name.";
    case ServiceError::InvalidParameter:
      return "ChangeServiceConfig - A parameter that was specified is invalid.";
    case ServiceError::InvalidServiceAccount:
      return "ChangeServiceConfig - The account name does not exist, or a service is specified to share the same "
             "binary file as an already installed service but with an account name that is not the same as the "
             "installed service.";
    case ServiceError::CircularDependency:
      return "ChangeServiceConfig - A circular service dependency was specified.";
    case ServiceError::MarkedForDelete:
      return "ChangeServiceConfig - The service has been marked for deletion.";
    default:
      return "ChangeServiceConfig - Unknown error in ChangeService - " + std::to_string(static_cast<int>(error));
  }
}

bool ConfigureMonitorService(TraceLog& trace) {
  platform::ServiceManager manager;
  if (platform::ServiceManager::Open(&manager) != ServiceError::Ok) {
    trace.Log(kTraceFatal, "Could not OpenSCManager");
    return false;
  }
  // Every return after a successful Lock goes through UnlockDatabase, so no path leaves the lock
  // held.
  platform::ServiceDatabaseLock lock;
  switch (manager.Lock(&lock)) {
    case ServiceError::Ok:
      break;
    case ServiceError::AccessDenied:
      trace.Log(kTraceFatal, "LockServiceDatabase - Access Level not correct");
      return false;
    case ServiceError::InvalidHandle:
      trace.Log(kTraceFatal, "LockServiceDatabase - Invalid Handle");
      return false;
    // Any other result is taken to mean someone else holds the lock.
    default:
      LogLockHolder(manager, trace);
      return false;
  }
  trace.Log(kTraceDebug, "Database Locked");

  platform::Service service;
  ServiceError error = manager.OpenService(kAlertServiceName, platform::ServiceAccess::ChangeConfig, &service);
  if (error != ServiceError::Ok) {
    trace.Log(kTraceFatal, "Could not OpenService - Performance Logs and Alerts");
    trace.Log(kTraceFatal, OpenServiceErrorText(error));
    UnlockDatabase(lock, trace);
    return false;
  }
  platform::ServiceConfigChange change;
  // The service gets its own process, marked interactive, under the LocalSystem account.
  change.type = platform::kServiceWin32OwnProcess | platform::kServiceInteractiveProcess;
  change.account = ".\\LocalSystem";
  error = service.ChangeConfig(change);
  if (error != ServiceError::Ok) {
    trace.Log(kTraceFatal, ChangeServiceConfigErrorText(error));
    UnlockDatabase(lock, trace);
    return false;
  }
  trace.Log(kTraceInternal, "Service Configuration successfully changed");
  UnlockDatabase(lock, trace);
  return true;
}

bool RunCommand(SolutionApp& app, const std::string& command_line, bool wait) {
  // Every path below undoes SetBusy(true) before returning.
  app.ui().SetBusy(true);
  std::vector<std::string> arguments = SplitCommandLine(command_line);
  // The first word names the program, looked up with FindProgram, and the rest become its
  // arguments. An empty command line or an unfound program sets system code 2 and launches
  // nothing.
  std::string program = arguments.empty() ? std::string() : platform::FindProgram(arguments.front());
  platform::LaunchResult launch;
  if (!program.empty()) {
    platform::LaunchOptions options;
    options.hidden = false;
    launch = platform::StartProgram(program, std::vector<std::string>(arguments.begin() + 1, arguments.end()),
                                    options);
  } else {
    launch.system_code = 2;  // the file was not found
  }
  if (!launch.ok()) {
    app.trace().Log(kTraceFatal, "CreateProcess failure. Error: " + std::to_string(launch.system_code));
  } else if (wait) {
    // WaitForExit's result is not used, so a command still running after kImportWait counts as
    // launched.
    launch.process.WaitForExit(kImportWait);
  }
  app.ui().SetBusy(false);
  return launch.ok();
}

bool RestartAlert() { return StartLogman("start"); }

bool InstallAlert(SolutionApp& app) {
  TraceLog& trace = app.trace();
  // Without a system folder there is no logman path, so this returns false without a log line.
  if (platform::GetFolder(platform::Folder::System).empty()) return false;
  std::error_code error;
  // The error_code overload turns a failed lookup into false instead of an exception.
  if (!std::filesystem::is_regular_file(LogmanPath(), error)) {
    trace.Log(kTraceFatal, "File logman.exe does not exist. Not supported on Windows XP Home");
    return false;
  }
  if (!ConfigureMonitorService(trace)) return false;
  // The folder and script name are joined as they stand and quoted, so SplitCommandLine keeps a
  // path with spaces as one argument.
  std::string command = "ornreg import /s \"" + app.solution_folder() + kAlertScriptName + "\"";
  trace.Log(kTraceDebug, command);
  // The import's result is not checked; the start below runs either way.
  RunCommand(app, command, /*wait=*/true);
  if (!RestartAlert()) {
    trace.Log(kTraceFatal, "Installation Failed! Could not start alert!");
    return false;
  }
  trace.Log(kTraceDebug, "Installation complete");
  return true;
}

bool UninstallAlert(SolutionApp& app) {
  app.trace().Log(kTraceInternal, "Start uninstall procedure");
  // Without write access to machine settings, logman is not run at all.
  if (!platform::MayWriteMachineSettings()) {
    // Only an administrator may stop the machine's alert; anyone else (a
    // person whose session shows it) stops it for themselves.
    StopShowingAlertsToThisPerson(kSolutionName);
    app.trace().Log(kTraceInternal, "Only an administrator may stop the alert: no longer shown to this person");
  } else if (!StartLogman("stop")) {
    app.trace().Log(kTraceError, "Could not stop alert!");
  }
  // The message is shown and true returned whatever the stop did.
  app.ShowComponentMessage("9201", "", 0, app.texts().Expand("8000"), "", "", "", 0);
  return true;
}

}  // namespace orn::solution
