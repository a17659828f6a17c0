// SessionAlerts: what the agent in a person's session (ornalert-agent) does
// with the pending alerts (solution/core/pending_alert.h): it shows each one
// once to this person, by starting the solution with the alert's number in
// the person's own session, one after the other. Which alerts the person has
// been shown is kept in a list of the person's own; a pending alert replaced
// by a newer one is a new alert. An alert older than a day is not shown: the
// alert fires again every day while the disk stays full. Nor is one of a
// solution this person chose not to be shown (ShowsAlertsToThisPerson).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "solution/core/pending_alert.h"

namespace orn::solution {

inline constexpr int64_t kPendingAlertLifetimeSeconds = 24 * 60 * 60;

class SessionAlerts {
 public:
  // Shows one alert and returns when it has been dealt with.
  using Show = std::function<void(const PendingAlert&)>;

  SessionAlerts(std::string folder, std::string shown_list_path, Show show);

  // Shows each pending alert not shown to this person yet; answers how many.
  // An alert counts as shown before it is shown, so an agent that ends while
  // a dialog is up does not show it again.
  int ShowNew(int64_t now_seconds);

 private:
  std::string ReadShownList() const;

  std::string folder_;
  std::string shown_list_path_;
  Show show_;
};

}  // namespace orn::solution
