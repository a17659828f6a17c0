// Fetching one file of the direct fetch over HTTP(S) with the transfer
// library: a GET with the fetch's own request headers, the deployment's
// time limits and full certificate checks for https, and the fetch's log
// texts for what went wrong.
#pragma once

#include <string>
#include <vector>

#include "transfer/download_client.h"

namespace orn::sync {

inline constexpr const char* kFetchRequestHeaders = "Accept: text/*\r\nUser-Agent: Pellar Program\r\n";

struct [[nodiscard]] NetFileResult {
  bool saved = false;                  // the whole body is in the file
  long status = 0;                     // HTTP status; 0 when none was read
  std::vector<std::string> log_lines;  // for the activity log, whether or not it is on
};

// The log text for an HTTP status other than 200.
std::string StatusText(long status);

// GETs the URL into the file, at most max_bytes of it. Only a 200 answer
// read to its end is saved; otherwise no file is left at that path.
NetFileResult FetchNetFile(const std::string& url, const std::string& path,
                           const transfer::TransferSettings& settings, uint64_t max_bytes);

}  // namespace orn::sync
