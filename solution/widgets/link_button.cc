/*
 * Paints the dialog's link buttons by hand instead of as plain push buttons. LinkButton draws its
 * optional bitmap and then its text in colour_. It sizes itself through the virtual FittedSize
 * each time SetLinkText runs, which lets HyperlinkButton measure its text alone. LinkFont
 * underlines only while the button is enabled, so both sizing and painting follow the enabled
 * state. CloseLink paints white centred text for the banner.
 */
#include "solution/widgets/link_button.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyleOptionFocusRect>

#include "solution/core/alert_dialog_controller.h"
#include "solution/widgets/dialog_fonts.h"

namespace orn::solution {
namespace {

constexpr int kBitmapGap = 4;

}  // namespace

LinkButton::LinkButton(QWidget* parent)
    : QPushButton(parent), colour_(kLinkColour.red, kLinkColour.green, kLinkColour.blue) {
  setCursor(Qt::PointingHandCursor);
  setFlat(true);
}

void LinkButton::SetBitmap(const QPixmap& bitmap, QSize size) {
  bitmap_ = bitmap;
  bitmap_size_ = size;
}

void LinkButton::SetFonts(const QFont& normal) { setFont(normal); }

void LinkButton::SetLinkText(const QString& text) {
  setText(text);
  resize(FittedSize());
}

QFont LinkButton::LinkFont() const {
  QFont link = font();
  link.setUnderline(isEnabled());
  return link;
}

QSize LinkButton::FittedSize() const {
  QFontMetrics metrics(LinkFont());
  // With a 20 x 20 bitmap, text 80 pixels wide and a line height of 15, the button is 20 + 4 + 80
  // + 4 = 108 wide and max(19, 20) = 20 high.
  int bitmap_width = bitmap_.isNull() ? 0 : bitmap_size_.width() + kBitmapGap;
  int height = std::max(metrics.height() + 4, bitmap_.isNull() ? 0 : bitmap_size_.height());
  return QSize(bitmap_width + metrics.horizontalAdvance(text()) + 4, height);
}

void LinkButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  int x = 0;
  if (!bitmap_.isNull()) {
    painter.drawPixmap(QRect(QPoint(0, (height() - bitmap_size_.height()) / 2), bitmap_size_), bitmap_);
    x = bitmap_size_.width() + kBitmapGap;
  }
  painter.setFont(LinkFont());
  painter.setPen(isEnabled() ? colour_ : palette().color(QPalette::Disabled, QPalette::Text));
  QRect text_area(x, 0, width() - x, height());
  QRect drawn = painter.boundingRect(text_area, Qt::AlignLeft | Qt::AlignVCenter, text());
  painter.drawText(text_area, Qt::AlignLeft | Qt::AlignVCenter, text());
  if (hasFocus()) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    // The focus frame hugs the measured text, one pixel wider on each side, rather than the whole
    // button.
    focus.rect = drawn.adjusted(-1, 0, 1, 0);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
  }
}

HyperlinkButton::HyperlinkButton(QWidget* parent) : LinkButton(parent) {}

void HyperlinkButton::SetUp(const QString& caption, const QString& target, const QFont& font, const QColor& colour) {
  target_ = target;
  // Colour and font are set before SetLinkText, so the fitted size is measured with the new font.
  SetColour(colour);
  setFont(font);
  SetLinkText(caption);
}

QSize HyperlinkButton::FittedSize() const {
  QFontMetrics metrics(LinkFont());
  return QSize(metrics.horizontalAdvance(text()) + 4, metrics.height() + 4);
}

CloseLink::CloseLink(const QString& text, QWidget* parent) : QPushButton(text, parent) {
  setCursor(Qt::PointingHandCursor);
  setFlat(true);
  // Translucent, so the banner's bitmaps show behind the white text.
  setAttribute(Qt::WA_TranslucentBackground);
  // A 12-pixel-high underlined font of the inherited family; the button is sized once here, to the
  // text width plus 6.
  QFont link = LogicalFont(font().family(), 12, 0, QFont::Normal, /*underline=*/true);
  link.setStyleStrategy(QFont::PreferAntialias);
  setFont(link);
  QFontMetrics metrics(link);
  resize(metrics.horizontalAdvance(text) + 6, metrics.height() + 4);
}

void CloseLink::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(font());
  painter.setPen(Qt::white);
  painter.drawText(rect(), Qt::AlignCenter, text());
  if (hasFocus()) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = rect().adjusted(1, 1, -1, -1);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
  }
}

}  // namespace orn::solution
