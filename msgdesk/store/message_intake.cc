/*
 * Copies message documents from shared source folders into each source's destination, recording
 * what was taken in a tab-separated list file so that each version of a file is handled once.
 * TakeIn reads that list and walks every source's message files through an open folder handle. It
 * identifies each file by device, file id, modification time and size, and passes new ones to
 * TakeDocument. TakeDocument skips messages the person already has or that have expired, and
 * otherwise writes them atomically. Entries for folders that cannot be opened are carried over,
 * and the list is rewritten only when its set changes.
 */
#include "msgdesk/store/message_intake.h"

#include <filesystem>
#include <sstream>
#include <utility>

#include "msgdesk/store/message_date.h"
#include "msgdesk/store/message_document.h"
#include "msgdesk/store/message_store.h"
#include "platform/file_state.h"
#include "platform/files.h"
#include "platform/folder_handle.h"
#include "platform/folders.h"

namespace orn::store {
namespace {

// Which file a name held when it was taken: a replacement is another file.
std::string IdentityOf(const platform::FileState& state) {
  // A changed time or size yields a new identity such as "3:77:5000:121" instead of
  // "3:77:5000:120", so a replaced file is taken again.
  return std::to_string(state.device) + ":" + std::to_string(state.file_id) + ":" +
         std::to_string(state.modified_ns) + ":" + std::to_string(state.size);
}

std::string NameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

bool HasFile(const std::string& folder, const std::string& name) {
  std::error_code error;
  // symlink_status makes a link count as present even when its target is gone; an error reads as
  // absent.
  return std::filesystem::exists(std::filesystem::symlink_status(platform::JoinPath(folder, name), error));
}

}  // namespace

MessageIntake::MessageIntake(std::vector<platform::MessageSource> sources, std::string taken_list_path)
    : sources_(std::move(sources)), taken_list_path_(std::move(taken_list_path)) {}

MessageIntake MessageIntake::ForThisAccount() {
  std::vector<platform::MessageSource> sources = platform::SharedMessageSources();
  // The list lives in the account's own message folder.
  const std::string own = platform::MessageFolderLayout::Current().message_folder;
  return MessageIntake(std::move(sources), platform::JoinPath(own, kTakenListName));
}

int MessageIntake::TakeIn(const std::tm& now) {
  // With no sources, the list is neither read nor rewritten.
  if (sources_.empty()) return 0;
  const std::set<Taken> before = ReadTakenList();
  // Rebuilt from empty, so entries for files that are no longer listed drop out of the list.
  std::set<Taken> taken;
  int copied = 0;
  for (const platform::MessageSource& source : sources_) {
    platform::FileStatus status;
    platform::FolderHandle folder = platform::FolderHandle::Open(source.folder, false, &status);
    if (!status.ok()) {
      // A source that cannot be read now keeps what was taken from it.
      for (const Taken& entry : before) {
        if (std::get<0>(entry) == source.folder) taken.insert(entry);
      }
      continue;
    }
    for (const std::string& path : ListMessageFiles(source.folder)) {
      const std::string name = NameOf(path);
      // A tab or line break in the name would break the list's one-line, tab-separated format.
      if (name.find_first_of("\t\r\n") != std::string::npos) continue;  // not a message's name, nor a line of the list
      const platform::FileState listed = folder.RegularFileState(name);
      if (!listed.exists) continue;
      Taken entry{source.folder, name, IdentityOf(listed)};
      // The set compares folder, name and identity together, so only the same version of the same
      // file is skipped.
      if (before.count(entry)) {
        taken.insert(std::move(entry));
        continue;
      }
      std::string bytes;
      platform::FileState read;
      // Changed since it was listed (being replaced): the next call takes it.
      if (!folder.ReadRegularFile(name, kMaxIntakeDocumentBytes, &bytes, &read).ok() || !(read == listed)) continue;
      const Taking taking = TakeDocument(source, name, bytes, now);
      // Later leaves the file out of the list so that the next call retries it; WithoutCopy is
      // still recorded, so it is not looked at again.
      if (taking == Taking::Later) continue;
      if (taking == Taking::Copied) ++copied;
      taken.insert(std::move(entry));
    }
  }
  if (taken != before) WriteTakenList(taken);
  return copied;
}

MessageIntake::Taking MessageIntake::TakeDocument(const platform::MessageSource& source, const std::string& name,
                                                  const std::string& bytes, const std::tm& now) const {
  const std::string destination = platform::JoinPath(source.destination, name);
  // A copy already moved into the "Read" subfolder also counts as present.
  if (HasFile(source.destination, name) || HasFile(platform::JoinPath(source.destination, "Read"), name)) {
    return Taking::WithoutCopy;  // the person has this message already
  }
  // The bytes are parsed in memory; the destination is used only as the document's path.
  const std::string expiry = MessageDocument::FromBytes(destination, bytes).Text("date_expired");
  if (!expiry.empty() && IsExpired(expiry, now)) return Taking::WithoutCopy;
  if (!platform::CreateFolders(source.destination).ok()) return Taking::Later;
  return platform::WriteFileAtomically(destination, bytes).ok() ? Taking::Copied : Taking::Later;
}

std::set<MessageIntake::Taken> MessageIntake::ReadTakenList() const {
  std::set<Taken> taken;
  std::string text;
  if (!platform::ReadWholeFile(taken_list_path_, &text).ok()) return taken;
  std::istringstream lines(text);
  std::string folder, name, identity;
  // Each line holds folder, tab, name, tab, identity; reading stops at the first line that cannot
  // supply all three.
  while (std::getline(lines, folder, '\t') && std::getline(lines, name, '\t') && std::getline(lines, identity)) {
    taken.emplace(folder, name, identity);
  }
  return taken;
}

bool MessageIntake::WriteTakenList(const std::set<Taken>& taken) const {
  std::string text;
  // Lines come out in the set's order, so an unchanged set writes the same text.
  for (const auto& [folder, name, identity] : taken) text += folder + '\t' + name + '\t' + identity + '\n';
  return platform::WriteFileAtomically(taken_list_path_, text).ok();
}

}  // namespace orn::store
