// The program's item in a modern tray (on this OS a freedesktop
// StatusNotifierItem on the session bus). The item registers with the
// session's status-notifier watcher whenever one runs, again after a
// watcher restarts, and reports whether a host (the tray that draws the
// items) is there to show it. The host tells what the person asked for:
// the primary activation (usually a left click) and the context menu
// (usually a right click), with the place on the screen when it knows one.
//
// The session-bus implementation needs the program's Qt event loop.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orn::platform {

// One size of an icon: width x height pixels, each 0xAARRGGBB (not
// premultiplied), row by row.
struct IconPixels {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> argb;
};

// One entry of the item's menu.
struct TrayMenuEntry {
  int32_t command = 0;  // reported back when chosen
  std::string label;    // plain text
  bool separator = false;
  bool checked = false;        // shown with a check mark
  std::vector<uint8_t> image;  // a PNG image, or none
};

class StatusNotifierItem {
 public:
  struct Listener {
    // A host started showing the item (true) or none shows it any more.
    std::function<void(bool hosted)> hosted_changed;
    // The primary activation and the context-menu request; x and y are
    // screen coordinates, 0 and 0 when the host does not know them.
    std::function<void(int x, int y)> activate;
    std::function<void(int x, int y)> context_menu;
    // The menu's entries as they are now; asked each time a host is about
    // to show the menu.
    std::function<std::vector<TrayMenuEntry>()> menu;
    // The command of the entry the person chose in the host's menu.
    std::function<void(int32_t command)> menu_chosen;
  };

  virtual ~StatusNotifierItem() = default;
  // Whether a host shows the item now.
  virtual bool hosted() const = 0;
  virtual void SetIcon(const std::vector<IconPixels>& sizes) = 0;
  // The tip: a title line and a text below it (both plain text).
  virtual void SetToolTip(const std::string& title, const std::string& text) = 0;
};

// Publishes the item on the session bus with this id (the program's name)
// and title; null without a session bus.
std::unique_ptr<StatusNotifierItem> PublishStatusNotifierItem(const std::string& id, const std::string& title,
                                                              StatusNotifierItem::Listener listener);

}  // namespace orn::platform
