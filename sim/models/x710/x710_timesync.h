// The IEEE 1588 clock of each simulated X710 port (per function):
//   0x1E4100 / 0x1E4120  system time low / high (ns); runs with the virtual
//                        clock while 0x1E4200 bit 31 is set, writable
//   0x1E4280             time adjust: bits 30-0 a magnitude added to the
//                        time, bit 31 subtracts it
//   0x1E4040 / 0x1E4060  increment low / high (bits 5-0), kept
//   0x1E4200, 0x85020    timesync control (bit 31 on), kept
//   0x1E4220             Tx timestamp status: bit 0 a stamp is latched in
//                        0x1E41C0 (low) / 0x1E41E0 (high); reading the high
//                        word frees the latch
//   0x85140              Rx timestamp status: bits 3-0 latches 0-3 hold a
//                        stamp in 0x85040 + 32i / 0x850C0 + 32i; reading a
//                        latch's high word frees it
// A frame is stamped when the bench says so (LatchTx, LatchRx): the model
// has no packet path.
#pragma once

#include <cstdint>
#include <map>

namespace sim::x710 {

class Timesync {
 public:
  bool Read(uint32_t fn, uint32_t offset, uint64_t now_us, uint32_t *value);
  bool Write(uint32_t fn, uint32_t offset, uint32_t value, uint64_t now_us);
  void LatchTx(uint32_t fn, uint64_t now_us);
  void LatchRx(uint32_t fn, uint32_t latch, uint64_t now_us);
  void PowerCycle() { clocks_.clear(); }

 private:
  struct Clock {
    uint64_t base_ns = 0, base_us = 0;  // the time at base_us
    bool running = false;
    uint32_t increment_low = 0, increment_high = 0, control = 0, rx_control = 0;
    bool tx_latched = false;
    uint64_t tx_stamp = 0;
    uint32_t rx_latched = 0;
    uint64_t rx_stamp[4] = {};
  };
  uint64_t Now(const Clock &c, uint64_t now_us) const;
  void SetTime(Clock &c, uint64_t ns, uint64_t now_us);
  std::map<uint32_t, Clock> clocks_;
};

}  // namespace sim::x710
