// Message documents, as packages, local rules and other programs drop them
// into the message folder, taken through the store (scan, announce, move to
// the read folder, list, order) into the generated page.
//
// Input: a new message document, a NUL byte, a document already read.
// Properties: a message document stays a loadable message through the
// write-backs; the page shows one entry per listed message with distinct
// ids; message texts never become markup (no script or javascript: link
// beyond the template's own).
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>

#include "fuzz/fuzz_support.h"
#include "msgdesk/store/message_store.h"
#include "msgdesk/viewer/message_viewer.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/xml_document.h"

namespace {

namespace fs = std::filesystem;
using orn::store::MessageStore;

const std::string kTemplatePath = std::string(ORN_SOURCE_DIR) + "/msgdesk/res/message_t.html";

size_t CountOf(std::string_view text, std::string_view what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

std::string ReadFile(const std::string& path) {
  std::string bytes;
  orn::platform::ReadWholeFile(path, &bytes);
  return bytes;
}

const orn::texts::InterfaceTexts& Texts() {
  static const orn::texts::InterfaceTexts texts = [] {
    orn::texts::InterfaceTexts made;
    for (const char* name : {"Delete", "Help", "Preferences", "OK", "MessagesFor", "This", "All", "Empty", "new"}) {
      made.Set(name, name);
    }
    made.Set("Title", "Message Center");
    made.set_language("en");
    return made;
  }();
  return texts;
}

bool IsMessageDocument(std::string_view bytes) {
  const orn::platform::XmlDocument document = orn::platform::XmlDocument::Parse(bytes);
  return document.IsLoaded() && document.Root().Name() == "message";
}

// The message documents that must still load after the store ran: those
// that were messages and are still there (an expired one is deleted).
void CheckStillMessages(const std::vector<std::pair<std::string, bool>>& placed, const MessageStore& store) {
  for (const auto& [name, was_message] : placed) {
    if (!was_message) continue;
    for (const std::string& folder : {store.message_folder(), store.read_folder()}) {
      const std::string path = orn::platform::JoinPath(folder, name);
      if (fs::exists(path)) FUZZ_CHECK(IsMessageDocument(ReadFile(path)));
    }
  }
}

void CheckPage(const std::string& page, const MessageStore& store) {
  static const std::string kTemplate = ReadFile(kTemplatePath);
  FUZZ_CHECK(!kTemplate.empty());
  const std::string shown = page.substr(0, page.find("<!-- generic message -->"));
  size_t listed = 0;
  std::set<int32_t> ids;
  for (const orn::store::MessageRecord& record : store.read_list()) {
    if (!record.listed || !record.present) continue;
    ++listed;
    FUZZ_CHECK(ids.insert(record.id).second);
  }
  FUZZ_CHECK(CountOf(shown, "<article ") == listed);
  const std::string lower_page = Lower(page);
  const std::string lower_template = Lower(kTemplate);
  FUZZ_CHECK(CountOf(lower_page, "<script") == CountOf(lower_template, "<script"));
  FUZZ_CHECK(CountOf(lower_page, "href=\"javascript") == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string_view> parts = orn::fuzz::SplitInput(orn::fuzz::AsText(data, size), 2);
  orn::fuzz::ScratchRoot();
  std::error_code error;
  fs::remove_all(orn::platform::MessageFolderPath(), error);

  MessageStore store;
  store.ComputeFolders();
  store.set_preferences({0, 1, 1, 0x111, 1, 0x111});
  store.set_clock([] {
    std::tm now{};
    now.tm_year = 104;
    now.tm_mon = 6;
    now.tm_mday = 4;
    now.tm_hour = 12;
    return now;
  });
  const std::vector<std::pair<std::string, bool>> placed = {{"new.xml", IsMessageDocument(parts[0])},
                                                            {"old.xml", IsMessageDocument(parts[1])}};
  orn::fuzz::WriteInputFile(orn::platform::JoinPath(store.message_folder(), "new.xml"), parts[0]);
  if (!parts[1].empty()) {
    orn::fuzz::WriteInputFile(orn::platform::JoinPath(store.read_folder(), "old.xml"), parts[1]);
  }

  // Counted and announced, as the tray does; then shown, as the viewer does.
  store.ScanNewMessagesToAnnounce();
  for (const orn::store::MessageRecord& record : store.new_list()) {
    if (!record.bubbleshown) store.MarkAnnounced(record.path);
  }
  CheckStillMessages(placed, store);
  store.LoadMessageList();
  store.OrderMessages();
  const orn::viewer::PageFiles files{kTemplatePath, orn::fuzz::ScratchRoot() + "/images/",
                                     orn::platform::JoinPath(store.message_folder(), "messages.html")};
  FUZZ_CHECK(orn::viewer::WriteMessagePage(files, Texts(), {"1234", "this"}, store).ok());
  CheckStillMessages(placed, store);
  CheckPage(ReadFile(files.page_path), store);
  return 0;
}
