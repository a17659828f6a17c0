#include "pollingengine/core/engine_log.h"

#include <cstdio>

#include "platform/folder_lock.h"
#include "platform/folders.h"
#include "platform/ignore_result.h"

namespace orn::engine {
namespace {

constexpr const char* kCurrentLog = "lf000.log";
constexpr const char* kPreviousLog = "lf001.log";
constexpr const char* kOldestLog = "lf002.log";
constexpr std::string_view kLineEnd = "\r\n";
constexpr size_t kKeptCapacity = 128 * 1024;

}  // namespace

EngineLog& EngineLog::Instance() {
  static EngineLog log;
  return log;
}

void EngineLog::Open(std::string folder) {
  std::lock_guard lock(mutex_);
  if (file_.IsOpen()) return;
  std::string current = platform::JoinPath(folder, kCurrentLog);
  std::string previous = platform::JoinPath(folder, kPreviousLog);
  std::string oldest = platform::JoinPath(folder, kOldestLog);
  // The check, the moves and the creation form one step for every process
  // that opens a log in this folder: two of them never both rotate.
  platform::FolderLock rotation(folder);
  if (!rotation.held()) {
    // No line can say so in the log itself.
    std::fprintf(stderr, "Engine log not opened: %s\n", rotation.failure().c_str());
    return;
  }
  // Another process writing this folder's log keeps it; ours stays closed.
  if (platform::ExclusiveWriteFile::IsHeld(current)) return;
  platform::IgnoreResult(platform::MoveFileReplacing(previous, oldest), "a missing file fails the move, as expected");
  platform::IgnoreResult(platform::MoveFileReplacing(current, previous), "a missing file fails the move, as expected");
  const platform::FileStatus created = file_.Create(current);
  if (!created.ok()) std::fprintf(stderr, "Engine log not opened: %s\n", created.message.c_str());
}

void EngineLog::Write(std::string_view text) {
  std::lock_guard lock(mutex_);
  if (!file_.IsOpen()) return;
  pending_.assign(text).append(kLineEnd);
  AppendPending();
}

void EngineLog::WriteLines(std::span<const std::string> lines) {
  std::lock_guard lock(mutex_);
  if (!file_.IsOpen()) return;
  pending_.clear();
  for (const std::string& line : lines) pending_.append(line).append(kLineEnd);
  AppendPending();
}

void EngineLog::AppendPending() {
  platform::IgnoreResult(file_.Append(pending_), "a failed write loses these lines only");
  // The memory of a rare long write is given back, not kept for the process's life.
  if (pending_.capacity() > kKeptCapacity) std::string().swap(pending_);
}

void EngineLog::Close() {
  std::lock_guard lock(mutex_);
  file_.Close();
}

bool EngineLog::IsOpen() const {
  std::lock_guard lock(mutex_);
  return file_.IsOpen();
}

}  // namespace orn::engine
