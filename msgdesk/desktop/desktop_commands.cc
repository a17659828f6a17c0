#include "msgdesk/desktop/desktop_commands.h"

#include <QMessageBox>

#include "msgdesk/desktop/dialog_parent.h"
#include "platform/process.h"

namespace orn::desktop {
namespace {

void Inform(const std::string& caption, const std::string& text, QMessageBox::Icon icon) {
  QMessageBox box(icon, QString::fromStdString(caption), QString::fromStdString(text), QMessageBox::Ok,
                  DialogParent());
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

}  // namespace

bool DesktopCommands::RunPreferences(shell::MainWindowServices& window) {
  if (!window.is_administrator()) {
    Inform(kApplicationName, window.texts().Get("Admin"), QMessageBox::Warning);
    return false;
  }
  Inform(window.texts().Get("Preferences"), "The preferences are not available yet.", QMessageBox::Information);
  return true;
}

void DesktopCommands::OpenHelp(const std::string& help_file) { (void)platform::ShellOpen(help_file); }

void DesktopCommands::ShowPrivacyText(shell::MainWindowServices& window) {
  Inform(window.texts().Get("PrivacyTitle"), window.texts().Get("privacytext"), QMessageBox::Information);
}

}  // namespace orn::desktop
