// The 10-gigabit models' management buses: the MDIO master (MSCA/MSRWD)
// with a PHY of tengig_copper_phy.h behind it, or none, and the bit-banged
// I2C wire with the devices of tengig_i2c_devices.h on it.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "sim/models/tengig/tengig_i2c_devices.h"
#include "sim/models/tengig/tengig_copper_phy.h"

namespace sim::tengig {

// The PHY a port's MDIO master reaches: its kind (null: none answers) and
// its address on the bus.
struct PhyConfig {
  const CopperPhyKind *kind = nullptr;
  uint32_t address = 0;
};

// The MDIO master: MSCA starts a clause-45 cycle (address, write, read) or
// a clause-22 one; the PHY at its address answers (tengig_copper_phy.h),
// any other address reads all ones.
class MdioBus {
 public:
  void Attach(CopperPhy *phy, uint32_t address) {
    phy_ = phy;
    address_ = address;
  }
  uint32_t ReadMsca() const { return stuck_ ? msca_ | (1u << 30) : msca_; }
  void WriteMsca(uint32_t value);
  uint32_t ReadMsrwd() const { return msrwd_; }
  void WriteMsrwd(uint32_t value) { msrwd_ = (msrwd_ & 0xFFFF0000u) | (value & 0xFFFF); }
  // Fault: the start bit never clears and no cycle runs.
  void set_stuck(bool stuck) { stuck_ = stuck; }

 private:
  CopperPhy *At(uint32_t phy) const { return phy_ && phy == address_ ? phy_ : nullptr; }
  CopperPhy *phy_ = nullptr;
  uint32_t address_ = 0;
  uint32_t msca_ = 0, msrwd_ = 0;
  bool stuck_ = false;
  std::map<std::pair<uint32_t, uint32_t>, uint32_t> latched_;  // (phy, device) -> register
};

struct I2cPins {
  uint32_t clock_in, clock_out, data_in, data_out;
  uint32_t data_release;  // set: the master does not drive data (0: no such bit)
  uint32_t clock_release;
};
constexpr I2cPins kI2cPins = {0x1, 0x2, 0x4, 0x8, 0, 0};
// From the X550: data and clock drive-enable bits 0x800 and 0x2000 (set: the
// master lets the line go high); bit 0x100 only enables bit-banging.
constexpr I2cPins kI2cPinsX550 = {0x4000, 0x200, 0x1000, 0x400, 0x800, 0x2000};

// The wire: the master's register bits in, the lines as the devices pull
// them out. Devices are attached by their 8-bit address (bit 0 clear).
class I2cBus {
 public:
  explicit I2cBus(I2cPins pins);
  void Attach(uint8_t address, I2cDevice *device) { devices_[address] = device; }
  // The register value software wrote; what it reads back.
  void Write(uint32_t value);
  uint32_t Read() const;
  // Fault: no device acknowledges.
  void set_silent(bool silent) { silent_ = silent; }
  // Rising edges of the clock line so far (each one bit on the wire).
  uint64_t clock_pulses() const { return clock_pulses_; }

 private:
  enum class State { kIdle, kAddress, kWrite, kRead, kIgnore };
  void Edge(bool scl, bool sda);
  void ByteDone();
  bool master_sda() const;
  bool master_scl() const;

  I2cPins pins_;
  std::map<uint8_t, I2cDevice *> devices_;
  I2cDevice *selected_ = nullptr;
  bool silent_ = false;
  uint32_t reg_ = 0;
  bool scl_ = true, sda_ = true, pull_ = false;
  State state_ = State::kIdle;
  enum class Ack { kNone, kSlave, kMaster };
  Ack ack_ = Ack::kNone;
  bool master_nack_ = false;
  int bits_ = 0;
  uint8_t shift_ = 0, out_ = 0;
  uint64_t clock_pulses_ = 0;
};

}  // namespace sim::tengig
