// The StatusNotifierItem of the program on the session bus, spoken with
// Qt's D-Bus module: the item object (its properties, its methods, its
// change signals) and the registration with the status-notifier watcher,
// followed as watchers and hosts come and go.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QObject>
#include <QVariantMap>
#include <QtEndian>

#include <unistd.h>

#include "platform/desktop/status_notifier_item.h"

namespace orn::platform {
namespace {

const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");
const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kWatcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
constexpr int kCallTimeoutMs = 10000;

// One icon size as the item's properties carry it: (iiay), the pixels as
// ARGB32 in network byte order.
struct ItemPixmap {
  int width = 0;
  int height = 0;
  QByteArray bytes;
};
using ItemPixmaps = QList<ItemPixmap>;
// The tool tip: (sa(iiay)ss), icon name, icon pixmaps, title, text.
struct ItemToolTip {
  QString icon_name;
  ItemPixmaps icon;
  QString title;
  QString text;
};

}  // namespace
}  // namespace orn::platform

Q_DECLARE_METATYPE(orn::platform::ItemPixmap)
Q_DECLARE_METATYPE(orn::platform::ItemToolTip)

namespace orn::platform {
namespace {

QDBusArgument& operator<<(QDBusArgument& argument, const ItemPixmap& pixmap) {
  argument.beginStructure();
  argument << pixmap.width << pixmap.height << pixmap.bytes;
  argument.endStructure();
  return argument;
}
const QDBusArgument& operator>>(const QDBusArgument& argument, ItemPixmap& pixmap) {
  argument.beginStructure();
  argument >> pixmap.width >> pixmap.height >> pixmap.bytes;
  argument.endStructure();
  return argument;
}
QDBusArgument& operator<<(QDBusArgument& argument, const ItemToolTip& tip) {
  argument.beginStructure();
  argument << tip.icon_name << tip.icon << tip.title << tip.text;
  argument.endStructure();
  return argument;
}
const QDBusArgument& operator>>(const QDBusArgument& argument, ItemToolTip& tip) {
  argument.beginStructure();
  argument >> tip.icon_name >> tip.icon >> tip.title >> tip.text;
  argument.endStructure();
  return argument;
}

ItemPixmap ToItemPixmap(const IconPixels& pixels) {
  ItemPixmap pixmap{pixels.width, pixels.height, {}};
  pixmap.bytes.resize(static_cast<qsizetype>(pixels.argb.size() * 4));
  for (size_t i = 0; i < pixels.argb.size(); ++i) {
    qToBigEndian(pixels.argb[i], pixmap.bytes.data() + i * 4);
  }
  return pixmap;
}

constexpr const char* kIntrospection = R"xml(<interface name="org.kde.StatusNotifierItem">
  <property name="Category" type="s" access="read"/>
  <property name="Id" type="s" access="read"/>
  <property name="Title" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="WindowId" type="i" access="read"/>
  <property name="IconName" type="s" access="read"/>
  <property name="IconPixmap" type="a(iiay)" access="read"/>
  <property name="OverlayIconName" type="s" access="read"/>
  <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
  <property name="AttentionIconName" type="s" access="read"/>
  <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
  <property name="AttentionMovieName" type="s" access="read"/>
  <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
  <property name="ItemIsMenu" type="b" access="read"/>
  <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
  <signal name="NewTitle"/>
  <signal name="NewIcon"/>
  <signal name="NewAttentionIcon"/>
  <signal name="NewOverlayIcon"/>
  <signal name="NewToolTip"/>
  <signal name="NewStatus"><arg name="status" type="s"/></signal>
</interface>
)xml";

class SessionStatusNotifierItem final : public QDBusVirtualObject, public StatusNotifierItem {
  Q_OBJECT

 public:
  SessionStatusNotifierItem(QDBusConnection bus, const std::string& id, const std::string& title,
                            Listener listener)
      : bus_(std::move(bus)),
        watcher_(kWatcherService, bus_, QDBusServiceWatcher::WatchForOwnerChange),
        listener_(std::move(listener)),
        id_(QString::fromStdString(id)),
        title_(QString::fromStdString(title)) {
    qDBusRegisterMetaType<ItemPixmap>();
    qDBusRegisterMetaType<ItemPixmaps>();
    qDBusRegisterMetaType<ItemToolTip>();
    bus_.registerVirtualObject(kItemPath, this, QDBusConnection::SingleNode);
    // The conventional name of an item, so hosts that look for it find it.
    service_ = QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(::getpid());
    if (!bus_.registerService(service_)) service_ = bus_.baseService();
    connect(&watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) { OnWatcherChanged(!owner.isEmpty()); });
    bus_.connect(kWatcherService, kWatcherPath, kWatcherInterface, QStringLiteral("StatusNotifierHostRegistered"),
                 this, SLOT(OnHostsChanged()));
    bus_.connect(kWatcherService, kWatcherPath, kWatcherInterface,
                 QStringLiteral("StatusNotifierHostUnregistered"), this, SLOT(OnHostsChanged()));
    // The first answer is awaited, so the program knows at once whether a
    // modern tray shows its icon.
    if (bus_.interface()->isServiceRegistered(kWatcherService).value()) RegisterNow();
  }

  ~SessionStatusNotifierItem() override {
    bus_.unregisterObject(kItemPath);
    if (service_ != bus_.baseService()) bus_.unregisterService(service_);
  }

  bool hosted() const override { return hosted_; }

  void SetIcon(const std::vector<IconPixels>& sizes) override {
    icon_.clear();
    for (const IconPixels& size : sizes) icon_.push_back(ToItemPixmap(size));
    Signal(QStringLiteral("NewIcon"));
  }

  void SetToolTip(const std::string& title, const std::string& text) override {
    tip_title_ = QString::fromStdString(title);
    tip_text_ = QString::fromStdString(text);
    Signal(QStringLiteral("NewToolTip"));
  }

  QString introspect(const QString& /*path*/) const override { return QString::fromLatin1(kIntrospection); }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    const QString& member = message.member();
    if (message.interface() == kPropertiesInterface) return AnswerProperties(message, connection);
    if (message.interface() != kItemInterface && !message.interface().isEmpty()) return false;
    const QList<QVariant> arguments = message.arguments();
    const int x = arguments.size() >= 2 ? arguments[0].toInt() : 0;
    const int y = arguments.size() >= 2 ? arguments[1].toInt() : 0;
    if (member == QLatin1String("Activate")) {
      if (listener_.activate) listener_.activate(x, y);
    } else if (member == QLatin1String("ContextMenu")) {
      if (listener_.context_menu) listener_.context_menu(x, y);
    } else if (member != QLatin1String("SecondaryActivate") && member != QLatin1String("Scroll")) {
      return false;
    }
    connection.send(message.createReply());
    return true;
  }

 private slots:
  void OnHostsChanged() { ReadHostRegistered(); }

 private:
  QVariantMap Properties() const {
    return {{QStringLiteral("Category"), QStringLiteral("ApplicationStatus")},
            {QStringLiteral("Id"), id_},
            {QStringLiteral("Title"), title_},
            {QStringLiteral("Status"), QStringLiteral("Active")},
            {QStringLiteral("WindowId"), 0},
            {QStringLiteral("IconName"), QString()},
            {QStringLiteral("IconPixmap"), QVariant::fromValue(icon_)},
            {QStringLiteral("OverlayIconName"), QString()},
            {QStringLiteral("OverlayIconPixmap"), QVariant::fromValue(ItemPixmaps())},
            {QStringLiteral("AttentionIconName"), QString()},
            {QStringLiteral("AttentionIconPixmap"), QVariant::fromValue(ItemPixmaps())},
            {QStringLiteral("AttentionMovieName"), QString()},
            {QStringLiteral("ToolTip"), QVariant::fromValue(ItemToolTip{{}, {}, tip_title_, tip_text_})},
            {QStringLiteral("ItemIsMenu"), false}};
  }

  bool AnswerProperties(const QDBusMessage& message, const QDBusConnection& connection) {
    const QList<QVariant> arguments = message.arguments();
    const QString member = message.member();
    if (arguments.isEmpty() || arguments[0].toString() != kItemInterface) {
      connection.send(message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("No such interface")));
      return true;
    }
    const QVariantMap properties = Properties();
    if (member == QLatin1String("GetAll")) {
      connection.send(message.createReply(QVariant::fromValue(properties)));
    } else if (member == QLatin1String("Get") && arguments.size() == 2 &&
               properties.contains(arguments[1].toString())) {
      connection.send(message.createReply(QVariant::fromValue(QDBusVariant(properties[arguments[1].toString()]))));
    } else {
      connection.send(message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("No such property")));
    }
    return true;
  }

  void Signal(const QString& name) { bus_.send(QDBusMessage::createSignal(kItemPath, kItemInterface, name)); }

  void OnWatcherChanged(bool present) {
    if (!present) {
      SetHosted(false);
      return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kWatcherService, kWatcherPath, kWatcherInterface,
                                                       QStringLiteral("RegisterStatusNotifierItem"));
    call << service_;
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call, kCallTimeoutMs), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* answered) {
      answered->deleteLater();
      if (answered->isError()) {
        SetHosted(false);
        return;
      }
      ReadHostRegistered();
    });
  }

  void RegisterNow() {
    QDBusMessage call = QDBusMessage::createMethodCall(kWatcherService, kWatcherPath, kWatcherInterface,
                                                       QStringLiteral("RegisterStatusNotifierItem"));
    call << service_;
    if (bus_.call(call, QDBus::Block, kCallTimeoutMs).type() != QDBusMessage::ReplyMessage) return;
    QDBusMessage get =
        QDBusMessage::createMethodCall(kWatcherService, kWatcherPath, kPropertiesInterface, QStringLiteral("Get"));
    get << kWatcherInterface << QStringLiteral("IsStatusNotifierHostRegistered");
    const QDBusMessage reply = bus_.call(get, QDBus::Block, kCallTimeoutMs);
    hosted_ = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
              qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().toBool();
  }

  void ReadHostRegistered() {
    QDBusMessage call =
        QDBusMessage::createMethodCall(kWatcherService, kWatcherPath, kPropertiesInterface, QStringLiteral("Get"));
    call << kWatcherInterface << QStringLiteral("IsStatusNotifierHostRegistered");
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call, kCallTimeoutMs), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* answered) {
      answered->deleteLater();
      QDBusPendingReply<QDBusVariant> reply = *answered;
      SetHosted(!reply.isError() && reply.value().variant().toBool());
    });
  }

  void SetHosted(bool hosted) {
    if (hosted == hosted_) return;
    hosted_ = hosted;
    if (listener_.hosted_changed) listener_.hosted_changed(hosted);
  }

  QDBusConnection bus_;
  QDBusServiceWatcher watcher_;
  Listener listener_;
  QString id_;
  QString title_;
  QString service_;
  ItemPixmaps icon_;
  QString tip_title_;
  QString tip_text_;
  bool hosted_ = false;
};

}  // namespace

std::unique_ptr<StatusNotifierItem> PublishStatusNotifierItem(const std::string& id, const std::string& title,
                                                              StatusNotifierItem::Listener listener) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return nullptr;
  return std::make_unique<SessionStatusNotifierItem>(bus, id, title, std::move(listener));
}

}  // namespace orn::platform

#include "session_status_notifier_item.moc"
