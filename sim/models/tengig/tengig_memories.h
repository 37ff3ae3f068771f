// The MAC's own memories as one simulated 10-gigabit port shows them to
// software: the packet buffer through its receive and transmit line windows,
// and the internal descriptor memory through the indirect array port and the
// line register. Lines not written read as zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace sim::tengig {

class PortMemories {
 public:
  bool Claims(uint32_t offset) const;
  uint32_t Read(uint32_t offset);
  void Write(uint32_t offset, uint32_t value);
  void Clear();

  // What the packet buffer holds at a byte address of the receive (false) or
  // transmit (true) region, and the internal memory behind an array-port
  // selection or a line of the second section; tests look and fill here.
  uint32_t &PacketBufferDword(bool transmit, uint32_t address) { return (transmit ? tx_ : rx_)[address & ~3u]; }
  uint32_t &ArrayWord(uint32_t selection) { return array_[selection]; }
  uint32_t &LineDword(uint32_t line, uint32_t dword) { return lines_[line * 4 + dword]; }

 private:
  struct Window {
    uint32_t control, data, bytes;
    std::map<uint32_t, uint32_t> *memory;
  };
  const Window *WindowOf(uint32_t offset) const;
  static uint32_t LineBase(const Window &w, uint32_t control) { return control & 0x7FFF0u & ~(w.bytes - 1); }

  std::map<uint32_t, uint32_t> rx_, tx_, array_, lines_;
  Window windows_[2] = {{0x3600, 0x3610, 32, &rx_}, {0xC600, 0xC610, 16, &tx_}};
  std::map<uint32_t, uint32_t> latched_;  // data register -> value written since the last control write
  uint32_t controls_[2] = {0, 0};
  std::vector<uint32_t> loaded_[2] = {std::vector<uint32_t>(8), std::vector<uint32_t>(4)};
  uint32_t array_select_ = 0, line_select_ = 0;
};

}  // namespace sim::tengig
