// Test support for the preferences dialogs: the offscreen application, a
// recording main window, the installed interface texts, answering the modal
// dialogs a click opens, and screenshots for people to look at.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "msgdesk/prefs/preferences_host.h"

namespace orn::prefs::testing_support {

// The application, created on first use on the offscreen platform unless
// another one is asked for.
QApplication& Application();

// Imports the installed text script ("texts.reg" or "texts_de.reg") into
// the current sandbox's registry and answers the texts; empty on failure
// (the test fails).
texts::InterfaceTexts ImportTexts(const char* script);

// The main window as the dialogs see it, recording what they ask of it.
class RecordingHost : public PreferencesHost {
 public:
  explicit RecordingHost(texts::InterfaceTexts texts, std::string messages_ini = {})
      : texts_(std::move(texts)), messages_ini_(std::move(messages_ini)) {}

  const texts::InterfaceTexts& texts() const override { return texts_; }
  bool is_administrator() const override { return administrator; }
  void Log(const std::string& /*line*/) override {}
  bool bubble_hidden() const override { return bubble; }
  void set_bubble_hidden(bool hidden) override { bubble = hidden; }
  const std::string& messages_ini() const override { return messages_ini_; }
  void RefreshViewer() override { ++refreshes; }
  void StartSync(bool interactive) override { syncs.push_back(interactive); }
  std::string EngineOsName() override { return os_name ? os_name() : std::string(); }
  void OpenHelp() override { ++help_opened; }

  bool administrator = true;
  bool bubble = false;
  int refreshes = 0;
  std::vector<bool> syncs;
  int help_opened = 0;
  std::function<std::string()> os_name;

 private:
  texts::InterfaceTexts texts_;
  std::string messages_ini_;
};

// While it lives, runs act on the next modal window that opens, from inside
// that window's own event loop (act closes it). Make one just before the
// click that may open a window.
class ModalAnswer {
 public:
  explicit ModalAnswer(std::function<void(QWidget*)> act);
  ~ModalAnswer();
  ModalAnswer(const ModalAnswer&) = delete;
  ModalAnswer& operator=(const ModalAnswer&) = delete;

  // Whether a modal window opened and act ran.
  bool answered() const { return answered_; }

 private:
  std::unique_ptr<QTimer> poll_;
  bool answered_ = false;
};

// The widget of a dialog named by its id; fails the test when it is missing
// or of another kind.
template <class Control>
Control* Find(QWidget* dialog, int id) {
  auto* control = dialog->findChild<Control*>(QString::number(id));
  if (control == nullptr) ADD_FAILURE() << "no control " << id << " of that kind";
  return control;
}

// Shows the window and saves what it shows as <name>.png in the test output
// folder.
void SaveScreenshot(QWidget* window, const std::string& name);

}  // namespace orn::prefs::testing_support
