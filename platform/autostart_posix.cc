/*
 * Manages a person's autostart entry: it builds the entry's path, writes the entry, tells whether
 * it was disabled and removes it. The folder comes from the root variable when that is set, else
 * from an absolute XDG_CONFIG_HOME, else from HOME/.config. Writing checks the inputs and leaves a
 * disabled entry alone; otherwise it builds the text with an Exec line from InstalledCommand,
 * quoted by ExecArgument. Writing and deleting both first ask AutostartEntryDisabled, which reads
 * keys with EntryValue, so a person's choice to disable the entry survives.
 */
#include "platform/autostart.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/text.h"

namespace orn::platform {
namespace {

std::string AutostartFolder() {
  if (const char* root = std::getenv(kRootVariable); root && *root) return JoinPath(root, "autostart");
  // A relative XDG_CONFIG_HOME is ignored, as the XDG base-directory rules require.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config && config[0] == '/') {
    return JoinPath(config, "autostart");
  }
  const char* home = std::getenv("HOME");
  // With HOME unset or empty, the folder is /tmp/.config/autostart.
  return JoinPath(JoinPath(home && *home ? home : "/tmp", ".config"), "autostart");
}

// One argument of the entry's Exec key: quoted, with the characters the
// format reserves escaped, then the key's own escapes ("\\" for "\", "%%").
std::string ExecArgument(std::string_view path) {
  std::string quoted = "\"";
  for (char c : path) {
    // The first pass quotes the path for the Exec field. The second doubles every backslash,
    // including those just added, because the key's string escapes are undone before the quoting
    // is read: /a$b becomes "/a\$b", which is written as "/a\\$b".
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

// The command of the program's name along PATH when it is the running
// program itself (so the entry names what the package installed, not where
// its link points); else the program's own path.
std::string InstalledCommand(std::string_view program_path) {
  const std::filesystem::path program(program_path);
  const char* path = std::getenv("PATH");
  if (path == nullptr || !program.is_absolute()) return std::string(program_path);
  std::string_view folders(path);
  while (!folders.empty()) {
    const size_t end = folders.find(':');
    const std::string_view folder = folders.substr(0, end);
    folders = end == std::string_view::npos ? std::string_view() : folders.substr(end + 1);
    // Empty and relative PATH entries are skipped, so the current folder is never searched.
    if (folder.empty() || folder.front() != '/') continue;
    const std::filesystem::path candidate = std::filesystem::path(folder) / program.filename();
    std::error_code error;
    // equivalent is true when both names lead to the same file, following links; a candidate that
    // does not exist sets error and is passed over.
    if (std::filesystem::equivalent(candidate, program, error) && !error) return candidate.string();
  }
  return std::string(program_path);
}

// The value of a key of the entry's [Desktop Entry] group, or "".
std::string EntryValue(const std::string& entry, std::string_view key) {
  bool in_group = false;
  size_t start = 0;
  while (start < entry.size()) {
    size_t end = entry.find('\n', start);
    if (end == std::string::npos) end = entry.size();
    std::string_view line(entry.data() + start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty() && line.front() == '[') {
      // Any other group header stops matching, so keys of the same name in other groups are
      // ignored.
      in_group = line == "[Desktop Entry]";
      continue;
    }
    const size_t equals = line.find('=');
    if (!in_group || equals == std::string_view::npos) continue;
    std::string_view name = line.substr(0, equals);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (name != key) continue;
    std::string_view value = line.substr(equals + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    return std::string(value);
  }
  return {};
}

}  // namespace

std::string AutostartEntryPath(std::string_view name) {
  return JoinPath(AutostartFolder(), std::string(name) + ".desktop");
}

bool AutostartEntryDisabled(std::string_view name) {
  std::string entry;
  // A missing or unreadable entry counts as not disabled.
  if (!ReadWholeFile(AutostartEntryPath(name), &entry).ok()) return false;
  return EqualsIgnoringCase(EntryValue(entry, "Hidden"), "true") ||
         EqualsIgnoringCase(EntryValue(entry, "X-GNOME-Autostart-enabled"), "false");
}

bool WriteAutostartEntry(std::string_view name, std::string_view display_name, std::string_view program_path,
                         std::string_view icon_name) {
  if (HasLineBreak(program_path) || HasLineBreak(display_name) || HasLineBreak(icon_name) || program_path.empty()) {
    return false;
  }
  // Answers true without writing, so the disabled entry is not replaced by an enabled one.
  if (AutostartEntryDisabled(name)) return true;
  if (!CreateFolders(AutostartFolder()).ok()) return false;
  std::string entry = "[Desktop Entry]\n"
                      "Type=Application\n"
                      "Name=" + std::string(display_name) + "\n"
                      "Exec=" + ExecArgument(InstalledCommand(program_path)) + "\n";
  if (!icon_name.empty()) entry += "Icon=" + std::string(icon_name) + "\n";
  entry += "Terminal=false\n"
           "X-GNOME-Autostart-Delay=2\n"
           "X-KDE-autostart-after=panel\n";
  return WriteFileAtomically(AutostartEntryPath(name), entry).ok();
}

void DeleteAutostartEntry(std::string_view name) {
  if (AutostartEntryDisabled(name)) return;
  std::error_code error;
  // The error_code overload does not throw; a missing file or a failed removal is ignored.
  std::filesystem::remove(AutostartEntryPath(name), error);
}

}  // namespace orn::platform
