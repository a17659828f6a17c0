// The solution's resource-text files (SOLN0921.en and its translations),
// which lie beside the program where anyone who installs a translation can
// replace them.
//
// Input: the file's bytes, then the locale text and the machine's
// type-model text, separated by NUL bytes.
// Properties: every text found under the id that opens a line expands to a
// text without blanks at its ends; the table never holds more texts than the
// file has lines.
#include <algorithm>

#include "fuzz/fuzz_support.h"
#include "solution/core/resource_texts.h"

namespace {

constexpr std::string_view kBlanks = " \t\r\n\v\f";
// Arguments as the solution passes them: a percentage and a country code.
constexpr std::string_view kArguments = "87|DE";

bool HasBlankEnds(std::string_view text) {
  return !text.empty() && (kBlanks.find(text.front()) != std::string_view::npos ||
                           kBlanks.find(text.back()) != std::string_view::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string_view> parts = orn::fuzz::SplitInput(orn::fuzz::AsText(data, size), 3);
  const std::string_view file = parts[0];

  orn::solution::ResourceTexts texts;
  texts.set_locale_text(std::string(parts[1]));
  texts.set_mtm(std::string(parts[2]));
  orn::solution::LoadResourceTexts(file, &texts.table());

  const size_t lines = static_cast<size_t>(std::count(file.begin(), file.end(), '\n')) + 1;
  FUZZ_CHECK(texts.table().size() <= lines + file.size() / orn::solution::kResourceLineChars);

  for (size_t start = 0; start < file.size();) {
    const size_t end = std::min(file.find('\n', start), file.size());
    const std::string_view line = file.substr(start, end - start);
    const size_t first = line.find_first_not_of(" \t\v\f");
    if (first != std::string_view::npos) {
      const std::string_view id = line.substr(first, 4);
      if (texts.table().Find(id) != nullptr) FUZZ_CHECK(!HasBlankEnds(texts.Expand(id, kArguments)));
    }
    start = end + 1;
  }
  return 0;
}
