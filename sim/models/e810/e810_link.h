// The link side of the simulated E810 firmware: each port's PHY capabilities,
// PHY configuration and link, the firmware's MDIO and I2C access to the PHY
// and to the port's pluggable module EEPROM, the link topology (an optional
// PHY identification EEPROM), the port LEDs, the MAC loopback, the AltRAM and
// sideband register access.
//
// Commands (bytes of the 32-byte descriptor):
//   0x0600 PHY capabilities   byte 18 report mode (0 all, 2 media, 4 active
//                        configuration); 560-byte answer: 0-7/8-15 PHY types,
//                        16 caps, 27 bit 0 strict media checks, 34 FEC
//                        options, 37-39 module type
//   0x0601 set PHY config     byte 16 port; 24-byte buffer (PHY types, caps,
//                        FEC options at 22). The link is up while a partner
//                        answers, the media is there, the link is enabled
//                        and the configuration shares a PHY type with it
//   0x0603 MAC configuration, 0x0A05 LLDP agent stop: accepted
//   0x0605 restart autonegotiation  byte 18 bit 2: link enabled
//   0x0607 link information   16 port; 18 bit 0 link events; 32-byte answer:
//                        2 link (bit 0 up, bit 6 media), 3 AN (bit 0 done,
//                        bits 5/6 pause), 6-7 frame, 8 FEC, 10-11 speed code,
//                        16-31 current PHY type
//   0x0613 link event mask    16 port, 24-25 mask
//   0x0620 MAC loopback       16 bit 0
//   0x0622 PHY interface      19: 16 software takes the PHY, 0 gives it back
//   0x06E0 link topology      18 node type, 19 index: only the PHY
//                        identification EEPROM (node type 8, part 0x43) when
//                        the bench gives one; else 2
//   0x06E2/0x06E3 I2C         20-21 handle (the ID EEPROM's, or 0: the port's
//                        module at 26-27 << 1), 22-23 address, 24 bits 3:0
//                        length; read data over bytes 16.., write data 28-31
//   0x06E4/0x06E5 MDIO        22 bits 4:0 device, 24-25 register, 26-27 value
//   0x06E9 port LED           18: 1 blink, 0 normal
//   0x06EE module EEPROM      16 port, 18-19 bit 15 write, bits 10:0 bus
//                        address >> 1; 20-21 offset (< 256); 22 bits 15:8 page
//   0x0900/0x0902 AltRAM      16-19 dword index (< 2048), 20-23 value
//   0x0C00 sideband access    buffer: 0 target, 2 opcode (0 read), 6-7 and
//                        8-11 address, 12-15 data; a read answers at 4-7
//
// Model-specific keys of a machine.json function entry (all optional):
//   "link": false         no link partner (media present, link down)
//   "module": false       no pluggable module: no media, I2C answers 5
//   "id_eeprom": true     the board has a PHY identification EEPROM
//   "ext_phy": {...}      the board's external PHY (sim/models/common/ext_phy.h):
//                         kind "coppervale" (node part number '2') or "uvl"
//                         (Parkvale, '1'); the topology names it at node
//                         type 0x20, index 0, and MDIO commands with its
//                         handle reach its registers
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/device_model.h"
#include "sim/models/common/aq_faults.h"
#include "sim/models/common/aq_firmware.h"
#include "sim/models/common/aq_firmware_base.h"
#include "sim/models/common/ext_phy.h"

namespace sim::e810 {

constexpr uint32_t kAltRamDwords = 2048;
constexpr uint32_t kModuleEepromPages = 4;
constexpr uint32_t kIdEepromBytes = 4096;
constexpr uint16_t kIdEepromHandle = 0x0102;
constexpr uint16_t kExtPhyHandle = 0x0203;
constexpr uint8_t kExtPhyPartParkvale = '1';
constexpr uint8_t kExtPhyPartCoppervale = '2';

struct PortLink {
  bool partner = true;                 // a link partner answers
  bool module = true;                  // a pluggable module sits in the cage
  bool enabled = true;                 // the last autonegotiation restart enabled the link
  uint64_t cfg_low = 0, cfg_high = 0;  // configured PHY types
  uint8_t cfg_caps = 0x28;
  uint8_t fec_options = 0x0B;
  uint8_t compliance = 0;
  bool mac_loopback = false;
  bool led_blinking = false;
  bool phy_owned = false;  // software holds the PHY interface
  bool link_events = false;
  uint16_t event_mask = 0;
  std::map<uint32_t, uint16_t> phy_registers;  // (device << 16) | register
  std::array<uint8_t, 256 * kModuleEepromPages> module_a0{};
  std::array<uint8_t, 256> module_a2{};
};

class LinkFirmware {
 public:
  LinkFirmware(size_t ports, aq::FaultSet *faults, ControllerStats *stats);

  // The model keys of one function's entry; false with a message for a bad one.
  bool Configure(size_t port, const nlohmann::json &entry, std::string *error);
  // Registers the handlers of the commands listed above with the firmware.
  void Attach(aq::FirmwareBase *firmware);
  // The firmware's link state as register 0x1E47A0 shows it for a port.
  uint32_t LinkRegister(size_t port) const;
  // The firmware restarts: configurations, LEDs and loopback back to their
  // power-on state (the module EEPROMs keep what was written).
  void Reset();

  const PortLink &port(size_t index) const { return ports_[index]; }
  // The clock the external PHY's commands complete on.
  void set_clock(const Clock *clock) { clock_ = clock; }
  // The board's external PHY, or null.
  extphy::ExternalPhy *ext_phy() { return ext_phy_.get(); }
  bool LinkUp(size_t port) const;

 private:
  bool Execute(const aq::Command &command, aq::Answer &answer);
  PortLink *PortOf(const aq::Command &c, int byte);
  void PhyCaps(const aq::Command &c, aq::Answer &a);
  void SetPhyConfig(const aq::Command &c, aq::Answer &a);
  void LinkInfo(const aq::Command &c, aq::Answer &a);
  void Topology(const aq::Command &c, aq::Answer &a);
  void I2c(const aq::Command &c, aq::Answer &a, bool write);
  void Mdio(const aq::Command &c, aq::Answer &a, bool write);
  void ModuleEeprom(const aq::Command &c, aq::Answer &a);
  void AltRam(const aq::Command &c, aq::Answer &a, bool write);
  void Sideband(const aq::Command &c, aq::Answer &a);
  uint8_t *ModuleByte(PortLink &p, uint16_t bus, uint32_t page, uint32_t offset);

  std::vector<PortLink> ports_;
  std::vector<PortLink> power_on_;
  aq::FaultSet *faults_;
  ControllerStats *stats_;
  bool id_eeprom_ = false;
  std::vector<uint8_t> id_eeprom_bytes_ = std::vector<uint8_t>(kIdEepromBytes, 0xFF);
  std::array<uint32_t, kAltRamDwords> altram_{};
  std::map<uint64_t, uint32_t> sideband_;  // (target << 32) | address
  const Clock *clock_ = nullptr;
  std::unique_ptr<extphy::ExternalPhy> ext_phy_;
  uint8_t ext_phy_part_ = 0;
};

}  // namespace sim::e810
