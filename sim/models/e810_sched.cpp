/*
 * Answers four admin-queue commands about the switch and the transmit scheduler. Attach registers
 * one handler per opcode with the firmware; each handler checks the buffer size, builds the reply
 * in a byte vector and moves it into the command's answer. No tree is stored: Teid and Element
 * compute every node from port and layer, so the default topology and the element query agree. The
 * only state is the number of ports.
 */
#include "sim/models/e810_sched.h"

#include <vector>

#include "sim/models/e810_desc.h"

namespace sim::e810 {

namespace {

constexpr uint16_t kOpSwitchConfig = 0x0200;
constexpr uint16_t kOpDefaultTopology = 0x0400;
constexpr uint16_t kOpQueryElements = 0x0404;
constexpr uint16_t kOpSchedResources = 0x0412;
constexpr uint32_t kElementBytes = 24;
constexpr uint32_t kSwitchElementBytes = 6;
constexpr uint32_t kResourcesBytes = 320;
constexpr uint8_t kLayers = 3;
constexpr uint16_t kMaxChildren = 8;
constexpr uint8_t kTypes[kLayers] = {1, 2, 4};  // root port, traffic class, entry point

// Gives each port a block of 16 IDs starting at 0x100, so port 1, layer 2 is 0x112. The layer must
// stay below 16 or the blocks would overlap.
uint32_t Teid(size_t port, uint32_t layer) { return 0x100 + static_cast<uint32_t>(port) * 0x10 + layer; }

void PutU16(std::vector<uint8_t> &o, size_t at, uint16_t v) {
  o[at] = static_cast<uint8_t>(v);
  o[at + 1] = static_cast<uint8_t>(v >> 8);
}
void PutU32(std::vector<uint8_t> &o, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) o[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The element of a TEID: its layer in the port's tree, or false.
bool Element(size_t ports, uint32_t teid, std::vector<uint8_t> &o, size_t at) {
  // Finds the node by trying every port and layer, then writes its parent, its own TEID and its
  // type at the given position. The root layer gets parent 0. With no match the buffer is left
  // untouched, which QueryElements relies on.
  for (size_t port = 0; port < ports; ++port)
    for (uint32_t layer = 0; layer < kLayers; ++layer) {
      if (Teid(port, layer) != teid) continue;
      PutU32(o, at, layer ? Teid(port, layer - 1) : 0);
      PutU32(o, at + 4, teid);
      o[at + 8] = kTypes[layer];
      return true;
    }
  return false;
}

}  // namespace

// The handlers capture this object, so it must live as long as the firmware may call them.
void SchedulerFirmware::Attach(aq::FirmwareBase *firmware) {
  firmware->Handle(kOpSwitchConfig, [this](aq::FirmwareBase::Ctx &c) { SwitchConfig(c); });
  firmware->Handle(kOpDefaultTopology, [this](aq::FirmwareBase::Ctx &c) { DefaultTopology(c); });
  firmware->Handle(kOpQueryElements, [this](aq::FirmwareBase::Ctx &c) { QueryElements(c); });
  firmware->Handle(kOpSchedResources, [this](aq::FirmwareBase::Ctx &c) { Resources(c); });
}

void SchedulerFirmware::SwitchConfig(aq::FirmwareBase::Ctx &c) {
  const uint32_t port = c.cmd.function;
  if (c.buffer_size() < 2 * kSwitchElementBytes) {
    c.Fail(kRcEinval);
    return;
  }
  std::vector<uint8_t> o(c.buffer_size(), 0);
  // The type sits in the top two bits and the number below. For function 1 the port element starts
  // with 0x4001 and the VSI element with 0xC001.
  PutU16(o, 0, static_cast<uint16_t>((1u << 14) | port));  // the physical port
  PutU16(o, 2, 0);
  PutU16(o, 4, static_cast<uint16_t>(port));
  PutU16(o, 6, static_cast<uint16_t>((3u << 14) | port));  // its VSI
  PutU16(o, 8, 0);
  PutU16(o, 10, static_cast<uint16_t>(port));
  c.ans.desc.SetU16(18, 2);
  c.ans.out = std::move(o);
  c.ans.has_out = true;
}

void SchedulerFirmware::DefaultTopology(aq::FirmwareBase::Ctx &c) {
  const size_t port = c.cmd.function;
  // The reply needs the 8-byte branch header plus three 24-byte elements, 80 bytes in all.
  if (port >= ports_ || c.buffer_size() < 8 + kLayers * kElementBytes) {
    c.Fail(kRcEinval);
    return;
  }
  std::vector<uint8_t> o(c.buffer_size(), 0);
  PutU16(o, 6, kLayers);
  for (uint32_t layer = 0; layer < kLayers; ++layer) Element(ports_, Teid(port, layer), o, 8 + layer * kElementBytes);
  c.ans.desc.SetU8(17, 1);
  c.ans.out = std::move(o);
  c.ans.has_out = true;
}

void SchedulerFirmware::QueryElements(aq::FirmwareBase::Ctx &c) {
  const uint32_t count = c.cmd.desc.U16(16);
  // The count comes from the command, so it is checked against the data really sent before the
  // loop indexes by it.
  if (c.cmd.data.size() < count * kElementBytes) {
    c.Fail(kRcEinval);
    return;
  }
  // Starts from a copy of the request, because each element carries the TEID to look up. An
  // unknown TEID comes back as it was sent and is not counted in found.
  std::vector<uint8_t> o(c.cmd.data.begin(), c.cmd.data.end());
  uint16_t found = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t at = i * kElementBytes;
    const uint32_t teid = static_cast<uint32_t>(o[at + 4]) | static_cast<uint32_t>(o[at + 5]) << 8 |
                          static_cast<uint32_t>(o[at + 6]) << 16 | static_cast<uint32_t>(o[at + 7]) << 24;
    if (Element(ports_, teid, o, at)) ++found;
  }
  c.ans.desc.SetU16(18, found);
  c.ans.out = std::move(o);
  c.ans.has_out = true;
}

void SchedulerFirmware::Resources(aq::FirmwareBase::Ctx &c) {
  if (c.buffer_size() < kResourcesBytes) {
    c.Fail(kRcEinval);
    return;
  }
  std::vector<uint8_t> o(c.buffer_size(), 0);
  o[0] = kLayers;
  o[2] = kLayers;
  // Stops one layer short: bytes 74 and 106 get the maximum, while the entry points at the bottom
  // have no child limit to report.
  for (uint32_t layer = 0; layer + 1 < kLayers; ++layer) PutU16(o, 74 + 32 * layer, kMaxChildren);
  c.ans.out = std::move(o);
  c.ans.has_out = true;
}

}  // namespace sim::e810
