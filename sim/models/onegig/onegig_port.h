// The link side of one port of a simulated 1-gigabit controller: the MAC's
// management interfaces to its PHYs and module, the MAC's link registers,
// and the far end.
//
//  - MDIC (0x20): a write starts a cycle (register bits 20:16, PHY address
//    25:21, opcode 27:26: 1 write, 2 read; data 15:0); the answer carries
//    the ready bit 28 kMdicUs later, the read data, and the register it was
//    for. Without MDICNFG (0xE04) bit 31 the cycle reaches the internal PHY
//    (at every address); with it the external MDIO bus, where only the
//    SGMII PHY at its address answers. No PHY, or a PHY in reset: all ones.
//  - I2CCMD (0x1028): a PHY cycle to the SGMII PHY at its I2C address (bits
//    26:24; data byte-swapped, bit 27 read) or a module-EEPROM byte (offset
//    bits 24:16: 0-255 at 0xA0, 256-511 at 0xA2; a read answers the byte in
//    bits 7:0 and keeps the opcode bit; a write with bit 27 clear stores bits
//    7:0). Ready bit 29 after kI2cCmdUs; nothing there: error bit 31.
//  - I2CPARAMS (0x102C): the bit-banged wire (clock out 9, data out 10, data
//    released 11, data in 12, clock in 14) with the module's EEPROM at 0xA0.
//  - CTRL (0x0): bit 26 (and 29) reset the port's MAC registers and reload
//    its MAC address from the NVM; bit 31 holds the PHY in reset, and its
//    release restores the PHY's power-on values; the PHY answers again
//    kPhyResetUs later, when register 0xE14 bit 8 sets.
//  - STATUS (0x8): full duplex 0, link 1, LAN function 3:2, speed 7:6,
//    master enable 19 (clear while CTRL bit 2 disables mastering), bit 20 as
//    software set it.
//  - EEMNGCTL (0x1010): the four ports' configuration-done bits 18-21.
//  - PCS (SerDes and SGMII link modes): 0x4200 configuration, 0x4208 link
//    control (bit 16 autonegotiation), 0x420C status (link 0, 100 1, 1000
//    2, full 3, autonegotiation done 16), 0x4218 advertisement, 0x421C
//    partner ability (pause 7, asymmetric 8). TXCW 0x178 is kept; RXCW 0x180
//    shows synchronisation (30) and configuration words (29) while a partner
//    is there.
//  - ICR (0xC0) clears on read; bit 2 when the link changed since the last
//    read. WUS (0x5810): written ones clear. The 8-bit control registers
//    (0x24, 0x5B44, 0x5B48, 0x5B4C) answer ready (bit 31) with what was
//    written (on an I354 0x24 is the mPHY's, onegig_mphy.h).
//  - The descriptor cache's page registers and windows (0x25FC, 0x35FC,
//    0x6000-0x7FFC): onegig_desc_cache.h.
//
// The port's media (machine.json, per function): "link_mode" ("copper",
// "1000base-kx", "sgmii", "serdes": CTRL_EXT bits 23:22 at power-on),
// "phy" (the port's PHY: "i350", "i210", "m88e1112" (an I354 board's) or
// "none"; default the part's),
// "module" (an SFP module in the cage: "1000base-sx", "1000base-lx",
// "1000base-t", "100base-fx", "unknown", "none"), "sgmii_phy" ("m88e1512",
// "m88e1543": an SGMII PHY; a "1000base-t" module brings an m88e1512),
// "sgmii_phy_address" (1-7, default 3), "sgmii_mdio" (the SGMII PHY on MDIO
// instead of I2C: MDICNFG bit 31 and its address in bits 25:21 at
// power-on), and the partner keys of gigabit_phy.h.
//
// Faults (family kinds): "mdic-never-ready" (MDIC never sets ready),
// "mdic-error" (MDIC answers with the error bit 30), "mdic-wrong-register"
// (MDIC answers for another register), "phy-reset-stuck" (a PHY reset
// never ends: 0xE14 bit 8 stays clear and the PHY does not answer), "no-i2c-
// ack" (nothing on I2C answers: I2CCMD error, no acknowledge on the
// wire). Statistics: "phy_resets", "mdic_cycles", "i2ccmd_cycles".
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "sim/device_model.h"
#include "sim/models/onegig/gigabit_phy.h"
#include "sim/models/onegig/onegig_desc_cache.h"
#include "sim/models/onegig/onegig_mphy.h"
#include "sim/models/common/register_faults.h"
#include "sim/models/tengig/tengig_i2c_devices.h"
#include "sim/models/tengig/tengig_phy.h"

namespace sim::onegig {

constexpr const char *kFaultMdicNeverReady = "mdic-never-ready";
constexpr const char *kFaultMdicError = "mdic-error";
constexpr const char *kFaultMdicWrongRegister = "mdic-wrong-register";
constexpr const char *kFaultPhyResetStuck = "phy-reset-stuck";
constexpr const char *kFaultI2cSilent = "no-i2c-ack";

class Port {
 public:
  static constexpr uint64_t kMdicUs = 20;
  static constexpr uint64_t kI2cCmdUs = 60;
  static constexpr uint64_t kPhyResetUs = 50;
  static constexpr uint64_t kPcsAutonegUs = 10000;

  struct Wiring {
    const Clock *clock = nullptr;
    RegisterFaultSet *faults = nullptr;
    ControllerStats *stats = nullptr;
    uint32_t lan = 0;
    std::function<uint32_t()> ctrl_ext;           // the port's CTRL_EXT as it stands
    std::function<void()> device_reset;           // CTRL bit 26: reload from the NVM
    bool mphy = false;                            // an I354 port: an mPHY behind 0x24 and 0xE10 (onegig_mphy.h)
    DescriptorCache *descriptor_cache = nullptr;  // the controller's, seen through this port's windows
  };
  Port(const Wiring &wiring, const GigabitPhyKind *default_phy);
  // Reads the media keys of the function's entry; false with a message.
  bool Configure(const nlohmann::json &entry, std::string *error);

  // A register of the port: true when it is one of the port's.
  bool Read(uint32_t offset, uint32_t *value);
  bool Write(uint32_t offset, uint32_t value);
  void PowerOn();
  // The PHY's reset line lets go (CTRL bit 31 cleared, or a power-management
  // reset of the function): the PHY starts from its power-on values.
  void ReleasePhyReset();
  // CTRL_EXT at power-on (the link mode).
  uint32_t PowerOnCtrlExt() const { return link_mode_ << 22; }

  GigabitPhy *internal_phy() { return phy_.get(); }
  GigabitPhy *sgmii_phy() { return sgmii_.get(); }
  Mphy *mphy() { return mphy_.get(); }
  PhyLink Link() const;

 private:
  uint64_t now() const { return w_.clock ? w_.clock->NowMicroseconds() : 0; }
  uint32_t LinkMode() const { return (w_.ctrl_ext ? w_.ctrl_ext() : PowerOnCtrlExt()) >> 22 & 3; }
  bool PhyAnswers() const;
  void StartMdic(uint32_t value);
  uint32_t ReadMdic();
  void StartI2cCmd(uint32_t value);
  bool ModuleLinks() const;
  uint32_t Status() const;
  uint32_t PcsStatus() const;
  void Count(const char *name);

  Wiring w_;
  std::unique_ptr<GigabitPhy> phy_, sgmii_;
  std::unique_ptr<Mphy> mphy_;
  DescriptorCacheWindows descriptor_cache_;
  LinkPartner partner_;
  uint32_t link_mode_ = 0;
  std::string module_ = "none";
  uint32_t sgmii_address_ = 3;
  bool sgmii_mdio_ = false;
  tengig::I2cByteRegisters module_a0_, module_a2_;
  tengig::I2cBus bus_;

  uint32_t ctrl_ = 0, status_sw_ = 0, mdicnfg_ = 0, phpm_ = 0;
  uint32_t mdic_ = 0, i2ccmd_ = 0;
  uint64_t mdic_ready_at_ = 0, i2ccmd_ready_at_ = 0;
  bool phy_held_ = false, phy_stuck_ = false;
  uint64_t phy_back_at_ = 0;
  uint32_t pcs_cfg_ = 0, pcs_lctl_ = 0, pcs_anadv_ = 0, txcw_ = 0, wus_ = 0;
  uint64_t pcs_an_at_ = 0;
  bool icr_link_ = false;
  std::array<uint32_t, 4> eight_bit_{};
};

}  // namespace sim::onegig
