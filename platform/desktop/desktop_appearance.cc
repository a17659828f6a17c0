/*
 * Reads the desktop's preferred colour scheme with one blocking call to the settings portal's Read
 * method on the session bus, then unwraps the answer down to a number.
 */
#include "platform/desktop/desktop_appearance.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace orn::platform {
namespace {

constexpr int kReadTimeoutMs = 1000;

// The value inside the answer: portals before version 2 wrap it in one
// variant more.
QVariant Unwrapped(QVariant value) {
  // Up to three layers of QDBusVariant are peeled off. A value still held as a raw QDBusArgument
  // with a variant inside is read out once more.
  for (int depth = 0; depth < 3 && value.canConvert<QDBusVariant>(); ++depth) {
    value = qvariant_cast<QDBusVariant>(value).variant();
  }
  if (value.canConvert<QDBusArgument>()) {
    const QDBusArgument argument = qvariant_cast<QDBusArgument>(value);
    if (argument.currentType() == QDBusArgument::VariantType) {
      QDBusVariant inner;
      argument >> inner;
      return inner.variant();
    }
  }
  return value;
}

}  // namespace

std::optional<uint32_t> ReadPreferredColorScheme() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return std::nullopt;
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
      QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
  call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
  const QDBusMessage reply = bus.call(call, QDBus::Block, kReadTimeoutMs);
  // An error reply, a time-out after kReadTimeoutMs or an empty answer all give nothing; so does a
  // value that does not convert to a number.
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
  bool number = false;
  const uint32_t value = Unwrapped(reply.arguments().first()).toUInt(&number);
  if (!number) return std::nullopt;
  return value;
}

}  // namespace orn::platform
