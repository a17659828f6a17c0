// Registry script files, as the registry editor reads and writes them:
//
//   Windows Registry Editor Version 5.00      (or REGEDIT4)
//   ; a comment
//   [HKEY_LOCAL_MACHINE\SOFTWARE\ORN]          a key, created when missing
//   "text"="a \"quoted\" \\ text"               REG_SZ
//   @="the default value"
//   "flag"=dword:00000001
//   "data"=hex:01,02,\                          REG_BINARY, continued
//     03
//   "path"=hex(2):25,00,00,00                   hex(n): a value of type n
//   "old"=-                                     deletes the value
//   [-HKEY_CURRENT_USER\Software\Old]           deletes the key tree
//
// A Version 5.00 file is written as UTF-16LE with a byte-order mark; its
// hex(1), hex(2) and hex(7) data is UTF-16LE text, which the store keeps as
// UTF-8. A REGEDIT4 file and its data are 8-bit. Reading accepts UTF-16
// files with a byte-order mark and 8-bit files of either version: UTF-8, or
// else Windows-1252 (the 8-bit text of the systems that write them), which
// is converted, so that the store only ever receives UTF-8 text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace orn::regscript {

enum class ScriptFormat { Version5, Regedit4 };

struct ScriptValue {
  std::string name;  // empty: the key's default value
  bool remove = false;
  platform::RegValue value;
};

struct ScriptKey {
  platform::Hive hive = platform::Hive::LocalMachine;
  std::string path;     // below the hive, as written
  bool remove = false;  // delete the key with everything below it
  std::vector<ScriptValue> values;
};

struct RegScript {
  ScriptFormat format = ScriptFormat::Version5;
  std::vector<ScriptKey> keys;
};

// How reading or writing a script ended: ok(), or why not and, for a file
// being read, the line to blame.
struct [[nodiscard]] ScriptStatus {
  int line = 0;        // 1-based; 0 when no line is to blame
  std::string reason;  // empty when it succeeded; never empty on a failure
  bool ok() const { return reason.empty(); }
};

// Parses a whole file's bytes. On failure the status names the first bad line.
ScriptStatus ParseRegScript(std::string_view bytes, RegScript* script);

// The file's bytes for the script in its format. Fails (with a reason) only
// for a text that a Version 5.00 file cannot hold: a name that is not UTF-8
// or that spans lines.
ScriptStatus FormatRegScript(const RegScript& script, std::string* bytes);

}  // namespace orn::regscript
