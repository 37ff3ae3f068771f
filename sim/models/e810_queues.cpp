/*
 * Answers the queue and wake-up registers of one PF. Configure takes the queue count from the
 * machine entry, and Read works out the two allocation registers from that count and the PF number
 * each time. The remaining registers live in a sparse map, where an offset that was never written
 * reads 0. Read and Write return false for an offset they don't own, so a caller can try another
 * register block.
 */
#include "sim/models/e810_queues.h"

#include "sim/machine.h"

namespace sim::e810 {

namespace {

constexpr uint32_t kTxQueueAllocation = 0x1D2580;
constexpr uint32_t kRxQueueAllocation = 0x1D2500;
constexpr uint32_t kAllocationValid = 1u << 31;
constexpr uint32_t kRxContextBase = 0x280000;
constexpr uint32_t kRxContextEnd = kRxContextBase + 8 * 0x2000;
constexpr uint32_t kTxRxInitBase = 0x480000;
constexpr uint32_t kTxRxInitEnd = 0x482000;
constexpr uint32_t kWakeUpStatus = 0x9DB80;
constexpr uint32_t kPlainRegisters[] = {0xB8080, 0x9DC80, 0x9DEE4, 0x9DC00, 0x9DF00};
constexpr uint32_t kMaxTxQueues = 0x4000, kMaxRxQueues = 0x800;

bool Plain(uint32_t offset) {
  for (uint32_t r : kPlainRegisters)
    if (r == offset) return true;
  return (offset >= kRxContextBase && offset < kRxContextEnd) || (offset >= kTxRxInitBase && offset < kTxRxInitEnd);
}

// Gives 0, with the valid bit clear, when there are no queues or the range would pass the limit.
// PF 2 with 64 queues gets first 128 and last 191, which makes 0x80BF0080.
uint32_t Allocation(uint32_t pf, uint32_t count, uint32_t limit, uint32_t last_shift) {
  const uint32_t first = pf * count;
  if (count == 0 || first + count > limit) return 0;
  return kAllocationValid | ((first + count - 1) << last_shift) | first;
}

}  // namespace

bool QueueRegisters::Configure(const nlohmann::json &entry, std::string *error) {
  if (!entry.is_object() || !entry.contains("queues")) return true;
  uint64_t n = 0;
  if (!JsonToNumber(entry["queues"], &n) || n > 256) {
    if (error) *error = "e810: \"queues\" must be a number from 0 to 256";
    return false;
  }
  queues_ = static_cast<uint32_t>(n);
  return true;
}

bool QueueRegisters::Read(uint32_t offset, uint32_t *value) const {
  if (offset == kTxQueueAllocation) {
    *value = Allocation(pf_, queues_, kMaxTxQueues, 16);
    return true;
  }
  if (offset == kRxQueueAllocation) {
    *value = Allocation(pf_, queues_, kMaxRxQueues, 16);
    return true;
  }
  if (offset != kWakeUpStatus && !Plain(offset)) return false;
  auto it = values_.find(offset);
  *value = it == values_.end() ? 0 : it->second;
  return true;
}

bool QueueRegisters::Write(uint32_t offset, uint32_t value) {
  if (offset == kTxQueueAllocation || offset == kRxQueueAllocation) return true;  // the firmware's to set
  if (offset == kWakeUpStatus) {
    // Clears the bits written as 1 and keeps the others, so this register can't go through the
    // plain store below.
    values_[offset] &= ~value;
    return true;
  }
  if (!Plain(offset)) return false;
  values_[offset] = value;
  return true;
}

// Drops only the stored values. The queue count is configuration and survives, so the allocation
// registers read the same afterwards.
void QueueRegisters::Reset() { values_.clear(); }

}  // namespace sim::e810
