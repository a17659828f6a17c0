#include "msgdesk/shell/window_geometry.h"

#include <cstdlib>
#include <string>

#include "platform/ignore_result.h"
#include "platform/registry.h"
#include "platform/setting_reads.h"

namespace orn::shell {
namespace {

constexpr size_t kGeometryBuffer = 128;

// The number at the start of the text, as the system's "atoi" reads it.
int LeadingInteger(const std::string& text) { return static_cast<int>(std::strtol(text.c_str(), nullptr, 10)); }

}  // namespace

std::optional<WindowRect> ReadSavedGeometry() {
  const platform::RegistryKey key = platform::OpenSettingsKey(platform::Hive::CurrentUser, kGeometryKey);
  std::string width, height, y, x;
  for (auto [name, text] : {std::pair{"width", &width}, {"height", &height}, {"y", &y}, {"x", &x}}) {
    if (key.ReadString(name, kGeometryBuffer, text) != platform::RegStatus::Ok) return std::nullopt;
  }
  WindowRect rect{LeadingInteger(x), LeadingInteger(y), LeadingInteger(width), LeadingInteger(height), true};
  if (rect.width == 0) return std::nullopt;
  return rect;
}

void SaveGeometry(const WindowRect& rect) {
  platform::RegistryKey key;
  if (platform::RegistryKey::Create(platform::Hive::CurrentUser, kGeometryKey, &key) !=
      platform::RegStatus::Ok) {
    return;
  }
  // Saving is best effort: a value that cannot be written keeps its last
  // one, which only places the window on the next start.
  for (auto [name, value] : {std::pair{"width", rect.width}, {"height", rect.height}, {"x", rect.x}, {"y", rect.y}}) {
    platform::IgnoreResult(key.SetString(name, std::to_string(value)), "best effort; see above");
  }
}

}  // namespace orn::shell
