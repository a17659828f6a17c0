// SystemInfo: the machine facts read once from the gatherer component when a
// control is created.
#pragma once

#include <string>

#include "transfer/download_client.h"

namespace orn::engine {

struct SystemInfo {
  bool available = false;
  std::string manufacturer;
  std::string machine_type_model;  // MTM property
  std::string machine_type;        // its first four characters
  std::string os_name;             // OSName property, trimmed
  // Read for completeness; the engine does not use them.
  std::string computer_name, os_version, memory_size, serial_number;
};

// Creates the gatherer, reads its texts and checks the manufacturer. A missing
// gatherer, a failing getter (logged with the failure) or another
// manufacturer answers a record with available false and every text empty.
SystemInfo ReadSystemInfo(transfer::TransferLog& log);

// The machine type: the first four characters of the type-model text (all of
// it when shorter).
std::string MachineTypeOf(const std::string& machine_type_model);

}  // namespace orn::engine
