// Test support for GoogleTest tests: what a test plants in the registry of
// its sandbox, each key created when missing. A write that fails fails the
// test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/registry.h"

namespace orn::testing {

// The key at this path, created when missing, opened for writing.
inline platform::RegistryKey CreatedKey(platform::Hive hive, const std::string& key_path) {
  platform::RegistryKey key;
  EXPECT_EQ(platform::RegistryKey::Create(hive, key_path, &key), platform::RegStatus::Ok) << key_path;
  return key;
}

inline void SetRegistryString(platform::Hive hive, const std::string& key_path, const std::string& name,
                              const std::string& value) {
  EXPECT_EQ(CreatedKey(hive, key_path).SetString(name, value), platform::RegStatus::Ok) << key_path << " " << name;
}

inline void SetRegistryDword(platform::Hive hive, const std::string& key_path, const std::string& name,
                             uint32_t value) {
  EXPECT_EQ(CreatedKey(hive, key_path).SetDword(name, value), platform::RegStatus::Ok) << key_path << " " << name;
}

inline void SetMachineString(const std::string& key_path, const std::string& name, const std::string& value) {
  SetRegistryString(platform::Hive::LocalMachine, key_path, name, value);
}

inline void SetUserString(const std::string& key_path, const std::string& name, const std::string& value) {
  SetRegistryString(platform::Hive::CurrentUser, key_path, name, value);
}

}  // namespace orn::testing
