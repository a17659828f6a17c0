/*
 * Loads component libraries with dlopen and keeps one handle per resolved real path in a
 * process-wide map, so two names of the same file share one handle; handles are never closed. One
 * mutex guards the map and the last loader error. ModulePathOf resolves the file of the module
 * that holds a given address.
 */
#include "platform/component_library.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>

namespace orn::platform {
namespace {

struct LoadedLibraries {
  std::mutex mutex;
  std::map<std::string, void*> by_path;
  std::string last_error;
};

LoadedLibraries& Libraries() {
  static LoadedLibraries libraries;
  return libraries;
}

std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

}  // namespace

ComponentStatus LoadComponentLibrary(const std::string& path, void** library) {
  struct stat info {};
  // These checks run before the lock and leave last_error unchanged.
  if (path.empty() || stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) {
    return ComponentStatus::LibraryMissing;
  }
  LoadedLibraries& libraries = Libraries();
  std::lock_guard lock(libraries.mutex);
  // A path without a folder would make the loader search its own folders.
  std::string full_path = RealPath(path);
  auto known = libraries.by_path.find(full_path);
  if (known != libraries.by_path.end()) {
    *library = known->second;
    return ComponentStatus::Ok;
  }
  // RTLD_NOW makes missing symbols fail here rather than at a first call; RTLD_LOCAL keeps the
  // library's symbols from resolving those of later loads.
  void* handle = dlopen(full_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* error = dlerror();
    libraries.last_error = error ? error : "unknown loader error";
    return ComponentStatus::LoadFailed;
  }
  libraries.by_path.emplace(full_path, handle);  // never closed: see the header
  *library = handle;
  return ComponentStatus::Ok;
}

void* FindLibraryEntry(void* library, const char* entry) {
  return library ? dlsym(library, entry) : nullptr;
}

std::string LastLibraryError() {
  LoadedLibraries& libraries = Libraries();
  std::lock_guard lock(libraries.mutex);
  return libraries.last_error;
}

std::string ModulePathOf(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || !info.dli_fname || !*info.dli_fname) return {};
  std::string path = info.dli_fname;
  // The main program may be named as it was started (a relative name).
  if (path.find('/') == std::string::npos) {
    char exe[PATH_MAX];
    // readlink does not terminate the text, so its returned length builds the string; on failure
    // the relative name goes to RealPath.
    ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (length > 0) return std::string(exe, static_cast<size_t>(length));
  }
  return RealPath(path);
}

}  // namespace orn::platform
