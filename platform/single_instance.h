// One running instance of a program per user, and the channel through which
// later starts of the program pass short requests to it.
//
// The running instance holds an exclusive lock on "<name>.lock" and listens
// on the local socket "<name>.sock", both in the per-user runtime folder
// (UserRuntimeFolder(), created with access for this user only). A request is
// one short text sent over one connection; the sender never waits for the
// receiver to act on it. Requests from processes of other users are dropped.
//
// Typical use:
//   InstanceLock lock;
//   if (lock.Acquire(name) == InstanceLockStatus::HeldElsewhere) {
//     SendInstanceRequest(name, "view", kPatience);  // forward and end
//   } else {
//     InstanceListener listener;
//     listener.Listen(name);   // poll listener.fd(), then TakeRequests()
//   }
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace orn::platform {

enum class [[nodiscard]] InstanceLockStatus {
  Acquired,       // this process now holds the lock
  HeldElsewhere,  // another process holds it: an instance is running
  Failed,         // the runtime folder or lock file cannot be used
};

// The exclusive lock that marks the running instance. Released when the
// object is destroyed (or the process ends, however it ends).
class InstanceLock {
 public:
  InstanceLock() = default;
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // Creates the runtime folder and the lock file when missing and tries to
  // take the lock without waiting.
  InstanceLockStatus Acquire(std::string_view name);
  bool held() const { return fd_ >= 0; }
  void Release();

 private:
  int fd_ = -1;
};

// Whether another process holds the lock of that name. Creates nothing: a
// missing runtime folder or lock file means no instance runs.
bool IsInstanceRunning(std::string_view name);

// The running instance's end of the channel. Only the holder of the lock
// may listen: Listen replaces a socket file left behind by a crashed
// instance.
class InstanceListener {
 public:
  InstanceListener() = default;
  ~InstanceListener();
  InstanceListener(const InstanceListener&) = delete;
  InstanceListener& operator=(const InstanceListener&) = delete;

  // Binds and listens; false when the socket cannot be set up (the
  // instance then runs without receiving requests).
  bool Listen(std::string_view name);
  // Readable when connections wait; for the owner's poll or event loop.
  int fd() const { return fd_; }
  // Accepts the waiting connections without blocking on new ones and reads
  // one request from each (a connected sender gets at most a short moment to
  // deliver its text). Requests of other users are dropped.
  std::vector<std::string> TakeRequests();

 private:
  int fd_ = -1;
  std::string socket_path_;
};

// Longest request text that travels; longer texts are refused by the sender.
inline constexpr size_t kMaxInstanceRequest = 256;

// Sends the request to the running instance of that name. While the socket
// does not accept connections yet (the instance is still starting), retries
// until patience has passed; zero patience tries once. False when nothing
// received the request.
bool SendInstanceRequest(std::string_view name, std::string_view request,
                         std::chrono::milliseconds patience);

}  // namespace orn::platform
