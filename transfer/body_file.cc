/*
 * Defers creating the output until EnsureOpen is first reached from Append or Finish, then writes
 * through a PendingFile opened in the output path's parent folder; the first failure stays in
 * status_, and every later call returns false without retrying.
 */
#include "transfer/body_file.h"

#include <filesystem>

namespace orn::transfer {

BodyFile::BodyFile(std::string path, std::function<void(const std::string&)> on_opening)
    : path_(std::move(path)), on_opening_(std::move(on_opening)) {}

bool BodyFile::EnsureOpen() {
  if (file_) return true;
  if (!status_.ok() || finished_) return false;
  if (on_opening_) on_opening_(path_);
  std::filesystem::path path(path_);
  platform::FolderHandle folder = platform::FolderHandle::Open(path.parent_path().string(), false, &status_);
  if (!status_.ok()) return false;
  file_ = std::make_unique<platform::PendingFile>(folder, path.filename().string());
  status_ = file_->status();
  return status_.ok();
}

bool BodyFile::Append(std::string_view bytes) {
  if (!EnsureOpen()) return false;
  status_ = file_->Write(bytes);
  return status_.ok();
}

bool BodyFile::Finish() {
  if (!EnsureOpen()) return false;
  finished_ = true;
  status_ = file_->Commit();
  // Together with finished_, this keeps a later Append or Finish from opening a second file.
  file_.reset();
  return status_.ok();
}

}  // namespace orn::transfer
