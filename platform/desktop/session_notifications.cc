// The notification server of the session bus (org.freedesktop.Notifications),
// spoken with Qt's D-Bus module on the program's event loop.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <optional>

#include "platform/desktop/desktop_notifications.h"
#include "platform/desktop/desktop_text.h"

namespace orn::platform {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// A server that does not answer within this time has not shown the
// notification.
constexpr int kCallTimeoutMs = 10000;
// Asking the bus itself what it can start.
constexpr int kBusQueryTimeoutMs = 2000;

QString Text(const std::string& text) { return QString::fromStdString(text); }

// Holds the bus connection and tracks the server's state. running_ follows the service's owner,
// activatable_ is read once at construction, and body_markup_ caches the running server's
// capabilities until its owner changes. Send asks GetCapabilities only while that cache is empty,
// then Notify sends the notification. Answers arrive through watcher objects parented to this
// object.
class SessionNotifications final : public QObject, public DesktopNotifications {
  Q_OBJECT

 public:
  SessionNotifications(QDBusConnection bus, Listener listener)
      : bus_(std::move(bus)),
        watcher_(kService, bus_, QDBusServiceWatcher::WatchForOwnerChange),
        listener_(std::move(listener)) {
    // Both of these are blocking calls made once here. running_ is afterwards kept current by the
    // owner watcher, while activatable_ is never read again.
    running_ = bus_.interface()->isServiceRegistered(kService).value();
    activatable_ = ServiceIsActivatable();
    connect(&watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& new_owner) { OnOwnerChanged(new_owner); });
    // Signals are matched by service name only, so actions and closes for any sender's
    // notifications arrive here, as the header states.
    bus_.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                 SLOT(OnActionInvoked(uint, QString)));
    bus_.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                 SLOT(OnNotificationClosed(uint, uint)));
  }

  bool ServerAvailable() const override { return running_ || activatable_; }

  void Send(const DesktopNotification& notification, SendDone done) override {
    // Once the capability is known the notification goes straight out; otherwise it waits for the
    // GetCapabilities answer.
    if (body_markup_) {
      Notify(notification, std::move(done));
      return;
    }
    // Whether the body is read as markup decides how it is written.
    auto* pending = new QDBusPendingCallWatcher(
        bus_.asyncCall(QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities")),
                       kCallTimeoutMs),
        this);
    // The watcher is a child of this object, so destroying this object also removes the watcher,
    // and done is never called afterwards. The notification is copied into the lambda because the
    // caller's reference need not outlive Send.
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this, notification, done = std::move(done)](QDBusPendingCallWatcher* call) mutable {
              // deleteLater is used because the watcher is still emitting finished.
              call->deleteLater();
              QDBusPendingReply<QStringList> reply = *call;
              // When the capability query fails, nothing is sent and done gets the error text.
              // body_markup_ stays empty, so the next Send asks again.
              if (reply.isError()) {
                done(0, reply.error().message().toStdString());
                return;
              }
              // Two Sends made before the first answer each ask the server, and each answer writes
              // the same cache.
              body_markup_ = reply.value().contains(QStringLiteral("body-markup"));
              Notify(notification, std::move(done));
            });
  }

  void Close(uint32_t id) override {
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CloseNotification"));
    call << id;
    // The reply is not waited for; the close itself is reported later through NotificationClosed.
    bus_.asyncCall(call, kCallTimeoutMs);
  }

 private slots:
  void OnActionInvoked(uint id, const QString& key) {
    if (listener_.action_invoked) listener_.action_invoked(id, key.toStdString());
  }
  // The reason is dropped, so expiry, dismissal and a Close call look the same to the listener.
  void OnNotificationClosed(uint id, uint /*reason*/) {
    if (listener_.closed) listener_.closed(id);
  }

 private:
  bool ServiceIsActivatable() {
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/"),
                                                       QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("ListActivatableNames"));
    QDBusMessage reply = bus_.call(call, QDBus::Block, kBusQueryTimeoutMs);
    // A failed or late reply counts as not activatable.
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().first().toStringList().contains(kService);
  }

  void OnOwnerChanged(const QString& new_owner) {
    // An empty new owner means the server left. The cached capability belonged to the old server,
    // so it is reset and the next Send asks the new server.
    running_ = !new_owner.isEmpty();
    body_markup_.reset();
    if (listener_.server_changed) listener_.server_changed();
  }

  void Notify(const DesktopNotification& notification, SendDone done) {
    QStringList actions;
    // Actions go out as one flat list of key and label pairs: {"default","Open"} becomes
    // "default", "Open".
    for (const NotificationAction& action : notification.actions) actions << Text(action.key) << Text(action.label);
    QVariantMap hints;
    // Urgency is sent as a single byte, hence the cast to uchar; Critical goes as 2.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(static_cast<uchar>(notification.urgency)));
    if (!notification.desktop_entry.empty()) {
      hints.insert(QStringLiteral("desktop-entry"), Text(notification.desktop_entry));
    }
    // body_markup_ is always set here, because Send calls Notify only after filling it. Where the
    // server reads markup, the body is escaped so it shows literally.
    const std::string body = *body_markup_ ? EscapeMarkup(notification.body) : notification.body;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // The order and types follow the Notify signature: replaces_id as uint32, then the action
    // list, the hints map and the timeout as int32.
    call << Text(notification.app_name) << notification.replaces_id << Text(notification.app_icon)
         << Text(notification.summary) << Text(body) << actions << hints << notification.expire_timeout_ms;
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call, kCallTimeoutMs), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [done = std::move(done)](QDBusPendingCallWatcher* answered) {
              answered->deleteLater();
              QDBusPendingReply<uint> reply = *answered;
              if (reply.isError()) {
                done(0, reply.error().message().toStdString());
              } else if (reply.value() == 0) {
                done(0, "the notification server refused the notification");
              } else {
                done(reply.value(), {});
              }
            });
  }

  QDBusConnection bus_;
  QDBusServiceWatcher watcher_;
  Listener listener_;
  bool running_ = false;
  bool activatable_ = false;
  std::optional<bool> body_markup_;  // known once the running server was asked
};

}  // namespace

// Construction makes blocking bus calls, ListActivatableNames bounded by kBusQueryTimeoutMs, so
// creating the object can wait.
std::unique_ptr<DesktopNotifications> ConnectSessionNotifications(DesktopNotifications::Listener listener) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return nullptr;
  return std::make_unique<SessionNotifications>(bus, std::move(listener));
}

}  // namespace orn::platform

#include "session_notifications.moc"
