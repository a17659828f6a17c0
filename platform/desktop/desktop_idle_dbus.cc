// The session's idle services on the session bus: GNOME's idle monitor
// (milliseconds) and org.freedesktop.ScreenSaver's session idle time
// (seconds). Each query is one call, bounded in time.
#include <QDBusConnection>
#include <QDBusMessage>

#include "platform/desktop/desktop_idle.h"

namespace orn::platform {
namespace {

// A tick waits at most this long for the answer.
constexpr int kQueryTimeoutMs = 1000;

// A service's idle time: the first answer of its method, a number of
// units_per_second; nothing when the call failed.
IdleSourceCandidate SessionService(std::string name, const char* service, const char* path, const char* interface,
                                   const char* method, uint64_t units_per_second) {
  return {std::move(name), false, [=]() -> std::optional<uint32_t> {
            QDBusConnection bus = QDBusConnection::sessionBus();
            if (!bus.isConnected()) return std::nullopt;
            const QDBusMessage reply = bus.call(
                QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(path),
                                               QString::fromLatin1(interface), QString::fromLatin1(method)),
                QDBus::Block, kQueryTimeoutMs);
            if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
            bool number = false;
            const uint64_t seconds = reply.arguments().first().toULongLong(&number) / units_per_second;
            if (!number) return std::nullopt;
            return seconds > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(seconds);
          }};
}

}  // namespace

std::vector<IdleSourceCandidate> SessionBusIdleCandidates() {
  return {SessionService("GNOME's idle monitor", "org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core",
                         "org.gnome.Mutter.IdleMonitor", "GetIdletime", 1000),
          SessionService("the session's screen saver service", "org.freedesktop.ScreenSaver",
                         "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "GetSessionIdleTime", 1)};
}

}  // namespace orn::platform
