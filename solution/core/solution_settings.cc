/*
 * Reads the solution's three server addresses from the machine settings key, falling back to a
 * built-in address for any value that is empty, and fills a language code into the follow-up
 * address. ReadSolutionSettings opens the key once and passes each value name through TextOr with
 * its own fallback.
 */
#include "solution/core/solution_settings.h"

#include "platform/registry.h"
#include "platform/setting_reads.h"

namespace orn::solution {
namespace {

// The maker's sites; a deployment points these at its own servers.
constexpr const char* kDefaultMtmListUrl = "https://support.orn.example/helpwise/vel_mtm_all.xml";
constexpr const char* kDefaultMtmListDevUrl = "http://helpwise-dev.orn.example/helpwise/vel_mtm_all.xml";
constexpr const char* kDefaultFollowUpUrl = "https://solutions.orn.example/library/%s/SOLN0024.cab";

// An empty value counts as unset: the built-in address stays.
std::string TextOr(const platform::RegistryKey& key, const char* name, const char* fallback) {
  // 4096 is the read limit handed to StringOr; only an empty result selects the fallback below.
  std::string text = key.StringOr(name, 4096);
  return text.empty() ? fallback : text;
}

}  // namespace

SolutionSettings ReadSolutionSettings() {
  const platform::RegistryKey key = platform::OpenSettingsKey(platform::Hive::LocalMachine, kSolutionSettingsKey);
  SolutionSettings settings;
  settings.mtm_list_url = TextOr(key, "MtmListURL", kDefaultMtmListUrl);
  settings.mtm_list_dev_url = TextOr(key, "MtmListDevURL", kDefaultMtmListDevUrl);
  settings.follow_up_url = TextOr(key, "FollowUpURL", kDefaultFollowUpUrl);
  return settings;
}

std::string FollowUpUrlFor(std::string_view url_format, std::string_view language) {
  std::string url(url_format);
  size_t at = url.find("%s");
  // Only the first "%s" is replaced, by the language as plain text: "/%s/SOLN0024.cab" with "EN"
  // gives "/EN/SOLN0024.cab". A format without "%s" comes back unchanged, and a second "%s" stays
  // literal.
  if (at != std::string::npos) url.replace(at, 2, language);
  return url;
}

}  // namespace orn::solution
