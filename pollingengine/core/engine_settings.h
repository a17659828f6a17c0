// The engine's machine-wide settings, read once when a control is created.
#pragma once

#include <cstddef>
#include <string>

#include "platform/registry.h"

namespace orn::engine {

// Machine-wide settings key (HKEY_LOCAL_MACHINE) and the per-user run control
// key (HKEY_CURRENT_USER).
inline constexpr const char* kMessagingKey = "SOFTWARE\\ORN\\Messaging";
inline constexpr const char* kUserMessagingKey = "Software\\ORN\\Messaging";
// The default value of this HKEY_LOCAL_MACHINE key names the folder of the
// cleanup application.
inline constexpr const char* kInstallPathKey = "Software\\ORN\\Messaging\\Path";

// Namespace of the message service in the SOAP call when the deployment sets
// none in the value ServiceNamespace.
inline constexpr const char* kDefaultServiceNamespace = "urn:orn-messaging";

inline constexpr int kDefaultMaxDownloadsPerCycle = 50;

struct EngineSettings {
  bool keep_response = false;   // KeepResponse == "1"
  bool keep_gathered = false;   // KeepGathered == "1"
  bool keep_packages = false;   // KeepPackages == "1"
  // Prefix for the request and response copies and the packages, used as it
  // stands (a configured value is expected to end with a separator).
  std::string working_directory;
  std::string server_url;
  std::string service_namespace;
  // MaxDownloadsPerCycle: most new messages one cycle downloads; the others
  // wait for the next cycle.
  int max_downloads_per_cycle = kDefaultMaxDownloadsPerCycle;
};

EngineSettings ReadEngineSettings();

// The buffer of a text setting: large enough for any URL a server may hand
// out in a redirect. A longer value reads as unset.
inline constexpr size_t kSettingBufferSize = 4096;

// The user's temporary folder with a trailing separator.
std::string TempFolderWithSeparator();

// The text with a trailing "/" unless it has one (empty stays empty).
std::string WithTrailingSeparator(std::string folder);

}  // namespace orn::engine
