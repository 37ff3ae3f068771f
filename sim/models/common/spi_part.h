// A serial (SPI) NVM part driven bit by bit through register pins: the
// EEPROM behind an EEPROM control register, or the flash behind a flash
// access register. Mode 0: data to the part is sampled on the rising clock
// edge, most significant bit first; the part presents its next bit after the
// falling edge (the first one after the falling edge that ends the command).
// A command starts when chip select falls (active low) and ends when it rises.
//
// Opcodes: READ 0x03, WRITE 0x02, WREN 0x06, WRDI 0x04, RDSR 0x05 (bit 0 =
// write in progress, bit 1 = write enabled), and with a JEDEC ID 0x9F. Parts
// with one address byte carry the ninth address bit in opcode bit 3 (0x0B,
// 0x0A). A WRITE needs a prior WREN (else it is ignored); its bytes wrap
// within the page and land in the array when chip select rises, which starts
// the write cycle: during it RDSR shows busy and every other command is
// ignored. Word w sits at byte address 2w, low byte first.
//
// Usage (a register model): on each software write of the register call
// Drive(value); on each read merge DataOut() into the data-from-part bit:
//   SpiPart eeprom(kEecPins, geometry, &image, &clock, &faults, &stats);
//   write: eeprom.Drive(value);  read: value = eeprom.DataOut() ? value | pins.data_out : value & ~pins.data_out.
// Statistics (ControllerStats::extra): "spi_wren" WREN commands,
// "spi_write_cycles" WRITE commands that started a write cycle,
// "spi_writes_ignored" WRITE commands ignored (no WREN, or a read-only part),
// "spi_rdsr_busy" RDSR commands that found the part busy,
// and the clock's rising edges while the part is selected:
// "spi_clocks_to_part" (software shifts bits in) and "spi_clocks_from_part"
// (the part answers).
// Faults (RegisterFaultSet): eeprom-busy (RDSR busy), readonly WORD (that
// word's bytes are not written), power-loss and lost-writes (words past the
// budget are lost).
#pragma once

#include <cstdint>
#include <vector>

#include "sim/device_model.h"
#include "sim/models/common/register_faults.h"
#include "sim/models/common/word_access.h"

namespace sim {

struct SpiPins {
  uint32_t clock;
  uint32_t chip_select;  // set: deselected
  uint32_t data_in;      // to the part
  uint32_t data_out;     // from the part
};

// The wire every SPI part sits behind, decoded from the register pins:
// chip select (active low) starts and ends a command; on the rising clock
// edge the part samples the next bit of software's byte; after the falling
// edge it presents the next bit of its answer. The part says what a byte
// means and whether it is answering.
class SpiWire {
 public:
  class Part {
   public:
    virtual void Selected() = 0;
    // Chip select rose; `whole_bytes`: no byte was cut short.
    virtual void Deselected(bool whole_bytes) = 0;
    virtual void TakeByte(uint8_t byte) = 0;
    // The part's bits go out (software's are not taken).
    virtual bool Answering() const = 0;
    virtual uint8_t NextOutputByte() = 0;
    // Each rising clock edge while selected (for counters).
    virtual void RisingEdge() {}

   protected:
    ~Part() = default;
  };

  explicit SpiWire(SpiPins pins) : pins_(pins) {}
  // The register value software wrote: the pins' new levels.
  void Drive(uint32_t value, Part &part);
  bool DataOut() const { return data_out_; }
  // Power-on: nothing selected, the data line high.
  void Reset() {
    selected_ = false;
    data_out_ = true;
  }

 private:
  SpiPins pins_;
  bool clock_level_ = false, selected_ = false, data_out_ = true;
  uint8_t in_byte_ = 0, out_byte_ = 0xFF;
  int in_bits_ = 0, out_bits_ = 8;
};

struct SpiGeometry {
  uint32_t address_bytes = 2;      // 1, 2 or 3
  uint32_t page_bytes = 32;        // WRITE wraps within a page of this size
  uint64_t write_cycle_us = 5000;  // internal write cycle after chip select rises
  bool writable = true;            // false: WRITE is ignored (a flash read through this model)
  bool has_jedec = false;
  uint8_t jedec[3] = {0xFF, 0xFF, 0xFF};
};

class SpiPart : private SpiWire::Part {
 public:
  static constexpr uint8_t kRead = 0x03;
  static constexpr uint8_t kWrite = 0x02;
  static constexpr uint8_t kWriteEnable = 0x06;
  static constexpr uint8_t kWriteDisable = 0x04;
  static constexpr uint8_t kReadStatus = 0x05;
  static constexpr uint8_t kReadJedecId = 0x9F;
  static constexpr uint8_t kA8 = 0x08;

  SpiPart(SpiPins pins, SpiGeometry geometry, WordImage *image, const Clock *clock, RegisterFaultSet *faults,
          ControllerStats *stats)
      : wire_(pins), geometry_(geometry), image_(image), clock_(clock), faults_(faults), stats_(stats) {}

  // The register value software wrote: the pins' new levels.
  void Drive(uint32_t value) { wire_.Drive(value, *this); }
  // The level of the data-from-part pin.
  bool DataOut() const { return wire_.DataOut(); }
  bool write_in_progress() const;
  bool write_enabled() const { return write_enabled_; }
  void set_geometry(const SpiGeometry &geometry) { geometry_ = geometry; }
  const SpiGeometry &geometry() const { return geometry_; }
  uint64_t commands() const { return commands_; }
  uint64_t write_cycles() const { return write_cycles_; }
  // Power-on: no command, write latch clear.
  void Reset();

 private:
  enum class Phase { kIdle, kOpcode, kAddress, kWriteData, kOutput, kIgnore };
  void Selected() override;
  void Deselected(bool whole_bytes) override;
  void TakeByte(uint8_t byte) override;
  bool Answering() const override { return phase_ == Phase::kOutput; }
  uint8_t NextOutputByte() override;
  void RisingEdge() override;
  uint32_t array_bytes() const { return image_->size() * 2; }

  SpiWire wire_;
  SpiGeometry geometry_;
  WordImage *image_;
  const Clock *clock_;
  RegisterFaultSet *faults_;
  ControllerStats *stats_;

  Phase phase_ = Phase::kIdle;
  uint8_t opcode_ = 0;
  uint32_t address_ = 0, address_bytes_seen_ = 0, data_bytes_ = 0, jedec_index_ = 0;
  bool write_enabled_ = false, status_busy_ = false;
  uint64_t busy_until_us_ = 0;
  std::vector<std::pair<uint32_t, uint8_t>> page_;  // bytes of the WRITE under way
  uint64_t commands_ = 0, write_cycles_ = 0;
};

}  // namespace sim
