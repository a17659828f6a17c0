#include "platform/locale.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/text.h"

namespace orn::platform {
namespace {

// Where the system keeps its default locale: Debian's file, then the one of
// systemd-based systems.
constexpr const char* kSystemLocaleFiles[] = {"/etc/default/locale", "/etc/locale.conf"};

bool AllOf(std::string_view text, int (*test)(int)) {
  return std::all_of(text.begin(), text.end(),
                     [test](unsigned char c) { return test(c) != 0; });
}

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

LocaleCodes ParseLocaleName(std::string_view name) {
  // language[_territory][.codeset][@modifier]
  name = name.substr(0, name.find_first_of(".@"));
  std::string_view language = name.substr(0, name.find('_'));
  std::string_view country;
  if (language.size() < name.size()) country = name.substr(language.size() + 1);

  LocaleCodes codes;
  if (language.size() < 2 || language.size() > 3 || !AllOf(language, std::isalpha)) return codes;
  codes.language = AsciiLower(language);
  // Two letters, or the three digits of a region ("es_419").
  if ((country.size() == 2 && AllOf(country, std::isalpha)) ||
      (country.size() == 3 && AllOf(country, std::isdigit))) {
    codes.country = AsciiUpper(country);
  }
  return codes;
}

LocaleCodes ParseLocaleSettings(std::string_view text) {
  LocaleCodes codes;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = TrimBlanks(text.substr(0, end), " \t\r");
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.rfind("export ", 0) == 0) line = TrimBlanks(line.substr(7));
    if (line.rfind("LANG=", 0) != 0) continue;
    std::string_view value = TrimBlanks(line.substr(5));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    codes = ParseLocaleName(value);  // the last setting wins, as in the shell
  }
  return codes;
}

LocaleCodes UserDefaultLocale() {
  // The variables in the order the C library gives them precedence for
  // messages; the first one that is set decides.
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    std::string value = Environment(variable);
    if (!value.empty()) return ParseLocaleName(value);
  }
  return {};
}

LocaleCodes SystemDefaultLocale() {
  // A relocated system keeps its locale files below the relocation root too.
  std::string root = Environment(kRootVariable);
  for (const char* path : kSystemLocaleFiles) {
    std::string text;
    if (ReadWholeFile(root.empty() ? path : JoinPath(root, path), &text).ok()) return ParseLocaleSettings(text);
  }
  return {};
}

}  // namespace orn::platform
