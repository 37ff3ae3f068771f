// A software-sequenced flash controller in front of a serial flash chip: the
// three registers through which software reads, programs and erases the
// chip without driving its wire.
//
//   control/status  write: bits 23-0 the address, bits 27-24 the opcode (0
//                   read, 1 write, 2 erase of the 4 KiB sector); the command
//                   is accepted (bit 28 reads back set) only while the
//                   sequencer is ready.
//                   Read: the last command's address, opcode and accepted
//                   bit; bits 30-29 the state (10 ready, 01 busy); bit 31 set
//                   once a command has been accepted.
//   data            successive dwords of the command's bytes (the address
//                   counts up): a read gives the next dword, a write
//                   programs the next dword (or the last 1-3 bytes of the
//                   count); outside a command reads give all ones.
//   count           the command's byte count (below 4096).
//
// A programmed dword keeps the sequencer busy for kDwordUs, an erase for the
// chip's sector-erase time; the chip's own busy time shows too.
//
// Under the controller's NVM write budget (the power faults) every 16-bit
// word a write programs and every sector erase is one NVM write: one the
// budget does not cover is lost (the command still looks accepted and done),
// and under a power loss the controller stops answering with it.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "sim/device_model.h"

namespace sim {

class NvmWriteBudget;
class SpiFlashChip;

class FlashSequencer {
 public:
  static constexpr uint32_t kSectorBytes = 0x1000;
  static constexpr uint64_t kDwordUs = 2;

  // `budget` (may be null: no power faults) counts the programs and erases.
  FlashSequencer(SpiFlashChip *chip, const Clock *clock, NvmWriteBudget *budget = nullptr)
      : chip_(chip), clock_(clock), budget_(budget) {}

  uint32_t ReadControl() const;
  uint32_t ReadData();
  uint32_t ReadCount() const { return count_; }
  void WriteControl(uint32_t value);
  void WriteData(uint32_t value);
  void WriteCount(uint32_t value) { count_ = value & 0xFFF; }

  // Faults: the sequencer never gets ready again; every command is refused.
  void set_hang(bool on) { hang_ = on; }
  void set_reject(bool on) { reject_ = on; }
  void PowerOn();

 private:
  bool Busy() const;
  void BusyFor(uint64_t us);
  // One NVM write: true when the budget lets it reach the chip.
  bool Reaches();

  SpiFlashChip *chip_;
  const Clock *clock_;
  NvmWriteBudget *budget_;
  uint32_t control_ = 0, count_ = 0, address_ = 0, opcode_ = 0, bytes_left_ = 0;
  uint64_t busy_until_us_ = 0;
  bool done_ = false, hang_ = false, reject_ = false;
};

}  // namespace sim
