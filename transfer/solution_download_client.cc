/*
 * Fetches a solution file over HTTP. MakeRequest builds each request from the client's URL,
 * headers, settings and abort flag. DownloadFile streams a GET body into the output file, and
 * GetFileStatus sends a HEAD and reduces the outcome to one number. Both run their send through
 * SendWithCredentialRetries.
 */
#include "transfer/solution_download_client.h"

#include "transfer/http_exchange.h"
#include "transfer/internet_error.h"

namespace orn::transfer {
namespace {

constexpr int kMaxTimeoutResends = 3;

bool IsStoredStatus(long status) { return status == 200 || status == 301 || status == 302; }

}  // namespace

Request SolutionDownloadClient::MakeRequest(const char* verb, uint64_t max_bytes) const {
  Request request{verb, url_, {}, request_headers_, nullptr, 0, true, settings_};
  request.max_body_bytes = max_bytes;
  request.abort = abort_;
  return request;
}

bool SolutionDownloadClient::DownloadFile(uint64_t max_bytes) {
  if (url_.empty() || output_file_.empty()) return false;
  // A max_bytes of 0 means the settings' download limit.
  HttpExchange exchange(MakeRequest("GET", max_bytes != 0 ? max_bytes : settings_.max_download_bytes));
  BodyFile file(output_file_, nullptr);
  // Only a 200, 301 or 302 body is kept in the file, and the same statuses decide success.
  StatusDecision decide = [](long status, const std::string&) { return IsStoredStatus(status); };
  Response response = SendWithCredentialRetries(exchange, credentials_, url_,
                                                 [&] { return exchange.Send(decide, &file); });
  return response.ok() && IsStoredStatus(response.status);
}

int32_t SolutionDownloadClient::GetFileStatus() {
  HttpExchange exchange(MakeRequest("HEAD", 0));
  StatusDecision keep_nothing = [](long, const std::string&) { return false; };
  auto send_retrying_timeouts = [&] {
    Response response = exchange.Send(keep_nothing, nullptr);
    // A timed-out HEAD is resent up to three more times, so each call of this lambda sends at most
    // four requests.
    for (int resends = 0; resends < kMaxTimeoutResends && response.failure.kind == FailureKind::Internet &&
                          response.failure.code == kInternetTimeout;
         ++resends) {
      response = exchange.Send(keep_nothing, nullptr);
    }
    return response;
  };
  Response response = SendWithCredentialRetries(exchange, credentials_, url_, send_retrying_timeouts);
  switch (response.failure.kind) {
    // The caller gets the HTTP status only when nothing failed, and otherwise the failure's code
    // or kSolutionTransferOtherError.
    case FailureKind::None: return static_cast<int32_t>(response.status);
    case FailureKind::Internet:
    case FailureKind::File:
    case FailureKind::ErrorValue: return response.failure.code;
    case FailureKind::Other: return kSolutionTransferOtherError;
  }
  return 0;
}

}  // namespace orn::transfer
