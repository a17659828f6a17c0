// Test support: a private ORN_ROOT per test and the folders of the build.
#pragma once

#include <string>
#include <string_view>

namespace orn::testing {

// Points ORN_ROOT at a fresh empty folder for the life of the object, so that
// registry stores, special folders and message folders of the test are its
// own; the previous value is restored and the folder removed afterwards.
class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const std::string& root() const { return root_; }
  // root() joined with a relative path.
  std::string Path(std::string_view relative) const;

 private:
  std::string root_;
  std::string previous_root_;
  bool had_previous_root_ = false;
};

// Folder holding the built programs and component libraries.
std::string BinDir();
// The source tree (for fixtures).
std::string SourceDir();
// Folder for artefacts a test run leaves for people to look at (screenshots,
// generated pages); created on demand.
std::string OutputDir();

// A test's own file access, plainly through the standard library (links
// followed, nothing checked), for fixtures and for what a test plants:
// the whole file ("" when it cannot be read), and a file replaced by text.
std::string ReadTextFile(const std::string& path);
void WriteTextFile(const std::string& path, std::string_view text);

}  // namespace orn::testing
