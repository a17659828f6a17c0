#include "msgdesk/shell/window_geometry.h"

#include <cstdlib>
#include <string>

#include "platform/registry.h"

namespace orn::shell {
namespace {

constexpr size_t kGeometryBuffer = 128;

// The number at the start of the text, as the system's "atoi" reads it.
int LeadingInteger(const std::string& text) { return static_cast<int>(std::strtol(text.c_str(), nullptr, 10)); }

}  // namespace

std::optional<WindowRect> ReadSavedGeometry() {
  platform::RegistryKey key;
  if (platform::RegistryKey::Open(platform::Hive::CurrentUser, kGeometryKey, platform::RegAccess::Read,
                                  &key) != platform::RegStatus::Ok) {
    return std::nullopt;
  }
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
  (void)key.SetString("width", std::to_string(rect.width));
  (void)key.SetString("height", std::to_string(rect.height));
  (void)key.SetString("x", std::to_string(rect.x));
  (void)key.SetString("y", std::to_string(rect.y));
}

}  // namespace orn::shell
