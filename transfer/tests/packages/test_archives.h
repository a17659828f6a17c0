// Test packages made with the archive library's writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orn::testing {

struct ArchiveItem {
  enum Kind { File, Folder, Symlink };
  std::string name;
  std::string content;   // file data, or the link's target
  Kind kind = File;
  unsigned mode = 0644;
  uint64_t zero_bytes = 0;  // File: this many zero bytes after content (bombs)
};

// Writes a zip archive holding the items in order.
void WriteZip(const std::string& path, const std::vector<ArchiveItem>& items);

// Writes a file of the given bytes.
void WriteBytes(const std::string& path, const std::string& bytes);
std::string ReadBytes(const std::string& path);

// A manifest placing each (filename, destpath) pair, with an optional command.
std::string ManifestXml(const std::vector<std::pair<std::string, std::string>>& files,
                        const std::string& command, bool with_command = true);

}  // namespace orn::testing
