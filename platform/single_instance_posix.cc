// Single instance on POSIX: an open-file-description lock (released by the
// kernel when the holder ends, however it ends) on a lock file, and a Unix
// domain stream socket for the requests, both in the per-user runtime folder.
#include "platform/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>
#include <utility>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/private_file.h"

namespace orn::platform {
namespace {

// How long an accepted sender may take to deliver its request.
constexpr int kReceiveWindowMs = 200;
// Pause between connection attempts while the instance is starting.
constexpr auto kRetryPause = std::chrono::milliseconds(25);

// Closes a descriptor when the scope ends.
class FdCloser {
 public:
  explicit FdCloser(int fd) : fd_(fd) {}
  ~FdCloser() {
    if (fd_ >= 0) close(fd_);
  }
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// A name becomes a file name: nothing that could leave the folder.
bool IsUsableName(std::string_view name) {
  return !name.empty() && name.find('/') == std::string_view::npos && name != "." && name != "..";
}

std::string RuntimeFile(std::string_view name, std::string_view suffix) {
  std::string file(name);
  file += suffix;
  return JoinPath(UserRuntimeFolder(), file);
}

// The runtime folder may sit in a shared /tmp: it must be this user's alone.
bool PrepareRuntimeFolder() { return CreatePrivateFolder(UserRuntimeFolder()); }

struct flock WholeFileWriteLock() {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // the whole file
  return lock;
}

// Fills the socket address; false when the path does not fit.
bool SocketAddress(const std::string& path, sockaddr_un* address) {
  std::memset(address, 0, sizeof(*address));
  address->sun_family = AF_UNIX;
  if (path.size() >= sizeof(address->sun_path)) return false;
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

bool IsSameUser(int connection) {
  ucred credentials {};
  socklen_t size = sizeof(credentials);
  if (getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
  return credentials.uid == getuid();
}

// Reads until the sender closes, the text grows too long or the window ends.
bool ReceiveRequest(int connection, std::string* request) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReceiveWindowMs);
  char buffer[kMaxInstanceRequest + 1];
  request->clear();
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd waiting{connection, POLLIN, 0};
    if (poll(&waiting, 1, static_cast<int>(left.count())) <= 0) return false;
    const ssize_t got = recv(connection, buffer, sizeof(buffer), 0);
    if (got == 0) return true;  // the sender has closed: request complete
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    request->append(buffer, static_cast<size_t>(got));
    if (request->size() > kMaxInstanceRequest) return false;
  }
}

// One connection attempt: 0 on success, else the errno of the failure.
int TryConnect(const sockaddr_un& address, int* connection) {
  FdCloser socket_fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (socket_fd.get() < 0) return errno;
  if (connect(socket_fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    return errno;
  }
  *connection = socket_fd.release();
  return 0;
}

bool SendAll(int connection, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
  return true;
}

}  // namespace

InstanceLock::~InstanceLock() { Release(); }

void InstanceLock::Release() {
  if (fd_ >= 0) close(std::exchange(fd_, -1));  // closing drops the lock
}

InstanceLockStatus InstanceLock::Acquire(std::string_view name) {
  Release();
  if (!IsUsableName(name) || !PrepareRuntimeFolder()) return InstanceLockStatus::Failed;
  const std::string path = RuntimeFile(name, ".lock");
  FdCloser lock_fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (lock_fd.get() < 0) return InstanceLockStatus::Failed;
  struct flock lock = WholeFileWriteLock();
  if (fcntl(lock_fd.get(), F_OFD_SETLK, &lock) != 0) {
    return (errno == EAGAIN || errno == EACCES) ? InstanceLockStatus::HeldElsewhere
                                                : InstanceLockStatus::Failed;
  }
  fd_ = lock_fd.release();
  return InstanceLockStatus::Acquired;
}

bool IsInstanceRunning(std::string_view name) {
  if (!IsUsableName(name)) return false;
  const std::string path = RuntimeFile(name, ".lock");
  FdCloser lock_fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (lock_fd.get() < 0) return false;
  // Asks who holds the lock without taking it, so a probe never makes a
  // starting instance believe that another one runs.
  struct flock lock = WholeFileWriteLock();
  if (fcntl(lock_fd.get(), F_OFD_GETLK, &lock) != 0) return false;
  return lock.l_type != F_UNLCK;
}

InstanceListener::~InstanceListener() {
  if (fd_ >= 0) {
    close(fd_);
    unlink(socket_path_.c_str());
  }
}

bool InstanceListener::Listen(std::string_view name) {
  if (fd_ >= 0 || !IsUsableName(name) || !PrepareRuntimeFolder()) return false;
  const std::string path = RuntimeFile(name, ".sock");
  sockaddr_un address {};
  if (!SocketAddress(path, &address)) return false;
  FdCloser listen_fd(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (listen_fd.get() < 0) return false;
  // A socket file of a crashed instance would make bind fail; the caller
  // holds the lock, so no live instance owns it.
  unlink(path.c_str());
  if (bind(listen_fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    return false;
  }
  chmod(path.c_str(), 0600);
  if (listen(listen_fd.get(), SOMAXCONN) != 0) {
    unlink(path.c_str());
    return false;
  }
  fd_ = listen_fd.release();
  socket_path_ = path;
  return true;
}

std::vector<std::string> InstanceListener::TakeRequests() {
  std::vector<std::string> requests;
  if (fd_ < 0) return requests;
  for (;;) {
    const int accepted = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (accepted < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      break;  // EAGAIN: nothing more waits
    }
    FdCloser connection(accepted);
    std::string request;
    if (IsSameUser(connection.get()) && ReceiveRequest(connection.get(), &request)) {
      requests.push_back(std::move(request));
    }
  }
  return requests;
}

bool SendInstanceRequest(std::string_view name, std::string_view request,
                         std::chrono::milliseconds patience) {
  if (!IsUsableName(name) || request.size() > kMaxInstanceRequest) return false;
  sockaddr_un address {};
  if (!SocketAddress(RuntimeFile(name, ".sock"), &address)) return false;
  const auto deadline = std::chrono::steady_clock::now() + patience;
  int connection = -1;
  for (;;) {
    const int error = TryConnect(address, &connection);
    if (error == 0) break;
    const bool not_listening_yet = error == ENOENT || error == ECONNREFUSED || error == EAGAIN;
    if (!not_listening_yet || std::chrono::steady_clock::now() + kRetryPause > deadline) return false;
    std::this_thread::sleep_for(kRetryPause);
  }
  FdCloser closer(connection);
  return SendAll(connection, request) && shutdown(connection, SHUT_WR) == 0;
}

}  // namespace orn::platform
