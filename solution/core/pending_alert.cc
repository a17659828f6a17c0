/*
 * Keeps alerts waiting to be shown as files in a shared folder, one per solution, each named after
 * its solution and holding the free percentage. Each person's choice to stop seeing a solution's
 * alerts is kept in a per-user registry value. ReadPendingAlerts keeps only entries whose name and
 * content pass the checks below.
 */
#include "solution/core/pending_alert.h"

#include <filesystem>
#include <system_error>

#include "platform/folder_handle.h"
#include "platform/folders.h"
#include "platform/ignore_result.h"
#include "platform/registry.h"
#include "platform/setting_reads.h"

namespace orn::solution {
namespace {

constexpr size_t kMaxAlertBytes = 64;
constexpr const char* kPersonsChoiceKey = "Software\\ORN\\Helpwise\\";
constexpr const char* kShowAlertsValue = "ShowAlerts";

// The percentage as the file holds it: one decimal number, 0 to 100, and a
// line break.
bool ParsePercent(std::string_view text, int* percent) {
  // Example: "42" with a line break gives 42 and "100" gives 100; "101", "-1", "0042" and an empty
  // text are rejected.
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  if (text.empty() || text.size() > 3) return false;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value > 100) return false;
  *percent = value;
  return true;
}

// A solution's name as a file name: letters and digits only.
bool IsSolutionName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    // Only ASCII letters and digits are accepted, so a name with a dot, slash or blank is refused.
    const bool letter_or_digit = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!letter_or_digit) return false;
  }
  return true;
}

}  // namespace

std::string PendingAlertFolder() {
  return platform::JoinPath(platform::GetFolder(platform::Folder::CommonAppData), "ORN/Alerts");
}

platform::FileStatus LeavePendingAlert(std::string_view solution, int free_percent, std::string* path) {
  *path = platform::JoinPath(PendingAlertFolder(), std::string(solution) + kPendingAlertSuffix);
  platform::FileStatus status;
  platform::FolderHandle folder = platform::FolderHandle::Open(PendingAlertFolder(), true, &status);
  if (!status.ok()) return status;
  platform::PendingFile file(folder, std::string(solution) + kPendingAlertSuffix, 0644);
  file.SetMode(0644);
  status = file.Write(std::to_string(free_percent) + "\n");
  // The file is committed only after the whole text was written; a failed write returns its status
  // uncommitted.
  return status.ok() ? file.Commit() : status;
}

void StopShowingAlertsToThisPerson(std::string_view solution) {
  platform::RegistryKey key;
  if (platform::RegistryKey::Create(platform::Hive::CurrentUser, kPersonsChoiceKey + std::string(solution), &key) ==
      platform::RegStatus::Ok) {
    platform::IgnoreResult(key.SetDword(kShowAlertsValue, 0),
                           "the person is then shown the alerts again, and may choose again");
  }
}

bool ShowsAlertsToThisPerson(std::string_view solution) {
  // A missing value counts as 1, so alerts are shown until the person turns them off.
  return platform::DwordSetting(platform::Hive::CurrentUser, kPersonsChoiceKey + std::string(solution),
                                kShowAlertsValue, 1) != 0;
}

std::vector<PendingAlert> ReadPendingAlerts(const std::string& folder_path) {
  std::vector<PendingAlert> alerts;
  platform::FileStatus status;
  platform::FolderHandle folder = platform::FolderHandle::Open(folder_path, false, &status);
  if (!status.ok()) return alerts;
  std::error_code error;
  // An error while listing ends the listing quietly and keeps what was found. The order follows
  // the directory and is not sorted.
  for (std::filesystem::directory_iterator it(folder_path, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    const std::string suffix = kPendingAlertSuffix;
    // A name that is only the suffix is skipped, as it would give an empty solution name.
    if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
      continue;
    }
    PendingAlert alert;
    alert.solution = name.substr(0, name.size() - suffix.size());
    std::string text;
    // A bad name, a file the folder handle cannot read, or content that is not a percentage skips
    // only that entry.
    if (!IsSolutionName(alert.solution) ||
        !folder.ReadRegularFile(name, kMaxAlertBytes, &text, &alert.state).ok() ||
        !ParsePercent(text, &alert.free_percent)) {
      continue;
    }
    alerts.push_back(std::move(alert));
  }
  return alerts;
}

}  // namespace orn::solution
