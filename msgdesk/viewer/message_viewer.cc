/*
 * Builds the message page and runs the viewer's refresh. WriteMessagePage reads the stored machine
 * selection and the template, then streams GeneratePage's output into an atomic writer over the
 * page file. If the template cannot be read, it writes a short notice page there instead.
 * MessageViewer::Refresh reloads the machine list, has the store rebuild and order its messages,
 * writes the page, and keeps the write status in last_write_. A flag held by Guard makes a nested
 * call return nothing.
 */
#include "msgdesk/viewer/message_viewer.h"

#include <filesystem>

#include "msgdesk/prefs/machine_profile.h"
#include "msgdesk/store/machine_selection.h"
#include "msgdesk/viewer/page_generator.h"
#include "platform/folders.h"
#include "platform/ignore_result.h"
#include "platform/message_folder.h"
#include "platform/private_file.h"

namespace orn::viewer {
namespace {

// The path is escaped so that characters such as "<" or "&" in it cannot break the notice's
// markup.
std::string MissingTemplatePage(const std::string& template_path) {
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Messages</title></head>"
         "<body><p>The message page cannot be shown: its template " +
         EscapeHtml(template_path) + " could not be read.</p></body></html>\n";
}

// Clears the flag when the refresh ends, however it ends.
class Guard {
 public:
  // Raising the flag on construction and lowering it in the destructor clears it on every way out
  // of Refresh, including an exception.
  explicit Guard(bool* flag) : flag_(flag) { *flag_ = true; }
  ~Guard() { *flag_ = false; }
  // Copying is deleted so that only one Guard owns the flag and clears it exactly once.
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

 private:
  bool* flag_;
};

}  // namespace

// The image folder is given with a trailing "/" because page links append file names such as
// "internet.gif" straight onto it.
PageFiles InstalledPageFiles() {
  const std::string program_folder = platform::GetFolder(platform::Folder::Executable);
  return {platform::JoinPath(program_folder, "message_t.html"), platform::JoinPath(program_folder, "images/"),
          platform::JoinPath(platform::UserPrivateFolder(), "messages.html")};
}

platform::FileStatus WriteMessagePage(const PageFiles& files, const texts::InterfaceTexts& texts,
                                      const std::vector<std::string>& machine_list,
                                      const store::MessageStore& store) {
  // The selection comes from the messages file of the current folder layout, so it is read fresh
  // on each write.
  const std::string selection = store::ReadMachineSelection(platform::MessageFolderLayout::Current().messages_ini);
  PageSettings settings{machine_list, selection, files.image_folder,
                        platform::GetFolder(platform::Folder::ProgramFiles)};
  // The page lies where only this person may write: the browser shows it
  // and carries out what its links say.
  const std::string folder = std::filesystem::path(files.page_path).parent_path().string();
  // When the folder cannot be made private, the call returns AccessDenied with no bytes written,
  // and any page already there is left as it was.
  if (!platform::CreatePrivateFolder(folder)) {
    return {platform::FileError::AccessDenied, 0, "the folder " + folder + " is not this user's alone"};
  }
  std::string template_text;
  // Without the template the notice page takes the page's place, and its write status becomes the
  // result.
  if (!platform::ReadWholeFile(files.template_path, &template_text).ok()) {
    return platform::WriteFileAtomically(files.page_path, MissingTemplatePage(files.template_path));
  }
  // The lambda holds a reference to the store and is used only during the GeneratePage call below.
  auto is_new = [&store](const store::MessageRecord& record) {
    return store.IsNewMessage(record.title, record.body, record.date_received);
  };
  // The page is made anew at every refresh: replaced whole, not flushed to disk.
  platform::AtomicFileWriter page(files.page_path, platform::AtomicFileWriter::Flush::Skip);
  GeneratePage(template_text, texts, settings, store.read_list(), is_new,
               [&page](std::string_view piece) {
                 // Append's result can be ignored here because Commit reports the first failure.
                 platform::IgnoreResult(page.Append(piece), "the first failed write sticks and Commit answers it");
               });
  return page.Commit();
}

MessageViewer::MessageViewer(store::MessageStore* store, const texts::InterfaceTexts* texts,
                             PageFiles files)
    : store_(store), texts_(texts), files_(std::move(files)) {}

std::optional<std::string> MessageViewer::Refresh() {
  // A call made while another refresh is running returns nothing and leaves the store and the page
  // alone.
  if (refresh_running_) return std::nullopt;
  Guard guard(&refresh_running_);
  const std::string profile = platform::MessageFolderLayout::Current().profile;
  // The machine list is rebuilt from the current profile on every refresh, and the page's selector
  // reads it.
  machine_list_ = prefs::MachineProfile::Load(profile).DistinctMachineTypes();
  store_->ComputeFolders();
  store_->ReadPreferences();
  store_->LoadMessageList();
  store_->OrderMessages();
  // The status is stored rather than returned. The page address is returned even when the write
  // failed, so callers check last_write().
  last_write_ = WriteMessagePage(files_, *texts_, machine_list_, *store_);
  // The new list is discarded only after the page is written, so the page just written was built
  // while the store still held it.
  store_->DiscardNewList();
  return files_.page_path;
}

}  // namespace orn::viewer
