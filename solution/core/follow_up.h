// The follow-up solution offered by the alert dialog: the cabinet
// SOLN0024.cab from the maker's solution library in the user's language
// (else in English), fetched, checked and started by the solution launcher.
#pragma once

namespace orn::solution {

class SolutionApp;

// Answers non-zero when the follow-up solution was fetched, unpacked and
// its command started.
int LaunchFollowUpSolution(SolutionApp& app);

}  // namespace orn::solution
