// What the desktop says about its looks: the colour scheme the person
// prefers, from the settings portal of the session bus
// (org.freedesktop.portal.Settings, "org.freedesktop.appearance"
// "color-scheme": 0 no preference, 1 dark, 2 light).
#pragma once

#include <cstdint>
#include <optional>

namespace orn::platform {

// The portal's value; nothing when no portal answers within a second.
std::optional<uint32_t> ReadPreferredColorScheme();

}  // namespace orn::platform
