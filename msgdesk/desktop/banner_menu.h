// The Message Center's popup menus as the user sees them: the banner "VERT"
// along the left edge, each command's image beside it, command 2311 in
// bold. Built from a menu model; the chosen command id comes back.
#pragma once

#include <QMenu>
#include <QPixmap>

#include "msgdesk/shell/tray_menu.h"

namespace orn::desktop {

class BannerMenu : public QMenu {
 public:
  explicit BannerMenu(const shell::MenuModel& model, QWidget* parent = nullptr);

  // Shows the menu at the global position and waits for the choice; 0 when
  // the user chose nothing.
  int Choose(const QPoint& position);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap banner_;
};

// Items are drawn this much further right, leaving room for the banner.
inline constexpr int kBannerIndent = 25;
// Of the banner, this many pixels are shown: its width, and ten item heights.
inline constexpr int kBannerShownWidth = 23;
inline constexpr int kBannerItemHeights = 10;

}  // namespace orn::desktop
