// Status types and status-returning functions are [[nodiscard]]: a result
// dropped without a word does not compile. Where dropping it is right, the
// call says so and why, in words a reader (and grep) finds:
//
//   IgnoreResult(key.DeleteValue(name), "a value already gone is as good");
//
// Where a failure matters, handle it instead: log it, or hand it on.
#pragma once

namespace orn::platform {

template <typename Result>
constexpr void IgnoreResult(Result&& /*result*/, const char* /*why*/) {}

}  // namespace orn::platform
