// DownloadClient: one blocking HTTP(S) transfer per call, body stored in a
// file, outcome as an engine result code. The polling engine gives it a log;
// the solution's variant (SolutionDownloadClient, see below) logs nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "transfer/engine_result.h"

namespace orn::platform {
class ManualResetEvent;
}

namespace orn::transfer {

struct Request;
struct Response;

// Where the engine's transfer lines go. Called on the transferring thread.
class TransferLog {
 public:
  virtual ~TransferLog() = default;
  virtual void Write(std::string_view line) = 0;
  // The lines in order, as Write would take them one by one; a log that
  // writes a file writes them together (see HeldLogLines).
  virtual void WriteLines(std::span<const std::string> lines) {
    for (const std::string& line : lines) Write(line);
  }
};

// Supplies credentials when a server answers 401. The host decides how: the
// window program asks the user, a headless host reads a file or has none.
class CredentialsProvider {
 public:
  virtual ~CredentialsProvider() = default;
  // attempt counts from 1. Answers false when there is nothing to offer.
  virtual bool GetCredentials(const std::string& url, int attempt, std::string* user,
                              std::string* password) = 0;
};

// Limits and trust settings of a deployment (read from the registry by
// ReadTransferSettings in transfer_settings.h).
struct TransferSettings {
  long connect_timeout_seconds = 30;
  long stall_timeout_seconds = 60;       // abort when under 1 byte/s for this long
  // Deadline of one whole transfer, from the first connection to the last
  // byte, re-sends with credentials included.
  long transfer_timeout_seconds = 900;
  // Most bytes kept of one answer, by what it is; a larger one is stopped as
  // it arrives and nothing of it is kept.
  uint64_t max_response_bytes = uint64_t{32} << 20;   // the answer to a post
  uint64_t max_download_bytes = uint64_t{512} << 20;  // a downloaded package or file
  uint64_t max_signature_bytes = uint64_t{64} << 10;  // a package's signature
  uint64_t max_document_bytes = uint64_t{4} << 20;    // a message document or list fetched directly
  std::string extra_authority_file;      // PEM file of one more trusted authority
  std::string credentials_file;          // netrc-style file for a headless host
};

class DownloadClient {
 public:
  static constexpr const char* kDefaultRequestHeaders =
      "Accept: text/*\r\nUser-Agent: VelDownloadClass\r\n";

  // log may be null (nothing is logged).
  explicit DownloadClient(TransferLog* log = nullptr);
  ~DownloadClient();

  void SetUrl(std::string url);
  void SetOutputFile(std::string path);
  void SetRequestHeaders(std::string headers);
  void SetCredentialsProvider(CredentialsProvider* provider);
  void SetSettings(TransferSettings settings);
  // When the event is set, a running transfer stops within about a second
  // (as an internet error) and later ones do not start. May be null.
  void SetAbortEvent(const platform::ManualResetEvent* abort);

  const std::string& url() const { return url_; }
  const std::string& output_file() const { return output_file_; }
  const TransferSettings& settings() const { return settings_; }
  // The HTTP status of the last transfer's final answer; 0 when none was read.
  long last_status() const { return last_status_; }
  // The wait in seconds that the last transfer's final answer asked for: a
  // busy answer (503, 429) with a Retry-After header that reads.
  std::optional<long> last_retry_after() const { return last_retry_after_; }

  // GET the URL into the output file, keeping at most max_bytes of the body
  // (0: the settings' max_download_bytes). The output file appears only when
  // the body is complete; a failed transfer leaves nothing there.
  [[nodiscard]] engine::EngineResult DownloadFile(uint64_t max_bytes = 0);
  // POST the body to the URL; the answer (at most the settings'
  // max_response_bytes) goes to the output file.
  [[nodiscard]] engine::EngineResult PostData(const void* body, size_t length);

 private:
  void Log(std::string_view line) const;
  void LogOpening(const std::string& path) const;
  Request MakeRequest(const char* verb, const void* body, size_t length, uint64_t max_bytes) const;
  // Stores a 301's address as ServerURL, unless it would leave https.
  void MoveServerUrl(const std::string& moved_to) const;
  // Takes what the final answer says about the transfer's outcome.
  void NoteAnswer(const Response& response);

  TransferLog* log_;
  CredentialsProvider* credentials_ = nullptr;
  const platform::ManualResetEvent* abort_ = nullptr;
  TransferSettings settings_;
  std::string url_;
  std::string output_file_;
  std::string request_headers_ = kDefaultRequestHeaders;
  long last_status_ = 0;
  std::optional<long> last_retry_after_;
};

}  // namespace orn::transfer
