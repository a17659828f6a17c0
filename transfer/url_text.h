// URLs as they may appear in logs.
#pragma once

#include <string>

namespace orn::transfer {

// The URL with a password it carries replaced by "****"; other URLs unchanged.
std::string UrlForLog(const std::string& url);

}  // namespace orn::transfer

namespace orn::transfer {

// A Location reference made absolute against the URL it came from; the
// reference unchanged when it is absolute or cannot be resolved.
std::string ResolveUrl(const std::string& base, const std::string& reference);

// The host name of the URL, empty when it has none.
std::string HostOfUrl(const std::string& url);

}  // namespace orn::transfer
