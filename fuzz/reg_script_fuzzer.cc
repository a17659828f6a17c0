// Registry scripts, as installers and users hand them to ornreg: UTF-16 or
// 8-bit, either version.
//
// Property: a script that parses and can be written is read back from what
// was written as the same keys and values.
#include "fuzz/fuzz_support.h"
#include "tools/ornreg/reg_script.h"

namespace {

using orn::regscript::RegScript;
using orn::regscript::ScriptKey;
using orn::regscript::ScriptValue;

bool Same(const ScriptValue& a, const ScriptValue& b) {
  return a.name == b.name && a.remove == b.remove && a.value.type == b.value.type && a.value.data == b.value.data;
}

bool Same(const ScriptKey& a, const ScriptKey& b) {
  if (a.hive != b.hive || a.path != b.path || a.remove != b.remove || a.values.size() != b.values.size()) {
    return false;
  }
  for (size_t i = 0; i < a.values.size(); ++i) {
    if (!Same(a.values[i], b.values[i])) return false;
  }
  return true;
}

bool Same(const RegScript& a, const RegScript& b) {
  if (a.format != b.format || a.keys.size() != b.keys.size()) return false;
  for (size_t i = 0; i < a.keys.size(); ++i) {
    if (!Same(a.keys[i], b.keys[i])) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RegScript script;
  const orn::regscript::ScriptStatus parsed = orn::regscript::ParseRegScript(orn::fuzz::AsText(data, size), &script);
  if (!parsed.ok()) {
    FUZZ_CHECK(parsed.line >= 0);
    return 0;
  }
  std::string written;
  if (!orn::regscript::FormatRegScript(script, &written).ok()) return 0;
  RegScript again;
  FUZZ_CHECK(orn::regscript::ParseRegScript(written, &again).ok());
  FUZZ_CHECK(Same(script, again));
  return 0;
}
