// Where the viewer's files live: the page template and its images beside the
// program; the generated page in the person's private folder, which no other
// account can write (the viewer shows only that file); messages.ini and the
// machine profile in the message folder.
#pragma once

#include <string>
#include <vector>

namespace orn::viewer {

// The key of messages.ini that holds the machine selection.
inline constexpr const char* kMachineSelectionKey = "otherMTMandOS";

// The folder of the running program followed by "message_t.html".
std::string TemplatePath();
// The folder of the running program followed by "images/" (with the slash).
std::string ImageFolder();
// The person's private folder followed by "messages.html".
std::string PagePath();
// The message folder followed by "messages.ini".
std::string MessagesIniPath();
// The message folder followed by "profile/profile.xml".
std::string ProfilePath();
// The message folder followed by "profile/oslist.xml".
std::string OsListPath();
// The catalogue to read: OsListPath() where one was placed there, else the
// one installed beside the programs (a person's own message folder has none).
std::string OsCataloguePath();
// The help document beside the program in the user's language.
std::string HelpFilePath();
// The help document in program_folder for an ISO 639 language:
// "help/<language>/messg.html", or the English one when there is none.
std::string HelpDocumentPath(const std::string& program_folder, const std::string& language);

// Distinct machine types of the profile: the text of every child element of
// each "profile/os" element, in document order, each text once. Empty when
// the profile cannot be read.
std::vector<std::string> ReadMachineList(const std::string& profile_path);

// "this", "all" or one machine type, from messages.ini (128-byte buffer).
std::string ReadMachineSelection();
void WriteMachineSelection(const std::string& selection);

}  // namespace orn::viewer
