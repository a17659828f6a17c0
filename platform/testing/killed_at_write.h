// Test support: a program killed (SIGKILL, as a crash or a power cut ends it)
// just before one of the calls with which it changes files, so that a test
// can check what every such point leaves behind.
#pragma once

#include <string>
#include <vector>

namespace orn::testing {

enum class KillOutcome {
  Killed,    // killed as it was about to make the call
  Finished,  // ended by itself before making that many calls
  Failed,    // could not be started or traced
};

// Which calls RunKilledAtWrite counts.
enum class FileChange {
  Any,     // a write of any kind, a flush to disk, a truncation, a rename or a deletion
  Rename,  // a rename only
};

// Runs the program with the arguments (environment inherited) and kills it
// as it enters its nth call that changes a file (counted from 1).
KillOutcome RunKilledAtWrite(const std::string& program, const std::vector<std::string>& arguments, int nth,
                             FileChange counted = FileChange::Any);

}  // namespace orn::testing
