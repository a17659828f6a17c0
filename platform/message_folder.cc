/*
 * Works out every path of a message folder from its root and creates the folders that hold
 * documents. At builds all paths from one root; Below picks the root for this account, and Current
 * fixes that choice to this machine's common application data. SharedMessageSources compares the
 * machine's root with this account's to decide whether documents must be taken in from elsewhere.
 */
#include "platform/message_folder.h"

#include "platform/files.h"
#include "platform/private_file.h"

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

namespace {

std::string OwnMessageFolder() { return JoinPath(GetFolder(Folder::LocalAppData), "Messages"); }

}  // namespace

// FolderForThisAccount gets both the machine's folder and the account's own below LocalAppData,
// and its answer becomes the root.
MessageFolderLayout MessageFolderLayout::Below(const std::string& common_app_data) {
  return At(FolderForThisAccount(JoinPath(common_app_data, kMessageFolderName), OwnMessageFolder()));
}

MessageFolderLayout MessageFolderLayout::Current() { return Below(GetFolder(Folder::CommonAppData)); }

bool CreateMessageFolders(const MessageFolderLayout& layout) {
  // A message folder of the account's own is for no one else to read.
  const std::string own_data = GetFolder(Folder::LocalAppData) + "/";
  // The trailing "/" makes this a test of lying inside the folder: with LocalAppData "/h/d",
  // "/h/d/Messages" matches but "/h/dX/Messages" does not.
  if (layout.message_folder.compare(0, own_data.size(), own_data) == 0) {
    return CreatePrivateFolder(layout.message_folder) && CreatePrivateFolder(layout.read_folder);
  }
  // Both folders are attempted even when the first fails, since the first result is kept before
  // the second call.
  const bool message_folder = CreateFolders(layout.message_folder).ok();
  return CreateFolders(layout.read_folder).ok() && message_folder;
}

std::string MessageFolderPath() { return MessageFolderLayout::Current().message_folder; }

std::vector<MessageSource> SharedMessageSources() {
  const std::string common = GetFolder(Folder::CommonAppData);
  const MessageFolderLayout machine = MessageFolderLayout::At(JoinPath(common, kMessageFolderName));
  const MessageFolderLayout own = MessageFolderLayout::Below(common);
  // The same root means this account keeps the machine's folder, so there is nothing to take in.
  if (own.message_folder == machine.message_folder) return {};
  return {{machine.message_folder, own.message_folder},
          {machine.payload_folder, own.payload_folder},
          {JoinPath(common, kSharedMessageFolderName), own.message_folder}};
}

}  // namespace orn::platform
