/*
 * Listens on a loopback port the system picks and accepts connections it never answers, reading
 * and discarding whatever arrives. One thread runs Serve, polling a stop pipe, the listener and
 * every accepted socket. The destructor writes to the pipe, joins the thread, then closes the
 * sockets still open.
 */
#include "platform/testing/silent_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace orn::testing {

SilentServer::SilentServer() {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // Binding port 0 lets the system choose one, and getsockname then reads the chosen port back
  // into address.
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 16) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      pipe2(stop_pipe_, O_CLOEXEC) != 0) {
    if (listener_ >= 0) close(listener_);
    throw std::runtime_error("silent server: cannot listen");
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

SilentServer::~SilentServer() {
  char stop = 1;
  (void)!write(stop_pipe_[1], &stop, 1);
  thread_.join();
  for (int fd : accepted_) close(fd);
  close(listener_);
  close(stop_pipe_[0]);
  close(stop_pipe_[1]);
}

std::string SilentServer::Url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

// Accepts connections and drains what they send until told to stop; a
// connection stays open, unanswered, until its client closes it or the server
// goes away.
void SilentServer::Serve() {
  for (;;) {
    // The stop pipe is always index 0 and the listener index 1, so accepted sockets start at index
    // 2.
    std::vector<pollfd> watched = {{stop_pipe_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
    for (int fd : accepted_) watched.push_back({fd, POLLIN, 0});
    // A poll error such as EINTR just starts another round.
    if (poll(watched.data(), watched.size(), -1) < 0) continue;
    // The stop byte is never read, so it ends Serve at once, without handling the other events of
    // this round.
    if (watched[0].revents != 0) return;
    std::vector<int> still_open;
    for (size_t i = 2; i < watched.size(); ++i) {
      char discard[4096];
      // Any event on a socket, including hang-up, triggers a read; a read of 0 (the client closed)
      // or an error closes the socket.
      if (watched[i].revents != 0 && read(watched[i].fd, discard, sizeof discard) <= 0) {
        close(watched[i].fd);
      } else {
        still_open.push_back(watched[i].fd);
      }
    }
    // The list is rebuilt every round, so it holds only the sockets still open.
    accepted_ = std::move(still_open);
    if (watched[1].revents & POLLIN) {
      // A new connection is watched only from the next round on.
      int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection >= 0) {
        accepted_.push_back(connection);
        // Counts every connection accepted so far, including those since closed.
        ++connections_;
      }
    }
  }
}

}  // namespace orn::testing
