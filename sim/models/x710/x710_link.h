// The ports of the simulated X710 as the driver side sees them: a link
// partner on every port, the firmware's view of the PHY (types, speeds,
// configuration, loopback), an external PHY behind the MDIO interface, and
// the per-port MAC registers the driver reads and writes.
//
// Each port has a partner and comes up at power-on with the port's native
// PHY type and speed (by device ID): 10GBASE-SR (type 20, speed 8: 10 Gb/s)
// on the SFP+ X710s, 40GBASE-SR4 (25, speed 16) on 0x1583-0x1585,
// 25GBASE-SR (33, speed 64) on 0x158A/0x158B, 10GBASE-T (19, speed 8) behind
// an external copper PHY on 0x1586, 0x1589, 0x15FF and 0x37D2. The link is up
// while the partner is there and the PHY configuration enables the link at a
// speed that includes the native one.
//
// MDIO (one interface, port 0 of the MDIO registers):
//   0x8818C  command: bit 30 start/busy (clears 4 us after the write), bits
//            29-28 ST (01 clause 22, 00 clause 45), 27-26 opcode (clause 22:
//            10 read, 01 write; clause 45: 00 address, 01 write, 11 read),
//            25-21 PHY address, 20-16 register (22) or device (45), 15-0 the
//            register address of a clause-45 address cycle
//   0x8819C  data: bits 15-0 to write, bits 31-16 read
//   0x881C0  PHY addresses: port i's at bits 5i+9..5i+5 (0x10 + i)
// A PHY answers at each port's address (x710 PHY identifier 0x03A1B4A0 at
// 1.2/1.3, clause-45 registers kept as written; clause-22 registers are
// device 0's); no PHY answers elsewhere (reads 0xFFFF).
//
// Per-port registers (port p = the function's port):
//   0x1E2000 + 4p  bit 15 MAC loopback
//   0x1E2420       link status: bit 30 up, bits 29-27 speed (0 100M, 1 1G,
//                  2 10G, 3 40G, 4 20G), as the link is now
//   0x88100 + 4i   LED/SDP pin controls (30 pins, kept as written): pin
//                  2p+0 and 2p+1 are port p's LEDs at power-on (bits 1:0 the
//                  port, bits 9:7 = 1 LED function, mode bits 16:12 = 0)
//   every other register of the per-port MAC blocks the driver uses
//   (flow control 0x1E4640/0x1E2400/0x1C0980 + 4p, PHY loopback bits
//   0x1E24E0 and 0x1E3550, RSS, wake-up, the interrupt and queue
//   enable registers 0x34800-0x35FFC, 0x38500, 0x38800, 0x3A000, 0x3C000,
//   0x100000, 0x120000 (+ 4 per queue) and 0xE6500, and FCoE registers) is
//   kept as written, per function, 0 at power-on. Timesync: x710_timesync.h.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "sim/device_model.h"
#include "sim/models/common/ext_phy.h"
#include "sim/models/x710/x710_timesync.h"

namespace sim::x710 {

constexpr uint32_t kRegMdioCommand = 0x8818C;
constexpr uint32_t kRegMdioData = 0x8819C;
constexpr uint32_t kRegPhyAddresses = 0x881C0;
constexpr uint32_t kRegMacLoopbackBase = 0x1E2000;
constexpr uint32_t kMacLoopbackBit = 1u << 15;
constexpr uint32_t kRegLinkStatus = 0x1E2420;
constexpr uint32_t kRegLedPinBase = 0x88100;
constexpr uint32_t kLedPins = 30;
constexpr uint32_t kPhyAddressBase = 0x10;
constexpr uint32_t kMdioBusyBit = 1u << 30;
constexpr uint64_t kMdioBusyUs = 4;

// PHY-type numbers and link-speed codes of the firmware's link answers.
constexpr uint8_t kSpeed10G = 0x08;
constexpr uint8_t kSpeed40G = 0x10;
constexpr uint8_t kSpeed25G = 0x40;
// PHY configuration abilities byte.
constexpr uint8_t kAbilityPauseTx = 0x01;
constexpr uint8_t kAbilityPauseRx = 0x02;
constexpr uint8_t kAbilityLinkEnable = 0x08;
constexpr uint8_t kAbilityAutoneg = 0x10;
// Link information byte.
constexpr uint8_t kLinkUp = 0x01;
constexpr uint8_t kMediaAvailable = 0x40;

struct PortLink {
  uint8_t phy_type = 20;
  uint8_t native_speed = kSpeed10G;
  bool partner = true;
  // The PHY configuration (0x0601 bytes 16-31) in force.
  uint8_t config[16] = {};
  uint8_t loopback = 0;  // as the firmware's loopback command set it
  bool lse = false;      // link-status events enabled
  uint16_t max_frame = 9728;
  uint8_t mac_flags = 0;
  uint16_t event_mask = 0;
  bool up() const;
};

class Ports {
 public:
  Ports(size_t ports, uint16_t device_id, const Clock *clock);

  PortLink &port(uint32_t p) { return ports_[p % ports_.size()]; }
  size_t count() const { return ports_.size(); }
  // The PHY at an MDIO address (nullptr when none answers).
  extphy::ExternalPhy *PhyAt(uint32_t address);
  extphy::ExternalPhy &phy(uint32_t port) { return *phys_[port % phys_.size()]; }

  // Register block of function `fn` on port `port`.
  bool Read(uint32_t fn, uint32_t port, uint32_t offset, uint64_t now_us, uint32_t *value);
  bool Write(uint32_t fn, uint32_t port, uint32_t offset, uint32_t value, uint64_t now_us);

  void PowerCycle();
  Timesync &timesync() { return timesync_; }

 private:
  uint32_t LinkStatus(uint32_t port);
  void MdioCommand(uint32_t value, uint64_t now_us);

  uint16_t device_id_;
  std::vector<PortLink> ports_;
  std::vector<std::unique_ptr<extphy::ExternalPhy>> phys_;
  uint32_t mdio_command_ = 0, mdio_data_ = 0, mdio_address_ = 0;
  uint64_t mdio_done_us_ = 0;
  std::map<uint32_t, std::map<uint32_t, uint32_t>> kept_;  // function -> offset -> value
  Timesync timesync_;
};

// Whether a register offset is one the port block keeps as written.
bool KeptPortRegister(uint32_t offset);

}  // namespace sim::x710
