/*
 * Tests IdList, a map from id to expiration kept as text of id|expiration pairs each ended by
 * CRLF, and the LoadMap, SaveMap and RecordInJournal functions that read, save and journal it.
 * Parsing, serialising, storable values and plain file loading are checked by value. One test
 * plants links, a pipe and folders in a folder other accounts can write, and checks that neither
 * the list nor its journal is read from or written through them. A last test checks that a hundred
 * thousand entries parse, look up case-sensitively and serialise back unchanged.
 */
#include "pollingengine/core/id_list.h"

#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>

#include <filesystem>

#include "platform/files.h"
#include "platform/testing/other_account.h"
#include "platform/testing/sandbox.h"

namespace orn::engine {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// The cases show the text split at every '|', CR and LF, with empty pieces dropped and the rest
// taken two at a time as id then expiration. A trailing odd piece is discarded: "A|1\r\nB" gives
// only A with 1. Arbitrary bytes in an id are kept as they are.
TEST(IdListTest, ParsesPairsSplitAtEveryDelimiter) {
  struct Case {
    std::string text;
    Entries expected;
  } cases[] = {
      {"A|2004-12-31\r\nB|2005-01-31\r\n", {{"A", "2004-12-31"}, {"B", "2005-01-31"}}},
      {"A", {}},                                      // an id without expiration ends the reading
      {"A|1\r\nB", {{"A", "1"}}},
      {"A|1\r\nA|2\r\n", {{"A", "2"}}},               // the last expiration wins
      {"A\r\n1\n\nB|||2", {{"A", "1"}, {"B", "2"}}},  // pieces, not lines
      {"\x01\xff|garbage\r\n\r\n", {{"\x01\xff", "garbage"}}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(IdList::Parse(c.text).entries(), c.expected) << c.text;
}

// Setting b again keeps its first place but takes the new expiration, so the output follows first
// insertion. Parsing the serialised text gives back the same entries.
TEST(IdListTest, SerialisesInInsertionOrderAndRoundTrips) {
  IdList list;
  list.Set("b", "2005-01-31");
  list.Set("a", "2004-12-31");
  list.Set("b", "2006-01-01");
  EXPECT_EQ(list.Serialise(), "b|2006-01-01\r\na|2004-12-31\r\n");
  EXPECT_EQ(IdList::Parse(list.Serialise()).entries(), list.entries());
}

// An empty expiration, or one holding '|' or CRLF, would shift the id/expiration pairing when read
// back. The test requires all three ids to survive a round trip and c to keep z, without fixing
// what is written for the other two.
TEST(IdListTest, ExpirationsTheFileCannotHoldAreMadeSafe) {
  IdList list;
  list.Set("a", "");
  list.Set("b", "x|y\r\n");
  list.Set("c", "z");
  IdList back = IdList::Parse(list.Serialise());
  EXPECT_EQ(back.size(), 3u);
  EXPECT_EQ(*back.Expiration("c"), "z");
  // An id with '|' or an empty id cannot be written as a single piece, so CanStore rejects both.
  EXPECT_FALSE(IdList::CanStore("a|b"));
  EXPECT_FALSE(IdList::CanStore(""));
  EXPECT_TRUE(IdList::CanStore("msg-1"));
}

TEST(IdListTest, LoadAndSaveTheFile) {
  orn::testing::Sandbox sandbox;
  std::string path = sandbox.Path("msghistory");
  IdList list;
  EXPECT_FALSE(LoadMap(path, &list, nullptr));  // first run: no file
  EXPECT_FALSE(LoadMap("", &list, nullptr));    // no data folder
  // Creates the file with no content so the next call tests the empty case rather than the missing
  // one.
  platform::WriteFileAtomically(path, "");
  EXPECT_FALSE(LoadMap(path, &list, nullptr));  // empty
  list.Set("A", "1");
  SaveMap(path, list);
  std::string bytes;
  platform::ReadWholeFile(path, &bytes);
  // SaveMap writes exactly the serialised text, with the CRLF after the last pair.
  EXPECT_EQ(bytes, "A|1\r\n");
  IdList loaded;
  EXPECT_TRUE(LoadMap(path, &loaded, nullptr));
  EXPECT_EQ(loaded.entries(), list.entries());
}

// The list and its journal lie in a folder that other accounts may write:
// nothing planted at either name is read from, written through, or lends the
// saved list its permissions (a link to a set-id program) or its bytes (a
// link to a file only root may read).
TEST(IdListTest, WhatAnotherAccountPlantsAtTheListOrItsJournalIsNeitherReadNorWrittenThrough) {
  namespace fs = std::filesystem;
  using orn::testing::HostileForm;
  // The test must act as a second account; a non-empty reason from WhyNotAsOtherAccount is printed
  // by the assertion when that is not possible.
  const std::string why_not = orn::testing::WhyNotAsOtherAccount();
  ASSERT_TRUE(why_not.empty()) << why_not;
  orn::testing::Sandbox sandbox;
  const std::string victim = sandbox.Path("victim");
  // profile is the folder other accounts may write, which the comment above describes.
  const std::string profile = orn::testing::MakeSharedFolder(sandbox.root(), "profile");
  int round = 0;
  // Every form is tried at both names, four forms by two names, and each round uses a new list
  // name, msghistory1 to msghistory8, so nothing from an earlier round is in the way.
  for (HostileForm form : {HostileForm::SymbolicLink, HostileForm::HardLink, HostileForm::NamedPipe,
                           HostileForm::Folder}) {
    for (const char* planted : {"journal", "list"}) {
      SCOPED_TRACE(std::string(ToString(form)) + " at the " + planted);
      // The victim is rewritten and given mode 04755 every round, so its bytes and mode can be
      // compared after the save.
      std::ofstream(victim, std::ios::binary) << "secret|1\r\n";
      fs::permissions(victim, fs::perms(04755));
      const std::string path = profile + "/msghistory" + std::to_string(++round);
      const std::string target = std::string(planted) == "journal" ? IdJournalPath(path) : path;
      ASSERT_TRUE(orn::testing::PlantHostileForm(form, target, victim));
      IdList list;
      // The result of LoadMap is ignored; what matters is that the victim's secret entry never
      // reaches the list.
      LoadMap(path, &list, nullptr);
      EXPECT_FALSE(list.Contains("secret"));
      RecordInJournal(path, "mine", "2");
      list.Set("A", "1");
      // RecordInJournal runs before the save so the planted journal name is also written to in
      // this round.
      const platform::FileStatus saved = SaveMap(path, list);
      // A folder planted at either name may make the save fail, so success is only required for
      // the other forms.
      if (form != HostileForm::Folder) {
        EXPECT_TRUE(saved.ok()) << saved.message;
      }
      // Only a folder sitting at the list name itself prevents the list file from existing, so the
      // file checks are skipped in that one case.
      if (form != HostileForm::Folder || target != path) {
        std::string bytes;
        ASSERT_TRUE(platform::ReadWholeFile(path, &bytes).ok());
        EXPECT_EQ(bytes, "A|1\r\n");
        // Mode 0644 rather than the victim's 04755 shows the list is a file of its own and not a
        // write through a planted link.
        EXPECT_EQ(fs::status(path).permissions(), fs::perms(0644));
      }
      std::string victim_bytes;
      // The victim must keep both its bytes and its set-id mode whatever was planted.
      ASSERT_TRUE(platform::ReadWholeFile(victim, &victim_bytes).ok());
      EXPECT_EQ(victim_bytes, "secret|1\r\n");
      EXPECT_EQ(fs::status(victim).permissions(), fs::perms(04755));
      fs::remove(victim);
    }
  }
}

// One hundred thousand generated pairs: Contains must find the last id and reject it in another
// case, and serialising must give the input text back byte for byte.
TEST(IdListTest, ManyEntriesLookUpFast) {
  std::string text;
  for (int i = 0; i < 100000; ++i) text += "id" + std::to_string(i) + "|exp\r\n";
  IdList list = IdList::Parse(text);
  ASSERT_EQ(list.size(), 100000u);
  EXPECT_TRUE(list.Contains("id99999"));
  EXPECT_FALSE(list.Contains("ID99999"));  // case-sensitive
  EXPECT_EQ(list.Serialise(), text);
}

}  // namespace
}  // namespace orn::engine
