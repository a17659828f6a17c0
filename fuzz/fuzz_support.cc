/*
 * Implements the shared fuzz helpers. ScratchRoot's function-local static Scratch makes the
 * scratch folder on first call with mkdtemp, points ORN_ROOT at it, and removes it at normal exit.
 * FreshFolder empties or makes folders below it. SplitInput cuts the input at NUL bytes, IsWithin
 * compares normalised paths by text only, and Fail prints the failed condition and aborts.
 */
#include "fuzz/fuzz_support.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/folders.h"

namespace orn::fuzz {
namespace fs = std::filesystem;

namespace {

// Owns the scratch folder; removes it at normal exit.
class Scratch {
 public:
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "orn-fuzz-XXXXXX").string();
    // Fail aborts, so root_ and ORN_ROOT are only ever set to a folder that was made.
    if (mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp(scratch folder)", __FILE__, __LINE__);
    root_ = pattern;
    setenv(platform::kRootVariable, root_.c_str(), 1);
  }
  ~Scratch() {
    std::error_code error;
    // The error_code overload keeps the destructor from throwing during process exit.
    fs::remove_all(root_, error);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const std::string& root() const { return root_; }

 private:
  std::string root_;
};

}  // namespace

void Fail(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", file, line, condition);
  std::fflush(stderr);
  abort();
}

std::vector<std::string_view> SplitInput(std::string_view input, size_t count) {
  std::vector<std::string_view> parts;
  // Stops one part short of count so the last part keeps any later NULs: "a\0b\0c\0d" with count 3
  // gives "a", "b" and "c\0d".
  while (parts.size() + 1 < count) {
    size_t nul = input.find('\0');
    if (nul == std::string_view::npos) break;
    parts.push_back(input.substr(0, nul));
    input.remove_prefix(nul + 1);
  }
  parts.push_back(input);
  // Pads missing parts with empty views: "a" with count 3 gives "a", "", "".
  parts.resize(count);
  return parts;
}

const std::string& ScratchRoot() {
  static const Scratch scratch;
  return scratch.root();
}

std::string FreshFolder(std::string_view name) {
  const fs::path folder = fs::path(ScratchRoot()) / name;
  std::error_code error;
  // A failed removal is not checked on its own. create_directories then resets or sets error, so
  // only a failure to create stops the run.
  fs::remove_all(folder, error);
  fs::create_directories(folder, error);
  if (error) Fail("create_directories(fresh folder)", __FILE__, __LINE__);
  return folder.string();
}

void WriteInputFile(const std::string& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing before the check makes a failed final flush count as a failed write.
  file.close();
  if (!file) Fail("writing the input file", __FILE__, __LINE__);
}

// The absolute path with "." and ".." resolved and no trailing separator.
fs::path Normal(const std::string& path) {
  fs::path normal = fs::absolute(path).lexically_normal();
  // Drops the empty filename that a trailing separator leaves, so "/a/b/" becomes "/a/b"; the root
  // "/" is kept as it is.
  if (!normal.has_filename() && normal != normal.root_path()) normal = normal.parent_path();
  return normal;
}

bool IsWithin(const std::string& path, const std::string& folder) {
  const fs::path relative = Normal(path).lexically_relative(Normal(folder));
  // An empty result means there is no common base, and a leading ".." means outside the folder.
  // The folder itself gives ".", which counts as within.
  return !relative.empty() && *relative.begin() != "..";
}

std::vector<std::string> TreeOf(const std::string& folder) {
  std::vector<std::string> entries;
  std::error_code error;
  // Stops at the first error and answers the entries found so far.
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    entries.push_back(it->path().string());
  }
  return entries;
}

}  // namespace orn::fuzz
