// The Message Center's own artwork, kept as SVG in msgdesk/res/artwork and
// compiled into the programs: the icons "PLMR1" and "MESS", the menu banner
// "VERT" and the command images of toolbars 191 and 192.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace orn::desktop {

// The icon by resource name ("PLMR1", "MESS"), drawn from its SVG at
// whatever size and scale it is shown; a null icon for other names.
QIcon ArtworkIcon(const QString& name);
// The banner, 24 by 400 pixels, drawn for a screen with this device pixel
// ratio (so it stays sharp at 2x).
QPixmap MenuBanner(qreal device_pixel_ratio = 1.0);
// The 16 by 16 image of a command from toolbar 191 or 192, drawn for the
// device pixel ratio; null when the command has none.
QPixmap CommandImage(int command_id, qreal device_pixel_ratio = 1.0);

}  // namespace orn::desktop
