/*
 * Reads and writes the machine selection as one key of the messages.ini profile section. Reading
 * passes an empty default and a 128-byte buffer, so a missing key reads as empty, and writing
 * reports whether the profile write succeeded.
 */
#include "msgdesk/store/machine_selection.h"

#include "platform/message_folder.h"
#include "platform/profile_file.h"

namespace orn::store {
namespace {

constexpr size_t kMachineSelectionBuffer = 128;

}  // namespace

std::string ReadMachineSelection(const std::string& messages_ini) {
  return platform::ReadProfileString(messages_ini, platform::kMessagesIniSection, kMachineSelectionKey, "",
                                     kMachineSelectionBuffer);
}

bool WriteMachineSelection(const std::string& messages_ini, const std::string& selection) {
  return platform::WriteProfileString(messages_ini, platform::kMessagesIniSection, kMachineSelectionKey, selection);
}

}  // namespace orn::store
