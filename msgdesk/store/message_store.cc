/*
 * Scans the message folder and its "Read" folder, loads each document once, filters it by the
 * preferences and builds the records the page shows. LoadMessageList runs the steps in order: a
 * counting scan of the message folder, which first runs the intake and fills new_list_ and
 * new_keys_, then a moving scan into Read, then the read scan, which deletes expired files and
 * builds the read list with ids. OrderMessages and IsNewMessage depend on new_keys_ from the
 * counting scan. MarkAnnounced uses the documents that ScanNewMessagesToAnnounce kept.
 */
#include "msgdesk/store/message_store.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "msgdesk/store/message_date.h"
#include "msgdesk/store/message_document.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/ignore_result.h"
#include "platform/message_folder.h"
#include "platform/text.h"

namespace orn::store {
namespace {

using platform::EqualsIgnoringCase;

bool HasXmlExtension(const std::filesystem::path& path) {
  // Any case matches, so "A.XML" is a message; a name without an extension gives "" and is not.
  return EqualsIgnoringCase(path.extension().string(), ".xml");
}

// One key for the three texts that identify a new message, case folded.
std::string NewMessageKey(std::string_view title, std::string_view body,
                          std::string_view date_received) {
  std::string key;
  key.reserve(title.size() + body.size() + date_received.size() + 2);
  for (std::string_view part : {title, body, date_received}) {
    key += platform::AsciiLower(part);
    // The separator keeps the parts apart: ("ab", "c") and ("a", "bc") give different keys, while
    // "Disk" and "disk" give the same one.
    key += '\0';
  }
  return key;
}

// Fills the fields that new and listed records share.
void FillCommon(MessageDocument& document, const std::tm& now, MessageRecord* record) {
  record->path = document.path();
  record->title = document.Text("title");
  record->body = document.Text("body");
  record->date_received = document.StampDateReceived(now);
  // LeadingDecimal reads only leading digits, so " 3 high" gives 3 and a priority with no leading
  // number gives 0.
  record->priority = LeadingDecimal(document.Text("priority"));
}

void DeleteExpired(const std::string& path) {
  // When the first delete fails, the file is made writable and deleted a second time.
  if (!platform::DeleteFileAt(path).ok()) {
    // A message still there is expired again at the next scan.
    platform::IgnoreResult(platform::MakeWritable(path), "the delete that follows tells");
    platform::IgnoreResult(platform::DeleteFileAt(path), "see above");
  }
}

}  // namespace

std::vector<std::string> ListMessageFiles(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code error;
  // The error_code overloads never throw: a folder that cannot be read gives an empty list, and an
  // error partway through ends the listing with what was read so far.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    // The kind read with the folder listing answers these without a stat.
    std::error_code kind_error;
    // If the kind cannot be determined, is_regular_file answers false and the entry is skipped.
    if (it->is_symlink(kind_error) || !it->is_regular_file(kind_error)) continue;
    if (!HasXmlExtension(it->path())) continue;
    files.push_back(it->path().string());
  }
  // Sorting by full path gives name order, which is the scan order of both lists.
  std::sort(files.begin(), files.end());
  return files;
}

// Local time unless set_clock replaces it, as the tests do.
MessageStore::MessageStore() : clock_(platform::LocalNow) {}

void MessageStore::Log(std::string_view text) const {
  if (log_) log_(text);
}

void MessageStore::ComputeFolders() {
  const platform::MessageFolderLayout layout = platform::MessageFolderLayout::Current();
  message_folder_ = layout.message_folder;
  read_folder_ = layout.read_folder;
  platform::IgnoreResult(platform::CreateMessageFolders(layout),
                         "folders that cannot be made show as an empty store");
  intake_ = MessageIntake::ForThisAccount();
}

bool MessageStore::IsFilteredOut(const std::string& path) const {
  // Parses the file on every call; the scans use the document they already loaded instead.
  return store::IsFilteredOut(MessageDocument::Load(path), preferences_);
}

MessageRecord MessageStore::NewRecordOf(MessageDocument& document, const std::tm& now) const {
  MessageRecord record;
  FillCommon(document, now, &record);
  record.urgent = EqualsIgnoringCase(document.Text("urgent"), "true");
  // Case is ignored: "TRUE" and "Yes" count. Any other text, or a missing element, gives false.
  record.bubbleshown = EqualsIgnoringCase(document.Text("bubbleshown"), "yes");
  return record;
}

MessageRecord MessageStore::ListedRecordOf(MessageDocument& document, const std::tm& now) const {
  MessageRecord record;
  FillCommon(document, now, &record);
  record.date_expired = document.Text("date_expired");
  record.url = document.Text("url");
  record.urltext = document.Text("urltext");
  record.category = document.Text("category");
  record.language = document.Text("language");
  record.locale = document.Text("locale");
  record.machines = document.Text("machines");
  static const char* const kLaunches[] = {"launch1", "launch2", "launch3"};
  for (int i = 0; i < 3; ++i) {
    // A missing launch slot keeps empty strings; a present one reads its "launchN/text", "app" and
    // "param1" children.
    if (!document.Has(kLaunches[i])) continue;
    std::string prefix = std::string(kLaunches[i]) + "/";
    record.launch[i] = {document.Text(prefix + "text"), document.Text(prefix + "app"),
                        document.Text(prefix + "param1")};
  }
  return record;
}

void MessageStore::IndexNewRecord(const MessageRecord& record) {
  new_keys_.insert(NewMessageKey(record.title, record.body, record.date_received));
}

void MessageStore::ScanNewMessages(bool move) { ScanNew(move, /*keep_unannounced=*/false); }

void MessageStore::ScanNewMessagesToAnnounce() { ScanNew(/*move=*/false, /*keep_unannounced=*/true); }

void MessageStore::ScanNew(bool move, bool keep_unannounced) {
  // Only the counting scan starts from an empty new list. The moving scan keeps the list and keys,
  // so in LoadMessageList OrderMessages still knows which read records are new.
  if (!move) DiscardNewList();
  unannounced_documents_.clear();
  // Cleared in both modes: after the moving scan, new_paths_ holds the old paths of the files it
  // moved.
  new_paths_.clear();
  const std::tm now = clock_();
  // The intake runs before the listing, so copies made now are counted in this same scan and moved
  // by the moving scan that follows.
  if (!move) intake_.TakeIn(now);
  for (const std::string& path : ListMessageFiles(message_folder_)) {
    MessageDocument document = MessageDocument::Load(path);
    // A filtered-out message stays in the message folder and is neither counted nor moved.
    if (store::IsFilteredOut(document, preferences_)) continue;
    new_paths_.push_back(path);
    if (move) {
      std::string target =
          platform::JoinPath(read_folder_, std::filesystem::path(path).filename().string());
      platform::IgnoreResult(platform::MoveFileReplacing(path, target),
                             "a failed move leaves the file here; it counts as new at the next scan");
      // The moving scan neither counts nor builds records.
      continue;
    }
    ++new_count_;
    if (document.Text("title").empty()) {
      if (log_) Log("Unable to read title of new message.  The file is :" + path);
      // The count goes up and straight back down, so an untitled message is not counted, but its
      // path stays in new_paths_.
      --new_count_;
      continue;
    }
    new_list_.push_back(NewRecordOf(document, now));
    IndexNewRecord(new_list_.back());
    if (keep_unannounced && !new_list_.back().bubbleshown) {
      // The document is moved into the map only for unannounced messages. insert_or_assign
      // replaces an earlier entry for the same path.
      unannounced_documents_.insert_or_assign(path, std::move(document));
    }
  }
}

bool MessageStore::MarkAnnounced(const std::string& path) {
  auto kept = unannounced_documents_.find(path);
  // If no kept document exists (already marked, or the scan kept none), the file is loaded now.
  if (kept == unannounced_documents_.end()) return MessageDocument::Load(path).MarkAnnounced();
  const bool marked = kept->second.MarkAnnounced();
  // Erasing the entry makes a second call load the file again.
  unannounced_documents_.erase(kept);  // marked once
  return marked;
}

void MessageStore::ScanReadMessages() {
  read_paths_.clear();
  scanned_records_.clear();
  read_count_ = 0;
  const std::tm now = clock_();
  std::vector<std::string> files = ListMessageFiles(read_folder_);
  read_paths_.reserve(files.size());
  scanned_records_.reserve(files.size());
  for (const std::string& path : files) {
    MessageDocument document = MessageDocument::Load(path);
    bool excluded = store::IsFilteredOut(document, preferences_);
    std::string expiry = document.Text("date_expired");
    // Expiry is tested before the filter result, so an expired message is deleted even when
    // filtered out. An empty expiry never expires.
    if (!expiry.empty() && IsExpired(expiry, now)) {
      DeleteExpired(path);
      continue;
    }
    if (excluded) continue;
    read_paths_.push_back(path);
    ++read_count_;
    if (document.Has("title")) {
      scanned_records_.push_back(ListedRecordOf(document, now));
    } else {
      // The empty slot keeps scanned_records_ aligned with read_paths_, one entry per path.
      scanned_records_.push_back(std::nullopt);
    }
  }
}

void MessageStore::LoadMessageList() {
  DiscardReadList();
  ScanNewMessages(false);
  // Counting comes before the move, so new_count_ reflects the message folder as it was before its
  // files were moved.
  ScanNewMessages(true);
  ScanReadMessages();
  if (log_) {
    Log(std::to_string(read_count_) + " - messages total");
    Log(std::to_string(new_count_) + " - new messages total");
  }
  read_list_.reserve(scanned_records_.size());
  for (std::optional<MessageRecord>& scanned : scanned_records_) {
    if (!scanned) {
      // Example: three admitted files, one without a title. read_count_ goes from 3 to 2, the two
      // records get ids 0 and 1, and read_paths_ still holds all three paths.
      --read_count_;
      continue;
    }
    MessageRecord& record = read_list_.emplace_back(std::move(*scanned));
    record.id = static_cast<int32_t>(read_list_.size() - 1);
    record.listed = true;
    record.present = true;
  }
  // A fresh vector gives the memory back; clear() would keep it.
  scanned_records_ = decltype(scanned_records_)();
}

void MessageStore::OrderMessages() {
  // New messages first, in scan order.
  auto rest = std::stable_partition(read_list_.begin(), read_list_.end(),
                                    [this](const MessageRecord& record) {
                                      // Stable, so new records keep their scan order in front of
                                      // the others.
                                      return IsNewMessage(record.title, record.body,
                                                          record.date_received);
                                    });
  // Ids name positions after that step, then travel with their records.
  for (size_t i = 0; i < read_list_.size(); ++i) read_list_[i].id = static_cast<int32_t>(i);
  // The others newest first; each date is parsed once.
  size_t first_old = static_cast<size_t>(rest - read_list_.begin());
  std::vector<std::pair<int64_t, size_t>> keyed;
  keyed.reserve(read_list_.size() - first_old);
  for (size_t i = first_old; i < read_list_.size(); ++i) {
    // The tests show that an undated or malformed date gets the lowest key, so such messages end
    // up last.
    keyed.emplace_back(ReceivedSortKey(read_list_[i].date_received), i);
  }
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<MessageRecord> ordered;
  ordered.reserve(read_list_.size());
  for (size_t i = 0; i < first_old; ++i) ordered.push_back(std::move(read_list_[i]));
  // Every record is moved exactly once, new ones first, then old ones in key order; the moved-from
  // list is then replaced.
  for (const auto& [key, index] : keyed) ordered.push_back(std::move(read_list_[index]));
  read_list_ = std::move(ordered);
}

bool MessageStore::IsNewMessage(std::string_view title, std::string_view body,
                                std::string_view date_received) const {
  // With no new list, no key is built at all.
  return !new_keys_.empty() && new_keys_.count(NewMessageKey(title, body, date_received)) > 0;
}

void MessageStore::DeleteMessage(int32_t id) {
  for (MessageRecord& record : read_list_) {
    // The loop goes on past a match. The record stays in the list with present false, even when
    // its file could not be deleted.
    if (record.id != id) continue;
    record.present = false;
    const platform::FileStatus deleted = platform::DeleteFileAt(record.path);
    if (!deleted.ok()) Log("could not delete " + record.path + ": " + deleted.message);
  }
}

// The lists give their memory back too: the program rests with them empty
// for hours, and a thousand records hold more than half a megabyte each.
// (Assigning "{}" would keep the capacity: that is the list assignment.)
void MessageStore::DiscardNewList() {
  new_list_ = decltype(new_list_)();
  unannounced_documents_ = decltype(unannounced_documents_)();
  new_keys_ = decltype(new_keys_)();
  new_count_ = 0;
}

void MessageStore::DiscardReadList() {
  read_list_ = decltype(read_list_)();
  read_count_ = 0;
  read_paths_ = decltype(read_paths_)();
  scanned_records_ = decltype(scanned_records_)();
}

}  // namespace orn::store
