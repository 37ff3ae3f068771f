/*
 * Keeps one function's queue registers in a sparse map and moves frames by DMA while a doorbell
 * write is being handled. Write passes the new tail to Transmit, which walks the ring from its
 * saved head, gathers buffers until the end-of-packet bit and, with MAC loopback on, hands the
 * frame to Deliver. Deliver reads the receive context, tail and enable bit back from the same map,
 * so the driver must have set these before the doorbell or the frame is dropped. Heads and
 * half-gathered frames persist between doorbells until Reset.
 */
#include "sim/models/e810/e810_queues.h"

#include <algorithm>

#include "sim/machine.h"
#include "sim/models/e810/e810_link.h"
#include "sim/models/e810/e810_sched.h"

namespace sim::e810 {

namespace {

constexpr uint32_t kTxQueueAllocation = 0x1D2580;
constexpr uint32_t kRxQueueAllocation = 0x1D2500;
constexpr uint32_t kAllocationValid = 1u << 31;
constexpr uint32_t kRxContextBase = 0x280000;
constexpr uint32_t kRxContextStride = 0x2000;
constexpr uint32_t kRxContextEnd = kRxContextBase + 8 * kRxContextStride;
constexpr uint32_t kRxTailBase = 0x290000;
constexpr uint32_t kRxControlBase = 0x120000;
constexpr uint32_t kTxDoorbellBase = 0x2C0000;
constexpr uint32_t kQueueRegisters = 2048;  // queues with tail, control and doorbell registers
constexpr uint32_t kRxEnableRequest = 1u << 0;
constexpr uint32_t kRxEnabled = 1u << 2;
constexpr uint32_t kTxRxInitBase = 0x480000;
constexpr uint32_t kTxRxInitEnd = 0x482000;
constexpr uint32_t kWakeUpStatus = 0x9DB80;
constexpr uint32_t kPlainRegisters[] = {0xB8080, 0x9DC80, 0x9DEE4, 0x9DC00, 0x9DF00};
constexpr uint32_t kMaxTxQueues = 0x4000, kMaxRxQueues = 0x800;

// Descriptors.
constexpr uint32_t kTxDescBytes = 16;
constexpr uint64_t kTxTypeMask = 0xF;
constexpr uint64_t kTxTypeData = 0x0;
constexpr uint64_t kTxTypeDone = 0xF;
constexpr uint64_t kTxEndOfPacket = 1ull << 4;
constexpr uint32_t kTxSizeShift = 50;
constexpr uint16_t kRxStatusDone = 1u << 0;
constexpr uint16_t kRxStatusEndOfPacket = 1u << 1;
constexpr size_t kMaxGatheredFrame = 16384;  // a longer gathered frame is dropped

bool InRange(uint32_t offset, uint32_t base) { return offset >= base && offset < base + 4 * kQueueRegisters; }

bool Plain(uint32_t offset) {
  for (uint32_t r : kPlainRegisters)
    if (r == offset) return true;
  return (offset >= kRxContextBase && offset < kRxContextEnd) || (offset >= kTxRxInitBase && offset < kTxRxInitEnd) ||
         InRange(offset, kRxTailBase);
}

// Returns 0, with the valid bit clear, when the PF gets no queues or its range would pass the
// limit. PF 1 with 64 queues and a shift of 16 gets 64 to 127, which reads as 0x807F0040.
uint32_t Allocation(uint32_t pf, uint32_t count, uint32_t limit, uint32_t last_shift) {
  const uint32_t first = pf * count;
  if (count == 0 || first + count > limit) return 0;
  return kAllocationValid | ((first + count - 1) << last_shift) | first;
}

uint64_t Le64(const uint8_t *p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

// An entry without the key keeps the default of 64 and succeeds; a bad number leaves queues_ as it
// was.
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

// An offset never written reads as 0 and gains no map entry, which is why Reset only has to clear
// the map.
uint32_t QueueRegisters::Value(uint32_t offset) const {
  auto it = values_.find(offset);
  return it == values_.end() ? 0 : it->second;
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
  if (InRange(offset, kRxControlBase)) {
    const uint32_t v = Value(offset);
    *value = (v & kRxEnableRequest) ? (v | kRxEnabled) : (v & ~kRxEnabled);
    return true;
  }
  if (InRange(offset, kTxDoorbellBase)) {
    *value = 0;  // write-only
    return true;
  }
  if (offset != kWakeUpStatus && !Plain(offset)) return false;
  *value = Value(offset);
  return true;
}

bool QueueRegisters::Write(uint32_t offset, uint32_t value) {
  if (offset == kTxQueueAllocation || offset == kRxQueueAllocation) return true;  // the firmware's to set
  if (offset == kWakeUpStatus) {
    values_[offset] &= ~value;
    return true;
  }
  if (InRange(offset, kRxControlBase)) {
    const uint32_t queue = (offset - kRxControlBase) / 4;
    // Taken before the store below, because the head is loaded only when the request goes from 0
    // to 1; writing 1 again leaves a running queue's head alone.
    const bool was = (Value(offset) & kRxEnableRequest) != 0;
    // Only the request bit is stored. Read derives the enabled bit from it, so the two cannot
    // disagree.
    values_[offset] = value & kRxEnableRequest;
    // Enabling starts the queue at the head its context names.
    if (!was && (value & kRxEnableRequest)) rx_head_[queue] = static_cast<uint32_t>(RxContextBits(queue, 0, 13));
    return true;
  }
  if (InRange(offset, kTxDoorbellBase)) {
    Transmit((offset - kTxDoorbellBase) / 4, value);
    return true;
  }
  if (!Plain(offset)) return false;
  values_[offset] = value;
  return true;
}

void QueueRegisters::Reset() {
  values_.clear();
  tx_head_.clear();
  tx_teid_.clear();
  rx_head_.clear();
  pending_.clear();
}

uint64_t QueueRegisters::RxContextBits(uint32_t queue, uint32_t lsb, uint32_t width) const {
  uint64_t v = 0;
  for (uint32_t b = 0; b < width; ++b) {
    const uint32_t pos = lsb + b;
    // A queue's context dwords lie 0x2000 apart, and a field may span several of them: the length
    // at bits 89 to 101 starts at bit 25 of dword 2 and ends at bit 5 of dword 3.
    const uint32_t dword = Value(kRxContextBase + (pos / 32) * kRxContextStride + queue * 4);
    v |= static_cast<uint64_t>((dword >> (pos % 32)) & 1) << b;
  }
  return v;
}

void QueueRegisters::Transmit(uint32_t queue, uint32_t tail) {
  if (!wiring_.scheduler || !wiring_.iommu) return;
  const auto &queues = wiring_.scheduler->tx_queues();
  auto it = queues.find(queue);
  if (it == queues.end() || it->second.function != wiring_.function) {
    ++Extra("tx_doorbell_ignored");
    return;
  }
  const std::vector<uint8_t> &ctx = it->second.context;
  // The low 57 bits count units of 128 bytes, so the shift by 7 gives the ring's byte address.
  const uint64_t base = (Le64(ctx.data()) & ((1ull << 57) - 1)) << 7;
  const uint32_t length = (ctx[8] | (ctx[9] << 8)) & 0x1FFF;
  // The head wraps at length, so it could never equal a tail beyond the ring and the loop below
  // would not end.
  if (length == 0 || tail >= length) {
    ++Extra("tx_doorbell_ignored");
    return;
  }
  if (tx_teid_[queue] != it->second.teid) {  // a queue enabled anew starts at its ring's start
    tx_teid_[queue] = it->second.teid;
    tx_head_[queue] = 0;
    // Drops buffers gathered from the old ring, which would otherwise be put in front of the new
    // ring's first frame.
    pending_.erase(queue);
  }
  // A reference into the map, so progress survives an early return: after a failed descriptor read
  // the next doorbell resumes at that descriptor.
  uint32_t &head = tx_head_[queue];
  while (head != tail) {
    uint8_t desc[kTxDescBytes];
    const uint64_t at = base + static_cast<uint64_t>(head) * kTxDescBytes;
    if (!wiring_.iommu->DmaRead(at, desc, sizeof desc)) return;  // the test's IOMMU reports it
    const uint64_t address = Le64(desc);
    uint64_t qword = Le64(desc + 8);
    if ((qword & kTxTypeMask) == kTxTypeData) {
      const uint32_t size = static_cast<uint32_t>(qword >> kTxSizeShift);
      std::vector<uint8_t> &frame = pending_[queue];
      const size_t old = frame.size();
      frame.resize(old + size);
      if (size && !wiring_.iommu->DmaRead(address, frame.data() + old, size)) return;
      if (qword & kTxEndOfPacket) {
        // Moved out first, since frame refers to the map entry that the erase destroys.
        std::vector<uint8_t> done = std::move(frame);
        pending_.erase(queue);
        if (done.size() > kMaxGatheredFrame) {
          ++Extra("tx_oversize");
        } else {
          ++Extra("tx_packets");
          const LinkFirmware *link = wiring_.link;
          if (link && link->port(wiring_.function).mac_loopback) Deliver(queue, done);
        }
      }
    }
    // Reached for other descriptor types and for oversized frames as well, so they complete too.
    // Only the second qword is written back; the buffer address stays.
    qword = (qword & ~kTxTypeMask) | kTxTypeDone;
    for (int i = 0; i < 8; ++i) desc[8 + i] = static_cast<uint8_t>(qword >> (8 * i));
    wiring_.iommu->DmaWrite(at + 8, desc + 8, 8);
    head = (head + 1) % length;
  }
}

void QueueRegisters::Deliver(uint32_t queue, const std::vector<uint8_t> &frame) {
  // Transmit queue numbers can run past the 2048 queues that have receive registers, so the bound
  // comes before the register lookup.
  if (queue >= kQueueRegisters || !(Value(kRxControlBase + 4 * queue) & kRxEnableRequest)) {
    ++Extra("rx_dropped");
    return;
  }
  const uint64_t base = RxContextBits(queue, 32, 57) << 7;
  const uint32_t length = static_cast<uint32_t>(RxContextBits(queue, 89, 13));
  const uint32_t buffer = static_cast<uint32_t>(RxContextBits(queue, 102, 7)) * 128;
  const uint32_t desc_bytes = RxContextBits(queue, 116, 1) ? 32 : 16;
  const uint32_t tail = Value(kRxTailBase + 4 * queue);
  uint32_t &head = rx_head_[queue];
  if (length == 0 || buffer == 0 || tail >= length) {
    ++Extra("rx_dropped");
    return;
  }
  // The frame needs enough free descriptors (from the head up to the tail).
  const uint32_t free = (tail + length - head) % length;
  // Rounds up, and counts an empty frame as one byte so that it still uses a descriptor: 3000
  // bytes in 2048-byte buffers need 2. With head 510, tail 2 and length 512, free is 4; head equal
  // to tail means none.
  const uint32_t needed = static_cast<uint32_t>((std::max<size_t>(frame.size(), 1) + buffer - 1) / buffer);
  // Tested before any DMA, so a frame too long for the free descriptors leaves the ring untouched.
  if (needed > free) {
    ++Extra("rx_dropped");
    return;
  }
  size_t done = 0;
  for (uint32_t i = 0; i < needed; ++i) {
    const uint64_t at = base + static_cast<uint64_t>(head) * desc_bytes;
    uint8_t desc[8];
    if (!wiring_.iommu->DmaRead(at, desc, sizeof desc)) return;
    const size_t piece = std::min<size_t>(buffer, frame.size() - done);
    // The data goes out before the status, so the done bit is not written ahead of the bytes it
    // announces.
    if (piece && !wiring_.iommu->DmaWrite(Le64(desc), frame.data() + done, piece)) return;
    done += piece;
    const uint16_t status = static_cast<uint16_t>(kRxStatusDone | (i + 1 == needed ? kRxStatusEndOfPacket : 0));
    // Lands at descriptor byte 8, so wb[0] and wb[1] are the status and wb[4] and wb[5] the byte
    // count.
    uint8_t wb[8] = {static_cast<uint8_t>(status), static_cast<uint8_t>(status >> 8), 0, 0,
                     static_cast<uint8_t>(piece),  static_cast<uint8_t>(piece >> 8),  0, 0};
    wiring_.iommu->DmaWrite(at + 8, wb, sizeof wb);
    head = (head + 1) % length;
  }
  ++Extra("rx_packets");
}

}  // namespace sim::e810
