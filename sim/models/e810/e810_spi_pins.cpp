/*
 * Turns register writes into pin levels for a flash chip model built on first use, and answers
 * register reads from the last written levels plus the chip's output. With the request set, a
 * write brings the fault state up to date before it drives the chip, so a new fault already covers
 * that write.
 */
#include "sim/models/e810/e810_spi_pins.h"

namespace sim::e810 {

namespace {

constexpr SpiPins kPins = {kSpiPinClock, kSpiPinChipSelect, kSpiPinDataIn, kSpiPinDataOut};
constexpr uint32_t kDriven = kSpiPinClock | kSpiPinChipSelect | kSpiPinDataIn | kSpiPinRequest;

uint8_t CapacityByte(uint32_t size) {
  // Rounds down to a power of two: 0x200000 gives 21, and so does 0x300000.
  uint8_t log2 = 0;
  while ((1u << (log2 + 1)) <= size) ++log2;
  return log2;
}

}  // namespace

SpiFlashChip &SpiLines::chip() {
  if (!chip_) {
    SpiFlashConfig config;
    config.size = nvm_->flash_size();
    config.jedec[2] = CapacityByte(config.size);
    chip_ = std::make_unique<SpiFlashChip>(kPins, config, clock_, &nvm_->image());
  }
  return *chip_;
}

void SpiLines::ApplyFaults() {
  const aq::Fault *f = faults_->Find(aq::FaultKind::kSpiError);
  // Acts on the change from no fault to fault, so the budget is handed over once and not on each
  // pin write.
  if (f && !fault_applied_) chip().set_write_budget(f->writes);
  if (!f && fault_applied_) chip().ClearFaults();
  fault_applied_ = f != nullptr;
}

bool SpiLines::Read(uint32_t offset, uint32_t *value) {
  if (offset != kRegSpiPins) return false;
  uint32_t v = value_ & kDriven;
  if (v & kSpiPinRequest) v |= kSpiPinGrant;
  if ((v & kSpiPinRequest) && chip().DataOut()) v |= kSpiPinDataOut;
  *value = v;
  return true;
}

bool SpiLines::Write(uint32_t offset, uint32_t value) {
  if (offset != kRegSpiPins) return false;
  value_ = value & kDriven;
  if (!(value_ & kSpiPinRequest)) {
    // Lines given back: the chip sees itself deselected.
    if (chip_) chip_->Drive(kSpiPinChipSelect);
    return true;
  }
  ApplyFaults();
  nvm_->mutable_flash();  // what the chip programs must reach the flash file
  chip().Drive(value_);
  return true;
}

void SpiLines::PowerOn() {
  chip_.reset();
  fault_applied_ = false;
  value_ = kSpiPinChipSelect;
}

}  // namespace sim::e810
