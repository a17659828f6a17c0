// The StatusNotifierItem of the program on the session bus, spoken with
// Qt's D-Bus module: the item object (its properties, its methods, its
// change signals) and the registration with the status-notifier watcher,
// followed as watchers and hosts come and go.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QObject>
#include <QVariantMap>
#include <QtEndian>

#include <unistd.h>

#include <algorithm>
#include <functional>

#include "platform/desktop/desktop_text.h"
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
  // Width and height are copied from IconPixels without any check against the pixel count.
  int width = 0;
  int height = 0;
  // ToItemPixmap fills this with four bytes per pixel, so its size is width × height × 4 when the
  // input is consistent.
  QByteArray bytes;
};
using ItemPixmaps = QList<ItemPixmap>;
// The tool tip: (sa(iiay)ss), icon name, icon pixmaps, title, text.
struct ItemToolTip {
  // Properties leaves the icon name and icon list empty, so hosts get only the title and text.
  QString icon_name;
  ItemPixmaps icon;
  QString title;
  QString text;
};

// One node of the menu's layout as com.canonical.dbusmenu carries it:
// (ia{sv}av), its children as variants of the same.
struct MenuNode {
  int id = 0;
  QVariantMap properties;
  // The marshalling below nests to any depth, but Layout builds only one level under the root.
  QList<MenuNode> children;
};
// One entry's properties: (ia{sv}).
struct MenuEntryProperties {
  int id = 0;
  QVariantMap properties;
};

}  // namespace
}  // namespace orn::platform

// These declarations let QVariant::fromValue and qdbus_cast carry the structs. The
// qDBusRegisterMetaType calls in the constructors then bind them to their D-Bus signatures before
// the first message is handled.
Q_DECLARE_METATYPE(orn::platform::ItemPixmap)
Q_DECLARE_METATYPE(orn::platform::ItemToolTip)
Q_DECLARE_METATYPE(orn::platform::MenuNode)
Q_DECLARE_METATYPE(orn::platform::MenuEntryProperties)

namespace orn::platform {
namespace {

// The field order inside the structure defines the (iiay) signature, and the matching operator>>
// must read in the same order.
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
// The icon list is written through the registered QList<ItemPixmap>, which gives the a(iiay) part
// of (sa(iiay)ss).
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

// Each child is wrapped in a QDBusVariant and recurses through this operator. beginArray names the
// element type, so a leaf with no children still produces the signature (ia{sv}av) with an empty
// av.
QDBusArgument& operator<<(QDBusArgument& argument, const MenuNode& node) {
  argument.beginStructure();
  argument << node.id << node.properties;
  argument.beginArray(QMetaType::fromType<QDBusVariant>());
  for (const MenuNode& child : node.children) argument << QDBusVariant(QVariant::fromValue(child));
  argument.endArray();
  argument.endStructure();
  return argument;
}
// Each child variant is unwrapped with qdbus_cast, which calls this operator again for
// grandchildren. The loop stops when the array reader reaches its end.
const QDBusArgument& operator>>(const QDBusArgument& argument, MenuNode& node) {
  argument.beginStructure();
  argument >> node.id >> node.properties;
  argument.beginArray();
  while (!argument.atEnd()) {
    QDBusVariant child;
    argument >> child;
    node.children.push_back(qdbus_cast<MenuNode>(child.variant()));
  }
  argument.endArray();
  argument.endStructure();
  return argument;
}
QDBusArgument& operator<<(QDBusArgument& argument, const MenuEntryProperties& entry) {
  argument.beginStructure();
  argument << entry.id << entry.properties;
  argument.endStructure();
  return argument;
}
const QDBusArgument& operator>>(const QDBusArgument& argument, MenuEntryProperties& entry) {
  argument.beginStructure();
  argument >> entry.id >> entry.properties;
  argument.endStructure();
  return argument;
}

// The four-iterator std::equal also compares lengths, so lists of different sizes differ. Two
// empty lists are equal, so an empty SetIcon on an empty icon sends no signal.
bool SamePixmaps(const ItemPixmaps& a, const ItemPixmaps& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const ItemPixmap& x, const ItemPixmap& y) {
    return x.width == y.width && x.height == y.height && x.bytes == y.bytes;
  });
}

// Each 32-bit ARGB value is stored big-endian in its own four bytes. For example, 0xff112233
// becomes ff 11 22 33 and 0x80445566 becomes 80 44 55 66, as the test expects.
ItemPixmap ToItemPixmap(const IconPixels& pixels) {
  ItemPixmap pixmap{pixels.width, pixels.height, {}};
  pixmap.bytes.resize(static_cast<qsizetype>(pixels.argb.size() * 4));
  for (size_t i = 0; i < pixels.argb.size(); ++i) {
    qToBigEndian(pixels.argb[i], pixmap.bytes.data() + i * 4);
  }
  return pixmap;
}

// This XML is returned by introspect only. handleMessage matches member names by hand, so names
// changed here must also change there.
constexpr const char* kIntrospection = R"xml(<interface name="org.kde.StatusNotifierItem">
  <property name="Category" type="s" access="read"/>
  <property name="Id" type="s" access="read"/>
  <property name="Title" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="WindowId" type="i" access="read"/>
  <property name="IconName" type="s" access="read"/>
  <property name="IconThemePath" type="s" access="read"/>
  <property name="IconPixmap" type="a(iiay)" access="read"/>
  <property name="OverlayIconName" type="s" access="read"/>
  <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
  <property name="AttentionIconName" type="s" access="read"/>
  <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
  <property name="AttentionMovieName" type="s" access="read"/>
  <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
  <property name="ItemIsMenu" type="b" access="read"/>
  <property name="Menu" type="o" access="read"/>
  <method name="Activate"><arg name="x" type="i"/><arg name="y" type="i"/></method>
  <method name="SecondaryActivate"><arg name="x" type="i"/><arg name="y" type="i"/></method>
  <method name="ContextMenu"><arg name="x" type="i"/><arg name="y" type="i"/></method>
  <method name="Scroll"><arg name="delta" type="i"/><arg name="orientation" type="s"/></method>
  <signal name="NewTitle"/>
  <signal name="NewIcon"/>
  <signal name="NewAttentionIcon"/>
  <signal name="NewOverlayIcon"/>
  <signal name="NewToolTip"/>
  <signal name="NewStatus"><arg name="status" type="s"/></signal>
</interface>
)xml";

// Answers a call of org.freedesktop.DBus.Properties on an object with one
// interface (an empty interface name asks for every interface's).
void AnswerProperties(const QString& interface, const QVariantMap& properties, const QDBusMessage& message,
                      const QDBusConnection& connection) {
  const QList<QVariant> arguments = message.arguments();
  const QString asked = arguments.value(0).toString();
  // A call with no arguments, or one naming another non-empty interface, gets "No such interface".
  // For example, Get("org.kde.StatusNotifierItem", "Title") passes, while Get("x", "Title") fails.
  if (arguments.isEmpty() || (asked != interface && !asked.isEmpty())) {
    connection.send(message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("No such interface")));
  } else if (message.member() == QLatin1String("GetAll")) {
    connection.send(message.createReply(QVariant::fromValue(properties)));
  } else if (message.member() == QLatin1String("Get") && arguments.size() == 2 &&
             properties.contains(arguments[1].toString())) {
    // The value is wrapped in QDBusVariant so the reply has the signature v that Get declares.
    connection.send(message.createReply(QVariant::fromValue(QDBusVariant(properties[arguments[1].toString()]))));
  } else {
    connection.send(message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("No such property")));
  }
}

// The item's Menu property advertises this path, so the two must stay the same.
const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");
const QString kMenuPath = QStringLiteral("/MenuBar");

// The item's menu, exported for the hosts that draw it. Its entries are
// asked for each time a host is about to show it (or asks for its layout);
// each has the id of its place in the menu, root 0.
class ExportedMenu final : public QDBusVirtualObject {
 public:
  using Entries = std::function<std::vector<TrayMenuEntry>()>;
  using Chosen = std::function<void(int32_t command)>;
  // The metatypes are registered before the object goes on the bus, so the first GetLayout or
  // GetGroupProperties can already be marshalled. shown_ stays empty until the first Refresh.
  ExportedMenu(QDBusConnection bus, Entries entries, Chosen chosen)
      : bus_(std::move(bus)), entries_(std::move(entries)), chosen_(std::move(chosen)) {
    qDBusRegisterMetaType<MenuNode>();
    qDBusRegisterMetaType<MenuEntryProperties>();
    qDBusRegisterMetaType<QList<MenuEntryProperties>>();
    bus_.registerVirtualObject(kMenuPath, this, QDBusConnection::SingleNode);
  }
  // Only the menu path is freed here; the connection itself stays open.
  ~ExportedMenu() override { bus_.unregisterObject(kMenuPath); }

  QString introspect(const QString& /*path*/) const override {
    return QStringLiteral(R"xml(<interface name="com.canonical.dbusmenu">
  <property name="Version" type="u" access="read"/>
  <property name="TextDirection" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="IconThemePath" type="as" access="read"/>
  <method name="GetLayout">
    <arg type="i"/><arg type="i"/><arg type="as"/>
    <arg type="u" direction="out"/><arg type="(ia{sv}av)" direction="out"/>
  </method>
  <method name="GetGroupProperties">
    <arg type="ai"/><arg type="as"/><arg type="a(ia{sv})" direction="out"/>
  </method>
  <method name="GetProperty"><arg type="i"/><arg type="s"/><arg type="v" direction="out"/></method>
  <method name="Event"><arg type="i"/><arg type="s"/><arg type="v"/><arg type="u"/></method>
  <method name="EventGroup"><arg type="a(isvu)"/><arg type="ai" direction="out"/></method>
  <method name="AboutToShow"><arg type="i"/><arg type="b" direction="out"/></method>
  <method name="AboutToShowGroup">
    <arg type="ai"/><arg type="ai" direction="out"/><arg type="ai" direction="out"/>
  </method>
  <signal name="ItemsPropertiesUpdated"><arg type="a(ia{sv})"/><arg type="a(ias)"/></signal>
  <signal name="LayoutUpdated"><arg type="u"/><arg type="i"/></signal>
  <signal name="ItemActivationRequested"><arg type="i"/><arg type="u"/></signal>
</interface>
)xml");
  }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    const QList<QVariant> arguments = message.arguments();
    const QString& member = message.member();
    // Menu properties are fixed: dbusmenu version 3, left-to-right text, normal status and no icon
    // theme paths.
    if (message.interface() == kPropertiesInterface) {
      AnswerProperties(kMenuInterface,
                       {{QStringLiteral("Version"), 3u},
                        {QStringLiteral("TextDirection"), QStringLiteral("ltr")},
                        {QStringLiteral("Status"), QStringLiteral("normal")},
                        {QStringLiteral("IconThemePath"), QStringList()}},
                       message, connection);
      return true;
    }
    // Entries are fetched again only when the root, id 0, is asked for. The reply is always the
    // whole flat layout from the root; the depth and property-name arguments are not read.
    if (member == QLatin1String("GetLayout")) {
      if (arguments.value(0).toInt() == 0) Refresh();
      // The two out arguments are the current revision and the root node, matching the GetLayout
      // signature u,(ia{sv}av).
      connection.send(message.createReply({QVariant::fromValue(revision_), QVariant::fromValue(Layout())}));
    } else if (member == QLatin1String("GetGroupProperties")) {
      QList<MenuEntryProperties> found;
      // Ids outside 0..shown_.size() are skipped silently, and id 0 yields the root's properties.
      // With three entries, the ids {0, 2, 9} return entries for 0 and 2.
      for (int id : qdbus_cast<QList<int>>(arguments.value(0))) {
        if (id >= 0 && id <= static_cast<int>(shown_.size())) found.push_back({id, PropertiesOf(id)});
      }
      connection.send(message.createReply(QVariant::fromValue(found)));
    } else if (member == QLatin1String("GetProperty")) {
      // An id out of range gives an empty map, so the looked-up value is an empty QVariant.
      const QVariantMap properties = PropertiesOf(arguments.value(0).toInt());
      connection.send(message.createReply(
          QVariant::fromValue(QDBusVariant(properties.value(arguments.value(1).toString())))));
    } else if (member == QLatin1String("Event")) {
      // The empty reply goes out before OnEvent, so the host has its answer before chosen_ runs
      // the command.
      connection.send(message.createReply());
      OnEvent(arguments.value(0).toInt(), arguments.value(1).toString());
    } else if (member == QLatin1String("EventGroup")) {
      // An empty list of failed ids is returned at once. Each (isvu) element is then read
      // completely, keeping the reader aligned, although only the id and event type reach OnEvent.
      connection.send(message.createReply(QVariant::fromValue(QList<int>())));
      const QDBusArgument events = arguments.value(0).value<QDBusArgument>();
      events.beginArray();
      while (!events.atEnd()) {
        int id = 0;
        QString type;
        QDBusVariant data;
        uint timestamp = 0;
        events.beginStructure();
        events >> id >> type >> data >> timestamp;
        events.endStructure();
        OnEvent(id, type);
      }
      events.endArray();
    } else if (member == QLatin1String("AboutToShow")) {
      // The answer is true only for the root and only when Refresh saw a change. Because of the
      // short-circuit, a non-root id never calls Refresh. In the test, the first call goes from no
      // entries to three (true), and the second sees the same three (false).
      connection.send(message.createReply(QVariant::fromValue(arguments.value(0).toInt() == 0 && Refresh())));
    } else if (member == QLatin1String("AboutToShowGroup")) {
      // Only a request that includes the root can refresh. The first out list then holds 0 when
      // the entries changed, and the second, for unknown ids, is always empty.
      const bool root = qdbus_cast<QList<int>>(arguments.value(0)).contains(0);
      QList<int> updated;
      if (root && Refresh()) updated.push_back(0);
      connection.send(message.createReply({QVariant::fromValue(updated), QVariant::fromValue(QList<int>())}));
    } else {
      // For any other member, false is returned to the connection and no reply is sent from here.
      return false;
    }
    return true;
  }

 private:
  // Asks for the entries; true when they changed (the layout's revision
  // moves on). Hosts ask for the layout after their own calls, so no change
  // is announced.
  bool Refresh() {
    // Without an entries callback the menu is simply empty.
    std::vector<TrayMenuEntry> entries = entries_ ? entries_() : std::vector<TrayMenuEntry>();
    const bool changed = !SameEntries(entries, shown_);
    shown_ = std::move(entries);
    // revision_ starts at 1 and moves up by one per change. For example, the first refresh that
    // finds three entries takes it to 2.
    if (changed) ++revision_;
    return changed;
  }

  // Every field, including the PNG bytes, and the list length must match for the entries to count
  // as the same.
  static bool SameEntries(const std::vector<TrayMenuEntry>& a, const std::vector<TrayMenuEntry>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const TrayMenuEntry& x, const TrayMenuEntry& y) {
      return x.command == y.command && x.label == y.label && x.separator == y.separator && x.checked == y.checked &&
             x.image == y.image;
    });
  }

  QVariantMap PropertiesOf(int id) const {
    // The root always says it has a submenu, even when there are no entries.
    if (id == 0) return {{QStringLiteral("children-display"), QStringLiteral("submenu")}};
    if (id < 0 || id > static_cast<int>(shown_.size())) return {};
    // Entry ids are 1-based: id k is shown_[k-1], so the range check above must keep id 0 and ids
    // past the end out.
    const TrayMenuEntry& entry = shown_[static_cast<size_t>(id - 1)];
    if (entry.separator) return {{QStringLiteral("type"), QStringLiteral("separator")}};
    // The label goes through MenuEntryLabel. As the test expects, this doubles each underscore, so
    // "View_Messages" shows as written instead of as a mnemonic.
    QVariantMap properties = {{QStringLiteral("label"), QString::fromStdString(MenuEntryLabel(entry.label))},
                              {QStringLiteral("enabled"), true},
                              {QStringLiteral("visible"), true}};
    if (entry.checked) {
      properties.insert(QStringLiteral("toggle-type"), QStringLiteral("checkmark"));
      properties.insert(QStringLiteral("toggle-state"), 1);
    }
    // The PNG bytes are passed on unchanged; an empty image adds no icon-data key at all.
    if (!entry.image.empty()) {
      properties.insert(QStringLiteral("icon-data"),
                        QByteArray(reinterpret_cast<const char*>(entry.image.data()),
                                   static_cast<qsizetype>(entry.image.size())));
    }
    return properties;
  }

  // The layout is flat: ids 1..n follow shown_'s order, and no child has children of its own.
  MenuNode Layout() const {
    MenuNode root{0, PropertiesOf(0), {}};
    for (size_t i = 0; i < shown_.size(); ++i) {
      const int id = static_cast<int>(i) + 1;
      root.children.push_back({id, PropertiesOf(id), {}});
    }
    return root;
  }

  void OnEvent(int id, const QString& type) {
    // Only "clicked" events count, and only on ids 1..n of the entries from the last Refresh. An
    // event that arrives before any refresh finds shown_ empty and is dropped.
    if (type != QLatin1String("clicked") || id <= 0 || id > static_cast<int>(shown_.size())) return;
    const TrayMenuEntry& entry = shown_[static_cast<size_t>(id - 1)];
    // Separators carry no command and so choose nothing, as the test checks.
    if (!entry.separator && chosen_) chosen_(entry.command);
  }

  QDBusConnection bus_;
  Entries entries_;
  Chosen chosen_;
  std::vector<TrayMenuEntry> shown_;
  uint revision_ = 1;
};

class SessionStatusNotifierItem final : public QDBusVirtualObject, public StatusNotifierItem {
  Q_OBJECT

 public:
  // Members are initialised in declaration order: watcher_ uses bus_, and menu_ copies listener_'s
  // callbacks. bus_ and listener_ must therefore stay declared before them.
  SessionStatusNotifierItem(QDBusConnection bus, const std::string& id, const std::string& title,
                            Listener listener)
      : bus_(std::move(bus)),
        watcher_(kWatcherService, bus_, QDBusServiceWatcher::WatchForOwnerChange),
        listener_(std::move(listener)),
        menu_(bus_, listener_.menu, listener_.menu_chosen),
        id_(QString::fromStdString(id)),
        title_(QString::fromStdString(title)) {
    qDBusRegisterMetaType<ItemPixmap>();
    qDBusRegisterMetaType<ItemPixmaps>();
    qDBusRegisterMetaType<ItemToolTip>();
    // The object is on the bus before the name is claimed and before RegisterNow, so a watcher
    // that reads the item at once finds it.
    bus_.registerVirtualObject(kItemPath, this, QDBusConnection::SingleNode);
    // The conventional name of an item, so hosts that look for it find it.
    service_ = QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(::getpid());
    // With process id 1234 the name is "org.kde.StatusNotifierItem-1234-1". If that name cannot be
    // taken, the connection's unique name is used and later passed to the watcher.
    if (!bus_.registerService(service_)) service_ = bus_.baseService();
    // An empty new owner means the watcher left. A non-empty one means a watcher appeared or
    // restarted, and the item registers with it again.
    connect(&watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) { OnWatcherChanged(!owner.isEmpty()); });
    // These string-based connections need the slot declared under Q_OBJECT, which is why the moc
    // output is included at the end of the file.
    bus_.connect(kWatcherService, kWatcherPath, kWatcherInterface, QStringLiteral("StatusNotifierHostRegistered"),
                 this, SLOT(OnHostsChanged()));
    bus_.connect(kWatcherService, kWatcherPath, kWatcherInterface,
                 QStringLiteral("StatusNotifierHostUnregistered"), this, SLOT(OnHostsChanged()));
    // The first answer is awaited, so the program knows at once whether a
    // modern tray shows its icon.
    if (bus_.interface()->isServiceRegistered(kWatcherService).value()) RegisterNow();
  }

  // The name is released only when it was claimed here. menu_ is destroyed after this body runs
  // and frees /MenuBar.
  ~SessionStatusNotifierItem() override {
    bus_.unregisterObject(kItemPath);
    if (service_ != bus_.baseService()) bus_.unregisterService(service_);
  }

  bool hosted() const override { return hosted_; }

  // Hosts read the whole item again at each change signal: only real
  // changes are signalled.
  void SetIcon(const std::vector<IconPixels>& sizes) override {
    ItemPixmaps icon;
    for (const IconPixels& size : sizes) icon.push_back(ToItemPixmap(size));
    if (SamePixmaps(icon, icon_)) return;
    icon_ = std::move(icon);
    Signal(QStringLiteral("NewIcon"));
  }

  void SetToolTip(const std::string& title, const std::string& text) override {
    // Hosts read the tip's text as markup.
    const QString escaped = QString::fromStdString(EscapeMarkup(text));
    // The stored text is already escaped, so the new text is compared after escaping too.
    if (tip_title_ == QString::fromStdString(title) && tip_text_ == escaped) return;
    tip_title_ = QString::fromStdString(title);
    tip_text_ = escaped;
    Signal(QStringLiteral("NewToolTip"));
  }

  QString introspect(const QString& /*path*/) const override { return QString::fromLatin1(kIntrospection); }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    const QString& member = message.member();
    if (message.interface() == kPropertiesInterface) {
      AnswerProperties(kItemInterface, Properties(), message, connection);
      return true;
    }
    // Calls without an interface name are accepted, as D-Bus allows them to omit it.
    if (message.interface() != kItemInterface && !message.interface().isEmpty()) return false;
    const QList<QVariant> arguments = message.arguments();
    // x and y are read only when at least two arguments arrive. Otherwise both stay 0, which the
    // listener takes to mean that no place is known.
    const int x = arguments.size() >= 2 ? arguments[0].toInt() : 0;
    const int y = arguments.size() >= 2 ? arguments[1].toInt() : 0;
    if (member == QLatin1String("Activate")) {
      if (listener_.activate) listener_.activate(x, y);
    } else if (member == QLatin1String("ContextMenu")) {
      if (listener_.context_menu) listener_.context_menu(x, y);
    } else if (member != QLatin1String("SecondaryActivate") && member != QLatin1String("Scroll")) {
      return false;
    }
    // The reply follows the listener call, so the host waits until activate or context_menu has
    // returned.
    connection.send(message.createReply());
    return true;
  }

 private slots:
  // Both host signals lead to reading IsStatusNotifierHostRegistered again, so the result does not
  // depend on which signal came.
  void OnHostsChanged() { ReadHostRegistered(); }

 private:
  // The map is rebuilt on every call, so Get and GetAll always show the latest SetIcon and
  // SetToolTip values.
  QVariantMap Properties() const {
    return {{QStringLiteral("Category"), QStringLiteral("ApplicationStatus")},
            {QStringLiteral("Id"), id_},
            {QStringLiteral("Title"), title_},
            {QStringLiteral("Status"), QStringLiteral("Active")},
            {QStringLiteral("WindowId"), 0},
            {QStringLiteral("IconName"), QString()},
            {QStringLiteral("IconThemePath"), QString()},
            {QStringLiteral("IconPixmap"), QVariant::fromValue(icon_)},
            {QStringLiteral("OverlayIconName"), QString()},
            {QStringLiteral("OverlayIconPixmap"), QVariant::fromValue(ItemPixmaps())},
            {QStringLiteral("AttentionIconName"), QString()},
            {QStringLiteral("AttentionIconPixmap"), QVariant::fromValue(ItemPixmaps())},
            {QStringLiteral("AttentionMovieName"), QString()},
            {QStringLiteral("ToolTip"), QVariant::fromValue(ItemToolTip{{}, {}, tip_title_, tip_text_})},
            {QStringLiteral("ItemIsMenu"), false},
            {QStringLiteral("Menu"), QVariant::fromValue(QDBusObjectPath(kMenuPath))}};
  }

  // The change signals carry no arguments; hosts re-read the properties when they receive one.
  void Signal(const QString& name) { bus_.send(QDBusMessage::createSignal(kItemPath, kItemInterface, name)); }

  // Registration here is asynchronous: a failed call marks the item unhosted, and a successful one
  // goes on to ask whether a host is registered.
  void OnWatcherChanged(bool present) {
    if (!present) {
      SetHosted(false);
      return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kWatcherService, kWatcherPath, kWatcherInterface,
                                                       QStringLiteral("RegisterStatusNotifierItem"));
    call << service_;
    // The pending watcher's parent is this item, so it is deleted with the item if no answer ever
    // comes. Otherwise it is released with deleteLater once answered.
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

  // This runs only from the constructor and blocks for up to kCallTimeoutMs per call. It sets
  // hosted_ directly without calling hosted_changed, and a failed registration leaves hosted_
  // false.
  void RegisterNow() {
    QDBusMessage call = QDBusMessage::createMethodCall(kWatcherService, kWatcherPath, kWatcherInterface,
                                                       QStringLiteral("RegisterStatusNotifierItem"));
    call << service_;
    if (bus_.call(call, QDBus::Block, kCallTimeoutMs).type() != QDBusMessage::ReplyMessage) return;
    QDBusMessage get =
        QDBusMessage::createMethodCall(kWatcherService, kWatcherPath, kPropertiesInterface, QStringLiteral("Get"));
    get << kWatcherInterface << QStringLiteral("IsStatusNotifierHostRegistered");
    const QDBusMessage reply = bus_.call(get, QDBus::Block, kCallTimeoutMs);
    // The Properties Get reply is a variant holding the bool. A missing argument or an error reply
    // counts as no host.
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
      // An error reply, including a timeout, counts as no host.
      SetHosted(!reply.isError() && reply.value().variant().toBool());
    });
  }

  // The callback fires only on a real change, so repeated host signals with the same answer stay
  // silent.
  void SetHosted(bool hosted) {
    if (hosted == hosted_) return;
    hosted_ = hosted;
    if (listener_.hosted_changed) listener_.hosted_changed(hosted);
  }

  QDBusConnection bus_;
  QDBusServiceWatcher watcher_;
  Listener listener_;
  // menu_ must follow listener_, whose menu and menu_chosen callbacks it copies.
  ExportedMenu menu_;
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
  // Without a connected session bus, no item exists and the caller gets null.
  if (!bus.isConnected()) return nullptr;
  return std::make_unique<SessionStatusNotifierItem>(bus, id, title, std::move(listener));
}

}  // namespace orn::platform

#include "session_status_notifier_item.moc"
