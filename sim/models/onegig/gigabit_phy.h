// The clause-22 copper PHYs of the 1-gigabit models and the far end of their
// cable. One register file; what differs between PHYs is a `GigabitPhyKind`:
// identifier, whether register 22 pages the register file, and where the
// PHY reports its resolved link (the M88-style status in register 17 with
// the cable length on page 7, or the internal-PHY status in register 26 with
// the cable length in register 31).
//
// Registers of page 0:
//   0  control: bit 15 soft reset (keeps the configuration, restarts the
//      link; reads back clear), 14 loopback (the link comes up at the
//      selected speed without the partner), 13/6 speed select (10 100 Mb/s,
//      01 1000 Mb/s, 00 10 Mb/s), 12 autonegotiation enable, 11 power down,
//      9 restart autonegotiation (reads back clear), 8 full duplex
//   1  status: bit 2 link (latched low: a drop shows once), 5
//      autonegotiation complete, abilities 0x7949
//   2, 3 identifier (read-only)
//   4  advertisement: bits 5-8 10H 10F 100H 100F, 10 pause, 11 asymmetric
//   5  partner ability (after autonegotiation): the same bits, 14 acknowledge
//   9  1000BASE-T control: bit 9 advertises 1000 full; 12/11 master/slave
//   10 1000BASE-T status: bit 11 partner 1000 full, 13/12 local/remote
//      receiver good while linked at 1000 Mb/s
//   13, 14 the MMD window: 13 the device (bits 4:0) and function (bits 15:14:
//      0 address, 1 data), 14 the address or the data
//   17 (M88 style) speed bits 15:14 (00 10, 01 100, 10 1000), duplex 13,
//      resolved 11, link 10, cable bits 9:7 (<50, 50-80, 80-110, 110-140,
//      140+ metres: 0, 1, 2, 3, 5), MDI-X 6, polarity reversed 1
//   26 (internal style) MDI-X bit 11, polarity 10, speed bits 9:8; 31 the
//      cable length in metres in bits 9:2
// Page 7 of a paged PHY: registers 16-20 the cable length in centimetres
// (one per PHY address 0-4), 21 bit 10 clear (centimetres).
// Page 0xFC of a paged PHY: register 14 the PLL's state, low byte 0xFF
// while the PLL came up unconfigured (a flash-less I210 after a bad
// power-on), else 0x00.
// Every other register (and every register of another page) reads back
// what was written; register 29 of the M88E15xx pages registers 30 and 31.
//
// The link: autonegotiation ends kAutonegUs after it (re)starts, with the
// best ability both ends share (1000 full, 100 full, 100 half, 10 full, 10
// half); a forced link comes up kForcedLinkUs after it is set when the
// partner takes that speed. A hardware reset (the MAC's PHY-reset line)
// restores the power-on values.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "sim/device_model.h"

namespace sim::onegig {

// Abilities in the driver's advertisement order.
constexpr uint16_t kAbility10Half = 0x01, kAbility10Full = 0x02, kAbility100Half = 0x04, kAbility100Full = 0x08,
                   kAbility1000Full = 0x20;

// The far end of a copper port's cable, or of a SerDes/SGMII port's link
// (machine.json "link_partner": "1g,100m,10m,half,pause,asm-pause" or
// "none"; "cable_length": metres; "polarity_reversed": true).
struct LinkPartner {
  bool present = true;
  uint16_t abilities = kAbility10Half | kAbility10Full | kAbility100Half | kAbility100Full | kAbility1000Full;
  bool pause = false, asm_pause = false;
  uint32_t cable_metres = 5;
  bool polarity_reversed = false;
};
// Reads the partner keys of a function entry; false with a message.
bool ParseLinkPartner(const nlohmann::json &entry, LinkPartner *out, std::string *error);

enum class PhyStatusForm : uint8_t { kM88, kInternal };

struct GigabitPhyKind {
  const char *name;
  uint16_t id_high, id_low;
  bool paged;   // register 22 selects the page
  bool page29;  // register 29 selects the page of registers 30 and 31
  PhyStatusForm status;
};
extern const GigabitPhyKind kPhyI350Internal;  // 0x015403A0
extern const GigabitPhyKind kPhyI210Internal;  // 0x01410C00
extern const GigabitPhyKind kPhyM88E1512;      // 0x01410DD0
extern const GigabitPhyKind kPhyM88E1543;      // 0x01410EA0
// By machine.json name ("i350", "i210", "m88e1512", "m88e1543", "m88e1112"); nullptr
// for another.
const GigabitPhyKind *FindGigabitPhyKind(const std::string &name);

struct PhyLink {
  bool up = false;
  uint32_t mbps = 0;
  bool full_duplex = false;
};

class GigabitPhy {
 public:
  static constexpr uint64_t kAutonegUs = 300000;
  static constexpr uint64_t kForcedLinkUs = 20000;

  GigabitPhy(const GigabitPhyKind &kind, const Clock *clock) : kind_(kind), clock_(clock) { PowerOn(); }
  const GigabitPhyKind &kind() const { return kind_; }

  uint16_t Read(uint32_t reg);
  void Write(uint32_t reg, uint16_t value);
  // Power-on values, the link restarts.
  void PowerOn();
  void SetPartner(const LinkPartner &partner);
  const LinkPartner &partner() const { return partner_; }
  PhyLink Link() const;
  bool loopback() const;
  // A register of a page as it stands, without a read's side effects.
  uint16_t Peek(uint32_t page, uint32_t reg) const;
  uint64_t an_restarts() const { return an_restarts_; }
  void set_pll_configured(bool configured) { pll_configured_ = configured; }
  bool pll_configured() const { return pll_configured_; }

 private:
  uint64_t now() const { return clock_ ? clock_->NowMicroseconds() : 0; }
  uint32_t PageOf(uint32_t reg) const;
  uint16_t Stored(uint32_t page, uint32_t reg) const;
  bool Computed(uint32_t page, uint32_t reg, uint16_t *value) const;
  void Restart(uint64_t after_us);
  bool AutonegComplete() const;
  uint16_t Common() const;

  const GigabitPhyKind &kind_;
  const Clock *clock_;
  LinkPartner partner_;
  std::map<std::pair<uint32_t, uint32_t>, uint16_t> regs_;  // (page, register)
  std::map<std::pair<uint32_t, uint32_t>, uint16_t> mmd_;   // (device, address)
  std::map<uint32_t, uint16_t> mmd_address_;                // device -> address
  uint64_t link_at_ = 0;
  bool dropped_ = true;
  uint64_t an_restarts_ = 0;
  bool pll_configured_ = true;
};

}  // namespace sim::onegig
