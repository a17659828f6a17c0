#include "platform/autostart.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/files.h"
#include "platform/folders.h"

namespace orn::platform {
namespace {

std::string AutostartFolder() {
  if (const char* root = std::getenv(kRootVariable); root && *root) return JoinPath(root, "autostart");
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config && config[0] == '/') {
    return JoinPath(config, "autostart");
  }
  const char* home = std::getenv("HOME");
  return JoinPath(JoinPath(home && *home ? home : "/tmp", ".config"), "autostart");
}

// One argument of the entry's Exec key: quoted, with the characters the
// format reserves escaped, then the key's own escapes ("\\" for "\", "%%").
std::string ExecArgument(std::string_view path) {
  std::string quoted = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  std::string escaped;
  for (char c : quoted) {
    if (c == '\\') escaped += "\\\\";
    else if (c == '%') escaped += "%%";
    else escaped += c;
  }
  return escaped;
}

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

std::string AutostartEntryPath(std::string_view name) {
  return JoinPath(AutostartFolder(), std::string(name) + ".desktop");
}

bool WriteAutostartEntry(std::string_view name, std::string_view display_name,
                         std::string_view program_path) {
  if (HasLineBreak(program_path) || HasLineBreak(display_name) || program_path.empty()) return false;
  if (!CreateFolders(AutostartFolder()).ok()) return false;
  const std::string entry = "[Desktop Entry]\n"
                            "Type=Application\n"
                            "Name=" + std::string(display_name) + "\n"
                            "Exec=" + ExecArgument(program_path) + "\n"
                            "Terminal=false\n"
                            "X-GNOME-Autostart-Delay=2\n"
                            "X-KDE-autostart-after=panel\n";
  return WriteFileAtomically(AutostartEntryPath(name), entry).ok();
}

void DeleteAutostartEntry(std::string_view name) {
  std::error_code error;
  std::filesystem::remove(AutostartEntryPath(name), error);
}

}  // namespace orn::platform
