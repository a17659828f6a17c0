// Private profile files (messages.ini), which users and other programs edit.
//
// Input: the file, then section, key, value, and a second section and key,
// separated by NUL bytes.
// Properties: a write that succeeds reads back as written (blanks at the
// ends dropped, quotes removed as on every read); it changes no other key; a
// deleted key reads as the default.
#include "fuzz/fuzz_support.h"
#include "platform/profile_file.h"
#include "platform/text.h"

namespace {

constexpr size_t kBuffer = size_t{1} << 20;
constexpr std::string_view kDefault = "<default>";

std::string Read(const std::string& path, std::string_view section, std::string_view key) {
  return orn::platform::ReadProfileString(path, section, key, kDefault, kBuffer);
}

std::string_view AsRead(std::string_view value) {
  value = orn::platform::TrimBlanks(value);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return value;
}

bool SameKey(std::string_view section_a, std::string_view key_a, std::string_view section_b,
             std::string_view key_b) {
  using orn::platform::EqualsIgnoringCase;
  using orn::platform::TrimBlanks;
  return EqualsIgnoringCase(TrimBlanks(section_a), TrimBlanks(section_b)) &&
         EqualsIgnoringCase(TrimBlanks(key_a), TrimBlanks(key_b));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string_view> parts = orn::fuzz::SplitInput(orn::fuzz::AsText(data, size), 6);
  const std::string_view section = parts[1], key = parts[2], value = parts[3];
  const std::string_view other_section = parts[4], other_key = parts[5];
  const std::string path = orn::fuzz::ScratchRoot() + "/messages.ini";
  orn::fuzz::WriteInputFile(path, parts[0]);

  const std::string other_before = Read(path, other_section, other_key);
  if (orn::platform::WriteProfileString(path, section, key, value)) {
    FUZZ_CHECK(Read(path, section, key) == AsRead(value));
    if (!SameKey(section, key, other_section, other_key)) {
      FUZZ_CHECK(Read(path, other_section, other_key) == other_before);
    }
    FUZZ_CHECK(orn::platform::DeleteProfileKey(path, section, key));
    FUZZ_CHECK(Read(path, section, key) == kDefault);
  }
  return 0;
}
