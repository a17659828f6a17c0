/*
 * Starts the browser registered for http links on a given target, keeping only the program from
 * the registered command. When that registration is absent, the target is handed to the desktop
 * instead.
 */
#include "solution/core/default_browser.h"

#include "platform/folders.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/setting_reads.h"
#include "platform/text.h"

namespace orn::solution {
namespace {

constexpr const char* kCommandKey = "http\\shell\\open\\command";

}  // namespace

std::optional<BrowserCommand> BrowserCommandFor(std::string_view value, std::string_view target) {
  // The search ignores case; the program's path keeps its own, as this
  // system's file names are case-sensitive.
  size_t exe = platform::AsciiLower(value).find("exe");
  if (exe == std::string::npos) return std::nullopt;
  // Example: "/opt/Web/web.EXE" -new "%1" is cut at the blank after EXE and loses its quotes,
  // leaving /opt/Web/web.EXE. Without a later blank, the whole value is kept.
  size_t cut = value.find(' ', exe + 3);
  std::string program(value.substr(0, cut));
  std::erase(program, '"');
  program = std::string(platform::TrimBlanks(program));
  if (program.empty()) return std::nullopt;
  BrowserCommand command;
  command.program = platform::NativePath(program);
  command.arguments.emplace_back(target);
  return command;
}

bool OpenInDefaultBrowser(std::string_view target) {
  const platform::RegistryKey key = platform::OpenSettingsKey(platform::Hive::ClassesRoot, kCommandKey);
  if (!key.IsOpen()) {
    return platform::ShellOpen(std::string(target));  // the desktop's default browser
  }
  std::string value;
  // A key that is present but whose value cannot be read answers false, without falling back to
  // the desktop.
  if (key.ReadString("", 4096, &value) != platform::RegStatus::Ok) return false;
  std::optional<BrowserCommand> command = BrowserCommandFor(value, target);
  if (!command) return false;
  platform::LaunchOptions options;
  options.hidden = false;
  return platform::StartProgram(command->program, command->arguments, options).ok();
}

}  // namespace orn::solution
