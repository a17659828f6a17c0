// The stand-in launcher's list of installed products: HKLM
// SOFTWARE\ORN\Launcher\Products holds one string value per installed
// product, named after the product, whose data is the product's program.
// An installation writes its value; an uninstallation deletes it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orn::launcher {

inline constexpr const char* kProductsKey = "SOFTWARE\\ORN\\Launcher\\Products";

// The product name inside one pair of surrounding quotes ("'Pellar'" and
// "\"Pellar\"" name Pellar), blanks around it dropped.
std::string ProductName(std::string_view quoted);

// The installed product's program; nothing when the product is not listed
// or its program is empty.
std::optional<std::string> InstalledProgram(std::string_view quoted);

}  // namespace orn::launcher
