/*
 * Records, before a cycle creates them, the names of files it will put in the working directory,
 * so a later cycle can delete whatever a failed one left. Expect appends one line per accepted
 * name to the record file. RemoveLeftovers reads that record back, deletes each named file through
 * a folder handle opened on the working directory, removes the folders that became empty, and then
 * calls Forget to delete the record. RemovePendingLeftovers separately sweeps hidden leftovers
 * from a list of folders.
 */
#include "pollingengine/core/working_files.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "platform/files.h"
#include "platform/folder_handle.h"
#include "platform/folders.h"
#include "platform/ignore_result.h"
#include "platform/text.h"
#include "transfer/log_text.h"
#include "transfer/package_archive.h"

namespace orn::engine {
namespace fs = std::filesystem;

// The record path is plain concatenation, so the directory must already end in a separator:
// "/work/" gives "/work/velpending.lst".
WorkingFiles::WorkingFiles(std::string working_directory, transfer::TransferLog* log)
    : working_directory_(std::move(working_directory)),
      record_path_(working_directory_ + kWorkingRecordName),
      log_(log) {}

void WorkingFiles::Expect(const std::vector<std::string>& names) {
  std::string lines;
  for (const std::string& name : names) {
    std::string normal = platform::WithForwardSlashes(name);
    // A name containing CR or LF would split into several lines when the record is read back, so
    // it is dropped along with unsafe names.
    if (!transfer::IsSafeEntryName(normal) || normal.find_first_of("\r\n") != std::string::npos) continue;
    lines += normal + "\n";
  }
  // With nothing to record, no write happens and no record file is created.
  if (lines.empty()) return;
  // Not flushed to disk: the record must outlive the process, not the machine.
  platform::FileStatus status = platform::AppendToFile(record_path_, lines, platform::AtomicFileWriter::Flush::Skip);
  if (!status.ok() && log_) log_->Write("Failed to record the working files of this cycle: " + status.message);
}

void WorkingFiles::RemoveLeftovers() {
  std::string text;
  // No readable record means nothing to remove, and the record is left alone.
  if (!platform::ReadWholeFile(record_path_, &text).ok()) return;
  platform::FileStatus status;
  platform::FolderHandle work = platform::FolderHandle::Open(working_directory_, false, &status);
  std::set<std::string> folders;
  size_t start = 0;
  while (work.IsOpen() && start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a trailing newline is still read.
    if (end == std::string::npos) end = text.size();
    std::string name = text.substr(start, end - start);
    start = end + 1;
    if (!transfer::IsSafeEntryName(name)) continue;  // the record is read back as outside input
    fs::path path(name);
    // Every ancestor is collected for the folder sweep: "a/b/c.txt" adds "a/b" and then "a".
    for (fs::path parent = path.parent_path(); !parent.empty(); parent = parent.parent_path()) {
      folders.insert(parent.string());
    }
    platform::FolderHandle folder = work.OpenBelow(path.parent_path().string(), false, &status);
    // A file that is already gone, or cannot be removed, is passed over silently.
    if (!folder.IsOpen() || !folder.RemoveFile(path.filename().string()).ok()) continue;
    if (log_) log_->Write("Removed a file left by an earlier cycle: " + transfer::LogText(name));
  }
  // Deepest first; a folder that is not empty stays.
  std::vector<std::string> by_depth(folders.begin(), folders.end());
  // A child path is always longer than its parent, so sorting by length, longest first, removes
  // "a/b" before "a".
  std::sort(by_depth.begin(), by_depth.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& folder : by_depth) {
    platform::IgnoreResult(work.RemoveEmptyFolder(folder), "a folder that is not empty stays");
  }
  Forget();
}

// An absent record is not an error, so Forget can be called more than once.
void WorkingFiles::Forget() {
  const platform::FileStatus removed = platform::DeleteFileAt(record_path_);
  if (!removed.ok() && removed.error != platform::FileError::NotFound && log_) {
    log_->Write("Failed to remove the record of the working files: " + removed.message);
  }
}

void RemovePendingLeftovers(const std::vector<std::string>& folders, transfer::TransferLog* log) {
  std::set<std::string> swept;
  for (const std::string& path : folders) {
    // Folders are keyed on JoinPath(path, "") so that spellings JoinPath makes equal are swept
    // only once; empty paths are skipped.
    if (path.empty() || !swept.insert(platform::JoinPath(path, "")).second) continue;
    platform::FileStatus status;
    const platform::FolderHandle folder = platform::FolderHandle::Open(path, false, &status);
    if (!folder.IsOpen()) continue;
    for (const std::string& name : folder.RemovePendingLeftovers()) {
      // The removal has already happened inside folder.RemovePendingLeftovers(); only the logging
      // depends on log.
      if (!log) continue;
      log->Write("Removed a file left by an earlier cycle: " + transfer::LogText(platform::JoinPath(path, name)));
    }
  }
}

}  // namespace orn::engine
