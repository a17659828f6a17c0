// EngineLog: the polling engine's plain-text log, one per process, shared by
// every control and worker thread. Open rotates lf000/lf001/lf002.log under a
// lock on the folder, so that of several processes opening it at once one
// rotates and writes and the others leave the log alone; each
// Write appends the text and CR LF as one locked, whole-line write, and
// WriteLines appends all its lines with one write. Failures
// are silent (a log that did not open drops every line), except a lock on the
// folder that another program keeps past its time limit, which is said on
// standard error. The current log is always a new file of this process's
// account: whatever had its name (a link, a pipe, a file another account
// left) is replaced, never written through.
#pragma once

#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "platform/exclusive_file.h"
#include "transfer/download_client.h"

namespace orn::engine {

class EngineLog : public transfer::TransferLog {
 public:
  // The process-wide log.
  static EngineLog& Instance();

  // Rotates and creates the log in the folder. While the log is already open
  // (a second control in the same process) the open file is kept and nothing
  // rotates, so the running log is never moved away under its writers.
  void Open(std::string folder);
  void Write(std::string_view text) override;
  void WriteLines(std::span<const std::string> lines) override;
  void Close();
  bool IsOpen() const;

 private:
  // Appends the pending bytes to the file as one write.
  void AppendPending();

  mutable std::mutex mutex_;
  platform::ExclusiveWriteFile file_;
  std::string pending_;  // the bytes of one write, kept to reuse its memory
};

}  // namespace orn::engine
