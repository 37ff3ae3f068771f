// The line side of the X550EM_x SFP+ port (0x15AC) as LINKS (0x42A4) shows
// it. At power-on the firmware has trained the link and LINKS reads as the
// port's register holds it. Once software has set an IXFI speed in the
// internal PHY's link control 1 (sideband 0x420C, port 1 0x820C: bits 10:8
// 0x400 10 Gb/s, 0x200 1 Gb/s), the link is up at that speed only when the
// module runs at it (a dual-rate module at the rate its soft rate select
// chose) and the partner ("link_partner") takes it; otherwise LINKS reads 0.
// ESDP pin 0, an input while its direction bit (8) is clear, shows that a
// module sits in the cage.
#pragma once

#include <cstdint>
#include <functional>

#include "sim/models/tengig/tengig_82599_link.h"

namespace sim::tengig {

class X550EmSfpLink {
 public:
  // The internal PHY's link control 1 of port 0, and the step to port 1's.
  static constexpr uint32_t kSbLinkControl1 = 0x420C, kSbPortStride = 0x4000;
  struct Wiring {
    LinkPartner partner;
    std::function<uint32_t()> link_control;   // the port's link control 1
    std::function<uint32_t()> module_speeds;  // 0: the cage is empty
  };
  explicit X550EmSfpLink(Wiring wiring) : w_(std::move(wiring)) {}
  // LINKS and ESDP, given what the port's register holds.
  uint32_t Links(uint32_t stored) const;
  uint32_t Esdp(uint32_t stored) const;

 private:
  Wiring w_;
};

}  // namespace sim::tengig
