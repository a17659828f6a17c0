// Test support: how long a test waits for another process or thread.
#pragma once

namespace orn::testing {

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ORN_TESTING_THREAD_SANITIZER 1
#endif
#if __has_feature(address_sanitizer)
#define ORN_TESTING_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define ORN_TESTING_THREAD_SANITIZER 1
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ORN_TESTING_ADDRESS_SANITIZER 1
#endif

// How many times slower instrumented code runs in this build: a sanitizer
// checks every memory access (the thread sanitizer several times more
// slowly than the address sanitizer), and its suite runs beside other work.
#if defined(ORN_TESTING_THREAD_SANITIZER)
inline constexpr int kSlowdown = 6;
#elif defined(ORN_TESTING_ADDRESS_SANITIZER)
inline constexpr int kSlowdown = 3;
#else
inline constexpr int kSlowdown = 1;
#endif

// The bound for a wait that takes `usual` in a plain build: longer under a
// sanitizer. Only a bound: a wait that ends early returns early.
template <typename Duration>
constexpr Duration Patience(Duration usual) {
  return usual * kSlowdown;
}

}  // namespace orn::testing
