/*
 * Answers the link-related firmware commands of the simulated device from state held in memory.
 * Attach routes each opcode to Execute, which picks a handler; the handler finds the calling
 * function's PortLink through PortOf, then reads or changes it and fills in the answer. Link state
 * is never stored: LinkUp derives it from the port's fields at each query, so a configuration
 * change shows at once. Configure builds both the live ports and the power-on snapshot that Reset
 * restores. AltRAM, sideband registers, the identification EEPROM and the external PHY are shared
 * by all ports.
 */
#include "sim/models/e810/e810_link.h"

#include <algorithm>
#include <cstring>

#include "sim/models/e810/e810_desc.h"

namespace sim::e810 {

namespace {

constexpr uint16_t kOpSetPhyConfig = 0x0601;
constexpr uint16_t kOpMacConfig = 0x0603;
constexpr uint16_t kOpRestartAn = 0x0605;
constexpr uint16_t kOpEventMask = 0x0613;
constexpr uint16_t kOpMacLoopback = 0x0620;
constexpr uint16_t kOpPhyInterface = 0x0622;
constexpr uint16_t kOpI2cRead = 0x06E2;
constexpr uint16_t kOpI2cWrite = 0x06E3;
constexpr uint16_t kOpMdioRead = 0x06E4;
constexpr uint16_t kOpMdioWrite = 0x06E5;
constexpr uint16_t kOpPortLed = 0x06E9;
constexpr uint16_t kOpModuleEeprom = 0x06EE;
constexpr uint16_t kOpAltRamWrite = 0x0900;
constexpr uint16_t kOpAltRamRead = 0x0902;
constexpr uint16_t kOpStopLldp = 0x0A05;
constexpr uint16_t kOpSideband = 0x0C00;
constexpr uint16_t kRcEio = 5;

constexpr uint32_t kPhyCapsBytes = 560;
constexpr uint32_t kLinkInfoBytes = 32;
constexpr uint32_t kPhyConfigBytes = 24;
// The module in the cage offers 10G and 25G short reach; the link trains at
// the highest PHY type both the configuration and the module have.
constexpr uint64_t kMediaPhyLow = (1ull << 14) | (1ull << 23);
// Bits 20 and 13 appear in the full capability report but not in the media, so a configuration
// with only those bits never brings the link up outside loopback.
constexpr uint64_t kAllPhyLow = kMediaPhyLow | (1ull << 20) | (1ull << 13);
// The one configured capability bit that also shows in reports other than the active
// configuration: cfg_caps 0xA8 reads back as 0x88 there.
constexpr uint8_t kCapsAutoFec = 0x80;
constexpr uint8_t kCapsStrictMedia = 0x01;  // byte 27 bit 0
// 9728 is 0x2600, so link information carries it as the bytes 0x00, 0x26.
constexpr uint16_t kLinkMaxFrame = 9728;
constexpr uint8_t kModuleType[3] = {0x10, 0x00, 0x01};
constexpr uint8_t kIdEepromNodeType = 8;
constexpr uint8_t kIdEepromPart = 0x43;
constexpr uint32_t kLinkRegisterUp = 1u << 30;
constexpr uint8_t kExtPhyNodeType = 0x20;

// The firmware's speed code of a PHY type bit (low word).
uint16_t SpeedCode(int bit) {
  // Each code is a single bit, which LinkRegister relies on when it turns the code into an index.
  // Bit 14 gives 0x20 and bit 23 gives 0x80.
  if (bit <= 1) return 0x2;
  if (bit <= 6) return 0x4;
  if (bit <= 9) return 0x8;
  if (bit <= 11) return 0x10;
  if (bit <= 18) return 0x20;
  if (bit <= 29) return 0x80;
  if (bit <= 35) return 0x100;
  if (bit <= 50) return 0x200;
  return 0x400;
}

// The zero test is needed because __builtin_clzll is undefined for 0. A caller that shifts by the
// result must rule out -1 first.
int HighestBit(uint64_t v) { return v ? 63 - __builtin_clzll(v) : -1; }

// Stores the low byte first and does not check bounds; the vector must already hold at + 8 bytes.
void PutU64(std::vector<uint8_t> &o, size_t at, uint64_t v) {
  for (int i = 0; i < 8; ++i) o[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Starts at the highest byte so that the low byte ends up in bits 7:0. The caller checks the size.
uint64_t GetU64(const std::vector<uint8_t> &d, size_t at) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | d[at + i];
  return v;
}

void FillModuleEeprom(PortLink &p, size_t port) {
  p.module_a0.fill(0);
  p.module_a0[0] = 0x03;  // SFP identifier
  p.module_a0[2] = 0x07;  // LC connector
  const char vendor[] = "TESSALINE SIM   ";
  // Exactly 16 characters are copied, so the field is padded with spaces and the string's
  // terminator stays out.
  std::memcpy(&p.module_a0[20], vendor, 16);
  p.module_a0[68] = static_cast<uint8_t>('0' + port);
  p.module_a2.fill(0);
}

}  // namespace

LinkFirmware::LinkFirmware(size_t ports, aq::FaultSet *faults, ControllerStats *stats)
    : ports_(ports), faults_(faults), stats_(stats) {
  for (size_t i = 0; i < ports_.size(); ++i) {
    ports_[i].cfg_low = kMediaPhyLow;
    FillModuleEeprom(ports_[i], i);
  }
  // Taken after the EEPROMs and default PHY types are filled in, so a Reset without any Configure
  // still restores a usable port.
  power_on_ = ports_;
}

bool LinkFirmware::Configure(size_t port, const nlohmann::json &entry, std::string *error) {
  // An entry for a port the model does not have is ignored, not rejected.
  if (port >= ports_.size()) return true;
  PortLink &p = ports_[port];
  // All three types are checked before any value is applied, so a wrong one leaves the port
  // untouched.
  for (const char *key : {"link", "module", "id_eeprom"}) {
    if (!entry.contains(key)) continue;
    if (!entry[key].is_boolean()) {
      if (error) *error = std::string("\"") + key + "\" must be true or false";
      return false;
    }
  }
  if (entry.contains("link")) p.partner = entry["link"].get<bool>();
  if (entry.contains("module")) p.module = entry["module"].get<bool>();
  // The EEPROM belongs to the board, so a function entry with false cannot take back another
  // entry's true.
  if (entry.contains("id_eeprom")) id_eeprom_ = id_eeprom_ || entry["id_eeprom"].get<bool>();
  // The first entry that names an external PHY creates it for the whole board; the key is not even
  // parsed in later entries.
  if (entry.contains("ext_phy") && !ext_phy_) {
    extphy::PhyConfig config;
    const std::string kind = entry["ext_phy"].is_object() ? entry["ext_phy"].value("kind", "") : "";
    if (kind != "coppervale" && kind != "uvl") {
      if (error) *error = "\"ext_phy\" must name the kind \"coppervale\" or \"uvl\"";
      return false;
    }
    if (!extphy::ParsePhyConfig(entry["ext_phy"], &config, error)) return false;
    ext_phy_part_ = kind == "uvl" ? kExtPhyPartParkvale : kExtPhyPartCoppervale;
    // The clock is handed over here, so set_clock has to run before the Configure call that
    // creates the PHY.
    ext_phy_ = std::make_unique<extphy::ExternalPhy>(config, clock_);
  }
  // Without this copy the next Reset would bring back the port as it was before the entry was
  // applied.
  power_on_[port] = p;
  return true;
}

// Everything in PortLink except the two EEPROM arrays returns to the snapshot, including the MDIO
// registers and the event mask. State kept outside PortLink is not touched.
void LinkFirmware::Reset() {
  for (size_t i = 0; i < ports_.size(); ++i) {
    PortLink fresh = power_on_[i];
    fresh.module_a0 = ports_[i].module_a0;
    fresh.module_a2 = ports_[i].module_a2;
    ports_[i] = fresh;
  }
}

// Loopback wins over a missing module, partner or enable. The index is not checked here, so
// callers must pass an existing port. Only the low PHY word counts; cfg_high is stored but has no
// say.
bool LinkFirmware::LinkUp(size_t port) const {
  const PortLink &p = ports_[port];
  if (p.mac_loopback) return true;
  return p.module && p.partner && p.enabled && (p.cfg_low & kMediaPhyLow) != 0;
}

uint32_t LinkFirmware::LinkRegister(size_t port) const {
  if (port >= ports_.size() || !LinkUp(port)) return 0;
  // With the default configuration the highest shared bit is 23, the code 0x80 and its index 7,
  // giving 0x40000000 | 7 << 26 = 0x5C000000. The largest code, 0x400, has index 10, which still
  // fits below bit 30.
  const uint16_t code = SpeedCode(HighestBit(ports_[port].cfg_low & kMediaPhyLow));
  const uint32_t index = static_cast<uint32_t>(__builtin_ctz(code));
  return kLinkRegisterUp | (index << 26);
}

PortLink *LinkFirmware::PortOf(const aq::Command &c, int byte) {
  // A single-port function names its own port; the byte is the logical port
  // only on switch-mode parts, which this model is not.
  (void)byte;
  // Null means the function has no port here. Some handlers answer an error for it, while the
  // simple setters in Execute skip the change and still succeed.
  return c.function < ports_.size() ? &ports_[c.function] : nullptr;
}

void LinkFirmware::Attach(aq::FirmwareBase *firmware) {
  // Keep this list in step with the switch in Execute: an opcode missing here never arrives, and
  // since the handler drops Execute's return value, one without a case would go unnoticed. The
  // handlers capture this, so the object must outlive their use by the firmware.
  constexpr uint16_t kOpcodes[] = {kOpPhyCaps,      kOpSetPhyConfig, kOpMacConfig,   kOpStopLldp,     kOpRestartAn,
                                   kOpLinkInfo,     kOpEventMask,    kOpMacLoopback, kOpPhyInterface, kOpTopology,
                                   kOpI2cRead,      kOpI2cWrite,     kOpMdioRead,    kOpMdioWrite,    kOpPortLed,
                                   kOpModuleEeprom, kOpAltRamWrite,  kOpAltRamRead,  kOpSideband};
  for (uint16_t opcode : kOpcodes)
    firmware->Handle(opcode, [this](aq::FirmwareBase::Ctx &c) { Execute(c.cmd, c.ans); });
}

bool LinkFirmware::Execute(const aq::Command &c, aq::Answer &a) {
  switch (c.desc.opcode()) {
    case kOpPhyCaps:
      PhyCaps(c, a);
      return true;
    case kOpSetPhyConfig:
      SetPhyConfig(c, a);
      return true;
    case kOpMacConfig:
    case kOpStopLldp:
      return true;
    case kOpRestartAn: {
      PortLink *p = PortOf(c, 16);
      // A restart with bit 2 clear takes the link down until another restart sets it; loopback
      // overrides this.
      if (p) p->enabled = (c.desc.U8(18) & 0x4) != 0;
      return true;
    }
    case kOpLinkInfo:
      LinkInfo(c, a);
      return true;
    case kOpEventMask: {
      if (PortLink *p = PortOf(c, 16)) p->event_mask = c.desc.U16(24);
      return true;
    }
    case kOpMacLoopback: {
      if (PortLink *p = PortOf(c, 16)) p->mac_loopback = (c.desc.U8(16) & 1) != 0;
      return true;
    }
    case kOpPhyInterface: {
      if (PortLink *p = PortOf(c, 16)) p->phy_owned = c.desc.U8(19) != 0;
      // Counts every such command, even one from a function without a port.
      ++stats_->extra["phy_interface_commands"];
      return true;
    }
    case kOpTopology:
      Topology(c, a);
      return true;
    case kOpI2cRead:
      I2c(c, a, false);
      return true;
    case kOpI2cWrite:
      I2c(c, a, true);
      return true;
    case kOpMdioRead:
      Mdio(c, a, false);
      return true;
    case kOpMdioWrite:
      Mdio(c, a, true);
      return true;
    case kOpPortLed: {
      if (PortLink *p = PortOf(c, 16)) {
        p->led_blinking = c.desc.U8(18) == 1;
        if (p->led_blinking) ++stats_->extra["led_blinks"];
      }
      return true;
    }
    case kOpModuleEeprom:
      ModuleEeprom(c, a);
      return true;
    case kOpAltRamWrite:
      AltRam(c, a, true);
      return true;
    case kOpAltRamRead:
      AltRam(c, a, false);
      return true;
    case kOpSideband:
      Sideband(c, a);
      return true;
    default:
      return false;
  }
}

void LinkFirmware::PhyCaps(const aq::Command &c, aq::Answer &a) {
  if (!(c.desc.flags() & kFlagBuffer)) {
    a.desc.set_retval(kRcEinval);
    return;
  }
  PortLink *p = PortOf(c, 16);
  // Bit 0 is masked off, so 0x3 is treated as the media report. Values other than 2 and 4 fall
  // back to the full list.
  const uint8_t mode = c.desc.U8(18) & 0x6;
  uint64_t low = kAllPhyLow;
  if (mode == 0x2) low = p && p->module ? kMediaPhyLow : 0;
  if (mode == 0x4) low = p ? p->cfg_low : 0;
  // Sizing the buffer first is what makes the unchecked writes below valid. Bytes 8-15 stay 0, so
  // no high PHY types are reported.
  a.out.assign(kPhyCapsBytes, 0);
  PutU64(a.out, 0, low);
  // The media report carries the FEC mode the configuration chose.
  a.out[16] = static_cast<uint8_t>(mode == 0x4 && p ? p->cfg_caps : 0x08 | (p ? p->cfg_caps & kCapsAutoFec : 0));
  a.out[27] = kCapsStrictMedia;
  a.out[34] = p ? p->fec_options : 0;
  a.out[35] = p ? p->compliance : 0;
  std::memcpy(&a.out[37], kModuleType, 3);
  a.has_out = true;
}

void LinkFirmware::SetPhyConfig(const aq::Command &c, aq::Answer &a) {
  PortLink *p = PortOf(c, 16);
  // The size check covers every fixed offset read below; a longer buffer is accepted and its tail
  // ignored.
  if (!p || c.data.size() < kPhyConfigBytes) {
    a.desc.set_retval(kRcEinval);
    return;
  }
  p->cfg_low = GetU64(c.data, 0);
  p->cfg_high = GetU64(c.data, 8);
  p->cfg_caps = c.data[16];
  p->fec_options = c.data[22];
  p->compliance = c.data[23];
  ++stats_->extra["phy_configurations"];
  a.has_datalen = true;
  a.datalen = 0;
}

void LinkFirmware::LinkInfo(const aq::Command &c, aq::Answer &a) {
  PortLink *p = PortOf(c, 16);
  if (!p) {
    a.desc.set_retval(kRcEinval);
    return;
  }
  // Each query sets this anew, so asking with bit 0 clear switches link events off, even when no
  // buffer is supplied.
  p->link_events = (c.desc.U8(18) & 1) != 0;
  a.desc.SetU8(18, static_cast<uint8_t>(c.desc.U8(18) & 1));
  if (!(c.desc.flags() & kFlagBuffer)) return;
  // PortOf returns a pointer into ports_, so the subtraction recovers the index LinkUp needs.
  const size_t port = static_cast<size_t>(p - ports_.data());
  const bool up = LinkUp(port);
  std::vector<uint8_t> &o = a.out;
  o.assign(kLinkInfoBytes, 0);
  o[2] = static_cast<uint8_t>((up ? 0x01 : 0) | (p->module ? 0x40 : 0));
  o[3] = up ? 0x61 : 0;  // autonegotiation done, both pauses
  o[6] = static_cast<uint8_t>(kLinkMaxFrame);
  o[7] = static_cast<uint8_t>(kLinkMaxFrame >> 8);
  o[8] = static_cast<uint8_t>(p->fec_options & 0x07);
  if (up) {
    // Loopback can be up with no shared PHY type, and shifting by -1 would be undefined, so it
    // uses the media mask instead. Otherwise LinkUp has already ensured a shared bit. By default
    // this gives bit 23 and speed code 0x80.
    const uint64_t current = 1ull << HighestBit(p->mac_loopback ? kMediaPhyLow : (p->cfg_low & kMediaPhyLow));
    const uint16_t speed = SpeedCode(HighestBit(current));
    o[10] = static_cast<uint8_t>(speed);
    o[11] = static_cast<uint8_t>(speed >> 8);
    PutU64(o, 16, current);
  }
  a.has_out = true;
}

void LinkFirmware::Topology(const aq::Command &c, aq::Answer &a) {
  // The handle returned here is what later selects this PHY in Mdio; the EEPROM's handle below
  // does the same for I2c.
  if (ext_phy_ && c.desc.U8(18) == kExtPhyNodeType && c.desc.U8(19) == 0) {
    a.desc.SetU16(20, kExtPhyHandle);
    a.desc.SetU8(22, ext_phy_part_);
    return;
  }
  if (id_eeprom_ && c.desc.U8(18) == kIdEepromNodeType && c.desc.U8(19) == 0) {
    a.desc.SetU16(20, kIdEepromHandle);
    a.desc.SetU8(22, kIdEepromPart);
    return;
  }
  a.desc.set_retval(kRcEnoent);
}

uint8_t *LinkFirmware::ModuleByte(PortLink &p, uint16_t bus, uint32_t page, uint32_t offset) {
  // Keeps an offset from spilling into the next page. Pages lie end to end, so page 2, offset 5 is
  // byte 517 of module_a0.
  if (offset >= 256) return nullptr;
  if (bus == 0xA0 && page < kModuleEepromPages) return &p.module_a0[page * 256 + offset];
  if (bus == 0xA2 && page == 0) return &p.module_a2[offset];
  return nullptr;
}

void LinkFirmware::I2c(const aq::Command &c, aq::Answer &a, bool write) {
  const uint32_t length = c.desc.U8(24) & 0x0F;
  const uint32_t offset = c.desc.U16(22);
  const uint16_t handle = c.desc.U16(20);
  if (faults_->Has(aq::FaultKind::kNoI2cAck)) {
    a.desc.set_retval(kRcEio);
    return;
  }
  // Write data has only descriptor bytes 28-31 to travel in, hence the limit of 4.
  if (length == 0 || (write && length > 4) || (!write && length > 16)) {
    a.desc.set_retval(kRcEinval);
    return;
  }
  // Each byte is resolved on its own, so an access running off the end fails partway: a 4-byte
  // module write at offset 254 stores two bytes and then answers the error. Inputs come from the
  // command because read data overwrites the same descriptor bytes in the answer.
  for (uint32_t i = 0; i < length; ++i) {
    uint8_t *cell = nullptr;
    if (id_eeprom_ && handle == kIdEepromHandle) {
      cell = offset + i < id_eeprom_bytes_.size() ? &id_eeprom_bytes_[offset + i] : nullptr;
    } else if (handle == 0) {
      PortLink *p = PortOf(c, 16);
      // The command carries a 7-bit address: 0x50 becomes bus 0xA0 and 0x51 becomes 0xA2.
      const uint16_t bus = static_cast<uint16_t>((c.desc.U16(26) & 0x7FFF) << 1);
      cell = p && p->module ? ModuleByte(*p, bus, 0, offset + i) : nullptr;
    }
    if (!cell) {
      a.desc.set_retval(kRcEio);
      return;
    }
    if (write)
      *cell = c.desc.U8(28 + static_cast<int>(i));
    else
      a.desc.SetU8(16 + static_cast<int>(i), *cell);
  }
}

void LinkFirmware::Mdio(const aq::Command &c, aq::Answer &a, bool write) {
  PortLink *p = PortOf(c, 16);
  if (!p) {
    a.desc.set_retval(kRcEinval);
    return;
  }
  // The external PHY is reached by handle alone, so every port sees the same registers. Other
  // handles use the port's own register map.
  if (ext_phy_ && c.desc.U16(20) == kExtPhyHandle) {
    const uint32_t device = c.desc.U8(22) & 0x1F, reg = c.desc.U16(24);
    if (write)
      ext_phy_->Write(device, reg, c.desc.U16(26));
    else
      a.desc.SetU16(26, ext_phy_->Read(device, reg));
    return;
  }
  // Device 1, register 2 becomes key 0x10002.
  const uint32_t key = (static_cast<uint32_t>(c.desc.U8(22) & 0x1F) << 16) | c.desc.U16(24);
  if (write) {
    p->phy_registers[key] = c.desc.U16(26);
    return;
  }
  // A lookup with find keeps reads from adding entries. A stored value takes precedence over the
  // built-in identifiers.
  auto it = p->phy_registers.find(key);
  // The internal PHY's identifier registers; everything else reads 0.
  uint16_t value = 0;
  if (it != p->phy_registers.end())
    value = it->second;
  else if (key == ((1u << 16) | 2))
    value = 0x0157;
  else if (key == ((1u << 16) | 3))
    value = 0x9E10;
  a.desc.SetU16(26, value);
}

void LinkFirmware::ModuleEeprom(const aq::Command &c, aq::Answer &a) {
  PortLink *p = PortOf(c, 16);
  // For example, 0x8050 is a write to bus 0xA0: bit 15 gives the direction and 0x50 << 1 the bus.
  const uint16_t address = c.desc.U16(18);
  const bool write = (address & 0x8000) != 0;
  const uint16_t bus = static_cast<uint16_t>((address & 0x7FF) << 1);
  const uint32_t offset = c.desc.U16(20);
  const uint32_t page = c.desc.U16(22) >> 8;
  const uint32_t length = c.desc.datalen();
  if (faults_->Has(aq::FaultKind::kNoI2cAck) || !p || !p->module) {
    a.desc.set_retval(kRcEio);
    return;
  }
  // Offset 250 with length 6 ends at the limit and passes; length 7 is refused.
  if (length == 0 || offset + length > 256 || (write && c.data.size() < length)) {
    a.desc.set_retval(kRcEinval);
    return;
  }
  std::vector<uint8_t> out(length, 0);
  for (uint32_t i = 0; i < length; ++i) {
    uint8_t *cell = ModuleByte(*p, bus, page, offset + i);
    // The range is already checked, so only an unknown bus or page gets here. Both are the same
    // for every byte, so it fails on the first one and no partial write is left.
    if (!cell) {
      a.desc.set_retval(kRcEio);
      return;
    }
    if (write)
      *cell = c.data[i];
    else
      out[i] = *cell;
  }
  if (write) {
    // The buffer went to the firmware; nothing comes back in it.
    a.has_datalen = true;
    a.datalen = 0;
  } else {
    a.out = std::move(out);
    a.has_out = true;
  }
}

void LinkFirmware::AltRam(const aq::Command &c, aq::Answer &a, bool write) {
  const uint32_t index = c.desc.U32(16);
  // Guards the array access below; 2047 is the last valid index.
  if (index >= kAltRamDwords) {
    a.desc.set_retval(kRcEinval);
    return;
  }
  if (write)
    altram_[index] = c.desc.U32(20);
  else
    a.desc.SetU32(20, altram_[index]);
}

void LinkFirmware::Sideband(const aq::Command &c, aq::Answer &a) {
  const uint16_t length = c.desc.U16(16);
  // At least 12 bytes must be present before the header fields are read, and the length in the
  // descriptor may not exceed the data supplied.
  if (c.data.size() < 12 || (length != 12 && length != 16) || c.data.size() < length) {
    a.desc.set_retval(kRcEinval);
    return;
  }
  const uint8_t target = c.data[0];
  const bool write = c.data[2] != 0;
  const uint32_t address =
      static_cast<uint32_t>(c.data[6] | (c.data[7] << 8)) | (static_cast<uint32_t>(c.data[8] | (c.data[9] << 8)) << 16);
  // Putting the target above the 32-bit address keeps equal addresses on different targets apart.
  // Address bytes 34 12 78 56 (hex) give 0x56781234.
  const uint64_t key = (static_cast<uint64_t>(target) << 32) | address;
  if (write) {
    // The value sits in bytes 12-15, so the short form can only be a read.
    if (length < 16) {
      a.desc.set_retval(kRcEinval);
      return;
    }
    uint32_t value = 0;
    std::memcpy(&value, &c.data[12], 4);
    sideband_[key] = value;
    a.has_datalen = true;
    a.datalen = 0;
    return;
  }
  // The answer echoes the request, with the value laid over bytes 4-7.
  a.out.assign(c.data.begin(), c.data.begin() + length);
  // The count test avoids inserting an entry on a read; a register never written reads 0.
  uint32_t value = sideband_.count(key) ? sideband_[key] : 0;
  std::memcpy(&a.out[4], &value, 4);
  a.has_out = true;
}

}  // namespace sim::e810
