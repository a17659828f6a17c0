/*
 * Keeps the records in one block of capacity slots, each record_size + 4 bytes: a 4-byte length,
 * then the record, padded with zeros. PutRecord writes at write_ and GetRecord reads at read_,
 * both wrapping modulo capacity_; count_ and full_ tell an empty ring from a full one, since read_
 * equals write_ in both. CreateQueue must succeed first: until then PutRecord, GetRecord and
 * NextLength answer kNotCreated or 0.
 */
#include "solution/core/record_queue.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace orn::solution {

int RecordQueue::CreateQueue(uint32_t capacity, uint32_t record_size, Notify notify) {
  std::lock_guard lock(mutex_);
  if (created_) return kAlreadyCreated;
  if (capacity == 0 || record_size == 0) return kZeroSize;
  try {
    // The sizes are widened to size_t before multiplying; capacity 10 with record size 100 makes
    // 1040 bytes.
    block_.assign(static_cast<size_t>(capacity) * (static_cast<size_t>(record_size) + 4), 0);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  capacity_ = capacity;
  record_size_ = record_size;
  read_ = write_ = count_ = high_water_mark_ = 0;
  full_ = false;
  notify_ = std::move(notify);
  created_ = true;
  return kOk;
}

int RecordQueue::PutRecord(const void* record, uint32_t length) {
  // The callback is copied under the lock and called after it is released, so a callback that
  // calls back into the queue does not wait on the held lock.
  Notify notify;
  {
    std::lock_guard lock(mutex_);
    if (!created_) return kNotCreated;
    if (full_) return kFull;
    // With 0, record_size_ bytes are copied from record.
    if (length == 0) length = record_size_;
    if (length > record_size_) return kTooLong;
    uint8_t* slot = Slot(write_);
    // Clearing the whole slot first leaves zeros, not an older record's bytes, behind a shorter
    // record.
    std::memset(slot, 0, record_size_ + 4);
    std::memcpy(slot, &length, 4);
    std::memcpy(slot + 4, record, length);
    write_ = (write_ + 1) % capacity_;
    ++count_;
    if (count_ > high_water_mark_) high_water_mark_ = count_;
    if (count_ == capacity_) full_ = true;
    notify = notify_;
  }
  if (notify) notify();
  return kOk;
}

int RecordQueue::GetRecord(void* buffer, bool remove, uint32_t* length) {
  std::lock_guard lock(mutex_);
  if (!created_) return kNotCreated;
  if (count_ == 0) return kEmpty;
  const uint8_t* slot = Slot(read_);
  uint32_t stored = 0;
  std::memcpy(&stored, slot, 4);
  std::memcpy(buffer, slot + 4, stored);
  if (length) *length = stored;
  if (remove) {
    // Taking one record out always frees a slot, so the ring is no longer full.
    read_ = (read_ + 1) % capacity_;
    --count_;
    full_ = false;
  }
  return kOk;
}

void RecordQueue::ResetQueue() {
  std::lock_guard lock(mutex_);
  // Capacity, record size, the callback and the high water mark stay as they were; only the
  // contents and positions start over.
  std::fill(block_.begin(), block_.end(), 0);
  read_ = write_ = count_ = 0;
  full_ = false;
}

uint32_t RecordQueue::count() const {
  std::lock_guard lock(mutex_);
  return count_;
}

uint32_t RecordQueue::high_water_mark() const {
  std::lock_guard lock(mutex_);
  return high_water_mark_;
}

bool RecordQueue::full() const {
  std::lock_guard lock(mutex_);
  return full_;
}

uint32_t RecordQueue::NextLength() const {
  std::lock_guard lock(mutex_);
  if (!created_ || count_ == 0) return 0;
  uint32_t stored = 0;
  std::memcpy(&stored, Slot(read_), 4);
  return stored;
}

}  // namespace orn::solution
