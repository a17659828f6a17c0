// The solution's numbered texts: a per-language resource file beside the
// program, each line a four-character id, one separator character and the
// text. ResourceTexts holds the table with the two process-wide texts that
// expansions use (the locale text and the machine's type-model text).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/locale.h"

namespace orn::solution {

// Lines longer than this are read as several lines.
inline constexpr size_t kResourceLineChars = 4095;

// Map from four-character id (compared exactly) to text; a repeated id keeps
// the later text.
class ResourceTextTable {
 public:
  void Set(std::string_view id, std::string text) { texts_[std::string(id)] = std::move(text); }
  const std::string* Find(std::string_view id) const;
  size_t size() const { return texts_.size(); }

 private:
  std::unordered_map<std::string, std::string> texts_;
};

// Adds the lines of a resource file's bytes to the table.
void LoadResourceTexts(std::string_view content, ResourceTextTable* table);
// Reads the file into the table. False when it cannot be read.
bool LoadResourceFile(const std::string& path, ResourceTextTable* table);

// Expands one text: "\n" becomes a carriage return; %mtm, %mt, %mod, %lang,
// %ll and %CC take the machine and locale texts (longer names first);
// %1, %2, ... take the "|"-separated arguments; then the ends are trimmed
// and each pair of blanks becomes one, in one pass.
std::string ExpandResourceText(std::string_view text, std::string_view arguments, std::string_view locale_text,
                               std::string_view mtm);

class ResourceTexts {
 public:
  ResourceTextTable& table() { return table_; }
  const ResourceTextTable& table() const { return table_; }

  // The expansion of the text with that id; empty when the id is missing.
  std::string Expand(std::string_view id, std::string_view arguments = {}) const;

  // language_country, e.g. "en_US"; set with the resource file.
  void set_locale_text(std::string text) { locale_text_ = std::move(text); }
  const std::string& locale_text() const { return locale_text_; }
  // Machine type followed by model; empty until the interrogation sets it.
  void set_mtm(std::string mtm) { mtm_ = std::move(mtm); }
  const std::string& mtm() const { return mtm_; }

 private:
  ResourceTextTable table_;
  std::string locale_text_;
  std::string mtm_;
};

struct ResourceFileChoice {
  std::string path;
  std::string language;     // as used: "de", or "en" for the fall-back
  std::string country;      // as used: "DE", or "us" for the fall-back
  std::string locale_text;  // language_country
};

// Picks the resource file in the folder (ending in a separator) for the
// program's base name and the locale: BASE.ll_CC, else BASE.ll, else BASE.en
// (unchecked) with the locale taken as en_us. A locale without a language
// counts as English.
ResourceFileChoice ChooseResourceFile(const std::string& folder, std::string_view base_name,
                                      const platform::LocaleCodes& locale);

// The program's file name up to its last dot.
std::string ProgramBaseName(std::string_view program_path);

}  // namespace orn::solution
