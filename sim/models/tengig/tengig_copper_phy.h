// The clause-45 PHYs behind a 10-gigabit port's MDIO master: the TNX PHY of
// the 82599 copper port, the X540 and X550 copper PHYs, the X550EM ports'
// external PHYs. One model; what differs between them is data, a
// `CopperPhyKind` each: its register map rows, its power-on values, its
// reset time and the speeds it links at.
//
// Registers without a row read back what was written (their power-on value
// before, 0 without one); a PHY reset returns every register to its
// power-on value (the rows marked power-on only stay clear).
//
// Row roles (`bits` is what the row sets or reads):
//   kIdentifier   read-only: the power-on value
//   kAbilities    reads 0 under "phy-abilities-zero"
//   kReset        writing `bits` starts a PHY reset: the written registers
//                 are lost, the link drops, and `bits` reads set for the
//                 kind's reset time ("phy-reset-stuck": for ever)
//   kResetDone    `bits` while no reset runs, 0 while one does
//   kAnRestart    writing `bits` restarts autonegotiation (counted; the bit
//                 is not kept)
//   kPowerDown    `bits` set: the PHY is powered down, no link
//   kAdvertise    `bits` set advertises `speed`; a speed with no row is
//                 always advertised
//   kLinkLatched  `bits` while the link is up and has not dropped since the
//                 last read (the read ends the latch)
//   kUp           `bits` while the link is up at one of `speed`
//   kOverTemp, kDeviceFault, kChipAlarm, kLinkChange, kAnyAlarm
//                 `bits` while that alarm is pending ("phy-overtemp",
//                 "phy-device-fault", either, a link change, any of them)
//   kLinkChangeRead  as kLinkChange; the read clears the link change
// Registers with a kLinkLatched, kUp, kResetDone or alarm row are not
// stored: they read the OR of their rows.
//
// The link comes up at the fastest speed the PHY, its advertisement and the
// partner (machine.json "link_partner") share, once no reset runs and the PHY
// is not powered down. Statistics: each reset counts in the kind's
// `reset_stat` ("ext_phy_resets" for the X550EM_x copper port's PHY).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <utility>

#include "sim/device_model.h"
#include "sim/models/common/ext_phy.h"
#include "sim/models/common/register_faults.h"

namespace sim::tengig {

enum class PhyRole : uint8_t {
  kIdentifier,
  kAbilities,
  kReset,
  kResetDone,
  kAnRestart,
  kPowerDown,
  kAdvertise,
  kLinkLatched,
  kUp,
  kOverTemp,
  kDeviceFault,
  kChipAlarm,
  kLinkChange,
  kAnyAlarm,
  kLinkChangeRead,
};

struct PhyRegisterRow {
  uint32_t device, reg;
  PhyRole role;
  uint16_t bits;
  uint32_t speed = 0;  // kAdvertise, kUp: kSpeed10G/1G/100M of tengig_82599_link.h
};

struct PhyPowerOnValue {
  uint32_t device, reg;
  uint16_t value;
  bool power_on_only = false;  // a PHY reset leaves it clear
};

// A register map: the rows and the power-on values that PHYs of one design
// share.
struct PhyMap {
  std::span<const PhyRegisterRow> rows;
  std::span<const PhyPowerOnValue> values;
};

struct CopperPhyKind {
  const char *name;
  uint16_t id_high, id_low;  // device 1 registers 2 and 3
  uint64_t reset_us;
  uint32_t speeds;  // the speeds it can link at
  const PhyMap *map;
  std::span<const PhyPowerOnValue> values;  // its own, besides the map's
  const char *reset_stat;                   // null: resets are not counted in the statistics
  // The PHY keeps its firmware in a flash behind its NVR interface (device
  // 30: 0x100 command and status, 0x104/0x105 data, 0xC450-0xC452, 0xC001,
  // 0xC006, and the firmware version in 0x20), as the external-PHY model's
  // Aquantia kind answers it; "nvr-busy" holds the interface busy.
  bool nvr = false;
};

// The Cortina PHY's words in device 0 (the X550EM_a SFP+ port's PHY).
constexpr uint32_t kCortinaIdRegister = 0, kCortinaFirmwareRegister = 36;
constexpr uint16_t kCortinaId = 997, kCortinaFirmwareVersion = 0x2204;

// The kinds the 10-gigabit models fit.
extern const CopperPhyKind kPhyTnx;            // 82599 copper port 0x151C
extern const CopperPhyKind kPhyX540;           // X540 internal
extern const CopperPhyKind kPhyX550;           // X550 internal
extern const CopperPhyKind kPhyX550EmT;        // X550EM_x 10GBASE-T port 0x15AD
extern const CopperPhyKind kPhyX550EmGigabit;  // X550EM_x 1 Gb/s copper port 0x15C8
extern const CopperPhyKind kPhyX550EmASfp;     // the X550EM_a SFP+ port's PHY (0x15CE)

class CopperPhy {
 public:
  CopperPhy(const CopperPhyKind &kind, uint32_t partner_speeds, const Clock *clock, RegisterFaultSet *faults,
            ControllerStats *stats)
      : kind_(kind), partner_speeds_(partner_speeds), clock_(clock), faults_(faults), stats_(stats) {
    PowerOn();
  }
  // The NVR interface and its flash (null without one).
  extphy::ExternalPhy *nvr() { return nvr_.get(); }
  const CopperPhyKind &kind() const { return kind_; }
  uint16_t Read(uint32_t device, uint32_t reg);
  void Write(uint32_t device, uint32_t reg, uint16_t value);
  void PowerOn();
  // What a register holds, without a read's side effects.
  uint16_t Peek(uint32_t device, uint32_t reg) const;
  // The partner as the cable makes it: the speeds it takes (0: no link).
  void SetPartnerSpeeds(uint32_t speeds);
  // The same, as up or down at 10 Gb/s or 1 Gb/s.
  void SetLink(bool up, bool ten_gig);
  bool resetting() const { return reset_until_ != 0 && now() < reset_until_; }
  // The speed the link is up at (0: down).
  uint32_t LinkSpeed() const;
  uint64_t an_restarts() const { return an_restarts_; }
  uint64_t resets() const { return resets_; }

 private:
  uint64_t now() const { return clock_ ? clock_->NowMicroseconds() : 0; }
  bool RowHolds(const PhyRegisterRow &row) const;
  bool ChipAlarm() const;
  uint16_t Stored(uint32_t device, uint32_t reg) const;
  void LoadValues(bool power_on);
  // The link went from up to down (or changed) across a change of state.
  void NoteLink(uint32_t before);

  const CopperPhyKind &kind_;
  uint32_t partner_speeds_;
  const Clock *clock_;
  RegisterFaultSet *faults_;
  ControllerStats *stats_;
  std::map<std::pair<uint32_t, uint32_t>, uint16_t> regs_;
  std::unique_ptr<extphy::ExternalPhy> nvr_;
  bool link_latched_low_ = false, link_changed_ = false;
  uint64_t reset_until_ = 0, an_restarts_ = 0, resets_ = 0;
};

}  // namespace sim::tengig
