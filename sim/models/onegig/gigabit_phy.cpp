/*
 * Models a copper PHY's register file as a link state recomputed from the clock. Software's writes
 * land in a map keyed by page and register, and a read first asks Computed for a value derived
 * from the link, the partner and the PHY kind, falling back to the stored one. Events that disturb
 * the link go through Restart, which sets the time before which Link reports down, so no timer
 * callback is needed. The partner and the PLL flag live outside the register map and survive
 * PowerOn.
 */
#include "sim/models/onegig/gigabit_phy.h"

#include <sstream>

namespace sim::onegig {

namespace {

constexpr uint32_t kControl = 0, kPhyStatus = 1, kIdHigh = 2, kIdLow = 3, kAdvertise = 4, kPartner = 5, kGigControl = 9,
                   kGigStatus = 10, kMmdControl = 13, kMmdData = 14, kM88Status = 17, kPage = 22, kInternalStatus = 26,
                   kPage29 = 29, kInternalCable = 31;
constexpr uint32_t kPllPage = 0xFC, kPllState = 14;
constexpr uint32_t kCablePage = 7, kCableFirst = 16, kCableLast = 20, kCableUnits = 21;
constexpr uint16_t kReset = 0x8000, kLoopback = 0x4000, kSpeedLsb = 0x2000, kAutonegEnable = 0x1000,
                   kPowerDown = 0x0800, kRestart = 0x0200, kFullDuplex = 0x0100, kSpeedMsb = 0x0040;
constexpr uint16_t kStatusAbilities = 0x7949, kStatusLink = 0x4, kStatusAutonegDone = 0x20;
constexpr uint16_t kPauseBit = 0x400, kAsmPauseBit = 0x800, kAcknowledge = 0x4000, kSelector = 0x1;
constexpr uint16_t kAdvertise1000Full = 0x200;
constexpr uint32_t kPagedMmd = 0x1000;  // page key of the register-29-paged registers

// clang-format off
constexpr GigabitPhyKind kKinds[] = {
    {"i350", 0x0154, 0x03A0, false, false, PhyStatusForm::kInternal},
    {"i210", 0x0141, 0x0C00, true, false, PhyStatusForm::kM88},
    {"m88e1512", 0x0141, 0x0DD0, true, true, PhyStatusForm::kM88},
    {"m88e1543", 0x0141, 0x0EA0, true, true, PhyStatusForm::kM88},
    {"m88e1112", 0x0141, 0x0C90, true, false, PhyStatusForm::kM88},
};
// clang-format on

uint32_t SelectedMbps(uint16_t control) {
  // Bit 6 is tested first, so a control value with both speed bits set counts as 1000 Mb/s.
  if (control & kSpeedMsb) return 1000;
  return (control & kSpeedLsb) ? 100 : 10;
}

// Both duplexes of a speed are returned because a forced link checks the partner for speed alone.
uint16_t AbilitiesAt(uint32_t mbps) {
  if (mbps == 1000) return kAbility1000Full;
  return mbps == 100 ? (kAbility100Half | kAbility100Full) : (kAbility10Half | kAbility10Full);
}

// Index into the M88 cable table (bounds 0, 50, 80, 110, 140, 140, 255).
uint16_t M88CableIndex(uint32_t metres) {
  // The result skips 4: 139 m gives 3 and 140 m gives 5.
  if (metres < 50) return 0;
  if (metres < 80) return 1;
  if (metres < 110) return 2;
  if (metres < 140) return 3;
  return 5;
}

}  // namespace

// These copies pick table rows by position, so reordering kKinds would change which PHY each name
// means. GigabitPhy keeps a reference to its kind, which therefore needs to outlive it, as these
// do.
const GigabitPhyKind kPhyI350Internal = kKinds[0];
const GigabitPhyKind kPhyI210Internal = kKinds[1];
const GigabitPhyKind kPhyM88E1512 = kKinds[2];
const GigabitPhyKind kPhyM88E1543 = kKinds[3];

const GigabitPhyKind *FindGigabitPhyKind(const std::string &name) {
  for (const GigabitPhyKind &kind : kKinds)
    if (name == kind.name) return &kind;
  return nullptr;
}

// Works on a local copy, so a failure leaves *out untouched. An entry without the partner keys
// succeeds with the defaults.
bool ParseLinkPartner(const nlohmann::json &entry, LinkPartner *out, std::string *error) {
  LinkPartner partner;
  if (entry.is_object() && entry.contains("link_partner")) {
    const nlohmann::json &v = entry.at("link_partner");
    if (!v.is_string()) {
      if (error)
        *error = "\"link_partner\" must be a string of abilities (1g, 100m, 10m, half, pause, asm-pause) or none";
      return false;
    }
    // The default partner has all abilities; a given list starts from none. An empty string yields
    // no tokens and so ends as an absent partner.
    partner.abilities = 0;
    bool half_only = false;
    std::stringstream tokens(v.get<std::string>());
    std::string token;
    // Tokens are not trimmed, so "1g, 100m" is refused because of the space before 100m.
    while (std::getline(tokens, token, ',')) {
      if (token == "1g")
        partner.abilities |= kAbility1000Full;
      else if (token == "100m")
        partner.abilities |= kAbility100Half | kAbility100Full;
      else if (token == "10m")
        partner.abilities |= kAbility10Half | kAbility10Full;
      else if (token == "half")
        half_only = true;
      else if (token == "pause")
        partner.pause = true;
      else if (token == "asm-pause")
        partner.asm_pause = true;
      else if (token == "none")
        partner.present = false;
      else {
        if (error)
          *error = "\"link_partner\": unknown ability \"" + token + "\" (1g, 100m, 10m, half, pause, asm-pause, none)";
        return false;
      }
    }
    // A half-duplex partner has no 1000 Mb/s (half is never advertised).
    if (half_only) partner.abilities &= kAbility10Half | kAbility100Half;
    // Reached by "pause" alone, or by "1g,half", where the mask removes the sole speed.
    // "100m,half" goes from 0x0C to 0x04 and stays present.
    if (partner.abilities == 0) partner.present = false;
  }
  if (entry.is_object() && entry.contains("cable_length")) {
    const nlohmann::json &v = entry.at("cable_length");
    // The type test comes first, so negative and fractional numbers are refused before the
    // conversion. The 250 limit keeps 25000 cm within 16 bits, and leaves 0xFF free to mark an
    // unknown length in register 31.
    if (!v.is_number_unsigned() || v.get<uint64_t>() > 250) {
      if (error) *error = "\"cable_length\" must be metres, 0-250";
      return false;
    }
    partner.cable_metres = v.get<uint32_t>();
  }
  if (entry.is_object() && entry.contains("polarity_reversed")) {
    if (!entry.at("polarity_reversed").is_boolean()) {
      if (error) *error = "\"polarity_reversed\" must be true or false";
      return false;
    }
    partner.polarity_reversed = entry.at("polarity_reversed").get<bool>();
  }
  *out = partner;
  return true;
}

// Clearing the map also returns registers 22 and 29 to page 0. The control value becomes 0x1140,
// with autonegotiation on, hence the longer delay below.
void GigabitPhy::PowerOn() {
  regs_.clear();
  mmd_.clear();
  mmd_address_.clear();
  regs_[{0, kControl}] = kAutonegEnable | kFullDuplex | kSpeedMsb;
  regs_[{0, kAdvertise}] = 0x01E0 | kSelector;
  regs_[{0, kGigControl}] = kAdvertise1000Full;
  regs_[{0, 16}] = 0x0060;  // automatic crossover
  Restart(kAutonegUs);
}

void GigabitPhy::SetPartner(const LinkPartner &partner) {
  partner_ = partner;
  const bool autoneg = Stored(0, kControl) & kAutonegEnable;
  Restart(autoneg ? kAutonegUs : kForcedLinkUs);
}

// Overwrites any pending deadline, so repeated calls keep postponing the link. The counter also
// includes forced links and partner changes.
void GigabitPhy::Restart(uint64_t after_us) {
  link_at_ = now() + after_us;
  dropped_ = true;
  ++an_restarts_;
}

uint32_t GigabitPhy::PageOf(uint32_t reg) const {
  // Register 22 stays on page 0 whatever page is selected; otherwise software could not find it
  // again to switch back.
  if (!kind_.paged || reg == kPage) return 0;
  // Registers 30 and 31 ignore register 22 here. With 3 in register 29 they use key 0x1003, clear
  // of the ordinary pages, which end at 0xFF.
  if (kind_.page29 && (reg == 30 || reg == 31)) return kPagedMmd + Stored(0, kPage29);
  if (kind_.page29 && reg == kPage29) return 0;
  return Stored(0, kPage) & 0xFF;
}

uint16_t GigabitPhy::Stored(uint32_t page, uint32_t reg) const {
  // A lookup that does not insert: a register never written reads 0.
  auto it = regs_.find({page, reg});
  return it == regs_.end() ? 0 : it->second;
}

bool GigabitPhy::loopback() const { return Stored(0, kControl) & kLoopback; }

bool GigabitPhy::AutonegComplete() const {
  const uint16_t control = Stored(0, kControl);
  // A shared ability is not required, so negotiation can complete while Link still reports down.
  return (control & kAutonegEnable) && !(control & (kPowerDown | kLoopback)) && partner_.present && now() >= link_at_;
}

uint16_t GigabitPhy::Common() const {
  // Moves advertisement bits 5-8 down to the ability bits 0-3: 0x01E1 becomes 0x0F. The 1000 Mb/s
  // ability comes from register 9 instead.
  uint16_t local = static_cast<uint16_t>((Stored(0, kAdvertise) >> 5) & 0xF);
  if (Stored(0, kGigControl) & kAdvertise1000Full) local |= kAbility1000Full;
  return local & partner_.abilities;
}

PhyLink GigabitPhy::Link() const {
  const uint16_t control = Stored(0, kControl);
  PhyLink link;
  // Tested before loopback, so a looped-back link also waits for its deadline.
  if ((control & kPowerDown) || now() < link_at_) return link;
  if (control & kLoopback) return {true, SelectedMbps(control), (control & kFullDuplex) != 0};
  if (!partner_.present) return link;
  if (!(control & kAutonegEnable)) {
    const uint32_t mbps = SelectedMbps(control);
    // The partner has to support the forced speed, but the duplex comes from the local control
    // register, unchecked against the partner.
    if (!(partner_.abilities & AbilitiesAt(mbps))) return link;
    return {true, mbps, (control & kFullDuplex) != 0};
  }
  // Tested from best to worst. Local 0x2F against a partner with 0x0C shares 0x0C, giving 100 Mb/s
  // full duplex.
  const uint16_t common = Common();
  if (common & kAbility1000Full) return {true, 1000, true};
  if (common & kAbility100Full) return {true, 100, true};
  if (common & kAbility100Half) return {true, 100, false};
  if (common & kAbility10Full) return {true, 10, true};
  if (common & kAbility10Half) return {true, 10, false};
  return link;
}

// Returns true when the register's value is derived, which hides anything written to it; false
// sends the caller to the stored value. Peek passes pages without PageOf, so the kind is checked
// here too.
bool GigabitPhy::Computed(uint32_t page, uint32_t reg, uint16_t *value) const {
  if (page == kPllPage && reg == kPllState && kind_.paged) {
    *value = pll_configured_ ? 0x0000 : 0x00FF;
    return true;
  }
  const PhyLink link = Link();
  if (page == kCablePage && kind_.paged && kind_.status == PhyStatusForm::kM88) {
    // All five registers give the same length: 5 m reads 500, and 0 while the link is down.
    if (reg >= kCableFirst && reg <= kCableLast) {
      *value = static_cast<uint16_t>(link.up ? partner_.cable_metres * 100 : 0);
      return true;
    }
    if (reg == kCableUnits) {
      *value = static_cast<uint16_t>(Stored(page, reg) & ~0x400);
      return true;
    }
    return false;
  }
  if (page != 0) return false;
  switch (reg) {
    case kIdHigh:
      *value = kind_.id_high;
      return true;
    case kIdLow:
      *value = kind_.id_low;
      return true;
    case kPartner: {
      uint16_t v = 0;
      if (AutonegComplete()) {
        // The 1000 Mb/s ability has no bit here and shows in register 10. A partner with all
        // abilities and no pause reads 0x41E1.
        v = static_cast<uint16_t>(((partner_.abilities & 0xF) << 5) | kAcknowledge | kSelector);
        if (partner_.pause) v |= kPauseBit;
        if (partner_.asm_pause) v |= kAsmPauseBit;
      }
      *value = v;
      return true;
    }
    case kGigStatus: {
      uint16_t v = 0;
      // This bit needs completed negotiation, while the receiver bits below need just a 1000 Mb/s
      // link, so forced or loopback 1000 Mb/s shows 0x3000 alone.
      if (AutonegComplete() && (partner_.abilities & kAbility1000Full)) v |= 0x800;
      if (link.up && link.mbps == 1000) v |= 0x3000;
      *value = v;
      return true;
    }
    case kM88Status: {
      if (kind_.status != PhyStatusForm::kM88) return false;
      // The cable bits are filled in even with the link down. At 5 m and 1000 Mb/s full duplex the
      // register reads 0xAC00.
      uint16_t v = static_cast<uint16_t>(M88CableIndex(partner_.cable_metres) << 7);
      if (link.up) {
        v |= link.mbps == 1000 ? 0x8000 : link.mbps == 100 ? 0x4000 : 0;
        if (link.full_duplex) v |= 0x2000;
        v |= 0x0C00;
        if (partner_.polarity_reversed) v |= 0x2;
      }
      *value = v;
      return true;
    }
    case kInternalStatus: {
      if (kind_.status != PhyStatusForm::kInternal) return false;
      uint16_t v = 0;
      if (link.up) {
        v |= link.mbps == 1000 ? 0x200 : link.mbps == 100 ? 0x100 : 0;
        if (partner_.polarity_reversed) v |= 0x400;
      }
      *value = v;
      return true;
    }
    case kInternalCable:
      // 5 m reads 0x14; with the link down the field is all ones, 0x3FC.
      if (kind_.status != PhyStatusForm::kInternal) return false;
      *value = static_cast<uint16_t>((link.up ? partner_.cable_metres : 0xFF) << 2);
      return true;
    default:
      return false;
  }
}

uint16_t GigabitPhy::Read(uint32_t reg) {
  reg &= 0x1F;
  const uint32_t page = PageOf(reg);
  if (page == 0 && reg == kPhyStatus) {
    uint16_t v = kStatusAbilities;
    if (AutonegComplete()) v |= kStatusAutonegDone;
    // The first status read after a restart omits the link bit even if the link is already back:
    // 0x7969, then 0x796D. A read during negotiation uses up the latch as well.
    if (Link().up && !dropped_) v |= kStatusLink;
    dropped_ = false;
    return v;
  }
  if (page == 0 && reg == kMmdData) {
    const uint16_t control = Stored(0, kMmdControl);
    const uint32_t device = control & 0x1F;
    // Function 0 accesses the device's address; the other three all access data, and the address
    // does not advance. A device whose address was never set uses 0.
    if ((control >> 14) == 0) return mmd_address_[device];
    auto it = mmd_.find({device, mmd_address_[device]});
    return it == mmd_.end() ? 0 : it->second;
  }
  uint16_t value = 0;
  if (Computed(page, reg, &value)) return value;
  return Stored(page, reg);
}

void GigabitPhy::Write(uint32_t reg, uint16_t value) {
  reg &= 0x1F;
  const uint32_t page = PageOf(reg);
  // Identifier and status writes are dropped on page 0; the same numbers on another page are
  // ordinary storage.
  if (page == 0 && (reg == kIdHigh || reg == kIdLow || reg == kPhyStatus)) return;
  if (page == 0 && reg == kMmdData) {
    const uint16_t control = Stored(0, kMmdControl);
    const uint32_t device = control & 0x1F;
    if ((control >> 14) == 0)
      mmd_address_[device] = value;
    else
      mmd_[{device, mmd_address_[device]}] = value;
    return;
  }
  if (page == 0 && reg == kControl) {
    const uint16_t before = Stored(0, kControl);
    const uint16_t kept = value & static_cast<uint16_t>(~(kReset | kRestart));
    regs_[{0, kControl}] = kept;
    // Rewriting the same value leaves the link alone unless reset or restart is set. Writing
    // 0x9140 over 0x1140 stores 0x1140 but still restarts, since the test uses the raw value.
    if ((value & (kReset | kRestart)) || kept != before) Restart((kept & kAutonegEnable) ? kAutonegUs : kForcedLinkUs);
    return;
  }
  regs_[{page, reg}] = value;
}

// Unlike Read, takes the page from the caller, ignoring registers 22 and 29, and leaves the link
// latch as it is.
uint16_t GigabitPhy::Peek(uint32_t page, uint32_t reg) const {
  uint16_t value = 0;
  if (Computed(page, reg, &value)) return value;
  return Stored(page, reg);
}

}  // namespace sim::onegig
