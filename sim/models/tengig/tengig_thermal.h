// The 82599 board's thermal-sensor chip on the ports' I2C wire at 0xF8: one
// register file addressed like the module EEPROM (the first byte written
// after the address picks the register). Four sensors, each with a data
// register that shows its temperature in degrees Celsius and ignores writes
// (0x00, 0x01, 0x23, 0x2A) and a limit register that keeps what is written
// (0x20, 0x19, 0x1A, 0x30, 85 degrees at power-on); the other registers read
// 0 and keep nothing. Statistic "thermal_limit_writes": writes that changed
// a limit.
#pragma once

#include <array>
#include <cstdint>

#include "sim/device_model.h"
#include "sim/models/tengig/tengig_i2c_devices.h"

namespace sim::tengig {

class ThermalSensor {
 public:
  static constexpr uint8_t kAddress = 0xF8;
  static constexpr size_t kSensors = 4;
  static constexpr std::array<uint8_t, kSensors> kDataRegisters = {0x00, 0x01, 0x23, 0x2A};
  static constexpr std::array<uint8_t, kSensors> kLimitRegisters = {0x20, 0x19, 0x1A, 0x30};
  static constexpr uint8_t kPowerOnLimit = 85;

  explicit ThermalSensor(ControllerStats *stats);
  I2cByteRegisters &device() { return registers_; }
  void PowerOn();
  void set_temperature(size_t sensor, uint8_t celsius);
  uint8_t limit(size_t sensor) const { return limits_[sensor]; }

 private:
  // After any write the registers show the temperatures and limits again:
  // a write reaches only a limit register.
  void Settle();
  void Show();

  ControllerStats *stats_;
  I2cByteRegisters registers_;
  std::array<uint8_t, kSensors> temperatures_ = {40, 42, 44, 46};
  std::array<uint8_t, kSensors> limits_{};
};

}  // namespace sim::tengig
