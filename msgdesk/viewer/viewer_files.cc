/*
 * Resolves where the viewer's files are and reads or writes the machine selection. Paths are built
 * from the program's folder, the person's private folder or the current message-folder layout. The
 * help document and the OS catalogue each check for a preferred file and fall back to a fixed one
 * when it is absent. ReadMachineList turns the profile XML into a list of distinct machine types,
 * and the selection is kept as one key of messages.ini through the profile-string calls.
 */
#include "msgdesk/viewer/viewer_files.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <unordered_set>

#include "platform/folders.h"
#include "platform/locale.h"
#include "platform/message_folder.h"
#include "platform/profile_file.h"
#include "platform/xml_document.h"

namespace orn::viewer {
namespace {

// The buffer size handed to ReadProfileString when the selection is read.
constexpr size_t kMachineSelectionBuffer = 128;

std::string InExecutableFolder(const char* name) {
  return platform::JoinPath(platform::GetFolder(platform::Folder::Executable), name);
}

}  // namespace

std::string TemplatePath() { return InExecutableFolder("message_t.html"); }
std::string ImageFolder() { return InExecutableFolder("images/"); }
std::string HelpFilePath() {
  return HelpDocumentPath(platform::GetFolder(platform::Folder::Executable), platform::UserDefaultLocale().language);
}

std::string HelpDocumentPath(const std::string& program_folder, const std::string& language) {
  // Only a non-empty run of lowercase ASCII letters is used as a folder name: "de" tries
  // help/de/messg.html, while "pt-BR", "EN" or "" go straight to the English file.
  bool letters_only = !language.empty() && std::all_of(language.begin(), language.end(), [](char c) {
    return c >= 'a' && c <= 'z';
  });
  if (letters_only) {
    std::string localized = platform::JoinPath(program_folder, "help/" + language + "/messg.html");
    std::error_code unreadable;  // a folder we may not read counts as no document
    if (std::filesystem::exists(localized, unreadable)) return localized;
  }
  return platform::JoinPath(program_folder, "help/en/messg.html");
}

std::string PagePath() { return platform::JoinPath(platform::UserPrivateFolder(), "messages.html"); }
std::string MessagesIniPath() { return platform::MessageFolderLayout::Current().messages_ini; }
std::string ProfilePath() { return platform::MessageFolderLayout::Current().profile; }
std::string OsListPath() { return platform::MessageFolderLayout::Current().os_list; }

std::string OsCataloguePath() {
  std::string placed = OsListPath();
  std::error_code unreadable;  // never throws on the interface thread
  return std::filesystem::exists(placed, unreadable) ? placed : InExecutableFolder("oslist.xml");
}

std::vector<std::string> ReadMachineList(const std::string& profile_path) {
  std::vector<std::string> machines;
  std::unordered_set<std::string> seen;
  platform::XmlDocument profile = platform::XmlDocument::Load(profile_path);
  for (const platform::XmlNode& os : profile.SelectAll("profile/os")) {
    for (const platform::XmlNode& type : os.ChildElements()) {
      std::string text = type.Text();
      // insert answers true only for a text not yet seen, so the first occurrence keeps its place:
      // children "A","B" then "B","C" give A, B, C.
      if (seen.insert(text).second) machines.push_back(std::move(text));
    }
  }
  return machines;
}

std::string ReadMachineSelection() {
  return platform::ReadProfileString(MessagesIniPath(), platform::kMessagesIniSection, kMachineSelectionKey, "",
                                     kMachineSelectionBuffer);
}

void WriteMachineSelection(const std::string& selection) {
  platform::WriteProfileString(MessagesIniPath(), platform::kMessagesIniSection, kMachineSelectionKey, selection);
}

}  // namespace orn::viewer
