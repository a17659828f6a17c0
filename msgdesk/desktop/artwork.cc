/*
 * Draws artwork from compiled-in SVG resources. Icons go straight to the toolkit's SVG icon
 * engine. The banner and command images are rendered into pixmaps at a given device pixel ratio.
 * Each command image is one 16-pixel cell of a horizontal strip, chosen by the command's index in
 * that strip's array.
 */
#include "msgdesk/desktop/artwork.h"

#include <QPainter>
#include <QSvgRenderer>

#include <array>
#include <span>

namespace orn::desktop {
namespace {

// The commands of each strip, in the order of their cells.
constexpr std::array<int, 31> kToolbar191 = {1110, 1111, 1112, 1113, 137,  1109, 1120, 1121, 1124, 1125, 1126,
                                             1115, 1117, 1122, 1123, 1119, 1118, 1154, 1150, 2350, 2351, 1151,
                                             1153, 1152, 1127, 1129, 1130, 1131, 2319, 1155, 1132};
constexpr std::array<int, 6> kToolbar192 = {2318, 2311, 2317, 2316, 2315, 2314};
constexpr int kCell = 16;

// The SVG drawn at size (in device-independent pixels) for the ratio.
QPixmap Render(const QString& resource, QSize size, qreal device_pixel_ratio, QRectF source = {}) {
  QSvgRenderer renderer(resource);
  // An unreadable resource gives a null pixmap, which callers treat as no image.
  if (!renderer.isValid()) return {};
  if (!source.isNull()) renderer.setViewBox(source);
  // The pixmap is sized in device pixels. At ratio 2, a 16 by 16 cell becomes 32 by 32;
  // setDevicePixelRatio then lays it out at 16 by 16 again.
  QPixmap pixmap(size * device_pixel_ratio);
  pixmap.fill(Qt::transparent);
  {
    QPainter painter(&pixmap);
    renderer.render(&painter);
  }
  pixmap.setDevicePixelRatio(device_pixel_ratio);
  return pixmap;
}

// Example: command 1112 is at index 2 in kToolbar191, so the view box is x 32 to 48. A command not
// in the array gives a null pixmap.
QPixmap StripCell(const QString& resource, std::span<const int> commands, int command_id, qreal device_pixel_ratio) {
  for (size_t i = 0; i < commands.size(); ++i) {
    if (commands[i] == command_id) {
      return Render(resource, QSize(kCell, kCell), device_pixel_ratio,
                    QRectF(static_cast<qreal>(i) * kCell, 0, kCell, kCell));
    }
  }
  return {};
}

}  // namespace

QIcon ArtworkIcon(const QString& name) {
  // Only these two names have icons; any other name gives a null icon.
  if (name != QLatin1String("PLMR1") && name != QLatin1String("MESS")) return {};
  // The toolkit's SVG icon engine draws (and keeps) only the sizes shown.
  return QIcon(QStringLiteral(":/artwork/%1.svg").arg(name));
}

QPixmap MenuBanner(qreal device_pixel_ratio) {
  return Render(QStringLiteral(":/artwork/VERT.svg"), QSize(24, 400), device_pixel_ratio);
}

// Toolbar 192 is searched first and 191 only if nothing is found; a command in neither gives a
// null pixmap.
QPixmap CommandImage(int command_id, qreal device_pixel_ratio) {
  QPixmap image = StripCell(QStringLiteral(":/artwork/toolbar192.svg"), kToolbar192, command_id, device_pixel_ratio);
  if (image.isNull()) {
    image = StripCell(QStringLiteral(":/artwork/toolbar191.svg"), kToolbar191, command_id, device_pixel_ratio);
  }
  return image;
}

}  // namespace orn::desktop
