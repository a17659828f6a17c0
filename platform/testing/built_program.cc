/*
 * Runs a built program through the shell with standard output and error redirected into one file,
 * waits up to sixty seconds, then reads that file back into the outcome.
 */
#include "platform/testing/built_program.h"

#include <chrono>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/testing/sandbox.h"

namespace orn::testing {

ProgramOutcome RunBuiltProgram(const std::string& program, const std::string& arguments,
                               const std::string& output_file) {
  ProgramOutcome outcome;
  platform::LaunchResult launch = platform::StartCommandLine(
      "'" + BinDir() + "/" + program + "' " + arguments + " >'" + output_file + "' 2>&1");
  // When the launch fails or the wait times out, the outcome keeps status -1 and empty output.
  if (!launch.ok() || !launch.process.WaitForExit(std::chrono::seconds(60))) return outcome;
  outcome.status = launch.process.exit_code().value_or(-1);
  platform::ReadWholeFile(output_file, &outcome.output);
  return outcome;
}

}  // namespace orn::testing
