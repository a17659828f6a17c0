#include "msgdesk/rules/tbs_rule.h"

#include "msgdesk/viewer/interface_texts.h"

namespace orn::rules {

RuleTable::RuleTable() {
  // A table that does not open has no rules.
  (void)platform::RegistryKey::Open(platform::Hive::LocalMachine, kTbsKey,
                                    platform::RegAccess::Read, &key_);
}

std::string RuleTable::Read(const char* field, int number) const {
  std::string text;
  if (!key_.IsOpen() ||
      key_.ReadString(field + std::to_string(number), viewer::kStringSettingBuffer, &text) !=
          platform::RegStatus::Ok) {
    return {};
  }
  return text;
}

void RuleTable::ReadConditions(TbsRule* rule) const {
  const int n = rule->number;
  rule->key = Read("KEY", n);
  rule->value = Read("VALUE", n);
  rule->valtype = Read("VALTYPE", n);
  rule->source = Read("SOURCE", n);
  rule->check = Read("CHECK", n);
  rule->parent = Read("PARENT", n);
  rule->install = Read("INSTALL", n);
  rule->eql = Read("EQL", n);
}

}  // namespace orn::rules
