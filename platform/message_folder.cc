#include "platform/message_folder.h"

#include "platform/files.h"

namespace orn::platform {

MessageFolderLayout MessageFolderLayout::At(const std::string& message_folder) {
  auto in = [&](const char* name) { return JoinPath(message_folder, name); };
  MessageFolderLayout layout;
  layout.message_folder = message_folder;
  layout.read_folder = in("Read");
  layout.messages_ini = in("messages.ini");
  layout.activity_log = in("log.dat");
  layout.profile_folder = in("profile");
  layout.profile = in("profile/profile.xml");
  layout.os_list = in("profile/oslist.xml");
  layout.id_list = in("profile/msghistory");
  layout.net_folder = in("net");
  layout.message_list = in("net/mgs.xml");
  layout.payload_folder = in("TBS");
  layout.engine_log_folder = in("logs");
  return layout;
}

MessageFolderLayout MessageFolderLayout::Below(const std::string& common_app_data) {
  return At(JoinPath(common_app_data, kMessageFolderName));
}

MessageFolderLayout MessageFolderLayout::Current() { return Below(GetFolder(Folder::CommonAppData)); }

bool CreateMessageFolders(const MessageFolderLayout& layout) {
  const bool message_folder = CreateFolders(layout.message_folder).ok();
  return CreateFolders(layout.read_folder).ok() && message_folder;
}

std::string MessageFolderPath() { return JoinPath(GetFolder(Folder::CommonAppData), kMessageFolderName); }

}  // namespace orn::platform
