/*
 * Downloads one file of the direct fetch with the transfer library's client and turns the outcome
 * into the fetch's log texts. FetchNetFile gives the client the URL, the output path, the fetch's
 * headers and the transfer settings, then counts the file as saved only when the download
 * succeeded with status 200; any other outcome deletes what was written and chooses a log line
 * first by HTTP status, then by engine result.
 */
#include "msgdesk/sync/net_file.h"

#include "platform/files.h"
#include "platform/ignore_result.h"

namespace orn::sync {
namespace {

constexpr long kStatusOk = 200;

}  // namespace

// Statuses without their own text, a 401 for example, are logged as "CONNECTERROR".
std::string StatusText(long status) {
  switch (status) {
    case 400: return "GETNETFILE::Unintelligble request";
    case 404: return "GETNETFILE::URL not found";
    case 500: return "GETNETFILE::UNKNOWNERR";
    case 503: return "GETNETFILE::Server capacity reached";
    default: return "CONNECTERROR";
  }
}

NetFileResult FetchNetFile(const std::string& url, const std::string& path,
                           const transfer::TransferSettings& settings, uint64_t max_bytes) {
  transfer::DownloadClient client;
  client.SetUrl(url);
  client.SetOutputFile(path);
  client.SetRequestHeaders(kFetchRequestHeaders);
  client.SetSettings(settings);
  // The client keeps the body of a redirect answer it could not follow;
  // only a 200 counts here.
  const engine::EngineResult result = client.DownloadFile(max_bytes);
  NetFileResult outcome;
  outcome.status = client.last_status();
  if (result == engine::kEngineSuccess && outcome.status == kStatusOk) {
    outcome.saved = true;
    return outcome;
  }
  platform::IgnoreResult(platform::DeleteFileAt(path),
                         "a part written before a failure is removed when it can be; it is never read as saved");
  // A status other than 200 wins: a 404 logs "returned 404" and then "URL not found". The engine
  // result picks the line only when no status was read, or when a 200 came with a failed download.
  if (outcome.status != 0 && outcome.status != kStatusOk) {
    outcome.log_lines.push_back("GETNETFILE::QueryInfoStatusCode() returned " +
                                std::to_string(outcome.status));
    outcome.log_lines.push_back(StatusText(outcome.status));
  } else if (result == engine::kEngineBodySaveError) {
    outcome.log_lines.push_back("GETNETFILE::Too large (more than " + std::to_string(max_bytes) +
                                " bytes): " + url);
  } else if (result == engine::kEngineDownloadFileError) {
    outcome.log_lines.push_back("GETNETFILE::DISKERROR");
  } else if (result != engine::kEngineInternetError) {
    // Network failures are not reported; anything else is.
    outcome.log_lines.push_back("GETNETFILE::GENERROR");
  }
  return outcome;
}

}  // namespace orn::sync
