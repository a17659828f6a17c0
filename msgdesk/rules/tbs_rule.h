// The local rule table: numbered string values under HKLM
// "SOFTWARE\ORN\Messaging\TBS" ("XML1", "SPAN1", "METHOD1", ...), written
// by installations. Every value is read with a buffer of 1,028 bytes; a
// missing value (or one that does not fit) reads as empty text.
#pragma once

#include <string>

#include "platform/registry.h"

namespace orn::rules {

inline constexpr const char* kTbsKey = "SOFTWARE\\ORN\\Messaging\\TBS";

// One rule's values, named as in the table without their number.
struct TbsRule {
  int number = 0;
  std::string xml;       // payload document's file name; empty ends the table
  std::string span;      // days after first start at which the rule is due
  std::string method;    // must be "Registry"
  std::string key;       // registry key used with parent
  std::string value;     // value name used with parent "HKCU"
  std::string valtype;   // read, no effect
  std::string source;    // path tested by "SRC"
  std::string check;     // condition keywords
  std::string parent;    // "HKLM" or "HKCU": selects the registry test
  std::string install;   // text given to Verify by "INST" and "NOIN"
  std::string eql;       // read, no effect
};

// The rule table's key, open for reading (or closed when it does not open).
class RuleTable {
 public:
  RuleTable();
  bool IsOpen() const { return key_.IsOpen(); }

  // The value of field followed by the rule's number ("XML" and 2 read
  // "XML2").
  std::string Read(const char* field, int number) const;
  // The eight values read once the rule is due and registry based.
  void ReadConditions(TbsRule* rule) const;

 private:
  platform::RegistryKey key_;
};

}  // namespace orn::rules
