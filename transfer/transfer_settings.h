// The machine's transfer settings: string values of HKLM
// "SOFTWARE\ORN\Messaging" (see docs/settings.md). A value that is missing or
// does not read takes its default.
#pragma once

#include "transfer/download_client.h"

namespace orn::transfer {

TransferSettings ReadTransferSettings();

}  // namespace orn::transfer
