/*
 * Keeps written registers in a sparse map and computes the status registers on each read from the
 * link inputs, the injected faults and the clock. A link drop seen by SetLink or Write sets two
 * latches, which different status reads clear independently. A reset ends by time alone, so no
 * call marks its completion.
 */
#include "sim/models/tengig_x550_phy.h"

namespace sim::tengig {

namespace {

constexpr uint32_t kPma = 1, kPhyXs = 4, kAutoneg = 7, kVendor = 30;
constexpr uint32_t kRegControl = 0x0, kRegAnStatus = 0x1, kRegExtAbility = 0xB;
constexpr uint32_t kRegResetStatus = 0xCC02, kRegVendorStatus = 0xC800;
constexpr uint32_t kRegAlarmSummary = 0xFC00, kRegAlarmGroups = 0xFC01;
constexpr uint32_t kRegLinkAlarms = 0xCC01, kRegChipAlarms = 0xCC00, kRegFaultCode = 0xC850;
constexpr uint32_t kRegPowerUpStall = 0xC479;

constexpr uint16_t kReset = 0x8000, kPowerDown = 0x800;
constexpr uint16_t kAnLinkUp = 0x4;
constexpr uint16_t kAbilities = 0x24;  // 10GBASE-T and 1000BASE-T
constexpr uint16_t kResetDone = 0x3;
constexpr uint16_t kStatus10G = 0x7, kStatus1G = 0x5;
constexpr uint16_t kLinkAlarmPending = 0x200, kLinkChanged = 0x1;
constexpr uint16_t kAnyAlarm = 0x1, kGroupLink = 0x1000, kGroupChip = 0x4;
constexpr uint16_t kOverTemp = 0x4000, kDeviceFault = 0x10, kFaultStopped = 0x8007;
constexpr uint16_t kPowerUpStall = 0x8000;

}  // namespace

// The link inputs link_up_ and ten_gig_ stay as they are: they describe the cable and partner,
// which a PHY reset does not alter.
void CopperPhyT::PowerOn() {
  regs_.clear();
  regs_[{kPma, kRegExtAbility}] = kAbilities;
  regs_[{kVendor, kRegPowerUpStall}] = kPowerUpStall;
  reset_until_ = 0;
  link_latched_low_ = false;
  link_changed_ = false;
}

// Compares LinkNow before and after instead of the arguments, so a cable change during a reset or
// while powered down raises no alarm.
void CopperPhyT::SetLink(bool up, bool ten_gig) {
  const bool before = LinkNow();
  link_up_ = up;
  ten_gig_ = ten_gig;
  if (before && !LinkNow()) link_latched_low_ = true;
  if (before != LinkNow()) link_changed_ = true;
}

bool CopperPhyT::LinkNow() const {
  return link_up_ && !resetting() && !(Stored(kVendor, kRegControl) & kPowerDown);
}

// Looks up with find, since operator[] would insert an entry for each register that is merely
// read.
uint16_t CopperPhyT::Stored(uint32_t device, uint32_t reg) const {
  auto it = regs_.find({device, reg});
  return it == regs_.end() ? 0 : it->second;
}

uint16_t CopperPhyT::ChipAlarms() const {
  uint16_t alarms = 0;
  if (faults_->Has("phy-overtemp")) alarms |= kOverTemp;
  if (faults_->Has("phy-device-fault")) alarms |= kDeviceFault;
  return alarms;
}

uint16_t CopperPhyT::Read(uint32_t device, uint32_t reg) {
  if (device == kPma && reg == kRegResetStatus) return resetting() ? 0 : kResetDone;
  if (device == kPhyXs && reg == kRegControl) return resetting() ? kReset : Stored(device, reg);
  if (device == kAutoneg && reg == kRegAnStatus) {
    const bool up = LinkNow() && !link_latched_low_;
    link_latched_low_ = false;
    return up ? kAnLinkUp : 0;
  }
  if (device == kAutoneg && reg == kRegVendorStatus) return !LinkNow() ? 0 : ten_gig_ ? kStatus10G : kStatus1G;
  if (device == kAutoneg && reg == kRegAlarmSummary) return link_changed_ ? kLinkAlarmPending : 0;
  if (device == kAutoneg && reg == kRegLinkAlarms) {
    const bool changed = link_changed_;
    link_changed_ = false;
    return changed ? kLinkChanged : 0;
  }
  if (device == kVendor && reg == kRegAlarmSummary) return (link_changed_ || ChipAlarms()) ? kAnyAlarm : 0;
  if (device == kVendor && reg == kRegAlarmGroups)
    return static_cast<uint16_t>((link_changed_ ? kGroupLink : 0) | (ChipAlarms() ? kGroupChip : 0));
  if (device == kVendor && reg == kRegChipAlarms) return ChipAlarms();
  if (device == kVendor && reg == kRegFaultCode) return faults_->Has("phy-device-fault") ? kFaultStopped : 0;
  return Stored(device, reg);
}

void CopperPhyT::Write(uint32_t device, uint32_t reg, uint16_t value) {
  // The link state is sampled first because PowerOn clears the latches and the power-down bit; the
  // drop can only be recorded after it.
  if (device == kPhyXs && reg == kRegControl && (value & kReset)) {
    const bool before = LinkNow();
    ++stats_->extra["ext_phy_resets"];
    PowerOn();
    // PowerOn has just set the stall bit, which belongs to a real power-on only; without its entry
    // the register reads 0.
    regs_.erase({kVendor, kRegPowerUpStall});
    // A reset at 1000000 us ends at 1050000; with the fault the end time is out of the clock's
    // reach.
    reset_until_ = faults_->Has("phy-reset-stuck") ? UINT64_MAX : now() + kResetUs;
    if (before) {
      link_latched_low_ = true;
      link_changed_ = true;
    }
    return;
  }
  // Only the power-down bit among the stored registers affects LinkNow, so this comparison catches
  // a write that takes the link down.
  const bool before = LinkNow();
  regs_[{device, reg}] = value;
  if (before && !LinkNow()) {
    link_latched_low_ = true;
    link_changed_ = true;
  }
}

}  // namespace sim::tengig
