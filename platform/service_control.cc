/*
 * Keeps the service database in the machine registry hive. ServiceManager::Open only checks that
 * the hive can be read. OpenService checks that a record exists and, for ChangeConfig access, that
 * this user may write the machine store. Service holds only the record's name and reopens the
 * record on every query or change. Changes run inside RunInTransaction, whose result is the first
 * failing step's status. The database lock is a file beside the machine store, handled by the
 * service_internal helpers and owned through the descriptor in a move-only ServiceDatabaseLock.
 */
#include "platform/service_control.h"

#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/service_lock.h"

namespace orn::platform {
namespace {

std::string ParentFolder(const std::string& path) {
  size_t slash = path.find_last_of('/');
  // A path without a slash gives "."; "/a/b" gives "/a", and "/x" gives an empty string.
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// The name is appended after a backslash, which is why OpenService refuses names containing one:
// "a\b" would reach a subkey of record a.
std::string RecordPath(std::string_view name) { return std::string(kServicesKey) + "\\" + std::string(name); }

ServiceError FromRegistry(RegStatus status) {
  switch (status) {
    case RegStatus::Ok:
      return ServiceError::Ok;
    case RegStatus::NotFound:
      return ServiceError::ServiceDoesNotExist;
    case RegStatus::AccessDenied:
      return ServiceError::AccessDenied;
    // Every status other than the three above, such as a failed read, becomes RegistryIoFailed.
    default:
      return ServiceError::RegistryIoFailed;
  }
}

// A service record's texts are read from a buffer of this many bytes.
constexpr size_t kRecordTextBuffer = 32768;

RegStatus SetDwordUnlessKept(const RegistryKey& key, const char* name, uint32_t value) {
  // kServiceNoChange never reaches the store: the stored value stays and the step counts as
  // success.
  return value == kServiceNoChange ? RegStatus::Ok : key.SetDword(name, value);
}

RegStatus SetTextIfGiven(const RegistryKey& key, const char* name, const std::optional<std::string>& text) {
  return text ? key.SetString(name, *text) : RegStatus::Ok;
}

// Whether this user may change the machine store, asked the way every
// writer is refused: an empty transaction.
ServiceError MayChangeMachineStore() {
  // The status goes through FromRegistry, so a refused transaction reads as AccessDenied and any
  // other failure as RegistryIoFailed.
  return FromRegistry(RunInTransaction(Hive::LocalMachine, [] { return RegStatus::Ok; }));
}

std::string LockFilePath() { return JoinPath(ParentFolder(MachineRegistryStorePath()), "services.lock"); }

}  // namespace

ServiceDatabaseLock::~ServiceDatabaseLock() { Unlock(); }

// The source is left at -1, so only one object ever releases the descriptor. Move assignment first
// releases whatever this object held.
ServiceDatabaseLock::ServiceDatabaseLock(ServiceDatabaseLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

ServiceDatabaseLock& ServiceDatabaseLock::operator=(ServiceDatabaseLock&& other) noexcept {
  if (this != &other) {
    Unlock();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

void ServiceDatabaseLock::Unlock() {
  if (fd_ >= 0) service_internal::ReleaseLockFile(fd_);
  // Resetting to -1 makes a second Unlock, or the destructor after one, do nothing.
  fd_ = -1;
}

ServiceError ServiceManager::Lock(ServiceDatabaseLock* lock) const {
  // Any lock this object already holds is dropped first. The write check comes before the lock
  // file is touched.
  lock->Unlock();
  if (!open_) return ServiceError::InvalidHandle;
  ServiceError error = MayChangeMachineStore();
  if (error != ServiceError::Ok) return error;
  return service_internal::TakeLockFile(LockFilePath(), &lock->fd_);
}

ServiceError ServiceManager::QueryLockStatus(ServiceLockStatus* status) const {
  *status = ServiceLockStatus();
  if (!open_) return ServiceError::InvalidHandle;
  return service_internal::ReadLockFile(LockFilePath(), status);
}

ServiceError ServiceManager::Open(ServiceManager* manager) {
  manager->open_ = false;
  RegistryKey root;
  RegStatus status = RegistryKey::Open(Hive::LocalMachine, "", RegAccess::Read, &root);
  // A missing root key still opens the database; its services then report ServiceDoesNotExist. Any
  // other failure, AccessDenied included, becomes RegistryIoFailed here.
  if (status != RegStatus::Ok && status != RegStatus::NotFound) return ServiceError::RegistryIoFailed;
  manager->open_ = true;
  return ServiceError::Ok;
}

ServiceError ServiceManager::OpenService(std::string_view name, ServiceAccess access, Service* service) const {
  *service = Service();
  if (!open_) return ServiceError::InvalidHandle;
  if (name.empty() || name.find('\\') != std::string_view::npos) return ServiceError::InvalidName;
  RegistryKey record;
  ServiceError error = FromRegistry(RegistryKey::Open(Hive::LocalMachine, RecordPath(name), RegAccess::Read, &record));
  if (error != ServiceError::Ok) return error;
  // Write permission is checked once, here. ChangeConfig later relies on access_ rather than
  // asking again.
  if (access == ServiceAccess::ChangeConfig) {
    error = MayChangeMachineStore();
    if (error != ServiceError::Ok) return error;
  }
  // A non-empty name_ is what makes IsOpen true, so it is set only after every check has passed;
  // any failure leaves the default Service.
  service->name_ = std::string(name);
  service->access_ = access;
  return ServiceError::Ok;
}

ServiceError Service::QueryConfig(ServiceConfig* config) const {
  if (!IsOpen()) return ServiceError::InvalidHandle;
  RegistryKey record;
  // Reopening the record on each call means a record deleted after OpenService gives
  // ServiceDoesNotExist.
  ServiceError error = FromRegistry(RegistryKey::Open(Hive::LocalMachine, RecordPath(name_), RegAccess::Read, &record));
  if (error != ServiceError::Ok) return error;
  // Values absent from the record read as 0, so QueryConfig fails only when the record itself
  // cannot be opened.
  config->type = record.DwordOr("Type", 0);
  config->start_type = record.DwordOr("Start", 0);
  config->error_control = record.DwordOr("ErrorControl", 0);
  config->image_path = record.StringOr("ImagePath", kRecordTextBuffer);
  config->display_name = record.StringOr("DisplayName", kRecordTextBuffer);
  config->account = record.StringOr("ObjectName", kRecordTextBuffer);
  return ServiceError::Ok;
}

ServiceError Service::ChangeConfig(const ServiceConfigChange& change) const {
  if (!IsOpen() || access_ != ServiceAccess::ChangeConfig) return ServiceError::InvalidHandle;
  // A service type must name how the service runs: in a process of its own
  // or shared with others.
  constexpr uint32_t kProcessKinds = kServiceWin32OwnProcess | 0x20;
  // kServiceInteractiveProcess alone shares no bit with kProcessKinds and is refused before
  // anything is written. kServiceWin32OwnProcess | kServiceInteractiveProcess passes.
  if (change.type != kServiceNoChange && (change.type & kProcessKinds) == 0) return ServiceError::InvalidParameter;
  return FromRegistry(RunInTransaction(Hive::LocalMachine, [&] {
    RegistryKey record;
    RegStatus status = RegistryKey::Open(Hive::LocalMachine, RecordPath(name_), RegAccess::Write, &record);
    if (status != RegStatus::Ok) return status;
    // The braced list calls every setter, left to right, before the loop checks any status. Later
    // values are therefore still written after an earlier one fails, and the loop only picks the
    // first failure as the transaction's result.
    for (RegStatus step : {SetDwordUnlessKept(record, "Type", change.type),
                           SetDwordUnlessKept(record, "Start", change.start_type),
                           SetDwordUnlessKept(record, "ErrorControl", change.error_control),
                           SetTextIfGiven(record, "ImagePath", change.image_path),
                           SetTextIfGiven(record, "DisplayName", change.display_name),
                           SetTextIfGiven(record, "ObjectName", change.account)}) {
      if (step != RegStatus::Ok) return step;
    }
    return RegStatus::Ok;
  }));
}

}  // namespace orn::platform
