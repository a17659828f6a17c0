// A pending alert: a disk-space alert that fired where no dialog can be shown
// (the alert service runs as the service account, without a display) while
// the Message Center could not take the message. The run leaves it in the
// machine's alerts folder, a file named after the solution holding the free
// percentage the alert passed; the agent in each person's session
// (ornalert-agent) finds it there and starts the solution with that number in
// the person's own session, where the alert dialog appears. Only the service
// account writes the folder; everyone may read it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/file_state.h"
#include "platform/files.h"

namespace orn::solution {

inline constexpr const char* kPendingAlertSuffix = ".alert";

// <common application data>/ORN/Alerts.
std::string PendingAlertFolder();

// Leaves the alert of that solution for the people's sessions, replacing an
// earlier one of the same solution. *path: the file written.
platform::FileStatus LeavePendingAlert(std::string_view solution, int free_percent, std::string* path);

struct PendingAlert {
  std::string solution;     // the name it was left under
  int free_percent = 0;
  platform::FileState state;  // which file it is: a new alert is a new file
};

// A person who may not stop the machine's alert (only an administrator may)
// can still choose not to be shown it again: the DWORD "ShowAlerts" = 0 under
// HKCU Software\ORN\Helpwise\SOLUTION, which the person's agent honours.
void StopShowingAlertsToThisPerson(std::string_view solution);
bool ShowsAlertsToThisPerson(std::string_view solution);

// The alerts waiting in the folder. Files that are not pending alerts (other
// names, links, anything but a small regular file, a text that is not a
// percentage) are passed over.
std::vector<PendingAlert> ReadPendingAlerts(const std::string& folder);

}  // namespace orn::solution
