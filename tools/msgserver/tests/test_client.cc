/*
 * Provides a blocking loopback HTTP/1.1 client for the server tests. TestConnection owns one
 * socket and pending_, which holds bytes received but not yet consumed. Read takes exactly one
 * response off pending_, so several responses on a kept-alive connection can be read in turn.
 * Connect must succeed before Send, Read or ClosedWithin are used, and Close, which Connect also
 * calls first, resets both the socket and the buffer. Request builds the matching request text.
 */
#include "tools/msgserver/tests/test_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "platform/text.h"

namespace orn::msgserver::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Clamped at zero because poll treats a negative timeout as waiting forever, so a passed deadline
// becomes an immediate check.
int MillisecondsUntil(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

// The search starts at the first CRLF, so the status line is skipped. Names compare without case,
// the first match wins, and the value is trimmed. For "HTTP/1.1 200 OK\r\nContent-Length: 5" the
// result for "content-length" is "5". If no line matches, the result is an empty string.
std::string Answer::Header(std::string_view name) const {
  size_t at = 0;
  while ((at = headers.find("\r\n", at)) != std::string::npos) {
    at += 2;
    size_t end = headers.find("\r\n", at);
    std::string_view line = std::string_view(headers).substr(at, end == std::string::npos ? std::string::npos : end - at);
    size_t colon = line.find(':');
    if (colon != std::string_view::npos && platform::EqualsIgnoringCase(line.substr(0, colon), name)) {
      return std::string(platform::TrimBlanks(line.substr(colon + 1)));
    }
  }
  return {};
}

TestConnection::~TestConnection() { Close(); }

// The moved-from object gets -1 so its destructor does not close the socket it gave away.
TestConnection::TestConnection(TestConnection&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), pending_(std::move(other.pending_)) {}

TestConnection& TestConnection::operator=(TestConnection&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    pending_ = std::move(other.pending_);
  }
  return *this;
}

bool TestConnection::Connect(int port) {
  Close();
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int one = 1;
  // Disables Nagle's algorithm so that single-byte sends leave at once instead of being batched;
  // the result is not checked.
  setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    Close();
    return false;
  }
  return true;
}

bool TestConnection::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE. A
    // result of zero is treated as failure, so the loop cannot spin forever.
    ssize_t sent = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
  return true;
}

// One poll and one recv. It returns false on timeout, on error or when the peer has closed.
bool TestConnection::Receive(Clock::time_point deadline) {
  pollfd wait{fd_, POLLIN, 0};
  int ready = poll(&wait, 1, MillisecondsUntil(deadline));
  if (ready <= 0) return false;
  char buffer[16384];
  ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
  if (got <= 0) return false;
  pending_.append(buffer, static_cast<size_t>(got));
  return true;
}

// Any failure returns a default-constructed Answer. With no Content-Length the length parses as 0
// and the body is empty. The status is the number after the first space. Bytes past this response
// stay in pending_ for the next Read.
Answer TestConnection::Read(std::chrono::milliseconds within) {
  Answer answer;
  const auto deadline = Clock::now() + within;
  size_t header_end;
  while ((header_end = pending_.find("\r\n\r\n")) == std::string::npos) {
    if (fd_ < 0 || !Receive(deadline)) return answer;
  }
  std::string headers = pending_.substr(0, header_end);
  Answer parsed;
  parsed.headers = headers;
  size_t length = std::strtoul(parsed.Header("Content-Length").c_str(), nullptr, 10);
  while (pending_.size() < header_end + 4 + length) {
    if (!Receive(deadline)) return answer;
  }
  parsed.body = pending_.substr(header_end + 4, length);
  pending_.erase(0, header_end + 4 + length);
  size_t space = headers.find(' ');
  parsed.status = space == std::string::npos ? 0 : std::atoi(headers.c_str() + space + 1);
  return parsed;
}

// Any data the server sends is discarded. The result is true only when recv reports an orderly
// close or a hard error, and false on timeout.
bool TestConnection::ClosedWithin(std::chrono::milliseconds within) {
  const auto deadline = Clock::now() + within;
  while (Clock::now() < deadline) {
    pollfd wait{fd_, POLLIN, 0};
    if (poll(&wait, 1, MillisecondsUntil(deadline)) <= 0) return false;
    char buffer[4096];
    ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
    if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) return true;
  }
  return false;
}

// pending_ is cleared so bytes from an old connection cannot be read as part of the next one.
void TestConnection::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  pending_.clear();
}

// Content-Length is added for any body, and for POST even when the body is empty. Without
// keep_alive the request asks the server to close the connection afterwards.
std::string Request(std::string_view method, std::string_view path, std::string_view body, bool keep_alive) {
  std::string request = std::string(method) + " " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  if (!keep_alive) request += "Connection: close\r\n";
  if (!body.empty() || method == "POST") request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  return request + "\r\n" + std::string(body);
}

}  // namespace orn::msgserver::testing
