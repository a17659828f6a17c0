// Internal to the registry: one SQLite connection to a registry store and the
// SQL of keys and values. Not thread-safe; RegistryStore serialises its use.
//
// Keys form a tree of rows (the root has id kRootKeyId); names are kept as
// written beside an ASCII lower-case copy that lookups and uniqueness use.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

struct sqlite3;
struct sqlite3_stmt;

namespace orn::platform::registry_internal {

inline constexpr int64_t kRootKeyId = 1;

// Remembers the message of this thread's last store failure.
void SetLastRegistryError(std::string message);

class RegistryDb {
 public:
  ~RegistryDb();
  RegistryDb(const RegistryDb&) = delete;
  RegistryDb& operator=(const RegistryDb&) = delete;

  // Opens the store file. A writable open creates the file, switches it to
  // write-ahead logging and lays out an empty store; a read-only open needs
  // an existing store. A file that is not a registry store is refused with
  // StoreError and left untouched.
  static RegStatus Open(const std::string& path, bool writable, std::unique_ptr<RegistryDb>* db);
  // Opens a whole store's image (a published copy, registry_snapshot.h),
  // held in memory, read-only. Messages name store_path.
  static RegStatus OpenImage(const std::string& store_path, std::string image, std::unique_ptr<RegistryDb>* db);

  // The whole store as one database file, as committed now.
  RegStatus Image(std::string* image);
  // Copies what the write-ahead log holds into the store's own file, as far
  // as no reader still needs the log, without waiting for anyone.
  void Checkpoint();

  bool writable() const { return writable_; }
  const std::string& path() const { return path_; }

  RegStatus Begin();  // BEGIN IMMEDIATE: waits (up to a limit) for the store's write lock
  RegStatus Commit();
  void Rollback();
  RegStatus Savepoint();
  RegStatus ReleaseSavepoint();
  void RollbackToSavepoint();

  RegStatus KeyExists(int64_t key_id);
  // Walks the names below start; NotFound when a step is missing.
  RegStatus ResolvePath(int64_t start, const std::vector<std::string>& names, int64_t* key_id);
  // As ResolvePath, creating the missing steps.
  RegStatus CreatePath(int64_t start, const std::vector<std::string>& names, int64_t* key_id);
  // Removes the key, its subkeys and all their values.
  RegStatus DeleteTree(int64_t key_id);
  RegStatus ListSubKeys(int64_t key_id, std::vector<std::string>* names);

  RegStatus GetValue(int64_t key_id, std::string_view name, RegValue* value);
  // Creates or replaces the value; a replaced value keeps its name and place.
  RegStatus PutValue(int64_t key_id, std::string_view name, const RegValue& value);
  RegStatus DeleteValue(int64_t key_id, std::string_view name);
  RegStatus ListValues(int64_t key_id, std::vector<std::string>* names);

  // Counts that move with every change: commits of other connections
  // (-1 when unreadable) and rows changed through this one.
  void ReadChangeCounts(int64_t* others_commits, int64_t* own_changes);
  // Rows changed through this connection so far.
  int64_t changes() const;

 private:
  struct StatementDeleter {
    void operator()(sqlite3_stmt* statement) const;
  };
  struct ConnectionDeleter {
    void operator()(sqlite3* db) const;
  };
  class Query;

  RegistryDb(std::string path, bool writable);
  RegStatus Configure();
  RegStatus CheckLayout();
  RegStatus CreateLayout();
  RegStatus ReadNumber(const char* sql, int64_t* number);
  RegStatus Exec(const char* sql);
  sqlite3_stmt* Prepare(const char* sql, int* rc);
  RegStatus Fail(int rc, std::string_view doing);
  RegStatus FindSubKey(int64_t parent, std::string_view name, int64_t* key_id);
  RegStatus ListNames(const char* sql, int64_t key_id, std::vector<std::string>* names);
  static int WaitWhileBusy(void* self, int attempt);

  std::string path_;
  bool writable_;
  // The last failure was the store being busy (see Open).
  bool last_failure_busy_ = false;
  // When the current wait for another program's lock ends.
  std::chrono::steady_clock::time_point busy_wait_end_;
  std::unique_ptr<sqlite3, ConnectionDeleter> db_;
  // Prepared statements, by the address of their SQL text.
  std::vector<std::pair<const char*, std::unique_ptr<sqlite3_stmt, StatementDeleter>>> statements_;
};

}  // namespace orn::platform::registry_internal
