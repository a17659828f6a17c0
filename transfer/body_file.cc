#include "transfer/body_file.h"

#include <cerrno>

namespace orn::transfer {

BodyFile::BodyFile(std::string path, std::function<void(const std::string&)> on_opening)
    : path_(std::move(path)), on_opening_(std::move(on_opening)) {}

bool BodyFile::EnsureOpen() {
  if (file_) return true;
  if (!status_.ok() || finished_) return false;
  if (on_opening_) on_opening_(path_);
  errno = 0;
  file_ = platform::OpenFileStream(path_, "wb");
  if (!file_) status_ = platform::FileStatusFromSystemError(errno ? errno : ENOENT);
  return file_ != nullptr;
}

bool BodyFile::Append(std::string_view bytes) {
  if (!EnsureOpen()) return false;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size()) {
    status_ = platform::FileStatusFromSystemError(errno ? errno : EIO);
    return false;
  }
  return true;
}

bool BodyFile::Finish() {
  if (!EnsureOpen()) return false;
  finished_ = true;
  std::FILE* file = file_.release();
  errno = 0;
  if (std::fclose(file) != 0) {
    status_ = platform::FileStatusFromSystemError(errno ? errno : EIO);
    return false;
  }
  return true;
}

}  // namespace orn::transfer
