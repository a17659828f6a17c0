#include "transfer/package_archive.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <system_error>

#include "platform/folder_handle.h"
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

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::string JoinFolder(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return IsSeparator(folder.back()) ? folder + name : folder + "/" + name;
}

// The zip reader names the current entry's compression method in the format
// name, e.g. "ZIP 2.0 (deflation)". Packages need only these two; anything
// else (or a name not of that form) is refused before any data is read.
std::string ZipMethodOf(archive* a) {
  const char* format = archive_format_name(a);
  std::string_view name = format ? format : "";
  size_t open = name.rfind('(');
  if (open == std::string_view::npos || name.back() != ')') return "an unknown method";
  return std::string(name.substr(open + 1, name.size() - open - 2));
}

bool IsAcceptedZipMethod(const std::string& method) { return method == "uncompressed" || method == "deflation"; }

// Why the current entry is never written, or empty when it may be.
std::string WhyNotExtracted(archive* a, archive_entry* entry, ArchiveFormat format) {
  mode_t type = archive_entry_filetype(entry);
  if (type == AE_IFLNK || archive_entry_hardlink(entry) != nullptr) return "a link";
  if (type != AE_IFREG && type != AE_IFDIR) return "a device or other special file";
  const char* stored = archive_entry_pathname(entry);
  if (!IsSafeEntryName(stored ? stored : "")) return "an absolute name, a drive or a \"..\" component";
  if (format == ArchiveFormat::Zip && type == AE_IFREG) {
    std::string method = ZipMethodOf(a);
    if (!IsAcceptedZipMethod(method)) return "compressed with " + method + ", which packages do not use";
  }
  return {};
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

// One streaming pass over the archive file. Once the reader has answered
// that the archive is beyond use, nothing more is read from it: some readers
// do not survive being asked again.
struct PackageArchive::Reader {
  ArchiveReadPtr handle;
  std::string error;
  bool fatal = false;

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
      NoteError("cannot open");
      return false;
    }
    return true;
  }

  // ARCHIVE_OK with an entry, ARCHIVE_EOF at the end, else a failure.
  int Next(archive_entry** entry) {
    if (fatal) return ARCHIVE_FATAL;
    int status = archive_read_next_header(handle.get(), entry);
    if (status == ARCHIVE_WARN) status = ARCHIVE_OK;
    if (status != ARCHIVE_OK && status != ARCHIVE_EOF) NoteError("archive read error");
    if (status == ARCHIVE_FATAL) fatal = true;
    return status;
  }

  // Bytes of the current entry's data: a count, 0 at its end, or a failure.
  la_ssize_t ReadData(char* buffer, size_t size) {
    if (fatal) return ARCHIVE_FATAL;
    la_ssize_t got = archive_read_data(handle.get(), buffer, size);
    if (got < 0) NoteError("archive data error");
    if (got == ARCHIVE_FATAL) fatal = true;
    return got;
  }

  void NoteError(const char* fallback) {
    const char* text = archive_error_string(handle.get());
    error = text ? text : fallback;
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

bool PackageArchive::List(std::vector<std::string>* names, std::vector<SkippedEntry>* skipped) {
  names->clear();
  if (skipped) skipped->clear();
  Reader reader;
  if (!IsOpen() || !reader.OpenFile(path_, format_)) return false;
  archive_entry* entry = nullptr;
  int status;
  while ((status = reader.Next(&entry)) == ARCHIVE_OK) {
    const char* stored = archive_entry_pathname(entry);
    std::string name = stored ? stored : "";
    if (skipped) {
      std::string why = WhyNotExtracted(reader.handle.get(), entry, format_);
      if (!why.empty()) skipped->push_back({name, std::move(why)});
    }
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

// The folder name part and the file name part of an entry's name ("/"-separated).
std::pair<std::string, std::string> SplitName(const std::string& name) {
  size_t slash = name.rfind('/');
  if (slash == std::string::npos) return {{}, name};
  return {name.substr(0, slash), name.substr(slash + 1)};
}

// Writes the current entry's data to its files, one per destination folder,
// in one read of the data; counts every byte written against the budget.
class EntryWriter {
 public:
  EntryWriter(PackageArchive::Reader* reader, ArchiveFormat format, uint64_t* budget, std::string* error)
      : reader_(reader), format_(format), budget_(budget), error_(error) {}

  // Writes the entry below each folder (folder entries only create their
  // folder); written receives the path of each file written.
  ExtractOutcome Write(const std::vector<std::string>& folders, const std::string& name, archive_entry* entry,
                       std::vector<std::string>* written) {
    const bool is_folder = archive_entry_filetype(entry) == AE_IFDIR;
    auto [parent, leaf] = is_folder ? std::pair<std::string, std::string>{name, {}} : SplitName(name);
    ExtractOutcome outcome = ExtractOutcome::Ok;
    std::vector<std::unique_ptr<platform::PendingFile>> files;
    std::vector<std::string> paths;
    for (const std::string& folder : folders) {
      platform::FileStatus status;
      platform::FolderHandle below = Base(folder, &status).OpenBelow(parent, true, &status);
      if (!status.ok()) {
        *error_ = "cannot place " + name + " in " + folder + ": " + status.message;
        outcome = ExtractOutcome::Failed;
        continue;
      }
      if (is_folder) continue;
      files.push_back(std::make_unique<platform::PendingFile>(below, leaf));
      paths.push_back(JoinFolder(folder, name));
    }
    if (files.empty()) return outcome;
    ExtractOutcome copied = CopyData(files);
    if (copied != ExtractOutcome::Ok) return copied;  // the files are dropped unseen
    for (size_t i = 0; i < files.size(); ++i) {
      Finish(*files[i], entry);
      platform::FileStatus status = files[i]->Commit();
      if (!status.ok()) {
        *error_ = "cannot create " + paths[i] + ": " + status.message;
        outcome = ExtractOutcome::Failed;
        continue;
      }
      if (written) written->push_back(paths[i]);
    }
    return outcome;
  }

 private:
  // The destination folder's handle, opened once per pass.
  const platform::FolderHandle& Base(const std::string& folder, platform::FileStatus* status) {
    auto found = bases_.find(folder);
    if (found == bases_.end()) {
      found = bases_.emplace(folder, platform::FolderHandle::Open(folder, true, status)).first;
    }
    return found->second;
  }

  ExtractOutcome CopyData(const std::vector<std::unique_ptr<platform::PendingFile>>& files) {
    std::vector<char> buffer(kExtractBufferBytes);
    for (;;) {
      la_ssize_t got = reader_->ReadData(buffer.data(), buffer.size());
      if (got == 0) return ExtractOutcome::Ok;
      if (got < 0) {
        *error_ = reader_->error;
        return ExtractOutcome::Failed;
      }
      uint64_t bytes = static_cast<uint64_t>(got) * files.size();
      if (bytes > *budget_) {
        *error_ = "the package unpacks to more than its size limits allow";
        return ExtractOutcome::LimitExceeded;
      }
      *budget_ -= bytes;
      for (const auto& file : files) {
        platform::FileStatus status = file->Write(std::string_view(buffer.data(), static_cast<size_t>(got)));
        if (!status.ok()) {
          *error_ = "write failed: " + status.message;
          return ExtractOutcome::Failed;
        }
      }
    }
  }

  // Mode and time of the member: cabinet files get normal attributes; zip
  // files keep their execute bits (never set-id or group/world write).
  void Finish(platform::PendingFile& file, archive_entry* entry) const {
    unsigned mode = 0644;
    if (format_ == ArchiveFormat::Zip) mode |= archive_entry_perm(entry) & 0111;
    file.SetMode(mode);
    if (archive_entry_mtime_is_set(entry)) {
      // Member times are already local-time stamps converted by the reader.
      file.SetModificationTime(std::chrono::system_clock::from_time_t(archive_entry_mtime(entry)));
    }
  }

  PackageArchive::Reader* reader_;
  ArchiveFormat format_;
  uint64_t* budget_;
  std::string* error_;
  std::map<std::string, platform::FolderHandle> bases_;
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
  EntryWriter writer(&reader, format_, &remaining_bytes_, &last_error_);

  ExtractOutcome outcome = ExtractOutcome::Ok;
  archive_entry* entry = nullptr;
  int status;
  while ((status = reader.Next(&entry)) == ARCHIVE_OK) {
    if (!WhyNotExtracted(reader.handle.get(), entry, format_).empty()) continue;
    const char* stored = archive_entry_pathname(entry);
    const std::string name = stored ? stored : "";
    std::vector<std::string> folders = place(name);
    if (folders.empty()) continue;
    // "\" is a folder separator in names stored on the other OS.
    ExtractOutcome one = writer.Write(folders, platform::WithForwardSlashes(name), entry, written);
    if (one == ExtractOutcome::LimitExceeded) return one;
    if (one != ExtractOutcome::Ok) outcome = ExtractOutcome::Failed;
  }
  if (status != ARCHIVE_EOF) {
    last_error_ = reader.error;
    return ExtractOutcome::Failed;
  }
  return outcome;
}

}  // namespace orn::transfer
