// The flash controller's register interface of the simulated E810: what the
// driver uses when the firmware's NVM commands do not serve the flash (blank
// flash, debug firmware). Reads and writes of 4 to 64 bytes inside one
// 64-byte block of the flash, and erases of one 4 KiB sector (count 16). A
// write programs: it ANDs into the flash, so only erased bytes take new data.
// A transfer completes before the next register access; anything out of
// these bounds answers the error bit (a count that differs from the start
// word's dword count, the size-mismatch bit).
//
// At power-on the hardware looks at the flash: without a valid shadow-RAM
// bank the flash is blank (0xB6108 bit 6 clear, and the firmware does not
// start). The controller takes its SPI set-up from the flash's first sector:
// when that sector is erased too (a globally blank flash) it cannot reach the
// chip, every transfer answers the error bit, and only the bit-banged lines
// (e810_spi_pins.h) reach the flash until the next power-on.
//
// Faults: power-loss and lost-writes (each programmed word counts as an NVM
// write; past the budget programs and erases have no effect) and
// spi-error (after N programs or erases every further one answers the error
// bit and changes nothing).
#pragma once

#include <cstdint>

#include "sim/models/common/aq_faults.h"
#include "sim/models/e810/e810_nvm.h"

namespace sim::e810 {

class FlashController {
 public:
  FlashController(NvmStore *nvm, aq::FaultSet *faults) : nvm_(nvm), faults_(faults) {}
  // Power-on: what the hardware finds in the flash (blank, controller set up).
  void PowerOn();
  bool blank() const { return blank_; }
  bool reaches_chip() const { return reaches_chip_; }
  // True when the offset is one of the controller's registers.
  bool Read(uint32_t offset, uint32_t *value) const;
  bool Write(uint32_t offset, uint32_t value);
  // Programs and erases the controller carried out (for the spi-error fault).
  uint64_t changes() const { return changes_; }

 private:
  void Start(uint32_t control);
  void Transfer(uint32_t control);
  void EraseSector();
  // Whether a program or erase may go ahead; false leaves the error bit.
  bool SpiAccepts();

  NvmStore *nvm_;
  aq::FaultSet *faults_;
  bool blank_ = false, reaches_chip_ = true;
  uint32_t command_ = 0, address_ = 0, count_ = 0, result_ = 0;
  uint32_t read_window_[16] = {};
  uint32_t write_window_[16] = {};
  uint64_t changes_ = 0;
};

}  // namespace sim::e810
