// The parts of the main window's initialisation and shutdown that do not
// need the window itself: the message folders, the log switch with the
// start and exit banners, and the autostart value. The main window calls
// Initialise while it initialises and ShutDown while it is destroyed.
#pragma once

#include <string>

namespace orn::shell {

// The value under the current user's Run key that starts the program at
// logon.
inline constexpr const char* kAutostartKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const char* kAutostartValue = "msgdesk";
// The label of the desktop's autostart entry that goes with the value.
inline constexpr const char* kAutostartName = "Message Center";

class MainWindowState {
 public:
  // Creates the message folder and the read folder, reads the log switch
  // from messages.ini (writing the start banner when it is on) and writes
  // the autostart value with program_path.
  void Initialise(const std::string& program_path);
  // Deletes the autostart value and, when logging, writes the exit banner.
  void ShutDown();

  bool logging_enabled() const { return logging_enabled_; }
  const std::string& message_folder() const { return message_folder_; }
  const std::string& read_folder() const { return read_folder_; }
  const std::string& messages_ini() const { return messages_ini_; }

 private:
  void ComputeFolders();

  bool logging_enabled_ = false;
  std::string message_folder_;
  std::string read_folder_;
  std::string messages_ini_;
};

// Writes or deletes the autostart value, and with it the desktop's
// autostart entry for the same program; what cannot be written is skipped
// silently.
void WriteAutostartValue(const std::string& program_path);
void DeleteAutostartValue();

}  // namespace orn::shell
