// How the tests print profiles and tree items when an expectation fails.
#pragma once

#include <ostream>

#include "msgdesk/prefs/machine_profile.h"
#include "msgdesk/prefs/other_systems_model.h"

namespace orn::prefs {

inline void PrintTo(const MachineProfile& profile, std::ostream* out) { *out << profile.ToXml(); }

inline void PrintTo(const TreeItem& item, std::ostream* out) {
  *out << item.text << "[";
  for (size_t i = 0; i < item.children.size(); ++i) *out << (i ? "," : "") << item.children[i];
  *out << "]";
}

}  // namespace orn::prefs
