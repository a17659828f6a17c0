#include "msgdesk/shell/message_center_app.h"

#include <array>
#include <chrono>
#include <filesystem>

#include "platform/text.h"
#include "platform/single_instance.h"

namespace orn::shell {
namespace {

constexpr std::string_view kInstanceSuffix = "ORN1.0";
// How long a later start keeps trying while the running instance has taken
// the lock but does not listen yet.
constexpr auto kForwardPatience = std::chrono::seconds(3);

// True when text is the word, bare or after one of "\", "-", "/".
bool IsSwitch(std::string_view text, std::string_view word) {
  if (platform::EqualsIgnoringCase(text, word)) return true;
  constexpr std::array<char, 3> kLeaders = {'\\', '-', '/'};
  for (char leader : kLeaders) {
    if (text.size() == word.size() + 1 && text.front() == leader &&
        platform::EqualsIgnoringCase(text.substr(1), word)) {
      return true;
    }
  }
  return false;
}

// Later start: the lock is held by the running instance.
void Forward(const std::string& name, const Switches& switches) {
  if (switches.view) platform::SendInstanceRequest(name, kViewRequest, kForwardPatience);
  if (switches.exit) platform::SendInstanceRequest(name, kExitRequest, kForwardPatience);
}

}  // namespace

std::string JoinArguments(std::span<const std::string_view> arguments) {
  std::string text;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) text += ' ';
    text += arguments[i];
  }
  return text;
}

CommandLine ParseCommandLine(std::string_view text) {
  CommandLine line;
  line.switches.popnow = IsSwitch(text, kPopNowRequest);
  line.switches.view = IsSwitch(text, kViewRequest);
  line.switches.exit = IsSwitch(text, kExitRequest);
  if (!line.switches.any() && !text.empty()) line.unknown = text;
  return line;
}

std::optional<std::string> InformationText(std::string_view command_line, std::string_view version) {
  if (command_line == "--version") return "msgdesk " + std::string(version) + "\n";
  if (command_line != "--help") return std::nullopt;
  return "usage: msgdesk [popnow | view | exit]\n"
         "The Message Center: keeps the support messages of this computer and shows\n"
         "them. The first start rests in the tray; later starts pass their switch on\n"
         "to it. Each switch may also be written with a leading \\, - or /.\n"
         "  (none)   start, or do nothing when already running\n"
         "  view     open the message viewer\n"
         "  popnow   check for new messages now\n"
         "  exit     end the running Message Center\n"
         "  --help, --version   print this text or the version and end\n";
}

std::string InstanceName(std::string_view program_path) {
  std::string base = std::filesystem::path(program_path).filename().string();
  constexpr std::string_view kExe = ".exe";
  if (base.size() > kExe.size() &&
      platform::EqualsIgnoringCase(std::string_view(base).substr(base.size() - kExe.size()), kExe)) {
    base.resize(base.size() - kExe.size());
  }
  return base + std::string(kInstanceSuffix);
}

int RunMessageCenter(std::string_view command_line, std::string_view program_path,
                     MainWindowRunner& window, std::ostream& warnings) {
  const std::string name = InstanceName(program_path);
  const CommandLine line = ParseCommandLine(command_line);
  const Switches& switches = line.switches;
  if (!line.unknown.empty()) {
    warnings << "msgdesk: unknown switch \"" << line.unknown << "\" ignored; starting normally\n";
  }

  // Pop-now goes out before the single-instance test; with no instance
  // running nobody hears it and this process starts normally.
  if (switches.popnow) platform::SendInstanceRequest(name, kPopNowRequest, std::chrono::milliseconds(0));

  // Exit with no instance running ends at once and leaves nothing behind,
  // not even the lock file.
  if (switches.exit && !platform::IsInstanceRunning(name)) return 0;

  platform::InstanceLock lock;
  const platform::InstanceLockStatus status = lock.Acquire(name);
  if (status == platform::InstanceLockStatus::HeldElsewhere) {
    Forward(name, switches);  // no switch: ends silently
    return 0;
  }
  if (status == platform::InstanceLockStatus::Failed) {
    warnings << "msgdesk: the single-instance lock cannot be used; running without it\n";
  }
  if (switches.exit) return 0;  // the instance ended between the probe and the lock

  platform::InstanceListener listener;
  if (!listener.Listen(name)) {
    warnings << "msgdesk: cannot listen for the requests of later starts\n";
  }
  return window.Run(switches.view, listener);
}

}  // namespace orn::shell
