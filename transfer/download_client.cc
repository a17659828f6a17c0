/*
 * Runs one blocking GET or POST per call: each call resets the last answer's status and
 * Retry-After, builds a Request from the fields the setters filled, sends it through an
 * HttpExchange with resends on 401, and streams the kept body into a BodyFile. A per-call status
 * lambda decides which answers keep their body and sets the result code for those that fail;
 * transport failures are then mapped to engine codes by ResultOfFailure, which overrides that
 * result. NoteAnswer records the final status and any Retry-After wait, and a post answered 301
 * may move the stored ServerURL.
 */
#include "transfer/download_client.h"

#include <string>

#include "transfer/http_exchange.h"
#include "platform/clock.h"
#include "transfer/log_text.h"
#include "transfer/retry_after.h"
#include "transfer/server_url.h"
#include "transfer/url_text.h"

namespace orn::transfer {
namespace {

// Passed as each Request's agent, which the exchange sets as the library's user agent.
constexpr const char* kAgentName = "QuennetAgent";

enum class Operation { Download, Post };

std::string Number(long value) { return std::to_string(value); }

}  // namespace

DownloadClient::DownloadClient(TransferLog* log) : log_(log) {}
DownloadClient::~DownloadClient() = default;

void DownloadClient::SetUrl(std::string url) { url_ = std::move(url); }
void DownloadClient::SetOutputFile(std::string path) { output_file_ = std::move(path); }
void DownloadClient::SetRequestHeaders(std::string headers) { request_headers_ = std::move(headers); }
void DownloadClient::SetCredentialsProvider(CredentialsProvider* provider) { credentials_ = provider; }
void DownloadClient::SetSettings(TransferSettings settings) { settings_ = std::move(settings); }
void DownloadClient::SetAbortEvent(const platform::ManualResetEvent* abort) { abort_ = abort; }

// Only GET follows redirects, so a post sees a 301 itself; a max_bytes of 0 puts no limit on the
// kept body.
Request DownloadClient::MakeRequest(const char* verb, const void* body, size_t length, uint64_t max_bytes) const {
  Request request{verb, url_, kAgentName, request_headers_, body, length, verb == std::string_view("GET"), settings_};
  request.max_body_bytes = max_bytes;
  request.abort = abort_;
  return request;
}

void DownloadClient::LogOpening(const std::string& path) const { Log("Opening local file: " + LogText(path)); }

void DownloadClient::Log(std::string_view line) const {
  if (log_ != nullptr) log_->Write(line);
}

namespace {

// Turns a failed exchange into the operation's result, logging what the
// engine's log shows for it.
engine::EngineResult ResultOfFailure(const Failure& failure, Operation operation, TransferLog* log) {
  auto write = [log](const std::string& line) {
    if (log != nullptr) log->Write(line);
  };
  const bool download = operation == Operation::Download;
  // The messages may quote what a server sent (host names, addresses).
  const std::string message = LogText(failure.message);
  switch (failure.kind) {
    case FailureKind::Internet:
      write(message);
      return engine::kEngineInternetError;
    case FailureKind::File:
      write(message);
      return download ? engine::kEngineDownloadFileError : engine::kEnginePostFileError;
    case FailureKind::Other:
      write(message);
      return download ? engine::kEngineOtherError : engine::kEnginePostOtherError;
    // The failure's own code becomes the result, e.g. CredentialsExhausted() comes back as
    // 77001000 unchanged; a download logs that number, a post only a fixed line.
    case FailureKind::ErrorValue:
      if (!message.empty()) write(message);
      write(download ? "The following error has occurred: " + Number(failure.code) + "." : "Exception in PostData.");
      return failure.code;
    // A failure of kind None falls through to the unknown-error line and code below.
    case FailureKind::None:
      break;
  }
  write("An unknown error has occurred.");
  return download ? engine::kEngineOtherError : engine::kEnginePostOtherError;
}

Failure CredentialsExhausted() { return {FailureKind::ErrorValue, engine::kEngineCredentialsExhausted, {}}; }

}  // namespace

// The Retry-After value is cleared first so one answer's wait never carries into the next; it is
// parsed only for a busy status of an exchange that did not fail, and ParseRetryAfter may still
// yield none.
void DownloadClient::NoteAnswer(const Response& response) {
  last_status_ = response.status;
  last_retry_after_.reset();
  if (response.ok() && IsBusyStatus(response.status)) {
    last_retry_after_ = ParseRetryAfter(response.retry_after, platform::Now());
  }
}

engine::EngineResult DownloadClient::DownloadFile(uint64_t max_bytes) {
  // Reset before the early returns, so a call that never sends reports status 0 and no wait.
  last_status_ = 0;
  last_retry_after_.reset();
  if (url_.empty()) return engine::kEngineNoUrl;
  if (output_file_.empty()) return engine::kEngineNoOutputFile;

  engine::EngineResult result = engine::kEngineSuccess;
  HttpExchange exchange(MakeRequest("GET", nullptr, 0, max_bytes != 0 ? max_bytes : settings_.max_download_bytes));
  // Nonzero when a header line had no name; that line is left out and the transfer still goes
  // ahead.
  if (exchange.header_error() != 0) {
    Log("An error has occurred in AddRequestHeaders: " + Number(exchange.header_error()) + "\n");
  }
  BodyFile file(output_file_, [this](const std::string& path) { LogOpening(path); });
  // Called by the exchange for each send's final answer; true keeps its body. A 401 keeps nothing
  // and leaves result alone, so the retry loop can resend.
  StatusDecision decide = [this, &result](long status, const std::string&) {
    switch (status) {
      case 401:
        return false;  // answered with credentials, or ends the transfer
      case 200:
      case 301:
      case 302:
        Log("URL located. Saving server response to file.");
        return true;
      case 404:
        Log("Error. File not found.");
        result = engine::kEngineNotFound;
        return false;
      case 500:
        Log("Internal server error reported.");
        result = engine::kEngineBadHttpStatus;
        return false;
      default:
        Log("Download failed. Status code: " + Number(status));
        result = engine::kEngineBadHttpStatus;
        return false;
    }
  };
  // The request is sent again while the answer is 401, up to the resend limit, with new
  // credentials when the provider has any.
  Response response = SendWithCredentialRetries(exchange, credentials_, url_,
                                                 [&] { return exchange.Send(decide, &file); });
  NoteAnswer(response);
  // A transport failure overrides whatever decide set; otherwise e.g. a 404 returns the
  // kEngineNotFound that decide stored.
  if (!response.ok()) return ResultOfFailure(response.failure, Operation::Download, log_);
  // Still 401 after the resends, so it is reported as exhausted credentials.
  if (response.status == 401) return ResultOfFailure(CredentialsExhausted(), Operation::Download, log_);
  return result;
}

void DownloadClient::MoveServerUrl(const std::string& moved_to) const {
  // An address that had a validated TLS connection keeps it: moving to plain
  // http would send the machine's description in clear text from then on.
  if (IsHttpsUrl(url_) && !IsHttpsUrl(moved_to)) {
    Log("The server moved to " + LogText(UrlForLog(moved_to)) +
        ", which is not an https address; ServerURL keeps its https address.");
    return;
  }
  // Logged only when storing fails; a successful move writes no line.
  const platform::RegStatus stored = StoreServerUrl(moved_to);
  if (stored != platform::RegStatus::Ok) {
    Log("The server moved to " + LogText(UrlForLog(moved_to)) + "; ServerURL could not be changed (" +
        platform::ToString(stored) + ").");
  }
}

engine::EngineResult DownloadClient::PostData(const void* body, size_t length) {
  last_status_ = 0;
  last_retry_after_.reset();
  if (url_.empty()) return engine::kEngineNoUrl;
  Log("Posting data to " + LogText(UrlForLog(url_)));

  engine::EngineResult result = engine::kEngineSuccess;
  HttpExchange exchange(MakeRequest("POST", body, length, settings_.max_response_bytes));
  if (exchange.header_error() != 0) {
    Log("An error has occurred in AddRequestHeaders: " + Number(exchange.header_error()));
  }
  BodyFile file(output_file_, [this](const std::string& path) { LogOpening(path); });
  // Posts do not follow redirects, so a 301 arrives here with its Location and may move ServerURL;
  // a 500 keeps its body but still ends as kEngineBadHttpStatus.
  StatusDecision decide = [this, &result](long status, const std::string& location) {
    switch (status) {
      case 401:
        return false;
      case 301:
        Log("URL located. Saving response to file.");
        // The server moved: later controls post to the new address.
        if (!location.empty()) MoveServerUrl(ResolveUrl(url_, location));
        return true;
      case 200:
      case 302:
        Log("URL located. Saving response to file.");
        return true;
      case 500:
        result = engine::kEngineBadHttpStatus;
        return true;  // the body may describe the server's fault
      default:
        Log("Internal server error reported.");
        result = engine::kEngineBadHttpStatus;
        return false;
    }
  };
  Response response = SendWithCredentialRetries(exchange, credentials_, url_,
                                                 [&] { return exchange.Send(decide, &file); });
  NoteAnswer(response);
  // Unlike DownloadFile, failures are written into result so that the completion line below logs
  // the code actually returned.
  if (!response.ok()) {
    result = ResultOfFailure(response.failure, Operation::Post, log_);
  } else if (response.status == 401) {
    result = ResultOfFailure(CredentialsExhausted(), Operation::Post, log_);
  }
  Log("Data posting complete. Returning: " + Number(result));
  return result;
}

}  // namespace orn::transfer
