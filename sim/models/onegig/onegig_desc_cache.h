// The descriptor cache of a simulated 1-gigabit controller: the on-chip
// memory its queues keep descriptors in, one receive and one transmit part
// shared by the controller's ports, each seen through a window of 1024
// dwords whose page a per-port register selects:
//
//  - RDPAGE 0x25FC / TDPAGE 0x35FC: bits 1:0 the page of the window.
//  - 0x6000-0x6FFC: the receive part, dword (page * 1024 + (offset -
//    0x6000) / 4); 0x7000-0x7FFC the transmit part likewise.
//
// Nothing runs the queues here: the memory holds what was written through
// the windows (zero at power-on).
#pragma once

#include <array>
#include <cstdint>

namespace sim::onegig {

class DescriptorCache {
 public:
  static constexpr uint32_t kDwords = 4096;  // four pages of 1024
  std::array<uint32_t, kDwords> rx{}, tx{};
  void PowerOn() {
    rx.fill(0);
    tx.fill(0);
  }
};

// One port's view of the cache: its page registers and the two windows.
class DescriptorCacheWindows {
 public:
  explicit DescriptorCacheWindows(DescriptorCache *cache) : cache_(cache) {}
  // True when the offset is a page register or inside a window.
  bool Read(uint32_t offset, uint32_t *value);
  bool Write(uint32_t offset, uint32_t value);
  void PowerOn() { rx_page_ = tx_page_ = 0; }

 private:
  uint32_t *Dword(uint32_t offset);

  DescriptorCache *cache_;
  uint32_t rx_page_ = 0, tx_page_ = 0;
};

}  // namespace sim::onegig
