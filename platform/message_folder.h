// The Message Center's message folder and what lies in it, spelled once for
// every program that uses it (the Message Center, the polling engine, the
// disk-space alert solution):
//
//   <common application data>/ORN/Messages   new messages, one document each
//     Read/                  messages the user has been shown
//     messages.ini           the Message Center's settings, section [ORN]
//     log.dat                the Message Center's activity log
//     profile/profile.xml    the machine profile
//     profile/oslist.xml     the catalogue of operating-system names
//     profile/msghistory     the polling engine's list of received ids
//     net/mgs.xml            the direct fetch's message list
//     TBS/                   payload documents of the local rules
//     logs/                  the polling engine's logs
//
// Paths are answered without a trailing separator; only
// CreateMessageFolders creates anything.
//
// On an installed machine the message folder belongs to the service account,
// which delivers what the machine-wide server checks and the disk-space alert
// bring; everyone else keeps a message folder of their own (below their
// LocalAppData) and takes in from the machine's folder, and from the shared
// folder where anyone in the Message Center's group may leave a document for
// everybody, what is there for all (msgdesk/store/message_intake.h). So no
// one moves, stamps or deletes a file that another account owns.
#pragma once

#include <string>
#include <vector>

#include "platform/folders.h"  // MessageFolderPath()

namespace orn::platform {

// The message folder below the common application-data folder.
inline constexpr const char* kMessageFolderName = "ORN/Messages";
// The shared folder beside it: anyone in the group creates documents there,
// only a document's owner may replace or delete it.
inline constexpr const char* kSharedMessageFolderName = "ORN/SharedMessages";
// The one section of messages.ini.
inline constexpr const char* kMessagesIniSection = "ORN";

struct MessageFolderLayout {
  std::string message_folder;
  std::string read_folder;
  std::string messages_ini;
  std::string activity_log;
  std::string profile_folder;
  std::string profile;
  std::string os_list;
  std::string id_list;
  std::string net_folder;
  std::string message_list;
  std::string payload_folder;
  std::string engine_log_folder;

  // The places of the message folder at message_folder.
  static MessageFolderLayout At(const std::string& message_folder);
  // The places of this account's message folder for a common
  // application-data folder: the one below it when this account keeps it
  // (FolderForThisAccount), else the account's own.
  static MessageFolderLayout Below(const std::string& common_app_data);
  // This machine's: below GetFolder(Folder::CommonAppData).
  static MessageFolderLayout Current();
};

// Creates the message folder and its read folder where missing, as the
// Message Center does whenever it works them out. False when either cannot
// be made (the store then stays empty).
[[nodiscard]] bool CreateMessageFolders(const MessageFolderLayout& layout);

// A folder whose documents this account takes in as its own, and where
// they go.
struct MessageSource {
  std::string folder;
  std::string destination;
};

// Where the documents meant for everybody come from when this account keeps
// a message folder of its own: the machine's message folder and its payload
// folder, and the shared folder. None when the account keeps the machine's.
std::vector<MessageSource> SharedMessageSources();

}  // namespace orn::platform
