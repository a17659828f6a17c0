// The product family's launcher: a library with `initialize` and
// `Verify(product)` and a program that starts one product by its quoted name
// ("'Pellar'"). The Message Center asks Verify before it offers a launch
// entry in the tray menu, and the local rules ask it for their installed and
// not-installed conditions. The launcher is outside the system: when its
// library or an entry is missing, nothing is installed and nothing fails.
//
// Call from one thread (the program's user-interface thread).
#pragma once

#include <string>
#include <string_view>

namespace orn::platform {

// The names as the programs' data writes them (see names.h for this OS's).
inline constexpr const char* kLauncherLibraryName = "PLMRRUNL.dll";
inline constexpr const char* kLauncherProgramName = "plmrrun.exe";

class LauncherLibrary {
 public:
  // The library at path, loaded at its first use.
  explicit LauncherLibrary(std::string path);
  // The library installed beside the running program.
  static LauncherLibrary& Installed();

  // Calls the library's `initialize` (once per call; the library decides
  // what a repeat means). Nothing happens when the library is missing.
  void Initialize();
  // The library's answer for the product text (for example "'Pellar'");
  // false when the library or its `Verify` entry is missing.
  bool Verify(std::string_view product);
  // Whether the library and both entries were found.
  bool available();

 private:
  void Load();

  std::string path_;
  bool loaded_ = false;
  void (*initialize_)() = nullptr;
  unsigned char (*verify_)(const char*) = nullptr;
};

// Starts the launcher program with the product text as its one parameter
// (found beside the running program, then along PATH). False when it could
// not be started.
[[nodiscard]] bool StartLauncher(std::string_view product);

}  // namespace orn::platform
