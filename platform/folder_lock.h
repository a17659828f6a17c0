// An exclusive lock on a folder that processes take around a read-modify-
// write of files in it (a profile file's update, a log's rotation), so that
// two writers never work from the same old state. A second holder, in this
// process or another, waits until the first lets go, but never longer than
// its time limit (nor past the process's wait deadline, wait_deadline.h);
// the system releases the lock however its holder ends. Holders keep it only
// for the short update.
//
// The lock is the file ".orn.lock" in the folder, made readable by its owner
// and group only, so that only accounts that share the folder's files can
// hold it; the folder itself, which any account that can see it could lock,
// is never locked.
#pragma once

#include <chrono>
#include <string>

namespace orn::platform {

inline constexpr const char* kFolderLockName = ".orn.lock";

class FolderLock {
 public:
  static constexpr std::chrono::milliseconds kDefaultLimit{5000};

  // Takes the lock of the existing folder, waiting at most limit. held()
  // stays false when it cannot be taken (the caller then does not go on);
  // failure() says which lock and why.
  explicit FolderLock(const std::string& folder, std::chrono::milliseconds limit = kDefaultLimit);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  bool held() const { return fd_ >= 0; }
  const std::string& failure() const { return failure_; }

 private:
  int fd_ = -1;
  std::string failure_;
};

}  // namespace orn::platform
