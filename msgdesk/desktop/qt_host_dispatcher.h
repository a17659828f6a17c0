// Runs work posted from any thread on the thread of a Qt object, through its
// event loop: the polling engine control's events reach the main window this
// way (engine::HostDispatcher).
#pragma once

#include <QObject>
#include <QPointer>

#include "pollingengine/control/polling_engine.h"

namespace orn::desktop {

class QtHostDispatcher final : public engine::HostDispatcher {
 public:
  // context: the object on whose thread the work runs (the application).
  explicit QtHostDispatcher(QObject* context) : context_(context) {}
  // Work posted after the context has gone is dropped.
  void Post(std::function<void()> work) override {
    QMetaObject::invokeMethod(context_.data(), std::move(work), Qt::QueuedConnection);
  }

 private:
  QPointer<QObject> context_;
};

}  // namespace orn::desktop
