/*
 * Prefers the notification server even when a tray balloon is also available, then the balloon,
 * and otherwise answers None.
 */
#include "msgdesk/shell/announcement.h"

namespace orn::shell {

AnnouncementPath ChooseAnnouncementPath(bool notification_server, bool tray_balloon) {
  if (notification_server) return AnnouncementPath::NotificationServer;
  if (tray_balloon) return AnnouncementPath::TrayBalloon;
  return AnnouncementPath::None;
}

}  // namespace orn::shell
