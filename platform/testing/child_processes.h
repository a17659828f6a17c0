// Test support: code run in forked child processes, for the behaviour of
// several processes at once (locks, stores, logs).
#pragma once

#include <functional>
#include <vector>

namespace orn::testing {

// Runs body(index) in count forked children that start together: each waits
// until all are forked, so that they race as real processes would. Answers
// each child's exit status (body's answer), 255 when it did not exit. The
// registry's open stores are closed before forking, as children must not
// share them.
std::vector<int> RunInChildren(int count, const std::function<int(int index)>& body);

}  // namespace orn::testing
