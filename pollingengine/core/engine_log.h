// EngineLog: the polling engine's plain-text log, one per process, shared by
// every control and worker thread. Open rotates lf000/lf001/lf002.log; each
// Write appends the text and CR LF as one locked, whole-line write. Failures
// are silent: a log that did not open drops every line.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "transfer/download_client.h"

namespace orn::engine {

class EngineLog : public transfer::TransferLog {
 public:
  // The process-wide log.
  static EngineLog& Instance();

  void Open(std::string folder);
  void Write(std::string_view text) override;
  void Close();
  bool IsOpen() const;

 private:
  mutable std::mutex mutex_;
  int fd_ = -1;
};

}  // namespace orn::engine
