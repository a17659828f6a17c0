// The interrogation: identifies the machine's type and model through the
// remote-interrogation component and checks that the solution may run on it.
#pragma once

namespace orn::solution {

class SolutionApp;

inline constexpr const char* kSolutionId = "SOLN.0921";

// Sets the machine type-model text of the resource texts; true when it was
// set. A validation answer other than success is reported to the user.
bool Interrogate(SolutionApp& app);

}  // namespace orn::solution
