// An exclusive lock on a folder that processes take around a read-modify-
// write of files in it (a profile file's update, a log's rotation), so that
// two writers never work from the same old state. A second holder, in this
// process or another, waits until the first lets go; the system releases the
// lock however its holder ends. Holders keep it only for the short update.
#pragma once

#include <string>

namespace orn::platform {

class FolderLock {
 public:
  // Waits for the lock on the existing folder. held() stays false when the
  // folder cannot be opened or locked (the caller then goes on unlocked or
  // fails, as its own work would fail on such a folder).
  explicit FolderLock(const std::string& folder);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace orn::platform
