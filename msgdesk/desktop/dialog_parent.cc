/*
 * Keeps one hidden widget per process as the dialogs' parent, placed over the main window's
 * rectangle or centred on the screen, and builds the status dialog on it.
 */
#include "msgdesk/desktop/dialog_parent.h"

#include <QGuiApplication>
#include <QScreen>

#include "msgdesk/desktop/artwork.h"
#include "msgdesk/sync/widgets/status_dialog.h"

namespace orn::desktop {
namespace {

void Place(QWidget* widget, const shell::WindowRect& rect) {
  QRect area(rect.x, rect.y, rect.width, rect.height);
  if (!rect.positioned) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no primary screen, the centre of a 1024 by 768 area at the origin is used.
    const QRect screen_area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    area.moveCenter(screen_area.center());
  }
  widget->setGeometry(area);
}

}  // namespace

QWidget* DialogParent() {
  // A static local, so the widget is made once, at the first call.
  static QWidget* parent = [] {
    auto* widget = new QWidget;  // lives as long as the application
    widget->setObjectName(QStringLiteral("dialog_parent"));
    widget->setWindowIcon(ArtworkIcon(QStringLiteral("PLMR1")));
    Place(widget, shell::kInitialWindowRect);
    return widget;
  }();
  return parent;
}

void PlaceDialogParent(const shell::WindowRect& rect) { Place(DialogParent(), rect); }

std::unique_ptr<sync::StatusWindow> MakeStatusDialog() { return std::make_unique<sync::StatusDialog>(DialogParent()); }

}  // namespace orn::desktop
