#include "sim/models/tengig/tengig_copper_phy.h"

#include "sim/models/tengig/tengig_82599_link.h"

namespace sim::tengig {

namespace {

using R = PhyRole;
constexpr uint32_t kPma = 1, kPhyXs = 4, kAutoneg = 7, kVendor = 30;
constexpr uint32_t kAllSpeeds = kSpeed10G | kSpeed1G | kSpeed100M;
constexpr uint16_t kResetBit = 0x8000, kPowerDownBit = 0x800;

// The TNX-style map: link and speed in vendor register 1, the
// over-temperature alarm in 0x9005 of device 1, the advertisement in the
// autonegotiation device (10 Gb/s in 0x20, 1 Gb/s in 0xC400 or 0x17, 100 Mb/s
// in 0x10; 0xC400 bits 11/10 are 5 and 2.5 Gb/s, not advertised by default).
// clang-format off
constexpr PhyRegisterRow kTnxRows[] = {
    {kPma, 2, R::kIdentifier, 0},
    {kPma, 3, R::kIdentifier, 0},
    {kPma, 4, R::kAbilities, 0},
    {kPma, 0x9005, R::kOverTemp, 0x8},
    {kPhyXs, 0, R::kReset, kResetBit},
    {kAutoneg, 0, R::kAnRestart, 0x200},
    {kAutoneg, 0x20, R::kAdvertise, 0x1000, kSpeed10G},
    {kAutoneg, 0xC400, R::kAdvertise, 0x8000, kSpeed1G},
    {kAutoneg, 0x17, R::kAdvertise, 0x4000, kSpeed1G},
    {kAutoneg, 0x10, R::kAdvertise, 0x100, kSpeed100M},
    {kVendor, 0, R::kPowerDown, kPowerDownBit},
    {kVendor, 1, R::kUp, 0x8, kAllSpeeds},
    {kVendor, 1, R::kUp, 0x10, kSpeed1G},
};
// clang-format on
// clang-format off
constexpr PhyPowerOnValue kTnxValues[] = {
    {kPma, 4, 0x0031},  // 10 Gb/s, 1 Gb/s, 100 Mb/s
    {kAutoneg, 0x20, 0x1000},
    {kAutoneg, 0xC400, 0x8000},
    {kAutoneg, 0x17, 0x4000},
    {kAutoneg, 0x10, 0x100},
};
// clang-format on
constexpr PhyMap kTnxMap = {kTnxRows, kTnxValues};

// The X550EM_x 10GBASE-T PHY's map: the latched link bit in the
// autonegotiation status, the speed code in its vendor status 0xC800, the
// reset status in 0xCC02 of device 1, and the alarms: the link change
// (0xCC01, cleared by the read, summarised in 0xFC00 of device 7), the
// chip-wide alarms of 0xCC00 with the device fault's code in 0xC850, and
// their summaries 0xFC00 (any) and 0xFC01 (by group) of device 30.
// clang-format off
constexpr PhyRegisterRow kX550EmTRows[] = {
    {kPma, 2, R::kIdentifier, 0},
    {kPma, 3, R::kIdentifier, 0},
    {kPma, 0xCC02, R::kResetDone, 0x3},
    {kPhyXs, 0, R::kReset, kResetBit},
    {kAutoneg, 1, R::kLinkLatched, 0x4},
    {kAutoneg, 0xC800, R::kUp, 0x7, kSpeed10G},
    {kAutoneg, 0xC800, R::kUp, 0x5, kSpeed1G},
    {kAutoneg, 0xFC00, R::kLinkChange, 0x200},
    {kAutoneg, 0xCC01, R::kLinkChangeRead, 0x1},
    {kVendor, 0, R::kPowerDown, kPowerDownBit},
    {kVendor, 0xFC00, R::kAnyAlarm, 0x1},
    {kVendor, 0xFC01, R::kLinkChange, 0x1000},
    {kVendor, 0xFC01, R::kChipAlarm, 0x4},
    {kVendor, 0xCC00, R::kOverTemp, 0x4000},
    {kVendor, 0xCC00, R::kDeviceFault, 0x10},
    {kVendor, 0xC850, R::kDeviceFault, 0x8007},  // the PHY stopped itself
};
// clang-format on
// clang-format off
constexpr PhyPowerOnValue kX550EmTValues[] = {
    {kPma, 0xB, 0x24},  // 10GBASE-T and 1000BASE-T
    // The PHY waits at power-on for software to clear bit 15.
    {kVendor, 0xC479, 0x8000, true},
};
// clang-format on
constexpr PhyMap kX550EmTMap = {kX550EmTRows, {}};

// clang-format off
constexpr PhyPowerOnValue kTnxOwnValues[] = {
    {kPma, 0xB, 0xA4},  // 10GBASE-T, 1000BASE-T, 100BASE-TX
    {kVendor, 0xB, 0x0107},
    {kVendor, 0x20, 0x0107},  // the firmware version
};
// clang-format on

// The X550EM_a SFP+ port's PHY is a Cortina design: its identification and
// firmware words sit in device 0.
// clang-format off
constexpr PhyPowerOnValue kCortinaValues[] = {
    {0, kCortinaIdRegister, kCortinaId},
    {0, kCortinaFirmwareRegister, kCortinaFirmwareVersion},
};
// clang-format on

constexpr uint64_t kTnxResetUs = 150000, kX550EmTResetUs = 50000;

// Whether a role's register reads only what its rows make of the PHY's state.
bool Computed(PhyRole role) {
  return role != R::kIdentifier && role != R::kAbilities && role != R::kReset && role != R::kAnRestart &&
         role != R::kPowerDown && role != R::kAdvertise;
}

}  // namespace

const CopperPhyKind kPhyTnx = {"tnx", 0x00A1, 0x9410, kTnxResetUs, kAllSpeeds, &kTnxMap, kTnxOwnValues, nullptr};
const CopperPhyKind kPhyX540 = {"x540", 0x0154, 0x0201, kTnxResetUs, kAllSpeeds, &kTnxMap, {}, nullptr};
const CopperPhyKind kPhyX550 = {"x550", 0x0154, 0x0223, kTnxResetUs, kAllSpeeds, &kTnxMap, {}, nullptr};
const CopperPhyKind kPhyX550EmT = {
    "x550em-t",     0x0154,           0x0240, kX550EmTResetUs, kSpeed10G | kSpeed1G, &kX550EmTMap,
    kX550EmTValues, "ext_phy_resets", true};
const CopperPhyKind kPhyX550EmGigabit = {"x550em-1g", 0x0141, 0x0DD0,  kTnxResetUs, kAllSpeeds,
                                         &kTnxMap,    {},     nullptr, true};
const CopperPhyKind kPhyX550EmASfp = {"x550em-a-sfp", 0, 0, kTnxResetUs, kAllSpeeds, &kTnxMap, kCortinaValues, nullptr};

void CopperPhy::LoadValues(bool power_on) {
  regs_.clear();
  regs_[{kPma, 2}] = kind_.id_high;
  regs_[{kPma, 3}] = kind_.id_low;
  for (std::span<const PhyPowerOnValue> values : {kind_.map->values, kind_.values})
    for (const PhyPowerOnValue &v : values)
      if (power_on || !v.power_on_only) regs_[{v.device, v.reg}] = v.value;
}

namespace {

// The registers of device 30 that the NVR interface answers.
bool NvrRegister(uint32_t device, uint32_t reg) {
  constexpr uint32_t kNvrRegisters[] = {0x20, 0x100, 0x104, 0x105, 0xC001, 0xC006, 0xC450, 0xC451, 0xC452};
  if (device != kVendor) return false;
  for (uint32_t r : kNvrRegisters)
    if (r == reg) return true;
  return false;
}

constexpr uint32_t kNvrControl = 0x100;
constexpr uint16_t kNvrInterfaceBusy = 0x100;

}  // namespace

void CopperPhy::PowerOn() {
  LoadValues(true);
  // The PHY's flash outlives a power cycle: its model is made once.
  if (kind_.nvr && !nvr_) nvr_ = std::make_unique<extphy::ExternalPhy>(extphy::PhyConfig{}, clock_);
  if (nvr_) nvr_->PowerOn();
  reset_until_ = 0;
  link_latched_low_ = false;
  link_changed_ = false;
}

uint16_t CopperPhy::Stored(uint32_t device, uint32_t reg) const {
  auto it = regs_.find({device, reg});
  return it == regs_.end() ? 0 : it->second;
}

uint16_t CopperPhy::Peek(uint32_t device, uint32_t reg) const { return Stored(device, reg); }

uint32_t CopperPhy::LinkSpeed() const {
  if (resetting()) return 0;
  uint32_t with_rows = 0, advertised = 0;
  for (const PhyRegisterRow &row : kind_.map->rows) {
    const bool set = Stored(row.device, row.reg) & row.bits;
    if (row.role == R::kPowerDown && set) return 0;
    if (row.role != R::kAdvertise) continue;
    with_rows |= row.speed;
    if (set) advertised |= row.speed;
  }
  const uint32_t common = partner_speeds_ & kind_.speeds & ~(with_rows & ~advertised);
  for (uint32_t speed : {kSpeed10G, kSpeed1G, kSpeed100M})
    if (common & speed) return speed;
  return 0;
}

void CopperPhy::NoteLink(uint32_t before) {
  const bool was_up = before != 0, up = LinkSpeed() != 0;
  if (was_up && !up) link_latched_low_ = true;
  if (was_up != up) link_changed_ = true;
}

void CopperPhy::SetPartnerSpeeds(uint32_t speeds) {
  const uint32_t before = LinkSpeed();
  partner_speeds_ = speeds;
  NoteLink(before);
}

void CopperPhy::SetLink(bool up, bool ten_gig) {
  SetPartnerSpeeds(!up ? 0 : ten_gig ? kSpeed10G | kSpeed1G : kSpeed1G);
}

bool CopperPhy::ChipAlarm() const { return faults_->Has("phy-overtemp") || faults_->Has("phy-device-fault"); }

bool CopperPhy::RowHolds(const PhyRegisterRow &row) const {
  switch (row.role) {
    case R::kReset:
      return resetting();
    case R::kResetDone:
      return !resetting();
    case R::kLinkLatched:
      return LinkSpeed() != 0 && !link_latched_low_;
    case R::kUp:
      return (LinkSpeed() & row.speed) != 0;
    case R::kOverTemp:
      return faults_->Has("phy-overtemp");
    case R::kDeviceFault:
      return faults_->Has("phy-device-fault");
    case R::kChipAlarm:
      return ChipAlarm();
    case R::kLinkChange:
    case R::kLinkChangeRead:
      return link_changed_;
    case R::kAnyAlarm:
      return link_changed_ || ChipAlarm();
    default:
      return false;
  }
}

uint16_t CopperPhy::Read(uint32_t device, uint32_t reg) {
  if (nvr_ && NvrRegister(device, reg)) {
    const uint16_t value = nvr_->Read(device, reg);
    if (reg == kNvrControl && faults_->Take("nvr-busy")) return value | kNvrInterfaceBusy;
    return value;
  }
  bool computed = false, ends_latch = false, clears_change = false;
  uint16_t value = 0;
  for (const PhyRegisterRow &row : kind_.map->rows) {
    if (row.device != device || row.reg != reg) continue;
    if (row.role == R::kAbilities && faults_->Has("phy-abilities-zero")) return 0;
    computed |= Computed(row.role);
    ends_latch |= row.role == R::kLinkLatched;
    clears_change |= row.role == R::kLinkChangeRead;
    if (RowHolds(row)) value |= row.bits;
  }
  if (!computed) value |= Stored(device, reg);
  if (ends_latch) link_latched_low_ = false;
  if (clears_change) link_changed_ = false;
  return value;
}

void CopperPhy::Write(uint32_t device, uint32_t reg, uint16_t value) {
  if (nvr_ && NvrRegister(device, reg)) {
    nvr_->Write(device, reg, value);
    return;
  }
  const uint32_t before = LinkSpeed();
  for (const PhyRegisterRow &row : kind_.map->rows) {
    if (row.device != device || row.reg != reg) continue;
    if (row.role == R::kIdentifier) return;
    if (row.role == R::kReset && (value & row.bits)) {
      ++resets_;
      if (kind_.reset_stat) ++stats_->extra[kind_.reset_stat];
      LoadValues(false);
      reset_until_ = faults_->Has("phy-reset-stuck") ? UINT64_MAX : now() + kind_.reset_us;
      NoteLink(before);
      return;
    }
    if (row.role == R::kAnRestart && (value & row.bits)) {
      ++an_restarts_;
      value &= static_cast<uint16_t>(~row.bits);
    }
  }
  regs_[{device, reg}] = value;
  NoteLink(before);
}

}  // namespace sim::tengig
