/*
 * Derives what LINKS and ESDP show on an SFP+ port from the internal PHY's forced speed, the
 * fitted module and the link partner, without changing the stored registers.
 */
#include "sim/models/tengig/tengig_x550em_sfp_link.h"

namespace sim::tengig {

namespace {

constexpr uint32_t kIxfiSpeedMask = 0x700, kIxfi10G = 0x400, kIxfi1G = 0x200;
constexpr uint32_t kEsdpModulePresent = 0x1, kEsdpPin0Output = 0x100;

}  // namespace

uint32_t X550EmSfpLink::Links(uint32_t stored) const {
  const uint32_t field = w_.link_control() & kIxfiSpeedMask;
  if (!field) return stored;
  const uint32_t speed = field == kIxfi10G ? kSpeed10G : field == kIxfi1G ? kSpeed1G : 0;
  // ANDing the masks leaves 0 when any side lacks the speed.
  return LinksFor(speed & w_.module_speeds() & w_.partner.speeds);
}

uint32_t X550EmSfpLink::Esdp(uint32_t stored) const {
  if (stored & kEsdpPin0Output) return stored;
  return (stored & ~kEsdpModulePresent) | (w_.module_speeds() ? kEsdpModulePresent : 0);
}

}  // namespace sim::tengig
