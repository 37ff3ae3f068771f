// A serial (SPI) flash chip as a byte array, reached three ways: bit by bit
// through register pins (mode 0, like SpiPart: data to the chip is sampled on
// the rising clock edge, most significant bit first; the chip presents its
// next bit after the falling edge, the first one after the falling edge that
// ends the command; chip select is active low), and directly by the
// controller logic in front of it (a memory-mapped window, a
// software-sequenced flash controller), through Read/Program/Erase.
//
// Flash semantics: erased bytes read 0xFF; programming only clears bits
// (new = old AND value); an erase sets a whole sector, block or the chip to
// 0xFF. Every program or erase needs the write-enable latch (WREN 0x06), which
// the command clears, and is refused while the status register's
// block-protect bits (2-5) are set. A program or erase makes the chip busy
// (status bit 0) for its modelled time; during it every command but RDSR is
// ignored.
//
// Commands: 0x9F JEDEC ID (three bytes); 0x90 and 0xAB (three address bytes)
// and 0x15 answer the two-byte legacy ID, when the chip has one; 0x05 RDSR;
// 0x06 WREN; 0x04 WRDI (also ends an auto-increment program); 0x50 EWSR
// (enables the next WRSR like WREN); 0x01 WRSR; 0x03 READ (continuous);
// 0x02 PAGE PROGRAM (wraps within its 256-byte page); 0xAD/0xAF
// auto-increment word program (first frame: opcode, address, two bytes; then
// opcode and two bytes, at the next even address, until WRDI); sector erase
// 0x20, 0xD7, 0xDB; block erase 0xD8, 0x52, 0x81; chip erase 0xC7, 0x60,
// 0x62. Write-type commands take effect when chip select rises after whole
// bytes; a frame cut inside a byte does nothing.
//
// Faults: busy_forever (a started program or erase never completes: status
// stays busy and the data is not changed); stuck bytes (a byte whose bits
// never program); stuck bits (one bit of a byte that keeps its level through
// programs and erases); a write budget (after that many programmed bytes
// further programs and erases are lost while still acknowledged, or the power
// goes and the chip answers nothing).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "sim/device_model.h"
#include "sim/models/common/spi_part.h"
#include "sim/saved_file.h"

namespace sim {

struct SpiFlashConfig {
  uint32_t size = 0x200000;
  bool has_jedec = true;
  uint8_t jedec[3] = {0xEF, 0x40, 0x15};
  bool has_legacy_id = false;
  uint16_t legacy_id = 0xFFFF;     // first byte high
  uint32_t sector_bytes = 0x1000;  // what a sector-erase opcode erases
  uint32_t block_bytes = 0x10000;  // what a block-erase opcode erases
  bool write_protected = false;    // block-protect bits set at power-on
  uint64_t page_program_us = 700;
  uint64_t word_program_us = 10;
  uint64_t sector_erase_us = 45000;
  uint64_t block_erase_us = 150000;
  uint64_t chip_erase_us = 4000000;
};

class SpiFlashChip : private SpiWire::Part {
 public:
  static constexpr uint8_t kStatusBusy = 0x01;
  static constexpr uint8_t kStatusWriteEnabled = 0x02;
  static constexpr uint8_t kStatusProtectBits = 0x3C;

  SpiFlashChip(SpiPins pins, SpiFlashConfig config, const Clock *clock);
  // A chip whose bytes live in `storage` (a controller's NVM image) instead
  // of the chip; `config.size` is then unused. The storage must outlive the
  // chip; while it is empty the chip does not answer on the wire.
  SpiFlashChip(SpiPins pins, SpiFlashConfig config, const Clock *clock, FileImage *storage);

  // The wire: the register value software wrote, and the data-from-chip pin.
  void Drive(uint32_t value) {
    if (!Bytes().empty()) wire_.Drive(value, *this);
  }
  bool DataOut() const { return wire_.DataOut(); }

  // Direct access by the logic in front of the chip. Program and Erase
  // ignore the write latch and the protect bits (the controller has its own
  // rules) but not the faults; false when nothing changed because of one.
  uint8_t Read(uint32_t address) const { return Bytes()[address % Bytes().size()]; }
  bool Program(uint32_t address, uint8_t value);
  bool Erase(uint32_t address, uint32_t length);
  // A byte the controller itself stores (its shadow-RAM commit erases and
  // programs the cells): a stuck byte keeps its value and stuck bits their
  // level, as they do for software's programs. No change hook is told.
  void Store(uint32_t address, uint8_t value);

  // Told of every change a program or erase made to the bytes (first byte,
  // length), for a controller that keeps its flash contents elsewhere too.
  using ChangeHook = std::function<void(uint32_t address, uint32_t length)>;
  void set_on_change(ChangeHook hook) { on_change_ = std::move(hook); }

  bool busy() const;
  uint8_t status() const;
  // The chip's own bytes (a chip made without storage).
  std::vector<uint8_t> &bytes() { return own_; }
  uint32_t size() const { return static_cast<uint32_t>(Bytes().size()); }
  const SpiFlashConfig &config() const { return config_; }

  // Faults.
  void set_busy_forever(bool on) { busy_forever_ = on; }
  void add_stuck_byte(uint32_t address) { stuck_.insert(address); }
  // The byte's bit `bit` stays at `level` (0 or 1), whatever is programmed or erased.
  void add_stuck_bit(uint32_t address, int bit, int level);
  // After `bytes` programmed bytes every program and erase is lost; with
  // `power_goes` the chip (and the device it sits in) then stops answering.
  void set_write_budget(int64_t bytes, bool power_goes = false) {
    write_budget_ = bytes;
    power_goes_ = power_goes;
  }
  bool powered_off() const { return powered_off_; }
  void set_absent(bool absent) { absent_ = absent; }
  void ClearFaults();

  // What the chip saw: whole frames as hex bytes ("06", "01 02"), for tests
  // that check the command sequence. Reads and programs are summarised as
  // their opcode and address only.
  const std::vector<std::string> &frames() const { return frames_; }
  void clear_frames() { frames_.clear(); }
  uint64_t commands() const { return commands_; }

 private:
  enum class Phase { kOpcode, kAddress, kData, kOutput, kIgnore };
  std::span<uint8_t> Bytes() { return storage_ != nullptr ? storage_->bytes() : std::span<uint8_t>(own_); }
  std::span<const uint8_t> Bytes() const {
    return storage_ != nullptr ? storage_->bytes() : std::span<const uint8_t>(own_);
  }
  void Selected() override;
  void Deselected(bool whole_bytes) override;
  void TakeByte(uint8_t byte) override;
  bool Answering() const override { return phase_ == Phase::kOutput; }
  uint8_t NextOutputByte() override;
  void StartCycle(uint64_t duration_us);
  bool ConsumeLatch();
  static bool IsSectorErase(uint8_t op) { return op == 0x20 || op == 0xD7 || op == 0xDB; }
  static bool IsBlockErase(uint8_t op) { return op == 0xD8 || op == 0x52 || op == 0x81; }
  static bool IsChipErase(uint8_t op) { return op == 0xC7 || op == 0x60 || op == 0x62; }
  static bool IsWordProgram(uint8_t op) { return op == 0xAD || op == 0xAF; }

  SpiWire wire_;
  SpiFlashConfig config_;
  const Clock *clock_;
  std::vector<uint8_t> own_;
  FileImage *storage_ = nullptr;

  Phase phase_ = Phase::kOpcode;
  uint8_t opcode_ = 0;
  uint32_t address_ = 0, address_bytes_ = 0, output_index_ = 0;
  std::vector<uint8_t> data_;  // bytes after the address (or opcode) of a write-type frame
  std::vector<uint8_t> frame_;

  bool write_enabled_ = false, status_write_enabled_ = false;
  uint8_t protect_bits_ = 0;
  bool auto_increment_ = false;
  uint32_t auto_address_ = 0;
  uint64_t busy_until_us_ = 0;

  bool busy_forever_ = false, absent_ = false, cycle_hung_ = false;
  std::set<uint32_t> stuck_;
  std::map<uint32_t, std::pair<uint8_t, uint8_t>> stuck_bits_;  // address -> (bits stuck at 0, bits stuck at 1)
  void ApplyStuckBits(uint32_t address);
  int64_t write_budget_ = -1;  // bytes left; -1 = no limit
  bool power_goes_ = false, powered_off_ = false;
  // A program or erase the budget no longer covers (the power may go).
  bool BudgetSpent();

  std::vector<std::string> frames_;
  uint64_t commands_ = 0;
  ChangeHook on_change_;
};

}  // namespace sim
