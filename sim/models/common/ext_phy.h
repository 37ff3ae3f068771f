// External PHYs as a board carries them beside a controller, and the MDIO and
// I2C buses they sit on. Each PHY is a clause-45 register file (MMD device,
// register) with the behaviour software relies on:
//
// every kind
//   1.2, 1.3      PHY identifier (high, low)
//   1E.0 bit 15   soft reset: self-clearing; it starts a PHY reset, during
//                 which 1.0 bit 15 reads set for `reset_reads` reads
//   1.0 bit 15    set while the PHY resets
// "aquantia", "coppervale" (a PHY with an SPI flash behind its NVR interface)
//   1E.0x20       firmware version; 1E.C885 and 1E.C88F build words
//   1E.0x100      NVR control: a write with bit 15 starts the command in bits
//                 7:0; bits 8 (busy) and 15 read set until it completes
//                 (`nvr_command_us`). Commands: 0x9F flash identification
//                 (1E.0x105 := ID bits 15:8 << 8 | maker, 1E.0x104 := ID bits
//                 7:0), 0x05 and 0xD7 flash status into 1E.0x105 (0xD7: bit 0
//                 the power-of-two page size, bit 7 ready), 0x3D with data
//                 0x802A/0x00A6 page-size change (takes effect at power-on),
//                 0x02 (0x82 on a flash of ID 0x2400) with bit 14 page
//                 program: the command takes 1E.0x105 and 1E.0x104 as four
//                 bytes (low byte first) for the flash at the interface's
//                 address, which then moves on by four; bit 10 keeps the
//                 burst open, and the command without it programs the burst's
//                 bytes (bits only cleared, as a NOR flash does), after which
//                 the flash is busy (bit 8) for `flash_program_us`
//   1E.0x104/0x105 NVR data high/low; 1E.C450, C451, C452, C001, C006 the
//                 NVR configuration, provisioning and global control
//                 registers (kept as written)
// "cortina"
//   0.0           identification word 997; 0.36 firmware version; reachable
//                 over MDIO and, when it has an I2C address, by I2C combined
//                 reads and writes of a 16-bit register (device ignored)
// "uvl" (an EEPROM behind the PHY's I2C/MDIO bridge)
//   1E.F849       address bits 15:0; 1E.F848 control: a write with bit 8
//                 starts a read of the byte at (bit 11 ? 0x10000 : 0) | F849
//   1E.F84A       bits 10:8 state (2 busy for `bridge_read_us`, 0 done, 3 no
//                 such address), bits 7:0 the byte read
//   1F.F428       EEPROM status (bit 1 from `eeprom_no_probe`); 1F.F418,
//                 1F.F404 bridge access and reset controls (kept as written)
//
// Keys of one PHY (machine.json, "phys" of the extphy model or "ext_phy" of
// the E810): "kind", "mdio" (address 0-31), "i2c" (8-bit bus address),
// "phy_id" (eight hex digits), "firmware", "build", "build2", "flash_maker",
// "flash_id", "flash_page_ok", "eeprom_no_probe", "reset_reads".
//
// Faults (each PHY of the bus): {"kind": "no-answer"} nothing answers on the
// buses; {"kind": "hang", "register": "0x1E0100", "count": N} the busy bits
// of that register (device << 16 | register: a started NVR command, the
// bridge status, the 1.0 and 1E.0 resets) stay set for N reads, or for ever
// without a count; {"kind": "nvr-busy", "count": N} the NVR interface reads
// busy (1E.0x100 bit 8) for N reads, or for ever, with no command started;
// {"kind": "bad-id"} identifiers read wrong: the PHY identifier and the
// Cortina word read 0xFFFF, the flash identification answers all ones.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/device_model.h"

namespace sim::extphy {

enum class Kind { kNvr, kCortina, kUvl };

struct PhyConfig {
  Kind kind = Kind::kNvr;
  int mdio = 0;  // -1: not on MDIO
  int i2c = -1;  // -1: not on I2C
  uint32_t phy_id = 0x03A1B4A0;
  uint16_t firmware = 0x0305;
  uint16_t build = 0x0021, build2 = 0x0007;
  uint8_t flash_maker = 0x1F;
  uint16_t flash_id = 0x0400;
  bool flash_page_ok = true;
  bool eeprom_no_probe = false;
  uint32_t eeprom_size = 0x20000;
  uint32_t reset_reads = 2;
  uint64_t nvr_command_us = 1500;
  uint64_t bridge_read_us = 300;
  uint32_t flash_size = 0x80000;  // the default maker's size code 4
  uint64_t flash_program_us = 3000;
};

// Reads one PHY's keys; false with a message.
bool ParsePhyConfig(const nlohmann::json &entry, PhyConfig *config, std::string *error);

struct Access {
  bool write;
  uint32_t device, reg;
  uint16_t value;
};

class ExternalPhy {
 public:
  ExternalPhy(const PhyConfig &config, const Clock *clock);

  uint16_t Read(uint32_t device, uint32_t reg);
  void Write(uint32_t device, uint32_t reg, uint16_t value);
  // The board's power coming back: the registers and any command or burst
  // under way are lost; the flash and the EEPROM keep what they hold.
  void PowerOn();

  const PhyConfig &config() const { return config_; }
  // Every register access in order (tests check sequences against it).
  const std::vector<Access> &accesses() const { return accesses_; }
  void ClearAccesses() { accesses_.clear(); }
  // A register's stored value without touching it.
  uint16_t Peek(uint32_t device, uint32_t reg) const;
  std::vector<uint8_t> &eeprom() { return Eeprom(); }
  uint32_t resets() const { return resets_; }
  bool page_size_change_requested() const { return page_size_change_; }
  // The flash behind the NVR interface (erased: all 0xFF) and the address
  // the interface counts from, which a flash access of the caller's sets.
  std::vector<uint8_t> &flash() { return Flash(); }
  uint32_t nvr_address() const { return nvr_address_; }
  void set_nvr_address(uint32_t address) { nvr_address_ = address; }
  void set_flash_id(uint16_t id) { config_.flash_id = id; }
  uint32_t pages_programmed() const { return pages_programmed_; }

  void Hang(uint32_t key, int64_t reads) { hangs_[key] = reads; }
  void set_bad_id(bool bad) { bad_id_ = bad; }
  void set_nvr_busy(int64_t reads) { nvr_busy_reads_ = reads; }
  void ClearFaults() {
    hangs_.clear();
    bad_id_ = false;
    nvr_busy_reads_ = 0;
  }

 private:
  uint64_t Now() const { return clock_ ? clock_->NowMicroseconds() : 0; }
  // The EEPROM and the flash are made when first reached: a board's PHYs
  // are opened on every run, and most runs never look at either.
  std::vector<uint8_t> &Eeprom();
  std::vector<uint8_t> &Flash();
  bool Hung(uint32_t key);
  uint16_t ReadRegister(uint32_t key);
  void NvrCommand(uint16_t value);
  void FinishNvrCommand();
  void BridgeRead(uint16_t control);
  void ProgramDword(bool burst_continues);

  PhyConfig config_;
  const Clock *clock_;
  std::map<uint32_t, uint16_t> registers_;
  std::map<uint32_t, int64_t> hangs_;  // key -> reads left (-1 for ever)
  bool bad_id_ = false;
  int64_t nvr_busy_reads_ = 0;  // -1 for ever
  std::vector<Access> accesses_;
  std::vector<uint8_t> eeprom_;
  uint32_t reset_reads_left_ = 0, resets_ = 0;
  uint64_t nvr_done_us_ = 0, bridge_done_us_ = 0;
  uint8_t nvr_opcode_ = 0;
  bool nvr_pending_ = false, page_size_change_ = false;
  uint16_t bridge_result_ = 0;
  std::vector<uint8_t> flash_;
  bool eeprom_made_ = false, flash_made_ = false;
  std::map<uint32_t, uint8_t> burst_;  // flash address -> byte, until the burst ends
  uint32_t nvr_address_ = 0, pages_programmed_ = 0;
  uint64_t flash_busy_until_us_ = 0;
};

// The PHYs of one board, by their MDIO and I2C addresses.
class PhyBus {
 public:
  // Reads "phys" (a list of PHY entries); false with a message.
  bool Configure(const nlohmann::json &phys, const Clock *clock, std::string *error);
  void Add(const PhyConfig &config, const Clock *clock) { phys_.emplace_back(config, clock); }

  // False when nothing answers at that address.
  bool MdioRead(uint32_t address, uint32_t device, uint32_t reg, uint16_t *value);
  bool MdioWrite(uint32_t address, uint32_t device, uint32_t reg, uint16_t value);
  bool I2cRead(uint32_t address, uint32_t reg, uint16_t *value);
  bool I2cWrite(uint32_t address, uint32_t reg, uint16_t value);

  // Faults of the vocabulary above; false with a message for another kind.
  bool SetFault(const nlohmann::json &fault, std::string *error);
  void ClearFaults();

  size_t size() const { return phys_.size(); }
  ExternalPhy &phy(size_t index) { return phys_[index]; }

 private:
  ExternalPhy *AtMdio(uint32_t address);
  ExternalPhy *AtI2c(uint32_t address);
  std::vector<ExternalPhy> phys_;
  bool no_answer_ = false;
};

}  // namespace sim::extphy
