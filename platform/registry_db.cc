#include "platform/registry_db.h"

#include "platform/text.h"
#include "platform/wait_deadline.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>
#include <utility>

namespace orn::platform::registry_internal {
namespace {

// Marks a file as a registry store ("ORNR"), so that another program's
// database is never taken for one.
constexpr int kApplicationId = 0x4f524e52;
// Stored as user_version; CheckLayout accepts this number or a lower one and refuses a store with
// a greater one.
constexpr int kLayoutVersion = 1;
// How long a write waits for another process's transaction to end.
constexpr std::chrono::seconds kBusyLimit{10};
// The write-ahead log is cut back to this size when it is checkpointed.
constexpr const char* kJournalSizeLimit = "PRAGMA journal_size_limit = 1048576";
// Bytes 18 and 19 of a database file: the format its writes and reads use
// (1: rollback journal, 2: write-ahead log).
constexpr size_t kFormatVersionBytes[] = {18, 19};
// Image writes it into both format bytes, so the copy opens as a plain database file without -wal
// or -shm files beside it.
constexpr unsigned char kRollbackJournalFormat = 1;

// One message per thread, so one thread's failure never overwrites the account another thread is
// about to read; empty until the first failure.
thread_local std::string last_error;

bool IsDamage(int rc) {
  // Extended result codes are on (see Open), so the low 8 bits are taken to get the primary code
  // before comparing.
  int primary = rc & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// Only refusals of a read-only, permission or authorization kind become AccessDenied; busy, damage
// and every other code become StoreError.
RegStatus StatusOf(int rc) {
  switch (rc & 0xff) {
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return RegStatus::AccessDenied;
    default:
      return RegStatus::StoreError;
  }
}

}  // namespace

void SetLastRegistryError(std::string message) { last_error = std::move(message); }

void RegistryDb::StatementDeleter::operator()(sqlite3_stmt* statement) const {
  sqlite3_finalize(statement);
}

// sqlite3_close_v2 does nothing for a null pointer, so a connection that never opened is dropped
// quietly.
void RegistryDb::ConnectionDeleter::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

// One use of a prepared statement: binds in order, steps, reads columns, and
// resets the statement for its next use when it goes out of scope.
class RegistryDb::Query {
 public:
  // rc_ is declared before statement_, so it is set to SQLITE_OK before Prepare writes into it; a
  // cached statement leaves it OK.
  Query(RegistryDb& db, const char* sql) : statement_(db.Prepare(sql, &rc_)) {}
  // Resetting returns the cached statement to its start and drops its bindings, so the next Query
  // of the same SQL begins clean and an unfinished read releases its lock.
  ~Query() {
    if (statement_) {
      sqlite3_reset(statement_);
      sqlite3_clear_bindings(statement_);
    }
  }
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  bool prepared() const { return statement_ != nullptr; }
  int prepare_rc() const { return rc_; }

  // Parameters are numbered from 1 in the order Bind is called, matching the ? marks left to
  // right.
  Query& Bind(int64_t number) {
    sqlite3_bind_int64(statement_, next_++, number);
    return *this;
  }
  Query& Bind(std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary such as AsciiLower's result may
    // die before Step.
    sqlite3_bind_text(statement_, next_++, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Query& Bind(const std::vector<uint8_t>& bytes) {
    // A zero-length blob needs a non-null pointer, or it binds NULL.
    static const uint8_t kEmpty = 0;
    sqlite3_bind_blob(statement_, next_++, bytes.empty() ? &kEmpty : bytes.data(),
                      static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    return *this;
  }
  int Step() { return sqlite3_step(statement_); }

  int64_t Int(int column) const { return sqlite3_column_int64(statement_, column); }
  std::string Text(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    // The length comes from column_bytes, so embedded zero bytes are kept; a NULL column gives an
    // empty string.
    return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement_, column))) : std::string();
  }
  std::vector<uint8_t> Blob(int column) const {
    // A zero-length blob reads back as a null pointer, which gives an empty vector here.
    const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(statement_, column));
    int size = sqlite3_column_bytes(statement_, column);
    return bytes ? std::vector<uint8_t>(bytes, bytes + size) : std::vector<uint8_t>();
  }

 private:
  int rc_ = SQLITE_OK;
  sqlite3_stmt* statement_;
  int next_ = 1;
};

RegistryDb::RegistryDb(std::string path, bool writable) : path_(std::move(path)), writable_(writable) {}

RegistryDb::~RegistryDb() {
  statements_.clear();  // statements go before their connection
}

RegStatus RegistryDb::Open(const std::string& path, bool writable, std::unique_ptr<RegistryDb>* db) {
  std::unique_ptr<RegistryDb> opened(new RegistryDb(path, writable));
  int flags = writable ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY;
  sqlite3* raw = nullptr;
  // NOMUTEX leaves locking to the caller: one RegistryDb must not be used by two threads at once.
  int rc = sqlite3_open_v2(path.c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  // Owned even when opening failed, because SQLite can hand back a connection that must still be
  // closed, and Fail reads its message through db_.
  opened->db_.reset(raw);
  if (rc != SQLITE_OK) return opened->Fail(rc, "opening the store");
  sqlite3_extended_result_codes(raw, 1);
  // The handler receives this object, which owns the connection and so outlives every call to it.
  sqlite3_busy_handler(raw, &RegistryDb::WaitWhileBusy, opened.get());
  RegStatus status = opened->Configure();
  // While another process creates the same store, setting it up can answer
  // busy at once (a change of journal mode does not wait for the lock): the
  // setup is tried again for as long as any other wait would last.
  const WaitClock::time_point end = WaitEnd(kBusyLimit);
  // Only a busy or locked failure is retried; any other failure ends the loop at once, and attempt
  // only paces the pauses until end.
  for (int attempt = 0; status != RegStatus::Ok && opened->last_failure_busy_ && PauseBeforeRetry(attempt, end);
       ++attempt) {
    status = opened->Configure();
  }
  // On failure *db is left as it was, and opened closes the connection as it goes.
  if (status == RegStatus::Ok) *db = std::move(opened);
  return status;
}

// store_path serves only the error messages.
RegStatus RegistryDb::OpenImage(const std::string& store_path, std::string image, std::unique_ptr<RegistryDb>* db) {
  std::unique_ptr<RegistryDb> opened(new RegistryDb(store_path, false));
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  opened->db_.reset(raw);
  const auto size = static_cast<sqlite3_int64>(image.size());
  // FREEONCLOSE hands the buffer to SQLite, so it must come from sqlite3_malloc64; the one extra
  // byte keeps an empty image from getting a null pointer that would read as SQLITE_NOMEM.
  auto* bytes = static_cast<unsigned char*>(rc == SQLITE_OK ? sqlite3_malloc64(image.size() + 1) : nullptr);
  if (rc == SQLITE_OK && !bytes) rc = SQLITE_NOMEM;
  if (rc == SQLITE_OK) {
    std::memcpy(bytes, image.data(), image.size());
    // The copy is read-only, and writable_ is false, so Configure only checks its layout; no busy
    // handler is needed in memory.
    rc = sqlite3_deserialize(raw, "main", bytes, size, size,
                             SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY);
  }
  if (rc != SQLITE_OK) return opened->Fail(rc, "reading the published copy of the store");
  sqlite3_extended_result_codes(raw, 1);
  RegStatus status = opened->Configure();
  if (status == RegStatus::Ok) *db = std::move(opened);
  return status;
}

RegStatus RegistryDb::Image(std::string* image) {
  sqlite3_int64 size = 0;
  // Flags of 0 make SQLite return a fresh copy, which is freed below once copied into image.
  unsigned char* bytes = sqlite3_serialize(db_.get(), "main", &size, 0);
  if (!bytes) return Fail(SQLITE_NOMEM, "copying the store");
  image->assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size));
  sqlite3_free(bytes);
  // A file of its own: readers open it without the store's log.
  for (size_t offset : kFormatVersionBytes) {
    // The bound check keeps an image shorter than 20 bytes from being written past its end.
    if (offset < image->size()) (*image)[offset] = static_cast<char>(kRollbackJournalFormat);
  }
  return RegStatus::Ok;
}

void RegistryDb::Checkpoint() {
  // PASSIVE copies what it can from the log without waiting on readers or writers; the outcome is
  // ignored.
  sqlite3_wal_checkpoint_v2(db_.get(), "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

// SQLite's busy handler: pauses and answers whether to try again, until the
// wait's limit (or the process's deadline) has come.
int RegistryDb::WaitWhileBusy(void* self, int attempt) {
  auto* db = static_cast<RegistryDb*>(self);
  // Attempt 0 starts a new wait, so each busy episode gets its own full limit rather than one
  // limit for the connection's whole life.
  if (attempt == 0) db->busy_wait_end_ = WaitEnd(kBusyLimit);
  return PauseBeforeRetry(attempt, db->busy_wait_end_) ? 1 : 0;
}

RegStatus RegistryDb::Configure() {
  // The first statement only reads, so a file that is not a database is
  // reported before anything could be written to it.
  RegStatus status = CheckLayout();
  // NotFound means an empty database, which is set up below when writable.
  if (status != RegStatus::Ok && status != RegStatus::NotFound) return status;
  // Read-only connections return NotFound for an empty store, so Open and OpenImage hand back no
  // db.
  if (!writable_) return status;
  const bool laid_out = status == RegStatus::Ok;
  // These run on every writable open; changing the journal mode can answer busy without waiting,
  // which Open's retry loop covers.
  for (const char* pragma : {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = NORMAL", kJournalSizeLimit}) {
    status = Exec(pragma);
    if (status != RegStatus::Ok) return status;
  }
  // A store already laid out needs no write lock to be opened.
  if (laid_out) return RegStatus::Ok;
  // BEGIN IMMEDIATE takes the write lock now, so two processes setting up one empty file are
  // serialized and the second finds the layout in the check below.
  if ((status = Begin()) != RegStatus::Ok) return status;
  // Checked again under the write lock: another process may have laid it out.
  status = CheckLayout();
  if (status == RegStatus::NotFound) status = CreateLayout();
  if (status != RegStatus::Ok) {
    Rollback();
    return status;
  }
  // Commit rolls back by itself when it fails.
  return Commit();
}

// Ok for a registry store, NotFound for an empty database (not laid out yet),
// StoreError for anything else.
RegStatus RegistryDb::CheckLayout() {
  // One read transaction for all three, so that a store that another process
  // is laying out at this moment is seen wholly before or wholly after.
  const bool own_transaction = sqlite3_get_autocommit(db_.get()) != 0;
  int64_t application_id = 0, layout_version = 0, tables = 0;
  // Inside Configure's BEGIN IMMEDIATE autocommit is off, so no BEGIN is issued here and the
  // rollback below is skipped; rolling back there would drop the write lock.
  RegStatus status = own_transaction ? Exec("BEGIN") : RegStatus::Ok;
  if (status == RegStatus::Ok) status = ReadNumber("PRAGMA application_id", &application_id);
  if (status == RegStatus::Ok) status = ReadNumber("PRAGMA user_version", &layout_version);
  if (status == RegStatus::Ok) status = ReadNumber("SELECT count(*) FROM sqlite_schema", &tables);
  if (own_transaction) Rollback();  // ends the read; nothing was written
  if (status != RegStatus::Ok) return status;
  // Only a file with no id and no schema entries counts as empty; one with tables but no id, for
  // example, is another program's database.
  if (application_id == 0 && tables == 0) return RegStatus::NotFound;
  if (application_id != kApplicationId) {
    SetLastRegistryError("registry store " + path_ + " is not a registry store; it was left as it is");
    return RegStatus::StoreError;
  }
  if (layout_version > kLayoutVersion) {
    SetLastRegistryError("registry store " + path_ + " was written by a newer version; it was left as it is");
    return RegStatus::StoreError;
  }
  return RegStatus::Ok;
}

void RegistryDb::ReadChangeCounts(int64_t* others_commits, int64_t* own_changes) {
  // data_version changes when another connection commits; -1 stands in when it cannot be read.
  if (ReadNumber("PRAGMA data_version", others_commits) != RegStatus::Ok) *others_commits = -1;
  *own_changes = sqlite3_total_changes64(db_.get());
}

int64_t RegistryDb::changes() const { return sqlite3_total_changes64(db_.get()); }

// A statement that returns no row ends in SQLITE_DONE, which Fail turns into StoreError.
RegStatus RegistryDb::ReadNumber(const char* sql, int64_t* number) {
  Query query(*this, sql);
  if (!query.prepared()) return Fail(query.prepare_rc(), "reading the store");
  int rc = query.Step();
  if (rc != SQLITE_ROW) return Fail(rc, "reading the store");
  *number = query.Int(0);
  return RegStatus::Ok;
}

// UNIQUE on the folded name keeps two siblings from differing only by case, and AUTOINCREMENT
// never reuses an id, so a handle holding a deleted key's id finds NotFound rather than some newer
// key.
RegStatus RegistryDb::CreateLayout() {
  static const char* const kLayout[] = {
      "CREATE TABLE reg_keys("
      " id INTEGER PRIMARY KEY AUTOINCREMENT,"
      " parent INTEGER NOT NULL,"
      " name TEXT NOT NULL,"
      " folded TEXT NOT NULL,"
      " UNIQUE(parent, folded))",
      "CREATE TABLE reg_values("
      " id INTEGER PRIMARY KEY AUTOINCREMENT,"
      " key_id INTEGER NOT NULL,"
      " name TEXT NOT NULL,"
      " folded TEXT NOT NULL,"
      " type INTEGER NOT NULL,"
      " data BLOB NOT NULL,"
      " UNIQUE(key_id, folded))",
      // The store's root key, kRootKeyId.
      "INSERT INTO reg_keys(id, parent, name, folded) VALUES(1, 0, '', '')",
  };
  std::vector<std::string> statements(std::begin(kLayout), std::end(kLayout));
  // The marks are written last, inside Configure's transaction, so other processes see either an
  // empty file or a complete layout.
  statements.push_back("PRAGMA application_id = " + std::to_string(kApplicationId));
  statements.push_back("PRAGMA user_version = " + std::to_string(kLayoutVersion));
  for (const std::string& sql : statements) {
    RegStatus status = Exec(sql.c_str());
    if (status != RegStatus::Ok) return status;
  }
  return RegStatus::Ok;
}

RegStatus RegistryDb::Exec(const char* sql) {
  char* message = nullptr;
  int rc = sqlite3_exec(db_.get(), sql, nullptr, nullptr, &message);
  sqlite3_free(message);
  // The text of the SQL serves as the "doing" part of the message, and Fail reads the error
  // through sqlite3_errmsg.
  return rc == SQLITE_OK ? RegStatus::Ok : Fail(rc, sql);
}

sqlite3_stmt* RegistryDb::Prepare(const char* sql, int* rc) {
  // The cache is matched by pointer, not by text, so the SQL passed in must be a string that lives
  // as long as the connection; the same text at another address gets its own entry.
  auto cached = std::find_if(statements_.begin(), statements_.end(),
                             [sql](const auto& entry) { return entry.first == sql; });
  if (cached != statements_.end()) return cached->second.get();
  sqlite3_stmt* statement = nullptr;
  *rc = sqlite3_prepare_v3(db_.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
  if (*rc != SQLITE_OK) return nullptr;
  statements_.emplace_back(sql, std::unique_ptr<sqlite3_stmt, StatementDeleter>(statement));
  return statement;
}

RegStatus RegistryDb::Fail(int rc, std::string_view doing) {
  // Set on every failure, so Open's retry loop always judges the latest one.
  last_failure_busy_ = (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED;
  std::string message = "registry store " + path_ + ": ";
  if (IsDamage(rc)) {
    message += "the file is damaged or is not a registry store (";
    message += sqlite3_errstr(rc);
    message += "); it was left as it is";
  } else if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) {
    // The locks SQLite waits for lie in the store's index file (write-ahead
    // logging) or in the store's own file.
    message += "the store stayed busy: another program held its lock (in " + path_ + "-shm or " + path_ +
               ") past the time limit (" + std::string(doing) + ")";
  } else {
    message += std::string(doing) + " failed: ";
    // db_ is null when the connection could not be allocated, so only the code's generic text is
    // available then.
    message += db_ ? sqlite3_errmsg(db_.get()) : sqlite3_errstr(rc);
  }
  SetLastRegistryError(std::move(message));
  return StatusOf(rc);
}

// The lock is taken at the start, so any busy wait happens here and not at the first write halfway
// through the transaction.
RegStatus RegistryDb::Begin() { return Exec("BEGIN IMMEDIATE"); }

RegStatus RegistryDb::Commit() {
  RegStatus status = Exec("COMMIT");
  if (status != RegStatus::Ok) Rollback();
  return status;
}

void RegistryDb::Rollback() {
  // Only when a transaction is open; its result is ignored because there is nothing left to undo.
  if (!sqlite3_get_autocommit(db_.get())) sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
}

// Every level uses the same name; SQLite stacks savepoints of one name, and RELEASE or ROLLBACK TO
// acts on the most recent.
RegStatus RegistryDb::Savepoint() { return Exec("SAVEPOINT nested"); }

RegStatus RegistryDb::ReleaseSavepoint() { return Exec("RELEASE nested"); }

void RegistryDb::RollbackToSavepoint() {
  sqlite3_exec(db_.get(), "ROLLBACK TO nested", nullptr, nullptr, nullptr);
  // ROLLBACK TO leaves the savepoint on the stack, so RELEASE removes it; both results are
  // ignored.
  sqlite3_exec(db_.get(), "RELEASE nested", nullptr, nullptr, nullptr);
}

RegStatus RegistryDb::KeyExists(int64_t key_id) {
  Query query(*this, "SELECT 1 FROM reg_keys WHERE id = ?");
  if (!query.prepared()) return Fail(query.prepare_rc(), "finding a key");
  int rc = query.Bind(key_id).Step();
  if (rc == SQLITE_ROW) return RegStatus::Ok;
  return rc == SQLITE_DONE ? RegStatus::NotFound : Fail(rc, "finding a key");
}

RegStatus RegistryDb::FindSubKey(int64_t parent, std::string_view name, int64_t* key_id) {
  Query query(*this, "SELECT id FROM reg_keys WHERE parent = ? AND folded = ?");
  if (!query.prepared()) return Fail(query.prepare_rc(), "finding a key");
  // The name is folded as on insert, so a lookup matches a stored row whatever case either was
  // written in.
  int rc = query.Bind(parent).Bind(AsciiLower(name)).Step();
  if (rc == SQLITE_ROW) {
    *key_id = query.Int(0);
    return RegStatus::Ok;
  }
  return rc == SQLITE_DONE ? RegStatus::NotFound : Fail(rc, "finding a key");
}

// The start key must exist; for example start 1 with {"SOFTWARE", "ORN"} finds the child of 1
// folded "software", then its child "orn". An empty list answers start itself.
RegStatus RegistryDb::ResolvePath(int64_t start, const std::vector<std::string>& names, int64_t* key_id) {
  RegStatus status = KeyExists(start);
  int64_t current = start;
  for (size_t i = 0; status == RegStatus::Ok && i < names.size(); ++i) {
    status = FindSubKey(current, names[i], &current);
  }
  if (status == RegStatus::Ok) *key_id = current;
  return status;
}

RegStatus RegistryDb::CreatePath(int64_t start, const std::vector<std::string>& names, int64_t* key_id) {
  RegStatus status = KeyExists(start);
  int64_t current = start;
  // A step that fails with anything but NotFound ends the loop through its condition.
  for (size_t i = 0; status == RegStatus::Ok && i < names.size(); ++i) {
    status = FindSubKey(current, names[i], &current);
    if (status != RegStatus::NotFound) continue;
    Query query(*this, "INSERT INTO reg_keys(parent, name, folded) VALUES(?, ?, ?)");
    if (!query.prepared()) return Fail(query.prepare_rc(), "creating a key");
    // Each insert is its own statement; parents created before a later failure stay unless the
    // enclosing transaction rolls back.
    int rc = query.Bind(current).Bind(names[i]).Bind(AsciiLower(names[i])).Step();
    if (rc != SQLITE_DONE) return Fail(rc, "creating a key");
    current = sqlite3_last_insert_rowid(db_.get());
    status = RegStatus::Ok;
  }
  if (status == RegStatus::Ok) *key_id = current;
  return status;
}

// Values go first, then keys, each walking the same subtree from key_id down, key_id included; an
// id that does not exist deletes nothing and answers Ok.
RegStatus RegistryDb::DeleteTree(int64_t key_id) {
  static const char* const kDeletes[] = {
      "WITH RECURSIVE tree(id) AS (SELECT ? UNION ALL"
      " SELECT reg_keys.id FROM reg_keys JOIN tree ON reg_keys.parent = tree.id)"
      " DELETE FROM reg_values WHERE key_id IN tree",
      "WITH RECURSIVE tree(id) AS (SELECT ? UNION ALL"
      " SELECT reg_keys.id FROM reg_keys JOIN tree ON reg_keys.parent = tree.id)"
      " DELETE FROM reg_keys WHERE id IN tree",
  };
  for (const char* sql : kDeletes) {
    Query query(*this, sql);
    if (!query.prepared()) return Fail(query.prepare_rc(), "deleting a key");
    int rc = query.Bind(key_id).Step();
    if (rc != SQLITE_DONE) return Fail(rc, "deleting a key");
  }
  return RegStatus::Ok;
}

RegStatus RegistryDb::ListSubKeys(int64_t key_id, std::vector<std::string>* names) {
  // ORDER BY id gives creation order, since AUTOINCREMENT ids only grow.
  return ListNames("SELECT name FROM reg_keys WHERE parent = ? ORDER BY id", key_id, names);
}

RegStatus RegistryDb::GetValue(int64_t key_id, std::string_view name, RegValue* value) {
  Query query(*this, "SELECT type, data FROM reg_values WHERE key_id = ? AND folded = ?");
  if (!query.prepared()) return Fail(query.prepare_rc(), "reading a value");
  int rc = query.Bind(key_id).Bind(AsciiLower(name)).Step();
  if (rc == SQLITE_DONE) return RegStatus::NotFound;
  if (rc != SQLITE_ROW) return Fail(rc, "reading a value");
  // A stored number outside RegType's listed values is passed through as it stands.
  value->type = static_cast<RegType>(static_cast<uint32_t>(query.Int(0)));
  value->data = query.Blob(1);
  return RegStatus::Ok;
}

RegStatus RegistryDb::PutValue(int64_t key_id, std::string_view name, const RegValue& value) {
  // On a clash only type and data change, so the name keeps the case it was first written with.
  Query query(*this,
              "INSERT INTO reg_values(key_id, name, folded, type, data) VALUES(?, ?, ?, ?, ?)"
              " ON CONFLICT(key_id, folded) DO UPDATE SET type = excluded.type, data = excluded.data");
  if (!query.prepared()) return Fail(query.prepare_rc(), "writing a value");
  int rc = query.Bind(key_id)
               .Bind(name)
               .Bind(AsciiLower(name))
               .Bind(static_cast<int64_t>(static_cast<uint32_t>(value.type)))
               .Bind(value.data)
               .Step();
  return rc == SQLITE_DONE ? RegStatus::Ok : Fail(rc, "writing a value");
}

RegStatus RegistryDb::DeleteValue(int64_t key_id, std::string_view name) {
  Query query(*this, "DELETE FROM reg_values WHERE key_id = ? AND folded = ?");
  if (!query.prepared()) return Fail(query.prepare_rc(), "deleting a value");
  int rc = query.Bind(key_id).Bind(AsciiLower(name)).Step();
  if (rc != SQLITE_DONE) return Fail(rc, "deleting a value");
  // NotFound when no row matched the folded name.
  return sqlite3_changes(db_.get()) > 0 ? RegStatus::Ok : RegStatus::NotFound;
}

RegStatus RegistryDb::ListValues(int64_t key_id, std::vector<std::string>* names) {
  return ListNames("SELECT name FROM reg_values WHERE key_id = ? ORDER BY id", key_id, names);
}

RegStatus RegistryDb::ListNames(const char* sql, int64_t key_id, std::vector<std::string>* names) {
  Query query(*this, sql);
  if (!query.prepared()) return Fail(query.prepare_rc(), "listing names");
  query.Bind(key_id);
  // Cleared first; a failure partway through leaves the names read so far.
  names->clear();
  int rc;
  while ((rc = query.Step()) == SQLITE_ROW) names->push_back(query.Text(0));
  return rc == SQLITE_DONE ? RegStatus::Ok : Fail(rc, "listing names");
}

}  // namespace orn::platform::registry_internal

namespace orn::platform {

// A copy of this thread's message; other threads' failures are not seen.
std::string LastRegistryError() { return registry_internal::last_error; }

}  // namespace orn::platform
