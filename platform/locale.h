// Locale facts: ISO 639 language and ISO 3166 country codes, lower and upper
// case as the standards write them ("en", "US"). Empty when unknown.
#pragma once

#include <string>
#include <string_view>

namespace orn::platform {

struct LocaleCodes {
  std::string language;  // ISO 639, e.g. "de"
  std::string country;   // ISO 3166, e.g. "DE"
};

LocaleCodes UserDefaultLocale();
// The machine's default locale from its locale file (/etc/default/locale,
// else /etc/locale.conf; below ORN_ROOT when that is set).
LocaleCodes SystemDefaultLocale();

// The codes of a locale name such as "de_DE.UTF-8" or "pt_BR@euro"; the
// neutral locales "C" and "POSIX" (with any encoding) have none.
LocaleCodes ParseLocaleName(std::string_view name);

// The country where a language (ISO 639, lower case) is usually spoken, for
// a locale that names none ("de" -> "DE", "en" -> "US"), as the system's
// neutral locales have a default territory; empty for a language not known.
std::string UsualCountry(std::string_view language);

// The codes of the LANG setting in the text of a system locale file
// ("LANG=de_DE.UTF-8", optionally quoted; other lines ignored).
LocaleCodes ParseLocaleSettings(std::string_view text);

}  // namespace orn::platform
