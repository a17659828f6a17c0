#include "pollingengine/core/id_list.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/files.h"
#include "platform/testing/sandbox.h"

namespace orn::engine {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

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

TEST(IdListTest, SerialisesInInsertionOrderAndRoundTrips) {
  IdList list;
  list.Set("b", "2005-01-31");
  list.Set("a", "2004-12-31");
  list.Set("b", "2006-01-01");
  EXPECT_EQ(list.Serialise(), "b|2006-01-01\r\na|2004-12-31\r\n");
  EXPECT_EQ(IdList::Parse(list.Serialise()).entries(), list.entries());
}

TEST(IdListTest, ExpirationsTheFileCannotHoldAreMadeSafe) {
  IdList list;
  list.Set("a", "");
  list.Set("b", "x|y\r\n");
  list.Set("c", "z");
  IdList back = IdList::Parse(list.Serialise());
  EXPECT_EQ(back.size(), 3u);
  EXPECT_EQ(*back.Expiration("c"), "z");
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
  platform::WriteFileAtomically(path, "");
  EXPECT_FALSE(LoadMap(path, &list, nullptr));  // empty
  list.Set("A", "1");
  SaveMap(path, list);
  std::string bytes;
  platform::ReadWholeFile(path, &bytes);
  EXPECT_EQ(bytes, "A|1\r\n");
  IdList loaded;
  EXPECT_TRUE(LoadMap(path, &loaded, nullptr));
  EXPECT_EQ(loaded.entries(), list.entries());
}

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
