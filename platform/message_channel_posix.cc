#include "platform/message_channel.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/ignore_result.h"
#include "platform/process.h"

namespace orn::platform {

MessageChannel::MessageChannel(int fd) : fd_(fd) {
  if (fd_ >= 0) {
    // A helper's inherited end: keep it from the helper's own children.
    // Both fail only for a descriptor that is not open, which every later
    // send or receive reports.
    IgnoreResult(fcntl(fd_, F_SETFD, FD_CLOEXEC), "see above");
    IgnoreResult(fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK), "see above");
  }
}

MessageChannel::~MessageChannel() { Close(); }

MessageChannel::MessageChannel(MessageChannel&& other) noexcept
    : fd_(other.fd_), peer_gone_(other.peer_gone_) {
  other.fd_ = -1;
}

MessageChannel& MessageChannel::operator=(MessageChannel&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    peer_gone_ = other.peer_gone_;
    other.fd_ = -1;
  }
  return *this;
}

void MessageChannel::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool MessageChannel::Send(std::string_view message) {
  if (fd_ < 0 || message.size() > kMaxChannelMessage) return false;
  ssize_t sent;
  do {
    sent = send(fd_, message.data(), message.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  return sent == static_cast<ssize_t>(message.size());
}

std::vector<std::string> MessageChannel::Receive() {
  std::vector<std::string> messages;
  std::string buffer(kMaxChannelMessage + 1, '\0');
  while (fd_ >= 0) {
    ssize_t got = recv(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (got <= 0) {  // the peer has gone, or the channel failed
      peer_gone_ = true;
      Close();
      break;
    }
    // A longer message than allowed is dropped whole.
    if (static_cast<size_t>(got) <= kMaxChannelMessage) messages.emplace_back(buffer.data(), got);
  }
  return messages;
}

ChannelPair CreateChannelPair() {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) return {};
  // The child's end must not already be the number it gets in the child.
  if (fds[1] == kChannelDescriptor) {
    int moved = fcntl(fds[1], F_DUPFD_CLOEXEC, kChannelDescriptor + 1);
    close(fds[1]);
    if (moved < 0) {
      close(fds[0]);
      return {};
    }
    fds[1] = moved;
  }
  ChannelPair pair;
  pair.parent = MessageChannel(fds[0]);
  pair.child = MessageChannel(fds[1]);
  return pair;
}

}  // namespace orn::platform
