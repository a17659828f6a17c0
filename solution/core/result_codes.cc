/*
 * Maps a run's result code to what the error reporter shows and to the process exit status, using
 * two fixed tables searched in order.
 */
#include "solution/core/result_codes.h"

namespace orn::solution {
namespace {

struct CodeMessage {
  int32_t code;
  std::string_view text_id;
};

// Codes with a message of their own; every other code shows "0008".
constexpr CodeMessage kMessages[] = {
    {70200000, "0000"}, {70200001, "0001"}, {70200002, "0002"}, {70200003, "0003"}, {70200004, "0004"},
    {70200005, "0010"}, {70200006, "0008"}, {70200007, "0015"}, {70200008, "0005"}, {70200009, "0007"},
    {70200011, "0009"}, {70200104, "0006"},
};

// The codes a run can end with, each with its own exit status.
constexpr int32_t kFamily[] = {70200001, 70200002, 70200003, 70200004, 70200005, 70200006, 70200007,
                               70200008, 70200009, 70200010, 70200011, 70200012, 70200100, 70200102,
                               70200103, 70200104, 70200105, 70200107, 70200108, 70200110};

}  // namespace

// Three codes are settled before the table: the unreadable resource file gets the fixed text, the
// plain validation code gets text 8011 in a plain box, and the close link gets nothing; a listed
// 70200006 shows "0008", just as an unlisted code does.
ReportMessage MessageForResult(int32_t code) {
  if (code == kResultResourceFileUnreadable) return {ReportKind::ResourceFileMissing, {}};
  if (code == kResultPlainValidationMessage) return {ReportKind::PlainResourceText, "8011"};
  if (code == kResultCloseLink) return {ReportKind::Nothing, {}};
  for (const CodeMessage& entry : kMessages) {
    if (entry.code == code) return {ReportKind::ResourceMessage, entry.text_id};
  }
  return {ReportKind::ResourceMessage, "0008"};
}

int ExitStatusForResult(int32_t code) {
  // The completed run and the validation success are not in the family and get their statuses
  // here.
  if (code == kResultRunCompleted) return 0;
  if (code == kResultValidated) return 200;
  for (int32_t member : kFamily) {
    // A family code keeps its last three digits: 70200104 exits with 104, 70200001 with 1.
    if (member == code) return code - 70200000;
  }
  return 255;
}

}  // namespace orn::solution
