// Test packages made with the archive library's writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/testing/sandbox.h"  // ReadTextFile, WriteTextFile: the archives' bytes

namespace orn::testing {

struct ArchiveItem {
  enum Kind { File, Folder, Symlink };
  std::string name;
  std::string content;   // file data, or the link's target
  Kind kind = File;
  unsigned mode = 0644;
  uint64_t zero_bytes = 0;  // File: this many zero bytes after content (bombs)
};

// Writes a zip archive holding the items in order, deflated (or stored).
enum class ZipCompression { Deflate, Store };
void WriteZip(const std::string& path, const std::vector<ArchiveItem>& items,
              ZipCompression compression = ZipCompression::Deflate);

// Writes a zip archive of one entry whose data is given as it is stored,
// marked with the compression method (zip's method number: 12 bzip2, 14
// LZMA, 95 xz, ...). The checksum is not computed: the data is never meant
// to be decompressed.
void WriteZipOfRawEntry(const std::string& path, const std::string& name, uint16_t method,
                        const std::string& stored_data, uint32_t unpacked_size);

// A manifest placing each (filename, destpath) pair, with an optional command.
std::string ManifestXml(const std::vector<std::pair<std::string, std::string>>& files,
                        const std::string& command, bool with_command = true);

}  // namespace orn::testing
