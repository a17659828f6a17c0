// Stands in for desktop services the desktop tests' desktops lack, on the
// session bus: the settings portal's colour scheme and GNOME's idle monitor.
//   desktop_services_standin [--color-scheme N] [--idle-seconds N]
// Serves what it is given, says "ready" once the names are taken, and runs
// until ended.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

class Service final : public QDBusVirtualObject {
 public:
  using Answer = std::function<QDBusMessage(const QDBusMessage&)>;
  explicit Service(Answer answer) : answer_(std::move(answer)) {}
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    connection.send(answer_(message));
    return true;
  }

 private:
  Answer answer_;
};

std::optional<unsigned> Option(int argc, char** argv, const char* name) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], name) == 0) return static_cast<unsigned>(std::stoul(argv[i + 1]));
  }
  return std::nullopt;
}

bool Serve(const QString& name, const QString& path, Service* service) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  return bus.registerVirtualObject(path, service, QDBusConnection::SingleNode) && bus.registerService(name);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  std::vector<std::unique_ptr<Service>> services;
  if (std::optional<unsigned> scheme = Option(argc, argv, "--color-scheme")) {
    services.push_back(std::make_unique<Service>([value = *scheme](const QDBusMessage& call) {
      const QList<QVariant> arguments = call.arguments();
      if (call.member() != QLatin1String("Read") || arguments.value(0) != "org.freedesktop.appearance" ||
          arguments.value(1) != "color-scheme") {
        return call.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), "not found");
      }
      // As portals before version 2 answer: the value in a variant in a variant.
      return call.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(value)))));
    }));
    if (!Serve("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", services.back().get())) return 1;
  }
  if (std::optional<unsigned> idle = Option(argc, argv, "--idle-seconds")) {
    services.push_back(std::make_unique<Service>([value = *idle](const QDBusMessage& call) {
      return call.createReply(QVariant::fromValue(qulonglong(value) * 1000));
    }));
    if (!Serve("org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core", services.back().get())) return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  return QCoreApplication::exec();
}
