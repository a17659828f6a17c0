#include "platform/registry_store.h"

#include <atomic>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/ignore_result.h"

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
  const int64_t changes_before = db_->changes();
  RegStatus status = nested ? db_->Savepoint() : db_->Begin();
  if (status != RegStatus::Ok) return status;
  ++transaction_depth_;
  status = fn();
  --transaction_depth_;
  if (status == RegStatus::Ok) {
    if (nested) return db_->ReleaseSavepoint();
    status = db_->Commit();
    if (status == RegStatus::Ok) AfterCommit(changes_before);
    return status;
  }
  if (nested) {
    db_->RollbackToSavepoint();
  } else {
    db_->Rollback();
  }
  return status;
}

// The store's own file holds every commit at once (a copy of that file alone
// is the whole store), and readers of the machine store see it.
void RegistryStore::AfterCommit(int64_t changes_before) {
  if (db_->changes() == changes_before) return;
  db_->Checkpoint();
  if (kind_ == StoreKind::Machine) PublishCopyForReaders();
}

// A failure leaves the older copy; the next writer to open the store
// publishes again.
void RegistryStore::PublishCopyForReaders() {
  std::string image;
  if (db_->Image(&image) == RegStatus::Ok) IgnoreResult(PublishCopy(path_, image), "the older copy stays; see above");
}

// Opens the connection the access needs: writable whenever this user may
// change the store, so that reads and writes share one connection.
RegStatus RegistryStore::Connect(RegAccess access) {
  if (db_ && copy_state_ && !(PublishedCopyStateOf(path_) == *copy_state_)) {
    db_.reset();  // a newer copy has been published
    copy_state_.reset();
  }
  if (db_ && (access == RegAccess::Read || db_->writable())) return RegStatus::Ok;
  // A store comes into being with its first write; until then nothing is in
  // it (a reader asks no more than that: callers poll for changes this way).
  if (access == RegAccess::Read && !FileExists(path_)) return RegStatus::NotFound;
  if (MayWriteStore(path_)) return ConnectForWriting();
  if (access == RegAccess::Write) {
    SetLastRegistryError("registry store " + path_ + ": this user may not change it");
    return RegStatus::AccessDenied;
  }
  std::unique_ptr<RegistryDb> db;
  RegStatus status = OpenForReading(&db);
  if (status != RegStatus::Ok) return status;
  db_ = std::move(db);
  connection_serial_ = ++last_serial;
  return status;
}

RegStatus RegistryStore::ConnectForWriting() {
  if (!FileExists(path_)) {
    RegStatus status = CreateStoreFolder(path_);
    if (status != RegStatus::Ok) return status;
    if (!CreateStoreFile(path_, kind_)) {
      SetLastRegistryError("registry store " + path_ + ": cannot create it");
      return RegStatus::StoreError;
    }
  }
  if (kind_ == StoreKind::Machine) KeepStoreFromOthers(path_);
  std::unique_ptr<RegistryDb> db;
  RegStatus status = RegistryDb::Open(path_, true, &db);
  if (status != RegStatus::Ok) return status;
  db_ = std::move(db);
  copy_state_.reset();
  connection_serial_ = ++last_serial;
  if (kind_ != StoreKind::Machine) return status;
  status = SeedMachineValues();
  if (status != RegStatus::Ok) {
    db_.reset();
    return status;
  }
  // A writer that ended between a commit and its publication left the copy
  // behind the store.
  if (!IsPublishedCopyCurrent(path_)) PublishCopyForReaders();
  return status;
}

// A reader who may not write the machine store reads its published copy,
// never its live files; a user's own store that this user made read-only is
// opened read-only.
RegStatus RegistryStore::OpenForReading(std::unique_ptr<RegistryDb>* db) {
  if (kind_ == StoreKind::User) return RegistryDb::Open(path_, false, db);
  std::string image;
  PublishedCopyState state;
  RegStatus status = ReadPublishedCopy(path_, &image, &state);
  if (status == RegStatus::Ok) status = RegistryDb::OpenImage(path_, std::move(image), db);
  if (status == RegStatus::Ok) copy_state_ = state;
  return status;
}

// Other programs find the common application-data folder through this value;
// it must name the folder that the special-folder call answers. Looked at
// first without the write lock, which a store that is right needs not take.
RegStatus RegistryStore::SeedMachineValues() {
  static const std::vector<std::string> kClasses = {"SOFTWARE", "Classes"};
  static const std::vector<std::string> kShellFolders = {
      "SOFTWARE", "Microsoft", "Windows", "CurrentVersion", "Explorer", "Shell Folders"};
  std::string folder = GetFolder(Folder::CommonAppData);
  RegValue wanted{RegType::String, std::vector<uint8_t>(folder.begin(), folder.end())};
  wanted.data.push_back(0);
  auto is_seeded = [&](int64_t key_id) {
    RegValue current;
    return db_->GetValue(key_id, "Common AppData", &current) == RegStatus::Ok && current.type == wanted.type &&
           current.data == wanted.data;
  };
  int64_t classes_id = 0, key_id = 0;
  if (db_->ResolvePath(kRootKeyId, kClasses, &classes_id) == RegStatus::Ok &&
      db_->ResolvePath(kRootKeyId, kShellFolders, &key_id) == RegStatus::Ok && is_seeded(key_id)) {
    return RegStatus::Ok;
  }
  return Transaction([&] {
    RegStatus status = db_->CreatePath(kRootKeyId, kClasses, &key_id);
    if (status == RegStatus::Ok) status = db_->CreatePath(kRootKeyId, kShellFolders, &key_id);
    if (status != RegStatus::Ok || is_seeded(key_id)) return status;
    return db_->PutValue(key_id, "Common AppData", wanted);
  });
}

}  // namespace orn::platform::registry_internal
