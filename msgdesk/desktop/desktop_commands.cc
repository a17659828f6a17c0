/*
 * Carries out the main window's dialog commands. For preferences, it makes a WindowPreferencesHost
 * that forwards each request to the window services, to these commands for help, and to the engine
 * host. The engine host is fetched through the callback each time RunPreferences runs, so the
 * dialogs see whichever host exists at that moment, or none.
 */
#include "msgdesk/desktop/desktop_commands.h"

#include <QMessageBox>

#include "msgdesk/desktop/dialog_parent.h"
#include "msgdesk/prefs/widgets/preferences_launcher.h"
#include "msgdesk/shell/activity_log.h"
#include "msgdesk/sync/engine_host.h"
#include "msgdesk/viewer/navigation_filter.h"
#include "platform/ignore_result.h"
#include "platform/process.h"

namespace orn::desktop {
namespace {

// Shows a modal message box with a single OK button and plain text over DialogParent(); it returns
// once the box is closed.
void Inform(const std::string& caption, const std::string& text, QMessageBox::Icon icon) {
  QMessageBox box(icon, QString::fromStdString(caption), QString::fromStdString(text), QMessageBox::Ok,
                  DialogParent());
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

// The main window and its engine host as the preferences dialogs see them.
class WindowPreferencesHost final : public prefs::PreferencesHost {
 public:
  WindowPreferencesHost(shell::MainWindowServices& window, shell::WindowCommands& commands,
                        sync::EngineHost* engine_host)
      : window_(window), commands_(commands), engine_host_(engine_host) {}

  const texts::InterfaceTexts& texts() const override { return window_.texts(); }
  bool is_administrator() const override { return window_.is_administrator(); }
  // Lines are written only while the window has logging enabled; otherwise they are dropped.
  void Log(const std::string& line) override {
    if (window_.logging_enabled()) shell::LogLine(line);
  }
  bool bubble_hidden() const override { return window_.bubble_hidden(); }
  void set_bubble_hidden(bool hidden) override { window_.set_bubble_hidden(hidden); }
  const std::string& messages_ini() const override { return window_.messages_ini(); }
  void RefreshViewer() override { window_.RefreshViewer(); }
  // With no engine host, StartSync does nothing and EngineOsName gives an empty string.
  void StartSync(bool interactive) override {
    if (engine_host_) engine_host_->StartSync(interactive);
  }
  std::string EngineOsName() override { return engine_host_ ? engine_host_->OSName() : std::string(); }
  // Help asked for from the preferences goes through these same commands, so it opens just as the
  // window's help does.
  void OpenHelp() override { commands_.OpenHelp(viewer::HelpFilePath()); }

 private:
  shell::MainWindowServices& window_;
  shell::WindowCommands& commands_;
  sync::EngineHost* engine_host_;
};

}  // namespace

// The host lives only for this call; the result of LaunchPreferences is passed back unchanged.
bool DesktopCommands::RunPreferences(shell::MainWindowServices& window) {
  WindowPreferencesHost host(window, *this, engine_host_ ? engine_host_() : nullptr);
  return prefs::LaunchPreferences(host, DialogParent());
}

void DesktopCommands::OpenHelp(const std::string& help_file) {
  // ShellOpen's result is discarded, with the reason given.
  platform::IgnoreResult(platform::ShellOpen(help_file), "a help file that opens nothing leaves the window as it was");
}

void DesktopCommands::ShowPrivacyText(shell::MainWindowServices& window) {
  Inform(window.texts().Get("PrivacyTitle"), window.texts().Get("privacytext"), QMessageBox::Information);
}

}  // namespace orn::desktop
