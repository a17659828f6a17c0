// ornalertd: the alert service. Runs in the foreground (under its systemd
// unit, or from a terminal) until SIGTERM or SIGINT. Watches the free space
// of the drive of every running disk-space alert at the alert's interval and,
// when it falls below the threshold, starts the alert's action with the free
// percentage as its argument. Alerts started or stopped (logman) and
// definitions imported are picked up at once. Started by root on an installed
// machine, it runs as the service account (the unit starts it as that).
//   ornalertd [--once]     --once: sample every running alert once and end
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/disk_space.h"
#include "platform/process.h"
#include "platform/registry_watch.h"
#include "platform/service_account.h"
#include "platform/service_control.h"
#include "platform/termination_signal.h"
#include "platform/wait_readable.h"
#include "solution/alert_service/alert_definitions.h"

namespace {

using orn::alerts::AlertDefinition;
using orn::alerts::AlertState;

// Without a watch, definitions are read again this often.
constexpr int64_t kRereadSeconds = 5;

// One line of the service's output; a line without values is printed as it
// stands, never read as a format.
void Say(const char* format, auto... values) {
  if constexpr (sizeof...(values) == 0) {
    std::fputs(format, stdout);
  } else {
    std::printf(format, values...);
  }
  std::printf("\n");
  std::fflush(stdout);
}

struct WatchedAlert {
  AlertDefinition definition;
  AlertState state;
  int64_t next_sample = 0;
};

class AlertService {
 public:
  // Reads the definitions; running alerts that are new (or were changed) are
  // sampled at once, those that stopped are dropped.
  void Reload(int64_t now) {
    std::vector<std::string> skipped;
    std::map<std::string, WatchedAlert> next;
    for (AlertDefinition& definition : orn::alerts::ReadAlertDefinitions(&skipped)) {
      if (!definition.running) continue;
      auto known = alerts_.find(definition.name);
      WatchedAlert watched;
      if (known != alerts_.end() && Same(known->second.definition, definition)) {
        watched = known->second;
      } else {
        Say("alert \"%s\": running, %s under %u%% every %u s, action %s", definition.name.c_str(),
            definition.drive.c_str(), definition.threshold_percent, definition.sample_seconds,
            orn::alerts::ActionProgramPath(definition.action).c_str());
        watched.next_sample = now;
      }
      watched.definition = std::move(definition);
      next[watched.definition.name] = std::move(watched);
    }
    for (const auto& [name, watched] : alerts_) {
      if (!next.count(name)) Say("alert \"%s\": stopped", name.c_str());
    }
    for (const std::string& name : skipped) {
      if (!skipped_.count(name)) Say("alert \"%s\": skipped, its counter is not a drive's free space", name.c_str());
    }
    skipped_ = {skipped.begin(), skipped.end()};
    alerts_ = std::move(next);
  }

  void SampleDue(int64_t now) {
    for (auto& [name, watched] : alerts_) {
      if (watched.next_sample > now) continue;
      watched.next_sample = now + watched.definition.sample_seconds;
      Sample(watched, now);
    }
  }

  // Seconds until the next sample is due (-1: none).
  int64_t SecondsToNextSample(int64_t now) const {
    int64_t next = -1;
    for (const auto& [name, watched] : alerts_) {
      int64_t left = std::max<int64_t>(0, watched.next_sample - now);
      if (next < 0 || left < next) next = left;
    }
    return next;
  }

 private:
  static bool Same(const AlertDefinition& a, const AlertDefinition& b) {
    return a.drive == b.drive && a.threshold_percent == b.threshold_percent && a.sample_seconds == b.sample_seconds &&
           a.repeat_seconds == b.repeat_seconds && a.action == b.action;
  }

  void Sample(WatchedAlert& watched, int64_t now) {
    const AlertDefinition& alert = watched.definition;
    std::string folder = orn::platform::DriveRootFolder(alert.drive);
    orn::platform::DiskSpace space;
    int error = 0;
    if (folder.empty() || !orn::platform::QueryDiskSpace(folder, &space, &error)) {
      Say("alert \"%s\": the drive %s cannot be examined (%s, error %d)", alert.name.c_str(), alert.drive.c_str(),
          folder.empty() ? "no folder stands for it" : folder.c_str(), error);
      return;
    }
    uint32_t free_percent = orn::alerts::FreePercent(space.available_bytes, space.total_bytes);
    if (!orn::alerts::SampleFires(alert, free_percent, now, &watched.state)) return;
    std::string program = orn::alerts::ActionProgramPath(alert.action);
    orn::platform::LaunchResult launch =
        orn::platform::StartProgram(program, {std::to_string(free_percent)}, orn::platform::LaunchOptions{});
    if (launch.ok()) {
      Say("alert \"%s\": %s has %u%% free (under %u%%): started %s %u", alert.name.c_str(), alert.drive.c_str(),
          free_percent, alert.threshold_percent, program.c_str(), free_percent);
    } else {
      Say("alert \"%s\": %s has %u%% free (under %u%%): the action %s did not start (error %d)", alert.name.c_str(),
          alert.drive.c_str(), free_percent, alert.threshold_percent, program.c_str(), launch.system_code);
    }
  }

  std::map<std::string, WatchedAlert> alerts_;
  std::set<std::string> skipped_;
};

// The service's own record, for the log.
void SayServiceRecord() {
  orn::platform::ServiceManager manager;
  orn::platform::Service service;
  orn::platform::ServiceConfig config;
  if (orn::platform::ServiceManager::Open(&manager) != orn::platform::ServiceError::Ok ||
      manager.OpenService("SysmonLog", orn::platform::ServiceAccess::QueryConfig, &service) !=
          orn::platform::ServiceError::Ok ||
      service.QueryConfig(&config) != orn::platform::ServiceError::Ok) {
    Say("service record SysmonLog: not found");
    return;
  }
  Say("service record SysmonLog: type 0x%x, account %s", config.type, config.account.c_str());
}

int64_t Now() { return static_cast<int64_t>(orn::platform::Now()); }

}  // namespace

int main(int argc, char** argv) {
  const bool once = argc == 2 && std::string(argv[1]) == "--once";
  if (argc > 1 && !once) {
    std::fputs("Usage: ornalertd [--once]\n", stderr);
    return 2;
  }
  // The alerts' actions run as the service account, never as root.
  orn::platform::AccountChangeResult account = orn::platform::ContinueAsServiceAccount();
  if (account.change == orn::platform::AccountChange::Refused) {
    std::fprintf(stderr, "ornalertd: %s\n", account.reason.c_str());
    return 1;
  }
  orn::platform::TerminationSignal termination;
  orn::platform::MachineRegistryWatch watch;
  AlertService service;
  SayServiceRecord();
  service.Reload(Now());
  Say("ornalertd: watching (%s)", watch.watching() ? "definitions picked up at once" : "definitions read every 5 s");
  if (once) {
    service.SampleDue(Now());
    return 0;
  }
  int64_t last_read = Now();
  while (!termination.Raised()) {
    service.SampleDue(Now());
    int64_t wait = service.SecondsToNextSample(Now());
    if (!watch.watching()) wait = wait < 0 ? kRereadSeconds : std::min(wait, kRereadSeconds);
    const int fds[] = {termination.fd(), watch.fd()};
    int ready = orn::platform::WaitForReadable(fds, std::chrono::milliseconds(wait < 0 ? -1 : wait * 1000));
    if (ready == 0) break;
    if (ready == 1) watch.Drain();
    if (ready == 1 || !watch.watching() || Now() - last_read >= kRereadSeconds) {
      if (!watch.watching()) watch.Retry();
      service.Reload(Now());
      last_read = Now();
    }
  }
  Say("ornalertd: stopping");
  return 0;
}
