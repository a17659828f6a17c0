/*
 * Gives each test its own root folder. The constructor remembers the previous root variable, makes
 * a unique temporary folder with mkdtemp and points the variable at it; the destructor restores
 * the variable and removes the folder. Registry stores are closed at both ends so that none opened
 * under one root serves another. The free functions read build folders from environment variables
 * with compiled-in defaults, and read and write files plainly.
 */
#include "platform/testing/sandbox.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/folders.h"
#include "platform/registry.h"

namespace orn::testing {
namespace {

std::string EnvOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  // Both an unset and an empty variable fall back to the default.
  return value && *value ? value : fallback;
}

}  // namespace

Sandbox::Sandbox() {
  if (const char* previous = std::getenv(platform::kRootVariable)) {
    had_previous_root_ = true;
    previous_root_ = previous;
  }
  std::string pattern = (std::filesystem::temp_directory_path() / "orn-test-XXXXXX").string();
  // mkdtemp replaces the trailing XXXXXX in place and answers the same buffer.
  root_ = mkdtemp(pattern.data());
  platform::CloseRegistryStores();
  setenv(platform::kRootVariable, root_.c_str(), 1);
}

Sandbox::~Sandbox() {
  platform::CloseRegistryStores();
  if (had_previous_root_) {
    setenv(platform::kRootVariable, previous_root_.c_str(), 1);
  } else {
    unsetenv(platform::kRootVariable);
  }
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing in the destructor.
  std::filesystem::remove_all(root_, ignored);
}

std::string Sandbox::Path(std::string_view relative) const {
  return platform::JoinPath(root_, relative);
}

std::string BinDir() { return EnvOr("ORN_BIN_DIR", ORN_DEFAULT_BIN_DIR); }

std::string SourceDir() { return EnvOr("ORN_SOURCE_DIR", ORN_DEFAULT_SOURCE_DIR); }

std::string OutputDir() {
  std::string dir = EnvOr("ORN_TEST_OUTPUT", ORN_DEFAULT_TEST_OUTPUT);
  std::error_code ignored;
  // Failure is ignored; the path is answered either way.
  std::filesystem::create_directories(dir, ignored);
  return dir;
}

std::string ReadTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  // A file that cannot be opened writes nothing into text, so the answer is empty.
  return text.str();
}

void WriteTextFile(const std::string& path, std::string_view text) {
  // Truncates any existing file before writing; failures are silent.
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace orn::testing
