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

  // GET the URL into the output file: true when the body was stored after a
  // 200, 301 or 302; false for any other final status and for every error.
  bool DownloadFile();

  // HEAD the URL and answer its final HTTP status, storing nothing. A failed
  // transfer answers its internet error value (internet_error.h; time-outs are
  // re-sent up to three times first), a file error its system error number,
  // a failure of the transfer library kSolutionTransferOtherError.
  int32_t GetFileStatus();

 private:
  CredentialsProvider* credentials_ = nullptr;
  TransferSettings settings_;
  std::string url_;
  std::string output_file_;
  std::string request_headers_ = DownloadClient::kDefaultRequestHeaders;
};

}  // namespace orn::transfer
