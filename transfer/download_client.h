// DownloadClient: one blocking HTTP(S) transfer per call, body stored in a
// file, outcome as an engine result code. The polling engine gives it a log;
// the solution's variant (SolutionDownloadClient, see below) logs nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "transfer/engine_result.h"

namespace orn::transfer {

// Where the engine's transfer lines go. Called on the transferring thread.
class TransferLog {
 public:
  virtual ~TransferLog() = default;
  virtual void Write(std::string_view line) = 0;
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

  const std::string& url() const { return url_; }
  const std::string& output_file() const { return output_file_; }
  // The HTTP status of the last transfer's final answer; 0 when none was read.
  long last_status() const { return last_status_; }

  // GET the URL into the output file.
  EngineResult DownloadFile();
  // POST the body to the URL; the answer goes to the output file.
  EngineResult PostData(const void* body, size_t length);

 private:
  void Log(std::string_view line) const;

  TransferLog* log_;
  CredentialsProvider* credentials_ = nullptr;
  TransferSettings settings_;
  std::string url_;
  std::string output_file_;
  std::string request_headers_ = kDefaultRequestHeaders;
  long last_status_ = 0;
};

}  // namespace orn::transfer
