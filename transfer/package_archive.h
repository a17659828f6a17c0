// PackageArchive: reads a message package (zip) or a solution cabinet and
// places its entries below destination folders.
//
// Entries are outside input. An entry whose stored name is absolute, carries
// a drive or holds a ".." component is never written; links and device
// entries are never created; a zip entry compressed with another method than
// stored or deflate is never decompressed (some methods make the decoder
// reserve what the entry declares). Files are written relative to the
// destination folder's handle, so a link below it is never followed and an
// existing link is replaced, not written through; each file appears under its
// name only when complete. Extraction stops when the bytes written exceed the
// limits, so a decompression bomb cannot fill the disk, and reading stops at
// the first answer of the archive reader that the archive is beyond use.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orn::transfer {

enum class ArchiveFormat { Zip, Cabinet };

struct ArchiveLimits {
  // Most bytes one opened archive may write over all its extractions.
  uint64_t max_total_bytes = uint64_t{1} << 30;
  // Most bytes written per byte of archive file. Small archives may always
  // unpack to kRatioFloorBytes, so that a few compressible files pass.
  uint64_t max_compression_ratio = 200;
  static constexpr uint64_t kRatioFloorBytes = uint64_t{1} << 20;
};

// Marks a folder entry in the names List answers.
inline constexpr std::string_view kFolderEntryPrefix = "(*) ";

// True when the stored name may be placed below a folder: not empty, not
// absolute, no drive, no ".." component ("/" and "\" both separate).
bool IsSafeEntryName(std::string_view name);

// An entry that is never extracted, and why (for the log).
struct SkippedEntry {
  std::string name;
  std::string reason;
};

enum class ExtractOutcome {
  Ok,             // every selected entry was written
  Failed,         // the archive could not be read to its end, or a write failed
  LimitExceeded,  // the size limits stopped the pass; the partial file is gone
};

class PackageArchive {
 public:
  explicit PackageArchive(ArchiveFormat format = ArchiveFormat::Zip, ArchiveLimits limits = {});
  ~PackageArchive();
  PackageArchive(const PackageArchive&) = delete;
  PackageArchive& operator=(const PackageArchive&) = delete;

  // True when the file is an archive of the format that can be read.
  bool Open(const std::string& path);
  bool IsOpen() const { return !path_.empty(); }
  void Close();

  // Stored names in archive order; a folder entry carries kFolderEntryPrefix.
  // skipped (when given) receives the entries that no extraction will write.
  // False when no archive is open or it cannot be read to its end.
  bool List(std::vector<std::string>* names, std::vector<SkippedEntry>* skipped = nullptr);

  // Writes the first entry whose name matches (without regard to case) into
  // the folder, recreating its stored sub-folders, and answers the path
  // written (the entry keeps its stored name, so the path may differ in case
  // from the name asked for). False when there is no such entry, it is
  // unsafe, or writing failed.
  bool Extract(std::string_view name, const std::string& folder, std::string* written_path = nullptr);

  // One pass over the archive. For each entry, place answers the folders it
  // goes to (empty: skipped); entries that List reports as skipped are
  // skipped before place is asked. written (when given) receives each file
  // path written.
  using Placement = std::function<std::vector<std::string>(const std::string& name)>;
  ExtractOutcome ExtractEach(const Placement& place, std::vector<std::string>* written = nullptr);

  // Why the last operation failed, for the log.
  const std::string& last_error() const { return last_error_; }

  // One pass over the archive file (internal to the implementation).
  struct Reader;

 private:
  ArchiveFormat format_;
  ArchiveLimits limits_;
  std::string path_;
  uint64_t archive_size_ = 0;
  // Bytes the open archive may still unpack to, over all its extractions.
  uint64_t remaining_bytes_ = 0;
  std::string last_error_;
};

}  // namespace orn::transfer
