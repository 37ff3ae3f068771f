// The switch of the simulated X710's firmware: the elements the functions
// see (one MAC per port, one PF and one main VSI per function, the VSIs and
// VEBs software adds), VSI parameters, MAC/VLAN and cloud filters and the
// promiscuous flags. Lost with the power and with a controller reset.
//
// Elements at power-on (SEIDs): MAC of port p 2 + p, PF of function f
// 16 + f, main VSI of f 512 + f (uplink the MAC, downlink the PF); added
// VEBs get 288 + n, added VSIs 528 + n. The main VSI holds the port's own
// address as a MAC/VLAN filter.
//
// Commands (descriptor bytes):
//   0x0200 get switch configuration  16-17 start SEID in, the next SEID out
//          (0 when every element was given); buffer: 16-byte header (0-1
//          elements given, 2-3 elements in all), then 16 bytes per element (0
//          type: 1 MAC, 2 PF, 17 VEB, 19 VSI; 2-3 SEID; 4-5 uplink; 6-7
//          downlink; a PF's downlink is its main VSI), the asking
//          function's elements only
//   0x0203 set switch configuration  16 flags, 18-19 bad-frame VSI (kept)
//   0x0210 add VSI  16-17 uplink (a MAC or VEB of the function), 18
//          connection type, 20 VF, 22-23 flags; 128-byte context in;
//          answer (over the request's parameters; 24-31 hold the buffer's
//          address) 16-17 the SEID, 18-19 VSI number, 20-21 VSIs used,
//          22-23 free
//   0x0211 update VSI parameters  16-17 SEID; context in: bytes 0-1 the
//          sections taken (0x0001 switch: bytes 2-3, bit 15 loopback allowed;
//          0x0040 queue mapping: bytes 28-29, bits 11-9 the queue-count code);
//          answer 18-19 used, 20-21 free
//   0x0212 get VSI parameters  16-17 SEID; context out; answer as 0x0210
//   0x0230 add VEB  16-17 uplink, 18-19 downlink (a VSI: its uplink becomes
//          the VEB), 20-21 flags (bit 0 floating), 22 TCs; both or neither
//          given (else 14); answer 24-25 the VEB's SEID
//   0x0232 get VEB parameters  16-17 SEID; answer 18-19 switch ID, 20 bit 0
//          floating, 22-23 statistics index, 24-25 used, 26-27 free
//   0x0243 delete element  16-17 SEID: an added VEB (its VSIs go back to its
//          uplink) or an added VSI; the MAC, PF and main VSI: 14
//   0x0250 / 0x0251 add / remove MAC/VLAN  16-17 count, 18-19 SEID | 0x8000;
//          16 bytes per entry (0-5 address, 6-7 VLAN, 8-9 flags); removing an
//          entry the VSI lacks: 2
//   0x0254 set VSI promiscuous  16-17 flags, 18-19 valid, 20-21 SEID
//   0x025C / 0x025D add / remove cloud filters  16 count, 18-19 SEID; 32
//          bytes per filter (22-23 flags, 24-27 tenant), kept as sent;
//          removing a filter the VSI lacks: 2
//   0x0B00 add UDP tunnel  16-17 UDP port, 21 tunnel type; answer 18 the
//          entry (16 entries, shared by the functions; a port already there:
//          13, none free: 16)
//   0x0B01 delete UDP tunnel  18-19 the entry (an empty one: 2)
//   RSS of a VSI (the X722's; 16-17 (SEID AND 0x3FF) | 0x8000):
//   0x0B02 set key  52-byte buffer    0x0B04 get key (52 bytes out)
//   0x0B03 set lookup table  18 bit 0 the PF's table (else the VSI's),
//          buffer of the table's bytes  0x0B05 get lookup table (as many
//          bytes as the buffer holds, from the table kept)
// An SEID no element has: 2.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "sim/models/common/aq_firmware_base.h"

namespace sim::x710 {

class Controller;

constexpr uint16_t kSeidMacBase = 2;
constexpr uint16_t kSeidPfBase = 16;
constexpr uint16_t kSeidVebBase = 288;
constexpr uint16_t kSeidMainVsiBase = 512;
constexpr uint16_t kSeidVsiBase = 528;
constexpr uint32_t kVsiContextBytes = 128;

struct SwitchElement {
  uint8_t type = 0;
  uint16_t seid = 0, uplink = 0, downlink = 0;
  uint32_t function = 0;  // the function that sees it (a MAC: every function of its port)
  bool added = false;     // added by software (may be deleted)
};

struct Vsi {
  std::array<uint8_t, kVsiContextBytes> context{};
  std::set<std::array<uint8_t, 8>> macvlan;  // address and VLAN
  uint16_t promiscuous = 0;
  std::vector<std::array<uint8_t, 32>> cloud_filters;  // as added
  std::vector<uint8_t> rss_key;
  std::vector<uint8_t> rss_lut[2];  // the VSI's, the PF's
};

struct UdpTunnel {
  bool used = false;
  uint16_t port = 0;
  uint8_t type = 0;
};

class Switch {
 public:
  Switch(Controller *controller, size_t functions);
  void PowerCycle();

  const SwitchElement *Find(uint16_t seid) const;
  Vsi *VsiOf(uint16_t seid);
  const std::array<UdpTunnel, 16> &udp_tunnels() const { return udp_tunnels_; }
  // Whether a VSI passes frames between its ports (switch section bit 15).
  bool LoopbackAllowed(uint16_t seid);

 private:
  using Ctx = aq::FirmwareBase::Ctx;
  SwitchElement *FindMutable(uint16_t seid);
  bool Known(Ctx &c, uint16_t seid, uint8_t type = 0);
  void GetConfig(Ctx &c);
  void AddVsi(Ctx &c);
  void UpdateVsi(Ctx &c);
  void GetVsi(Ctx &c);
  void Counts(Ctx &c, unsigned first_byte);
  void AddVeb(Ctx &c);
  void GetVeb(Ctx &c);
  void Delete(Ctx &c);
  void MacVlan(Ctx &c, bool add);
  void Promiscuous(Ctx &c);
  void CloudFilters(Ctx &c, bool add);
  void RssKey(Ctx &c, bool set);
  void RssLut(Ctx &c, bool set);
  void AddUdpTunnel(Ctx &c);
  void DelUdpTunnel(Ctx &c);

  Controller *controller_;
  size_t functions_;
  std::vector<SwitchElement> elements_;
  std::map<uint16_t, Vsi> vsis_;
  uint16_t next_veb_ = 0, next_vsi_ = 0;
  std::array<UdpTunnel, 16> udp_tunnels_{};
};

}  // namespace sim::x710
