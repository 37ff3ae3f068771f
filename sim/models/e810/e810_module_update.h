// Module updates in the simulated E810's firmware: the NVM (pointer word
// 0x42), option-ROM (0x44) and netlist (0x46) modules each have two copies in
// the flash, one after the other; bit 5, 3 or 4 of shadow-RAM word 0 says
// that the second copy is the active one. Erase (0x0702) and update (0x0703
// with the module's pointer word) act on the inactive copy only; a write
// activate (0x0707) with the module's flag (0x08 NVM, 0x10 option ROM, 0x20
// netlist) switches to it, but only when the copy validates: erased, then
// written without a gap from its start up to a page carrying the
// last-command flag, nothing of it lost. Switching flips the bank bit in the
// shadow RAM, the firmware recalculates the checksum word and commits the
// shadow RAM, so that the switch holds across a power cycle. What the
// firmware knows of the copies it is writing is lost with the power: a copy
// written before a power cycle is never activated.
//
// An activated bank is pending until the firmware runs it (see Boot and
// EmpReset); the device capabilities 0x0049/0x004B/0x004D tell so, and a
// write activate with flag 0x40 rolls word 0 back to the running banks. The
// running banks outlive a tool run (the controller keeps them beside the
// flash file) but not the power.
//
// Programming ANDs into the flash (an erased copy reads 0xFF), so a copy that
// was not erased holds neither the old nor the new module.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/models/e810/e810_nvm.h"

namespace sim::e810 {

// Command flags of the write activate that name module banks.
constexpr uint8_t kActivateNvmBank = 0x08;
constexpr uint8_t kActivateOromBank = 0x10;
constexpr uint8_t kActivateNetlistBank = 0x20;
constexpr uint8_t kActivateModuleBanks = kActivateNvmBank | kActivateOromBank | kActivateNetlistBank;
constexpr uint8_t kActivateRollback = 0x40;

// The firmware-driven update flow: the package data (0x070A), then the
// component table in pieces (0x070B, byte 19 the transfer flag: 1 the first of
// several, 2 one in the middle, 4 the last, 5 the only one). A piece out of
// that order, or one before any package data, is refused with 14. Each
// accepted piece is answered with component response 0 (the component will
// be updated) and response code 0 in bytes 16 and 17.
class UpdateFlow {
 public:
  uint16_t PackageData(size_t length);
  uint16_t ComponentTable(uint8_t transfer_flag, size_t length);
  // The transfer flags of the accepted pieces since the last package data.
  const std::vector<uint8_t> &transfers() const { return transfers_; }
  void PowerCycle() { *this = UpdateFlow(); }

 private:
  bool package_ = false, open_ = false;
  std::vector<uint8_t> transfers_;
};

class ModuleBanks {
 public:
  explicit ModuleBanks(NvmStore *nvm) : nvm_(nvm) {}

  static bool IsModule(uint16_t pointer_word);

  // 0x0702: `units` must be the module's size word. Answers a return code.
  // `erase_fails`: the command is answered but the flash stays as it was.
  uint16_t Erase(uint16_t pointer_word, uint32_t units, bool erase_fails);
  // 0x0703 on a module: bytes [offset, offset + length) of its inactive copy.
  // `lost`: the power is gone; the page is acknowledged but never written.
  uint16_t Write(uint16_t pointer_word, uint32_t offset, const uint8_t *data, uint32_t length, bool last, bool lost);
  // 0x0707: the banks the flags name switch when their copies validate; a
  // flag for a copy that does not validate refuses the whole command.
  uint16_t Activate(uint8_t flags);
  // Whether a copy is written but not yet activated.
  bool Pending(uint16_t pointer_word) const;
  void PowerCycle();

  // The banks the firmware runs (bank bits of word 0 when it started): an
  // activated bank is pending until the reset that loads it. Power-on loads
  // every bank; an EMP reset loads the netlist (the NVM module asks for a
  // power-on reset, the option ROM is loaded by the host at boot).
  void Boot() { running_ = nvm_->Word(kWordControl) & kBankBitsAll; }
  void EmpReset();
  uint16_t running() const { return running_; }
  void set_running(uint16_t banks) { running_ = banks & kBankBitsAll; }
  // Bank bits of word 0 that differ from the running banks.
  uint16_t PendingBanks() const { return (nvm_->Word(kWordControl) ^ running_) & kBankBitsAll; }
  // Write-activate flag 0x40: word 0 goes back to the running banks.
  void Rollback();
  static constexpr uint16_t kNvmBankBit = 1u << 5, kOromBankBit = 1u << 3, kNetlistBankBit = 1u << 4;
  static constexpr uint16_t kBankBitsAll = kNvmBankBit | kOromBankBit | kNetlistBankBit;

 private:
  struct Copy {
    bool erased = false;
    bool complete = false;
    bool damaged = false;
    uint32_t next = 0;  // bytes written without a gap from the start
  };
  struct Geometry {
    uint32_t active = 0, inactive = 0, size = 0;
    uint16_t bank_bit = 0;
  };
  static int Index(uint16_t pointer_word);
  Geometry Locate(uint16_t pointer_word) const;

  void SetControl(uint16_t control);

  NvmStore *nvm_;
  Copy copies_[3];
  uint16_t running_ = 0;
};

}  // namespace sim::e810
