/*
 * Reads machine facts from the gatherer component, which is created by ProgID. Its seven getters
 * are called in a fixed order through a table of member-function pointers. The result is accepted
 * only when the trimmed manufacturer equals the expected text exactly, case included. A creation
 * failure, a getter failure or a different manufacturer each give a default SystemInfo with
 * available false, and only the getter failure is logged.
 */
#include "pollingengine/core/system_info.h"

#include <cstdio>

#include "platform/text.h"
#include "contracts/system_info_gatherer.h"

namespace orn::engine {
namespace {

using platform::ComResult;

constexpr std::string_view kWhiteSpace = " \t\r\n\f\v";

std::string Trim(const std::string& text) { return std::string(platform::TrimBlanks(text, kWhiteSpace)); }

std::string DescribeFailure(ComResult result) {
  char text[64];
  std::snprintf(text, sizeof text, "System information gatherer call failed: 0x%08X", static_cast<unsigned>(result));
  return text;
}

// Calls the getters in the engine's order; false after the first failure.
bool ReadTexts(contracts::ISystemInfoGatherer& gatherer, SystemInfo* info, ComResult* failure) {
  // Pairs each getter with the field it fills, so the loop can stop at the first failing call;
  // fields filled before the failure are dropped by the caller, which discards the whole record.
  struct Step {
    ComResult (contracts::ISystemInfoGatherer::*getter)(std::string*);
    std::string* target;
  };
  const Step steps[] = {
      {&contracts::ISystemInfoGatherer::get_Manufacturer, &info->manufacturer},
      {&contracts::ISystemInfoGatherer::get_MachineTypeModel, &info->machine_type_model},
      {&contracts::ISystemInfoGatherer::get_ComputerName, &info->computer_name},
      {&contracts::ISystemInfoGatherer::get_OSName, &info->os_name},
      {&contracts::ISystemInfoGatherer::get_MemorySize, &info->memory_size},
      {&contracts::ISystemInfoGatherer::get_OSVersion, &info->os_version},
      {&contracts::ISystemInfoGatherer::get_SerialNumber, &info->serial_number},
  };
  for (const Step& step : steps) {
    ComResult result = (gatherer.*step.getter)(step.target);
    if (result != platform::kOk) {
      *failure = result;
      return false;
    }
  }
  return true;
}

}  // namespace

std::string MachineTypeOf(const std::string& machine_type_model) {
  // substr clamps the count: "2373KU9" gives "2373", a three-character text comes back whole, and
  // an empty text gives an empty type.
  return machine_type_model.substr(0, 4);
}

SystemInfo ReadSystemInfo(transfer::TransferLog& log) {
  platform::ComPtr<contracts::ISystemInfoGatherer> gatherer;
  if (platform::CreateInstanceByProgId(contracts::kGathererProgId, contracts::kIidSystemInfoGatherer, gatherer.put()) !=
          platform::ComponentStatus::Ok ||
      !gatherer) {
    return {};
  }
  SystemInfo info;
  ComResult failure = platform::kOk;
  if (!ReadTexts(*gatherer.get(), &info, &failure)) {
    log.Write(DescribeFailure(failure));
    return {};
  }
  // Only the manufacturer and the OS name are trimmed. machine_type_model is kept as read, so any
  // leading blanks in it would carry into machine_type.
  if (Trim(info.manufacturer) != contracts::kExpectedManufacturer) return {};
  info.os_name = Trim(info.os_name);
  info.machine_type = MachineTypeOf(info.machine_type_model);
  info.available = true;
  return info;
}

}  // namespace orn::engine
