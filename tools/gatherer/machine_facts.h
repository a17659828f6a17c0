// The facts this machine tells about itself: firmware tables, os-release and
// the kernel's files. Each answers "" when the machine does not say.
#pragma once

#include <string>
#include <string_view>

namespace orn::gatherer {

struct MachineFacts {
  std::string manufacturer;
  std::string machine_type_model;
  std::string os_name;
  std::string os_version;
  std::string serial_number;
  std::string bios_version;
  std::string processor_name;
  std::string memory_size;
  std::string computer_name;
};

MachineFacts ReadMachineFacts();

// The value of KEY in the text of an os-release file, unquoted.
std::string OsReleaseValue(std::string_view text, std::string_view key);

}  // namespace orn::gatherer
