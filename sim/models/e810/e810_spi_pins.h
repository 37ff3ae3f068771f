// The flash's SPI lines of the simulated E810 as software drives them bit by
// bit: the way to a globally blank flash, which the flash controller cannot
// reach. One register (BAR-0 offset 0xB7400):
//
//   bit 0  clock
//   bit 1  chip select (set: deselected)
//   bit 2  data to the chip
//   bit 3  data from the chip (read-only)
//   bit 4  request: software takes the lines from the flash controller
//   bit 5  grant (follows the request)
//
// Clock, chip select and data reach the chip only while the request is set.
// Behind the lines sits the shared serial flash chip (spi_flash.h) over the
// controller's flash bytes: its JEDEC ID names the flash size (capacity byte
// log2 of the size). A power cycle returns the chip to its idle state.
//
// Faults: spi-error after N (N bytes still program; later programs and erases
// are lost while the chip acknowledges them).
#pragma once

#include <cstdint>
#include <memory>

#include "sim/device_model.h"
#include "sim/models/common/aq_faults.h"
#include "sim/models/e810/e810_nvm.h"
#include "sim/models/common/spi_flash.h"

namespace sim::e810 {

constexpr uint32_t kRegSpiPins = 0xB7400;
constexpr uint32_t kSpiPinClock = 1u << 0;
constexpr uint32_t kSpiPinChipSelect = 1u << 1;
constexpr uint32_t kSpiPinDataIn = 1u << 2;
constexpr uint32_t kSpiPinDataOut = 1u << 3;
constexpr uint32_t kSpiPinRequest = 1u << 4;
constexpr uint32_t kSpiPinGrant = 1u << 5;

class SpiLines {
 public:
  SpiLines(NvmStore *nvm, aq::FaultSet *faults, const Clock *clock) : nvm_(nvm), faults_(faults), clock_(clock) {}
  bool Read(uint32_t offset, uint32_t *value);
  bool Write(uint32_t offset, uint32_t value);
  void PowerOn();
  // The chip on the loaded flash (made on first use).
  SpiFlashChip &chip();

 private:
  void ApplyFaults();

  NvmStore *nvm_;
  aq::FaultSet *faults_;
  const Clock *clock_;
  std::unique_ptr<SpiFlashChip> chip_;
  uint32_t value_ = kSpiPinChipSelect;
  bool fault_applied_ = false;
};

}  // namespace sim::e810
