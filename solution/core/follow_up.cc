/*
 * Fetches and starts the follow-up package. The URL is built from the configured format and the
 * interface language, then probed for its HTTP status. The launcher, restricted to trusted
 * packages and aimed at the solution folder, is started on that URL or on the English one.
 */
#include "solution/core/follow_up.h"

#include <exception>
#include <string>

#include "platform/text.h"
#include "solution/core/solution_app.h"
#include "solution/core/solution_settings.h"
#include "transfer/internet_error.h"
#include "transfer/package_settings.h"
#include "transfer/solution_download_client.h"
#include "transfer/solution_launcher.h"

namespace orn::solution {
namespace {

constexpr int32_t kHttpOk = 200;

int32_t ProbeStatus(SolutionApp& app, const std::string& url) {
  try {
    transfer::SolutionDownloadClient client;
    client.SetUrl(url);
    return client.GetFileStatus();
  } catch (const std::exception&) {
    app.trace().Log(kTraceError, "Exception in download.GetFileStatus");
    return transfer::kInternetNameNotResolved;
  }
}

int Launch(SolutionApp& app, transfer::SolutionLauncher& launcher, const std::string& url) {
  try {
    launcher.SetSource(url);
    return launcher.LaunchSolution() ? 1 : 0;
  } catch (const std::exception&) {
    app.trace().Log(kTraceError, "Exception in LaunchSolution");
    return 0;
  }
}

}  // namespace

int LaunchFollowUpSolution(SolutionApp& app) {
  app.trace().Log(kTraceGeneral, "User selected to launch Buy Button AS");
  const std::string format = ReadSolutionSettings().follow_up_url;
  // Takes the first two letters of the locale text, upper-cased; a locale text starting with "fr"
  // gives "FR".
  const std::string language = platform::AsciiUpper(app.texts().locale_text().substr(0, 2));
  const std::string url = FollowUpUrlFor(format, language);
  const int32_t status = ProbeStatus(app, url);

  // Only a package signed by a trusted publisher is started.
  transfer::PackageTrust trust = transfer::ReadPackageTrust();
  trust.trust_transport = false;
  transfer::SolutionLauncher launcher(trust, transfer::ReadArchiveLimits());
  launcher.SetCopy(false);
  launcher.SetDestinationFolder(app.solution_folder());
  int result = 0;
  if (status == kHttpOk) {
    result = Launch(app, launcher, url);
  } else if (status == transfer::kInternetNameNotResolved) {
    app.trace().Log(kTraceError, "Network error.");
  } else {
    // Any other status, such as 404, falls back to the English URL, which is launched without
    // being probed.
    result = Launch(app, launcher, FollowUpUrlFor(format, "EN"));
  }
  // The launcher's failure text is logged after every branch, including the one where nothing was
  // launched.
  if (!launcher.failure().empty()) app.trace().Log(kTraceError, launcher.failure());
  app.trace().Log(kTraceDebug, "LaunchSolution return code = " + std::to_string(result));
  return result;
}

}  // namespace orn::solution
