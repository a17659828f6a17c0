/*
 * Loads the launcher library on first use and forwards to its `initialize` and `Verify` entries,
 * and starts the launcher program through ShellOpen. Each LauncherLibrary tries to load its
 * library at most once, because Load sets loaded_ before the attempt. A missing library or entry
 * leaves that pointer null, so Initialize does nothing, and Verify and available answer false.
 */
#include "platform/product_launcher.h"

#include "platform/component_library.h"
#include "platform/folders.h"
#include "platform/names.h"
#include "platform/process.h"

namespace orn::platform {

LauncherLibrary::LauncherLibrary(std::string path) : path_(std::move(path)) {}

LauncherLibrary& LauncherLibrary::Installed() {
  // A function-local static, built from the executable folder and this platform's library file
  // name at the first call; later calls return the same object.
  static LauncherLibrary installed(
      JoinPath(GetFolder(Folder::Executable), LibraryFileName(kLauncherLibraryName)));
  return installed;
}

void LauncherLibrary::Load() {
  if (loaded_) return;
  // Set before the attempt, so a library that fails to load is not tried again and its entries
  // stay null.
  loaded_ = true;
  void* library = nullptr;
  if (LoadComponentLibrary(path_, &library) != ComponentStatus::Ok) return;
  initialize_ = reinterpret_cast<void (*)()>(FindLibraryEntry(library, "initialize"));
  verify_ = reinterpret_cast<unsigned char (*)(const char*)>(FindLibraryEntry(library, "Verify"));
}

void LauncherLibrary::Initialize() {
  Load();
  if (initialize_) initialize_();
}

bool LauncherLibrary::Verify(std::string_view product) {
  Load();
  if (!verify_) return false;
  // The string copy adds the terminating zero that a string_view need not have.
  const std::string text(product);  // the library takes a terminated text
  return verify_(text.c_str()) != 0;
}

bool LauncherLibrary::available() {
  Load();
  // True only when both entries were found, even though each method checks only its own.
  return initialize_ && verify_;
}

bool StartLauncher(std::string_view product) {
  return ShellOpen(ProgramFileName(kLauncherProgramName), std::string(product));
}

}  // namespace orn::platform
