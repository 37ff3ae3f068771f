/*
 * Answers register accesses for one port's link side: device control and status, the MDIC and I2C
 * paths to its PHYs and module, and the PCS registers. Configure settles the board from JSON and
 * ends in PowerOn, which gives the registers their starting values. Read and Write offer an offset
 * first to the mPHY and the descriptor cache, then to their own switch, and return false when
 * nobody claims it. STATUS, PCS_LSTAT and ICR take the link state from Link() at each read. Delays
 * are stored deadlines compared with now(), so nothing has to run in between.
 */
#include "sim/models/onegig/onegig_port.h"

#include "sim/models/onegig/onegig_regs.h"

namespace sim::onegig {

namespace {

constexpr uint32_t kCtrl = 0x0, kMdic = 0x20, kSerdesCtl = 0x24, kIcr = 0xC0, kTxcw = 0x178, kRxcw = 0x180,
                   kMdicnfg = 0xE04, kPhpm = 0xE14, kI2ccmd = 0x1028, kI2cParams = 0x102C, kPcsCfg = 0x4200,
                   kPcsLctl = 0x4208, kPcsLstat = 0x420C, kPcsAnadv = 0x4218, kPcsLpab = 0x421C, kWus = 0x5810,
                   kCcmCtl = 0x5B48, kGioCtl = 0x5B44, kScCtl = 0x5B4C;
constexpr uint32_t kCtrlMasterDisable = 1u << 2, kCtrlLinkUp = 1u << 6, kCtrlDeviceReset = 1u << 26,
                   kCtrlDeviceResetFull = 1u << 29, kCtrlPhyReset = 1u << 31;
constexpr uint32_t kStatus100 = 1u << 6, kStatusMasterEnable = 1u << 19, kStatusSoftware = 1u << 20;
constexpr uint32_t kMdicReady = 1u << 28, kMdicError = 1u << 30, kMdicOpWrite = 1, kMdicOpRead = 2;
constexpr uint32_t kMdicnfgExternal = 1u << 31, kMdicnfgPhyShift = 21;
constexpr uint32_t kPhpmResetDone = 1u << 8;
constexpr uint32_t kConfigDoneBits = 0xFu * kEemngctlConfigDone;  // bits 18-21, ports 0-3
constexpr uint32_t kI2cRead = 1u << 27, kI2cReady = 1u << 29, kI2cError = 1u << 31;
constexpr uint32_t kPcsEnable = 1u << 3, kPcsAutoneg = 1u << 16;
constexpr uint32_t kModeCopper = 0, kModeSgmii = 2;
constexpr uint32_t kEightBitReady = 1u << 31;
// The bit-banged wire: clock in 14, clock out 9, data in 12, data out 10,
// data released 11.
constexpr tengig::I2cPins kOneGigI2cPins = {0x4000, 0x200, 0x1000, 0x400, 0x800, 0};

struct ModuleRow {
  const char *name;
  uint8_t identifier, compliance;  // bytes 0 and 6
};
// clang-format off
constexpr ModuleRow kModules[] = {
    {"1000base-sx", 3, 0x01}, {"1000base-lx", 3, 0x02}, {"1000base-t", 3, 0x08},
    {"100base-fx", 3, 0x20},  {"unknown", 3, 0x00},     {"none", 0, 0},
};
// clang-format on

// The four 8-bit control registers in one array.
uint32_t EightBitIndex(uint32_t offset) {
  // Any offset other than the first three maps to slot 3, so callers must pass only the four
  // registers' offsets.
  return offset == kSerdesCtl ? 0 : offset == kGioCtl ? 1 : offset == kCcmCtl ? 2 : 3;
}

uint16_t Swap(uint16_t v) { return static_cast<uint16_t>((v << 8) | (v >> 8)); }

// A missing key is a success that leaves *out alone, so the caller's initial value serves as the
// default; only a value of another type fails.
bool StringKey(const nlohmann::json &entry, const char *key, std::string *out, std::string *error) {
  if (!entry.is_object() || !entry.contains(key)) return true;
  if (!entry.at(key).is_string()) {
    if (error) *error = std::string("\"") + key + "\" must be a string";
    return false;
  }
  *out = entry.at(key).get<std::string>();
  return true;
}

}  // namespace

Port::Port(const Wiring &wiring, const GigabitPhyKind *default_phy)
    : w_(wiring), descriptor_cache_(wiring.descriptor_cache), bus_(kOneGigI2cPins) {
  if (default_phy) phy_ = std::make_unique<GigabitPhy>(*default_phy, w_.clock);
  if (w_.mphy) mphy_ = std::make_unique<Mphy>(w_.clock, w_.faults, w_.stats);
  bus_.Attach(0xA0, &module_a0_);
  bus_.Attach(0xA2, &module_a2_);
  // Only the 0xA2 memory takes writes. Both memories stay absent from the bus until Configure has
  // settled which module is plugged in.
  module_a2_.set_writable(true);
  module_a0_.set_present(false);
  module_a2_.set_present(false);
}

// Keys are applied as they are parsed, and PowerOn runs only once all of them have passed.
bool Port::Configure(const nlohmann::json &entry, std::string *error) {
  if (!ParseLinkPartner(entry, &partner_, error)) return false;
  std::string mode = "copper", phy, sgmii_phy;
  if (!StringKey(entry, "link_mode", &mode, error) || !StringKey(entry, "phy", &phy, error) ||
      !StringKey(entry, "module", &module_, error) || !StringKey(entry, "sgmii_phy", &sgmii_phy, error))
    return false;
  constexpr const char *kModes[] = {"copper", "1000base-kx", "sgmii", "serdes"};
  // 4 lies outside the table and marks an unknown name. The table's order fixes the mode numbers:
  // copper must stay at 0 and sgmii at 2 to match kModeCopper and kModeSgmii.
  link_mode_ = 4;
  for (uint32_t i = 0; i < 4; ++i)
    if (mode == kModes[i]) link_mode_ = i;
  if (link_mode_ == 4) {
    if (error) *error = "\"link_mode\" must be copper, 1000base-kx, sgmii or serdes";
    return false;
  }
  // "none" removes the PHY the constructor may have made, while a missing key keeps it.
  if (phy == "none") {
    phy_.reset();
  } else if (!phy.empty()) {
    const GigabitPhyKind *kind = FindGigabitPhyKind(phy);
    if (!kind) {
      if (error) *error = "\"phy\" must be i350, i210, m88e1112 or none";
      return false;
    }
    phy_ = std::make_unique<GigabitPhy>(*kind, w_.clock);
  }
  const ModuleRow *row = nullptr;
  for (const ModuleRow &m : kModules)
    if (module_ == m.name) row = &m;
  if (!row) {
    if (error) *error = "\"module\" must be 1000base-sx, 1000base-lx, 1000base-t, 100base-fx, unknown or none";
    return false;
  }
  // A 1000base-t module brings its own PHY, so one is supplied unless the entry names another.
  if (sgmii_phy.empty() && module_ == "1000base-t") sgmii_phy = "m88e1512";
  if (!sgmii_phy.empty()) {
    const GigabitPhyKind *kind = FindGigabitPhyKind(sgmii_phy);
    if (!kind || kind->status != PhyStatusForm::kM88 || !kind->page29) {
      if (error) *error = "\"sgmii_phy\" must be m88e1512 or m88e1543";
      return false;
    }
    sgmii_ = std::make_unique<GigabitPhy>(*kind, w_.clock);
  }
  if (entry.is_object() && entry.contains("sgmii_phy_address")) {
    const nlohmann::json &v = entry.at("sgmii_phy_address");
    // The type is tested first because get would convert other number types. The upper limit of 7
    // is what I2CCMD's three-bit address field can carry.
    if (!v.is_number_unsigned() || v.get<uint32_t>() < 1 || v.get<uint32_t>() > 7) {
      if (error) *error = "\"sgmii_phy_address\" must be 1-7";
      return false;
    }
    sgmii_address_ = v.get<uint32_t>();
  }
  if (entry.is_object() && entry.contains("sgmii_mdio")) {
    if (!entry.at("sgmii_mdio").is_boolean()) {
      if (error) *error = "\"sgmii_mdio\" must be true or false";
      return false;
    }
    sgmii_mdio_ = entry.at("sgmii_mdio").get<bool>();
  }
  module_a0_.bytes().fill(0);
  module_a0_.bytes()[0] = row->identifier;
  module_a0_.bytes()[6] = row->compliance;
  module_a0_.set_present(module_ != "none");
  module_a2_.set_present(module_ != "none");
  // Must come last: it builds mdicnfg_ from the SGMII keys and hands the parsed partner to both
  // PHYs.
  PowerOn();
  return true;
}

void Port::PowerOn() {
  ctrl_ = kCtrlLinkUp;
  status_sw_ = 0;
  // With the SGMII PHY on MDIO, the register starts out pointing at it: address 3 gives 0x80000000
  // | 3 << 21 = 0x80600000.
  mdicnfg_ = sgmii_mdio_ ? (kMdicnfgExternal | (sgmii_address_ << kMdicnfgPhyShift)) : 0;
  phpm_ = 0;
  mdic_ = i2ccmd_ = 0;
  mdic_ready_at_ = i2ccmd_ready_at_ = 0;
  phy_held_ = phy_stuck_ = false;
  phy_back_at_ = 0;
  // The PCS starts enabled, so a SerDes link can come up before software writes PCS_CFG.
  pcs_cfg_ = kPcsEnable;
  pcs_lctl_ = pcs_anadv_ = txcw_ = wus_ = 0;
  pcs_an_at_ = 0;
  icr_link_ = false;
  eight_bit_.fill(0);
  if (mphy_) mphy_->PowerOn();
  descriptor_cache_.PowerOn();
  if (phy_) {
    phy_->PowerOn();
    phy_->SetPartner(partner_);
  }
  if (sgmii_) {
    sgmii_->PowerOn();
    sgmii_->SetPartner(partner_);
  }
}

void Port::Count(const char *name) {
  if (w_.stats) ++w_.stats->extra[name];
}

// Acts only when a held reset is let go, so repeated CTRL writes without the reset bit do not
// restart the PHY. The PHY then stays silent for kPhyResetUs, or, with the stuck fault, until a
// later reset or power-on clears phy_stuck_.
void Port::ReleasePhyReset() {
  if (!phy_held_ || !phy_) return;
  Count("phy_resets");
  phy_->PowerOn();
  phy_->SetPartner(partner_);
  phy_back_at_ = now() + kPhyResetUs;
  phy_stuck_ = w_.faults && w_.faults->Take(kFaultPhyResetStuck);
  phy_held_ = false;
}

bool Port::PhyAnswers() const { return phy_ && !phy_held_ && !phy_stuck_ && now() >= phy_back_at_; }

bool Port::ModuleLinks() const {
  if (!partner_.present || !(pcs_cfg_ & kPcsEnable)) return false;
  if (module_ == "1000base-t") return false;  // a copper module speaks SGMII, not SerDes
  // Without autonegotiation the link is there at once; with it, only after the deadline set when
  // software enabled it.
  return !(pcs_lctl_ & kPcsAutoneg) || now() >= pcs_an_at_;
}

PhyLink Port::Link() const {
  const uint32_t mode = LinkMode();
  if (mode == kModeCopper) return PhyAnswers() ? phy_->Link() : PhyLink{};
  // The SGMII link comes from the external PHY alone and does not depend on the PCS enable bit.
  if (mode == kModeSgmii) return sgmii_ ? sgmii_->Link() : PhyLink{};
  return ModuleLinks() ? PhyLink{true, 1000, true} : PhyLink{};
}

uint32_t Port::Status() const {
  const PhyLink link = Link();
  uint32_t v = (w_.lan << kStatusLanShift) | status_sw_;
  if (!(ctrl_ & kCtrlMasterDisable)) v |= kStatusMasterEnable;
  // Speed and duplex appear only while the link is up. A link at neither 1000 nor 100 sets no
  // speed bit, which leaves the field at 0.
  if (link.up) {
    v |= kStatusLinkUp;
    if (link.full_duplex) v |= kStatusFullDuplex;
    if (link.mbps == 1000) v |= kStatusSpeed1000;
    if (link.mbps == 100) v |= kStatus100;
  }
  return v;
}

uint32_t Port::PcsStatus() const {
  const uint32_t mode = LinkMode();
  if (mode == kModeCopper) return 0;
  const PhyLink link = Link();
  uint32_t v = 0;
  if (link.up) {
    v |= 1u << 0;
    if (link.mbps == 1000) v |= 1u << 2;
    if (link.mbps == 100) v |= 1u << 1;
    if (link.full_duplex) v |= 1u << 3;
  }
  // Bit 16 reports finished autonegotiation and is never set in SGMII mode. PCS_LPAB depends on it
  // before showing the partner's pause bits.
  if ((pcs_lctl_ & kPcsAutoneg) && ModuleLinks() && mode != kModeSgmii) v |= 1u << 16;
  return v;
}

// The PHY is accessed at once and only the ready bit is delayed. For example, 0x08210000 splits
// into op 2 (read), address 1 and register 1.
void Port::StartMdic(uint32_t value) {
  Count("mdic_cycles");
  const uint32_t reg = (value >> 16) & 0x1F, address = (value >> 21) & 0x1F, op = (value >> 26) & 3;
  GigabitPhy *target = nullptr;
  // In external mode the address must match the SGMII PHY's. The internal PHY answers at any
  // address, but not while it is in reset.
  if (mdicnfg_ & kMdicnfgExternal) {
    if (sgmii_ && sgmii_mdio_ && address == sgmii_address_) target = sgmii_.get();
  } else if (PhyAnswers()) {
    target = phy_.get();
  }
  uint32_t data = value & 0xFFFF;
  // With no PHY answering, a read gives 0xFFFF and a write is dropped; neither raises the error
  // bit, which comes only from the fault below.
  if (op == kMdicOpRead)
    data = target ? target->Read(reg) : 0xFFFF;
  else if (op == kMdicOpWrite && target)
    target->Write(reg, static_cast<uint16_t>(data));
  uint32_t answered_reg = reg;
  // The access itself used the right register; only the number reported back is off by one, with
  // 31 wrapping to 0.
  if (w_.faults && w_.faults->Take(kFaultMdicWrongRegister)) answered_reg = (reg + 1) & 0x1F;
  mdic_ = (value & 0x0C000000u) | (address << 21) | (answered_reg << 16) | data;
  if (w_.faults && w_.faults->Take(kFaultMdicError)) mdic_ |= kMdicError;
  // A deadline of UINT64_MAX keeps ready clear until another MDIC write starts a new cycle.
  mdic_ready_at_ = (w_.faults && w_.faults->Take(kFaultMdicNeverReady)) ? UINT64_MAX : now() + kMdicUs;
}

uint32_t Port::ReadMdic() {
  // The error bit is held back until the cycle is ready, so software polling for either bit does
  // not see it early.
  if (now() < mdic_ready_at_) return mdic_ & ~kMdicError;
  return mdic_ | kMdicReady;
}

void Port::StartI2cCmd(uint32_t value) {
  Count("i2ccmd_cycles");
  const bool silent = w_.faults && w_.faults->Has(kFaultI2cSilent);
  const bool read = value & kI2cRead;
  const uint32_t address = (value >> 24) & 7;
  bool ok = !silent;
  uint32_t answer = value & ~(kI2cReady | kI2cError);
  // The SGMII PHY takes the cycle if it is wired to I2C and the address matches; otherwise a
  // plugged-in module does. With neither, or with the silent fault, the cycle ends in error.
  if (sgmii_ && !sgmii_mdio_ && address == sgmii_address_) {
    const uint32_t reg = (value >> 16) & 0xFF;
    // Register data crosses this path with its bytes swapped: a PHY register holding 0x1234 shows
    // as 0x3412 in the low half.
    if (ok && read)
      answer = (answer & 0xFFFF0000u) | Swap(sgmii_->Read(reg));
    else if (ok)
      sgmii_->Write(reg, Swap(static_cast<uint16_t>(value)));
  } else if (module_ != "none" && ok) {
    // Nine bits span both memories, and the top one is also the lowest address bit. Offset 0x160
    // is byte 0x60 of the 0xA2 memory.
    const uint32_t offset = (value >> 16) & 0x1FF;
    tengig::I2cByteRegisters &eeprom = offset < 256 ? module_a0_ : module_a2_;
    // A write aimed at the 0xA0 memory changes nothing yet completes without error.
    if (read)
      answer = (answer & 0xFFFFFF00u) | eeprom.bytes()[offset & 0xFF];
    else if (&eeprom == &module_a2_)
      eeprom.bytes()[offset & 0xFF] = static_cast<uint8_t>(value);
  } else {
    ok = false;
  }
  i2ccmd_ = answer | (ok ? 0 : kI2cError);
  i2ccmd_ready_at_ = now() + kI2cCmdUs;
}

bool Port::Read(uint32_t offset, uint32_t *value) {
  // The mPHY must be asked first: its address register shares offset 0x24 with kSerdesCtl, so on a
  // port with an mPHY that case below is not reached.
  if (mphy_ && mphy_->Read(offset, value)) return true;
  if (descriptor_cache_.Read(offset, value)) return true;
  switch (offset) {
    case kCtrl:
      *value = ctrl_ | (phy_held_ ? kCtrlPhyReset : 0);
      return true;
    case kStatus:
      *value = Status();
      return true;
    case kMdic:
      *value = ReadMdic();
      return true;
    case kMdicnfg:
      *value = mdicnfg_;
      return true;
    case kPhpm:
      *value = phpm_ | (PhyAnswers() ? kPhpmResetDone : 0);
      return true;
    // All four ports' bits are set, so each port finds its own configuration done.
    case kEemngctl:
      *value = kConfigDoneBits;
      return true;
    case kI2ccmd:
      *value = now() < i2ccmd_ready_at_ ? i2ccmd_ & ~kI2cError : i2ccmd_ | kI2cReady;
      return true;
    case kI2cParams:
      // Passed on at every access, so a fault switched on or off during a run takes effect at the
      // next one.
      bus_.set_silent(w_.faults && w_.faults->Has(kFaultI2cSilent));
      *value = bus_.Read();
      return true;
    // Bit 2 means the link differs from what the last ICR read saw, and reading acknowledges it: a
    // second read without a change gives 0. A link that drops and returns between two reads goes
    // unreported.
    case kIcr: {
      const bool up = Link().up;
      *value = up != icr_link_ ? 0x4 : 0;
      icr_link_ = up;
      return true;
    }
    case kTxcw:
      *value = txcw_;
      return true;
    case kRxcw: {
      const bool sync = LinkMode() != kModeCopper && partner_.present && (pcs_cfg_ & kPcsEnable);
      *value = sync ? (1u << 30) | (1u << 29) : 0;
      return true;
    }
    case kPcsCfg:
      *value = pcs_cfg_;
      return true;
    case kPcsLctl:
      *value = pcs_lctl_;
      return true;
    case kPcsLstat:
      *value = PcsStatus();
      return true;
    case kPcsAnadv:
      *value = pcs_anadv_;
      return true;
    case kPcsLpab: {
      uint32_t v = 0;
      if (PcsStatus() & (1u << 16)) v = (partner_.pause ? 1u << 7 : 0) | (partner_.asm_pause ? 1u << 8 : 0);
      *value = v;
      return true;
    }
    case kWus:
      *value = wus_;
      return true;
    case kSerdesCtl:
    case kGioCtl:
    case kCcmCtl:
    case kScCtl:
      *value = eight_bit_[EightBitIndex(offset)] | kEightBitReady;
      return true;
    default:
      return false;
  }
}

bool Port::Write(uint32_t offset, uint32_t value) {
  if (mphy_ && mphy_->Write(offset, value)) return true;
  if (descriptor_cache_.Write(offset, value)) return true;
  switch (offset) {
    case kCtrl: {
      // A device reset ends the write here, so a PHY reset bit in the same value is ignored.
      if (value & (kCtrlDeviceReset | kCtrlDeviceResetFull)) {
        Count("device_resets");
        // Saved across the callback and put back afterwards, so the PHY's reset state survives
        // whatever the callback does to this port.
        const bool held = phy_held_;
        const uint64_t back = phy_back_at_;
        const bool stuck = phy_stuck_;
        if (w_.device_reset) w_.device_reset();
        // The MAC's registers go back; the PHY keeps its state.
        ctrl_ = kCtrlLinkUp;
        status_sw_ = 0;
        mdicnfg_ = sgmii_mdio_ ? (kMdicnfgExternal | (sgmii_address_ << kMdicnfgPhyShift)) : 0;
        pcs_cfg_ = kPcsEnable;
        pcs_lctl_ = pcs_anadv_ = txcw_ = 0;
        phy_held_ = held;
        phy_back_at_ = back;
        phy_stuck_ = stuck;
        return true;
      }
      const bool hold = value & kCtrlPhyReset;
      // Must run before phy_held_ is updated, since it needs the old value to recognise the
      // release.
      if (!hold) ReleasePhyReset();
      phy_held_ = hold;
      // The reset bits are not stored: the device resets read back as 0, and Read adds the PHY
      // reset bit from phy_held_.
      ctrl_ = value & ~(kCtrlPhyReset | kCtrlDeviceReset | kCtrlDeviceResetFull);
      return true;
    }
    case kStatus:
      status_sw_ = value & kStatusSoftware;
      return true;
    case kMdic:
      StartMdic(value);
      return true;
    case kMdicnfg:
      mdicnfg_ = value;
      return true;
    case kPhpm:
      phpm_ = value & ~kPhpmResetDone;
      return true;
    case kEemngctl:
      return true;
    case kI2ccmd:
      StartI2cCmd(value);
      return true;
    case kI2cParams:
      bus_.set_silent(w_.faults && w_.faults->Has(kFaultI2cSilent));
      bus_.Write(value);
      return true;
    // Writes do not clear the link change; only a read does.
    case kIcr:
      return true;
    case kTxcw:
      txcw_ = value;
      return true;
    case kRxcw:
    case kPcsLstat:
    case kPcsLpab:
      return true;
    case kPcsCfg:
      pcs_cfg_ = value;
      return true;
    case kPcsLctl:
      // Only turning autonegotiation on starts the timer. Rewriting the register with the bit
      // still set leaves the deadline alone; clearing and setting it again restarts the wait.
      if ((value & kPcsAutoneg) && !(pcs_lctl_ & kPcsAutoneg)) pcs_an_at_ = now() + kPcsAutonegUs;
      pcs_lctl_ = value;
      return true;
    case kPcsAnadv:
      pcs_anadv_ = value;
      return true;
    case kWus:
      // Writing 1 clears a bit: with 0x6 held, writing 0x2 leaves 0x4.
      wus_ &= ~value;
      return true;
    case kSerdesCtl:
    case kGioCtl:
    case kCcmCtl:
    case kScCtl:
      // The write takes effect at once, so reads can report ready every time; the bit is added
      // there and not stored.
      eight_bit_[EightBitIndex(offset)] = value & ~kEightBitReady;
      return true;
    default:
      return false;
  }
}

}  // namespace sim::onegig
