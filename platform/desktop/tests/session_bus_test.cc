// The desktop's services on a private session bus: the notification client
// against a stand-in notification server, the tray item against a stand-in
// status-notifier watcher and host, and the idle services. The stand-ins
// live in this process on a second connection to the same bus.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QStringList>

#include <QThread>

#include <atomic>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/desktop/desktop_idle.h"
#include "platform/desktop/desktop_notifications.h"
#include "platform/desktop/desktop_text.h"
#include "platform/desktop/status_notifier_item.h"
#include "platform/testing/sandbox.h"

namespace orn::platform {
namespace {

using ::testing::ElementsAre;

// A bus daemon of its own for this test program, started before anything
// connects to the session bus; it ends with the program, however that ends.
void StartPrivateSessionBus() {
  // The daemon writes the bus address into this pipe once it is listening.
  int address_pipe[2];
  // If the pipe cannot be made, the tests run against whatever session bus the environment names.
  if (pipe(address_pipe) != 0) return;
  const std::string config = std::string(ORN_SOURCE_DIR) + "/platform/desktop/tests/session_bus.conf";
  const pid_t daemon = fork();
  if (daemon == 0) {
    // The daemon gets SIGTERM when the test process dies, so it never outlives it.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    close(address_pipe[0]);
    // --print-address takes a file descriptor number; the child's write end stays open across
    // exec, so the daemon writes straight into the pipe.
    const std::string print = "--print-address=" + std::to_string(address_pipe[1]);
    const std::string config_option = "--config-file=" + config;
    execlp("dbus-daemon", "dbus-daemon", "--nofork", print.c_str(), config_option.c_str(), nullptr);
    // If exec fails, the child exits without writing. The parent then reads end-of-file and leaves
    // the address empty.
    _exit(127);
  }
  // The parent closes its own write end so the read loop sees end-of-file when the child is gone.
  close(address_pipe[1]);
  std::string address;
  char c = 0;
  while (daemon > 0 && read(address_pipe[0], &c, 1) == 1 && c != '\n') address += c;
  close(address_pipe[0]);
  // The variable is set before any QDBusConnection::sessionBus call in this process, so every
  // connection uses the private daemon.
  if (!address.empty()) setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
}

QCoreApplication& Application() {
  static int argc = 1;
  static char name[] = "session_bus_test";
  static char* argv[] = {name, nullptr};
  // The static lambda runs once: the bus is started before the QCoreApplication exists, and every
  // test shares that application afterwards.
  static QCoreApplication* application = [] {
    StartPrivateSessionBus();
    return new QCoreApplication(argc, argv);
  }();
  return *application;
}

// Runs the event loop until the condition holds; false after 10 s.
bool WaitFor(const std::function<bool()>& condition) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    // The loop gives up after 10 s; each pass runs pending events for up to 50 ms before checking
    // again.
    if (timer.elapsed() > 10000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  return true;
}

// A second connection to the bus, on which the stand-ins serve.
QDBusConnection OtherSide() {
  static QDBusConnection other =
      QDBusConnection::connectToBus(QString::fromLocal8Bit(qgetenv("DBUS_SESSION_BUS_ADDRESS")), "other side");
  return other;
}

// The thread the stand-ins answer on, so that a blocking call of the code
// under test gets its answer.
QThread& StandInThread() {
  // The thread is started once and shared. Without it, RegisterNow's blocking call on the test
  // thread would wait on a watcher that can only answer on that same thread.
  static QThread* thread = [] {
    auto* started = new QThread;
    started->start();
    return started;
  }();
  return *thread;
}

// Serves calls to one object path with a function on the stand-in thread;
// records each call. The object is made and ended on the test's thread and
// used on the stand-in thread: one mutex for all stand-ins, older than any of
// them, orders the two (Qt's own handing over of calls is invisible to the
// thread sanitizer), so the stand-in takes it before it is published and
// before it ends, and answers under it.
class StandIn final : public QDBusVirtualObject {
 public:
  using Answer = std::function<QDBusMessage(const QDBusMessage& call)>;
  StandIn(QString service, QString path, Answer answer)
      : service_(std::move(service)), path_(std::move(path)), answer_(std::move(answer)) {
    moveToThread(&StandInThread());
  }
  ~StandIn() override {
    Stop();
    // Taking the lock after Stop waits for a call that is still being answered to finish.
    std::lock_guard<std::mutex> lock(mutex_);  // a call being answered ends first
  }
  bool Run() {
    { std::lock_guard<std::mutex> lock(mutex_); }
    // The object is registered before the name, so a call made right after the name appears finds
    // the object.
    return OtherSide().registerVirtualObject(path_, this, QDBusConnection::SingleNode) &&
           OtherSide().registerService(service_);
  }
  void Stop() {
    OtherSide().unregisterService(service_);
    OtherSide().unregisterObject(path_);
  }
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // Each call is recorded and answered under the shared lock, so calls() sees a consistent list.
    calls_.push_back(message);
    connection.send(answer_(message));
    return true;
  }
  std::vector<QDBusMessage> calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  void Emit(const QString& interface, const QString& name, const QList<QVariant>& arguments) {
    QDBusMessage signal = QDBusMessage::createSignal(path_, interface, name);
    signal.setArguments(arguments);
    OtherSide().send(signal);
  }

 private:
  static inline std::mutex mutex_;
  std::vector<QDBusMessage> calls_;
  QString service_;
  QString path_;
  Answer answer_;
};

// A call from the other side to code that answers on this thread: the loop
// runs while it waits.
QDBusMessage CallHere(const QDBusMessage& call) {
  // Blocking here would stall this thread, which is the one the item answers on; the asynchronous
  // call plus WaitFor keeps its event loop running.
  QDBusPendingCall pending = OtherSide().asyncCall(call, 10000);
  WaitFor([&pending] { return pending.isFinished(); });
  return pending.reply();
}

std::vector<std::string> Members(const std::vector<QDBusMessage>& calls) {
  std::vector<std::string> members;
  for (const QDBusMessage& call : calls) members.push_back(call.member().toStdString());
  return members;
}

const QString kNotifications = QStringLiteral("org.freedesktop.Notifications");
const QString kNotificationsPath = QStringLiteral("/org/freedesktop/Notifications");

TEST(SessionNotificationsTest, SendsFollowsTheServerAndPassesEveryIdOn) {
  Application();
  std::vector<std::string> events;
  std::unique_ptr<DesktopNotifications> client = ConnectSessionNotifications(
      {[&events](uint32_t id, const std::string& key) { events.push_back("action " + std::to_string(id) + " " + key); },
       [&events](uint32_t id) { events.push_back("closed " + std::to_string(id)); },
       [&events] { events.push_back("server changed"); }});
  ASSERT_NE(client, nullptr) << "no session bus";
  EXPECT_FALSE(client->ServerAvailable()) << "nothing runs and nothing can be started";

  std::atomic<bool> refuse{false};
  StandIn server(kNotifications, kNotificationsPath, [&refuse](const QDBusMessage& call) {
    if (call.member() == QLatin1String("GetCapabilities")) {
      return call.createReply(QStringList{QStringLiteral("actions"), QStringLiteral("body"),
                                          QStringLiteral("body-markup")});
    }
    if (call.member() == QLatin1String("Notify")) {
      return refuse ? call.createErrorReply(QStringLiteral("org.example.Error"), QStringLiteral("refused"))
                    : call.createReply(QVariant::fromValue(42u));
    }
    // CloseNotification and any other call get an empty reply.
    return call.createReply();
  });
  ASSERT_TRUE(server.Run());
  ASSERT_TRUE(WaitFor([&] { return client->ServerAvailable(); }));
  // The server appearing produces exactly one "server changed" event.
  EXPECT_THAT(events, ElementsAre("server changed"));
  events.clear();

  DesktopNotification notification;
  notification.app_name = "Message Center";
  notification.replaces_id = 41;
  notification.app_icon = "msgdesk";
  notification.summary = "New <support> messages";
  notification.body = "Fish & <b>chips</b>\n";
  notification.actions = {{"default", "View"}, {"view", "View"}};
  notification.urgency = NotificationUrgency::Critical;
  notification.desktop_entry = "msgdesk";
  notification.expire_timeout_ms = 30000;
  std::vector<std::string> answers;
  auto record = [&answers](uint32_t id, const std::string& failure) {
    answers.push_back(std::to_string(id) + (failure.empty() ? "" : " " + failure));
  };
  client->Send(notification, record);
  ASSERT_TRUE(WaitFor([&] { return answers.size() == 1; }));
  EXPECT_THAT(answers, ElementsAre("42"));
  ASSERT_THAT(Members(server.calls()), ElementsAre("GetCapabilities", "Notify"));
  const QList<QVariant> arguments = server.calls()[1].arguments();
  ASSERT_EQ(arguments.size(), 8);
  EXPECT_EQ(arguments[0].toString(), "Message Center");
  EXPECT_EQ(arguments[1].toUInt(), 41u);
  EXPECT_EQ(arguments[2].toString(), "msgdesk");
  EXPECT_EQ(arguments[3].toString(), "New <support> messages") << "the summary is never markup";
  // EscapeMarkup turns "&" into "&amp;" and the angle brackets into entities, while the newline
  // passes through.
  EXPECT_EQ(arguments[4].toString(), "Fish &amp; &lt;b&gt;chips&lt;/b&gt;\n") << "the body is read as markup";
  EXPECT_EQ(arguments[5].toStringList(), (QStringList{"default", "View", "view", "View"}));
  const QVariantMap hints = qdbus_cast<QVariantMap>(arguments[6].value<QDBusArgument>());
  // Critical urgency is sent as the byte value 2 in the hints.
  EXPECT_EQ(hints.value("urgency").toUInt(), 2u);
  EXPECT_EQ(hints.value("desktop-entry").toString(), "msgdesk");
  EXPECT_EQ(arguments[7].toInt(), 30000);

  // The capabilities are asked once per server.
  refuse = true;
  client->Send(notification, record);
  ASSERT_TRUE(WaitFor([&] { return answers.size() == 2; }));
  EXPECT_EQ(answers[1], "0 refused");
  EXPECT_EQ(Members(server.calls()).back(), "Notify");
  // Three calls in all means no second GetCapabilities was made for the same server.
  EXPECT_EQ(server.calls().size(), 3u);

  client->Close(42);
  ASSERT_TRUE(WaitFor([&] { return server.calls().size() == 4; }));
  EXPECT_EQ(server.calls()[3].member(), "CloseNotification");
  EXPECT_EQ(server.calls()[3].arguments().value(0).toUInt(), 42u);

  // Every id the server reports is passed on; which are ours is the caller's
  // business.
  server.Emit(kNotifications, QStringLiteral("ActionInvoked"), {QVariant::fromValue(7u), QStringLiteral("default")});
  server.Emit(kNotifications, QStringLiteral("NotificationClosed"),
              {QVariant::fromValue(42u), QVariant::fromValue(2u)});
  ASSERT_TRUE(WaitFor([&] { return events.size() == 2; }));
  EXPECT_THAT(events, ElementsAre("action 7 default", "closed 42"));

  server.Stop();
  // Dropping the name makes the client report the server gone, with a final "server changed".
  ASSERT_TRUE(WaitFor([&] { return !client->ServerAvailable(); }));
  EXPECT_EQ(events.back(), "server changed");
}

TEST(DesktopTextTest, MarkupAndMnemonicsShowAsWritten) {
  // Both "&" characters and both angle brackets are escaped, and text without markup characters is
  // unchanged.
  EXPECT_EQ(EscapeMarkup("a < b && c > d"), "a &lt; b &amp;&amp; c &gt; d");
  EXPECT_EQ(EscapeMarkup("plain"), "plain");
  // Each underscore is doubled, so "__" becomes "____".
  EXPECT_EQ(MenuEntryLabel("View_Messages __"), "View__Messages ____");
}

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");

// A watcher that says a host is registered (or not).
StandIn::Answer WatcherAnswers(const std::atomic<bool>& host_registered) {
  return [&host_registered](const QDBusMessage& call) {
    if (call.member() == QLatin1String("Get")) {
      return call.createReply(QVariant::fromValue(QDBusVariant(host_registered.load())));
    }
    return call.createReply();
  };
}

TEST(StatusNotifierItemTest, RegistersWithEachWatcherAndAnswersTheHost) {
  Application();
  // The flag starts true, so the item's blocking check at publish time finds a host.
  std::atomic<bool> host_registered{true};
  StandIn watcher(kWatcher, kWatcherPath, WatcherAnswers(host_registered));
  ASSERT_TRUE(watcher.Run());
  std::vector<std::string> events;
  // The three entries get menu ids 1, 2 and 3, in this order.
  std::vector<TrayMenuEntry> menu = {{1113, "View_Messages", false, false, {'P', 'N', 'G'}},
                                     {0, "", true, false, {}},
                                     {137, "Hide the balloon", false, true, {}}};
  std::unique_ptr<StatusNotifierItem> item = PublishStatusNotifierItem(
      "msgdesk", "Message Center",
      {[&events](bool hosted) { events.push_back(hosted ? "hosted" : "not hosted"); },
       [&events](int x, int y) { events.push_back("activate " + std::to_string(x) + "," + std::to_string(y)); },
       [&events](int x, int y) { events.push_back("menu " + std::to_string(x) + "," + std::to_string(y)); },
       [&menu] { return menu; },
       [&events](int32_t command) { events.push_back("chosen " + std::to_string(command)); }});
  ASSERT_NE(item, nullptr);
  // RegisterNow blocked during publishing, so hosted() is already true and no hosted_changed event
  // was recorded.
  EXPECT_TRUE(item->hosted()) << "known when the item is published";
  ASSERT_GE(watcher.calls().size(), 1u);
  EXPECT_EQ(watcher.calls()[0].member(), "RegisterStatusNotifierItem");
  const QString service = watcher.calls()[0].arguments().value(0).toString();
  EXPECT_TRUE(service.startsWith("org.kde.StatusNotifierItem-")) << service.toStdString();

  // The host reads the item and asks for what the person did.
  item->SetIcon({{2, 1, {0xff112233u, 0x80445566u}}});
  item->SetToolTip("Message Center", "2 new messages");
  const QDBusMessage all = CallHere(QDBusMessage::createMethodCall(
      service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "GetAll") << "org.kde.StatusNotifierItem");
  ASSERT_EQ(all.type(), QDBusMessage::ReplyMessage) << all.errorMessage().toStdString();
  const QVariantMap properties = qdbus_cast<QVariantMap>(all.arguments().value(0).value<QDBusArgument>());
  EXPECT_EQ(properties.value("Id").toString(), "msgdesk");
  EXPECT_EQ(properties.value("Title").toString(), "Message Center");
  EXPECT_EQ(properties.value("Status").toString(), "Active");
  EXPECT_FALSE(properties.value("ItemIsMenu").toBool());
  const QDBusArgument pixmaps = properties.value("IconPixmap").value<QDBusArgument>();
  EXPECT_EQ(pixmaps.currentSignature(), "a(iiay)");
  pixmaps.beginArray();
  int width = 0;
  int height = 0;
  QByteArray bytes;
  pixmaps.beginStructure();
  pixmaps >> width >> height >> bytes;
  pixmaps.endStructure();
  pixmaps.endArray();  // the reader Qt opened for the array goes with it
  EXPECT_EQ(width, 2);
  EXPECT_EQ(height, 1);
  EXPECT_EQ(bytes.toHex().toStdString(), "ff11223380445566") << "ARGB in network byte order";
  const QDBusArgument tip = properties.value("ToolTip").value<QDBusArgument>();
  EXPECT_EQ(tip.currentSignature(), "(sa(iiay)ss)");
  EXPECT_EQ(properties.value("Menu").value<QDBusObjectPath>().path(), "/MenuBar");

  // The host draws the menu the item exports, asking for its entries as it
  // is about to show it, and reports the entry chosen.
  auto menu_call = [&service](const char* method) {
    return QDBusMessage::createMethodCall(service, "/MenuBar", "com.canonical.dbusmenu", method);
  };
  // The first AboutToShow compares no shown entries with three and answers true; the second finds
  // the same three and answers false.
  EXPECT_TRUE(CallHere(menu_call("AboutToShow") << 0).arguments().value(0).toBool()) << "the first asking changes it";
  EXPECT_FALSE(CallHere(menu_call("AboutToShow") << 0).arguments().value(0).toBool()) << "the same entries";
  // The arguments are parent 0, depth -1 and no property names; the item answers with the whole
  // layout anyway.
  const QDBusMessage layout = CallHere(menu_call("GetLayout") << 0 << -1 << QStringList());
  ASSERT_EQ(layout.type(), QDBusMessage::ReplyMessage) << layout.errorMessage().toStdString();
  const QDBusArgument root = layout.arguments().value(1).value<QDBusArgument>();
  EXPECT_EQ(root.currentSignature(), "(ia{sv}av)");
  int id = -1;
  QVariantMap entry;
  std::vector<std::pair<int, QVariantMap>> children;
  root.beginStructure();
  root >> id >> entry;
  root.beginArray();
  while (!root.atEnd()) {
    QDBusVariant child;
    root >> child;
    const QDBusArgument node = child.variant().value<QDBusArgument>();
    int child_id = -1;
    QVariantMap child_entry;
    node.beginStructure();
    node >> child_id >> child_entry;
    node.endStructure();
    children.emplace_back(child_id, child_entry);
  }
  root.endArray();
  root.endStructure();
  EXPECT_EQ(id, 0);
  EXPECT_EQ(entry.value("children-display").toString(), "submenu");
  ASSERT_EQ(children.size(), 3u);
  EXPECT_EQ(children[0].second.value("label").toString(), "View__Messages") << "shown as written";
  EXPECT_EQ(children[0].second.value("icon-data").toByteArray(), "PNG");
  EXPECT_EQ(children[1].second.value("type").toString(), "separator");
  EXPECT_EQ(children[2].second.value("toggle-type").toString(), "checkmark");
  EXPECT_EQ(children[2].second.value("toggle-state").toInt(), 1);
  QDBusMessage clicked = menu_call("Event");
  // children[2] has id 3, the checked entry, whose command is 137.
  clicked << children[2].first << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0)) << 0u;
  EXPECT_EQ(CallHere(clicked).type(), QDBusMessage::ReplyMessage);
  QDBusMessage separator = menu_call("Event");
  // children[1] is the separator, id 2, so OnEvent calls nothing.
  separator << children[1].first << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0)) << 0u;
  CallHere(separator);
  EXPECT_THAT(events, ElementsAre("chosen 137")) << "a separator chooses nothing";
  events.clear();

  // All three calls are answered, but SecondaryActivate reaches no listener, so only two events
  // are expected.
  for (const char* method : {"Activate", "ContextMenu", "SecondaryActivate"}) {
    const QDBusMessage reply = CallHere(
        QDBusMessage::createMethodCall(service, "/StatusNotifierItem", "org.kde.StatusNotifierItem", method) << 30
        << 4);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << method;
  }
  ASSERT_TRUE(WaitFor([&] { return events.size() >= 2; }));
  EXPECT_THAT(events, ElementsAre("activate 30,4", "menu 30,4"));

  // The watcher goes: nobody shows the item. A new one with a host: the
  // item registers again.
  events.clear();
  // Dropping the watcher's name empties its owner, which calls OnWatcherChanged(false) and records
  // "not hosted".
  watcher.Stop();
  ASSERT_TRUE(WaitFor([&] { return !item->hosted(); }));
  // The same name under a new owner makes the item register asynchronously and then read the host
  // flag, which is still true.
  StandIn restarted(kWatcher, kWatcherPath, WatcherAnswers(host_registered));
  ASSERT_TRUE(restarted.Run());
  ASSERT_TRUE(WaitFor([&] { return item->hosted(); }));
  EXPECT_EQ(restarted.calls().front().member(), "RegisterStatusNotifierItem");
  EXPECT_THAT(events, ElementsAre("not hosted", "hosted"));

  // The host leaves, the watcher stays.
  host_registered = false;
  // The watcher stays; only the host signal prompts the item to re-read the flag, which is now
  // false.
  restarted.Emit(kWatcher, "StatusNotifierHostUnregistered", {});
  ASSERT_TRUE(WaitFor([&] { return !item->hosted(); }));
}

TEST(IdleSourceTest, TheSessionDecidesAndTheFirstThatAnswersIsTaken) {
  // A Wayland session is recognised from either argument alone, and the cases here differ only in
  // which argument is set.
  EXPECT_TRUE(IsWaylandSession("wayland-0", nullptr));
  EXPECT_TRUE(IsWaylandSession(nullptr, "wayland"));
  EXPECT_TRUE(IsWaylandSession("", "wayland"));
  EXPECT_FALSE(IsWaylandSession("", "x11"));
  EXPECT_FALSE(IsWaylandSession(nullptr, nullptr));

  auto answering = [](std::string name, bool x_server, std::optional<uint32_t> seconds) {
    return IdleSourceCandidate{std::move(name), x_server, [seconds] { return seconds; }};
  };
  // Outside Wayland, the first candidate that answers, "x", wins. In Wayland the X-server
  // candidate is passed over, "silent" returns nothing, and "gnome" answers 7.
  const std::vector<IdleSourceCandidate> candidates = {answering("x", true, 5), answering("silent", false, {}),
                                                       answering("gnome", false, 7)};
  EXPECT_EQ(ChooseIdleSource(candidates, /*wayland_session=*/false)->name, "x");
  EXPECT_EQ(ChooseIdleSource(candidates, /*wayland_session=*/true)->name, "gnome")
      << "the X server's counter is never read in a Wayland session";
  // When no candidate answers, nothing is chosen.
  EXPECT_FALSE(ChooseIdleSource({answering("silent", false, {})}, false));
}

TEST(IdleSourceTest, TheSessionServicesAnswerInSeconds) {
  Application();
  // No idle service runs yet, so every session-bus candidate answers nothing.
  for (const IdleSourceCandidate& candidate : SessionBusIdleCandidates()) {
    EXPECT_FALSE(candidate.seconds_idle()) << candidate.name << ": nothing runs";
  }
  StandIn gnome("org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core", [](const QDBusMessage& call) {
    // 200500 ms is expected back as 200 seconds, rounded down.
    return call.createReply(QVariant::fromValue(qulonglong(200500)));
  });
  StandIn screen_saver("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", [](const QDBusMessage& call) {
    // The screen saver's 181 is expected back unchanged as 181 seconds.
    return call.createReply(QVariant::fromValue(181u));
  });
  ASSERT_TRUE(gnome.Run());
  ASSERT_TRUE(screen_saver.Run());
  const std::vector<IdleSourceCandidate> candidates = SessionBusIdleCandidates();
  // With both services running, the GNOME monitor comes first and the screen saver second.
  ASSERT_EQ(candidates.size(), 2u);
  EXPECT_EQ(candidates[0].name, "GNOME's idle monitor");
  EXPECT_EQ(candidates[0].seconds_idle(), 200u);
  EXPECT_EQ(Members(gnome.calls()), std::vector<std::string>{"GetIdletime"});
  EXPECT_EQ(candidates[1].seconds_idle(), 181u);
  EXPECT_EQ(Members(screen_saver.calls()), std::vector<std::string>{"GetSessionIdleTime"});
}

}  // namespace
}  // namespace orn::platform
