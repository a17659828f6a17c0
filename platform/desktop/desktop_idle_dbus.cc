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

// The call's first answer as a number; nothing when it failed.
std::optional<uint64_t> Ask(const QString& service, const QString& path, const QString& interface,
                            const QString& method) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return std::nullopt;
  const QDBusMessage reply =
      bus.call(QDBusMessage::createMethodCall(service, path, interface, method), QDBus::Block, kQueryTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
  bool number = false;
  const uint64_t value = reply.arguments().first().toULongLong(&number);
  if (!number) return std::nullopt;
  return value;
}

uint32_t Clamped(uint64_t seconds) { return seconds > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(seconds); }

}  // namespace

std::vector<IdleSourceCandidate> SessionBusIdleCandidates() {
  return {
      {"GNOME's idle monitor", false,
       []() -> std::optional<uint32_t> {
         std::optional<uint64_t> milliseconds =
             Ask(QStringLiteral("org.gnome.Mutter.IdleMonitor"), QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"),
                 QStringLiteral("org.gnome.Mutter.IdleMonitor"), QStringLiteral("GetIdletime"));
         if (!milliseconds) return std::nullopt;
         return Clamped(*milliseconds / 1000);
       }},
      {"the session's screen saver service", false,
       []() -> std::optional<uint32_t> {
         std::optional<uint64_t> seconds =
             Ask(QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
                 QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("GetSessionIdleTime"));
         if (!seconds) return std::nullopt;
         return Clamped(*seconds);
       }},
  };
}

}  // namespace orn::platform
