// What one port's MAC answers beside the NVM, the semaphores and the
// management buses:
//   - the PCIe master: CTRL bit 2 asks it to stop; STATUS bit 19 (master
//     enabled) clears once outstanding requests have drained
//     (kMasterStopUs). Fault {"kind": "hang", "register": "0x8"} keeps bit 19
//     set for `count` STATUS reads (or for ever); family fault
//     "transactions-pending" keeps bit 5 of the PCIe device status
//     (configuration word 0xAA) set, for `count` reads of it or for ever.
//   - the PCIe device control 2 word (0xC8): the completion time-out range
//     (bits 0-3) and its disable bit (4) are writable.
//   - LEDCTL: one byte per LED (mode in bits 0-3, blink bit 7).
//   - the security block's receive path: SECRXCTRL bit 1 stops it and
//     SECRXSTAT bit 0 says it is idle, at once with receive off (RXCTRL bit
//     0 clear, a plain register of the port), after kSecRxDrainUs with
//     receive on. Fault {"kind": "hang",
//     "register": "0x8D04"} keeps bit 0 clear for `count` reads (or for ever).
//   - the transmit rate limiters: one RTTBCNRC (0x4984) per transmit queue,
//     reached through the queue RTTDQSEL (0x4904) selects; zero (no limit)
//     after power-on and a device reset.
#pragma once

#include <array>

#include <cstdint>
#include <functional>

#include "sim/models/common/register_faults.h"
#include "sim/models/tengig/tengig_regs.h"

namespace sim::tengig {

constexpr uint32_t kRegLedctl = 0x200;
constexpr uint32_t kRegSecRxCtrl = 0x8D00;
constexpr uint32_t kRegSecRxStat = 0x8D04;
constexpr uint32_t kRegRttdqsel = 0x4904;
constexpr uint32_t kRegRttbcnrc = 0x4984;
constexpr uint32_t kTxQueues = 128;
constexpr uint32_t kCtrlMasterDisable = 0x4;
constexpr uint32_t kStatusMasterEnabled = 1u << 19;
constexpr uint32_t kPciDeviceStatus = 0xAA;
constexpr uint16_t kPciTransactionsPending = 0x20;
constexpr uint32_t kPciDeviceControl2 = 0xC8;
constexpr uint64_t kMasterStopUs = 150;
constexpr uint64_t kSecRxDrainUs = 30;
// LED 0 shows link up, 1 activity, 2 link and activity, 3 link at 10 Gb/s.
constexpr uint32_t kLedctlPowerOn = 0x05040100;

class MacBlock {
 public:
  using Now = std::function<uint64_t()>;
  using ReceiveOn = std::function<bool()>;
  MacBlock(RegisterFaultSet *faults, Now now, ReceiveOn receive_on)
      : faults_(faults), now_(std::move(now)), receive_on_(std::move(receive_on)) {}

  // The MAC's state after power-on or a device reset (configuration space
  // keeps its words).
  void PowerOn();
  // The registers this block answers; false: not one of them.
  bool Read(uint32_t offset, uint32_t *value);
  // Sees every register write; true when the write is the block's alone
  // (CTRL is only watched: the register file keeps it).
  bool Write(uint32_t offset, uint32_t value);
  // The bits the block puts into STATUS.
  uint32_t StatusBits();
  // Configuration space: the master's pending bit and device control 2.
  void PatchConfigRead(uint32_t offset, int width, uint32_t *value);
  void ConfigWrite(uint32_t offset, int width, uint32_t value);

  uint32_t ledctl() const { return ledctl_; }
  bool master_enabled();
  // The rate limiter of transmit queue `queue` (tests look without selecting).
  uint32_t rate_limiter(uint32_t queue) const { return rate_limiters_[queue % kTxQueues]; }

 private:
  RegisterFaultSet *faults_;
  Now now_;
  ReceiveOn receive_on_;
  bool stop_requested_ = false;
  bool master_stopped_ = false;
  uint64_t stop_at_us_ = 0;
  uint32_t ledctl_ = kLedctlPowerOn;
  uint32_t secrxctrl_ = 0;
  uint64_t secrx_idle_at_us_ = 0;
  uint8_t devctl2_ = 0;
  uint32_t rttdqsel_ = 0;
  std::array<uint32_t, kTxQueues> rate_limiters_{};
};

}  // namespace sim::tengig
