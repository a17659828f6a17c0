// The usual country of a language, for locales that name no territory.
#include <array>
#include <utility>

#include "platform/locale.h"

namespace orn::platform {
namespace {

// The territory a system gives a language's neutral locale: where the
// language is mostly spoken, or where its standard form comes from.
constexpr std::array<std::pair<std::string_view, std::string_view>, 48> kUsualCountries = {{
    {"ar", "SA"}, {"bg", "BG"}, {"ca", "ES"}, {"cs", "CZ"}, {"cy", "GB"}, {"da", "DK"}, {"de", "DE"}, {"el", "GR"},
    {"en", "US"}, {"es", "ES"}, {"et", "EE"}, {"eu", "ES"}, {"fa", "IR"}, {"fi", "FI"}, {"fr", "FR"}, {"ga", "IE"},
    {"gl", "ES"}, {"he", "IL"}, {"hi", "IN"}, {"hr", "HR"}, {"hu", "HU"}, {"id", "ID"}, {"is", "IS"}, {"it", "IT"},
    {"ja", "JP"}, {"ko", "KR"}, {"lt", "LT"}, {"lv", "LV"}, {"mk", "MK"}, {"ms", "MY"}, {"nb", "NO"}, {"nl", "NL"},
    {"nn", "NO"}, {"no", "NO"}, {"pl", "PL"}, {"pt", "BR"}, {"ro", "RO"}, {"ru", "RU"}, {"sk", "SK"}, {"sl", "SI"},
    {"sq", "AL"}, {"sr", "RS"}, {"sv", "SE"}, {"th", "TH"}, {"tr", "TR"}, {"uk", "UA"}, {"vi", "VN"}, {"zh", "CN"},
}};

}  // namespace

std::string UsualCountry(std::string_view language) {
  for (const auto& [known, country] : kUsualCountries) {
    if (known == language) return std::string(country);
  }
  return {};
}

}  // namespace orn::platform
