// The solution's result codes: the code held at exit is the outcome of the
// run. Each code maps to the message the error reporter shows and to its own
// 8-bit process exit status (the table in docs/solution.md).
#pragma once

#include <cstdint>
#include <string_view>

namespace orn::solution {

enum ResultCode : int32_t {
  kResultValidated = 70200000,             // the interrogation's success answer
  kResultCancelled = 70200001,             // the alert dialog was cancelled
  kResultComponentDllMissing = 70200007,
  kResultComponentCreateFailed = 70200009,
  kResultComponentDllNotRegistered = 70200011,
  kResultResourceFileUnreadable = 70200012,
  kResultMsgBoxUnavailable = 70200102,
  kResultLocaleUnreadable = 70200103,
  kResultInterrogationFailed = 70200104,
  kResultProgramPathUnreadable = 70200105,
  kResultCloseLink = 70200107,
  kResultPlainValidationMessage = 70200108,
  kResultFollowUpStarted = 70200110,
  kResultRunCompleted = 70201000,          // every run starts with it
};

// How the error reporter shows a code.
enum class ReportKind {
  ResourceMessage,     // a resource text through the message-box component
  ResourceFileMissing, // the fixed text in a plain message box
  PlainResourceText,   // resource text "8011" in a plain message box
  Nothing,             // the close link: no message
};

struct ReportMessage {
  ReportKind kind;
  std::string_view text_id;  // for the resource kinds
};

ReportMessage MessageForResult(int32_t code);

// The exit status standing for the code: 0 for a completed run, the last
// three digits for the codes of the family, 200 for the validation success,
// 255 for any other value.
int ExitStatusForResult(int32_t code);

inline constexpr std::string_view kResourceFileMissingText =
    "The Automated Solution resource file could not be found.\n\nThis Automated Solution cannot continue.\n\n";
inline constexpr std::string_view kGeneralFailureText =
    "An error occurred while this Automated Solution was attempting to run.\n\nThis Automated Solution cannot "
    "continue.\n\n";

}  // namespace orn::solution
