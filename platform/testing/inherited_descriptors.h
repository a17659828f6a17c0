// Test support: what a program inherits from the test process when it is
// started by a launcher that closes nothing (as some toolkits start programs):
// every descriptor that was not opened close-on-exec.
#pragma once

#include <string>
#include <vector>

namespace orn::testing {

// Starts the helper "open_descriptors" (beside the test program) with every
// inheritable descriptor passed on, and answers one line per descriptor it
// got beyond the standard three: "N target" (sockets: "socket:[i] unix" or
// "socket:[i] inet"). A failure to run the helper answers one line saying so.
std::vector<std::string> DescriptorsAStartedProgramInherits();

}  // namespace orn::testing
