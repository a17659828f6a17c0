// HttpServer: the message server's HTTP(S) front, event-driven. A few worker
// threads each run an event loop over many connections, so a connection that
// waits (idle between requests, or a client that sends slowly) holds a little
// memory and no thread. Every phase of a connection has a deadline, requests
// have size limits, and the number of connections is bounded: beyond it idle
// connections are closed first, and a new one is answered 503 with
// Retry-After instead of being queued.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/read_only_file.h"

namespace orn::msgserver {

struct ServerLimits {
  // One whole request, from its first byte (on a new connection: from the
  // connection, TLS handshake included). A client slower than this is cut off.
  std::chrono::milliseconds read_timeout{std::chrono::seconds(10)};
  // A kept-alive connection waiting for its next request. Keep it above the
  // idle time of a proxy's pooled connections to this server.
  std::chrono::milliseconds idle_timeout{std::chrono::seconds(75)};
  // Sending an answer: a client that takes nothing for this long is cut off.
  std::chrono::milliseconds write_timeout{std::chrono::seconds(30)};
  size_t max_header_bytes = 8 * 1024;
  size_t max_body_bytes = 256 * 1024;
  // Open connections. Past nine tenths of it answers close their connection;
  // at the limit the longest-idle kept-alive connection (idle for a second
  // or more) makes room for a new one, and without one the new one is
  // answered 503.
  size_t max_connections = 10000;
  size_t max_requests_per_connection = 10000;
  // The Retry-After of a 503, in seconds.
  std::chrono::seconds retry_after{600};
  // Event loops (threads); 0: one per processor.
  unsigned threads = 0;
};

struct HttpRequest {
  std::string_view method;
  std::string_view target;
  std::string_view body;
};

struct HttpReply {
  int status = 200;
  std::string content_type;
  std::string body;
  // When open, the answer's body is this file (the body text is unused).
  platform::ReadOnlyFile file;
  std::vector<std::pair<std::string, std::string>> headers;

  static HttpReply Text(int status, std::string body, std::string content_type = "text/plain; charset=utf-8");
};

// Called on the worker threads, several at once.
using RequestHandler = std::function<HttpReply(const HttpRequest&)>;

class HttpServer {
 public:
  HttpServer(ServerLimits limits, RequestHandler handler);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Serves https with this certificate chain and private key (PEM files).
  bool UseTls(const std::string& certificate_file, const std::string& key_file, std::string* error);
  // Binds the address and port (0: a free one); answers the port, or 0 with
  // *error.
  uint16_t Listen(const std::string& address, uint16_t port, std::string* error);
  // Serves until SIGINT or SIGTERM or Stop(), then stops accepting, lets the
  // requests under way finish (for at most grace) and returns.
  void Run(std::chrono::milliseconds grace = std::chrono::seconds(5));
  // Ends Run as a signal does; callable from any thread.
  void Stop();

  const ServerLimits& limits() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace orn::msgserver
