// Every user-visible text of the Message Center, read from the registry so
// that an installation provides them in the user's language. A missing text
// is empty; there are no built-in defaults.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace orn::texts {

inline constexpr const char* kTextKey = "SOFTWARE\\ORN\\Messaging\\Text";
// Buffer of a string setting read: the text and its terminating zero must fit.
inline constexpr size_t kStringSettingBuffer = 1028;

// Reads one string value of a key under HKEY_LOCAL_MACHINE. Empty when the
// key does not open, the value is missing, is not a string, or does not fit
// 1,028 bytes with its terminating zero.
std::string ReadStringSetting(std::string_view key, std::string_view value_name);

inline constexpr size_t kInterfaceTextCount = 63;

// The value names, in reading order ("lengtherror" is read twice: the
// other-systems dialog uses it in two places).
extern const std::array<const char*, kInterfaceTextCount> kInterfaceTextNames;

// Beside the texts: the language they are written in, as a language tag
// ("en", "de-CH"), which the page declares.
inline constexpr const char* kTextLanguageName = "Language";

class InterfaceTexts {
 public:
  // Reads all 63 texts and their language from the Text key.
  static InterfaceTexts Load();

  // The text of that value name (as written in the list); empty when unknown.
  const std::string& Get(std::string_view name) const;
  // The text at a position of the reading order.
  const std::string& At(size_t index) const { return texts_.at(index); }
  void Set(std::string_view name, std::string text);

  // Empty when the installation does not say.
  const std::string& language() const { return language_; }
  void set_language(std::string language) { language_ = std::move(language); }

 private:
  std::array<std::string, kInterfaceTextCount> texts_;
  std::string language_;
};

}  // namespace orn::texts
