#include "msgdesk/desktop/qt_host_dispatcher.h"

#include <QCoreApplication>
#include <QEvent>

#include <utility>

namespace orn::desktop {
namespace {

const QEvent::Type kWorkQueued = static_cast<QEvent::Type>(QEvent::registerEventType());

}  // namespace

// Lives on the context's thread and turns each wake-up event into one run.
// Wake-ups are the only events of a type of its own it receives, so it never
// reads one: its memory, made by the posting thread, is left to Qt.
class QtHostDispatcher::Receiver final : public QObject {
 public:
  explicit Receiver(QtHostDispatcher& dispatcher) : dispatcher_(dispatcher) {}

 protected:
  void customEvent(QEvent*) override { dispatcher_.RunOldest(); }

 private:
  QtHostDispatcher& dispatcher_;
};

QtHostDispatcher::QtHostDispatcher(QObject* context) : receiver_(std::make_unique<Receiver>(*this)) {
  receiver_->moveToThread(context->thread());
}

// The receiver goes first: with it go the wake-ups Qt still holds for it.
QtHostDispatcher::~QtHostDispatcher() { receiver_.reset(); }

void QtHostDispatcher::Post(std::function<void()> work) {
  // The event is made before the mutex is released, and RunOldest takes the
  // mutex before Qt frees the event: its memory too crosses under our lock.
  auto* wake = new QEvent(kWorkQueued);
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
  }
  QCoreApplication::postEvent(receiver_.get(), wake);
}

void QtHostDispatcher::RunOldest() {
  std::function<void()> work;
  {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) return;
    work = std::move(queue_.front());
    queue_.pop_front();
  }
  // Outside the lock: the work may post more, or run a nested loop that
  // runs the next ones in their order.
  work();
}

}  // namespace orn::desktop
