// Starts the cleanup application when a control goes away.
#pragma once

#include "transfer/download_client.h"

namespace orn::engine {

// Starts the cleanup program from the folder named by the default value of
// HKEY_LOCAL_MACHINE Software\ORN\Messaging\Path, with no arguments, and
// waits at most two seconds for it. Every outcome is logged.
void LaunchCleanupApplication(transfer::TransferLog& log);

}  // namespace orn::engine
