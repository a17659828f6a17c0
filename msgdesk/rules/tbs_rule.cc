/*
 * Reads rule values from the TBS key, which is opened once when the table is constructed. Each
 * field name has the rule's number appended, and ReadConditions fills a rule's eight condition
 * values under that same number.
 */
#include "msgdesk/rules/tbs_rule.h"

#include "msgdesk/texts/interface_texts.h"
#include "platform/setting_reads.h"

namespace orn::rules {

// A table that does not open has no rules.
RuleTable::RuleTable() : key_(platform::OpenSettingsKey(platform::Hive::LocalMachine, kTbsKey)) {}

std::string RuleTable::Read(const char* field, int number) const {
  // Appending to a const char* builds a std::string, so "SPAN" and 12 read the value "SPAN12".
  return key_.StringOr(field + std::to_string(number), texts::kStringSettingBuffer);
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
