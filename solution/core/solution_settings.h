// Deployment settings of the solution: string values under HKEY_LOCAL_MACHINE
// SOFTWARE\ORN\Helpwise\SOLN0921 (docs/solution.md).
#pragma once

#include <string>
#include <string_view>

namespace orn::solution {

inline constexpr const char* kSolutionSettingsKey = "SOFTWARE\\ORN\\Helpwise\\SOLN0921";

struct SolutionSettings {
  // "MtmListURL" / "MtmListDevURL": the machine type-model list of
  // production and of the development server.
  std::string mtm_list_url;
  std::string mtm_list_dev_url;
  // "FollowUpURL": the follow-up solution's address in the maker's solution
  // library, "%s" standing for the language code.
  std::string follow_up_url;
};

SolutionSettings ReadSolutionSettings();

// The follow-up URL with its first "%s" replaced by the language; only that
// one placeholder is read, so the setting cannot inject a format.
std::string FollowUpUrlFor(std::string_view url_format, std::string_view language);

}  // namespace orn::solution
