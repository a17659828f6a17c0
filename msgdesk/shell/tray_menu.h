// The menus of the Message Center as models: the tray menu (launch entries
// from the registry, View, the balloon switch, Exit) and the window's own
// menu (the about command). The desktop module draws them; the command id
// of the chosen item, never its label, decides what happens.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "msgdesk/store/message_store.h"
#include "msgdesk/texts/interface_texts.h"

namespace orn::shell {

// Command ids.
inline constexpr int kViewCommand = 1113;
inline constexpr int kHideBubbleCommand = 137;
inline constexpr int kExitCommand = 102;
inline constexpr int kAboutCommand = 16;
inline constexpr int kLaunchPellarCommand = 1110;
inline constexpr int kLaunchLinkwellCommand = 1111;
inline constexpr int kLaunchProjectelCommand = 1112;
// Drawn in the bold face.
inline constexpr int kBoldCommand = 2311;

inline constexpr const char* kLaunchesKey = "SOFTWARE\\ORN\\Messaging\\Launches";

struct MenuItem {
  int id = 0;  // 0 for a separator
  std::string label;
  bool checked = false;
  bool separator() const { return id == 0 && label.empty(); }
};
using MenuModel = std::vector<MenuItem>;

// Answers whether the product of a launch entry's parameter is installed.
using VerifyProduct = std::function<bool(std::string_view product)>;

// The launch entries of the Launches key (HKEY_LOCAL_MACHINE), numbered from
// 1 until the first missing "Launch%iText"; an entry is offered when Verify
// answers true for its "Launch%iParam". A key that does not open logs
// "faled to get launches from registry" (when log is set) and offers none.
MenuModel ReadLaunchEntries(const VerifyProduct& verify, const store::LogSink& log);

// The tray menu: the launch entries and a separator when there are any,
// then View, the balloon switch (checked while the balloon is hidden), a
// separator and Exit.
MenuModel BuildTrayMenu(MenuModel launch_entries, const texts::InterfaceTexts& texts,
                        bool bubble_hidden);

// The window's own menu: the about command with the "abouttext" label.
MenuModel BuildWindowMenu(const texts::InterfaceTexts& texts);

// The product text that the launcher program gets for a launch command
// ("'Pellar'" for 1110, "'ORN Linkwell'" for 1111, "'Projectel'" for 1112);
// nothing for any other id.
std::optional<std::string> LaunchProductOf(int command_id);

}  // namespace orn::shell
