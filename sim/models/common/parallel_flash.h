// A byte-wide parallel flash chip behind a controller's flash window, as the
// old controllers carry it. It keeps its bytes (and their faults: stuck
// bytes and bits, a write budget) in a SpiFlashChip's array, used only
// through Read/Program/Erase, so one store serves both chip kinds.
//
// Two command sets:
// - JEDEC (kByte, kPage): commands follow the unlock cycles 0xAA to 0x5555 and
//   0x55 to 0x2AAA, the command byte going to 0x5555: 0x90 enters the ID mode
//   (offset 0 reads the manufacturer, offset 1 the device), 0xF0 returns to
//   reading the array (a bare 0xF0 does too), 0x80 arms an erase that a
//   second unlock and 0x10 turn into a chip erase, 0xA0 arms programming.
//   kByte programs the next byte written; kPage loads the bytes written into
//   one page (`page_size`, aligned) and programs the page when it is read, when
//   a write leaves the page, or 100 us after the last load. While a program
//   or erase runs, every read answers status: bit 6 toggles from read to read
//   and writes are ignored.
// - Command register (kCommand): every write is a command but for the byte
//   after 0x40. 0x00 and 0xFF read the array, 0x90 the ID (offsets 0 and 1),
//   0x20 twice erases the chip, 0xA0 (erase verify) and 0xC0 (program verify)
//   read the array back, 0x40 programs the next byte written; any other byte
//   returns to reading the array.
//
// Programs only clear bits; an erase sets every byte to 0xFF. `busy_forever`
// keeps a started program or erase running for ever, data unchanged.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "sim/device_model.h"
#include "sim/models/common/spi_flash.h"

namespace sim {

class ParallelFlashChip {
 public:
  enum class CommandSet { kCommand, kByte, kPage };
  struct Config {
    uint16_t id = 0;  // manufacturer << 8 | device
    CommandSet commands = CommandSet::kByte;
    uint32_t page_size = 128;
    uint64_t byte_program_us = 20;
    uint64_t page_program_us = 1000;
    uint64_t chip_erase_us = 20000;
  };

  ParallelFlashChip(SpiFlashChip &array, Config config, const Clock *clock)
      : array_(array), config_(config), clock_(clock) {}

  uint8_t Read(uint32_t offset);
  void Write(uint32_t offset, uint8_t value);
  void set_busy_forever(bool on) { busy_forever_ = on; }
  // Command writes the chip saw (offset, value), bytes of a program excluded.
  uint64_t commands() const { return commands_; }

 private:
  enum class Mode { kArray, kId, kEraseSetup, kProgramSetup };
  uint64_t Now() const { return clock_ ? clock_->NowMicroseconds() : 0; }
  bool Busy() const { return busy_forever_run_ || Now() < busy_until_us_; }
  void StartCycle(uint64_t us) {
    busy_until_us_ = Now() + us;
    busy_forever_run_ = busy_forever_;
  }
  void Program(uint32_t offset, uint8_t value);
  void EraseChip();
  void CommitPage();
  void JedecWrite(uint32_t offset, uint8_t value);
  void JedecCommand(uint8_t command);
  void CommandWrite(uint32_t offset, uint8_t value);
  uint32_t Size() const { return array_.size(); }

  SpiFlashChip &array_;
  Config config_;
  const Clock *clock_;
  Mode mode_ = Mode::kArray;
  int unlock_ = 0;            // unlock cycles seen (JEDEC)
  bool erase_armed_ = false;  // 0x80 seen, waiting for 0x10 (JEDEC)
  bool program_armed_ = false;
  bool page_loading_ = false;
  uint32_t page_start_ = 0;
  uint64_t last_load_us_ = 0;
  std::vector<std::pair<uint32_t, uint8_t>> page_;
  uint64_t busy_until_us_ = 0;
  bool busy_forever_ = false, busy_forever_run_ = false;
  uint8_t toggle_ = 0;
  uint64_t commands_ = 0;
};

}  // namespace sim
