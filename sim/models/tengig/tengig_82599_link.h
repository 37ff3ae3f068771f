// The 82599 port's link as its MAC registers show it:
//  - AUTOC/AUTOC2 hold their NVM values from power-on; a CTRL reset
//    (tengig_controller.cpp) does not reload them.
//  - AUTOC holds what was written; the MAC takes a new link set-up only from
//    a write that sets the restart bit (12) and changes bit 15 (the pipeline
//    reset). Such a write moves the autonegotiation state (ANLP1 bits 19:16)
//    out of idle ("an-state-stuck": it stays idle) and counts
//    "autoc_restarts". Out of idle, ANLP1 also carries the partner's pause
//    abilities (bits 10 and 11).
//  - LINKS: with the taken set-up, the link is up at the fastest speed both
//    the mode and the partner ("link_partner") take: 0x6000 (10 Gb/s
//    serial) and 0x2000 10 Gb/s; 0x0000/0x4000 1 Gb/s; 0xA000 1 Gb/s or
//    100 Mb/s; the backplane modes 0x8000/0xC000/0xE000 by their KR (bit 16)
//    and KX4 (31) 10 Gb/s and KX (30) 1 Gb/s bits, 0xE000 also 100 Mb/s
//    ("kr-no-link": while KR is offered the partner never links). A fibre
//    port links only with its laser on (ESDP bit 3 clear) and a module that
//    takes the speed. Up: bits 31 (autonegotiation complete: clear after a
//    restart that left the state idle), 30, the speed
//    in 29:28 (3 10 Gb/s, 2 1 Gb/s, 1 100 Mb/s) and 27; down: 0.
//  - ESDP bit 2 (an input) reads set while the port's SFP+ cage holds a
//    module.
//  - CORECTL: a write of bits 15:8 = register, 7:0 = value stores into the
//    analog core; with bit 16 set it selects a register whose value then
//    reads in bits 7:0.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "sim/device_model.h"
#include "sim/models/common/register_faults.h"

namespace sim::tengig {

constexpr uint32_t kRegAnlp1 = 0x42B0;
constexpr uint32_t kRegCorectl = 0x14F00;
constexpr uint32_t kSpeed100M = 0x8, kSpeed1G = 0x20, kSpeed10G = 0x80;
// The partner's pause abilities where ANLP1 shows them.
constexpr uint32_t kPartnerSymmetricPause = 0x400, kPartnerAsymmetricPause = 0x800;

// The far end of the port's link (machine.json "link_partner"): the speeds
// it takes, e.g. "10g,1g" (the default), "1g", "none", and the pause it
// advertises ("pause", "asm-pause"; none by default).
struct LinkPartner {
  uint32_t speeds = kSpeed10G | kSpeed1G;
  uint32_t pause = 0;  // kPartner*Pause
};
bool ParseLinkPartner(const std::vector<FunctionConfig> &functions, LinkPartner *partner, std::string *error);

// The speeds an SFP+ module's identification bytes say it takes.
uint32_t ModuleSpeeds(const uint8_t *id_bytes);

// LINKS for a link up at `speed` (one kSpeed* flag; 0: down), bit 31 set
// when a negotiation finished.
uint32_t LinksFor(uint32_t speed, bool an_complete = true);

class PortLink82599 {
 public:
  struct Wiring {
    LinkPartner partner;
    bool fibre = false;                       // an SFP+ or QSFP+ cage
    bool sfp_cage = false;                    // ESDP bit 2 shows the module
    std::function<uint32_t()> esdp;           // ESDP as software wrote it
    std::function<uint32_t()> module_speeds;  // 0: the cage is empty
    const RegisterFaultSet *faults = nullptr;
    ControllerStats *stats = nullptr;
  };

  explicit PortLink82599(Wiring wiring) : w_(std::move(wiring)) { PowerOn(); }
  void PowerOn();
  bool Read(uint32_t offset, uint32_t *value);
  bool Write(uint32_t offset, uint32_t value);
  uint32_t Esdp(uint32_t written) const;
  uint8_t analog(uint8_t reg) const;
  uint32_t LinkSpeed() const;  // 0: down

 private:
  bool Has(const char *kind) const { return w_.faults && w_.faults->Has(kind); }
  Wiring w_;
  uint32_t autoc_ = 0, autoc2_ = 0, taken_autoc_ = 0, taken_autoc2_ = 0, anlp1_ = 0;
  bool an_complete_ = true;
  uint32_t corectl_ = 0;
  std::map<uint8_t, uint8_t> analog_;
};

}  // namespace sim::tengig
