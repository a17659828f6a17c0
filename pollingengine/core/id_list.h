// IdList: the local list of received message ids with their expiration
// texts, kept between cycles in the file "msghistory": one "id|expiration"
// line (CR LF) per entry, in the list's order.
//
// The order is insertion order: ids read from the file keep their order,
// new ids are appended, so the file changes only where the data did.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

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

  // An id that the file could not hold (it would split into other entries).
  static bool CanStore(std::string_view id);

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
  std::unordered_map<std::string, size_t> index_;
};

// Reads the file; false (and the list empty) when it is missing, empty or
// unreadable. log may be null.
bool LoadMap(const std::string& path, IdList* list, transfer::TransferLog* log);
// Replaces the file atomically; failures are ignored.
void SaveMap(const std::string& path, const IdList& list);

}  // namespace orn::engine
