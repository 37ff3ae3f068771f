#include "sim/models/tengig/tengig_stats.h"

namespace sim::tengig {

namespace {

// Where the counters sit: contiguous blocks, and the per-queue counters
// spread over the queue register sets.
struct Block {
  uint32_t first, last;  // inclusive
  uint32_t stride;
};

// clang-format off
constexpr Block kBlocks[] = {
    {0x3240, 0x325C, 4},  // per-class receive flow-control counters
    {0x3F00, 0x3FFC, 4},  // flow-control and per-class receive counters
    {0x4000, 0x4124, 4},  // the MAC's general counters
    {0x4140, 0x417C, 4},  // per-class transmit flow-control counters
    {0x41A4, 0x41A8, 4},
    {0xCF00, 0xCF9C, 4},  // the older parts' per-class counters
    {0x1030, 0x1030 + 15 * 0x40, 0x40},  // per queue: received packets
    {0x1034, 0x1034 + 15 * 0x40, 0x40},  // per queue: received bytes
    {0x1038, 0x1038 + 15 * 0x40, 0x40},  // per queue: received bytes, high half
    {0x1430, 0x1430 + 15 * 0x40, 0x40},  // per queue: received drops
    {0x6030, 0x6030 + 15 * 0x40, 0x40},  // per queue: transmitted packets
    {0x6034, 0x6034 + 15 * 0x40, 0x40},  // per queue: the older parts' receive drops
    {0x8700, 0x8700 + 15 * 8, 8},        // per queue: transmitted bytes
    {0x8704, 0x8704 + 15 * 8, 8},        // per queue: transmitted bytes, high half
};
// clang-format on

}  // namespace

bool StatisticsCounters::Claims(uint32_t offset) {
  for (const Block &b : kBlocks)
    if (offset >= b.first && offset <= b.last && (offset - b.first) % b.stride == 0) return true;
  return false;
}

uint32_t StatisticsCounters::Read(uint32_t offset) {
  auto it = counts_.find(offset);
  if (it == counts_.end()) return 0;
  const uint32_t value = it->second;
  counts_.erase(it);
  return value;
}

uint32_t StatisticsCounters::Peek(uint32_t offset) const {
  auto it = counts_.find(offset);
  return it == counts_.end() ? 0 : it->second;
}

void StatisticsCounters::Add(uint32_t offset, uint32_t count) { counts_[offset] += count; }

}  // namespace sim::tengig
