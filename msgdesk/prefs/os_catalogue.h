// The catalogue of operating-system names the user picks from (oslist.xml in
// the message folder's "profile" folder, installed data), and the choice of
// this machine's own system in it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orn::prefs {

// The catalogue to read: the message folder's profile/oslist.xml where one
// was placed there, else the one installed beside the programs (a person's
// own message folder has none).
std::string OsCataloguePath();

// Adds the text of every "oslist/os" element, in document order, to names
// unless an entry that begins with that text (without regard to case) is
// already there. A missing or unreadable file adds nothing.
void AddCatalogueNames(const std::string& path, std::vector<std::string>* names);

// Whether text begins with prefix, ASCII letters compared without regard to
// case.
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix);

// The index of the first name that begins with prefix (without regard to
// case), searched in the order given. An empty prefix finds nothing: a
// machine that does not name its system preselects none.
std::optional<size_t> FindByPrefix(const std::vector<std::string>& names, std::string_view prefix);

// The names in the order a sorted list shows them: without regard to case,
// stable for names that compare equal.
std::vector<std::string> SortedForDisplay(std::vector<std::string> names);

}  // namespace orn::prefs
