/*
 * Builds a QMenu from a menu model. The left content margin is widened by kBannerIndent. After the
 * menu's normal painting, the banner is painted over that margin. Each action carries its command
 * id as data, and Choose returns it.
 */
#include "msgdesk/desktop/banner_menu.h"

#include <QAction>
#include <QPainter>
#include <QStyle>

#include "msgdesk/desktop/artwork.h"

namespace orn::desktop {

BannerMenu::BannerMenu(const shell::MenuModel& model, QWidget* parent)
    : QMenu(parent), banner_(MenuBanner(devicePixelRatioF())) {
  setObjectName(QStringLiteral("menu"));
  QMargins margins = contentsMargins();
  margins.setLeft(margins.left() + kBannerIndent);
  setContentsMargins(margins);
  // Separators in the model become menu separators. Other items are made checkable only when
  // checked. They get their command image if one exists, and kBoldCommand is shown in bold.
  for (const shell::MenuItem& item : model) {
    if (item.separator()) {
      addSeparator();
      continue;
    }
    QAction* action = addAction(QString::fromStdString(item.label));
    action->setObjectName(QString::number(item.id));
    action->setData(item.id);
    if (item.checked) {
      action->setCheckable(true);
      action->setChecked(true);
    }
    QPixmap image = CommandImage(item.id, devicePixelRatioF());
    if (!image.isNull()) action->setIcon(QIcon(image));
    if (item.id == shell::kBoldCommand) {
      QFont bold = font();
      bold.setWeight(QFont::Bold);
      action->setFont(bold);
    }
  }
}

int BannerMenu::Choose(const QPoint& position) {
  QAction* chosen = exec(position);
  // exec gives null when the menu is dismissed, and Choose then returns 0.
  return chosen ? chosen->data().toInt() : 0;
}

void BannerMenu::paintEvent(QPaintEvent* event) {
  QMenu::paintEvent(event);
  const QList<QAction*> items = actions();
  // The item height is taken from the first action that is not a separator. When every action is a
  // separator, the font height is used instead.
  int item_height = fontMetrics().height();
  for (QAction* action : items) {
    if (!action->isSeparator()) {
      item_height = actionGeometry(action).height();
      break;
    }
  }
  QPainter painter(this);
  // The banner covers ten item heights, but never more than its own logical height. Items 22
  // pixels tall give 220; items 45 tall would give 450, which is capped at 400.
  const int shown_height = std::min(kBannerItemHeights * item_height,
                                    static_cast<int>(banner_.height() / banner_.devicePixelRatio()));
  const int left = style()->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, this);
  // The banner's source is counted in its own pixels, the target in the
  // widget's.
  const qreal ratio = banner_.devicePixelRatio();
  // The source rectangle is counted in the banner's device pixels: at ratio 2, the 23-pixel width
  // reads 46 source pixels.
  painter.drawPixmap(QRectF(left, left, kBannerShownWidth, shown_height), banner_,
                     QRectF(0, 0, kBannerShownWidth * ratio, shown_height * ratio));
}

}  // namespace orn::desktop
