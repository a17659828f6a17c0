#include "transfer/http_exchange.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/event.h"
#include "platform/sockets.h"
#include "platform/text.h"
#include "transfer/internet_error.h"
#include "transfer/stall_watch.h"

namespace orn::transfer {
namespace {

constexpr size_t kMaxLocation = 2048;
constexpr size_t kMaxRetryAfter = 64;
constexpr long kMaxRedirects = 10;
constexpr long kReceiveBufferBytes = 256 * 1024;

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

using platform::EqualsIgnoringCase;

// Header lines arrive with their CR LF; blanks and line ends go at both ends.
std::string_view Trim(std::string_view text) { return platform::TrimBlanks(text, " \t\r\n"); }

// Builds the request's header lines: the no-cache pair that every transfer
// carries, then each line of the header text whose name is not there yet.
// A line without a name is skipped and reported through *error.
std::vector<std::string> BuildHeaderLines(std::string_view header_text, int* error) {
  std::vector<std::string> lines = {"Cache-Control: no-cache", "Pragma: no-cache",
                                    "Expect:"};  // no 100-continue round trip
  auto has_name = [&lines](std::string_view name) {
    for (const std::string& line : lines) {
      if (EqualsIgnoringCase(std::string_view(line).substr(0, line.find(':')), name)) return true;
    }
    return false;
  };
  *error = 0;
  while (!header_text.empty()) {
    size_t end = header_text.find('\n');
    std::string_view line = Trim(header_text.substr(0, end));
    header_text.remove_prefix(end == std::string_view::npos ? header_text.size() : end + 1);
    if (line.empty()) continue;
    size_t colon = line.find(':');
    std::string_view name = colon == std::string_view::npos ? std::string_view() : Trim(line.substr(0, colon));
    if (name.empty() || name.find_first_of(" \t") != std::string_view::npos) {
      *error = EINVAL;
      continue;
    }
    if (!has_name(name)) lines.emplace_back(line);
  }
  return lines;
}

bool IsRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

int InternetErrorValue(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT: return kInternetTimeout;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return kInternetNameNotResolved;
    case CURLE_COULDNT_CONNECT: return kInternetCannotConnect;
    case CURLE_URL_MALFORMAT: return kInternetInvalidUrl;
    case CURLE_UNSUPPORTED_PROTOCOL: return kInternetUnrecognizedScheme;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_USE_SSL_FAILED: return kInternetSecureFailure;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE: return kInternetConnectionReset;
    default: return kInternetInternalError;
  }
}

bool IsLibraryFailure(CURLcode code) {
  return code == CURLE_OUT_OF_MEMORY || code == CURLE_FAILED_INIT || code == CURLE_BAD_FUNCTION_ARGUMENT ||
         code == CURLE_NOT_BUILT_IN || code == CURLE_UNKNOWN_OPTION;
}

std::string Limit(std::string text) {
  if (text.size() > kMaxMessage) text.resize(kMaxMessage);
  return text;
}

// Adds the deployment's own authority to the trusted ones of the connection.
CURLcode AddExtraAuthority(CURL*, void* ssl_ctx, void* path) {
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
  const auto* file = static_cast<const std::string*>(path);
  return X509_STORE_load_file(store, file->c_str()) == 1 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

// The connection's socket, made by the platform so that started programs
// never inherit it.
curl_socket_t OpenConnectionSocket(void*, curlsocktype, curl_sockaddr* address) {
  int fd = platform::OpenSocket(address->family, address->socktype, address->protocol);
  return fd < 0 ? CURL_SOCKET_BAD : fd;
}

}  // namespace

// Why the exchange itself stopped a transfer that curl would have finished.
enum class Stop { None, Aborted, TooLarge, Stalled };

struct HttpExchange::Impl {
  Request request;
  CurlHandle curl;
  HeaderList headers;
  char error_text[CURL_ERROR_SIZE] = {};
  // The whole exchange, every send included, ends by then.
  std::chrono::steady_clock::time_point deadline;

  // State of one send, filled by the callbacks.
  const StatusDecision* decide = nullptr;
  BodyFile* file = nullptr;
  long block_status = 0;
  std::string block_location;
  std::string block_retry_after;
  bool block_done = false;  // its blank line was seen (later lines are trailers)
  bool keep_body = false;
  std::string final_location;
  std::string final_retry_after;
  uint64_t block_length = 0;  // the block's Content-Length, 0 when not given
  uint64_t body_bytes = 0;    // kept so far
  Stop stop = Stop::None;
  std::optional<StallWatch> stall;  // while the stall limit is set

  static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
    return static_cast<Impl*>(self)->HeaderLine(std::string_view(data, size * count)) ? size * count : 0;
  }
  static size_t OnBody(char* data, size_t size, size_t count, void* self) {
    return static_cast<Impl*>(self)->Body(std::string_view(data, size * count)) ? size * count : 0;
  }
  // Called by curl at least once a second while a transfer runs, moving or not.
  static int OnProgress(void* self, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent) {
    Impl* impl = static_cast<Impl*>(self);
    if (impl->request.abort != nullptr && impl->request.abort->IsSet()) {
      impl->stop = Stop::Aborted;
      return 1;
    }
    const auto moved = static_cast<uint64_t>(std::max<curl_off_t>(received, 0) + std::max<curl_off_t>(sent, 0));
    if (impl->stall && impl->stall->Stalled(StallWatch::Clock::now(), moved)) {
      impl->stop = Stop::Stalled;
      return 1;
    }
    return 0;
  }

  bool TooLarge(uint64_t bytes) const { return request.max_body_bytes != 0 && bytes > request.max_body_bytes; }

  bool HeaderLine(std::string_view line) {
    std::string_view text = Trim(line);
    if (text.starts_with("HTTP/")) {
      size_t space = text.find(' ');
      block_status = space == std::string_view::npos ? 0 : std::atol(std::string(text.substr(space + 1, 3)).c_str());
      block_location.clear();
      block_retry_after.clear();
      block_length = 0;
      block_done = false;
      return true;
    }
    if (!text.empty()) {
      size_t colon = text.find(':');
      if (colon != std::string_view::npos && EqualsIgnoringCase(Trim(text.substr(0, colon)), "Content-Length")) {
        std::string_view value = Trim(text.substr(colon + 1));
        std::from_chars(value.data(), value.data() + value.size(), block_length);
      }
      if (colon != std::string_view::npos && EqualsIgnoringCase(Trim(text.substr(0, colon)), "Location")) {
        // An address longer than the reader's buffer is not read at all: cut
        // short, it would name some other place.
        std::string_view location = Trim(text.substr(colon + 1));
        block_location = location.size() <= kMaxLocation ? std::string(location) : std::string();
      }
      if (colon != std::string_view::npos && EqualsIgnoringCase(Trim(text.substr(0, colon)), "Retry-After")) {
        block_retry_after = std::string(Trim(text.substr(colon + 1)).substr(0, kMaxRetryAfter));
      }
      return true;
    }
    // A blank line ends a block of headers. Interim answers and redirects that
    // the transfer follows are not the final answer.
    if (block_done) return true;
    block_done = true;
    if (block_status < 200) return true;
    if (request.follow_redirects && IsRedirect(block_status) && !block_location.empty()) return true;
    final_location = block_location;
    final_retry_after = block_retry_after;
    keep_body = (*decide)(block_status, block_location) && file != nullptr;
    // A body announced larger than the limit is refused before it comes.
    if (keep_body && TooLarge(block_length)) {
      stop = Stop::TooLarge;
      return false;
    }
    return true;
  }

  bool Body(std::string_view bytes) {
    if (!keep_body) return true;  // an answer whose body is not kept
    body_bytes += bytes.size();
    if (TooLarge(body_bytes)) {
      stop = Stop::TooLarge;
      return false;
    }
    return file->Append(bytes);
  }

  void ApplyOptions() {
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_OPENSOCKETFUNCTION, &OpenConnectionSocket);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    if (!request.agent.empty()) curl_easy_setopt(handle, CURLOPT_USERAGENT, request.agent.c_str());
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &Impl::OnHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Impl::OnBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &Impl::OnProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    curl_easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(handle, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
    // Redirects: followed for fetches, left to the caller for posts. A fetch
    // that began over https stays on https: a step down to plain http would
    // hand the body to anyone on the path while it still counts as fetched
    // over a validated connection.
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, IsHttpsUrl(request.url) ? "https" : "http,https");
    // Full certificate validation: issuer chain, dates and host name.
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(handle, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    if (!request.settings.extra_authority_file.empty()) {
      curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, &AddExtraAuthority);
      curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, &request.settings.extra_authority_file);
    }
    // Time limits: a server that accepts and then never answers, or a
    // transfer that stops moving, ends as a time-out instead of blocking.
    if (request.settings.connect_timeout_seconds > 0) {
      curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, request.settings.connect_timeout_seconds);
    }
    if (request.verb == "POST") {
      curl_easy_setopt(handle, CURLOPT_POST, 1L);
      curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body_length));
      curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body_length ? request.body : "");
    } else if (request.verb == "HEAD") {
      curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    } else {
      curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    }
    // Proxies come from the usual environment variables (http_proxy,
    // https_proxy, no_proxy), which the library reads when no proxy is set.
  }

  Failure RefusedBeforeSending();

  Failure FailureOf(CURLcode code) const {
    Failure failure;
    if (stop == Stop::Aborted) {
      failure.kind = FailureKind::Internet;
      failure.code = kInternetOperationCancelled;
      failure.message = "The transfer was stopped: the application is shutting down.";
    } else if (stop == Stop::Stalled) {
      // Worded as the transfer library words its own stall time-out.
      failure.kind = FailureKind::Internet;
      failure.code = kInternetTimeout;
      failure.message = "Timeout was reached: Operation too slow. Less than 1 bytes/sec transferred the last " +
                        std::to_string(request.settings.stall_timeout_seconds) + " seconds";
    } else if (stop == Stop::TooLarge) {
      failure.kind = FailureKind::ErrorValue;
      failure.code = engine::kEngineBodySaveError;
      failure.message = "The answer is larger than the limit of " + std::to_string(request.max_body_bytes) +
                        " bytes; nothing of it is kept.";
    } else if (file != nullptr && !file->status().ok()) {
      failure.kind = FailureKind::File;
      failure.code = file->status().system_code;
      failure.message = Limit(file->status().message);
    } else if (IsLibraryFailure(code)) {
      failure.kind = FailureKind::Other;
      failure.code = code;
      failure.message = Limit(curl_easy_strerror(code));
    } else if (code == CURLE_WRITE_ERROR || code == CURLE_ABORTED_BY_CALLBACK) {
      failure.kind = FailureKind::ErrorValue;
      failure.code = engine::kEngineBodySaveError;
    } else {
      failure.kind = FailureKind::Internet;
      failure.code = InternetErrorValue(code);
      std::string message = curl_easy_strerror(code);
      if (error_text[0] != '\0') message += std::string(": ") + error_text;
      failure.message = Limit(message);
    }
    return failure;
  }
};

// A send that must not start: the abort event is set, or the deadline has
// passed (an earlier send used it up). Otherwise the send gets what is left
// of the deadline.
Failure HttpExchange::Impl::RefusedBeforeSending() {
  Failure failure;
  if (request.abort != nullptr && request.abort->IsSet()) {
    stop = Stop::Aborted;
    return FailureOf(CURLE_ABORTED_BY_CALLBACK);
  }
  if (request.settings.transfer_timeout_seconds <= 0) return failure;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) {
    failure.kind = FailureKind::Internet;
    failure.code = kInternetTimeout;
    failure.message = "Timeout was reached: the transfer took longer than " +
                      std::to_string(request.settings.transfer_timeout_seconds) + " seconds";
    return failure;
  }
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
  return failure;
}

HttpExchange::HttpExchange(const Request& request) : impl_(std::make_unique<Impl>()) {
  InitCurlOnce();
  impl_->request = request;
  impl_->deadline = std::chrono::steady_clock::now() + std::chrono::seconds(request.settings.transfer_timeout_seconds);
  impl_->curl.reset(curl_easy_init());
  curl_slist* list = nullptr;
  for (const std::string& line : BuildHeaderLines(request.header_text, &header_error_)) {
    curl_slist* grown = curl_slist_append(list, line.c_str());
    if (grown == nullptr) break;
    list = grown;
  }
  impl_->headers.reset(list);
  if (impl_->curl) impl_->ApplyOptions();
}

HttpExchange::~HttpExchange() = default;

void HttpExchange::SetCredentials(const std::string& user, const std::string& password) {
  if (!impl_->curl) return;
  curl_easy_setopt(impl_->curl.get(), CURLOPT_USERNAME, user.c_str());
  curl_easy_setopt(impl_->curl.get(), CURLOPT_PASSWORD, password.c_str());
}

Response HttpExchange::Send(const StatusDecision& decide, BodyFile* file) {
  Response response;
  if (!impl_->curl) {
    response.failure = {FailureKind::Other, CURLE_FAILED_INIT, "The transfer library could not start a transfer."};
    return response;
  }
  if (Failure stopped = impl_->RefusedBeforeSending(); stopped.kind != FailureKind::None) {
    response.failure = stopped;
    return response;
  }
  impl_->decide = &decide;
  impl_->file = file;
  impl_->block_status = 0;
  impl_->block_done = false;
  impl_->keep_body = false;
  impl_->final_location.clear();
  impl_->final_retry_after.clear();
  impl_->body_bytes = 0;
  impl_->stop = Stop::None;
  impl_->error_text[0] = '\0';
  // Each send is watched from its own start: waiting for the answer counts.
  impl_->stall.reset();
  if (impl_->request.settings.stall_timeout_seconds > 0) {
    impl_->stall.emplace(std::chrono::seconds(impl_->request.settings.stall_timeout_seconds));
  }

  CURLcode code = curl_easy_perform(impl_->curl.get());
  curl_easy_getinfo(impl_->curl.get(), CURLINFO_RESPONSE_CODE, &response.status);
  response.location = impl_->final_location;
  response.retry_after = impl_->final_retry_after;
  if (code == CURLE_OK && impl_->keep_body && !file->Finish()) code = CURLE_WRITE_ERROR;
  if (code != CURLE_OK) response.failure = impl_->FailureOf(code);
  impl_->decide = nullptr;
  impl_->file = nullptr;
  return response;
}

bool IsHttpsUrl(std::string_view url) {
  return url.size() > 8 && platform::AsciiLower(url.substr(0, 8)) == "https://";
}

Response SendWithCredentialRetries(HttpExchange& exchange, CredentialsProvider* provider, const std::string& url,
                                   const std::function<Response()>& send_once, int max_resends) {
  Response response = send_once();
  for (int resends = 0; response.ok() && response.status == 401 && resends < max_resends; ++resends) {
    std::string user;
    std::string password;
    // Without new credentials the request is still sent again, as after a
    // dismissed credentials dialog; the limit ends the exchange either way.
    if (provider != nullptr && provider->GetCredentials(url, resends + 1, &user, &password)) {
      exchange.SetCredentials(user, password);
    }
    response = send_once();
  }
  return response;
}

}  // namespace orn::transfer
