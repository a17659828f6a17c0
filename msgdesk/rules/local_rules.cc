/*
 * Walks the numbered rules of the registry rule table in order and moves each due payload from the
 * payload folder into the message folder. A rule is due once the days since first boot reach its
 * span plus the schedule delta kept in messages.ini. It is then acted on only if its payload is
 * still waiting and its method is "Registry". Its condition keywords decide through Releases,
 * PassesGates and ReleasesByRegistryTest. DeliverRulePayload stamps and moves the document and
 * raises the delta by the days the release came late. The delta is reread for every rule, so a
 * late release pushes back the rules after it in the same pass.
 */
#include "msgdesk/rules/local_rules.h"

#include <cstdint>
#include <filesystem>

#include "msgdesk/rules/first_boot.h"
#include "msgdesk/rules/security_chip.h"
#include "msgdesk/store/message_date.h"
#include "msgdesk/store/message_document.h"
#include "msgdesk/store/message_preferences.h"
#include "msgdesk/texts/interface_texts.h"
#include "platform/ignore_result.h"
#include "platform/message_folder.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/profile_file.h"
#include "platform/registry.h"
#include "platform/setting_reads.h"
#include "platform/text.h"

namespace orn::rules {
namespace {

using platform::EqualsIgnoringCase;

constexpr size_t kIniValueBuffer = 512;
constexpr size_t kRunOnceBuffer = 128;
constexpr const char* kProgramFilesVariable = "%programfiles%";
constexpr const char* kRunOnceKey = "Software\\ORN\\PELLAR";
constexpr const char* kBackupProductKey = "Software\\ORN\\Backlyn PC";
constexpr const char* kShareFolder = "c:\\ornshare";
constexpr const char* kSharePassFile = "c:\\ornshare\\ornwhp.pyc";

// The error_code overload returns false instead of throwing, so a path that cannot be examined
// counts as absent.
bool Exists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

// Whether anything, a dangling link included, holds the name.
bool NameTaken(const std::string& path) {
  std::error_code error;
  // symlink_status does not follow links, so a link pointing nowhere still counts as taken; plain
  // exists would follow it and say false.
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

// A path written the Windows way, as this system names it.
bool WrittenPathExists(std::string_view written_path) {
  return Exists(platform::NativePath(written_path));
}

// Every "%programfiles%" replaced by the Program Files folder.
std::string ExpandProgramFiles(std::string text) {
  const std::string program_files = platform::GetFolder(platform::Folder::ProgramFiles);
  const std::string_view variable = kProgramFilesVariable;
  // The search resumes after the inserted folder text, so a Program Files path that itself
  // contains the variable is not expanded again. The match is case-sensitive, so "%ProgramFiles%"
  // stays as written.
  for (size_t at = text.find(variable); at != std::string::npos;
       at = text.find(variable, at + program_files.size())) {
    text.replace(at, variable.size(), program_files);
  }
  return text;
}

// A plain case-sensitive substring test: "SRC NOIN" contains "NOIN", while "noin" does not.
bool Contains(const std::string& check, const char* keyword) {
  return check.find(keyword) != std::string::npos;
}

// "runonce" of the user's key reads "YES" in any case.
bool RunOnceDone() {
  return EqualsIgnoringCase(
      platform::StringSetting(platform::Hive::CurrentUser, kRunOnceKey, "runonce", kRunOnceBuffer), "YES");
}

// Returns 0 both for a key that will not open and for one whose subkeys cannot be listed, so the
// GT0 test also releases for a missing key.
size_t CountSubKeys(std::string_view path) {
  const platform::RegistryKey key = platform::OpenSettingsKey(platform::Hive::LocalMachine, path);
  std::vector<std::string> names;
  if (!key.IsOpen() ||
      key.EnumSubKeys(&names) != platform::RegStatus::Ok) {
    return 0;
  }
  return names.size();
}

// Whether the user's value reads, whatever its type, within 1,028 bytes.
bool UserValueReads(std::string_view key_path, std::string_view value_name) {
  const platform::RegistryKey key = platform::OpenSettingsKey(platform::Hive::CurrentUser, key_path);
  if (!key.IsOpen()) return false;
  uint8_t buffer[texts::kStringSettingBuffer];
  uint32_t size = sizeof buffer;
  platform::RegType type = platform::RegType::None;
  return key.QueryValue(value_name, &type, buffer, &size) == platform::RegStatus::Ok;
}

}  // namespace

// payload_folder_ and messages_ini_ are built from message_folder_, which is safe because that
// member is declared first and so is initialized first.
LocalRules::LocalRules(std::string message_folder, VerifyProduct verify, store::LogSink log)
    : message_folder_(std::move(message_folder)),
      payload_folder_(platform::JoinPath(message_folder_, kPayloadFolderName)),
      messages_ini_(platform::JoinPath(message_folder_, "messages.ini")),
      verify_(std::move(verify)),
      log_(std::move(log)) {}

// With no sink given, logging is silently skipped.
void LocalRules::Log(std::string_view text) const {
  if (log_) log_(text);
}

// The ini is read on every call, so a delta written by DeliverRulePayload is seen by the very next
// rule.
int LocalRules::ScheduleDelta() const {
  return store::LeadingDecimal(platform::ReadProfileString(
      messages_ini_, platform::kMessagesIniSection, kScheduleDeltaKey, "", kIniValueBuffer));
}

void LocalRules::WriteScheduleDelta(int delta) const {
  // The old delta stays: the next rules come due sooner than they should.
  if (!platform::WriteProfileString(messages_ini_, platform::kMessagesIniSection, kScheduleDeltaKey,
                                    std::to_string(delta))) {
    Log("could not write the schedule delta " + std::to_string(delta) + " to " + messages_ini_);
  }
}

void LocalRules::Evaluate() {
  RuleTable table;
  if (!table.IsOpen()) return;
  // There is no upper bound: the loop ends only at the first number whose XML reads empty, so a
  // table without rule 1 yields nothing.
  for (int number = 1;; ++number) {
    TbsRule rule;
    rule.number = number;
    rule.xml = table.Read("XML", number);
    if (rule.xml.empty()) return;
    rule.span = table.Read("SPAN", number);
    const int span = store::LeadingDecimal(rule.span);
    const int days = DaysSinceFirstBoot();
    const int delta = ScheduleDelta();
    Log("span is " + rule.span + " for " + rule.xml + " and days from first boot is " +
        std::to_string(days) + " and delta is " + std::to_string(delta));
    // The sum is widened to 64 bits so a large stored delta cannot overflow. Example: span 60 with
    // delta 15 is due from day 75.
    if (days < int64_t{delta} + span) continue;
    // A released payload has left the folder: each rule releases once.
    if (!Exists(platform::JoinPath(payload_folder_, rule.xml))) continue;
    rule.method = table.Read("METHOD", number);
    // METHOD is read only for due rules with a waiting payload, and the comparison ignores case.
    // The remaining values are read only after this check passes.
    if (!EqualsIgnoringCase(rule.method, "Registry")) continue;
    table.ReadConditions(&rule);
    // SOURCE is expanded before the gates run, so the SRC gate tests the resolved path.
    rule.source = ExpandProgramFiles(rule.source);
    if (Releases(rule)) {
      // span and days are passed along so the delivery can tell how late the release came.
      DeliverRulePayload(rule.xml, span, store::FormatMessageDate(platform::LocalNow()), days);
    }
  }
}

// Each gate keyword that appears must pass. SRC needs the source path to exist. INST needs verify
// to exist and confirm the install text. SEC needs the chip log to report a chip. A check naming
// none of them passes.
bool LocalRules::PassesGates(const TbsRule& rule) {
  if (Contains(rule.check, "SRC") && !WrittenPathExists(rule.source)) return false;
  if (Contains(rule.check, "INST") && !(verify_ && verify_(rule.install))) return false;
  if (Contains(rule.check, "SEC") && !SecurityChipPresent()) return false;
  return true;
}

bool LocalRules::Releases(const TbsRule& rule) {
  const std::string& check = rule.check;
  // SPANONLY must be the whole value, in any case, and skips every gate. Inside a longer check it
  // does nothing by itself.
  if (EqualsIgnoringCase(check, "SPANONLY")) return true;
  if (!PassesGates(rule)) return false;
  // As the whole value, INST releases because its gate has just confirmed the product. Combined
  // with other keywords, INST only gates.
  if (EqualsIgnoringCase(check, "INST")) return true;
  // R1 releases while runonce is not YES. Once it is YES, R1 falls through to the HKCU registry
  // test.
  if (Contains(check, "R1") && !RunOnceDone()) return true;
  if (Contains(check, "NOPASS") && WrittenPathExists(kShareFolder) &&
      !WrittenPathExists(kSharePassFile)) {
    return true;
  }
  // VELON releases when the opt-in key opens and its Check value is not 1. A key that will not
  // open, or Check 1, lets the later keywords decide.
  if (Contains(check, "VELON")) {
    const platform::RegistryKey opt_in = platform::OpenSettingsKey(platform::Hive::LocalMachine, store::kOptInKey);
    if (opt_in.IsOpen()) {
      if (opt_in.DwordOr("Check", 0) == 1) {
        Log("sync on, don't pop support bubble");
      } else {
        return true;
      }
    }
  }
  // NOIN also releases when no verify callback was given.
  if (Contains(check, "NOIN") && !(verify_ && verify_(rule.install))) return true;
  // BLPC releases when the backup product's key does not open.
  if (Contains(check, "BLPC")) {
    if (!platform::OpenSettingsKey(platform::Hive::LocalMachine, kBackupProductKey).IsOpen()) return true;
  }
  // Reached only when no keyword above released.
  return ReleasesByRegistryTest(rule);
}

bool LocalRules::ReleasesByRegistryTest(const TbsRule& rule) const {
  // The parent name ignores case, but the keywords do not.
  if (EqualsIgnoringCase(rule.parent, "HKLM")) {
    return Contains(rule.check, "GT0") && CountSubKeys(rule.key) == 0;
  }
  if (EqualsIgnoringCase(rule.parent, "HKCU")) {
    // Reaching here with R1 means runonce already reads YES, since otherwise R1 would have
    // released above.
    return Contains(rule.check, "R1") && !UserValueReads(rule.key, rule.value);
  }
  // An empty or unknown parent holds the payload back.
  return false;
}

void LocalRules::DeliverRulePayload(const std::string& xml, int span, const std::string& today,
                                    int days_since_first_boot) {
  const std::string source = platform::JoinPath(payload_folder_, xml);
  const std::string target = platform::JoinPath(message_folder_, xml);
  // A taken name keeps the payload here, as it is, for a later tick: it is
  // stamped only on its way out, so it never grows while it waits.
  if (NameTaken(target)) return;
  // A document that does not load gets no date, and is moved all the same;
  // one that carries a date already keeps it.
  if (!store::MessageDocument::Load(source).Has("date_received")) {
    platform::IgnoreResult(store::AppendXmlElement(source, "message", "date_received", today),
                           "a document that cannot be stamped is delivered undated, as one that does not load");
  }
  // A failed move leaves the payload in place for a later pass, and the delta stays unchanged.
  if (!platform::MoveFileNoReplace(source, target).ok()) return;
  const int delta = ScheduleDelta();
  // Only a strictly late release raises the delta. Example: span 30, delta 0 and 45 days gives 15.
  // Then span 60 released on day 80 gives 15 + 80 - 60 = 35. A release on the due day leaves the
  // delta as it is.
  if (days_since_first_boot > int64_t{delta} + span) {
    WriteScheduleDelta(delta + days_since_first_boot - span);
  }
}

}  // namespace orn::rules
