#include "solution/widgets/dialog_fonts.h"

#include <QFontMetrics>

namespace orn::solution {
namespace {

// The system's base unit: the average width of the letters A-Z and a-z.
double AverageCharWidth(const QFontMetrics& metrics) {
  return metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52.0;
}

}  // namespace

QFont LogicalFont(const QString& face, int height, int width, QFont::Weight weight, bool underline) {
  QFont font(face);
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(height);
  font.setWeight(weight);
  font.setUnderline(underline);
  // Shrink the glyph size until the line height fits, then narrow the
  // characters to the asked average width.
  for (int pixels = height; pixels > 4 && QFontMetrics(font).height() > height; --pixels) font.setPixelSize(pixels);
  double natural = AverageCharWidth(QFontMetrics(font));
  if (width > 0 && natural > 0) font.setStretch(qBound(50, static_cast<int>(100.0 * width / natural + 0.5), 150));
  return font;
}

QFont TemplateFont(const QString& face, int points) {
  QFont font(face);
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(points);
  return font;
}

QRect DialogUnitsToPixels(const QFont& font, int x, int y, int width, int height) {
  QFontMetrics metrics(font);
  const double base_x = AverageCharWidth(metrics);
  const double base_y = metrics.height();
  auto horizontal = [&](int units) { return static_cast<int>(units * base_x / 4.0 + 0.5); };
  auto vertical = [&](int units) { return static_cast<int>(units * base_y / 8.0 + 0.5); };
  return QRect(horizontal(x), vertical(y), horizontal(width), vertical(height));
}

}  // namespace orn::solution
