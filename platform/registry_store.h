// Internal to the registry: the stores this process has open, one per store
// file, shared by every thread. A store serialises its connection's use with
// a lock; a thread inside RunInTransaction keeps that lock until it commits,
// so its writes form one transaction and no other thread's join it.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/registry.h"
#include "platform/registry_db.h"
#include "platform/registry_snapshot.h"

namespace orn::platform::registry_internal {

enum class StoreKind { Machine, User };

// Whether this user may change the store file (or create it where it is
// missing). OS-specific.
bool MayWriteStore(const std::string& path);
// Creates an empty store file (its journal files take the same rights): a
// user's own hive only this user may read and write, the machine hive only
// the accounts that may write it (this one and its group). True when the
// file exists afterwards.
bool CreateStoreFile(const std::string& path, StoreKind kind);
// Takes away every right of other accounts to the live files of a store
// this account owns: only the accounts that may write it can open them.
void KeepStoreFromOthers(const std::string& path);

class RegistryStore {
 public:
  using DbAction = std::function<RegStatus(RegistryDb&)>;

  RegistryStore(std::string path, StoreKind kind);

  // The store of the hive's kind at its current path (cached per path).
  static std::shared_ptr<RegistryStore> For(StoreKind kind);
  static void CloseAll();

  // Runs action on the connection without a transaction of its own. A write
  // use needs the right to change the store (else AccessDenied). Reads of a
  // store that does not exist yet answer NotFound.
  RegStatus Use(RegAccess access, const DbAction& action);
  // Runs action as one transaction, or as a part of this thread's open one
  // that is undone alone when action fails.
  RegStatus Write(const DbAction& action);
  RegStatus RunInTransaction(const std::function<RegStatus()>& fn);

  RegistryChangeMark ChangeMark();

 private:
  RegStatus Connect(RegAccess access);
  RegStatus ConnectForWriting();
  RegStatus OpenForReading(std::unique_ptr<RegistryDb>* db);
  RegStatus SeedMachineValues();
  RegStatus Transaction(const std::function<RegStatus()>& fn);
  void AfterCommit(int64_t changes_before);
  void PublishCopyForReaders();

  const std::string path_;
  const StoreKind kind_;
  std::recursive_mutex mutex_;
  std::unique_ptr<RegistryDb> db_;
  // Set while db_ reads the published copy (registry_snapshot.h): the state
  // of the copy read.
  std::optional<PublishedCopyState> copy_state_;
  int transaction_depth_ = 0;
  const uint64_t serial_;           // unique among this process's stores
  uint64_t connection_serial_ = 0;  // unique among their connections; 0: none
};

}  // namespace orn::platform::registry_internal
