// Internal to the registry: reading a store that this user may read but not
// write, in the states in which SQLite cannot open it read-only (its -wal or
// -shm file missing because another client closed it last or one was
// removed, or a rollback journal left by a writer that died). The store's
// files are copied into a private folder, where SQLite recovers the copy,
// and the copy is read until the store's files change.
#pragma once

#include <string>

#include "platform/registry.h"

namespace orn::platform::registry_internal {

// Identity, size and change times of the store's database, write-ahead log,
// shared-memory index and rollback journal: a change to any of them means
// that a copy taken before no longer shows the store.
struct StoreFilesState {
  std::string signature;
  bool operator==(const StoreFilesState& other) const { return signature == other.signature; }
};
StoreFilesState StoreFilesStateOf(const std::string& store_path);

// Copies the store's files into a new folder of this user's alone while no
// writer changes them (waiting a while for one that does). On success
// *folder holds the copies, the database's under the name *copy_path, and
// *state is the state of the store's files that the copies show.
RegStatus CopyStoreFiles(const std::string& store_path, std::string* folder, std::string* copy_path,
                         StoreFilesState* state);

// Removes a folder that CopyStoreFiles made.
void RemoveStoreCopy(const std::string& folder);

}  // namespace orn::platform::registry_internal
