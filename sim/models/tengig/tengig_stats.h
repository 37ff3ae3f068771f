// The statistics counters of one simulated 10-gigabit port: 32-bit registers
// that count on their own and clear when software reads them. Nothing on the
// bench carries packets, so tests add what a port would have counted.
#pragma once

#include <cstdint>
#include <map>

namespace sim::tengig {

class StatisticsCounters {
 public:
  // Whether a register offset is one of the port's counters.
  static bool Claims(uint32_t offset);
  // The count so far; the counter starts again from zero.
  uint32_t Read(uint32_t offset);
  // The bench's look at a count, which leaves it standing.
  uint32_t Peek(uint32_t offset) const;
  // What the port counted since; a counter wraps at 32 bits as the hardware's does.
  void Add(uint32_t offset, uint32_t count);
  void Clear() { counts_.clear(); }

 private:
  std::map<uint32_t, uint32_t> counts_;
};

}  // namespace sim::tengig
