/*
 * Keeps one port's link registers and works out the link from them whenever it is asked, so no
 * link state can go stale. Write stores AUTOC but copies it to taken_autoc_ only on a qualifying
 * restart; LinkSpeed starts from that copy and narrows the mode's speeds by the partner, the laser
 * and the module. Read turns the result into LINKS through LinksFor.
 */
#include "sim/models/tengig/tengig_82599_link.h"

#include <sstream>

#include "sim/models/common/pci_model.h"
#include "sim/models/tengig/tengig_regs.h"

namespace sim::tengig {

namespace {

constexpr uint32_t kAutocPowerOn = 0x6000;    // 10 Gb/s serial
constexpr uint32_t kAutoc2PowerOn = 0x20000;  // SFI
constexpr uint32_t kAutocModeMask = 0xE000;
constexpr uint32_t kAutocRestart = 0x1000;
constexpr uint32_t kAutocBit15 = 0x8000;
constexpr uint32_t kAutocKx4 = 0x80000000u, kAutocKx = 0x40000000u, kAutocKr = 0x10000;
constexpr uint32_t kAnStateMoved = 0x10000;
constexpr uint32_t kCorectlRead = 0x10000;
constexpr uint32_t kEsdpLaserOff = 0x8, kEsdpModulePresent = 0x4;
constexpr uint32_t kLinksSpeed100M = 1u << 28;

uint32_t Fastest(uint32_t speeds) {
  // The order of this list is the priority: 0xA0 (10 and 1 Gb/s) gives 0x80.
  for (uint32_t s : {kSpeed10G, kSpeed1G, kSpeed100M})
    if (speeds & s) return s;
  return 0;
}

}  // namespace

bool ParseLinkPartner(const std::vector<FunctionConfig> &functions, LinkPartner *partner, std::string *error) {
  *partner = LinkPartner{};
  const nlohmann::json *v = ModelKey(functions, "link_partner");
  if (!v) return true;
  if (!v->is_string()) {
    if (error) *error = "\"link_partner\" must be a string of speeds (10g, 1g, 100m) or none, and pause abilities";
    return false;
  }
  // Once the key is present the default speeds no longer apply, so "pause" alone leaves a partner
  // that never links. Names are matched exactly, without trimming blanks, and "none" adds nothing
  // but does not cancel other names.
  partner->speeds = 0;
  std::stringstream list(v->get<std::string>());
  std::string speed;
  while (std::getline(list, speed, ',')) {
    if (speed == "10g")
      partner->speeds |= kSpeed10G;
    else if (speed == "1g")
      partner->speeds |= kSpeed1G;
    else if (speed == "100m")
      partner->speeds |= kSpeed100M;
    else if (speed == "pause")
      partner->pause |= kPartnerSymmetricPause;
    else if (speed == "asm-pause")
      partner->pause |= kPartnerAsymmetricPause;
    else if (speed != "none") {
      if (error) *error = "\"link_partner\": unknown ability \"" + speed + "\" (10g, 1g, 100m, pause, asm-pause, none)";
      return false;
    }
  }
  return true;
}

uint32_t LinksFor(uint32_t speed, bool an_complete) {
  // Down clears the whole register, the negotiation bit included, whatever an_complete says.
  if (!speed) return 0;
  const uint32_t bits = speed == kSpeed10G ? kLinksSpeed10G : speed == kSpeed1G ? kLinksSpeed1G : kLinksSpeed100M;
  return (an_complete ? kLinksAnComplete : 0) | kLinksUp | bits | kLinksStandardSpeed;
}

uint32_t ModuleSpeeds(const uint8_t *id) {
  if (id[0] != 0x03 && id[0] != 0x0D) return 0;
  uint32_t speeds = 0;
  // SFP+: byte 3 the 10 Gb/s codes, 8 the cable kind, 6 the 1 Gb/s codes;
  // QSFP+: byte 131 the 10/40 Gb/s codes (its cables count as 10 Gb/s).
  if (id[0] == 0x0D) return kSpeed10G;
  // Either sign is enough, so a cable with no 10 Gb/s code still counts. A module with both kinds
  // of code gets both flags, 0xA0. The caller must supply at least nine bytes.
  if ((id[3] & 0xF0) || (id[8] & 0x0C)) speeds |= kSpeed10G;
  if (id[6] & 0x0B) speeds |= kSpeed1G;
  return speeds;
}

void PortLink82599::PowerOn() {
  // The taken copies are set as well, so the port can link without a restart first.
  autoc_ = taken_autoc_ = kAutocPowerOn;
  autoc2_ = taken_autoc2_ = kAutoc2PowerOn;
  anlp1_ = 0;
  an_complete_ = true;  // the power-on set-up links as the NVM's AUTOC says
  corectl_ = 0;
  analog_.clear();
}

uint32_t PortLink82599::LinkSpeed() const {
  uint32_t offered = 0;
  // The mode mask includes bit 15, so the bit flip that makes a restart count also moves between
  // the fixed modes and the backplane ones.
  switch (taken_autoc_ & kAutocModeMask) {
    case 0x0000:
    case 0x4000:
      offered = kSpeed1G;
      break;
    case 0x2000:
    case 0x6000:
      offered = kSpeed10G;
      break;
    case 0xA000:
      offered = kSpeed1G | kSpeed100M;
      break;
    default:  // the backplane modes
      // Tested at each call, so the fault acts without a restart, and it also stops KX4 and KX
      // from linking while KR is offered.
      if (Has("kr-no-link") && (taken_autoc_ & kAutocKr)) return 0;
      if (taken_autoc_ & (kAutocKr | kAutocKx4)) offered |= kSpeed10G;
      if (taken_autoc_ & kAutocKx) offered |= kSpeed1G;
      if ((taken_autoc_ & kAutocModeMask) == 0xE000) offered |= kSpeed100M;
      break;
  }
  offered &= w_.partner.speeds;
  if (w_.fibre) {
    if (w_.esdp && (w_.esdp() & kEsdpLaserOff)) return 0;
    // A fibre port with no module callback has nothing to link through and stays down; a missing
    // ESDP callback only skips the laser test.
    offered &= w_.module_speeds ? w_.module_speeds() : 0;
  }
  return Fastest(offered);
}

uint32_t PortLink82599::Esdp(uint32_t written) const {
  if (!w_.sfp_cage) return written;
  const bool present = w_.module_speeds && w_.module_speeds() != 0;
  // What software writes to the presence bit is replaced. A module with no known speed shows as
  // absent.
  return (written & ~kEsdpModulePresent) | (present ? kEsdpModulePresent : 0);
}

uint8_t PortLink82599::analog(uint8_t reg) const {
  auto it = analog_.find(reg);
  return it == analog_.end() ? 0 : it->second;
}

bool PortLink82599::Read(uint32_t offset, uint32_t *value) {
  switch (offset) {
    case kRegAutoc:
      *value = autoc_;
      return true;
    case kRegAutoc2:
      *value = autoc2_;
      return true;
    case kRegAnlp1:
      // The partner's base page arrives with the negotiation.
      *value = anlp1_ ? anlp1_ | w_.partner.pause : 0;
      return true;
    // The low byte comes from the analog store, not from the last write: after 0x12AB stores 0xAB
    // in register 0x12, selecting it with 0x11200 reads back 0x112AB.
    case kRegCorectl:
      *value = (corectl_ & ~0xFFu) | analog(static_cast<uint8_t>(corectl_ >> 8));
      return true;
    case kRegLinks: {
      // A link without a finished negotiation (the state machine stuck in
      // idle) is a parallel-detected one: up, without bit 31.
      *value = LinksFor(LinkSpeed(), an_complete_);
      return true;
    }
    default:
      return false;
  }
}

bool PortLink82599::Write(uint32_t offset, uint32_t value) {
  switch (offset) {
    case kRegAutoc:
      // Bit 15 is compared with the last value written, not the last one taken. From 0x6000,
      // writing 0xF000 is taken, while 0x7000 is only stored; flipping the bit without restart
      // uses up the change.
      if ((value & kAutocRestart) && ((value ^ autoc_) & kAutocBit15)) {
        if (w_.stats) ++w_.stats->extra["autoc_restarts"];
        taken_autoc_ = value;
        taken_autoc2_ = autoc2_;
        // The fault is sampled here, so its effect lasts until the next restart that is taken or a
        // power-on.
        an_complete_ = !Has("an-state-stuck");
        anlp1_ = an_complete_ ? kAnStateMoved : 0;
      }
      autoc_ = value;
      return true;
    case kRegAutoc2:
      autoc2_ = value;
      return true;
    case kRegAnlp1:
      // Returning true still claims the offset, though the value is dropped.
      return true;  // read-only
    case kRegCorectl:
      corectl_ = value;
      if (!(value & kCorectlRead)) analog_[static_cast<uint8_t>(value >> 8)] = static_cast<uint8_t>(value);
      return true;
    default:
      return false;
  }
}

}  // namespace sim::tengig
