#include "msgdesk/shell/tray_menu.h"

#include <cctype>

#include "platform/registry.h"
#include "platform/setting_reads.h"

namespace orn::shell {
namespace {

// Each launch value is read into a buffer of this size.
constexpr size_t kLaunchValueBuffer = 1028;

std::string Numbered(const char* prefix, int n, const char* suffix = "") {
  return prefix + std::to_string(n) + suffix;
}

// The leading decimal digits of text as a number (0 without any), as the
// menu's command id is read.
int LeadingNumber(std::string_view text) {
  long value = 0;
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > 0xFFFF) return 0;  // not a menu command id
  }
  return static_cast<int>(value);
}

}  // namespace

MenuModel ReadLaunchEntries(const VerifyProduct& verify, const store::LogSink& log) {
  MenuModel entries;
  const platform::RegistryKey key = platform::OpenSettingsKey(platform::Hive::LocalMachine, kLaunchesKey);
  if (!key.IsOpen()) {
    if (log) log("faled to get launches from registry");
    return entries;
  }
  for (int n = 1;; ++n) {
    std::string label;
    if (key.ReadString(Numbered("Launch", n, "Text"), kLaunchValueBuffer, &label) !=
        platform::RegStatus::Ok) {
      break;
    }
    // An entry without a parameter or an id reads them as empty.
    if (!verify(key.StringOr(Numbered("Launch", n, "Param"), kLaunchValueBuffer))) continue;
    const std::string id = key.StringOr(Numbered("ID", n), kLaunchValueBuffer);
    entries.push_back({LeadingNumber(id), std::move(label), false});
  }
  return entries;
}

MenuModel BuildTrayMenu(MenuModel launch_entries, const texts::InterfaceTexts& texts,
                        bool bubble_hidden) {
  MenuModel menu = std::move(launch_entries);
  if (!menu.empty()) menu.push_back({});
  menu.push_back({kViewCommand, texts.Get("View"), false});
  menu.push_back({kHideBubbleCommand, texts.Get("SettingsHideBubble"), bubble_hidden});
  menu.push_back({});
  menu.push_back({kExitCommand, texts.Get("MenuExit"), false});
  return menu;
}

MenuModel BuildWindowMenu(const texts::InterfaceTexts& texts) {
  return {{kAboutCommand, texts.Get("abouttext"), false}};
}

std::optional<std::string> LaunchProductOf(int command_id) {
  switch (command_id) {
    case kLaunchPellarCommand: return "'Pellar'";
    case kLaunchLinkwellCommand: return "'ORN Linkwell'";
    case kLaunchProjectelCommand: return "'Projectel'";
    default: return std::nullopt;
  }
}

}  // namespace orn::shell
