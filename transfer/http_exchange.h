// HttpExchange: one request to one URL, sent as often as the caller asks
// (re-sends after a 401 carry new credentials). The body of the final answer
// goes to a BodyFile when the caller's decision at its status says so, as it
// arrives, so a body is never held whole in memory. Internal to the transfer
// library: the clients build their rules on top of it.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "transfer/body_file.h"
#include "transfer/download_client.h"

namespace orn::transfer {

enum class FailureKind {
  None,
  Internet,    // connection, name resolution, TLS, time-out, protocol
  File,        // the output file could not be created or written
  Other,       // the transfer library itself failed (memory, set-up)
  ErrorValue,  // one of the client's own error values (code)
};

struct Failure {
  FailureKind kind = FailureKind::None;
  int code = 0;          // internet error value, the system's file error, or the error value
  std::string message;   // at most kMaxMessage characters
};
inline constexpr size_t kMaxMessage = 512;

struct Request {
  std::string verb;                  // "GET", "POST" or "HEAD"
  std::string url;
  std::string agent;                 // the User-Agent when the header text names none
  std::string header_text;           // "Name: value\r\n" lines
  const void* body = nullptr;        // POST only; must outlive the exchange
  size_t body_length = 0;
  bool follow_redirects = false;
  TransferSettings settings;
  uint64_t max_body_bytes = 0;                        // of a kept answer; 0: no limit
  const platform::ManualResetEvent* abort = nullptr;  // set: the transfer stops
};

struct Response {
  long status = 0;        // of the final answer; 0 when none was read
  std::string location;   // its Location header, at most 2048 bytes
  std::string retry_after;  // its Retry-After header as sent (at most 64 bytes)
  Failure failure;
  bool ok() const { return failure.kind == FailureKind::None; }
};

// Called once per send with the final status and Location, before any body
// byte: true keeps the body in the BodyFile.
using StatusDecision = std::function<bool(long status, const std::string& location)>;

class HttpExchange {
 public:
  explicit HttpExchange(const Request& request);
  ~HttpExchange();
  HttpExchange(const HttpExchange&) = delete;
  HttpExchange& operator=(const HttpExchange&) = delete;

  // The system error number when a line of the header text could not be
  // added (it is skipped), 0 when all were fine.
  int header_error() const { return header_error_; }

  void SetCredentials(const std::string& user, const std::string& password);
  // file may be null when no answer is ever kept (HEAD).
  Response Send(const StatusDecision& decide, BodyFile* file);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int header_error_ = 0;
};

// True when the address names the https scheme (in any case), so that the
// transfer runs over a validated TLS connection from its first byte.
bool IsHttpsUrl(std::string_view url);

// Sends, and while the answer is 401 asks the provider for credentials and
// sends again, at most max_resends times; the last 401 is returned as it is.
// send_once lets a caller wrap each send (the solution retries time-outs).
Response SendWithCredentialRetries(HttpExchange& exchange, CredentialsProvider* provider,
                                   const std::string& url,
                                   const std::function<Response()>& send_once, int max_resends = 3);

}  // namespace orn::transfer
