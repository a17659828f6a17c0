/*
 * Each navigation is decided by ChannelPage as it starts: only the address msgdesk last passed to
 * Allow gets through, and every other one is stopped and sent to msgdesk through the send
 * callback. For main-frame links and forms, the page first asks the activation watch whether the
 * person started it. BrowserWindow builds the view and the page and carries out msgdesk's messages
 * in Handle. It reports loads, moves, resizes, close requests and context menus back through that
 * same callback. A failed load caused by a stopped navigation is not reported.
 */
#include "msgdesk/browser/browser_window.h"

#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScreen>
#include <QVBoxLayout>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include "msgdesk/desktop/artwork.h"

namespace orn::browser {

namespace {

constexpr const char* kActivationScript = ":/browser/person_activation.js";

// NavigationTypeOther, and any type not named in the switch, gives NavigationKind::Other.
shell::NavigationKind KindOf(QWebEnginePage::NavigationType type) {
  switch (type) {
    case QWebEnginePage::NavigationTypeLinkClicked: return shell::NavigationKind::Link;
    case QWebEnginePage::NavigationTypeTyped: return shell::NavigationKind::Typed;
    case QWebEnginePage::NavigationTypeFormSubmitted: return shell::NavigationKind::Form;
    case QWebEnginePage::NavigationTypeBackForward: return shell::NavigationKind::BackForward;
    case QWebEnginePage::NavigationTypeReload: return shell::NavigationKind::Reload;
    case QWebEnginePage::NavigationTypeRedirect: return shell::NavigationKind::Redirect;
    case QWebEnginePage::NavigationTypeOther: break;
  }
  return shell::NavigationKind::Other;
}

// The watch of the person's activations, in the application's script world
// of the page's own frame, from the moment each document is made.
QWebEngineScript ActivationWatch() {
  // If the resource cannot be opened, the script is still inserted, but with no source code. The
  // application world keeps the watch's functions apart from the page's own scripts.
  QFile file(QString::fromUtf8(kActivationScript));
  QWebEngineScript script;
  script.setName(QStringLiteral("person-activation"));
  script.setWorldId(QWebEngineScript::ApplicationWorld);
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setRunsOnSubFrames(false);
  if (file.open(QIODevice::ReadOnly)) script.setSourceCode(QString::fromUtf8(file.readAll()));
  return script;
}

}  // namespace

ChannelPage::ChannelPage(QWebEngineProfile* profile, SendToDesk send, QObject* parent)
    : QWebEnginePage(profile, parent), send_(std::move(send)) {
  // The script is inserted in the constructor, so it is in place before the page creates its first
  // document.
  scripts().insert(ActivationWatch());
}

bool ChannelPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) {
  last_navigation_stopped_ = allowed_.isEmpty() || url != allowed_;
  if (!last_navigation_stopped_) return true;
  ReportStopped(url, {KindOf(type), is_main_frame, false});
  return false;
}

// Only main-frame links and form submissions are sent to the watch. Every other stopped navigation
// is sent at once, with the origin as given.
void ChannelPage::ReportStopped(const QUrl& url, shell::NavigationOrigin origin) {
  const std::string address = url.toString(QUrl::FullyEncoded).toStdString();
  const bool may_be_persons = origin.main_frame && (origin.kind == shell::NavigationKind::Link ||
                                                    origin.kind == shell::NavigationKind::Form);
  if (!may_be_persons) {
    send_(shell::NavigateMessage(address, origin));
    return;
  }
  // The watch answers in its own world, after the page's event has run.
  const QJsonArray arguments{QString::fromStdString(address),
                             QString::fromUtf8(shell::KindWord(origin.kind).data())};
  // The arguments are written as a compact JSON array and spread into the call, so the address
  // reaches the script as an escaped string literal. With "=== true", any other answer becomes
  // false in toBool.
  const QString call = QStringLiteral("ornTakeActivation(...%1) === true")
                           .arg(QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact)));
  // The callback runs after this method has returned, so it holds its own copies of send_, address
  // and origin. "mutable" lets it set activated_by_person on its copy.
  auto report = [send = send_, address, origin](const QVariant& answer) mutable {
    origin.activated_by_person = answer.toBool();
    send(shell::NavigateMessage(address, origin));
  };
  runJavaScript(call, QWebEngineScript::ApplicationWorld, report);
}

// The base handler is never called, so the browser's own context menu does not appear; msgdesk is
// asked for the window's menu instead.
void PageView::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  send_({shell::ViewerVerb::Menu, {}});
}

BrowserWindow::BrowserWindow(SendToDesk send) : send_(std::move(send)) {
  setObjectName(QStringLiteral("102"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  view_ = new PageView(send_, this);
  view_->setObjectName(QStringLiteral("1000"));
  page_ = new ChannelPage(QWebEngineProfile::defaultProfile(), send_, view_);
  view_->setPage(page_);
  layout->addWidget(view_);
  // A failure that follows a stopped navigation is not reported. Every other finish sends Loaded
  // with "1" or "0" and the page's current address, fully encoded.
  connect(page_, &QWebEnginePage::loadFinished, this, [this](bool ok) {
    if (!ok && page_->last_navigation_stopped()) return;
    send_({shell::ViewerVerb::Loaded, {ok ? "1" : "0", page_->url().toString(QUrl::FullyEncoded).toStdString()}});
  });
}

// Look expects two fields, Load one and Place seven; the fields are indexed directly. Quit returns
// false, and the caller then ends the event loop. Any other verb leaves the window as it is and
// returns true.
bool BrowserWindow::Handle(const shell::ViewerMessage& message) {
  switch (message.verb) {
    case shell::ViewerVerb::Look:
      setWindowTitle(QString::fromStdString(message.fields[0]));
      setWindowIcon(desktop::ArtworkIcon(QString::fromStdString(message.fields[1])));
      break;
    case shell::ViewerVerb::Place:
      Place(message);
      break;
    case shell::ViewerVerb::Show:
      showNormal();
      raise();
      activateWindow();
      view_->setFocus();
      break;
    case shell::ViewerVerb::Load: {
      const QUrl address(QString::fromStdString(message.fields[0]));
      // Allow must come before load, or acceptNavigationRequest would stop the very load msgdesk
      // asked for.
      page_->Allow(address);
      view_->load(address);
      break;
    }
    case shell::ViewerVerb::Reload:
      view_->reload();
      break;
    case shell::ViewerVerb::Quit:
      return false;
    default:
      break;  // verbs meant for msgdesk
  }
  return true;
}

// If any of the six numbers is missing, the window is left unchanged. Each size is at least its
// minimum: width 300 with minimum 400 gives 400. Unless field 6 is "1", the rectangle keeps its
// size but is centred on the primary screen's available area, when there is a screen.
void BrowserWindow::Place(const shell::ViewerMessage& message) {
  auto x = message.Number(0), y = message.Number(1), width = message.Number(2), height = message.Number(3);
  auto min_width = message.Number(4), min_height = message.Number(5);
  if (!x || !y || !width || !height || !min_width || !min_height) return;
  setMinimumSize(*min_width, *min_height);
  QRect area(*x, *y, std::max(*width, *min_width), std::max(*height, *min_height));
  if (message.fields[6] != "1") {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen) area.moveCenter(screen->availableGeometry().center());
  }
  setGeometry(area);
}

void BrowserWindow::closeEvent(QCloseEvent* event) {
  // Closing only hides the window: msgdesk decides and ends the viewer.
  event->ignore();
  send_({shell::ViewerVerb::Close, {}});
}

void BrowserWindow::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  ReportPlace();
}

void BrowserWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ReportPlace();
}

// Moves and resizes made while the window is hidden are not reported, for example those from Place
// before Show. Otherwise x, y, width and height are sent as decimal text.
void BrowserWindow::ReportPlace() {
  if (!isVisible()) return;
  const QRect area = geometry();
  send_({shell::ViewerVerb::Moved,
         {std::to_string(area.x()), std::to_string(area.y()), std::to_string(area.width()),
          std::to_string(area.height())}});
}

}  // namespace orn::browser
