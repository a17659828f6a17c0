// Moving registry script contents into and out of the registry.
#pragma once

#include <string>
#include <string_view>

#include "platform/registry.h"
#include "tools/ornreg/reg_script.h"

namespace orn::regscript {

// Applies every change of the script. The changes to each store run as one
// transaction, and the transactions are nested so that a failure anywhere
// undoes them all. The two stores commit one after the other, the user
// store first: a process killed between the two commits leaves the user
// store changed and the machine store as it was, each store whole, never
// half-changed. Importing the same script again then completes it, since
// setting values and deleting keys give the same result when repeated.
// Deleting a key or value that does not exist is no failure. On failure
// *error says what could not be done.
platform::RegStatus ApplyRegScript(const RegScript& script, std::string* error);

// "what: access denied (the store's account)" and the like, for messages.
std::string DescribeFailure(platform::RegStatus status, const std::string& what);

// Reads the key with its values and everything below it into script (keys
// in the order a script lists them, names spelt as stored).
platform::RegStatus ReadKeyTree(platform::Hive hive, std::string_view path, ScriptFormat format,
                                RegScript* script);

}  // namespace orn::regscript
