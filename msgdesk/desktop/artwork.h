// The Message Center's own artwork, kept as SVG in msgdesk/res/artwork and
// compiled into the programs: the icons "PLMR1" and "MESS", the menu banner
// "VERT" and the command images of toolbars 191 and 192.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace orn::desktop {

// The icon by resource name ("PLMR1", "MESS"); a null icon for other names.
QIcon ArtworkIcon(const QString& name);
// The banner, 24 by 400 pixels.
QPixmap MenuBanner();
// The 16 by 16 image of a command from toolbar 191 or 192; null when the
// command has none.
QPixmap CommandImage(int command_id);

}  // namespace orn::desktop
