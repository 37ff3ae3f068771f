/*
 * Simulates PHYs on a shared MDIO and I2C bus, configured from JSON. PhyBus picks a PHY by its bus
 * address and passes the access on; the PHY logs it and answers from its configuration, from
 * computed state or from a map of the values last written. Timed work has no timer: a command
 * stores its end time, and a later access compares that with the clock and finishes the work.
 * Reads therefore change state, as they also use up counted faults and the reset countdown. PHYs
 * must be configured before faults are set, since most faults are stored in the PHYs present at
 * that moment.
 */
#include "sim/models/common/ext_phy.h"

#include "sim/machine.h"

namespace sim::extphy {

namespace {

// Packs device and register into one map key: device 0x1E, register 0x20 gives 0x1E0020.
constexpr uint32_t Key(uint32_t device, uint32_t reg) { return (device << 16) | (reg & 0xFFFF); }

constexpr uint32_t kPmaControl = Key(1, 0);
constexpr uint32_t kIdHigh = Key(1, 2);
constexpr uint32_t kIdLow = Key(1, 3);
constexpr uint32_t kVendorControl = Key(0x1E, 0);
constexpr uint32_t kFirmware = Key(0x1E, 0x20);
constexpr uint32_t kNvrControl = Key(0x1E, 0x100);
constexpr uint32_t kNvrDataHigh = Key(0x1E, 0x104);
constexpr uint32_t kNvrDataLow = Key(0x1E, 0x105);
constexpr uint32_t kBuild = Key(0x1E, 0xC885);
constexpr uint32_t kBuild2 = Key(0x1E, 0xC88F);
constexpr uint32_t kCortinaId = Key(0, 0);
constexpr uint32_t kCortinaFirmware = Key(0, 36);
constexpr uint32_t kBridgeControl = Key(0x1E, 0xF848);
constexpr uint32_t kBridgeAddress = Key(0x1E, 0xF849);
constexpr uint32_t kBridgeStatus = Key(0x1E, 0xF84A);
constexpr uint32_t kEepromStatus = Key(0x1F, 0xF428);

constexpr uint16_t kReset = 0x8000;
constexpr uint16_t kNvrBusyBits = 0x8100;
constexpr uint16_t kNvrInterfaceBusy = 0x0100;
constexpr uint16_t kNvrExecute = 0x8000;
constexpr uint16_t kBridgeStart = 0x0100;
constexpr uint16_t kBridgeHighPage = 0x0800;
constexpr uint16_t kBridgeBusy = 2 << 8;
constexpr uint16_t kBridgeNoAddress = 3 << 8;
constexpr uint16_t kCortinaWord = 997;

constexpr uint8_t kOpReadId = 0x9F;
constexpr uint8_t kOpStatus = 0x05;
constexpr uint8_t kOpStatus2400 = 0xD7;
constexpr uint8_t kOpPageSize = 0x3D;
constexpr uint16_t kPageSizeLow = 0x802A, kPageSizeHigh = 0x00A6;
constexpr uint16_t kFlashReady = 0x80;
constexpr uint8_t kOpProgram = 0x02, kOpProgram2400 = 0x82;
constexpr uint16_t kNvrWrite = 0x4000;
constexpr uint16_t kNvrBurst = 0x0400;
constexpr uint16_t kFlashId2400 = 0x2400;

// A missing key succeeds and leaves *out alone, so the caller's default survives; a value that is
// present must lie in 0 to limit.
bool Number(const nlohmann::json &entry, const char *key, uint64_t limit, uint64_t *out, std::string *error) {
  return !entry.contains(key) || ReadJsonNumber(entry[key], key, 0, limit, out, error);
}

}  // namespace

// The numbers are gathered in 64-bit locals that start from the defaults in *config and are stored
// after they have all passed. The kind is stored earlier, so a failed call can leave *config
// partly changed.
bool ParsePhyConfig(const nlohmann::json &entry, PhyConfig *config, std::string *error) {
  static const char *const kKeys[] = {
      "kind",   "mdio",        "i2c",      "phy_id",        "firmware",        "build",
      "build2", "flash_maker", "flash_id", "flash_page_ok", "eeprom_no_probe", "reset_reads"};
  if (!entry.is_object()) {
    *error = "a PHY entry must be an object";
    return false;
  }
  // Unknown keys are refused so that a misspelt one is reported instead of silently leaving a
  // default in force.
  for (const auto &[key, value] : entry.items()) {
    bool known = false;
    for (const char *k : kKeys) known = known || key == k;
    if (!known) {
      *error = "unknown PHY key \"" + key + "\"";
      return false;
    }
  }
  const std::string kind = entry.value("kind", "aquantia");
  // Both names select the same behaviour.
  if (kind == "aquantia" || kind == "coppervale") {
    config->kind = Kind::kNvr;
  } else if (kind == "cortina") {
    config->kind = Kind::kCortina;
  } else if (kind == "uvl") {
    config->kind = Kind::kUvl;
  } else {
    *error = "unknown PHY kind \"" + kind + "\"";
    return false;
  }
  // An absent bus address becomes a number above the allowed range, which the conversion at the
  // end turns back into -1.
  uint64_t mdio = config->mdio < 0 ? 0xFF : static_cast<uint64_t>(config->mdio);
  uint64_t i2c = config->i2c < 0 ? 0xFFFF : static_cast<uint64_t>(config->i2c);
  // -1: the PHY is not on that bus.
  nlohmann::json bus_keys = entry;
  // Number refuses negative values, so a negative address is taken out of a copy of the entry.
  // With "mdio": -1 the key is erased, the local becomes 0x10000, Number leaves it there, and the
  // final range test yields -1.
  for (const char *bus : {"mdio", "i2c"}) {
    if (entry.contains(bus) && entry[bus].is_number_integer() && entry[bus].get<int>() < 0) {
      bus_keys.erase(bus);
      (std::string(bus) == "mdio" ? mdio : i2c) = 0x10000;
    }
  }
  uint64_t id = config->phy_id, firmware = config->firmware, build = config->build, build2 = config->build2;
  uint64_t maker = config->flash_maker, flash_id = config->flash_id, reset_reads = config->reset_reads;
  // The string is hex without a prefix: "12345678" becomes 0x12345678.
  if (entry.contains("phy_id") && entry["phy_id"].is_string() &&
      !JsonToNumber("0x" + entry["phy_id"].get<std::string>(), &id)) {
    *error = "PHY key \"phy_id\" must be eight hex digits";
    return false;
  }
  if (!Number(bus_keys, "mdio", 31, &mdio, error) || !Number(bus_keys, "i2c", 0xFE, &i2c, error) ||
      !Number(entry, "firmware", 0xFFFF, &firmware, error) || !Number(entry, "build", 0xFFFF, &build, error) ||
      !Number(entry, "build2", 0xFFFF, &build2, error) || !Number(entry, "flash_maker", 0xFF, &maker, error) ||
      !Number(entry, "flash_id", 0xFFFF, &flash_id, error) ||
      !Number(entry, "reset_reads", 1000, &reset_reads, error)) {
    return false;
  }
  config->mdio = mdio <= 31 ? static_cast<int>(mdio) : -1;
  config->i2c = i2c <= 0xFE ? static_cast<int>(i2c) : -1;
  config->phy_id = static_cast<uint32_t>(id);
  config->firmware = static_cast<uint16_t>(firmware);
  config->build = static_cast<uint16_t>(build);
  config->build2 = static_cast<uint16_t>(build2);
  config->flash_maker = static_cast<uint8_t>(maker);
  config->flash_id = static_cast<uint16_t>(flash_id);
  config->reset_reads = static_cast<uint32_t>(reset_reads);
  if (entry.contains("flash_page_ok")) config->flash_page_ok = entry["flash_page_ok"].get<bool>();
  if (entry.contains("eeprom_no_probe")) config->eeprom_no_probe = entry["eeprom_no_probe"].get<bool>();
  return true;
}

ExternalPhy::ExternalPhy(const PhyConfig &config, const Clock *clock) : config_(config), clock_(clock) {}

// The image is built on first use. The flag, not the size, records that, because for the other
// kinds the image stays empty.
std::vector<uint8_t> &ExternalPhy::Eeprom() {
  if (!eeprom_made_) {
    eeprom_made_ = true;
    if (config_.kind == Kind::kUvl) {
      // A recognisable pattern: the byte at A is the low byte of A * 7 + A / 256.
      eeprom_.resize(config_.eeprom_size);
      // The a >> 8 term makes neighbouring 256-byte pages differ: address 0 holds 0, while address
      // 0x100 holds 1.
      for (uint32_t a = 0; a < config_.eeprom_size; ++a) eeprom_[a] = static_cast<uint8_t>(a * 7 + (a >> 8));
    }
  }
  return eeprom_;
}

// Built on first use and empty for kinds without an NVR, like the EEPROM.
std::vector<uint8_t> &ExternalPhy::Flash() {
  if (!flash_made_) {
    flash_made_ = true;
    if (config_.kind == Kind::kNvr) flash_.assign(config_.flash_size, 0xFF);  // erased
  }
  return flash_;
}

// Drops the registers, a half-collected burst, running commands and the reset countdown. The flash
// and EEPROM images, the fault settings and the access log are kept.
void ExternalPhy::PowerOn() {
  registers_.clear();
  burst_.clear();
  nvr_pending_ = false;
  nvr_address_ = 0;
  flash_busy_until_us_ = nvr_done_us_ = bridge_done_us_ = 0;
  reset_reads_left_ = 0;
}

// Tells whether a hang fault holds this register, and uses up one count when it does. A negative
// count holds until the faults change, 0 is used up, and 3 holds for three calls. Call it just
// where a read is really being answered.
bool ExternalPhy::Hung(uint32_t key) {
  auto it = hangs_.find(key);
  if (it == hangs_.end()) return false;
  if (it->second < 0) return true;
  if (it->second == 0) return false;
  --it->second;
  return true;
}

// Looks at the stored value without logging or using up fault counts. Computed answers, such as
// the IDs or busy bits, do not show here.
uint16_t ExternalPhy::Peek(uint32_t device, uint32_t reg) const {
  auto it = registers_.find(Key(device, reg));
  return it == registers_.end() ? 0 : it->second;
}

uint16_t ExternalPhy::Read(uint32_t device, uint32_t reg) {
  const uint16_t value = ReadRegister(Key(device, reg));
  accesses_.push_back({false, device, reg, value});
  return value;
}

// The IDs and control registers shared by the kinds come first, then those of the configured kind;
// what is left reads back the last write, or 0.
uint16_t ExternalPhy::ReadRegister(uint32_t key) {
  auto stored = [&]() -> uint16_t {
    auto it = registers_.find(key);
    return it == registers_.end() ? 0 : it->second;
  };
  switch (key) {
    // The ID is split over two registers: 0x12345678 reads as 0x1234 here and 0x5678 in the next
    // one. Writes to them are stored but do not change the answer.
    case kIdHigh:
      return bad_id_ ? 0xFFFF : static_cast<uint16_t>(config_.phy_id >> 16);
    case kIdLow:
      return bad_id_ ? 0xFFFF : static_cast<uint16_t>(config_.phy_id);
    case kPmaControl: {
      // A hang is tested first and does not use up the countdown: with a hang of 2 reads and
      // reset_reads of 3, the reset bit shows for 5 reads.
      bool resetting = Hung(key);
      if (!resetting && reset_reads_left_ > 0) {
        --reset_reads_left_;
        resetting = true;
      }
      return static_cast<uint16_t>(stored() | (resetting ? kReset : 0));
    }
    // This register shows the reset bit just for a hang; the countdown that a reset starts is seen
    // in kPmaControl, whichever register requested it.
    case kVendorControl:
      return static_cast<uint16_t>(stored() | (Hung(key) ? kReset : 0));
    default:
      break;
  }
  if (config_.kind == Kind::kNvr) {
    switch (key) {
      case kFirmware:
        return config_.firmware;
      case kBuild:
        return config_.build;
      case kBuild2:
        return config_.build2;
      case kNvrControl: {
        // A hang holds a started command; the interface's own busy bit
        // (the PHY's processor using it) is the nvr-busy fault.
        bool busy = nvr_pending_ && (Now() < nvr_done_us_ || Hung(key));
        // The read that finds the command over also finishes it, so the data registers hold the
        // result before the driver sees the busy bits clear.
        if (nvr_pending_ && !busy) FinishNvrCommand();
        uint16_t bits = busy ? kNvrBusyBits : 0;
        // Page programming outlasts its command and shows as the interface bit alone, without the
        // execute bit.
        if (Now() < flash_busy_until_us_) bits |= kNvrInterfaceBusy;
        // A negative count stays busy until changed; a positive one is used up by one per read of
        // this register.
        if (nvr_busy_reads_ != 0) {
          if (nvr_busy_reads_ > 0) --nvr_busy_reads_;
          bits |= kNvrInterfaceBusy;
        }
        return static_cast<uint16_t>(stored() | bits);
      }
      default:
        break;
    }
  } else if (config_.kind == Kind::kCortina) {
    if (key == kCortinaId) return bad_id_ ? 0xFFFF : kCortinaWord;
    if (key == kCortinaFirmware) return config_.firmware;
  } else {
    if (key == kBridgeStatus) {
      // The hang is tested before the clock, so reads during the normal bridge time use up its
      // count too.
      if (Hung(key) || Now() < bridge_done_us_) return kBridgeBusy;
      return bridge_result_;
    }
    if (key == kEepromStatus) return config_.eeprom_no_probe ? 0x0002 : 0x0000;
  }
  return stored();
}

// The access is logged before it is interpreted, so even a command that is then ignored appears in
// the log.
void ExternalPhy::Write(uint32_t device, uint32_t reg, uint16_t value) {
  accesses_.push_back({true, device, reg, value});
  const uint32_t key = Key(device, reg);
  if (key == kVendorControl || key == kPmaControl) {
    // The reset bit is not stored, as reads compute it: writing 0x8040 keeps 0x0040 and starts the
    // countdown. The other registers keep their values through such a reset.
    registers_[key] = static_cast<uint16_t>(value & ~kReset);
    if (value & kReset) {
      ++resets_;
      reset_reads_left_ = config_.reset_reads;
    }
    return;
  }
  if (config_.kind == Kind::kNvr && key == kNvrControl) {
    NvrCommand(value);
    return;
  }
  if (config_.kind == Kind::kUvl && key == kBridgeControl) {
    // The start bit clears itself; the remaining bits read back as written.
    registers_[key] = static_cast<uint16_t>(value & ~kBridgeStart);
    if (value & kBridgeStart) BridgeRead(value);
    return;
  }
  registers_[key] = value;
}

void ExternalPhy::NvrCommand(uint16_t value) {
  // A command written while one runs is lost, as on the PHY.
  auto hang = hangs_.find(kNvrControl);
  // Looks into hangs_ directly because Hung would use up a count, and counts belong to reads.
  if (nvr_pending_ && (Now() < nvr_done_us_ || (hang != hangs_.end() && hang->second != 0))) return;
  // The earlier command must deliver its result before its opcode is overwritten below.
  if (nvr_pending_) FinishNvrCommand();
  registers_[kNvrControl] = static_cast<uint16_t>(value & ~kNvrBusyBits);
  if (!(value & kNvrExecute)) return;
  nvr_pending_ = true;
  nvr_opcode_ = static_cast<uint8_t>(value & 0xFF);
  // Has to be set before ProgramDword, which counts the flash's busy time from it.
  nvr_done_us_ = Now() + config_.nvr_command_us;
  // The data registers are taken when the command starts.
  const uint8_t program = config_.flash_id == kFlashId2400 ? kOpProgram2400 : kOpProgram;
  // The flash type selects the program opcode. With opcode 0x02, control 0xC002 programs the last
  // dword of a burst and 0xC402 announces that more follow.
  if (nvr_opcode_ == program && (value & kNvrWrite)) ProgramDword((value & kNvrBurst) != 0);
  // The request is just noted here; the status opcode goes on answering from flash_page_ok.
  if (nvr_opcode_ == kOpPageSize && registers_[kNvrDataLow] == kPageSizeLow &&
      registers_[kNvrDataHigh] == kPageSizeHigh) {
    page_size_change_ = true;
  }
}

// Puts the result into the data registers, for opcodes that have one; the others leave those
// registers as they were.
void ExternalPhy::FinishNvrCommand() {
  nvr_pending_ = false;
  switch (nvr_opcode_) {
    case kOpReadId:
      if (bad_id_) {
        registers_[kNvrDataLow] = 0xFFFF;
        registers_[kNvrDataHigh] = 0xFFFF;
      } else {
        // A flash ID of 0x2400 with maker 0x1F reads as 0x241F in the low register and 0 in the
        // high one.
        registers_[kNvrDataLow] = static_cast<uint16_t>((config_.flash_id & 0xFF00) | config_.flash_maker);
        registers_[kNvrDataHigh] = static_cast<uint16_t>(config_.flash_id & 0xFF);
      }
      break;
    case kOpStatus:
      // This status reads 0 even during page programming, which shows in the control register
      // instead.
      registers_[kNvrDataLow] = 0;
      break;
    case kOpStatus2400:
      registers_[kNvrDataLow] = static_cast<uint16_t>(kFlashReady | (config_.flash_page_ok ? 1 : 0));
      break;
    default:
      break;
  }
}

// Collects dwords in burst_ and programs them together when the last one arrives, so flash
// contents, page count and busy time change once per burst.
void ExternalPhy::ProgramDword(bool burst_continues) {
  const uint16_t low = registers_[kNvrDataLow], high = registers_[kNvrDataHigh];
  // The low register goes first, low byte first: 0x2211 and 0x4433 give the bytes 11 22 33 44 in
  // hex.
  const uint8_t bytes[4] = {static_cast<uint8_t>(low), static_cast<uint8_t>(low >> 8), static_cast<uint8_t>(high),
                            static_cast<uint8_t>(high >> 8)};
  for (uint8_t byte : bytes) burst_[nvr_address_++] = byte;
  if (burst_continues) return;
  std::vector<uint8_t> &flash = Flash();
  // Programming can clear bits but not set them: 0xF0 over 0x3C leaves 0x30. Bytes past the end of
  // the flash are dropped.
  for (const auto &[address, byte] : burst_)
    if (address < flash.size()) flash[address] &= byte;
  burst_.clear();
  ++pages_programmed_;
  flash_busy_until_us_ = nvr_done_us_ + config_.flash_program_us;
}

void ExternalPhy::BridgeRead(uint16_t control) {
  // The page bit supplies address bit 16: with it set, an address register of 0x0010 means
  // 0x10010. The driver must write that register before it starts the read.
  const uint32_t address = ((control & kBridgeHighPage) ? 0x10000u : 0u) | registers_[kBridgeAddress];
  bridge_done_us_ = Now() + config_.bridge_read_us;
  const std::vector<uint8_t> &eeprom = Eeprom();
  // The result is fixed at the start but stays hidden behind the busy status until
  // bridge_done_us_. An address past the end yields the no-address status instead of a byte.
  bridge_result_ = address < eeprom.size() ? eeprom[address] : kBridgeNoAddress;
}

// PHYs are added as they are parsed, so those before a bad entry stay on the bus when this fails.
bool PhyBus::Configure(const nlohmann::json &phys, const Clock *clock, std::string *error) {
  if (!phys.is_array()) {
    *error = "\"phys\" must be a list";
    return false;
  }
  for (const nlohmann::json &entry : phys) {
    PhyConfig config;
    if (!ParsePhyConfig(entry, &config, error)) return false;
    Add(config, clock);
  }
  return true;
}

// With duplicate addresses the first PHY configured answers. The no-answer fault hides the whole
// bus.
ExternalPhy *PhyBus::AtMdio(uint32_t address) {
  if (no_answer_) return nullptr;
  for (ExternalPhy &phy : phys_) {
    if (phy.config().mdio >= 0 && static_cast<uint32_t>(phy.config().mdio) == address) return &phy;
  }
  return nullptr;
}

ExternalPhy *PhyBus::AtI2c(uint32_t address) {
  if (no_answer_) return nullptr;
  for (ExternalPhy &phy : phys_) {
    // Bit 0 of the address on the bus is ignored, so 0xAC and 0xAD reach the same PHY; the
    // configured address has to be even to match.
    if (phy.config().i2c >= 0 && static_cast<uint32_t>(phy.config().i2c) == (address & 0xFE)) return &phy;
  }
  return nullptr;
}

bool PhyBus::MdioRead(uint32_t address, uint32_t device, uint32_t reg, uint16_t *value) {
  ExternalPhy *phy = AtMdio(address);
  // When no PHY answers, *value is left untouched, so the caller must check the result.
  if (!phy) return false;
  *value = phy->Read(device, reg);
  return true;
}

bool PhyBus::MdioWrite(uint32_t address, uint32_t device, uint32_t reg, uint16_t value) {
  ExternalPhy *phy = AtMdio(address);
  if (!phy) return false;
  phy->Write(device, reg, value);
  return true;
}

bool PhyBus::I2cRead(uint32_t address, uint32_t reg, uint16_t *value) {
  ExternalPhy *phy = AtI2c(address);
  // I2C carries no device number; its registers share the map with MDIO device 0.
  if (!phy) return false;
  *value = phy->Read(0, reg);
  return true;
}

bool PhyBus::I2cWrite(uint32_t address, uint32_t reg, uint16_t value) {
  ExternalPhy *phy = AtI2c(address);
  if (!phy) return false;
  phy->Write(0, reg, value);
  return true;
}

bool PhyBus::SetFault(const nlohmann::json &fault, std::string *error) {
  FaultEntry entry;
  if (!ParseFault(fault, "extphy", &entry, error)) return false;
  const std::string &kind = entry.kind();
  // Without a count the fault lasts until it is cleared. The no-answer and bad-id faults take no
  // count.
  const int64_t reads = entry.Has("count") ? static_cast<int64_t>(entry.Number("count")) : -1;
  if (kind == "no-answer") {
    no_answer_ = true;
  } else if (kind == "nvr-busy") {
    for (ExternalPhy &phy : phys_) phy.set_nvr_busy(reads);
  } else if (kind == "bad-id") {
    for (ExternalPhy &phy : phys_) phy.set_bad_id(true);
  } else if (kind == "hang") {
    for (ExternalPhy &phy : phys_) phy.Hang(static_cast<uint32_t>(entry.Number("register")), reads);
  }
  return true;
}

void PhyBus::ClearFaults() {
  no_answer_ = false;
  for (ExternalPhy &phy : phys_) phy.ClearFaults();
}

}  // namespace sim::extphy
