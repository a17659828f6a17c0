/*
 * Makes the zip archives and manifest texts that package tests feed to the code under test.
 * WriteZip drives the archive library's zip writer over a list of items, so its entries are well
 * formed. WriteZipOfRawEntry assembles a one-entry archive byte by byte, so the method number,
 * both sizes and the stored bytes are whatever the caller passes, whether or not they agree.
 * ManifestXml returns its text instead of writing a file. No state is kept between calls.
 */
#include "platform/testing/test_archives.h"

#include <archive.h>
#include <archive_entry.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "platform/xml_document.h"

namespace orn::testing {

void WriteZip(const std::string& path, const std::vector<ArchiveItem>& items, ZipCompression compression) {
  // The writer is freed on every way out, including the throw below; archive_write_free also
  // closes an archive that is still open.
  std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_new(), &archive_write_free);
  archive_write_set_format_zip(writer.get());
  // Without this option the zip writer compresses each file, which is what the Deflate case relies
  // on.
  if (compression == ZipCompression::Store) archive_write_set_format_option(writer.get(), "zip", "compression", "store");
  if (archive_write_open_filename(writer.get(), path.c_str()) != ARCHIVE_OK) {
    throw std::runtime_error("cannot create " + path);
  }
  for (const ArchiveItem& item : items) {
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), &archive_entry_free);
    archive_entry_set_pathname(entry.get(), item.name.c_str());
    // A fixed modification time keeps the archive's bytes the same from one run to the next.
    archive_entry_set_mtime(entry.get(), 1100000000, 0);
    if (item.kind == ArchiveItem::Folder) {
      archive_entry_set_filetype(entry.get(), AE_IFDIR);
      archive_entry_set_perm(entry.get(), 0755);
      archive_write_header(writer.get(), entry.get());
      continue;
    }
    if (item.kind == ArchiveItem::Symlink) {
      archive_entry_set_filetype(entry.get(), AE_IFLNK);
      archive_entry_set_perm(entry.get(), 0777);
      archive_entry_set_symlink(entry.get(), item.content.c_str());
      archive_write_header(writer.get(), entry.get());
      continue;
    }
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), item.mode);
    // The declared size covers the content and the zero padding together, so the header matches
    // everything written after it; content "abc" with zero_bytes 5 declares 8.
    archive_entry_set_size(entry.get(), static_cast<la_int64_t>(item.content.size() + item.zero_bytes));
    archive_write_header(writer.get(), entry.get());
    archive_write_data(writer.get(), item.content.data(), item.content.size());
    // Padding is written from a 1 MiB block of zeros rather than one string of the full size, so a
    // large zero_bytes needs no buffer that big; 3.5 MiB goes out as 1, 1, 1 and 0.5 MiB.
    std::string zeros(1 << 20, '\0');
    for (uint64_t left = item.zero_bytes; left > 0;) {
      size_t chunk = left < zeros.size() ? static_cast<size_t>(left) : zeros.size();
      archive_write_data(writer.get(), zeros.data(), chunk);
      left -= chunk;
    }
  }
  // Closing writes the archive's closing records; the file is not a complete zip until then.
  archive_write_close(writer.get());
}

namespace {

// Little-endian, as zip stores its numbers: 0x1234 becomes the byte 0x34 followed by 0x12.
void Put16(std::string* out, uint16_t value) {
  out->push_back(static_cast<char>(value & 0xFF));
  out->push_back(static_cast<char>(value >> 8));
}
// Low half first, so 0x12345678 is written as the bytes 78 56 34 12.
void Put32(std::string* out, uint32_t value) {
  Put16(out, static_cast<uint16_t>(value & 0xFFFF));
  Put16(out, static_cast<uint16_t>(value >> 16));
}

}  // namespace

void WriteZipOfRawEntry(const std::string& path, const std::string& name, uint16_t method,
                        const std::string& stored_data, uint32_t unpacked_size) {
  constexpr uint16_t kVersion = 63;
  // The local header, followed directly by the name and the stored bytes; both size fields come
  // from the caller, so unpacked_size need not match anything in stored_data.
  std::string local;
  Put32(&local, 0x04034b50);
  Put16(&local, kVersion);
  Put16(&local, 0);  // flags
  Put16(&local, method);
  Put32(&local, 0);  // time and date
  Put32(&local, 0);  // checksum
  Put32(&local, static_cast<uint32_t>(stored_data.size()));
  Put32(&local, unpacked_size);
  Put16(&local, static_cast<uint16_t>(name.size()));
  Put16(&local, 0);  // extra field
  local += name + stored_data;
  // The central directory record repeats the method and both sizes, so a reader that trusts the
  // central directory sees the same values as one that reads the local header.
  std::string central;
  Put32(&central, 0x02014b50);
  Put16(&central, kVersion);
  Put16(&central, kVersion);
  Put16(&central, 0);
  Put16(&central, method);
  Put32(&central, 0);
  Put32(&central, 0);
  Put32(&central, static_cast<uint32_t>(stored_data.size()));
  Put32(&central, unpacked_size);
  Put16(&central, static_cast<uint16_t>(name.size()));
  Put16(&central, 0);  // extra field
  Put16(&central, 0);  // comment
  Put16(&central, 0);  // disk
  Put16(&central, 0);  // internal attributes
  Put32(&central, 0);  // external attributes
  // Zero because the local header is the first thing in the file.
  Put32(&central, 0);  // offset of the local header
  central += name;
  // The end record gives one entry on this disk and one in all, then the central record's size and
  // its offset; the offset equals local.size() because the central record follows the local part
  // directly.
  std::string end;
  Put32(&end, 0x06054b50);
  Put16(&end, 0);
  Put16(&end, 0);
  Put16(&end, 1);
  Put16(&end, 1);
  Put32(&end, static_cast<uint32_t>(central.size()));
  Put32(&end, static_cast<uint32_t>(local.size()));
  Put16(&end, 0);
  WriteTextFile(path, local + central + end);
}

std::string ManifestXml(const std::vector<std::pair<std::string, std::string>>& files,
                        const std::string& command, bool with_command) {
  std::string xml = "<package><files>";
  // Each name and destination is escaped, so a file name such as "a<b" cannot break the markup.
  for (const auto& [name, dest] : files) {
    xml += "<file><filename>" + platform::EscapeXml(name) + "</filename><destpath>" + platform::EscapeXml(dest) +
           "</destpath><register>no</register><version>1.0</version></file>";
  }
  xml += "</files>";
  // When with_command is false the element is left out altogether, which is not the same as an
  // empty command element.
  if (with_command) xml += "<command>" + platform::EscapeXml(command) + "</command>";
  // These trailing elements are the same in every manifest.
  xml += "<soln_id>S1</soln_id><removetempfiles>yes</removetempfiles><removepackagefiles>TRUE</removepackagefiles>";
  return xml + "</package>";
}

}  // namespace orn::testing
