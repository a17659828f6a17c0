#include "msgdesk/prefs/machine_settings.h"

#include "platform/ignore_result.h"
#include "platform/registry.h"
#include "platform/setting_reads.h"
#include "platform/text.h"

namespace orn::prefs {
namespace {

using platform::Hive;
using platform::RegAccess;
using platform::RegistryKey;
using platform::RegStatus;

constexpr size_t kLangCodeBuffer = 128;

// Why a failed write is not reported: see WriteLanguage in the header.
constexpr const char* kNotWritten = "a setting not written stays as stored; the dialog shows that when it opens again";

struct LanguageRow {
  const char* name;
  const char* code_written;  // at OK; nullptr: none
  const char* code_read;     // selects the name at open; nullptr: none
};

// The list's names with their codes, then the two codes whose names are not
// in the list: they tick the box at open but select nothing.
constexpr LanguageRow kLanguageTable[] = {
    {"English", "EN", "EN"},  {"Spanish", "SP", nullptr}, {"German", "GR", "GR"},
    {"French", "FR", "FR"},   {"Italian", "IT", "IT"},    {"Japanese", "JP", "JP"},
    {"Portugese", "PO", "PO"}, {"Chinese (Simplified)", nullptr, nullptr},
    {"Finnish", nullptr, "FI"}, {"Simplified Chinese", "SC", "SC"},
};

}  // namespace

std::optional<std::string> LanguageCodeForName(std::string_view name) {
  for (const LanguageRow& row : kLanguageTable) {
    if (row.code_written != nullptr && platform::EqualsIgnoringCase(name, row.name)) return row.code_written;
  }
  return std::nullopt;
}

LanguageChoice LanguageChoiceForCode(std::string_view code) {
  for (const LanguageRow& row : kLanguageTable) {
    if (row.code_read != nullptr && code == row.code_read) return {true, row.name};
  }
  return {};
}

MachineSettings ReadMachineSettings() {
  MachineSettings settings;
  const RegistryKey key = platform::OpenSettingsKey(Hive::LocalMachine, kMessagingKey);
  settings.bypass = key.DwordOr(kByPassValue, 0) == 1;
  std::string code;
  if (key.ReadString(kLangCodeValue, kLangCodeBuffer, &code) == RegStatus::Ok) settings.lang_code = code;
  return settings;
}

void WriteLanguage(bool ticked, std::string_view selected_name) {
  RegistryKey key;
  if (!ticked) {
    if (RegistryKey::Open(Hive::LocalMachine, kMessagingKey, RegAccess::Write, &key) == RegStatus::Ok) {
      platform::IgnoreResult(key.DeleteValue(kLangCodeValue), kNotWritten);
    }
    return;
  }
  std::optional<std::string> code = LanguageCodeForName(selected_name);
  if (!code) return;  // never an undefined code: the stored one stays
  if (RegistryKey::Create(Hive::LocalMachine, kMessagingKey, &key) == RegStatus::Ok) {
    platform::IgnoreResult(key.SetString(kLangCodeValue, *code), kNotWritten);
  }
}

void WriteBypass(bool bypass) {
  RegistryKey key;
  if (RegistryKey::Open(Hive::LocalMachine, kMessagingKey, RegAccess::Write, &key) == RegStatus::Ok) {
    platform::IgnoreResult(key.SetDword(kByPassValue, bypass ? 1 : 0), kNotWritten);
  }
}

}  // namespace orn::prefs
