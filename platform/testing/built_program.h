// Test support: runs a program of the build to its end, output captured.
#pragma once

#include <string>

namespace orn::testing {

struct ProgramOutcome {
  int status = -1;     // exit status; -1 when it did not start or did not end
  std::string output;  // standard output and errors together
};

// Runs BinDir()/program with the argument text (read by the shell) and waits
// at most a minute; the output passes through the file output_file.
ProgramOutcome RunBuiltProgram(const std::string& program, const std::string& arguments,
                               const std::string& output_file);

}  // namespace orn::testing
