#include "msgdesk/shell/main_window_state.h"

#include "msgdesk/shell/activity_log.h"
#include "msgdesk/shell/desktop_entry.h"
#include "platform/autostart.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/ignore_result.h"
#include "platform/message_folder.h"
#include "platform/registry.h"

namespace orn::shell {

void WriteAutostartValue(const std::string& program_path) {
  platform::RegistryKey key;
  // The key is created when missing: nothing else on this system makes it.
  if (platform::RegistryKey::Create(platform::Hive::CurrentUser, kAutostartKey, &key) !=
      platform::RegStatus::Ok) {
    return;
  }
  // Either failing, the program runs on; only the next logon does not start
  // it, and no one is there to be told.
  platform::IgnoreResult(key.SetString(kAutostartValue, program_path), "no one to tell; see above");
  // The desktop starts programs at logon from its autostart entries.
  platform::IgnoreResult(
      platform::WriteAutostartEntry(kAutostartValue, kAutostartName, program_path, kDesktopEntryName),
      "no one to tell; see above");
}

void DeleteAutostartValue() {
  platform::DeleteAutostartEntry(kAutostartValue);
  platform::RegistryKey key;
  if (platform::RegistryKey::Open(platform::Hive::CurrentUser, kAutostartKey,
                                  platform::RegAccess::Write, &key) != platform::RegStatus::Ok) {
    return;
  }
  platform::IgnoreResult(key.DeleteValue(kAutostartValue), "the program is ending: no one to tell");
}

void MainWindowState::ComputeFolders() {
  const platform::MessageFolderLayout layout = platform::MessageFolderLayout::Current();
  message_folder_ = layout.message_folder;
  read_folder_ = layout.read_folder;
  messages_ini_ = layout.messages_ini;
  platform::IgnoreResult(platform::CreateMessageFolders(layout),
                         "folders that cannot be made show later as an empty store");
}

void MainWindowState::Initialise(const std::string& program_path) {
  ComputeFolders();
  logging_enabled_ = ReadLoggingEnabled(messages_ini_);
  if (logging_enabled_) LogStarted();
  WriteAutostartValue(program_path);
}

void MainWindowState::ShutDown() {
  DeleteAutostartValue();
  if (logging_enabled_) LogExited();
}

}  // namespace orn::shell
