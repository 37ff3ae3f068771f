// The CSR mailbox of the simulated E810: the Tools queue of PCI revision 1 or
// later, one command at a time through registers instead of a ring.
//
// A control write with bit 1 (request) starts the command whose descriptor
// the driver wrote at 0x82000-0x8201C (data, for flag 0x0400, from the window
// at 0x81000). Short commands are answered in place: descriptor at 0x82000,
// control bit 2 set and bit 1 cleared. Commands that work 1 ms or more are
// first accepted (bit 2 set, bit 1 still set) and then answered at 0x82020
// with bits 2 and 3 set and bit 1 cleared. Answer data goes to the window.
// The claim word (0xBABABABA) and the descriptor share 0x82000; only the
// request bit starts a command. The mailbox serves the agent that claimed it
// (0xBABABABA written while unclaimed; a preset claim word is another
// agent's), and,
// after each claim, only set-PF-context until that command succeeded; any
// other command is refused with 10. Writing 0xFFFFFFFF at 0x82000 gives the
// claim back. No events are sent on this transport.
#pragma once

#include <array>
#include <cstdint>

#include "sim/device_model.h"
#include "sim/models/e810/e810_desc.h"
#include "sim/models/e810/e810_firmware.h"
#include "sim/models/e810/e810_regs.h"

namespace sim::e810 {

constexpr uint64_t kCsrAcceptUs = 10;
constexpr uint64_t kCsrTwoPhaseFromUs = 1000;

class CsrMailbox {
 public:
  CsrMailbox(bool enabled, uint32_t function, Firmware *firmware, FaultSet *faults);

  bool Read(uint32_t offset, uint32_t *value) const;
  bool Write(uint32_t offset, uint32_t value, uint64_t now_us);
  void Advance(uint64_t now_us);
  void Reset();

 private:
  void Complete();

  bool enabled_;
  uint32_t function_;
  Firmware *firmware_;
  FaultSet *faults_;
  std::array<uint32_t, kCsrWindowBytes / 4> window_{};
  std::array<uint32_t, 8> command_{};
  std::array<uint32_t, 8> response_{};
  uint32_t control_ = 0;
  bool busy_ = false;
  bool two_phase_ = false;
  bool accepted_ = false;
  bool hung_ = false;  // the request is one an aq-hang fault keeps
  bool claimed_ = false;
  bool pf_context_ = false;  // set since the claim
  uint64_t accept_us_ = 0;
  uint64_t deadline_us_ = 0;
  AqDesc request_;
};

}  // namespace sim::e810
