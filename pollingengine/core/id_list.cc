#include "pollingengine/core/id_list.h"

#include <algorithm>

#include "platform/files.h"

namespace orn::engine {
namespace {

constexpr std::string_view kDelimiters = "\r\n|";

bool IsDelimiter(char c) { return kDelimiters.find(c) != std::string_view::npos; }

// The expiration as the file can hold it: it is never interpreted, so
// delimiters become spaces and an empty one a single space (an empty piece
// would pair the next id as this one's expiration).
std::string StorableExpiration(const std::string& expiration) {
  if (expiration.empty()) return " ";
  std::string text = expiration;
  for (char& c : text) {
    if (IsDelimiter(c)) c = ' ';
  }
  return text;
}

void AppendLine(std::string* text, const std::string& id, const std::string& expiration) {
  *text += id;
  *text += '|';
  *text += StorableExpiration(expiration);
  *text += "\r\n";
}

}  // namespace

void IdList::Set(const std::string& id, std::string expiration) {
  auto found = index_.find(id);
  if (found != index_.end()) {
    entries_[found->second].second = std::move(expiration);
    return;
  }
  index_.emplace(id, entries_.size());
  entries_.emplace_back(id, std::move(expiration));
}

const std::string* IdList::Expiration(const std::string& id) const {
  auto found = index_.find(id);
  return found == index_.end() ? nullptr : &entries_[found->second].second;
}

bool IdList::CanStore(std::string_view id) {
  if (id.empty()) return false;
  for (char c : id) {
    if (IsDelimiter(c)) return false;
  }
  return true;
}

std::string IdList::Line(const std::string& id, const std::string& expiration) {
  std::string line;
  AppendLine(&line, id, expiration);
  return line;
}

std::string IdList::Serialise() const {
  std::string text;
  text.reserve(entries_.size() * 32);
  for (const auto& [id, expiration] : entries_) {
    if (CanStore(id)) AppendLine(&text, id, expiration);
  }
  return text;
}

IdList IdList::Parse(std::string_view text) {
  IdList list;
  size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  list.entries_.reserve(lines);
  list.index_.reserve(lines);
  std::string id;
  bool have_id = false;
  size_t position = 0;
  while (position < text.size()) {
    while (position < text.size() && IsDelimiter(text[position])) ++position;
    size_t end = position;
    while (end < text.size() && !IsDelimiter(text[end])) ++end;
    if (end == position) break;
    std::string piece(text.substr(position, end - position));
    position = end;
    if (!have_id) {
      id = std::move(piece);
      have_id = true;
    } else {
      list.Set(id, std::move(piece));
      have_id = false;
    }
  }
  return list;
}

std::string IdJournalPath(const std::string& path) { return path + ".journal"; }

namespace {

// The file's text; false when it is missing, empty or unreadable (logged
// unless missing: that is the first run, not an error worth a line).
bool ReadListFile(const std::string& path, std::string* text, transfer::TransferLog* log) {
  platform::FileStatus status = platform::ReadWholeFile(path, text);
  if (!status.ok()) {
    if (status.error != platform::FileError::NotFound && log) {
      log->Write("Error in LoadMap.");
      log->Write("Error #: " + std::to_string(status.system_code) + "\r\nError desc: " + status.message + "\r\n");
    }
    return false;
  }
  return !text->empty();
}

}  // namespace

bool LoadMap(const std::string& path, IdList* list, transfer::TransferLog* log) {
  *list = IdList();
  if (path.empty()) return false;
  std::string text;
  bool loaded = ReadListFile(path, &text, log);
  if (loaded) *list = IdList::Parse(text);
  std::string journal;
  if (!ReadListFile(IdJournalPath(path), &journal, log)) return loaded;
  // Journal ids are newer than the file only when the file lacks them: a
  // saved file already holds them with their latest expirations.
  IdList recorded = IdList::Parse(journal);
  for (const auto& [id, expiration] : recorded.entries()) {
    if (!list->Contains(id)) list->Set(id, expiration);
  }
  return true;
}

platform::FileStatus SaveMap(const std::string& path, const IdList& list) {
  if (path.empty()) return {};
  platform::FileStatus status = platform::WriteFileAtomically(path, list.Serialise());
  if (!status.ok()) return status;
  platform::FileStatus removed = platform::DeleteFileAt(IdJournalPath(path));
  return removed.error == platform::FileError::NotFound ? platform::FileStatus{} : removed;
}

platform::FileStatus RecordInJournal(const std::string& path, const std::string& id, const std::string& expiration) {
  if (path.empty() || !IdList::CanStore(id)) return {};
  return platform::AppendToFile(IdJournalPath(path), IdList::Line(id, expiration),
                                platform::AtomicFileWriter::Flush::ToDisk);
}

}  // namespace orn::engine
