// The viewer's refresh short of the window: scan and order the messages,
// write the page, and answer the address the browser should show.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "msgdesk/store/message_store.h"
#include "msgdesk/texts/interface_texts.h"
#include "platform/files.h"

namespace orn::viewer {

struct PageFiles {
  std::string template_path;  // message_t.html
  std::string image_folder;   // ends with a separator
  std::string page_path;      // messages.html
};
// The installed places: the template and its images beside the program; the
// page in the person's private folder, which no other account can write (the
// viewer shows only that file).
PageFiles InstalledPageFiles();

// Writes the page for the store's ordered read list. When the template cannot
// be read, a short page saying so is written instead.
platform::FileStatus WriteMessagePage(const PageFiles& files, const texts::InterfaceTexts& texts,
                                      const std::vector<std::string>& machine_list,
                                      const store::MessageStore& store);

class MessageViewer {
 public:
  MessageViewer(store::MessageStore* store, const texts::InterfaceTexts* texts,
                PageFiles files = InstalledPageFiles());

  // Reads the machine list and the preferences, loads and orders the
  // messages, writes the page and discards the new list (its messages have
  // been shown). Answers the page address, or nothing when a refresh is
  // already running.
  std::optional<std::string> Refresh();

  const std::vector<std::string>& machine_list() const { return machine_list_; }
  const platform::FileStatus& last_write() const { return last_write_; }

 private:
  store::MessageStore* store_;
  const texts::InterfaceTexts* texts_;
  PageFiles files_;
  std::vector<std::string> machine_list_;
  platform::FileStatus last_write_;
  bool refresh_running_ = false;
};

}  // namespace orn::viewer
