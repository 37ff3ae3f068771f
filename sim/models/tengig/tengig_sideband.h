// The X550EM's IOSF sideband bus to the internal PHY blocks, as software
// drives it through IOSF_SB_CTL (0x11144: bits 15:0 the register, 31:28 the
// target device type, 19:18 the error response, 27:20 the error code, bit 31
// busy) and IOSF_SB_DATA (0x11148), and as the firmware reaches it for
// command 0x0B.
//
// A CTL write names the register and starts an access: busy for kLatencyUs.
// A DATA read then answers that register; a DATA write writes it (busy
// again). The register file starts at 0; bit 31 of the internal PHY's link
// control 1 (0x420C, port 1 0x820C) and of 0x5054 (0x9054) restarts
// autonegotiation and clears itself. Registers of other device types are a
// plain register file as well.
//
// Statistics: "sideband_reads", "sideband_writes", "sideband_an_restarts".
// Faults: {"kind": "hang", "register": "0x11144"} (busy never clears),
// "sideband-error" (every access ends with error response 1, code 0x5A).
#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "sim/device_model.h"
#include "sim/models/common/register_faults.h"

namespace sim::tengig {

class Sideband {
 public:
  static constexpr uint32_t kRegCtl = 0x11144, kRegData = 0x11148;
  static constexpr uint64_t kLatencyUs = 5;

  Sideband(const Clock *clock, RegisterFaultSet *faults, ControllerStats *stats)
      : clock_(clock), faults_(faults), stats_(stats) {}
  // True when the offset is the sideband's.
  bool Read(uint32_t offset, uint32_t *value);
  bool Write(uint32_t offset, uint32_t value);
  // The registers behind the bus (the firmware's path and the tests').
  uint32_t Get(uint32_t device, uint32_t reg) const;
  void Set(uint32_t device, uint32_t reg, uint32_t value);
  void PowerOn();

 private:
  uint64_t now() const { return clock_ ? clock_->NowMicroseconds() : 0; }
  void Start();

  const Clock *clock_;
  RegisterFaultSet *faults_;
  ControllerStats *stats_;
  std::map<std::pair<uint32_t, uint32_t>, uint32_t> regs_;
  uint32_t ctl_ = 0;
  uint64_t busy_until_ = 0;
  bool error_ = false;
};

}  // namespace sim::tengig
