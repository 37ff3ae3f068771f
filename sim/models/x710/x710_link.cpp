/*
 * Answers the port-side register accesses of one X710 function. Ports::Read and Ports::Write try
 * the MDIO, link-status and LED pin registers first, then the timesync block, and last the table
 * of ranges kept as written. They return false for an offset that none of these claims. Link state
 * and external PHYs are held per port, but there is a single set of MDIO command, data and address
 * latches for all functions. Kept values are stored per function, and PowerCycle brings everything
 * here except the PHY objects back to the power-on state.
 */
#include "sim/models/x710/x710_link.h"

namespace sim::x710 {

namespace {

constexpr uint32_t kPortNumberMask = 3;
constexpr uint32_t kLedFunction = 1u << 7;
constexpr uint32_t kStatusUp = 1u << 30;
constexpr uint32_t kStatusSpeedShift = 27;

struct KeptRange {
  // Both ends belong to the range, so a single register has equal ends, as in {0x1E24E0,
  // 0x1E24E0}.
  uint32_t first, last;  // inclusive byte offsets
};
// Per-port MAC, flow-control, RSS, timesync, wake-up and FCoE registers the
// driver sets and reads back; the model keeps them as written.
// clang-format off
constexpr KeptRange kKept[] = {
    {0x1E2000, 0x1E200C}, {0x1E2400, 0x1E240C}, {0x1E24E0, 0x1E24E0}, {0x1E3550, 0x1E3560},
    {0x1E4640, 0x1E464C}, {0x1C0980, 0x1C098C}, {0x1C0AC0, 0x1C0AC0}, {0x240000, 0x243F80},
    {0x244800, 0x245000}, {0x245700, 0x245700}, {0x245900, 0x245980}, {0x269BA4, 0x269BA4},
    {0x205800, 0x205FFC}, {0x1E4040, 0x1E4060}, {0x1E4100, 0x1E4120}, {0x1E41C0, 0x1E4280},
    {0x85020, 0x85020},   {0x85040, 0x85140},   {0xB8080, 0xB80BC},   {0x6B200, 0x6B23C},
    {0x6B400, 0x6B43C},   {0x6B600, 0x6B63C},   {0x6C800, 0x6C800},   {0x347FC, 0x34FFC},
    {0xBE480, 0xBE480},   {0x12A500, 0x12A500},
    // Interrupt cause, link-list and queue enable registers a clean-up
    // writes before a reset.
    {0x35000, 0x35FFC},   {0x38500, 0x38500},   {0x38800, 0x38800},   {0x3A000, 0x3BFFC},
    {0x3C000, 0x3DFFC},   {0x100000, 0x101FFC}, {0x120000, 0x121FFC}, {0xE6500, 0xE657C},
};
// clang-format on

struct PortKind {
  // The speed is a one-bit code, so that PortLink::up can test it against a mask of allowed
  // speeds.
  uint8_t phy_type, speed;
};

PortKind NativePort(uint16_t device) {
  switch (device) {
    case 0x1583:
    case 0x1584:
    case 0x1585:
      return {25, kSpeed40G};
    case 0x158A:
    case 0x158B:
      return {33, kSpeed25G};
    case 0x1586:
    case 0x1589:
    case 0x15FF:
    case 0x37D2:
      return {19, kSpeed10G};
    default:
      return {20, kSpeed10G};
  }
}

// Turns the one-bit speed code into the field number of the link-status register. For 40 Gb/s,
// 0x10 gives 3, and LinkStatus then answers 0x40000000 | 3 << 27 = 0x58000000. 25 Gb/s has no case
// of its own and gets 5.
uint32_t StatusSpeed(uint8_t speed) {
  switch (speed) {
    case 0x02:
      return 0;
    case 0x04:
      return 1;
    case kSpeed10G:
      return 2;
    case kSpeed40G:
      return 3;
    case 0x20:
      return 4;
    default:
      return 5;
  }
}

}  // namespace

bool KeptPortRegister(uint32_t offset) {
  for (const KeptRange &r : kKept)
    if (offset >= r.first && offset <= r.last) return true;
  return false;
}

// Byte 5 of the configuration holds the abilities and byte 4 the mask of allowed speeds. On a 10
// Gb/s port (0x08) a mask of 0x18 keeps the link up, while 0x10 alone takes it down.
bool PortLink::up() const {
  if (!partner || !(config[5] & kAbilityLinkEnable)) return false;
  return (config[4] & native_speed) != 0;
}

Ports::Ports(size_t ports, uint16_t device_id, const Clock *clock) : device_id_(device_id) {
  for (size_t p = 0; p < ports; ++p) {
    PortLink link;
    const PortKind kind = NativePort(device_id);
    link.phy_type = kind.phy_type;
    link.native_speed = kind.speed;
    ports_.push_back(link);
    extphy::PhyConfig config;
    config.mdio = static_cast<int>(kPhyAddressBase + p);
    phys_.push_back(std::make_unique<extphy::ExternalPhy>(config, clock));
  }
  // Fills in the configuration bytes, which are still zero after the loop; without them up() would
  // be false on every port.
  PowerCycle();
}

void Ports::PowerCycle() {
  for (PortLink &link : ports_) {
    const PortKind kind = NativePort(device_id_);
    // The fresh PortLink also drops loopback, event settings and frame size, so the native type
    // and speed must be set again after it.
    link = PortLink{};
    link.phy_type = kind.phy_type;
    link.native_speed = kind.speed;
    // Power-on configuration: every type of the port, its speed, link on
    // with autonegotiation.
    link.config[4] = kind.speed;
    link.config[5] = kAbilityLinkEnable | kAbilityAutoneg;
  }
  kept_.clear();
  timesync_.PowerCycle();
  // mdio_done_us_ can keep its old value: with the command at zero, the command register reads
  // zero whether or not that time has passed.
  mdio_command_ = mdio_data_ = mdio_address_ = 0;
}

extphy::ExternalPhy *Ports::PhyAt(uint32_t address) {
  for (auto &phy : phys_)
    if (phy->config().mdio == static_cast<int>(address)) return phy.get();
  return nullptr;
}

uint32_t Ports::LinkStatus(uint32_t port) {
  const PortLink &link = ports_[port % ports_.size()];
  if (!link.up()) return 0;
  return kStatusUp | (StatusSpeed(link.native_speed) << kStatusSpeedShift);
}

// The transfer itself happens at once; only the busy bit lasts, until Read sees mdio_done_us_
// pass. Clause 45 takes two commands, an address cycle that fills mdio_address_ and then a read or
// write that uses it. That latch is shared by all PHY addresses.
void Ports::MdioCommand(uint32_t value, uint64_t now_us) {
  mdio_command_ = value;
  if (!(value & kMdioBusyBit)) return;
  mdio_done_us_ = now_us + kMdioBusyUs;
  // For example 0x5A020000 has the busy bit, ST 1, opcode 2, PHY address 0x10 and register 2: a
  // clause-22 read.
  const uint32_t st = (value >> 28) & 3, op = (value >> 26) & 3;
  const uint32_t address = (value >> 21) & 0x1F, field = (value >> 16) & 0x1F;
  extphy::ExternalPhy *phy = PhyAt(address);
  // The answer goes into the upper half, and the data to write in the lower half stays.
  auto answer = [&](uint16_t word) { mdio_data_ = (static_cast<uint32_t>(word) << 16) | (mdio_data_ & 0xFFFF); };
  if (st == 1) {  // clause 22: the register in `field`
    if (op == 2)
      answer(phy ? phy->Read(0, field) : 0xFFFF);
    else if (op == 1 && phy)
      phy->Write(0, field, static_cast<uint16_t>(mdio_data_));
    return;
  }
  // clause 45: the device in `field`
  if (op == 0)
    mdio_address_ = value & 0xFFFF;
  else if (op == 3)
    answer(phy ? phy->Read(field, mdio_address_) : 0xFFFF);
  else if (op == 1 && phy)
    phy->Write(field, mdio_address_, static_cast<uint16_t>(mdio_data_));
}

bool Ports::Read(uint32_t fn, uint32_t port, uint32_t offset, uint64_t now_us, uint32_t *value) {
  if (offset == kRegMdioCommand) {
    *value = now_us < mdio_done_us_ ? mdio_command_ : (mdio_command_ & ~kMdioBusyBit);
    return true;
  }
  if (offset == kRegMdioData) {
    *value = mdio_data_;
    return true;
  }
  if (offset == kRegPhyAddresses) {
    uint32_t v = 0;
    // Two ports give 0x10 << 5 | 0x11 << 10 = 0x4600. The register has room for four addresses.
    for (uint32_t p = 0; p < ports_.size() && p < 4; ++p) v |= (kPhyAddressBase + p) << (5 * p + 5);
    *value = v;
    return true;
  }
  if (offset == kRegLinkStatus) {
    *value = LinkStatus(port);
    return true;
  }
  if (offset >= kRegLedPinBase && offset < kRegLedPinBase + 4 * kLedPins && offset % 4 == 0) {
    // Key 0 is free for this because functions use fn + 1.
    auto &regs = kept_[0];  // the pins are the controller's
    auto it = regs.find(offset);
    if (it != regs.end()) {
      *value = it->second;
    } else {
      // A pin not written yet shows its power-on value: with two ports, pin 3 reads 1 | 0x80 =
      // 0x81, and pins from 4 on read 0.
      const uint32_t pin = (offset - kRegLedPinBase) / 4;
      *value = pin < 2 * ports_.size() ? ((pin / 2) & kPortNumberMask) | kLedFunction : 0;
    }
    return true;
  }
  if (timesync_.Read(fn, offset, now_us, value)) return true;
  if (!KeptPortRegister(offset)) return false;
  auto &regs = kept_[fn + 1];
  auto it = regs.find(offset);
  *value = it == regs.end() ? 0 : it->second;
  return true;
}

bool Ports::Write(uint32_t fn, uint32_t, uint32_t offset, uint32_t value, uint64_t now_us) {
  if (offset == kRegMdioCommand) {
    MdioCommand(value, now_us);
    return true;
  }
  if (offset == kRegMdioData) {
    mdio_data_ = (mdio_data_ & 0xFFFF0000u) | (value & 0xFFFF);
    return true;
  }
  // Returning true claims the write, although its value is dropped.
  if (offset == kRegPhyAddresses || offset == kRegLinkStatus) return true;  // read-only
  if (offset >= kRegLedPinBase && offset < kRegLedPinBase + 4 * kLedPins && offset % 4 == 0) {
    kept_[0][offset] = value;
    return true;
  }
  if (timesync_.Write(fn, offset, value, now_us)) return true;
  if (!KeptPortRegister(offset)) return false;
  kept_[fn + 1][offset] = value;
  return true;
}

}  // namespace sim::x710
