/*
 * Runs the interrogation through the remote-interrogation component. The component is created or
 * reused, given the program's folder and the machine-list URL, asked to validate this solution,
 * and then asked for the machine type and model. Each failure is reported through the app and
 * answers false.
 */
#include "solution/core/interrogation.h"

#include <string>

#include "solution/core/solution_app.h"
#include "solution/core/solution_settings.h"

namespace orn::solution {
namespace {

std::string FolderWithoutSeparator(const std::string& program_path) {
  // Example: /opt/soln/soln0921 gives /opt/soln, and a path without a slash gives an empty folder.
  size_t slash = program_path.find_last_of('/');
  return slash == std::string::npos ? std::string() : program_path.substr(0, slash);
}

}  // namespace

bool Interrogate(SolutionApp& app) {
  TraceLog& trace = app.trace();
  trace.Log(kTraceInternal, "Interrogate() Called");
  trace.Log(kTraceInternal, "Creating RemoteInterrogate object");
  int created = app.components().Create(kRemoteInterrogateProgId);
  if (created == kComponentCreateFailed) {
    trace.Log(kTraceInternal, std::string("CreateInstance failed on ") + kRemoteInterrogateProgId);
  } else if (created == kComponentNotRegistered || created == kComponentUnknown) {
    trace.Log(kTraceInternal, std::string("CLSIDFromProgID failed on ") + kRemoteInterrogateProgId);
  }
  // An object created earlier in the run counts as success and is used as it is.
  if (created != kComponentCreated && created != kComponentAlreadyCreated) {
    app.ReportSolutionError(kResultComponentCreateFailed, kRemoteInterrogateProgId);
    return false;
  }
  IVelRemoteInterrogate* component = app.components().remote_interrogate();
  // A failed component call stands for the component error it raises.
  auto component_failed = [&] {
    trace.Log(kTraceInternal, "An exception occurred in remote interrogation");
    app.ReportSolutionError(kResultInterrogationFailed, "OrnInvo.dll");
    return false;
  };
  trace.Log(kTraceInternal, "Finding executable directory");
  std::string folder = FolderWithoutSeparator(app.program_path());
  trace.Log(kTraceInternal, "Getting Test Flag from registry");
  SolutionSettings settings = ReadSolutionSettings();
  const bool development = IsTestMachine();
  trace.Log(kTraceInternal, development ? "Using Development XML File" : "Using Production XML File");
  // A test machine reads the development machine list; any other machine reads the production
  // list.
  const std::string& url = development ? settings.mtm_list_dev_url : settings.mtm_list_url;
  trace.Log(kTraceInternal, folder);
  // Both values are set before validation is asked for, and either call failing stops the run
  // before GetValidate.
  if (component->put_Folder(folder) != platform::kOk || component->put_MtmListUrl(url) != platform::kOk) {
    return component_failed();
  }
  trace.Log(kTraceInternal, "Calling GetValidate()");
  int32_t answer = 0;
  if (component->GetValidate(kSolutionId, 1, &answer) != platform::kOk) return component_failed();
  if (answer != kResultValidated) {
    trace.Log(kTraceFatal, "Error in GetValidate: " + std::to_string(answer));
    // The component's answer itself is passed on as the reported error code.
    app.ReportSolutionError(answer, "");
    return false;
  }
  std::string machine_type, model;
  if (component->get_MachineType(&machine_type) != platform::kOk || component->get_Model(&model) != platform::kOk) {
    return component_failed();
  }
  // The two answers are joined without a separator, so type 1234 and model ABC give 1234ABC.
  app.texts().set_mtm(machine_type + model);
  return true;
}

}  // namespace orn::solution
