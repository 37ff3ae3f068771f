/*
 * Holds the temperatures and limits of four sensors and redraws the I2C register page from them
 * after each change, so a write sticks only in a limit register.
 */
#include "sim/models/tengig/tengig_thermal.h"

namespace sim::tengig {

ThermalSensor::ThermalSensor(ControllerStats *stats) : stats_(stats) {
  registers_.set_writable(true);
  registers_.set_on_write([this] { Settle(); });
  PowerOn();
}

void ThermalSensor::PowerOn() {
  limits_.fill(kPowerOnLimit);
  Show();
}

void ThermalSensor::set_temperature(size_t sensor, uint8_t celsius) {
  temperatures_[sensor] = celsius;
  Show();
}

void ThermalSensor::Settle() {
  // Only the resulting bytes are compared, so writing a limit the value it already has counts
  // nothing.
  for (size_t i = 0; i < kSensors; ++i) {
    const uint8_t written = registers_.byte(kLimitRegisters[i]);
    if (written != limits_[i]) {
      limits_[i] = written;
      if (stats_) ++stats_->extra["thermal_limit_writes"];
    }
  }
  Show();
}

void ThermalSensor::Show() {
  registers_.bytes().fill(0);
  for (size_t i = 0; i < kSensors; ++i) {
    registers_.bytes()[kDataRegisters[i]] = temperatures_[i];
    registers_.bytes()[kLimitRegisters[i]] = limits_[i];
  }
}

}  // namespace sim::tengig
