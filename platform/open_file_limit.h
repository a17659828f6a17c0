// How many descriptors this process may hold open: a server with many
// connections raises its own limit as far as the system lets it.
#pragma once

#include <cstdint>

namespace orn::platform {

// Raises the soft limit on open descriptors to the hard limit; answers the
// limit now in force.
uint64_t RaiseOpenFileLimit();

}  // namespace orn::platform
