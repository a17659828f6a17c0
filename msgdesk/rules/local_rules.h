// LocalRules: releases the message documents that installations left in
// the payload folder ("TBS" in the message folder) into the message folder
// once their rule in the rule table holds: enough days since the machine
// first started (shifted by how late earlier releases came), and the
// rule's conditions about installed software, registry contents, files or
// the opt-in setting. Runs on every notification tick, before its scan.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "msgdesk/rules/tbs_rule.h"
#include "msgdesk/store/message_store.h"

namespace orn::rules {

inline constexpr const char* kPayloadFolderName = "TBS";
inline constexpr const char* kScheduleDeltaKey = "delta";

// The launcher library's answer whether the product named by the text is
// installed (the same question the tray menu asks for its launch entries).
using VerifyProduct = std::function<bool(std::string_view install_text)>;

class LocalRules {
 public:
  // message_folder: where released documents go; its "TBS" folder holds the
  // payloads and its messages.ini the schedule delta. log: the activity log
  // when logging is on, else empty.
  LocalRules(std::string message_folder, VerifyProduct verify, store::LogSink log);

  // One pass over the rule table, from rule 1 to the first without "XML".
  void Evaluate();

  // Days by which earlier releases came late: "delta" of messages.ini, 0
  // when missing or empty.
  int ScheduleDelta() const;

  // Moves the payload into the message folder unless a document of its name
  // is there, stamped with today's date_received unless it carries one (so
  // a payload waiting for its name is stamped at most once); raises the
  // delta when the release came late.
  void DeliverRulePayload(const std::string& xml, int span, const std::string& today,
                          int days_since_first_boot);

 private:
  // Whether the rule's conditions release its payload now.
  bool Releases(const TbsRule& rule);
  // The gates that every releasing keyword after them needs.
  bool PassesGates(const TbsRule& rule);
  bool ReleasesByRegistryTest(const TbsRule& rule) const;
  void WriteScheduleDelta(int delta) const;
  void Log(std::string_view text) const;

  std::string message_folder_;
  std::string payload_folder_;
  std::string messages_ini_;
  VerifyProduct verify_;
  store::LogSink log_;
};

}  // namespace orn::rules
