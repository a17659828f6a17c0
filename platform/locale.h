// Locale facts: ISO 639 language and ISO 3166 country codes, lower and upper
// case as the standards write them ("en", "US"). Empty when unknown.
#pragma once

#include <string>

namespace orn::platform {

struct LocaleCodes {
  std::string language;  // ISO 639, e.g. "de"
  std::string country;   // ISO 3166, e.g. "DE"
};

LocaleCodes UserDefaultLocale();
LocaleCodes SystemDefaultLocale();

}  // namespace orn::platform
