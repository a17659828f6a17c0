// Reading settings: a key opened only to read, and one value of it read with
// the fallback that stands for it when the key or the value is missing, of
// another type or too long for its buffer.
//
// A setting's reader never fails: what the registry cannot give is the
// setting's default. Writers and enumerations use RegistryKey itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/registry.h"

namespace orn::platform {

// The key opened for reading, or a closed key when it cannot be opened
// (missing, or its store unreadable): every StringOr or DwordOr of a closed
// key gives its fallback, and IsOpen tells the two apart where it matters.
RegistryKey OpenSettingsKey(Hive hive, std::string_view path);

// One text setting, read as RegistryKey::StringOr reads it from a buffer of
// buffer_size bytes (the text and its terminating zero).
std::string StringSetting(Hive hive, std::string_view path, std::string_view name, size_t buffer_size,
                          std::string_view fallback = {});

// One 4-byte setting, read as RegistryKey::DwordOr reads it.
uint32_t DwordSetting(Hive hive, std::string_view path, std::string_view name, uint32_t fallback);

}  // namespace orn::platform
