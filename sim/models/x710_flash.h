// The flash controller of the simulated X710 (one per controller, seen by
// every function): software access request and grant, sector and whole-flash
// erase, and byte programming, acting on the flash image of the NVM store.
//
//   0x0B6108 flash access  bit 4 software request (read-write), bit 5 grant
//            (follows the request), bit 6 not blank (a valid bank in flash),
//            bits 0-3 the bit-bang lines as written (data in, bit 3, idles
//            high), bit 30 busy while an erase runs. Writing bit 29 with a
//            sector number in bits 18-28 erases that 4 KiB sector; writing
//            bit 31 erases the whole flash.
//   0x0B6120 byte programming  write (offset AND 0xFFFFFF) | 0x5000000:
//            program the byte of 0x0B6124 at offset (bits can only go from 1
//            to 0); reads bit 31 ready, bit 30 busy while programming
//   0x0B6124 programming data  bits 7:0
// The shadow RAM is loaded from the flash at power-on only.
#pragma once

#include <cstdint>

#include "sim/device_model.h"
#include "sim/models/aq_nvm.h"

namespace sim::x710 {

constexpr uint64_t kSectorEraseUs = 30000;
constexpr uint64_t kFlashEraseUs = 2000000;
constexpr uint64_t kByteProgramUs = 10;

class FlashController {
 public:
  FlashController(aq::NvmStore *nvm, ControllerStats *stats) : nvm_(nvm), stats_(stats) {}

  uint32_t ReadAccess(uint64_t now_us) const;
  void WriteAccess(uint32_t value, uint64_t now_us);
  uint32_t ReadProgram(uint64_t now_us) const;
  void WriteProgram(uint32_t value, uint64_t now_us);
  uint32_t ReadData() const { return data_; }
  void WriteData(uint32_t value) { data_ = value & 0xFF; }
  void Reset();

 private:
  void Erase(uint32_t offset, uint32_t length);
  aq::NvmStore *nvm_;
  ControllerStats *stats_;
  uint32_t lines_ = 0;        // bit-bang lines and the request bit as written
  uint64_t erase_done_us_ = 0;
  uint64_t program_done_us_ = 0;
  uint32_t data_ = 0;
};

}  // namespace sim::x710
