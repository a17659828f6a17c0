#include "msgdesk/desktop/tray_icon.h"

#include <QCursor>

#include "msgdesk/desktop/artwork.h"
#include "msgdesk/shell/tray_clicks.h"

namespace orn::desktop {
namespace {

// The text cut to at most limit characters.
QString Limited(const std::string& text, size_t limit) {
  return QString::fromStdString(text).left(static_cast<qsizetype>(limit));
}

}  // namespace

DesktopTray::DesktopTray(std::function<void(uint32_t)> on_event) : on_event_(std::move(on_event)) {
  icon_.setObjectName(QStringLiteral("tray"));
  connect(&icon_, &QSystemTrayIcon::activated, this, &DesktopTray::OnActivated);
  connect(&icon_, &QSystemTrayIcon::messageClicked, this,
          [this] { Report(static_cast<uint32_t>(shell::TrayEvent::BalloonClicked)); });
}

bool DesktopTray::Available() { return QSystemTrayIcon::isSystemTrayAvailable(); }

void DesktopTray::Add() {
  if (icon_.icon().isNull()) icon_.setIcon(ArtworkIcon(QStringLiteral("PLMR1")));
  icon_.show();
}

void DesktopTray::Delete() { icon_.hide(); }

void DesktopTray::SetIcon(shell::TrayImage image) {
  icon_.setIcon(ArtworkIcon(QString::fromLatin1(shell::ResourceName(image))));
}

void DesktopTray::SetTip(const std::string& tip) { icon_.setToolTip(Limited(tip, shell::kTrayTipLimit)); }

void DesktopTray::ShowBalloon(const std::string& title, const std::string& text) {
  if (text.empty()) return;
  icon_.showMessage(Limited(title, shell::kBalloonTitleLimit), Limited(text, shell::kBalloonTextLimit),
                    QSystemTrayIcon::Information, kBalloonMilliseconds);
}

void DesktopTray::OnActivated(QSystemTrayIcon::ActivationReason reason) {
  switch (reason) {
    case QSystemTrayIcon::Trigger:
      Report(static_cast<uint32_t>(shell::TrayEvent::LeftButtonUp));
      break;
    case QSystemTrayIcon::DoubleClick:
      Report(static_cast<uint32_t>(shell::TrayEvent::LeftDoubleClick));
      break;
    case QSystemTrayIcon::Context:
      Report(static_cast<uint32_t>(shell::TrayEvent::RightButtonUp));
      break;
    default:
      break;
  }
}

void DesktopTray::Report(uint32_t event) {
  last_event_position_ = QCursor::pos();
  on_event_(event);
}

}  // namespace orn::desktop
