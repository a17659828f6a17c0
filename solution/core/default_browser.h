// Opening a web page in the user's default browser: the program named by
// HKEY_CLASSES_ROOT http\shell\open\command, or the desktop's default
// browser when that key is absent.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orn::solution {

struct BrowserCommand {
  std::string program;
  std::vector<std::string> arguments;
};

// The browser command for a target from the key's default value: the value
// up to the first blank after "exe" (found without regard to case; the
// browser's own options are dropped), quotes removed, with the target as the
// one argument. Nothing when the value names no "exe".
std::optional<BrowserCommand> BrowserCommandFor(std::string_view command_value, std::string_view target);

// Starts the browser on the target. False when none started: the key's value
// cannot be read or names no program, or the program did not start.
[[nodiscard]] bool OpenInDefaultBrowser(std::string_view target);

}  // namespace orn::solution
