// The external 10GBASE-T copper PHY of the X550EM_x copper port (0x15AD), as
// the MDIO master reaches it at address 0 (clause 45). Registers without a
// behaviour below read back what was written (0 before, until a reset).
//
//   device 1  0x000B  extended abilities: bit 2 10GBASE-T, bit 5 1000BASE-T
//             0xCC02  reset status: bits 1:0 clear while the PHY resets, 0x3
//                     once its firmware runs again
//   device 4  0x0000  bit 15 starts a PHY reset: every written register is
//                     lost, the link drops and the bit clears after kResetUs
//   device 7  0x0001  autonegotiation status: bit 2 link up, latched low (a
//                     drop reads 0 once even when the link is back)
//             0xC800  vendor status: bits 2:0 = 7 up at 10 Gb/s, 5 up at
//                     1 Gb/s, 0 down
//             0xFC00  bit 9: a link-status alarm is pending in 0xCC01
//             0xCC01  bit 0: the link changed (cleared by the read)
//   device 30 0xFC00  bit 0: some alarm of the PHY is pending
//             0xFC01  the pending alarm groups: 0x1000 the link, 0x4 the
//                     chip-wide alarms of 0xCC00
//             0xCC00  chip-wide alarms (cleared by the read): bit 14
//                     over-temperature, bit 4 a device fault whose code is
//                     in 0xC850 (0x8007: the PHY stopped itself)
//             0xC479  bit 15 set at power-on: the PHY waits for software
//                     to clear it (a PHY reset does not set it again)
//             0x0000  bit 11 powers the PHY down (no link while set)
//
// Faults (of the controller): "phy-overtemp" raises the over-temperature
// alarm, "phy-device-fault" the device fault with code 0x8007,
// "phy-reset-stuck" keeps a PHY reset from ever completing.
// Statistics: "ext_phy_resets".
#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "sim/device_model.h"
#include "sim/models/register_faults.h"

namespace sim::tengig {

class CopperPhyT {
 public:
  static constexpr uint64_t kResetUs = 50000;

  CopperPhyT(const Clock *clock, RegisterFaultSet *faults, ControllerStats *stats)
      : clock_(clock), faults_(faults), stats_(stats) {}
  uint16_t Read(uint32_t device, uint32_t reg);
  void Write(uint32_t device, uint32_t reg, uint16_t value);
  void PowerOn();
  // What a register holds, without a read's side effects.
  uint16_t Peek(uint32_t device, uint32_t reg) const { return Stored(device, reg); }
  // The copper link as the partner and the cable make it.
  void SetLink(bool up, bool ten_gig);
  bool resetting() const { return reset_until_ != 0 && now() < reset_until_; }

 private:
  uint64_t now() const { return clock_ ? clock_->NowMicroseconds() : 0; }
  // Chip-wide alarms the faults hold pending.
  uint16_t ChipAlarms() const;
  bool LinkNow() const;
  uint16_t Stored(uint32_t device, uint32_t reg) const;

  const Clock *clock_;
  RegisterFaultSet *faults_;
  ControllerStats *stats_;
  std::map<std::pair<uint32_t, uint32_t>, uint16_t> regs_;
  bool link_up_ = true, ten_gig_ = true, link_latched_low_ = false, link_changed_ = false;
  uint64_t reset_until_ = 0;
};

}  // namespace sim::tengig
