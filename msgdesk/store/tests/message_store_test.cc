/*
 * Exercises MessageStore and MessageDocument against real files. Each test writes XML documents
 * into the store's new-message and read folders, runs a scan, load, order, delete or announce
 * step, and checks the resulting lists, counters, log lines and file contents. The fixture pins
 * the clock to a single date and admits every category by default, so date stamps read "7/4/2004".
 * It also captures log lines in order, so log expectations can be matched exactly. Tests that need
 * other preferences set them before the call under test.
 */
#include "msgdesk/store/message_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "msgdesk/store/message_document.h"
#include "platform/registry.h"
#include "platform/testing/local_time.h"
#include "platform/testing/registry_values.h"
#include "platform/testing/sandbox.h"

namespace orn::store {
namespace {

using orn::testing::ReadTextFile;

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

using Elements = std::vector<std::pair<std::string, std::string>>;

// A message document with the elements given (values are XML content).
std::string MessageXml(const Elements& elements) {
  // Names and content go in unescaped, so callers pass already-escaped text such as &amp; or whole
  // nested elements like the launch entries; an empty list yields a bare <message></message> root.
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<message>";
  for (const auto& [name, content] : elements) xml += "<" + name + ">" + content + "</" + name + ">";
  return xml + "</message>\n";
}

// The store's clock: a fixed local date that every stamp in these tests renders as "7/4/2004",
// month first with no zero padding; expiry compares against this date as well.
std::tm July4th2004() { return orn::testing::LocalTime(2004, 7, 4, 13); }

// Base preferences under which, per the filtering cases, category 1 and messages without priority
// pass; tests copy it and change a single field to exercise one filter.
MessagePreferences AdmitEverything() {
  return {7, 1, 1, 0x111, 1, 0x111};
}

class MessageStoreTest : public ::testing::Test {
 protected:
  // Folders are computed before anything writes into them; sandbox_ is declared before store_, so
  // it is constructed first and destroyed last.
  void SetUp() override {
    store_.ComputeFolders();
    store_.set_clock(July4th2004);
    store_.set_preferences(AdmitEverything());
    // Every log line is kept in order, which lets tests match the whole log with ElementsAre.
    store_.set_log([this](std::string_view line) { log_.emplace_back(line); });
  }

  std::string AddNew(const std::string& name, const std::string& xml) {
    return Write(store_.message_folder(), name, xml);
  }
  std::string AddRead(const std::string& name, const std::string& xml) {
    return Write(store_.read_folder(), name, xml);
  }
  // Writes raw bytes in binary mode; the temporary stream closes at the end of the statement, so
  // the file is complete before the path is returned, and broken or non-XML content lands
  // unchanged.
  static std::string Write(const std::string& folder, const std::string& name,
                           const std::string& bytes) {
    std::string path = folder + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // Keeps only records that are both listed and still present, in read_list order, so deleted
  // records and kept-but-unlisted files drop out.
  std::vector<std::string> ListedTitles() const {
    std::vector<std::string> titles;
    for (const MessageRecord& record : store_.read_list()) {
      if (record.listed && record.present) titles.push_back(record.title);
    }
    return titles;
  }
  std::string ReadPath(const std::string& name) const { return store_.read_folder() + "/" + name; }

  testing::Sandbox sandbox_;
  MessageStore store_;
  std::vector<std::string> log_;
};

TEST_F(MessageStoreTest, FilteringByCategoryAndImportance) {
  struct Case {
    Elements elements;
    MessagePreferences preferences;
    bool filtered;
  };
  // none zeroes every preference; the other three differ from the admit-all base in one field
  // only.
  MessagePreferences none{};
  MessagePreferences fixes_101 = AdmitEverything();
  fixes_101.fixes = 0x101;
  MessagePreferences fixes_10 = AdmitEverything();
  fixes_10.fixes = 0x10;
  MessagePreferences alerts_101 = AdmitEverything();
  alerts_101.alerts = 0x101;
  // Per the table, with none, categories 1, 2 and 4 (even " 4 tips") are filtered while 6, a
  // missing category and "x" pass; with the admit-all base only categories 3 and 5 take priority
  // into account, and priority 7 is filtered.
  const std::vector<Case> cases = {
      {{{"category", "3"}, {"priority", "2"}}, fixes_101, true},
      {{{"category", "3"}, {"priority", "2"}}, fixes_10, false},
      {{{"category", "5"}, {"priority", "2"}}, alerts_101, true},
      {{{"category", "5"}, {"priority", "3"}}, alerts_101, false},
      {{{"category", "3"}}, fixes_10, false},                      // no priority: no importance test
      {{{"category", "3"}, {"priority", "7"}}, AdmitEverything(), true},  // unknown importance
      {{{"category", "6"}}, none, false},
      {{}, none, false},
      {{{"category", "x"}}, none, false},
      {{{"category", "1"}}, none, true},
      {{{"category", "2"}}, none, true},
      {{{"category", "4"}}, none, true},
      {{{"category", " 4 tips"}}, none, true},
      {{{"category", "1"}}, AdmitEverything(), false},
      {{{"category", "2"}, {"priority", "9"}}, AdmitEverything(), false},  // only 3 and 5 weigh it
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    // Every case rewrites the same m.xml, so each query sees only that case's document, with that
    // case's preferences set just before asking.
    std::string path = AddNew("m.xml", MessageXml(cases[i].elements));
    store_.set_preferences(cases[i].preferences);
    EXPECT_EQ(store_.IsFilteredOut(path), cases[i].filtered);
  }
}

TEST_F(MessageStoreTest, CountingScanBuildsNewRecordsAndStampsTheDate) {
  // Seven entries in the new folder: a, b and e.XML count, c with its empty title and the
  // truncated d are logged, f is filtered once new_info is 0, and neither notes.txt nor the
  // directory folder.xml is read.
  AddNew("a.xml", MessageXml({{"title", "First"}, {"body", "b"}, {"urgent", "TRUE"},
                              {"bubbleshown", "YES"}, {"priority", "3"}}));
  std::string dated = AddNew("b.xml", MessageXml({{"title", "Second"}, {"date_received", "1/2/2003"},
                                                  {"bubbleshown", "true"}}));
  std::string untitled = AddNew("c.xml", MessageXml({{"title", ""}, {"body", "no title"}}));
  std::string broken = AddNew("d.xml", "<message><title>half");
  AddNew("e.XML", MessageXml({{"title", "Upper"}, {"date_received", ""}}));
  AddNew("f.xml", MessageXml({{"title", "Filtered"}, {"category", "1"}}));
  AddNew("notes.txt", MessageXml({{"title", "Not a message file"}}));
  fs::create_directory(store_.message_folder() + "/folder.xml");
  MessagePreferences preferences = AdmitEverything();
  preferences.new_info = 0;
  store_.set_preferences(preferences);

  // With false the count happens in place: the files stay in the message folder, as the later
  // reads of a.xml and b.xml there show.
  store_.ScanNewMessages(false);

  EXPECT_EQ(store_.new_count(), 3);
  ASSERT_EQ(store_.new_list().size(), 3u);
  const MessageRecord& first = store_.new_list()[0];
  EXPECT_EQ(first.title, "First");
  EXPECT_TRUE(first.urgent);
  EXPECT_TRUE(first.bubbleshown);
  EXPECT_EQ(first.priority, 3);
  EXPECT_EQ(first.date_received, "7/4/2004");
  EXPECT_FALSE(store_.new_list()[1].bubbleshown);  // only "yes" counts
  EXPECT_EQ(store_.new_list()[1].date_received, "1/2/2003");
  EXPECT_EQ(store_.new_list()[2].date_received, "7/4/2004");  // empty element filled
  EXPECT_EQ(store_.new_paths().size(), 5u);  // the untitled and broken ones are counted paths too
  EXPECT_THAT(log_, ElementsAre(HasSubstr("The file is :" + untitled),
                                HasSubstr("The file is :" + broken)));

  // The stamp is written into the files, once.
  EXPECT_EQ(ReadXmlText(store_.message_folder() + "/a.xml", "message/date_received"), "7/4/2004");
  // b keeps its own date: the stamp only fills a missing or empty date_received.
  EXPECT_THAT(ReadTextFile(dated), HasSubstr("<date_received>1/2/2003</date_received>"));
  // The truncated file is not rewritten by the stamp; its bytes stay exactly as written.
  EXPECT_EQ(ReadTextFile(broken), "<message><title>half");

  // Title and body match ignoring case (FIRST and B against First and b), while the date has to
  // match exactly.
  EXPECT_TRUE(store_.IsNewMessage("FIRST", "B", "7/4/2004"));
  EXPECT_FALSE(store_.IsNewMessage("First", "b", "7/5/2004"));
  store_.ScanNewMessages(false);  // a second count replaces the list
  EXPECT_EQ(store_.new_list().size(), 3u);
}

TEST_F(MessageStoreTest, ListingMovesExpiresFiltersAndKeepsBrokenFilesIntact) {
  // The new folder holds a good, a truncated and a wrong-root document; the read folder holds an
  // older new.xml, a live one, two expired, a filtered one and two without a usable title;
  // upgrades 0 makes category 2 filtered.
  AddNew("new.xml", MessageXml({{"title", "Fresh"}, {"body", "x"}}));
  std::string broken_bytes = "<message><title>being written";
  AddNew("broken.xml", broken_bytes);
  AddNew("other-root.xml", "<note><title>not a message</title></note>");
  AddRead("new.xml", MessageXml({{"title", "Older copy"}}));  // replaced by the move
  AddRead("old.xml", MessageXml({{"title", "Old"}, {"date_received", "1/1/2004"},
                                 {"date_expired", "7/5/2004"}}));
  // Expiring on today's date counts as expired and is deleted below, while old.xml, expiring the
  // next day, stays.
  AddRead("expired.xml", MessageXml({{"title", "Expired"}, {"date_expired", "7/4/2004"}}));
  AddRead("expired-filtered.xml",
          MessageXml({{"title", "Gone"}, {"category", "2"}, {"date_expired", "1/1/2000"}}));
  AddRead("filtered.xml", MessageXml({{"title", "Hidden"}, {"category", "2"}}));
  AddRead("untitled.xml", MessageXml({{"body", "no title element"}}));
  AddRead("empty-title.xml", MessageXml({{"title", ""}, {"date_received", "2/2/2002"}}));
  MessagePreferences preferences = AdmitEverything();
  preferences.upgrades = 0;
  store_.set_preferences(preferences);

  // One call moves every new file into the read folder, replacing same-named ones, deletes expired
  // files and lists what remains.
  store_.LoadMessageList();

  // New files moved, broken ones included, byte for byte.
  EXPECT_TRUE(ListMessageFiles(store_.message_folder()).empty());
  EXPECT_EQ(ReadTextFile(ReadPath("broken.xml")), broken_bytes);
  EXPECT_EQ(ReadXmlText(ReadPath("new.xml"), "message/title"), "Fresh");
  // Expired ones deleted whether filtered or not; the filtered one stays.
  EXPECT_FALSE(fs::exists(ReadPath("expired.xml")));
  EXPECT_FALSE(fs::exists(ReadPath("expired-filtered.xml")));
  EXPECT_TRUE(fs::exists(ReadPath("filtered.xml")));
  EXPECT_TRUE(fs::exists(ReadPath("untitled.xml")));

  // Only Fresh, moved in by this load, counts as new.
  EXPECT_EQ(store_.new_count(), 1);
  // Listed paths: broken, empty-title, new, old, other-root, untitled.
  EXPECT_EQ(store_.read_paths().size(), 6u);
  // Unparseable files are logged one by one before the two totals; the total of 6 counts paths,
  // not listed records.
  EXPECT_THAT(log_, ElementsAre(HasSubstr("broken.xml"), HasSubstr("other-root.xml"),
                                "6 - messages total", "1 - new messages total"));
  // Three are listed: empty-title.xml lists with an empty title, while untitled.xml, which has no
  // title element at all, stays unlisted.
  EXPECT_EQ(store_.read_count(), 3);
  EXPECT_THAT(ListedTitles(), ElementsAre("", "Fresh", "Old"));
  // Before any ordering, each id equals its record's position in read_list.
  for (size_t i = 0; i < store_.read_list().size(); ++i) {
    EXPECT_EQ(store_.read_list()[i].id, static_cast<int32_t>(i));
  }
  // Index 2 is Old, so read_list holds only the three listed records here, in file-name order.
  EXPECT_EQ(store_.read_list()[2].date_expired, "7/5/2004");
  EXPECT_EQ(ReadTextFile(ReadPath("broken.xml")), broken_bytes);
}

TEST_F(MessageStoreTest, ListedRecordCarriesEveryElementAsText) {
  // Text is entity-decoded with newlines kept; only the first title element is read, and launch3
  // takes the first text found under any launch3, skipping the empty one.
  AddRead("full.xml",
          MessageXml({{"title", "T &amp; &lt;b&gt;"}, {"body", "line1\nline2"},
                      {"date_received", "3/4/2004"}, {"date_expired", "1/1/2030"},
                      {"url", "http://example.test/a?b=1&amp;c=2"}, {"urltext", "More"},
                      {"category", "4"}, {"priority", "2"}, {"language", "en"}, {"locale", "US"},
                      {"machines", "1234"},
                      {"launch1", "<text>Run</text><app>%programfiles%\\x.exe</app><param1>-a</param1>"},
                      {"launch3", ""}, {"launch3", "<text>Third</text>"},  // the first text at the path
                      {"title", "A second title is not read"}}));
  store_.LoadMessageList();
  ASSERT_EQ(store_.read_list().size(), 1u);
  const MessageRecord& record = store_.read_list()[0];
  EXPECT_EQ(record.title, "T & <b>");
  EXPECT_EQ(record.body, "line1\nline2");
  EXPECT_EQ(record.url, "http://example.test/a?b=1&c=2");
  EXPECT_EQ(record.urltext, "More");
  EXPECT_EQ(record.category, "4");
  EXPECT_EQ(record.priority, 2);
  EXPECT_EQ(record.language, "en");
  EXPECT_EQ(record.locale, "US");
  EXPECT_EQ(record.machines, "1234");
  // launch[0] holds launch1: the array index is the element's number minus one.
  EXPECT_EQ(record.launch[0].app, "%programfiles%\\x.exe");
  EXPECT_EQ(record.launch[0].param1, "-a");
  // launch2 is absent, which yields empty text rather than a failure.
  EXPECT_EQ(record.launch[1].text, "");
  EXPECT_EQ(record.launch[2].text, "Third");
  EXPECT_TRUE(record.listed);
  EXPECT_TRUE(record.present);
}

TEST_F(MessageStoreTest, OrderPutsNewFirstThenNewestAndIdsFollowTheirRecords) {
  // b's dashed date does not parse and sorts last; c gets today's stamp; g repeats c apart from
  // case; h exists in both folders, so the move replaces the read copy.
  AddRead("a.xml", MessageXml({{"title", "Mid"}, {"date_received", "3/1/2004"}}));
  AddRead("b.xml", MessageXml({{"title", "Undated"}, {"date_received", "3-9-2004"}}));
  AddRead("c.xml", MessageXml({{"title", "Twin"}, {"body", "same"}}));  // stamped today
  AddRead("d.xml", MessageXml({{"title", "Newest"}, {"date_received", "6/30/2004"}}));
  AddRead("e.xml", MessageXml({{"title", "Tie 1"}, {"date_received", "1/5/2004"}}));
  AddRead("f.xml", MessageXml({{"title", "Tie 2"}, {"date_received", "1/5/2004"}}));
  AddNew("g.xml", MessageXml({{"title", "twin"}, {"body", "SAME"}}));
  AddRead("h.xml", MessageXml({{"title", "Fresh"}, {"date_received", "1/1/2001"}}));
  AddNew("h.xml", MessageXml({{"title", "Fresh"}, {"date_received", "1/1/2001"}}));

  store_.LoadMessageList();
  store_.OrderMessages();

  // Twin, twin and Fresh lead; the rest follow by received date, newest first, the two 1/5/2004
  // records keep file order, and the unparsed date ends the list.
  EXPECT_THAT(ListedTitles(), ElementsAre("Twin", "twin", "Fresh", "Newest", "Mid", "Tie 1",
                                          "Tie 2", "Undated"));
  std::vector<int32_t> ids;
  for (const MessageRecord& record : store_.read_list()) ids.push_back(record.id);
  std::vector<int32_t> sorted_ids = ids;
  std::sort(sorted_ids.begin(), sorted_ids.end());
  EXPECT_THAT(sorted_ids, ElementsAre(0, 1, 2, 3, 4, 5, 6, 7));  // unique
  // Ids are renumbered after sorting: had the load-time ids stayed, these three positions would
  // carry 2, 6 and 7.
  EXPECT_THAT(std::vector<int32_t>(ids.begin(), ids.begin() + 3), ElementsAre(0, 1, 2));

  // Deleting by id removes exactly the record that carries it, and its file.
  const MessageRecord& shown = store_.read_list()[5];
  std::string path = shown.path;
  store_.DeleteMessage(shown.id);
  EXPECT_FALSE(fs::exists(path));
  int present = 0;
  for (const MessageRecord& record : store_.read_list()) {
    if (record.present) ++present;
    EXPECT_EQ(record.present, record.path != path);
  }
  EXPECT_EQ(present, 7);
  store_.DeleteMessage(99);  // no such id: nothing happens
  // Eight files after the move, since h replaced its twin, minus the deleted one leaves seven; the
  // unknown id removed none.
  EXPECT_EQ(ListMessageFiles(store_.read_folder()).size(), 7u);
}

TEST_F(MessageStoreTest, EmptyFoldersGiveEmptyLists) {
  // With both folders empty, load and order find no files and leave every list and counter at
  // zero.
  store_.LoadMessageList();
  store_.OrderMessages();
  EXPECT_TRUE(store_.read_list().empty());
  EXPECT_TRUE(store_.new_list().empty());
  EXPECT_EQ(store_.read_count(), 0);
  EXPECT_EQ(store_.new_count(), 0);
}

TEST_F(MessageStoreTest, WriteBackLeavesAFileChangedSinceLoadingAlone) {
  std::string path = AddNew("m.xml", MessageXml({{"title", "t"}}));
  // The document's snapshot is taken here, before the rewrite below.
  MessageDocument document = MessageDocument::Load(path);
  // Another process rewrites the file after it was read.
  std::string producer = MessageXml({{"title", "t"}, {"body", "the producer's final text"}});
  std::ofstream(path, std::ios::binary | std::ios::trunc) << producer;
  // The stamp still yields the date in memory, but the write-back finds the file changed since
  // loading and leaves it, so MarkAnnounced reports false.
  EXPECT_EQ(document.StampDateReceived(July4th2004()), "7/4/2004");
  EXPECT_FALSE(document.MarkAnnounced());
  EXPECT_EQ(ReadTextFile(path), producer);

  // Loaded after the change, this document writes back; each MarkAnnounced appends another
  // bubbleshown element, two in all.
  MessageDocument fresh = MessageDocument::Load(path);
  EXPECT_TRUE(fresh.MarkAnnounced());
  EXPECT_TRUE(fresh.MarkAnnounced());
  EXPECT_EQ(platform::XmlDocument::Load(path).SelectAll("message/bubbleshown").size(), 2u);
}

TEST_F(MessageStoreTest, AnnouncingMarksWhatTheScanLoadedUnlessTheFileChangedSince) {
  // a gets stamped by the scan; b and c already carry dates, and c is already announced.
  const std::string stamped = AddNew("a.xml", MessageXml({{"title", "stamped by the scan"}}));
  const std::string replaced = AddNew("b.xml", MessageXml({{"title", "b"}, {"date_received", "1/1/2004"}}));
  AddNew("c.xml", MessageXml({{"title", "c"}, {"date_received", "1/1/2004"}, {"bubbleshown", "yes"}}));
  store_.ScanNewMessagesToAnnounce();
  ASSERT_EQ(store_.new_list().size(), 3u);
  EXPECT_FALSE(store_.new_list()[0].bubbleshown);
  EXPECT_TRUE(store_.new_list()[2].bubbleshown);
  // A producer replaces b after the scan read it.
  const std::string producer = MessageXml({{"title", "b, second version"}, {"date_received", "1/1/2004"}});
  std::ofstream(replaced, std::ios::binary | std::ios::trunc) << producer;

  EXPECT_TRUE(store_.MarkAnnounced(store_.new_list()[0].path));
  // b changed after the scan loaded it, so marking is refused and the producer's text survives.
  EXPECT_FALSE(store_.MarkAnnounced(store_.new_list()[1].path));
  const platform::XmlDocument first = platform::XmlDocument::Load(stamped);
  EXPECT_EQ(first.SelectFirst("message/date_received").Text(), "7/4/2004");
  EXPECT_EQ(first.SelectAll("message/bubbleshown").size(), 1u);
  EXPECT_EQ(ReadTextFile(replaced), producer);

  // Discarding drops the documents the scan kept; the rescan reads the current files: a marked,
  // b's new version unmarked, c as before.
  store_.DiscardNewList();
  store_.ScanNewMessagesToAnnounce();
  std::vector<bool> announced;
  for (const MessageRecord& record : store_.new_list()) announced.push_back(record.bubbleshown);
  EXPECT_THAT(announced, ElementsAre(true, false, true));
  // Without a document kept by the scan, the file is loaded to be marked.
  const MessageRecord second_version = store_.new_list()[1];
  store_.DiscardNewList();
  // Marking loads b's current version from disk and succeeds, adding exactly one bubbleshown.
  EXPECT_TRUE(store_.MarkAnnounced(second_version.path));
  EXPECT_EQ(platform::XmlDocument::Load(replaced).SelectAll("message/bubbleshown").size(), 1u);
}

TEST_F(MessageStoreTest, HostileAndHugeDocumentsNeitherCrashNorDisturbOthers) {
  AddRead("good.xml", MessageXml({{"title", "Good"}}));
  // A document declaring an external entity; the check at the end expects no title to contain the
  // referenced file's contents.
  AddRead("xxe.xml",
          "<?xml version=\"1.0\"?><!DOCTYPE message [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
          "<message><title>&x;</title></message>");
  // Nested entities: e expands to 16^4 = 65,536 copies of a's 16 characters, 1,048,576 characters,
  // and the title uses e eight times, about 8.4 million characters.
  AddRead("bomb.xml",
          "<?xml version=\"1.0\"?><!DOCTYPE message [<!ENTITY a \"aaaaaaaaaaaaaaaa\">"
          "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
          "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
          "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
          "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">]>"
          "<message><title>&e;&e;&e;&e;&e;&e;&e;&e;</title></message>");
  // An empty file, and a 12-byte one with three non-text bytes ahead of <message>.
  AddRead("empty.xml", "");
  AddRead("binary.xml", std::string("\0\xff\xfe<message>", 12));
  {
    // About 50 MB of well-formed text in many elements.
    std::ofstream huge(ReadPath("huge.xml"), std::ios::binary);
    huge << "<message><title>Huge</title><date_received>1/1/2004</date_received><body>";
    std::string line(1000, 'x');
    // 50,000 paragraphs of 1,000 characters plus 7 tag bytes each, about 50 MB.
    for (int i = 0; i < 50000; ++i) huge << "<p>" << line << "</p>";
    huge << "</body></message>";
  }
  store_.LoadMessageList();
  store_.OrderMessages();
  // Only the two parseable titled files are listed; Huge's size does not keep it out.
  EXPECT_THAT(ListedTitles(), ElementsAre("Good", "Huge"));
  // All six files remain: unreadable ones are left in place, not deleted.
  EXPECT_EQ(ListMessageFiles(store_.read_folder()).size(), 6u);
  for (const MessageRecord& record : store_.read_list()) {
    EXPECT_THAT(record.title, ::testing::Not(HasSubstr("root:")));
  }
}

TEST_F(MessageStoreTest, PreferencesComeFromTheOptInKey) {
  // With the key missing the defaults apply, among them a time_for_check of 7.
  EXPECT_EQ(ReadMessagePreferences().time_for_check, 7u);  // key missing

  platform::RegistryKey key = orn::testing::CreatedKey(platform::Hive::LocalMachine, kOptInKey);
  // A created key without values: each missing value reads as zero, not as its default.
  MessagePreferences missing_values = ReadMessagePreferences();
  EXPECT_EQ(missing_values.time_for_check, 0u);
  EXPECT_EQ(missing_values.fixes, 0u);

  key.SetDword("timeforcheck", 14);
  key.SetDword("NewInfo", 1);
  key.SetDword("Upgrades", 1);  // the preferences dialog's spelling
  key.SetDword("Fixes", 0x110);
  key.SetDword("HintsAndTips", 0);
  key.SetDword("Alerts", 0x1);
  MessagePreferences preferences = ReadMessagePreferences();
  EXPECT_EQ(preferences.time_for_check, 14u);
  EXPECT_EQ(preferences.new_info, 1u);
  EXPECT_EQ(preferences.upgrades, 1u);
  EXPECT_EQ(preferences.fixes, 0x110u);
  EXPECT_EQ(preferences.hints_and_tips, 0u);
  EXPECT_EQ(preferences.alerts, 0x1u);
}

}  // namespace
}  // namespace orn::store
