// Where things live: the special folders of the system, the registry stores,
// and the per-user runtime folder.
//
// When the environment variable ORN_ROOT names a folder, every machine-wide and
// per-user place lies below it (tests and the demo use this). Otherwise the
// usual places of this OS are used, falling back to a per-user folder when the
// machine-wide ones have not been set up, so that a plain user can run the
// programs. Folders are answered without a trailing separator and are not
// created by these calls.
#pragma once

#include <string>
#include <string_view>

namespace orn::platform {

inline constexpr const char* kRootVariable = "ORN_ROOT";

enum class Folder {
  CommonAppData,  // machine-wide application data
  ProgramFiles,   // where programs are installed
  Windows,        // the system folder tree that packages may install into
  System,         // its "system32"
  Temp,           // the user's temporary folder
  Executable,     // the folder of the running program
  SystemDrive,    // root of the paths that are written with a drive letter
  LocalAppData,   // the running account's own application data, for no one else
};

std::string GetFolder(Folder folder);

// The full path of the running program's file; empty when unknown.
std::string ExecutablePath();

// Maps a path written with the system drive's letter ("c:\ornshare",
// "C:/x.log") below the SystemDrive folder, with forward slashes.
std::string MapDrivePath(std::string_view drive_path);

// The path with every backslash a slash: how names written for the other
// OS (archive entries, manifest commands) name folders here.
std::string WithForwardSlashes(std::string_view path);

// A path as the programs' data writes it (backslashes, perhaps a drive
// letter) as this system names it: drive paths mapped as above, every
// backslash a slash. Other paths keep their text.
std::string NativePath(std::string_view written_path);

// Whether the machine-wide places are an installed machine's: no relocation
// root, and the installed machine folder exists.
bool IsInstalledMachine();

// The installed machine folder, "/var/lib/orn". A test names another to play
// a machine with or without it, whatever this machine has; an empty name
// brings the installed one back.
void SetInstalledMachineFolder(std::string folder);

std::string MachineRegistryStorePath();
std::string UserRegistryStorePath();

// The person's home folder (HOME, else the account's).
std::string UserHomeFolder();

// Per-user folder for locks and sockets of running programs.
std::string UserRuntimeFolder();

// Per-user folder for files the person's programs keep for that person alone
// (the message page the viewer shows): "orn" in $XDG_RUNTIME_DIR, else in
// the person's cache folder ($XDG_CACHE_HOME, else ~/.cache); below ORN_ROOT
// the runtime folder. Make it with CreatePrivateFolder before use.
std::string UserPrivateFolder();

// On a machine several accounts share, a machine-wide folder belongs to the
// account that keeps it and is only read by the others. Answers
// machine_folder when the running account owns it (or, while it does not
// exist yet, owns the nearest folder above it that does), else own_folder:
// a folder of this account's own that stands in for it.
std::string FolderForThisAccount(const std::string& machine_folder, const std::string& own_folder);

// The Message Center's message folder, the same for every program. What
// lies in it: platform/message_folder.h.
std::string MessageFolderPath();

// Joins two path parts with exactly one separator.
std::string JoinPath(std::string_view base, std::string_view name);

}  // namespace orn::platform
