/*
 * Maps a product name, quoted or not, to the program recorded for it under kProductsKey.
 * ProductName strips the quotes, and InstalledProgram looks the name up.
 */
#include "tools/launcher/installed_products.h"

#include "platform/registry.h"
#include "platform/setting_reads.h"
#include "platform/text.h"

namespace orn::launcher {
namespace {

constexpr size_t kProgramBuffer = 4096;

}  // namespace

std::string ProductName(std::string_view quoted) {
  std::string_view name = platform::TrimBlanks(quoted, " \t");
  if (name.size() >= 2 && (name.front() == '\'' || name.front() == '"') && name.back() == name.front()) {
    // Blanks inside the quotes are trimmed too. Mismatched quotes are kept as typed.
    name = platform::TrimBlanks(name.substr(1, name.size() - 2), " \t");
  }
  return std::string(name);
}

std::optional<std::string> InstalledProgram(std::string_view quoted) {
  const std::string name = ProductName(quoted);
  // An empty name, e.g. from "''", answers nothing without reading the registry.
  if (name.empty()) return std::nullopt;
  std::string program = platform::StringSetting(platform::Hive::LocalMachine, kProductsKey, name, kProgramBuffer);
  if (program.empty()) return std::nullopt;
  return program;
}

}  // namespace orn::launcher
