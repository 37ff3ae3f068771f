// The software/firmware semaphores of one controller, shared by its
// functions: SWSM (bit 0 SMBI, taken by reading it: a read returns the old
// value and sets the bit; bit 1 SWESMBI, set by software and read back) and
// SW_FW_SYNC (software bits software sets and clears; firmware and hardware
// bits only the firmware sets; bit 31 REGSMP, taken by reading it like SMBI).
//
// The firmware side is the fault set's `busy` holds: held bits read as set;
// a software write that clears a held bit takes it back (the firmware lets
// go). Statistics (with set_stats): "swfw_holds_0xN", how many times
// software set SW_FW_SYNC bit N while it was clear (one per hold). Family
// kind "swsm-busy" (mask 0x1: SMBI reads set; 0x2: SWESMBI does
// not stick) holds SWSM bits. Usage:
//   NvmSemaphores sem(kGenericSoftwareBits, &faults, &clock);
//   SWSM read/write -> sem.ReadSwsm()/WriteSwsm(v); SW_FW_SYNC -> sem.ReadSync()/WriteSync(v).
#pragma once

#include <cstdint>

#include "sim/device_model.h"
#include "sim/models/common/register_faults.h"

namespace sim {

constexpr uint32_t kSwsmSmbi = 0x1;
constexpr uint32_t kSwsmSwesmbi = 0x2;
constexpr uint32_t kSyncRegsmp = 0x80000000u;
// The EEPROM bit software takes around NVM accesses.
constexpr uint32_t kSyncEeprom = 0x1;
// Bits software owns in SW_FW_SYNC: the generic layout (EEPROM, two PHYs,
// analog, flash) and the X540 layout (adds 0x400 management, the I2C bits
// 0x1800 and REGSMP).
constexpr uint32_t kGenericSoftwareBits = 0x1F;
constexpr uint32_t kX540SoftwareBits = 0x40F | 0x1800 | kSyncRegsmp;

class NvmSemaphores {
 public:
  NvmSemaphores(uint32_t software_bits, RegisterFaultSet *faults, const Clock *clock)
      : software_bits_(software_bits), faults_(faults), clock_(clock) {}

  uint32_t ReadSwsm();
  void WriteSwsm(uint32_t value);
  uint32_t ReadSync();
  void WriteSync(uint32_t value);
  // What the registers hold, without the side effects of a read.
  uint32_t swsm() const { return swsm_; }
  uint32_t sync() const { return sync_; }
  // Whether software holds the EEPROM bit now.
  bool nvm_held() const { return (sync_ & kSyncEeprom) != 0; }
  void PowerCycle() { swsm_ = sync_ = 0; }
  void set_stats(ControllerStats *stats) { stats_ = stats; }

 private:
  uint64_t now() const { return clock_ ? clock_->NowMicroseconds() : 0; }
  uint32_t software_bits_;
  RegisterFaultSet *faults_;
  const Clock *clock_;
  ControllerStats *stats_ = nullptr;
  uint32_t swsm_ = 0, sync_ = 0;
};

}  // namespace sim
