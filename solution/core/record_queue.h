// RecordQueue: a ring of fixed-size slots in one zero-filled block, each slot
// a 32-bit length followed by one record. Filled by the trace log and read
// by whoever the queue notifies; every call is guarded by the queue's lock.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace orn::solution {

class RecordQueue {
 public:
  // Answers of the operations; the numbers are the ones callers test.
  enum Status : int {
    kOk = 0,
    kNotCreated = 1,
    kAlreadyCreated = 2,
    kEmpty = 3,
    kZeroSize = 4,  // capacity or record size 0
    kNoMemory = 5,
    kFull = 6,
    kTooLong = 7,   // longer than a slot
  };
  // Told after every record put (the window message, event or thread that
  // the system's queue could wake); may be empty.
  using Notify = std::function<void()>;

  int CreateQueue(uint32_t capacity, uint32_t record_size, Notify notify = {});
  // Copies length bytes of the record into the next slot; a length of 0
  // means a whole slot.
  int PutRecord(const void* record, uint32_t length);
  // Copies the oldest record into buffer (room for a slot) and its length
  // into *length; removes it when remove is set.
  int GetRecord(void* buffer, bool remove, uint32_t* length);
  void ResetQueue();

  uint32_t count() const;
  uint32_t high_water_mark() const;
  bool full() const;
  // The length of the oldest record, 0 when empty.
  uint32_t NextLength() const;

 private:
  uint8_t* Slot(uint32_t index) { return block_.data() + static_cast<size_t>(index) * (record_size_ + 4); }
  const uint8_t* Slot(uint32_t index) const {
    return block_.data() + static_cast<size_t>(index) * (record_size_ + 4);
  }

  mutable std::mutex mutex_;
  std::vector<uint8_t> block_;
  uint32_t capacity_ = 0;
  uint32_t record_size_ = 0;
  uint32_t read_ = 0;
  uint32_t write_ = 0;
  uint32_t count_ = 0;
  uint32_t high_water_mark_ = 0;
  bool full_ = false;
  bool created_ = false;
  Notify notify_;
};

}  // namespace orn::solution
