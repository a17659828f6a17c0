// Fonts and dialog units as the dialog templates give them: a font by face,
// cell height and average character width (in pixels), and positions in
// dialog units of the dialog's font.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>

namespace orn::solution {

// A font whose lines are `height` pixels high and whose characters are about
// `width` pixels wide on average.
QFont LogicalFont(const QString& face, int height, int width, QFont::Weight weight, bool underline = false);

// The template font of a dialog: points of a face.
QFont TemplateFont(const QString& face, int points);

// A rectangle in dialog units of the font, in pixels.
QRect DialogUnitsToPixels(const QFont& font, int x, int y, int width, int height);

}  // namespace orn::solution
