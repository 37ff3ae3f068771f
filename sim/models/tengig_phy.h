// What the 10-gigabit models answer on their management buses at open: the
// MDIO master (MSCA/MSRWD) with a clause-45 PHY behind it, or none, and the
// bit-banged I2C wire with the devices of tengig_i2c_devices.h on it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <utility>

#include "sim/device_model.h"
#include "sim/models/tengig_i2c_devices.h"
#include "sim/models/tengig_x550_phy.h"

namespace sim::tengig {

struct PhyConfig {
  bool present = false;       // a PHY answers at MDIO address `address`
  uint32_t address = 0;
  uint16_t id_high = 0, id_low = 0;
  uint16_t abilities = 0x0031;  // device 1 register 4: 10 Gb/s, 1 Gb/s, 100 Mb/s
  uint16_t ext_abilities = 0;   // device 1 register 0xB: 10GBASE-T 0x4, 1000BASE-T 0x20, 100BASE-TX 0x80
  uint16_t firmware_version = 0;  // device 30 registers 0xB and 0x20
  uint32_t partner_speeds = 0xA8;  // what the cable's far end takes (0x80 10 Gb/s, 0x20 1 Gb/s, 0x8 100 Mb/s)
};

// The copper PHY's registers beyond identification (clause 45, address 0):
//  - device 4 register 0 bit 15 resets it: its written registers return to
//    their defaults and the bit reads set for kResetUs ("phy-reset-stuck":
//    for ever);
//  - device 7: 0x20 bit 12 advertises 10 Gb/s, 0xC400 bit 15 and 0x17 bit
//    14 1 Gb/s (0xC400 bits 11/10 5 and 2.5 Gb/s), 0x10 bit 8 100 Mb/s; all
//    set by default; register 0 bit 9 restarts autonegotiation (reads clear,
//    counted by an_restarts());
//  - device 30 register 1: bit 3 the link up at the fastest advertised speed
//    the partner takes, bit 4 when that is 1 Gb/s; registers 0xB and 0x20 the
//    firmware version; device 1 register 0x9005 bit 3 the over-temperature
//    alarm ("phy-overtemp").

class MdioBus {
 public:
  explicit MdioBus(const PhyConfig &phy) : phy_(phy) {}
  // The PHY at address 0 has registers with behaviour (the X550EM_x copper
  // port's); null: a plain register file.
  void set_copper(CopperPhyT *copper) { copper_ = copper; }
  uint32_t ReadMsca() const { return stuck_ ? msca_ | (1u << 30) : msca_; }
  void WriteMsca(uint32_t value);
  uint32_t ReadMsrwd() const { return msrwd_; }
  void WriteMsrwd(uint32_t value) { msrwd_ = (msrwd_ & 0xFFFF0000u) | (value & 0xFFFF); }
  // Faults: the start bit never clears and no cycle runs; the PHY answers
  // its abilities register with no speed; its reset never completes; it is
  // over temperature.
  void set_faults(bool stuck, bool no_abilities, bool reset_stuck = false, bool overtemp = false) {
    stuck_ = stuck;
    no_abilities_ = no_abilities;
    reset_stuck_ = reset_stuck;
    overtemp_ = overtemp;
  }
  void set_clock(const Clock *clock) { clock_ = clock; }
  uint64_t an_restarts() const { return an_restarts_; }
  uint64_t resets() const { return resets_; }
  static constexpr uint64_t kResetUs = 150000;

 private:
  uint16_t Register(uint32_t phy, uint32_t device, uint32_t reg);
  uint16_t Stored(uint32_t device, uint32_t reg, uint16_t fallback) const;
  void Store(uint32_t device, uint32_t reg, uint16_t value);
  uint64_t now() const { return clock_ ? clock_->NowMicroseconds() : 0; }
  PhyConfig phy_;
  CopperPhyT *copper_ = nullptr;
  const Clock *clock_ = nullptr;
  bool reset_stuck_ = false, overtemp_ = false;
  uint64_t reset_done_us_ = 0, an_restarts_ = 0, resets_ = 0;
  uint32_t msca_ = 0, msrwd_ = 0;
  bool stuck_ = false, no_abilities_ = false;
  std::map<std::pair<uint32_t, uint32_t>, uint32_t> address_;  // (phy, device) -> register
  std::map<std::array<uint32_t, 3>, uint16_t> written_;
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
