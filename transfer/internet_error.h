// Error values of failed internet transfers. The callers compare against the
// values the system's internet layer uses for the same conditions, so the
// transport's own error numbers are mapped onto these.
#pragma once

#include <string>

namespace orn::transfer {

inline constexpr int kInternetInternalError = 12004;
inline constexpr int kInternetTimeout = 12002;            // connect time-out or stalled transfer
inline constexpr int kInternetInvalidUrl = 12005;
inline constexpr int kInternetOperationCancelled = 12017;  // stopped by the shutdown event
inline constexpr int kInternetUnrecognizedScheme = 12006;  // anything but http and https
inline constexpr int kInternetNameNotResolved = 12007;    // host or proxy name unknown
inline constexpr int kInternetCannotConnect = 12029;
inline constexpr int kInternetConnectionReset = 12031;
inline constexpr int kInternetSecureFailure = 12175;      // TLS handshake or certificate check failed

}  // namespace orn::transfer
