// The flash side of the simulated X710 (one per controller, seen by every
// function): the SPI part itself (the shared SpiFlashChip, whose bytes are the
// NVM store's flash image), the software access request and grant with the
// bit-bang lines to the part, the flash controller's sector and whole-flash
// erase and byte programming, and the flash window that follows the
// registers in BAR 0.
//
//   0x0B6108 flash access  bit 4 software request (read-write), bit 5 grant
//            (follows the request), bit 6 not blank (latched at power-on:
//            a firmware image behind a valid bank), bits 0-2 the lines to
//            the part as written (clock, chip select (set: deselected), data
//            to the part), bit 3 the part's data line (high while nothing
//            drives it), bit 30 busy while an erase runs. The lines reach the
//            part only while access is granted; without the grant the part
//            sees itself deselected. Writing bit 29 with a sector number in
//            bits 18-28 erases that 4 KiB sector; writing bit 31 erases the
//            whole flash.
//   0x0B6120 byte programming  write (offset AND 0xFFFFFF) | 0x5000000:
//            program the byte of 0x0B6124 at offset (bits only go from 1 to
//            0); reads bit 31 ready, bit 30 busy while programming
//   0x0B6124 programming data  bits 7:0
//   0x0BE484 flash BAR control  bit 3 the flash is exposed in BAR 0 (a
//            strap, read-only: the "registers" preset of machine.json sets
//            it); bits 4-5 and 6-8 (window code: the window is 0x10000 <<
//            code bytes) read-write. The window starts at BAR 0 + 0x800000
//            when the code is 7 or bits 4-5 read 2, else at BAR 0 +
//            0x400000; it reads the part's bytes (an address past the part
//            wraps to its start, as the part decodes only its own address
//            lines). A write there programs the part's bytes (bits only go
//            from 1 to 0) while no firmware guards the flash; with a
//            firmware running it is ignored.
// The part is a 4 MiB serial flash answering JEDEC ID C2 28 16 (the part ID
// 0xC228 of 0x0B6104). Erases and programs of the flash controller go to the
// part, which ignores them while its block-protect bits are set.
// Faults: "erase-fails" (an erase never completes: busy stays, nothing is
// erased), "power-loss" and "lost-writes" (a sector erase and each programmed
// byte count as writes; past the budget they are lost).
// The shadow RAM is loaded from the flash at power-on only.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/device_model.h"
#include "sim/models/common/aq_faults.h"
#include "sim/models/common/aq_nvm.h"
#include "sim/models/common/spi_flash.h"

namespace sim::x710 {

constexpr uint64_t kSectorEraseUs = 30000;
constexpr uint64_t kFlashEraseUs = 2000000;
constexpr uint64_t kByteProgramUs = 10;

class FlashController {
 public:
  FlashController(aq::NvmStore *nvm, aq::FaultSet *faults, const Clock *clock, ControllerStats *stats);

  uint32_t ReadAccess(uint64_t now_us) const;
  void WriteAccess(uint32_t value, uint64_t now_us);
  uint32_t ReadProgram(uint64_t now_us) const;
  void WriteProgram(uint32_t value, uint64_t now_us);
  uint32_t ReadData() const { return data_; }
  void WriteData(uint32_t value) { data_ = value & 0xFF; }

  uint32_t ReadBarControl() const { return bar_control_; }
  void WriteBarControl(uint32_t value);
  // The power-on value of the flash BAR control (machine.json preset).
  void SetBarControlStrap(uint32_t value);
  // A read of BAR 0 at `offset` (beyond the registers); false when the
  // window is closed there.
  bool WindowRead(uint64_t offset, int width, uint64_t *value) const;
  bool WindowWrite(uint64_t offset, int width, uint64_t value, uint64_t now_us);

  // Power-on: the part deselected, nothing busy, the strap values back;
  // `firmware_present` is what the not-blank bit shows until the next one.
  void Reset(bool firmware_present);
  SpiFlashChip &chip() { return chip_; }

 private:
  void Erase(uint32_t offset, uint32_t length, uint64_t busy_us, uint64_t now_us, const char *counter);
  // Where the window is open: its base in BAR 0 and its size.
  bool Window(uint64_t *base, uint64_t *size) const;
  bool PartProtected() const;

  aq::NvmStore *nvm_;
  aq::FaultSet *faults_;
  ControllerStats *stats_;
  SpiFlashChip chip_;
  bool not_blank_ = false;
  uint32_t lines_ = 0;  // bit-bang lines and the request bit as written
  uint64_t erase_done_us_ = 0;
  uint64_t program_done_us_ = 0;
  uint32_t data_ = 0;
  uint32_t bar_strap_ = 0;
  uint32_t bar_control_ = 0;
};

}  // namespace sim::x710
