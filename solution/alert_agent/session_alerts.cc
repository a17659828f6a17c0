/*
 * Decides which pending alerts to show in this session and remembers which ones were shown.
 * ShowNew reads the shown list and the pending alerts, then picks those that are unshown, fresh,
 * and of a solution this person still wants shown. It then rewrites the list with the lines it
 * keeps, and only after that calls show_ for each pick.
 */
#include "solution/alert_agent/session_alerts.h"

#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/ignore_result.h"

namespace orn::solution {
namespace {

// One line of the list: the alert's name and which file it was.
std::string ShownLine(const PendingAlert& alert) {
  // The line carries the file's device, id and modification time, so a newer alert file yields a
  // different line and counts as new.
  return alert.solution + '\t' + std::to_string(alert.state.device) + ':' + std::to_string(alert.state.file_id) +
         ':' + std::to_string(alert.state.modified_ns) + '\n';
}

}  // namespace

SessionAlerts::SessionAlerts(std::string folder, std::string shown_list_path, Show show)
    : folder_(std::move(folder)), shown_list_path_(std::move(shown_list_path)), show_(std::move(show)) {}

std::string SessionAlerts::ReadShownList() const {
  std::string text;
  platform::IgnoreResult(platform::ReadWholeFile(shown_list_path_, &text), "a list not written yet is empty");
  return text;
}

int SessionAlerts::ShowNew(int64_t now_seconds) {
  const std::string before = ReadShownList();
  std::set<std::string> shown;
  std::istringstream lines(before);
  // The newline is added back because getline strips it, which lets the entries match ShownLine
  // exactly.
  for (std::string line; std::getline(lines, line);) shown.insert(line + '\n');

  std::vector<PendingAlert> to_show;
  std::string kept;  // the lines of alerts still pending: the list forgets the rest
  for (const PendingAlert& alert : ReadPendingAlerts(folder_)) {
    const std::string line = ShownLine(alert);
    // An alert whose file was modified at second 1000 stays fresh until now reaches 87399.
    const bool fresh = alert.state.modified_ns / 1000000000 + kPendingAlertLifetimeSeconds > now_seconds;
    if (!shown.count(line) && fresh && ShowsAlertsToThisPerson(alert.solution)) to_show.push_back(alert);
    // A fresh alert is recorded even if it was not shown because this person opted out; a shown
    // line is kept for as long as its alert file remains.
    if (shown.count(line) || fresh) kept += line;
  }
  if (kept != before) {
    platform::IgnoreResult(platform::WriteFileAtomically(shown_list_path_, kept),
                           "an alert not recorded as shown is shown again; there is no one else to tell");
  }
  // Every alert shown was written to the list beforehand.
  for (const PendingAlert& alert : to_show) show_(alert);
  return static_cast<int>(to_show.size());
}

}  // namespace orn::solution
