// The alert's installation: the command-line modes "-install", "-uninstall"
// and "-restart". The alert "HDD Alert 0921" is defined by the registry
// script beside the program, run by the alert service and started and
// stopped with the system's logman tool.
#pragma once

#include <string>
#include <string_view>

#include "platform/service_control.h"

namespace orn::solution {

class SolutionApp;
class TraceLog;

inline constexpr const char* kAlertName = "HDD Alert 0921";
inline constexpr const char* kAlertServiceName = "SysmonLog";
inline constexpr const char* kAlertScriptName = "soln0921.reg";

// Makes the alert service able to run the alert's action, imports the alert
// definition and starts the alert. True when the alert was started.
bool InstallAlert(SolutionApp& app);
// Stops the alert and tells the user. Always true.
bool UninstallAlert(SolutionApp& app);
// Starts the alert again; true when logman could be started. Logs nothing.
bool RestartAlert();
// Sets the alert service's record to run interactively as LocalSystem,
// holding the service database lock meanwhile. True when it was changed.
bool ConfigureMonitorService(TraceLog& trace);
// Starts a command line (the program found as the system finds it) and
// waits for it at most 5 seconds when asked. True when the process started.
bool RunCommand(SolutionApp& app, const std::string& command_line, bool wait);

// Where the alert tool lives: the system folder.
std::string LogmanPath();

// The log texts of the service calls' failures.
std::string OpenServiceErrorText(platform::ServiceError error);
std::string ChangeServiceConfigErrorText(platform::ServiceError error);

}  // namespace orn::solution
