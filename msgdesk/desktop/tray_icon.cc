/*
 * Shows one tray icon either as a StatusNotifierItem published for a modern tray or as a
 * QSystemTrayIcon in the old-style tray, and the TrayKindTracker decides which. Add publishes the
 * item once, and Place then shows or hides the old-style icon by the tracker's kind; Refresh
 * reports the description line when it changes. SetIcon and SetTip keep icon_ and tip_ and push
 * them to whichever of the two objects exists. Clicks from either tray go through Report, which
 * records the position first. The menu choice and the press-reported call are deferred with a
 * zero-delay timer so they run after the current toolkit or host call returns.
 */
#include "msgdesk/desktop/tray_icon.h"

#include <QBuffer>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QTimer>

#include "msgdesk/desktop/artwork.h"
#include "msgdesk/shell/tray_clicks.h"

namespace orn::desktop {
namespace {

constexpr const char* kItemId = "msgdesk";
// The sizes a modern tray picks from.
constexpr int kItemSizes[] = {16, 22, 24, 32, 48, 64};

// The text cut to at most limit characters.
QString Limited(const std::string& text, size_t limit) {
  // The cut is made after conversion from UTF-8, so the limit counts QString units rather than
  // bytes. A 200-character tip of 'x' comes out as 127 characters with kTrayTipLimit.
  return QString::fromStdString(text).left(static_cast<qsizetype>(limit));
}

// Renders the icon once per size in kItemSizes at ratio 1.0 and flattens each image row by row,
// top to bottom. Width and height come from the image itself, so a pixmap smaller than the size
// asked for is described as it is.
std::vector<platform::IconPixels> ItemPixels(const QIcon& icon) {
  std::vector<platform::IconPixels> sizes;
  for (int size : kItemSizes) {
    // ARGB32 makes every scanline a run of 32-bit QRgb values, which the reinterpret_cast below
    // relies on.
    const QImage image = icon.pixmap(QSize(size, size), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
    platform::IconPixels pixels{image.width(), image.height(), {}};
    pixels.argb.reserve(static_cast<size_t>(image.width()) * static_cast<size_t>(image.height()));
    for (int y = 0; y < image.height(); ++y) {
      // Only width pixels are taken from each line, never the line's full byte length, so any
      // padding at the end of a line stays out of argb.
      const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      pixels.argb.insert(pixels.argb.end(), line, line + image.width());
    }
    sizes.push_back(std::move(pixels));
  }
  return sizes;
}

// The menu's entries with the commands' images.
std::vector<platform::TrayMenuEntry> MenuEntries(const shell::MenuModel& model) {
  std::vector<platform::TrayMenuEntry> entries;
  for (const shell::MenuItem& item : model) {
    platform::TrayMenuEntry entry{item.id, item.label, item.separator(), item.checked, {}};
    // Commands without artwork give a null pixmap, and their entry keeps an empty image.
    const QPixmap image = CommandImage(item.id);
    if (!image.isNull()) {
      QByteArray png;
      QBuffer buffer(&png);
      // The image is encoded as PNG into memory, and its bytes are copied into the entry for the
      // host to draw.
      buffer.open(QIODevice::WriteOnly);
      image.save(&buffer, "PNG");
      entry.image.assign(png.begin(), png.end());
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

// The position a modern tray gave, or the mouse's when it gave none.
QPoint HostPosition(int x, int y) { return x == 0 && y == 0 ? QCursor::pos() : QPoint(x, y); }

}  // namespace

// x11 goes to the tracker, which can only choose the old-style tray when it is true.
DesktopTray::DesktopTray(Events events, bool x11) : events_(std::move(events)), tracker_(x11) {}

DesktopTray::~DesktopTray() = default;

// "xcb" is the name of Qt's X11 platform plugin.
bool DesktopTray::ShowsOnX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

QSystemTrayIcon& DesktopTray::old_style_icon() {
  // Made only while no modern tray runs: the toolkit decides once, when its
  // first tray icon is made, whether its icons go to a modern tray, and ours
  // must stay old-style.
  if (!old_style_) {
    old_style_ = std::make_unique<QSystemTrayIcon>();
    old_style_->setObjectName(QStringLiteral("tray"));
    old_style_->setIcon(icon_);
    old_style_->setToolTip(Limited(tip_, shell::kTrayTipLimit));
    // The old-style tray gives no position, so the cursor's position is used. Middle clicks and
    // unknown reasons are ignored, so Trigger, DoubleClick and Context are the only reasons that
    // report anything.
    connect(old_style_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
      switch (reason) {
        case QSystemTrayIcon::Trigger:
          Report(static_cast<uint32_t>(shell::TrayEvent::LeftButtonUp), QCursor::pos());
          break;
        case QSystemTrayIcon::DoubleClick:
          Report(static_cast<uint32_t>(shell::TrayEvent::LeftDoubleClick), QCursor::pos());
          break;
        case QSystemTrayIcon::Context:
          Report(static_cast<uint32_t>(shell::TrayEvent::RightButtonUp), QCursor::pos());
          break;
        default:
          break;
      }
    });
    connect(old_style_.get(), &QSystemTrayIcon::messageClicked, this, [this] {
      Report(static_cast<uint32_t>(shell::TrayEvent::BalloonClicked), QCursor::pos());
      // The toolkit reports the rest of the same press (a click on the icon
      // under the balloon) before this runs.
      QTimer::singleShot(0, this, [this] {
        if (events_.press_reported) events_.press_reported();
      });
    });
  }
  return *old_style_;
}

// report builds, for one event, a callback that takes the host's position. The fields are, in
// order: the host coming or going, activate, context menu, the menu entries, and the chosen
// command.
platform::StatusNotifierItem::Listener DesktopTray::ItemListener() {
  auto report = [this](shell::TrayEvent event) {
    return [this, event](int x, int y) { Report(static_cast<uint32_t>(event), HostPosition(x, y)); };
  };
  return {[this](bool hosted) { OnModernTray(hosted); }, report(shell::TrayEvent::PrimaryActivation),
          report(shell::TrayEvent::ContextRequest),
          [this] { return events_.menu ? MenuEntries(events_.menu()) : std::vector<platform::TrayMenuEntry>(); },
          [this](int32_t command) {
            // The host waits for the answer to its event: the command (which
            // may ask a question) runs after it.
            QTimer::singleShot(0, this, [this, command] {
              if (events_.menu_chosen) events_.menu_chosen(command);
            });
          }};
}

void DesktopTray::Add(const std::string& title) {
  added_ = true;
  // PLMR1 is the default icon, used only when SetIcon has not set one before Add.
  if (icon_.isNull()) icon_ = ArtworkIcon(QStringLiteral("PLMR1"));
  if (!item_) {
    // The item is published only once and kept until Delete, so calling Add again only places the
    // icon again.
    item_ = platform::PublishStatusNotifierItem(kItemId, title, ItemListener());
    UpdateItem();
  }
  // When publishing failed, item_ is null and the tray counts as not hosted.
  tracker_.OnModernTray(item_ && item_->hosted());
  Place();
}

void DesktopTray::Delete() {
  added_ = false;
  item_.reset();
  // The old-style icon is hidden but kept, so the toolkit's first-icon decision is never made a
  // second time.
  if (old_style_) old_style_->hide();
}

void DesktopTray::OnModernTray(bool hosted) {
  tracker_.OnModernTray(hosted);
  Place();
}

// Availability is checked again only while the tracker says old-style. That tray counts as present
// only once our icon exists and the system tray is available.
void DesktopTray::Refresh() {
  if (tracker_.kind() == shell::TrayKind::OldStyle) {
    tracker_.OnOldStyleTray(old_style_ && QSystemTrayIcon::isSystemTrayAvailable());
  }
  if (!added_) return;
  const std::string description = tracker_.Description();
  // The tick calls this repeatedly, and the comparison makes each change of place report one line
  // only.
  if (description != described_) {
    described_ = description;
    if (events_.report) events_.report(description);
  }
}

void DesktopTray::Place() {
  if (!added_) return;
  if (tracker_.kind() == shell::TrayKind::OldStyle) {
    // old_style_icon() creates the icon on demand, and only here, when the kind is old-style.
    old_style_icon().show();
  } else if (old_style_) {
    old_style_->hide();
  }
  Refresh();
}

void DesktopTray::UpdateItem() {
  if (!item_) return;
  item_->SetIcon(ItemPixels(icon_));
  // The tip's first line is its title; the rest is the text below it.
  const size_t line_end = tip_.find('\n');
  // A tip of "Title\nmore" gives the title "Title" and the text "more". A tip with no newline
  // becomes the whole title with an empty text.
  item_->SetToolTip(tip_.substr(0, line_end), line_end == std::string::npos ? "" : tip_.substr(line_end + 1));
}

void DesktopTray::SetIcon(shell::TrayImage image) {
  icon_ = ArtworkIcon(QString::fromLatin1(shell::ResourceName(image)));
  if (old_style_) old_style_->setIcon(icon_);
  UpdateItem();
}

void DesktopTray::SetTip(const std::string& tip) {
  // The tip is stored already cut, so both trays get the same text.
  tip_ = Limited(tip, shell::kTrayTipLimit).toStdString();
  if (old_style_) old_style_->setToolTip(QString::fromStdString(tip_));
  UpdateItem();
}

bool DesktopTray::CanShowBalloon() {
  // Refreshing first means a tray that came or went since the last tick is taken into account.
  // Only the old-style tray shows balloons.
  Refresh();
  return added_ && tracker_.kind() == shell::TrayKind::OldStyle && tracker_.shown();
}

void DesktopTray::ShowBalloon(const std::string& title, const std::string& text) {
  // An empty text, or no old-style icon yet, shows nothing.
  if (text.empty() || !old_style_) return;
  old_style_->showMessage(Limited(title, shell::kBalloonTitleLimit), Limited(text, shell::kBalloonTextLimit),
                          QSystemTrayIcon::Information, kBalloonMilliseconds);
}

void DesktopTray::Report(uint32_t event, QPoint position) {
  // The position is stored before the callback runs, so a menu that the callback opens appears at
  // this place.
  last_event_position_ = position;
  if (events_.tray_event) events_.tray_event(event);
}

}  // namespace orn::desktop
