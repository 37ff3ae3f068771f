// The diagnostics page of an SFP+ module (I2C address 0xA2, 256 bytes that
// read 0 except what software set): it answers while the module's
// identification EEPROM does, and keeps only the soft rate-select bits,
// bit 3 of bytes 110 (RS0) and 118 (RS1); other writes are acknowledged and
// dropped. A module that takes both 10 Gb/s and 1 Gb/s runs at 10 Gb/s while
// RS0 is set or the board drives its rate-select pin high (ESDP pin 5 as an
// output, bits 5 and 13), else at 1 Gb/s.
#pragma once

#include <array>
#include <cstdint>

#include "sim/models/tengig/tengig_i2c_devices.h"

namespace sim::tengig {

class SfpDiagnostics : public I2cBytePage {
 public:
  static constexpr uint8_t kRs0 = 110, kRs1 = 118, kSoftRateSelect = 0x8;
  explicit SfpDiagnostics(const I2cByteRegisters *module) : module_(module) {}
  void PowerOn() { bytes_.fill(0); }
  // The speeds the module runs at now, given what it can take.
  uint32_t Speeds(uint32_t module_speeds, uint32_t esdp) const;

 protected:
  bool Answers() const override { return module_ && module_->present(); }
  void Store(uint8_t at, uint8_t byte) override;

 private:
  const I2cByteRegisters *module_;
};

}  // namespace sim::tengig
