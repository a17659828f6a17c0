// The machine's service database, in place of the system's service control
// manager. Each service's record lives in the machine hive where the system
// keeps it, SYSTEM\CurrentControlSet\Services\<name>: "Type", "Start" and
// "ErrorControl" (4-byte values), "ImagePath", "DisplayName" and
// "ObjectName" (the account the service runs as). The database lock is an
// exclusive lock on a file beside the machine registry store that names its
// owner and the time it was taken; the kernel drops it however its holder
// ends, so a crashed holder never leaves the database locked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orn::platform {

// Failures, numbered as the system numbers them so that logs read the same.
enum class [[nodiscard]] ServiceError : int {
  Ok = 0,
  AccessDenied = 5,
  InvalidHandle = 6,
  InvalidParameter = 87,
  InvalidName = 123,
  AlreadyExists = 183,
  RegistryIoFailed = 1016,  // the machine store cannot be read or written
  DatabaseLocked = 1055,
  InvalidServiceAccount = 1057,
  CircularDependency = 1059,
  ServiceDoesNotExist = 1060,
  MarkedForDelete = 1072,
  DuplicateServiceName = 1078,
};

inline constexpr uint32_t kServiceNoChange = 0xFFFFFFFF;
inline constexpr uint32_t kServiceWin32OwnProcess = 0x10;
inline constexpr uint32_t kServiceInteractiveProcess = 0x100;

inline constexpr const char* kServicesKey = "SYSTEM\\CurrentControlSet\\Services";

struct ServiceConfig {
  uint32_t type = 0;
  uint32_t start_type = 0;
  uint32_t error_control = 0;
  std::string image_path;
  std::string display_name;
  std::string account;
};

// What a change sets; kServiceNoChange and nullopt keep the current value.
struct ServiceConfigChange {
  uint32_t type = kServiceNoChange;
  uint32_t start_type = kServiceNoChange;
  uint32_t error_control = kServiceNoChange;
  std::optional<std::string> image_path;
  std::optional<std::string> display_name;
  std::optional<std::string> account;
};

struct ServiceLockStatus {
  bool locked = false;
  std::string owner;              // the account that holds the lock
  uint32_t duration_seconds = 0;  // how long it has been held
};

// The database lock of this process; released by Unlock or destruction.
class ServiceDatabaseLock {
 public:
  ServiceDatabaseLock() = default;
  ~ServiceDatabaseLock();
  ServiceDatabaseLock(ServiceDatabaseLock&& other) noexcept;
  ServiceDatabaseLock& operator=(ServiceDatabaseLock&& other) noexcept;
  ServiceDatabaseLock(const ServiceDatabaseLock&) = delete;
  ServiceDatabaseLock& operator=(const ServiceDatabaseLock&) = delete;

  bool held() const { return fd_ >= 0; }
  void Unlock();

 private:
  friend class ServiceManager;
  int fd_ = -1;
};

enum class ServiceAccess { QueryConfig, ChangeConfig };

// One service opened through the manager.
class Service {
 public:
  const std::string& name() const { return name_; }
  bool IsOpen() const { return !name_.empty(); }

  ServiceError QueryConfig(ServiceConfig* config) const;
  // Writes the change in one transaction. InvalidHandle when the service was
  // not opened for changes; InvalidParameter for a type without a process
  // kind; ServiceDoesNotExist when its record has gone meanwhile.
  ServiceError ChangeConfig(const ServiceConfigChange& change) const;

 private:
  friend class ServiceManager;
  std::string name_;
  ServiceAccess access_ = ServiceAccess::QueryConfig;
};

class ServiceManager {
 public:
  // Opens the service database. RegistryIoFailed when the machine store
  // cannot be used at all.
  static ServiceError Open(ServiceManager* manager);
  bool IsOpen() const { return open_; }

  // Takes the database lock. AccessDenied when this user may not change the
  // machine store; DatabaseLocked when someone else holds it.
  ServiceError Lock(ServiceDatabaseLock* lock) const;
  // Who holds the lock and for how long; locked is false when no one does.
  ServiceError QueryLockStatus(ServiceLockStatus* status) const;

  // Opens a service's record. InvalidName for an empty name or one with a
  // backslash; ServiceDoesNotExist without a record; AccessDenied when
  // changes are asked for and this user may not change the machine store.
  ServiceError OpenService(std::string_view name, ServiceAccess access, Service* service) const;

 private:
  bool open_ = false;
};

}  // namespace orn::platform
