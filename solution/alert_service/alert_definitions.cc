/*
 * Reads disk-space alerts from the machine hive into AlertDefinition values, and writes an alert's
 * Current State for SetAlertRunning. FreePercent and SampleFires decide sampling. A free
 * percentage under the threshold starts a low spell. The caller's AlertState, kept across calls,
 * lets the action repeat only after the repeat interval.
 */
#include "solution/alert_service/alert_definitions.h"

#include <algorithm>

#include "platform/folders.h"
#include "platform/text.h"

namespace orn::alerts {
namespace {

std::string AlertPath(std::string_view name) { return std::string(kLogQueriesKey) + "\\" + std::string(name); }

// An alert's texts are read from a buffer of this many bytes.
constexpr size_t kAlertTextBuffer = 4096;

// Replaces a folder variable, found without regard to case.
void ReplaceVariable(std::string& text, std::string_view variable, const std::string& folder) {
  // Both texts are compared lower-cased, and ASCII lowering keeps the length, so the position
  // found also holds in the original. Only the first occurrence is replaced.
  std::string lower = platform::AsciiLower(text);
  size_t at = lower.find(platform::AsciiLower(variable));
  if (at != std::string::npos) text.replace(at, variable.size(), folder);
}

}  // namespace

std::optional<std::string> DriveOfCounter(std::string_view counter) {
  constexpr std::string_view kPrefix = "\\logicaldisk(";
  constexpr std::string_view kSuffix = ")\\% free space";
  // The form has exactly 29 characters: 13 of prefix, two of drive and 14 of suffix.
  // "\LogicalDisk(c:)\% Free Space" gives "c:", upper-cased to "C:".
  std::string lower = platform::AsciiLower(platform::TrimBlanks(counter));
  if (lower.size() != kPrefix.size() + 2 + kSuffix.size() || lower.rfind(kPrefix, 0) != 0 ||
      lower.substr(kPrefix.size() + 2) != kSuffix) {
    return std::nullopt;
  }
  std::string drive = platform::AsciiUpper(lower.substr(kPrefix.size(), 2));
  // Two characters that are not a letter and a colon, such as "1:", are rejected.
  if (drive[1] != ':' || drive[0] < 'A' || drive[0] > 'Z') return std::nullopt;
  return drive;
}

std::vector<AlertDefinition> ReadAlertDefinitions(std::vector<std::string>* skipped) {
  std::vector<AlertDefinition> alerts;
  platform::RegistryKey queries;
  if (platform::RegistryKey::Open(platform::Hive::LocalMachine, kLogQueriesKey, platform::RegAccess::Read,
                                  &queries) != platform::RegStatus::Ok) {
    // A key that is missing or cannot be opened yields no alerts and nothing in *skipped.
    return alerts;
  }
  std::vector<std::string> names;
  if (queries.EnumSubKeys(&names) != platform::RegStatus::Ok) return alerts;
  for (const std::string& name : names) {
    platform::RegistryKey key;
    // A subkey that cannot be opened is left out without being named in *skipped.
    if (queries.OpenSubKey(name, platform::RegAccess::Read, &key) != platform::RegStatus::Ok) continue;
    std::optional<std::string> drive = DriveOfCounter(key.StringOr("Counter", kAlertTextBuffer));
    if (!drive) {
      if (skipped) skipped->push_back(name);
      continue;
    }
    AlertDefinition alert;
    alert.name = name;
    alert.drive = *drive;
    // A missing threshold of 0 never fires, since no percentage is under 0. The sample interval is
    // at least one second.
    alert.threshold_percent = key.DwordOr("Threshold", 0);
    alert.sample_seconds = std::max<uint32_t>(1, key.DwordOr("Sample Interval", 60));
    alert.repeat_seconds = key.DwordOr("Repeat Interval", 86400);
    alert.action = key.StringOr("Action", kAlertTextBuffer);
    alert.running = key.DwordOr("Current State", 0) == 1;
    alerts.push_back(std::move(alert));
  }
  return alerts;
}

platform::RegStatus SetAlertRunning(std::string_view name, bool running) {
  platform::RegistryKey key;
  platform::RegStatus status =
      platform::RegistryKey::Open(platform::Hive::LocalMachine, AlertPath(name), platform::RegAccess::Write, &key);
  // When the key cannot be opened for writing, that status, such as NotFound, is returned as it
  // is.
  return status == platform::RegStatus::Ok ? key.SetDword("Current State", running ? 1 : 0) : status;
}

std::string ActionProgramPath(std::string_view action) {
  std::string text(platform::TrimBlanks(action));
  ReplaceVariable(text, "%ProgramFiles%", platform::GetFolder(platform::Folder::ProgramFiles));
  ReplaceVariable(text, "%SystemRoot%", platform::GetFolder(platform::Folder::Windows));
  return platform::NativePath(text);
}

uint32_t FreePercent(uint64_t available_bytes, uint64_t total_bytes) {
  if (total_bytes == 0) return 0;
  // Long double keeps available_bytes * 100 from overflowing 64 bits. The cast truncates, so 99 of
  // 1000 bytes gives 9.
  return static_cast<uint32_t>(static_cast<long double>(available_bytes) * 100.0L / static_cast<long double>(total_bytes));
}

bool SampleFires(const AlertDefinition& alert, uint32_t free_percent, int64_t now_seconds, AlertState* state) {
  if (free_percent >= alert.threshold_percent) {
    *state = AlertState();
    return false;
  }
  state->low = true;
  // With a repeat of 100 and an action at 10, a sample at 20 stays quiet and one at 110 fires. A
  // repeat of 0 fires at every low sample.
  if (state->last_action && now_seconds - *state->last_action < static_cast<int64_t>(alert.repeat_seconds)) {
    return false;
  }
  state->last_action = now_seconds;
  return true;
}

}  // namespace orn::alerts
