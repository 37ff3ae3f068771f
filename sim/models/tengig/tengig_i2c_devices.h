// The devices on a 10-gigabit port's bit-banged I2C wire (tengig_phy.h has
// the wire itself):
//  - the pluggable module's identification EEPROM at 0xA0: an SFP+ module
//    (identifier 3) or a QSFP+ module (identifier 0x0D, its compliance and
//    vendor bytes in the upper page at 128-255), or an empty cage;
//  - on the X550EM_x SFP+ board (0x15AC), shared by both ports: an I2C port
//    expander at 0xE0 (8-bit registers, 1 output, 3 direction; pin 1 drives
//    the retimer's reset, low while driven as an output) and a CS4227 retimer
//    at 0xBE with 16-bit registers.
//
// The retimer's transfers carry a checksum byte (the complement of the 8-bit
// one's-complement sum of the bytes after the address):
//   write: address, (reg >> 7) & 0xFE, reg & 0xFF, data high, data low, sum
//   read:  address, (reg >> 7) | 1, reg & 0xFF, sum, then a read transfer
//          that answers data high, data low, sum
// A request whose sum is wrong is not acknowledged. Its registers:
//   0x0002 the drivers' status word (0x5AA5 ready, 0x1357 a reset in
//          progress); 0 after power-on or a reset
//   0x0181 1 once the chip finished its reset (kResetUs after the reset pin
//          is let go), 0 before
//   0x5001 bit 0: its EEPROM loaded (set with 0x0181)
//   0x0000 its identification word, 997 (read-only)
//   0x0024 its firmware version word (kFirmwareVersion; read-only)
//   others read back what was written.
// While the reset pin is held low it does not answer.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>

#include "sim/device_model.h"
#include "sim/models/common/register_faults.h"

namespace sim::tengig {

// A device on the wire, addressed by the 8-bit form of its address (bit 0
// clear).
class I2cDevice {
 public:
  virtual ~I2cDevice() = default;
  // The master addressed it (read or write); false: no acknowledge.
  virtual bool Select(bool read) = 0;
  // A byte the master wrote; false: no acknowledge.
  virtual bool Write(uint8_t byte) = 0;
  // The next byte of a read.
  virtual uint8_t Read() = 0;
};

// 256 bytes addressed by the first byte written after the device address;
// later bytes are written from there (what each keeps is the device's:
// Store) and reads go on from there, across a repeated start.
class I2cBytePage : public I2cDevice {
 public:
  bool Select(bool read) override;
  bool Write(uint8_t byte) override;
  uint8_t Read() override { return bytes_[offset_++]; }
  uint8_t byte(uint8_t at) const { return bytes_[at]; }

 protected:
  // Whether the device answers its address now.
  virtual bool Answers() const = 0;
  // A data byte written at `at` (acknowledged whatever the device keeps).
  virtual void Store(uint8_t at, uint8_t byte) = 0;

  std::array<uint8_t, 256> bytes_{};

 private:
  bool first_ = false;
  uint8_t offset_ = 0;
};

// A page that keeps every byte written when it is writable (a module's
// identification EEPROM acknowledges writes and keeps nothing).
class I2cByteRegisters : public I2cBytePage {
 public:
  void set_present(bool present) { present_ = present; }
  bool present() const { return present_; }
  void set_writable(bool writable) { writable_ = writable; }
  void set_on_write(std::function<void()> hook) { on_write_ = std::move(hook); }
  std::array<uint8_t, 256> &bytes() { return bytes_; }

 protected:
  bool Answers() const override { return present_; }
  void Store(uint8_t at, uint8_t byte) override;

 private:
  bool present_ = true, writable_ = false;
  std::function<void()> on_write_;
};

// What a cage holds (machine.json "module"): its identification bytes.
struct ModuleKind {
  const char *name;
  bool qsfp;
  std::array<std::pair<uint8_t, uint8_t>, 10> bytes;  // (offset, value); offset 0 value 0 ends
};
// The module a name gives, or nullptr ("none" gives the empty cage's row).
const ModuleKind *FindModuleKind(const char *name);
// Loads a module's identification EEPROM (absent for the empty cage).
void LoadModule(const ModuleKind &kind, I2cByteRegisters *eeprom);

// Statistics: "retimer_resets" (the reset pin let go), "retimer_reads",
// "retimer_writes". Faults (family kinds of the 10G models):
//   retimer-silent             it never acknowledges
//   retimer-resetting [COUNT]  its status word reads 0x1357 (another
//                              agent is resetting it) for COUNT reads or for
//                              ever; when that ends the word reads 0x5AA5
//   retimer-eeprom-not-loaded  0x5001 bit 0 stays clear after a reset
class Cs4227 : public I2cDevice {
 public:
  static constexpr uint64_t kResetUs = 100000;
  static constexpr uint16_t kRegStatus = 0x0002, kRegResetDone = 0x0181, kRegEepromStatus = 0x5001;
  static constexpr uint16_t kRegId = 0x0000, kRegFirmware = 0x0024;
  static constexpr uint16_t kId = 997, kFirmwareVersion = 0x3107;

  Cs4227(const Clock *clock, RegisterFaultSet *faults, ControllerStats *stats)
      : clock_(clock), faults_(faults), stats_(stats) {}
  bool Select(bool read) override;
  bool Write(uint8_t byte) override;
  uint8_t Read() override;

  // The reset pin (from the port expander).
  void SetReset(bool asserted);
  void PowerOn();
  uint16_t Register(uint16_t reg);
  static uint8_t Checksum(const uint8_t *bytes, int count);

 private:
  uint64_t now() const { return clock_ ? clock_->NowMicroseconds() : 0; }
  void Store(uint16_t reg, uint16_t value);

  const Clock *clock_;
  RegisterFaultSet *faults_;
  ControllerStats *stats_;
  std::map<uint16_t, uint16_t> regs_;
  bool in_reset_ = false, other_agent_ = false;
  uint64_t ready_us_ = 0;
  std::array<uint8_t, 5> request_{};
  int received_ = 0;
  bool latched_ = false;
  uint16_t latched_reg_ = 0;
  std::array<uint8_t, 3> answer_{};
  int answered_ = 0;
};

// The port expander of the 0x15AC board, wired to the retimer's reset.
class PortExpander {
 public:
  static constexpr uint8_t kRegOutput = 1, kRegDirection = 3, kResetPin = 0x2;
  explicit PortExpander(Cs4227 *retimer);
  I2cByteRegisters &device() { return registers_; }
  void PowerOn();

 private:
  void Drive();
  Cs4227 *retimer_;
  I2cByteRegisters registers_;
};

}  // namespace sim::tengig
