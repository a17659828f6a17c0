#include "solution/core/resource_texts.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/files.h"
#include "platform/locale.h"

namespace orn::solution {
namespace {

constexpr std::string_view kWhiteSpace = " \t\r\n\v\f";
// The country of the English fall-back file, as the product spells it.
constexpr const char* kFallbackCountry = "us";

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

std::string_view Trimmed(std::string_view text) {
  size_t first = text.find_first_not_of(kWhiteSpace);
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(kWhiteSpace);
  return text.substr(first, last - first + 1);
}

std::string_view FirstChars(std::string_view text, size_t count) { return text.substr(0, count); }
std::string_view LastChars(std::string_view text, size_t count) {
  return text.size() <= count ? text : text.substr(text.size() - count);
}

// One line as the file reader hands it over, its line break included.
void AddLine(std::string_view line, ResourceTextTable* table) {
  size_t start = line.find_first_not_of(" \t\v\f");
  if (start == std::string_view::npos) return;
  line.remove_prefix(start);
  // A line of four characters or fewer (its line break not counted) has no text.
  std::string_view content = line.substr(0, line.find_first_of("\r\n"));
  if (content.size() <= 4) return;
  table->Set(line.substr(0, 4), std::string(line.substr(5)));
}

}  // namespace

const std::string* ResourceTextTable::Find(std::string_view id) const {
  auto found = texts_.find(std::string(id));
  return found == texts_.end() ? nullptr : &found->second;
}

void LoadResourceTexts(std::string_view content, ResourceTextTable* table) {
  while (!content.empty()) {
    size_t end = content.find('\n');
    size_t length = end == std::string_view::npos ? content.size() : end + 1;
    length = std::min(length, kResourceLineChars);  // the rest is read as a line of its own
    AddLine(content.substr(0, length), table);
    content.remove_prefix(length);
  }
}

bool LoadResourceFile(const std::string& path, ResourceTextTable* table) {
  std::string content;
  if (!platform::ReadWholeFile(path, &content).ok()) return false;
  LoadResourceTexts(content, table);
  return true;
}

std::string ExpandResourceText(std::string_view source, std::string_view arguments, std::string_view locale_text,
                               std::string_view mtm) {
  std::string text(source);
  ReplaceAll(text, "\\n", "\r");
  ReplaceAll(text, "%mtm", mtm);
  ReplaceAll(text, "%mt", FirstChars(mtm, 4));
  ReplaceAll(text, "%mod", LastChars(mtm, 3));
  ReplaceAll(text, "%lang", locale_text);
  ReplaceAll(text, "%ll", FirstChars(locale_text, 2));
  ReplaceAll(text, "%CC", LastChars(locale_text, 2));

  // Positional arguments: pieces up to each "|", numbered from "1"; the
  // scan stops at a "|" that opens the text.
  std::string list = std::string(Trimmed(arguments)) + "|";
  size_t start = 0;
  char number = '1';
  for (size_t bar = list.find('|'); bar != std::string::npos && bar > 0; bar = list.find('|', start)) {
    ReplaceAll(text, std::string{'%', number}, std::string_view(list).substr(start, bar - start));
    start = bar + 1;
    ++number;
  }

  std::string trimmed(Trimmed(text));
  std::string result;
  result.reserve(trimmed.size());
  for (size_t i = 0; i < trimmed.size(); ++i) {
    result += trimmed[i];
    if (trimmed[i] == ' ' && i + 1 < trimmed.size() && trimmed[i + 1] == ' ') ++i;
  }
  return result;
}

std::string ResourceTexts::Expand(std::string_view id, std::string_view arguments) const {
  const std::string* text = table_.Find(id);
  return text ? ExpandResourceText(*text, arguments, locale_text_, mtm_) : std::string();
}

ResourceFileChoice ChooseResourceFile(const std::string& folder, std::string_view base_name,
                                      const platform::LocaleCodes& locale) {
  std::error_code error;
  ResourceFileChoice choice;
  const std::string stem = folder + std::string(base_name) + ".";
  // A locale without a territory ("de") stands for the language's usual
  // country, as the system's neutral locales do; one not known takes the
  // fall-back's, so the support address never has an empty part.
  std::string country = locale.country.empty() ? platform::UsualCountry(locale.language) : locale.country;
  if (country.empty()) country = kFallbackCountry;
  if (!locale.language.empty()) {
    for (std::string candidate : {stem + locale.language + "_" + country, stem + locale.language}) {
      if (std::filesystem::exists(candidate, error)) {
        choice.path = candidate;
        choice.language = locale.language;
        choice.country = country;
        break;
      }
    }
  }
  if (choice.path.empty()) {
    choice.path = stem + "en";
    choice.language = "en";
    choice.country = kFallbackCountry;
  }
  choice.locale_text = choice.language + "_" + choice.country;
  return choice;
}

std::string ProgramBaseName(std::string_view program_path) {
  size_t slash = program_path.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? program_path : program_path.substr(slash + 1);
  return std::string(name.substr(0, name.rfind('.')));
}

}  // namespace orn::solution
