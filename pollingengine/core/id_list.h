// IdList: the local list of received message ids with their expiration
// texts, kept between cycles in the file "msghistory": one "id|expiration"
// line (CR LF) per entry, in the list's order.
//
// The order is insertion order: ids read from the file keep their order,
// new ids are appended, so the file changes only where the data did.
//
// Beside the file, a journal ("msghistory.journal", same line format) records
// each newly installed id the moment its package is done, one appended line
// each, so a cycle that dies halfway never installs those packages again.
// LoadMap folds the journal in; a SaveMap that succeeds empties it.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "transfer/download_client.h"

namespace orn::engine {

class IdList {
 public:
  bool Contains(const std::string& id) const { return index_.count(id) != 0; }
  // Adds the id or replaces its expiration.
  void Set(const std::string& id, std::string expiration);
  const std::string* Expiration(const std::string& id) const;
  size_t size() const { return entries_.size(); }
  const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }

  // The file's text, and the list read back from such a text: split at every
  // CR, LF and "|" (empty pieces skipped), taken in pairs; an id without an
  // expiration ends the reading; a repeated id keeps its last expiration.
  std::string Serialise() const;
  static IdList Parse(std::string_view text);
  // One entry as a line of the file.
  static std::string Line(const std::string& id, const std::string& expiration);

  // An id that the file could not hold (it would split into other entries).
  static bool CanStore(std::string_view id);

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
  std::unordered_map<std::string, size_t> index_;
};

// The journal of the id list file at path.
std::string IdJournalPath(const std::string& path);

// Reads the file and folds in its journal (ids it does not hold yet, in
// journal order); false (and the list empty) when both are missing, empty or
// unreadable. log may be null.
bool LoadMap(const std::string& path, IdList* list, transfer::TransferLog* log);
// Replaces the file atomically, then removes the journal. An empty path
// (no data folder) saves nothing and succeeds.
platform::FileStatus SaveMap(const std::string& path, const IdList& list);
// Appends one installed id to the journal, on the disk before it returns.
platform::FileStatus RecordInJournal(const std::string& path, const std::string& id, const std::string& expiration);

}  // namespace orn::engine
