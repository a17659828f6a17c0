// The ornreg command: imports and exports registry script files and reads,
// adds and deletes single keys and values.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace orn::regscript {

// Runs the command whose arguments follow the program name. Answers the exit
// status: 0 on success, 1 with a message on err otherwise. in answers the
// questions of delete without /f.
int RunOrnreg(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace orn::regscript
