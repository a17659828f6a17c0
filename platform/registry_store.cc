#include "platform/registry_store.h"

#include <atomic>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/folders.h"

namespace orn::platform::registry_internal {
namespace {

std::mutex cache_mutex;
// Serial numbers of stores and of their connections, unique in the process.
std::atomic<uint64_t> last_serial{0};

std::map<std::string, std::shared_ptr<RegistryStore>>& OpenStores() {
  static auto* stores = new std::map<std::string, std::shared_ptr<RegistryStore>>;
  return *stores;
}

bool FileExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

RegStatus CreateStoreFolder(const std::string& path) {
  std::string folder = std::filesystem::path(path).parent_path().string();
  if (folder.empty()) return RegStatus::Ok;
  FileStatus status = CreateFolders(folder);
  if (status.ok()) return RegStatus::Ok;
  SetLastRegistryError("registry store " + path + ": cannot create its folder: " + status.message);
  return status.error == FileError::AccessDenied ? RegStatus::AccessDenied : RegStatus::StoreError;
}

}  // namespace

RegistryStore::RegistryStore(std::string path, StoreKind kind)
    : path_(std::move(path)), kind_(kind), serial_(++last_serial) {}

std::shared_ptr<RegistryStore> RegistryStore::For(StoreKind kind) {
  std::string path = kind == StoreKind::Machine ? MachineRegistryStorePath() : UserRegistryStorePath();
  std::lock_guard<std::mutex> lock(cache_mutex);
  std::shared_ptr<RegistryStore>& store = OpenStores()[path];
  if (!store) store = std::make_shared<RegistryStore>(path, kind);
  return store;
}

void RegistryStore::CloseAll() {
  std::map<std::string, std::shared_ptr<RegistryStore>> closing;
  {
    std::lock_guard<std::mutex> lock(cache_mutex);
    closing.swap(OpenStores());
  }
  // Connections close here, outside the cache lock, unless an open key still
  // holds its store.
}

RegStatus RegistryStore::Use(RegAccess access, const DbAction& action) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  RegStatus status = Connect(access);
  if (status == RegStatus::Ok) status = action(*db_);
  const bool reader_failed = status == RegStatus::AccessDenied || status == RegStatus::StoreError;
  if (!reader_failed || !db_ || db_->writable() || copied_state_) return status;
  // The store's files may have moved into a state that a reader who may
  // not write cannot read in place (a journal left by a writer that died):
  // once more, from a fresh connection.
  db_.reset();
  status = Connect(access);
  return status == RegStatus::Ok ? action(*db_) : status;
}

RegStatus RegistryStore::Write(const DbAction& action) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  RegStatus status = Connect(RegAccess::Write);
  if (status != RegStatus::Ok) return status;
  return Transaction([&] { return action(*db_); });
}

RegStatus RegistryStore::RunInTransaction(const std::function<RegStatus()>& fn) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  RegStatus status = Connect(RegAccess::Write);
  return status == RegStatus::Ok ? Transaction(fn) : status;
}

RegistryChangeMark RegistryStore::ChangeMark() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  RegistryChangeMark mark;
  mark.store = serial_;
  if (Connect(RegAccess::Read) != RegStatus::Ok) return mark;
  mark.connection = connection_serial_;
  db_->ReadChangeCounts(&mark.others_commits, &mark.own_changes);
  return mark;
}

RegStatus RegistryStore::Transaction(const std::function<RegStatus()>& fn) {
  const bool nested = transaction_depth_ > 0;
  RegStatus status = nested ? db_->Savepoint() : db_->Begin();
  if (status != RegStatus::Ok) return status;
  ++transaction_depth_;
  status = fn();
  --transaction_depth_;
  if (status == RegStatus::Ok) return nested ? db_->ReleaseSavepoint() : db_->Commit();
  if (nested) {
    db_->RollbackToSavepoint();
  } else {
    db_->Rollback();
  }
  return status;
}

// Opens the connection the access needs: writable whenever this user may
// change the store, so that reads and writes share one connection.
RegStatus RegistryStore::Connect(RegAccess access) {
  if (db_ && copied_state_ && !(StoreFilesStateOf(path_) == *copied_state_)) {
    db_.reset();  // the store changed since it was copied
    copied_state_.reset();
  }
  if (db_ && (access == RegAccess::Read || db_->writable())) return RegStatus::Ok;
  // A store comes into being with its first write; until then nothing is in
  // it (a reader asks no more than that: callers poll for changes this way).
  if (access == RegAccess::Read && !FileExists(path_)) return RegStatus::NotFound;
  const bool may_write = MayWriteStore(path_);
  if (access == RegAccess::Write && !may_write) {
    SetLastRegistryError("registry store " + path_ + ": this user may not change it");
    return RegStatus::AccessDenied;
  }
  if (!FileExists(path_)) {
    RegStatus status = CreateStoreFolder(path_);
    if (status != RegStatus::Ok) return status;
    if (kind_ == StoreKind::User && !CreatePrivateStoreFile(path_)) {
      SetLastRegistryError("registry store " + path_ + ": cannot create it");
      return RegStatus::StoreError;
    }
  }
  std::unique_ptr<RegistryDb> db;
  RegStatus status = may_write ? RegistryDb::Open(path_, true, &db) : OpenForReading(&db);
  if (status != RegStatus::Ok) return status;
  db_ = std::move(db);
  connection_serial_ = ++last_serial;
  if (db_->writable() && kind_ == StoreKind::Machine) {
    status = SeedMachineValues();
    if (status != RegStatus::Ok) db_.reset();
  }
  return status;
}

// A reader who may not write the store opens it read-only where SQLite can
// (its log and index files exist); in the other states its files can be in,
// it reads a recovered copy of them.
RegStatus RegistryStore::OpenForReading(std::unique_ptr<RegistryDb>* db) {
  copied_state_.reset();
  RegStatus status = RegistryDb::Open(path_, false, db);
  if (status == RegStatus::Ok) return status;
  std::string folder, copy_path;
  StoreFilesState state;
  status = CopyStoreFiles(path_, &folder, &copy_path, &state);
  if (status != RegStatus::Ok) return status;
  status = RegistryDb::OpenRecoveredCopy(path_, copy_path, db);
  RemoveStoreCopy(folder);
  if (status == RegStatus::Ok) copied_state_ = state;
  return status;
}

// Other programs find the common application-data folder through this value;
// it must name the folder that the special-folder call answers.
RegStatus RegistryStore::SeedMachineValues() {
  static const std::vector<std::string> kClasses = {"SOFTWARE", "Classes"};
  static const std::vector<std::string> kShellFolders = {
      "SOFTWARE", "Microsoft", "Windows", "CurrentVersion", "Explorer", "Shell Folders"};
  std::string folder = GetFolder(Folder::CommonAppData);
  RegValue wanted{RegType::String, std::vector<uint8_t>(folder.begin(), folder.end())};
  wanted.data.push_back(0);
  return Transaction([&] {
    int64_t key_id = 0;
    RegStatus status = db_->CreatePath(kRootKeyId, kClasses, &key_id);
    if (status == RegStatus::Ok) status = db_->CreatePath(kRootKeyId, kShellFolders, &key_id);
    if (status != RegStatus::Ok) return status;
    RegValue current;
    status = db_->GetValue(key_id, "Common AppData", &current);
    if (status == RegStatus::Ok && current.type == wanted.type && current.data == wanted.data) return status;
    return db_->PutValue(key_id, "Common AppData", wanted);
  });
}

}  // namespace orn::platform::registry_internal
