/*
 * Answers firmware commands for registers, PHY, link, MAC settings and AltRAM. The constructor
 * registers a handler per opcode; a handler reads its arguments at fixed byte offsets of the
 * command descriptor and fills the answer descriptor, an output buffer or an event. Link settings
 * live in the PortLink of the caller's port, so functions on one port share them, while AltRAM,
 * internal PHY registers and the lock-down and Flex10 options are kept here for the whole
 * controller. The controller's firmware must exist before construction, and its ports before a
 * link command runs.
 */
#include "sim/models/x710/x710_device_cmds.h"

#include "sim/models/x710/x710_controller.h"

namespace sim::x710 {

DeviceCommands::DeviceCommands(Controller *controller) : controller_(controller) {
  Firmware &fw = controller->firmware();
  // The handlers capture this object by pointer, so it must live as long as the firmware can call
  // them.
  fw.Handle(kOpDebugWriteRegister, [this](Ctx &c) { DebugWriteRegister(c); });
  fw.Handle(kOpRxCtlRead, [this](Ctx &c) { RxCtlRead(c); });
  fw.Handle(kOpRxCtlWrite, [this](Ctx &c) { RxCtlWrite(c); });
  fw.Handle(kOpGetPhyAbilities, [this](Ctx &c) { GetPhyAbilities(c); });
  fw.Handle(kOpSetPhyConfig, [this](Ctx &c) { SetPhyConfig(c); });
  fw.Handle(kOpSetMacConfig, [this](Ctx &c) { SetMacConfig(c); });
  fw.Handle(kOpGetLinkInfo, [this](Ctx &c) { GetLinkInfo(c); });
  fw.Handle(kOpSetEventMask, [this](Ctx &c) { SetEventMask(c); });
  fw.Handle(kOpSetLoopback, [this](Ctx &c) { SetLoopback(c); });
  // An empty handler: the command is known to the firmware but changes nothing in the model, as
  // with the PXE and LLDP commands below.
  fw.Handle(kOpSetPhyDebug, [](Ctx &) {});
  fw.Handle(kOpSetPhyRegister, [this](Ctx &c) { PhyRegister(c, true); });
  fw.Handle(kOpGetPhyRegister, [this](Ctx &c) { PhyRegister(c, false); });
  fw.Handle(kOpAltRamWrite, [this](Ctx &c) { AltRamWrite(c); });
  fw.Handle(kOpAltRamWriteBlock, [this](Ctx &c) { AltRamBlock(c, true); });
  fw.Handle(kOpAltRamRead, [this](Ctx &c) { AltRamRead(c); });
  fw.Handle(kOpAltRamReadBlock, [this](Ctx &c) { AltRamBlock(c, false); });
  fw.Handle(kOpAltRamDone, [this](Ctx &c) { AltRamDone(c); });
  fw.Handle(kOpClearPxe, [](Ctx &) {});
  fw.Handle(kOpStopLldp, [](Ctx &) {});
  fw.SetCapabilityHook([this](bool device, std::vector<aq::Capability> *caps) { AddCapabilities(device, caps); });
  PowerCycle();
}

// Checks the function index as well as the offset, because the callers use it to index the
// controller's functions. It sets the error itself, so a caller just returns on false.
bool DeviceCommands::RegisterArgument(Ctx &c, uint32_t *offset) {
  *offset = c.cmd.desc.U32(20);
  if (*offset >= kRegisterSpace || c.cmd.function >= controller_->FunctionCount()) {
    c.Fail(aq::kRcEinval);
    return false;
  }
  return true;
}

// Goes through FirmwareWriteRegister so that protected registers take the value; RxCtlWrite uses
// the ordinary register write instead.
void DeviceCommands::DebugWriteRegister(Ctx &c) {
  uint32_t offset = 0;
  if (RegisterArgument(c, &offset))
    controller_->function(c.cmd.function).FirmwareWriteRegister(offset, c.cmd.desc.U32(28));
}

void DeviceCommands::RxCtlRead(Ctx &c) {
  uint32_t offset = 0;
  if (RegisterArgument(c, &offset)) c.ans.desc.SetU32(28, controller_->function(c.cmd.function).ReadRegister(offset));
}

void DeviceCommands::RxCtlWrite(Ctx &c) {
  uint32_t offset = 0;
  if (RegisterArgument(c, &offset)) controller_->function(c.cmd.function).WriteRegister(offset, c.cmd.desc.U32(28));
}

namespace {

constexpr uint32_t kPhyAbilitiesBytes = 536;
constexpr uint32_t kAltRamDwords = 2048;
constexpr uint8_t kAnDone = 0x01;
constexpr uint8_t kAnPauseTx = 0x20;
constexpr uint8_t kAnPauseRx = 0x40;

constexpr uint8_t kFecRequests = 0x1C;

// The FEC a link runs with (link information bits 1-0: 1 BASE-R, 2 RS):
// what the configuration asks for, RS when it lets the PHY choose; only the
// 25 Gb/s ports have FEC.
uint8_t ActiveFec(const PortLink &link) {
  if (link.native_speed != kSpeed25G) return 0;
  const uint8_t fec = link.config[14];
  // RS is tested first, so a request of 0x0C, which also asks for BASE-R, gives 2, and 0x04 alone
  // gives 1.
  if (fec & 0x08 || fec & 0x10) return 2;
  return (fec & 0x04) ? 1 : 0;
}

}  // namespace

PortLink &DeviceCommands::LinkOf(Ctx &c) { return controller_->ports().port(controller_->PortOf(c.cmd.function)); }

void DeviceCommands::GetPhyAbilities(Ctx &c) {
  if (!c.has_buffer() || c.buffer_size() < kPhyAbilitiesBytes) {
    c.Fail(aq::kRcEinval);
    return;
  }
  const PortLink &link = LinkOf(c);
  std::vector<uint8_t> out(kPhyAbilitiesBytes, 0);
  // The PHY type is a bit number in a little-endian mask: type 9 gives 0x200, which puts 0x02 in
  // byte 1.
  const uint32_t types = 1u << link.phy_type;
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(types >> (8 * i));
  // Bit 1 of the parameter asks for the initial abilities, so byte 5 then shows the defaults and
  // not what SetPhyConfig stored.
  const bool initial = c.cmd.desc.U8(16) & 2;
  out[4] = link.native_speed;  // what the port can do, whatever is configured
  out[5] = initial ? static_cast<uint8_t>(kAbilityLinkEnable | kAbilityAutoneg) : link.config[5];
  // FEC: the 25 Gb/s ports can do both kinds (bits 0-1), the requests
  // (bits 2-4) are the configuration's.
  out[14] = static_cast<uint8_t>((link.config[14] & kFecRequests) | (link.native_speed == kSpeed25G ? 0x03 : 0));
  out[15] = 0x10;  // module type: an SR module in the cage
  c.ans.out = out;
  c.ans.has_out = true;
}

void DeviceCommands::SetPhyConfig(Ctx &c) {
  PortLink &link = LinkOf(c);
  const bool was_up = link.up();
  // All 16 parameter bytes are kept at their own positions, so config[5] is descriptor byte 21 and
  // config[14] is byte 30.
  for (int i = 0; i < 16; ++i) link.config[i] = c.cmd.desc.U8(16 + i);
  // An event is due only if the new configuration flips the link state; other changes are stored
  // silently.
  if (link.up() != was_up) LinkChanged(c, controller_->PortOf(c.cmd.function));
}

void DeviceCommands::LinkChanged(Ctx &c, uint32_t port) {
  // Only the function that asked gets its event here; the others read the
  // new state when they ask.
  (void)port;
  // Link events are off until GetLinkInfo has enabled them for this port.
  if (!LinkOf(c).lse) return;
  aq::AqDesc event;
  event.set_opcode(kOpGetLinkInfo);
  event.set_flags(aq::kFlagDone | aq::kFlagComplete);
  FillLinkInfo(LinkOf(c), &event);
  c.ans.event = event;
  c.ans.has_event = true;
  c.ans.event_delay_us = 0;
}

// Shared by the GetLinkInfo answer and the link event, so both have the same layout. With the link
// down, speed and FEC read 0, but the media bit still follows the partner.
void DeviceCommands::FillLinkInfo(const PortLink &link, aq::AqDesc *d) {
  d->SetU8(16, link.lse ? 1 : 0);
  d->SetU8(18, link.phy_type);
  d->SetU8(19, link.up() ? link.native_speed : 0);
  d->SetU8(20, static_cast<uint8_t>((link.up() ? kLinkUp : 0) | (link.partner ? kMediaAvailable : 0)));
  // Autonegotiation is done only with the link up, whereas the pause bits repeat the configuration
  // in either state.
  uint8_t an = link.up() && (link.config[5] & kAbilityAutoneg) ? kAnDone : 0;
  if (link.config[5] & kAbilityPauseTx) an |= kAnPauseTx;
  if (link.config[5] & kAbilityPauseRx) an |= kAnPauseRx;
  d->SetU8(21, an);
  d->SetU8(22, 0);
  d->SetU8(23, link.loopback & 7);
  d->SetU16(24, link.max_frame);
  d->SetU8(26, link.up() ? ActiveFec(link) : 0);
  d->SetU32(27, 0);
  d->SetU8(31, 0);
}

void DeviceCommands::GetLinkInfo(Ctx &c) {
  PortLink &link = LinkOf(c);
  // Bit 1 says that bit 0 carries a new setting: 3 enables events, 2 disables them, 0 and 1 leave
  // them alone. This precedes the fill, so the answer shows the new setting.
  if (c.cmd.desc.U8(16) & 2) link.lse = (c.cmd.desc.U8(16) & 1) != 0;
  FillLinkInfo(link, &c.ans.desc);
}

void DeviceCommands::SetMacConfig(Ctx &c) {
  const uint16_t frame = c.cmd.desc.U16(16);
  // A zero frame size is refused before anything is stored, so the earlier MAC settings stay in
  // force.
  if (frame == 0) {
    c.Fail(aq::kRcEinval);
    return;
  }
  PortLink &link = LinkOf(c);
  link.max_frame = frame;
  link.mac_flags = c.cmd.desc.U8(18);
}

void DeviceCommands::SetEventMask(Ctx &c) { LinkOf(c).event_mask = c.cmd.desc.U16(24); }

void DeviceCommands::SetLoopback(Ctx &c) { LinkOf(c).loopback = c.cmd.desc.U8(16); }

void DeviceCommands::PhyRegister(Ctx &c, bool write) {
  const uint8_t select = c.cmd.desc.U8(16);
  const uint32_t device = c.cmd.desc.U8(17);
  const uint32_t reg = c.cmd.desc.U32(20);
  if (select > 1) {
    c.Fail(aq::kRcEinval);
    return;
  }
  if (select == 0) {
    // Device and register form one key: device 3, register 0x1A is 0x3001A. The map creates a
    // missing entry as 0, so an unwritten register reads 0.
    uint32_t &value = internal_phy_[(device << 16) | (reg & 0xFFFF)];
    if (write)
      value = c.cmd.desc.U32(24);
    else
      c.ans.desc.SetU32(24, value);
    return;
  }
  const uint8_t flags = c.cmd.desc.U8(18);
  uint32_t port = controller_->PortOf(c.cmd.function);
  // Flag bit 1 lets the command name a port in bits 3-2 instead of using the caller's: flags 0x0A
  // select port 2.
  if (flags & 2) port = (flags >> 2) & 3;
  extphy::ExternalPhy &phy = controller_->ports().phy(port);
  if (write)
    phy.Write(device, reg & 0xFFFF, static_cast<uint16_t>(c.cmd.desc.U32(24)));
  else
    c.ans.desc.SetU32(24, phy.Read(device, reg & 0xFFFF));
}

bool DeviceCommands::AltRamAddress(Ctx &c, uint32_t address, uint32_t count) {
  // The 64-bit sum cannot wrap for a huge address. Address 2047 with count 1 is the last dword
  // that passes.
  if (static_cast<uint64_t>(address) + count > kAltRamDwords) {
    c.Fail(aq::kRcEinval);
    return false;
  }
  return true;
}

void DeviceCommands::AltRamWrite(Ctx &c) {
  const uint32_t a0 = c.cmd.desc.U32(16), a1 = c.cmd.desc.U32(24);
  // A second address of 0 means there is no second write, so dword 0 is reachable only through the
  // first pair. Both addresses are checked before storing, so a refused command changes nothing.
  if (!AltRamAddress(c, a0, 1) || (a1 && !AltRamAddress(c, a1, 1))) return;
  altram_[a0] = c.cmd.desc.U32(20);
  if (a1) altram_[a1] = c.cmd.desc.U32(28);
  altram_changed_ = true;
}

void DeviceCommands::AltRamRead(Ctx &c) {
  const uint32_t a0 = c.cmd.desc.U32(16), a1 = c.cmd.desc.U32(24);
  // Reading has no such exception: a second address of 0 returns dword 0.
  if (!AltRamAddress(c, a0, 1) || !AltRamAddress(c, a1, 1)) return;
  c.ans.desc.SetU32(20, altram_[a0]);
  c.ans.desc.SetU32(28, altram_[a1]);
}

void DeviceCommands::AltRamBlock(Ctx &c, bool write) {
  const uint32_t address = c.cmd.desc.U32(16), count = c.cmd.desc.U32(20);
  // The address check comes first and limits count to 2048, so 4 * count is at most 8192 and
  // cannot overflow.
  if (!AltRamAddress(c, address, count) || !c.has_buffer() || c.buffer_size() < 4 * count) {
    c.Fail(aq::kRcEinval);
    return;
  }
  if (write) {
    // Stops at the last whole dword of the data supplied; AltRAM beyond it keeps its contents.
    for (uint32_t i = 0; i < count && 4 * i + 3 < c.cmd.data.size(); ++i) {
      const uint8_t *b = c.cmd.data.data() + 4 * i;
      // Dwords are little-endian in the buffer. The top byte is widened to unsigned first, since
      // shifting it as an int could reach the sign bit.
      altram_[address + i] = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
    }
    altram_changed_ = true;
    return;
  }
  std::vector<uint8_t> out(4 * count);
  for (uint32_t i = 0; i < count; ++i)
    for (int k = 0; k < 4; ++k) out[4 * i + k] = static_cast<uint8_t>(altram_[address + i] >> (8 * k));
  c.ans.out = out;
  c.ans.has_out = true;
}

void DeviceCommands::AltRamDone(Ctx &c) {
  // Reports 2 if AltRAM was written since the last done command or power cycle, then forgets it,
  // so a repeated done answers 0.
  c.ans.desc.SetU8(16, static_cast<uint8_t>(altram_changed_ ? 2 : 0));
  altram_changed_ = false;
  flex10_status_ &= ~1u;  // the configuration is closed
}

void DeviceCommands::SetOptions(uint32_t lockdown, bool flex10, uint32_t flex10_mode, uint32_t flex10_status) {
  lockdown_ = lockdown;
  flex10_ = flex10;
  flex10_mode_ = flex10_mode;
  // Kept apart from the running status, whose bit 0 AltRamDone clears; PowerCycle restores the
  // configured value from here.
  flex10_status_at_power_on_ = flex10_status;
  PowerCycle();
}

void DeviceCommands::AddCapabilities(bool device, std::vector<aq::Capability> *caps) {
  const uint32_t ports = static_cast<uint32_t>(controller_->ports().count());
  caps->push_back({0x0063, 1, 1, 0});  // MDIO interface 0, mode 1
  if (device) {
    // Two LED pins per port, limited by kLedPins: with two ports, pins 0 to 3 are listed if the
    // limit allows.
    for (uint32_t pin = 0; pin < 2 * ports && pin < kLedPins; ++pin) caps->push_back({0x0061, 1, 0, pin});
    // Listed even when lock-down is 0, so software can read that it is unsupported; Flex10 appears
    // only if configured.
    caps->push_back({0x00F2, 0, lockdown_, 0, 2});
    if (flex10_) caps->push_back({0x00F1, 3, flex10_mode_, flex10_status_, 2});
  }
}

void DeviceCommands::PowerCycle() {
  altram_.assign(kAltRamDwords, 0);
  // Set after the clearing above, so the lock-down mark returns at each power cycle whatever
  // software wrote to dword 27 in between.
  if (lockdown_ & 2) altram_[27] = 0x80000001u;
  flex10_status_ = flex10_status_at_power_on_;
  altram_changed_ = false;
  internal_phy_.clear();
}

}  // namespace sim::x710
