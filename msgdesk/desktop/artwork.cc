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

QPixmap Render(const QString& resource, QSize size, QRectF source = {}) {
  QSvgRenderer renderer(resource);
  if (!renderer.isValid()) return {};
  if (!source.isNull()) renderer.setViewBox(source);
  QPixmap pixmap(size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  renderer.render(&painter);
  return pixmap;
}

QPixmap StripCell(const QString& resource, std::span<const int> commands, int command_id) {
  for (size_t i = 0; i < commands.size(); ++i) {
    if (commands[i] == command_id) {
      return Render(resource, QSize(kCell, kCell), QRectF(static_cast<qreal>(i) * kCell, 0, kCell, kCell));
    }
  }
  return {};
}

}  // namespace

QIcon ArtworkIcon(const QString& name) {
  if (name != QLatin1String("PLMR1") && name != QLatin1String("MESS")) return {};
  const QString resource = QStringLiteral(":/artwork/%1.svg").arg(name);
  QIcon icon;
  for (int size : {16, 32, 48}) icon.addPixmap(Render(resource, QSize(size, size)));
  return icon;
}

QPixmap MenuBanner() { return Render(QStringLiteral(":/artwork/VERT.svg"), QSize(24, 400)); }

QPixmap CommandImage(int command_id) {
  QPixmap image = StripCell(QStringLiteral(":/artwork/toolbar192.svg"), kToolbar192, command_id);
  if (image.isNull()) image = StripCell(QStringLiteral(":/artwork/toolbar191.svg"), kToolbar191, command_id);
  return image;
}

}  // namespace orn::desktop
