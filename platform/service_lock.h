// The lock file of the service database (service_control.h), for
// service_control.cc: the OS-specific part.
#pragma once

#include <string>

#include "platform/service_control.h"

namespace orn::platform::service_internal {

// Takes the exclusive lock on the file (creating it and its folder) and
// records this account and the time in it. Ok with *fd holding the lock,
// DatabaseLocked when another holder has it, RegistryIoFailed otherwise.
ServiceError TakeLockFile(const std::string& path, int* fd);
// Empties the record and drops the lock.
void ReleaseLockFile(int fd);
// Whether someone holds the lock, who and since how long. A missing file is
// an unlocked database.
ServiceError ReadLockFile(const std::string& path, ServiceLockStatus* status);

}  // namespace orn::platform::service_internal
