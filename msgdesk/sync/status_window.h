// The status window of an interactive server check (dialog 210): one line
// of text in a small modal window. The engine host drives it through this
// interface; the main window's widget implements it, tests fake it.
#pragma once

#include <chrono>
#include <string>

namespace orn::sync {

class StatusWindow {
 public:
  virtual ~StatusWindow() = default;

  // Shows the window modally with its first text and returns when it has
  // closed, by Enter or Esc or after CloseAfter. The thread's event loop
  // keeps running meanwhile, so engine events arrive during the call.
  virtual void RunModal(const std::string& text) = 0;
  virtual bool IsShown() const = 0;
  // Replaces the text; drawn at once.
  virtual void SetText(const std::string& text) = 0;
  // Closes the window with OK once the delay has passed, without blocking
  // the thread in between.
  virtual void CloseAfter(std::chrono::milliseconds delay) = 0;
};

}  // namespace orn::sync
