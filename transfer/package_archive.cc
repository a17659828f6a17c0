#include "transfer/package_archive.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/folders.h"
#include "platform/text.h"

namespace orn::transfer {
namespace fs = std::filesystem;

namespace {

constexpr size_t kExtractBufferBytes = 65535;

struct ArchiveReadFree {
  void operator()(archive* a) const { archive_read_free(a); }
};
using ArchiveReadPtr = std::unique_ptr<archive, ArchiveReadFree>;

struct FileClose {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileClose>;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::string JoinFolder(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return IsSeparator(folder.back()) ? folder + name : folder + "/" + name;
}

// True when no part of the path below base is a link (a link planted inside
// the destination must not lead the write elsewhere).
bool NoLinkBelow(const fs::path& base, const fs::path& relative_parent) {
  fs::path current = base;
  for (const fs::path& part : relative_parent) {
    if (part.empty() || part == ".") continue;
    current /= part;
    std::error_code error;
    fs::file_status status = fs::symlink_status(current, error);
    if (error) return true;  // missing from here on: nothing to follow
    if (fs::is_symlink(status)) return false;
  }
  return true;
}

}  // namespace

bool IsSafeEntryName(std::string_view name) {
  if (name.empty() || IsSeparator(name.front())) return false;
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) {
    return false;
  }
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = start;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    if (name.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

// One streaming pass over the archive file.
struct PackageArchive::Reader {
  ArchiveReadPtr handle;
  std::string error;

  bool OpenFile(const std::string& path, ArchiveFormat format) {
    handle.reset(archive_read_new());
    if (!handle) {
      error = "out of memory";
      return false;
    }
    if (format == ArchiveFormat::Zip) {
      archive_read_support_format_zip(handle.get());
    } else {
      archive_read_support_format_cab(handle.get());
    }
    if (archive_read_open_filename(handle.get(), path.c_str(), kExtractBufferBytes) != ARCHIVE_OK) {
      error = archive_error_string(handle.get()) ? archive_error_string(handle.get()) : "cannot open";
      return false;
    }
    return true;
  }

  // ARCHIVE_OK with an entry, ARCHIVE_EOF at the end, else a failure.
  int Next(archive_entry** entry) {
    int status = archive_read_next_header(handle.get(), entry);
    if (status == ARCHIVE_WARN) status = ARCHIVE_OK;
    if (status != ARCHIVE_OK && status != ARCHIVE_EOF) {
      const char* text = archive_error_string(handle.get());
      error = text ? text : "archive read error";
    }
    return status;
  }
};

PackageArchive::PackageArchive(ArchiveFormat format, ArchiveLimits limits)
    : format_(format), limits_(limits) {}

PackageArchive::~PackageArchive() = default;

bool PackageArchive::Open(const std::string& path) {
  Close();
  Reader reader;
  archive_entry* entry = nullptr;
  // The format is known only once the first header has been read.
  if (!reader.OpenFile(path, format_) || reader.Next(&entry) == ARCHIVE_FATAL ||
      archive_format(reader.handle.get()) == 0) {
    last_error_ = reader.error.empty() ? "not an archive" : reader.error;
    return false;
  }
  std::error_code error;
  archive_size_ = fs::file_size(path, error);
  if (error) archive_size_ = 0;
  uint64_t ratio = limits_.max_compression_ratio;
  uint64_t by_ratio = archive_size_ != 0 && ratio > UINT64_MAX / archive_size_ ? UINT64_MAX : archive_size_ * ratio;
  by_ratio = std::max(by_ratio, ArchiveLimits::kRatioFloorBytes);
  remaining_bytes_ = std::min(limits_.max_total_bytes, by_ratio);
  path_ = path;
  return true;
}

void PackageArchive::Close() {
  path_.clear();
  archive_size_ = 0;
  remaining_bytes_ = 0;
}

bool PackageArchive::List(std::vector<std::string>* names) {
  names->clear();
  Reader reader;
  if (!IsOpen() || !reader.OpenFile(path_, format_)) return false;
  archive_entry* entry = nullptr;
  int status;
  while ((status = reader.Next(&entry)) == ARCHIVE_OK) {
    const char* stored = archive_entry_pathname(entry);
    std::string name = stored ? stored : "";
    if (archive_entry_filetype(entry) == AE_IFDIR) name = std::string(kFolderEntryPrefix) + name;
    names->push_back(std::move(name));
  }
  last_error_ = reader.error;
  return status == ARCHIVE_EOF;
}

bool PackageArchive::Extract(std::string_view name, const std::string& folder, std::string* written_path) {
  bool found = false;
  std::vector<std::string> written;
  ExtractOutcome outcome = ExtractEach(
      [&](const std::string& stored) -> std::vector<std::string> {
        if (found || !platform::EqualsIgnoringCase(stored, name)) return {};
        found = true;
        return {folder};
      },
      &written);
  if (!found || outcome != ExtractOutcome::Ok || written.empty()) return false;
  if (written_path) *written_path = written.front();
  return true;
}

namespace {

// Writes the current entry's data to one file; counts the bytes against the
// budget.
class EntryWriter {
 public:
  EntryWriter(archive* a, uint64_t* budget, std::string* error) : a_(a), budget_(budget), error_(error) {}

  ExtractOutcome Write(const std::string& base, const std::string& name, archive_entry* entry,
                       ArchiveFormat format) {
    std::string path;
    if (!PrepareTarget(base, name, archive_entry_filetype(entry) == AE_IFDIR, &path)) {
      return ExtractOutcome::Failed;
    }
    if (archive_entry_filetype(entry) == AE_IFDIR) return ExtractOutcome::Ok;
    FilePtr file(std::fopen(path.c_str(), "wbx"));
    if (!file) {
      *error_ = "cannot create " + path;
      return ExtractOutcome::Failed;
    }
    ExtractOutcome outcome = CopyData(file.get());
    file.reset();
    std::error_code ec;
    if (outcome != ExtractOutcome::Ok) {
      fs::remove(path, ec);
      return outcome;
    }
    FinishFile(path, entry, format);
    return ExtractOutcome::Ok;
  }

  // Places a second copy of a file already written (an entry that goes to
  // several folders is read from the archive once).
  ExtractOutcome Copy(const std::string& from, const std::string& base, const std::string& name) {
    std::error_code ec;
    uint64_t size = fs::file_size(from, ec);
    if (ec) return ExtractOutcome::Failed;
    if (size > *budget_) {
      *error_ = "the package unpacks to more than its size limits allow";
      return ExtractOutcome::LimitExceeded;
    }
    std::string path;
    if (!PrepareTarget(base, name, false, &path)) return ExtractOutcome::Failed;
    if (!fs::copy_file(from, path, ec)) {
      *error_ = "cannot create " + path;
      return ExtractOutcome::Failed;
    }
    *budget_ -= size;
    return ExtractOutcome::Ok;
  }

 private:
  // Creates the folders of base/name and clears the way for a new file:
  // whatever is there (a read-only file, a link) is removed, never written
  // through. No folder below base may be a link.
  bool PrepareTarget(const std::string& base, const std::string& name, bool is_folder, std::string* path) {
    fs::path relative(name);
    if (!NoLinkBelow(base, is_folder ? relative : relative.parent_path())) {
      *error_ = "a folder of " + name + " is a link";
      return false;
    }
    *path = JoinFolder(base, name);
    std::error_code ec;
    fs::create_directories(is_folder ? fs::path(*path) : fs::path(*path).parent_path(), ec);
    if (is_folder) return true;
    fs::file_status existing = fs::symlink_status(*path, ec);
    if (!ec && fs::exists(existing)) {
      if (fs::is_directory(existing)) {
        *error_ = *path + " is a folder";
        return false;
      }
      fs::remove(*path, ec);
    }
    return true;
  }

  ExtractOutcome CopyData(std::FILE* file) {
    std::vector<char> buffer(kExtractBufferBytes);
    for (;;) {
      la_ssize_t got = archive_read_data(a_, buffer.data(), buffer.size());
      if (got == 0) return ExtractOutcome::Ok;
      if (got < 0) {
        const char* text = archive_error_string(a_);
        *error_ = text ? text : "archive data error";
        return ExtractOutcome::Failed;
      }
      if (static_cast<uint64_t>(got) > *budget_) {
        *error_ = "the package unpacks to more than its size limits allow";
        return ExtractOutcome::LimitExceeded;
      }
      *budget_ -= static_cast<uint64_t>(got);
      if (std::fwrite(buffer.data(), 1, static_cast<size_t>(got), file) != static_cast<size_t>(got)) {
        *error_ = "write failed";
        return ExtractOutcome::Failed;
      }
    }
  }

  // Mode and time of the member: cabinet files get normal attributes; zip
  // files keep their execute bits (never set-id or group/world write).
  static void FinishFile(const std::string& path, archive_entry* entry, ArchiveFormat format) {
    std::error_code ec;
    fs::perms perms = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                      fs::perms::others_read;
    if (format == ArchiveFormat::Zip) {
      perms |= static_cast<fs::perms>(archive_entry_perm(entry) & 0111);
    }
    fs::permissions(path, perms, ec);
    if (archive_entry_mtime_is_set(entry)) {
      // Member times are already local-time stamps converted by the reader.
      auto when = std::chrono::system_clock::from_time_t(archive_entry_mtime(entry));
      fs::last_write_time(path, std::chrono::file_clock::from_sys(when), ec);
    }
  }

  archive* a_;
  uint64_t* budget_;
  std::string* error_;
};

}  // namespace

ExtractOutcome PackageArchive::ExtractEach(const Placement& place, std::vector<std::string>* written) {
  last_error_.clear();
  Reader reader;
  if (!IsOpen() || !reader.OpenFile(path_, format_)) {
    last_error_ = reader.error.empty() ? "no archive open" : reader.error;
    return ExtractOutcome::Failed;
  }
  // The budget is the package's: what earlier extractions wrote counts too.
  EntryWriter writer(reader.handle.get(), &remaining_bytes_, &last_error_);

  ExtractOutcome outcome = ExtractOutcome::Ok;
  archive_entry* entry = nullptr;
  int status;
  while ((status = reader.Next(&entry)) == ARCHIVE_OK) {
    const char* stored = archive_entry_pathname(entry);
    std::string name = stored ? stored : "";
    mode_t type = archive_entry_filetype(entry);
    bool plain = (type == AE_IFREG || type == AE_IFDIR) && archive_entry_hardlink(entry) == nullptr;
    if (!plain || !IsSafeEntryName(name)) continue;
    std::vector<std::string> folders = place(name);
    // "\" is a folder separator in names stored on the other OS.
    const std::string normal = platform::WithForwardSlashes(name);
    std::string first_path;
    for (const std::string& folder : folders) {
      ExtractOutcome one = first_path.empty() ? writer.Write(folder, normal, entry, format_)
                                              : writer.Copy(first_path, folder, normal);
      if (one == ExtractOutcome::LimitExceeded) return one;
      if (one != ExtractOutcome::Ok) {
        outcome = ExtractOutcome::Failed;
        continue;
      }
      if (type != AE_IFREG) continue;
      std::string path = JoinFolder(folder, normal);
      if (first_path.empty()) first_path = path;
      if (written) written->push_back(path);
    }
  }
  if (status != ARCHIVE_EOF) {
    last_error_ = reader.error;
    return ExtractOutcome::Failed;
  }
  return outcome;
}

}  // namespace orn::transfer
