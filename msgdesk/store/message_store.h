// MessageStore: the Message Center's two folders of message documents, the
// new messages waiting in the message folder and the listed ones in its
// "Read" folder, with their counts, filtering by the user's preferences,
// expiry, ordering for the page and deletion. Used on one thread.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "msgdesk/store/message_document.h"
#include "msgdesk/store/message_intake.h"
#include "msgdesk/store/message_preferences.h"
#include "msgdesk/store/message_record.h"

namespace orn::store {

// Receives the store's log lines; left empty when logging is off.
using LogSink = std::function<void(std::string_view)>;
// Answers the current local time.
using LocalClock = std::function<std::tm()>;

// The message documents of a folder: regular files whose name ends in ".xml"
// (any case), sorted by name. Sub-folders and links are skipped.
std::vector<std::string> ListMessageFiles(const std::string& folder);

class MessageStore {
 public:
  MessageStore();

  void set_log(LogSink log) { log_ = std::move(log); }
  void set_clock(LocalClock clock) { clock_ = std::move(clock); }

  // Computes the message folder and its "Read" folder and creates them, and
  // where documents for everybody are taken in from (MessageIntake).
  void ComputeFolders();
  const std::string& message_folder() const { return message_folder_; }
  const std::string& read_folder() const { return read_folder_; }

  void ReadPreferences() { preferences_ = ReadMessagePreferences(); }
  void set_preferences(const MessagePreferences& preferences) { preferences_ = preferences; }
  const MessagePreferences& preferences() const { return preferences_; }

  // True when the preferences exclude the message in that file.
  bool IsFilteredOut(const std::string& path) const;

  // move false: takes in the documents for everybody, counts the new
  // messages and builds the new list (records in scan order; a message
  // without a title is dropped from the count).
  // move true: moves the admitted new messages into the read folder.
  void ScanNewMessages(bool move);
  // The notification tick's scan: as ScanNewMessages(false), keeping the
  // documents of the new messages not yet announced loaded for
  // MarkAnnounced until DiscardNewList, so that none is parsed twice.
  void ScanNewMessagesToAnnounce();
  // Marks the new message at path announced in its file (MessageDocument::
  // MarkAnnounced) with the document the scan kept, else loaded now. A file
  // changed since the scan loaded it is left alone: it counts as not
  // announced at the next scan.
  bool MarkAnnounced(const std::string& path);
  // Deletes expired messages of the read folder (filtered or not) and notes
  // the admitted ones as listed.
  void ScanReadMessages();
  // The viewer's full refresh: counts the new messages, moves them into the
  // read folder, scans it and builds the read list (ids = positions).
  void LoadMessageList();
  // New messages first in scan order, the rest newest first (equal dates
  // keep their order); each id travels with its record.
  void OrderMessages();
  // True when a record of the new list has these three texts (case ignored).
  bool IsNewMessage(std::string_view title, std::string_view body,
                    std::string_view date_received) const;
  // Deletes the listed message with that id: its file goes, its record is no
  // longer present. A file that cannot be deleted is left.
  void DeleteMessage(int32_t id);

  void DiscardNewList();
  void DiscardReadList();

  const std::vector<MessageRecord>& new_list() const { return new_list_; }
  int32_t new_count() const { return new_count_; }
  const std::vector<MessageRecord>& read_list() const { return read_list_; }
  int32_t read_count() const { return read_count_; }
  const std::vector<std::string>& new_paths() const { return new_paths_; }
  const std::vector<std::string>& read_paths() const { return read_paths_; }

 private:
  void Log(std::string_view text) const;
  MessageRecord NewRecordOf(MessageDocument& document, const std::tm& now) const;
  MessageRecord ListedRecordOf(MessageDocument& document, const std::tm& now) const;
  void IndexNewRecord(const MessageRecord& record);
  void ScanNew(bool move, bool keep_unannounced);

  LogSink log_;
  LocalClock clock_;
  std::string message_folder_;
  std::string read_folder_;
  MessageIntake intake_{{}, {}};
  MessagePreferences preferences_;

  std::vector<MessageRecord> new_list_;
  int32_t new_count_ = 0;
  std::unordered_set<std::string> new_keys_;  // folded title, body and date of each new record
  // By path: what ScanNewMessagesToAnnounce loaded of the new messages not yet announced.
  std::unordered_map<std::string, MessageDocument> unannounced_documents_;
  std::vector<MessageRecord> read_list_;
  int32_t read_count_ = 0;
  std::vector<std::string> new_paths_;
  std::vector<std::string> read_paths_;
  // Records read while scanning the read folder, one per listed path; empty
  // for a file without a title. Each document is parsed once per scan.
  std::vector<std::optional<MessageRecord>> scanned_records_;
};

}  // namespace orn::store
