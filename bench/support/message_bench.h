// What the benchmarks over message folders share: a scratch ORN_ROOT, the
// opt-in values that let every message through, and the floor they are
// measured against (every document read and parsed once).
#pragma once

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "msgdesk/store/message_store.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/xml_document.h"

namespace orn::bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

// Points ORN_ROOT at a new empty folder and answers it; empty when none
// could be made.
inline std::string UseScratchRoot() {
  std::string pattern = (std::filesystem::temp_directory_path() / "orn-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return {};
  setenv(platform::kRootVariable, pattern.c_str(), 1);
  return pattern;
}

// Opt-in values under which the store shows every message.
inline void AdmitEverything() {
  platform::RegistryKey key;
  platform::RegistryKey::Create(platform::Hive::LocalMachine, store::kOptInKey, &key);
  for (const char* name : {"NewInfo", "upgrades", "HintsAndTips"}) key.SetDword(name, 1);
  for (const char* name : {"Fixes", "Alerts"}) key.SetDword(name, 0x111);
}

struct ParseFloor {
  double seconds = 0;
  size_t loaded = 0;
};

// The floor: every message document of the folder read and parsed once.
inline ParseFloor TimeParseFloor(const std::string& folder) {
  auto start = Clock::now();
  ParseFloor floor;
  for (const std::string& path : store::ListMessageFiles(folder)) {
    if (platform::XmlDocument::Load(path).IsLoaded()) ++floor.loaded;
  }
  floor.seconds = Seconds(Clock::now() - start);
  return floor;
}

}  // namespace orn::bench
