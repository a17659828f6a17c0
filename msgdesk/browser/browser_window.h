// The viewer program's window: the Message Center's main window on screen,
// a browser showing the message page. It lets through only the address
// msgdesk asked it to load; every other navigation (links, form
// submissions, launch addresses) is stopped at once and handed to msgdesk
// with how it was started (msgdesk/shell/navigation_origin.h), and msgdesk
// decides and may answer with an address to load.
#pragma once

#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>

#include <functional>
#include <string>

#include "msgdesk/shell/viewer_protocol.h"

namespace orn::browser {

using SendToDesk = std::function<void(const shell::ViewerMessage&)>;

// The page: decides each navigation at once. It watches the person's own
// activations of links and forms (person_activation.js, in a script world of
// its own) to tell msgdesk which stopped navigations the person started.
class ChannelPage final : public QWebEnginePage {
 public:
  ChannelPage(QWebEngineProfile* profile, SendToDesk send, QObject* parent);
  // The next address msgdesk allows (the page, or a filtered address).
  void Allow(const QUrl& address) { allowed_ = address; }
  // Whether the last navigation was stopped: the browser then still reports
  // a failed load, which is no failure of the page.
  bool last_navigation_stopped() const { return last_navigation_stopped_; }

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;

 private:
  // Sends the stopped navigation once it is known whether the person
  // activated a link or form with its address.
  void ReportStopped(const QUrl& url, shell::NavigationOrigin origin);

  SendToDesk send_;
  QUrl allowed_;
  bool last_navigation_stopped_ = false;
};

// The browser: its context menu asks msgdesk for the window's menu.
class PageView final : public QWebEngineView {
 public:
  PageView(SendToDesk send, QWidget* parent) : QWebEngineView(parent), send_(std::move(send)) {}

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  SendToDesk send_;
};

class BrowserWindow final : public QWidget {
 public:
  explicit BrowserWindow(SendToDesk send);
  // Carries out one message of msgdesk; false when the viewer is to end.
  bool Handle(const shell::ViewerMessage& message);
  PageView& view() { return *view_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ReportPlace();
  void Place(const shell::ViewerMessage& message);

  SendToDesk send_;
  PageView* view_;
  ChannelPage* page_;
};

}  // namespace orn::browser
