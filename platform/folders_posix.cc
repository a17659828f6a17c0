#include "platform/folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>

#include "platform/private_file.h"

namespace orn::platform {
namespace {

// Where an installed system keeps its machine-wide state.
constexpr const char* kInstalledMachineBase = "/var/lib/orn";

struct InstalledMachineFolderSetting {
  std::mutex mutex;
  std::string folder = kInstalledMachineBase;
};

InstalledMachineFolderSetting& TheInstalledMachineFolder() {
  static InstalledMachineFolderSetting setting;
  return setting;
}

std::string InstalledMachineFolder() {
  InstalledMachineFolderSetting& setting = TheInstalledMachineFolder();
  std::lock_guard lock(setting.mutex);
  return setting.folder;
}

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string HomeFolder() {
  std::string home = Environment("HOME");
  if (home.empty()) {
    if (const passwd* entry = getpwuid(getuid())) home = entry->pw_dir;
  }
  return home.empty() ? "/tmp" : home;
}

std::string UserId() { return std::to_string(getuid()); }

bool IsFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The relocation root, or empty when the usual places apply.
std::string RelocationRoot() { return Environment(kRootVariable); }

// The running account's own data: below the relocation root per user, else
// the account's XDG data folder.
std::string AccountDataFolder() {
  std::string root = RelocationRoot();
  if (!root.empty()) return JoinPath(root, "LocalAppData/" + UserId());
  std::string data_home = Environment("XDG_DATA_HOME");
  if (data_home.empty()) data_home = JoinPath(HomeFolder(), ".local/share");
  return JoinPath(data_home, "orn");
}

// Base of the machine-wide places: the installed folder when it has been set
// up, else a per-user stand-in so that a plain user can run the programs.
std::string MachineBase() {
  std::string root = RelocationRoot();
  if (!root.empty()) return root;
  if (IsInstalledMachine()) return InstalledMachineFolder();
  return JoinPath(AccountDataFolder(), "machine");
}

std::string ExecutableFolder() {
  const std::string exe = ExecutablePath();
  return exe.empty() ? std::string(".") : std::filesystem::path(exe).parent_path().string();
}

// Per-user temporary files normally live in TMPDIR (or /tmp) under a name
// anyone can predict, so the folder must be this user's alone: one that
// another user made first is passed over for a folder in the user's cache.
std::string TempFolder() {
  std::string root = RelocationRoot();
  if (!root.empty()) {
    // The relocated tree belongs to whoever set it up; the folder is expected
    // to exist, as the system's always does.
    std::string folder = JoinPath(root, "Temp");
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder;
  }
  std::string base = Environment("TMPDIR");
  std::string shared = JoinPath(base.empty() ? "/tmp" : base, "orn-" + UserId());
  if (CreatePrivateFolder(shared)) return shared;
  std::string cache = Environment("XDG_CACHE_HOME");
  std::string own = JoinPath(cache.empty() ? JoinPath(HomeFolder(), ".cache") : cache, "orn/tmp");
  CreatePrivateFolder(own);
  return own;
}

}  // namespace

std::string JoinPath(std::string_view base, std::string_view name) {
  std::string joined(base);
  while (!name.empty() && name.front() == '/') name.remove_prefix(1);
  if (joined.empty()) return std::string(name);
  if (joined.back() != '/') joined += '/';
  joined += name;
  return joined;
}

std::string ExecutablePath() {
  std::error_code error;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : exe.string();
}

std::string GetFolder(Folder folder) {
  switch (folder) {
    case Folder::CommonAppData:
      return JoinPath(MachineBase(), "ProgramData");
    case Folder::ProgramFiles:
      return JoinPath(MachineBase(), "Program Files");
    case Folder::Windows:
      return JoinPath(MachineBase(), "Windows");
    case Folder::System:
      return JoinPath(MachineBase(), "Windows/system32");
    case Folder::Temp:
      return TempFolder();
    case Folder::Executable:
      return ExecutableFolder();
    case Folder::SystemDrive:
      return JoinPath(MachineBase(), "drive_c");
    case Folder::LocalAppData:
      return AccountDataFolder();
  }
  return {};
}

std::string MapDrivePath(std::string_view drive_path) {
  std::string_view path = drive_path;
  if (path.size() >= 2 && path[1] == ':') path.remove_prefix(2);
  return JoinPath(GetFolder(Folder::SystemDrive), WithForwardSlashes(path));
}

std::string WithForwardSlashes(std::string_view path) {
  std::string result(path);
  std::replace(result.begin(), result.end(), '\\', '/');
  return result;
}

std::string NativePath(std::string_view written_path) {
  const bool has_drive = written_path.size() >= 2 && written_path[1] == ':' &&
                         std::isalpha(static_cast<unsigned char>(written_path[0]));
  return has_drive ? MapDrivePath(written_path) : WithForwardSlashes(written_path);
}

bool IsInstalledMachine() { return RelocationRoot().empty() && IsFolder(InstalledMachineFolder()); }

void SetInstalledMachineFolder(std::string folder) {
  InstalledMachineFolderSetting& setting = TheInstalledMachineFolder();
  std::lock_guard lock(setting.mutex);
  setting.folder = folder.empty() ? kInstalledMachineBase : std::move(folder);
}

std::string MachineRegistryStorePath() { return JoinPath(MachineBase(), "registry/machine.db"); }

std::string UserRegistryStorePath() {
  std::string root = RelocationRoot();
  if (!root.empty()) return JoinPath(root, "registry/user-" + UserId() + ".db");
  std::string config_home = Environment("XDG_CONFIG_HOME");
  if (config_home.empty()) config_home = JoinPath(HomeFolder(), ".config");
  return JoinPath(config_home, "orn/registry.db");
}

std::string FolderForThisAccount(const std::string& machine_folder, const std::string& own_folder) {
  std::filesystem::path folder(machine_folder);
  struct stat info {};
  while (lstat(folder.c_str(), &info) != 0) {
    // Not there (or something else where a folder above it belongs): the
    // nearest name above decides. A folder this account may not even look
    // into is another's.
    if ((errno != ENOENT && errno != ENOTDIR) || !folder.has_relative_path()) return own_folder;
    folder = folder.parent_path();
  }
  return info.st_uid == geteuid() ? machine_folder : own_folder;
}

std::string UserRuntimeFolder() {
  std::string root = RelocationRoot();
  if (!root.empty()) return JoinPath(root, "run/" + UserId());
  std::string runtime = Environment("XDG_RUNTIME_DIR");
  return runtime.empty() ? "/tmp/orn-run-" + UserId() : JoinPath(runtime, "orn");
}

std::string UserHomeFolder() { return HomeFolder(); }

std::string UserPrivateFolder() {
  if (!RelocationRoot().empty()) return UserRuntimeFolder();
  std::string runtime = Environment("XDG_RUNTIME_DIR");
  if (!runtime.empty()) return JoinPath(runtime, "orn");
  std::string cache = Environment("XDG_CACHE_HOME");
  return JoinPath(cache.empty() ? JoinPath(HomeFolder(), ".cache") : cache, "orn");
}

}  // namespace orn::platform
