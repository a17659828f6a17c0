/*
 * Gathers identity facts about this Linux machine from the firmware (DMI) files under sysfs, from
 * os-release and from /proc. Every source is read through ReadFile, which turns a missing or
 * unreadable file into an empty string. Each fact is therefore empty when its source is absent.
 * ReadMachineFacts fills the fields one by one, and none of them depends on another.
 */
#include "tools/gatherer/machine_facts.h"

#include <sstream>

#include "platform/files.h"
#include "platform/text.h"

namespace orn::gatherer {
namespace {

constexpr const char* kFirmwareFolder = "/sys/class/dmi/id/";

std::string Trim(std::string_view text) { return std::string(platform::TrimBlanks(text, " \t\r\n")); }

std::string ReadFile(const std::string& path) {
  std::string text;
  // A failed read answers "" whatever text holds.
  return platform::ReadWholeFile(path, &text).ok() ? text : std::string();
}

// Reads one DMI attribute such as sys_vendor, with surrounding blanks and the trailing newline
// trimmed.
std::string Firmware(const char* name) { return Trim(ReadFile(std::string(kFirmwareFolder) + name)); }

// The value after "label" up to the line end in a "label: value" file.
std::string LabelledValue(const std::string& text, std::string_view label) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // The first line that begins with the label and holds a colon wins, so /proc/cpuinfo gives
    // only the first processor. For example, "model name\t: X" gives "X" and "MemTotal:  16318412
    // kB" gives "16318412 kB".
    if (line.compare(0, label.size(), label) != 0) continue;
    size_t colon = line.find(':');
    if (colon != std::string::npos) return Trim(line.substr(colon + 1));
  }
  return {};
}

// The firmware's product name, or its version when the name is too short to
// carry a four-character machine type.
std::string MachineTypeModel() {
  std::string name = Firmware("product_name");
  // The name is kept when it has at least four characters. Otherwise the version is used if it has
  // at least four, and the short name is the last resort.
  if (name.size() >= 4) return name;
  std::string version = Firmware("product_version");
  return version.size() >= 4 ? version : name;
}

}  // namespace

std::string OsReleaseValue(std::string_view text, std::string_view key) {
  std::istringstream lines{std::string(text)};
  std::string line;
  // The "=" makes the key match whole, so PRETTY_NAME never matches a PRETTY_NAME_EXTRA line.
  std::string prefix = std::string(key) + "=";
  while (std::getline(lines, line)) {
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    std::string value = Trim(line.substr(prefix.size()));
    // Quotes are stripped only as a matching pair at both ends: VERSION_ID='12' gives 12, while a
    // lone quote of length 1 is kept.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    return value;
  }
  return {};
}

MachineFacts ReadMachineFacts() {
  std::string os_release = ReadFile("/etc/os-release");
  // /usr/lib/os-release is read only when /etc/os-release is missing, unreadable or empty.
  if (os_release.empty()) os_release = ReadFile("/usr/lib/os-release");
  MachineFacts facts;
  facts.manufacturer = Firmware("sys_vendor");
  facts.machine_type_model = MachineTypeModel();
  facts.os_name = OsReleaseValue(os_release, "PRETTY_NAME");
  facts.os_version = OsReleaseValue(os_release, "VERSION_ID");
  facts.serial_number = Firmware("product_serial");
  facts.bios_version = Firmware("bios_version");
  facts.processor_name = LabelledValue(ReadFile("/proc/cpuinfo"), "model name");
  facts.memory_size = LabelledValue(ReadFile("/proc/meminfo"), "MemTotal");
  facts.computer_name = Trim(ReadFile("/proc/sys/kernel/hostname"));
  return facts;
}

}  // namespace orn::gatherer
