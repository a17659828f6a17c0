// What the preferences dialogs need from the main window that opens them.
// Called on the window's (user-interface) thread while a dialog runs.
#pragma once

#include <string>

#include "msgdesk/texts/interface_texts.h"

namespace orn::prefs {

class PreferencesHost {
 public:
  virtual ~PreferencesHost() = default;

  virtual const texts::InterfaceTexts& texts() const = 0;
  virtual bool is_administrator() const = 0;
  // Writes the line to the activity log when the log is switched on.
  virtual void Log(const std::string& line) = 0;
  // The window's balloon switch; the dialog's OK sets it.
  virtual bool bubble_hidden() const = 0;
  virtual void set_bubble_hidden(bool hidden) = 0;
  virtual const std::string& messages_ini() const = 0;
  // Regenerates the page from the new preferences and refreshes the browser.
  virtual void RefreshViewer() = 0;
  // "Check Messages Now": an interactive server check (the host shows its
  // status window and returns when it closes).
  virtual void StartSync(bool interactive) = 0;
  // The polling engine's OSName; empty when unknown.
  virtual std::string EngineOsName() = 0;
  // Opens the help document with the desktop's opener.
  virtual void OpenHelp() = 0;
};

}  // namespace orn::prefs
