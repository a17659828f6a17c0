/*
 * Checks RecordQueue, a fixed block of slots used as a first-in first-out queue of records. The
 * tests cover the creation rules, the status code each call returns, and wrap-around when records
 * are taken and put across the end of the block.
 */
#include "solution/core/record_queue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace orn::solution {
namespace {

TEST(RecordQueueTest, CreationRefusesEmptySizesAndASecondQueue) {
  RecordQueue queue;
  uint32_t length = 0;
  char buffer[8];
  EXPECT_EQ(queue.PutRecord("x", 1), RecordQueue::kNotCreated);
  EXPECT_EQ(queue.GetRecord(buffer, true, &length), RecordQueue::kNotCreated);
  // CreateQueue takes the slot count first and the slot size second, and refuses zero for either.
  EXPECT_EQ(queue.CreateQueue(0, 8), RecordQueue::kZeroSize);
  EXPECT_EQ(queue.CreateQueue(3, 0), RecordQueue::kZeroSize);
  EXPECT_EQ(queue.CreateQueue(3, 8), RecordQueue::kOk);
  EXPECT_EQ(queue.CreateQueue(3, 8), RecordQueue::kAlreadyCreated);
}

TEST(RecordQueueTest, RecordsComeOutInOrderAcrossTheEndOfTheBlock) {
  RecordQueue queue;
  int notices = 0;
  // Three slots of eight bytes each. The callback runs once for each accepted put: three times
  // here, and not for the refused one.
  ASSERT_EQ(queue.CreateQueue(3, 8, [&] { ++notices; }), RecordQueue::kOk);
  char buffer[8];
  uint32_t length = 0;
  EXPECT_EQ(queue.GetRecord(buffer, true, &length), RecordQueue::kEmpty);
  // Nine bytes exceed the eight-byte slot.
  EXPECT_EQ(queue.PutRecord("123456789", 9), RecordQueue::kTooLong);

  for (const char* text : {"aa", "bbb", "c"}) ASSERT_EQ(queue.PutRecord(text, std::strlen(text)), RecordQueue::kOk);
  EXPECT_TRUE(queue.full());
  EXPECT_EQ(queue.PutRecord("d", 1), RecordQueue::kFull);
  EXPECT_EQ(notices, 3);

  EXPECT_EQ(queue.NextLength(), 2u);
  // Passing false reads the oldest record without removing it, so the next call returns the same
  // record.
  ASSERT_EQ(queue.GetRecord(buffer, false, &length), RecordQueue::kOk);  // a peek keeps it
  EXPECT_EQ(std::string(buffer, length), "aa");
  ASSERT_EQ(queue.GetRecord(buffer, true, &length), RecordQueue::kOk);
  EXPECT_FALSE(queue.full());
  const char whole[8] = "eeee";
  // A length of zero stores a whole eight-byte slot, which is why the source array is eight bytes
  // long. It takes the slot freed by the take above, so the write position wraps to the start of
  // the block.
  ASSERT_EQ(queue.PutRecord(whole, 0), RecordQueue::kOk);  // 0: a whole slot
  for (const char* expected : {"bbb", "c"}) {
    ASSERT_EQ(queue.GetRecord(buffer, true, &length), RecordQueue::kOk);
    EXPECT_EQ(std::string(buffer, length), expected);
  }
  ASSERT_EQ(queue.GetRecord(buffer, true, &length), RecordQueue::kOk);
  EXPECT_EQ(length, 8u);
  EXPECT_EQ(std::string(buffer, 4), "eeee");
  // The high-water mark keeps the largest count reached, three, even after the queue is emptied.
  EXPECT_EQ(queue.high_water_mark(), 3u);
  EXPECT_EQ(queue.count(), 0u);
}

}  // namespace
}  // namespace orn::solution
