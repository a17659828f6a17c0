// SolutionDownloadClient: the transfer client of the disk-space alert
// solution. Same transfers as DownloadClient, but it logs nothing, answers
// DownloadFile with true or false, has no post, and can probe a URL with HEAD.
#pragma once

#include <cstdint>
#include <string>

#include "transfer/download_client.h"

namespace orn::transfer {

// An error value of GetFileStatus for a failure of the transfer library.
inline constexpr int32_t kSolutionTransferOtherError = 77001003;

class SolutionDownloadClient {
 public:
  SolutionDownloadClient() = default;

  void SetUrl(std::string url) { url_ = std::move(url); }
  void SetOutputFile(std::string path) { output_file_ = std::move(path); }
  void SetRequestHeaders(std::string headers) { request_headers_ = std::move(headers); }
  void SetCredentialsProvider(CredentialsProvider* provider) { credentials_ = provider; }
  void SetSettings(TransferSettings settings) { settings_ = std::move(settings); }
  // As DownloadClient::SetAbortEvent.
  void SetAbortEvent(const platform::ManualResetEvent* abort) { abort_ = abort; }
  const TransferSettings& settings() const { return settings_; }

  // GET the URL into the output file: true when the body was stored after a
  // 200, 301 or 302; false for any other final status and for every error.
  // At most max_bytes of the body are kept (0: the settings'
  // max_download_bytes); the file appears only when the body is complete.
  bool DownloadFile(uint64_t max_bytes = 0);

  // HEAD the URL and answer its final HTTP status, storing nothing. A failed
  // transfer answers its internet error value (internet_error.h; time-outs are
  // re-sent up to three times first), a file error its system error number,
  // a failure of the transfer library kSolutionTransferOtherError.
  int32_t GetFileStatus();

 private:
  Request MakeRequest(const char* verb, uint64_t max_bytes) const;

  CredentialsProvider* credentials_ = nullptr;
  const platform::ManualResetEvent* abort_ = nullptr;
  TransferSettings settings_;
  std::string url_;
  std::string output_file_;
  std::string request_headers_ = DownloadClient::kDefaultRequestHeaders;
};

}  // namespace orn::transfer
