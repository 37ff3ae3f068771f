// The register file of each simulated 10-gigabit function: how the port is
// put together (MAC, MDIO and I2C buses, PHY, module cage, link), its power-on
// and MAC reset, and register access by the register BAR, the I/O BAR and the
// configuration window. Registers the functions share go to the controller
// (tengig_shared_registers.cpp); registers without behaviour read back what
// was written.
#include "sim/models/tengig/tengig_controller.h"

#include "sim/models/tengig/tengig_boards.h"

namespace sim::tengig {

namespace {

using namespace boards;

constexpr uint32_t kAutocSfi = 0x6000;
constexpr uint32_t kAutoc2Sfi = 0x20000;

}  // namespace

// Builds the port from what the controller's board has fitted: cage, sensor, link, retimer and PHY
// are each wired only when present. The callbacks look up plain_ when they are called, so they see
// the current register values, not those at construction. PowerOn comes last because it resets the
// link and PHY objects made here.
Function::Function(Controller *controller, const FunctionConfig &config, const std::vector<BarRequest> &bars,
                   uint32_t index, size_t count)
    : c_(controller),
      index_(index),
      mac_(
          &controller->faults(), [controller] { return controller->now_us(); },
          [this] {
            auto it = plain_.find(kRegRxctrl);
            return it != plain_.end() && (it->second & 1);
          }),
      i2c_(controller->personality().kind == Kind::kX550 ? kI2cPinsX550 : kI2cPins) {
  // A QSFP module belongs to the controller and is shared by the functions, while each function
  // has its own SFP module.
  if (c_->cage() == Controller::Cage::kQsfp) {
    i2c_.Attach(kI2cModule, c_->qsfp());
  } else if (c_->cage() == Controller::Cage::kSfp) {
    LoadModule(*c_->module_kind(), &module_);
    // Keeps whether a module is in the cage, since RouteI2c later changes the module's own
    // presence flag to follow the mux.
    module_fitted_ = module_.present();
    i2c_.Attach(kI2cModule, &module_);
  }
  if (c_->thermal()) i2c_.Attach(ThermalSensor::kAddress, &c_->thermal()->device());
  if (c_->cage() == Controller::Cage::kSfp) i2c_.Attach(kI2cModuleDiagnostics, &diag_);
  if (c_->personality().kind == Kind::k82599) {
    const bool sfp = c_->cage() == Controller::Cage::kSfp;
    PortLink82599::Wiring wiring;
    wiring.partner = c_->link_partner();
    wiring.fibre = c_->cage() != Controller::Cage::kNone;
    wiring.sfp_cage = sfp;
    wiring.esdp = [this] {
      auto it = plain_.find(kRegEsdp);
      return it == plain_.end() ? 0u : it->second;
    };
    // The speeds the fitted module supports, or 0 with an empty cage. For an SFP the diagnostics
    // device narrows or passes them on, given the current ESDP value.
    wiring.module_speeds = [this, sfp]() -> uint32_t {
      if (!sfp) return c_->qsfp_fitted() ? ModuleSpeeds(c_->qsfp()->bytes().data()) : 0;
      if (!module_fitted_) return 0;
      auto it = plain_.find(kRegEsdp);
      return diag_.Speeds(ModuleSpeeds(module_.bytes().data()), it == plain_.end() ? 0u : it->second);
    };
    wiring.faults = &c_->faults();
    wiring.stats = &c_->stats();
    link_ = std::make_unique<PortLink82599>(std::move(wiring));
  }
  if (c_->personality().kind == Kind::kX550 && Contains(kX550EmRetimerDevices, config.device_id))
    sfp_link_ = std::make_unique<X550EmSfpLink>(X550EmSfpLink::Wiring{
        c_->link_partner(),
        [this] {
          return c_->sideband()->Get(0, X550EmSfpLink::kSbLinkControl1 + index_ * X550EmSfpLink::kSbPortStride);
        },
        [this] { return module_fitted_ ? diag_.Speeds(ModuleSpeeds(module_.bytes().data()), 0) : 0u; }});
  if (c_->retimer()) {
    i2c_.Attach(kI2cRetimer, c_->retimer());
    i2c_.Attach(kI2cExpander, &c_->expander()->device());
  }
  // With a null kind nothing is attached, and MDIO reads then return all ones.
  if (const PhyConfig phy = c_->phy_config(); phy.kind) {
    copper_ =
        std::make_unique<CopperPhy>(*phy.kind, c_->link_partner().speeds, c_->clock(), &c_->faults(), &c_->stats());
    mdio_.Attach(copper_.get(), phy.address);
  }
  InitConfigSpace(config, bars, index, count);
  PowerOn();
}

void Function::PowerOn() {
  ResetMac();
  if (copper_) copper_->PowerOn();
  // AUTOC/AUTOC2 load from the NVM at power-on only; a MAC reset keeps them.
  if (link_) link_->PowerOn();
  diag_.PowerOn();
}

// Returns the MAC side to its defaults. The three seeded registers must follow plain_.clear(),
// which would wipe them. Clearing the deadline first ends any pending reset, so FinishCtrlReset
// does not run it twice. Write counts and the I/O address are left as they were.
void Function::ResetMac() {
  ctrl_reset_until_ = 0;
  plain_.clear();
  statistics_.Clear();
  memories_.Clear();
  mac_.PowerOn();
  plain_[kRegAutoc] = kAutocSfi;
  plain_[kRegAutoc2] = kAutoc2Sfi;
  plain_[kRegLinks] = c_->LinksValue();
  LoadMacAddress();
}

// Loads receive address 0 from the NVM; without a loaded NVM or a usable pointer both halves stay
// 0. For 02:11:22:33:44:55 the words are 0x1102, 0x3322 and 0x5544, giving RAL 0x33221102 and RAH
// 0x80005544, where bit 31 marks the address valid.
void Function::LoadMacAddress() {
  ral_ = rah_ = 0;
  if (!c_->nvm_loaded()) return;
  const std::vector<uint16_t> &words = c_->image().live();
  const uint32_t at = MacWordOffset(c_->personality().rule, words.data(), index_, c_->nvm_words());
  if (at != kNoMacWords) {
    ral_ = words[at] | static_cast<uint32_t>(words[at + 1]) << 16;
    rah_ = words[at + 2] | 0x80000000u;
  }
}

uint64_t Function::WriteCount(uint32_t offset) const {
  auto it = write_counts_.find(offset);
  return it == write_counts_.end() ? 0 : it->second;
}

uint32_t Function::ReadRegister(uint32_t offset) {
  c_->Touch();
  // Without power nothing answers, by any path.
  const uint32_t value = c_->faults().stopped() ? 0xFFFFFFFFu : Load(offset);
  c_->Trace(index_, 'r', offset, value);
  return value;
}

// No timer ends a reset: the first register access at or after the deadline carries it out. A
// deadline of 0 means none is pending, and a hang fault on CTRL keeps it pending.
void Function::FinishCtrlReset() {
  if (!ctrl_reset_until_ || c_->now_us() < ctrl_reset_until_ || c_->faults().Hangs(kRegCtrl)) return;
  ++c_->stats().extra["ctrl_resets"];
  ResetMac();
}

// The first owner that claims the offset answers, so the order of these checks matters; plain_
// comes last and gives 0 for a register never written. A due reset is finished first, so that the
// value read is the one after it.
uint32_t Function::Load(uint32_t offset) {
  FinishCtrlReset();
  uint32_t value = 0;
  if (c_->ReadShared(offset, &value)) return value;
  if (link_ && link_->Read(offset, &value)) return value;
  if (offset == kRegLinks && sfp_link_) return sfp_link_->Links(plain_[kRegLinks]);
  if (offset == kRegStatus) {
    if (c_->faults().Has("status-all-ones")) return 0xFFFFFFFFu;
    const bool hot = c_->personality().kind != Kind::k82599 && c_->faults().Has("phy-overtemp");
    return (index_ << kStatusLanIdShift) | kStatusLinkUp | mac_.StatusBits() | (hot ? kStatusOverTemp : 0);
  }
  if (mac_.Read(offset, &value)) return value;
  if (StatisticsCounters::Claims(offset)) return statistics_.Read(offset);
  if (memories_.Claims(offset)) return memories_.Read(offset);
  if (offset == kRegRal0) return ral_;
  if (offset == kRegRah0) return rah_;
  if (offset == kRegMsca) return mdio_.ReadMsca();
  if (offset == kRegMsrwd) return mdio_.ReadMsrwd();
  if (offset == c_->map().i2c) return i2c_.Read();
  auto it = plain_.find(offset);
  if (offset == kRegEsdp && c_->cage() == Controller::Cage::kQsfp) {
    // Pin 1 is the bus grant: an input whatever software wrote.
    const uint32_t esdp = it == plain_.end() ? 0 : it->second;
    return (esdp & ~kEsdpPin1) | (c_->HoldsI2c(index_) ? kEsdpPin1 : 0);
  }
  if (offset == kRegEsdp && link_) return link_->Esdp(it == plain_.end() ? 0 : it->second);
  if (offset == kRegEsdp && sfp_link_) return sfp_link_->Esdp(it == plain_.end() ? 0 : it->second);
  return it == plain_.end() ? 0 : it->second;
}

void Function::WriteRegister(uint32_t offset, uint32_t value) {
  c_->Touch();
  c_->Trace(index_, 'w', offset, value);
  // Counted before the power check, so writes to a stopped device are counted and traced too.
  ++write_counts_[offset];
  if (c_->faults().stopped()) return;
  if (c_->WriteShared(offset, value)) return;
  if (link_ && link_->Write(offset, value)) return;
  if (offset == kRegStatus || StatisticsCounters::Claims(offset)) return;
  if (memories_.Claims(offset)) return memories_.Write(offset, value);
  // A reset already due must run before this write is stored, or it would later wipe the new value
  // with the rest of plain_.
  FinishCtrlReset();
  // Only the first request sets the deadline; writing the reset bits again while one is pending
  // does not extend it.
  if (offset == kRegCtrl && (value & (kCtrlLinkReset | kCtrlDeviceReset)) && !ctrl_reset_until_)
    ctrl_reset_until_ = c_->now_us() + kCtrlResetUs;
  if (mac_.Write(offset, value)) return;
  if (offset == kRegRal0) {
    ral_ = value;
  } else if (offset == kRegRah0) {
    rah_ = value;
  } else if (offset == kRegMsca) {
    // The fault is looked up at each MSCA write, so a change to it takes effect with the next one.
    mdio_.set_stuck(c_->faults().Has("mdio-busy"));
    mdio_.WriteMsca(value);
  } else if (offset == kRegMsrwd) {
    mdio_.WriteMsrwd(value);
  } else if (offset == c_->map().i2c) {
    i2c_.set_silent(c_->faults().Has("no-i2c-ack"));
    // Presence must be settled before the edge is decoded, because bus ownership or the mux pins
    // may have changed since the last write.
    RouteI2c();
    const uint64_t pulses = i2c_.clock_pulses();
    i2c_.Write(value);
    if (i2c_.clock_pulses() != pulses) c_->stats().extra["i2c_clock_pulses"] += i2c_.clock_pulses() - pulses;
  } else {
    plain_[offset] = value;
    if (offset == kRegEsdp && c_->cage() == Controller::Cage::kQsfp) c_->RequestI2c(index_, value & kEsdpPin0);
  }
}

// Makes the module answer only while this port is connected to it. A QSFP needs the shared bus to
// be held by this function; on a board with the mux, port 1 needs ESDP pin 1 both high and set as
// an output. Otherwise presence is left alone.
void Function::RouteI2c() {
  if (c_->cage() == Controller::Cage::kQsfp) {
    c_->qsfp()->set_present(c_->qsfp_fitted() && c_->HoldsI2c(index_));
  } else if (c_->port1_mux() && index_ == 1) {
    auto it = plain_.find(kRegEsdp);
    const uint32_t esdp = it == plain_.end() ? 0 : it->second;
    module_.set_present(module_fitted_ && (esdp & (kEsdpPin1 | kEsdpPin1Output)) == (kEsdpPin1 | kEsdpPin1Output));
  }
}

uint64_t Function::MemRead(int bar, uint64_t offset, int width) {
  // Width 8 is handled apart because shifting a 64-bit value by 64 is undefined; a width of 2
  // gives 0xFFFF.
  if (c_->faults().stopped()) return width == 8 ? ~0ull : (1ull << (8 * width)) - 1;
  if (bar == 4) {
    // Bytes past the end of the table read as 0.
    uint64_t value = 0;
    for (int i = 0; i < width && offset + i < msix_.size(); ++i)
      value |= static_cast<uint64_t>(msix_[offset + i]) << (8 * i);
    return value;
  }
  if (bar != 0) return ~0ull;
  const uint32_t space = c_->personality().register_space;
  if (offset < space && c_->faults().Has("register-bar-dead")) return width == 8 ? ~0ull : (1ull << (8 * width)) - 1;
  // The flash window begins right after the register space, so the window address is the offset
  // less that size.
  if (offset >= space) {
    c_->Touch();
    uint64_t value = 0;
    for (int i = 0; i < width; ++i)
      value |= static_cast<uint64_t>(c_->FlashWindowByte(static_cast<uint32_t>(offset - space + i))) << (8 * i);
    return value;
  }
  if (width == 8)
    return ReadRegister(static_cast<uint32_t>(offset)) |
           static_cast<uint64_t>(ReadRegister(static_cast<uint32_t>(offset + 4))) << 32;
  // Registers are read as whole dwords and the wanted bytes cut out: a 2-byte read at 0x0A loads
  // 0x08, shifts right by 16 and keeps 0xFFFF. Width 4 skips the mask, as shifting 1u by 32 is
  // undefined.
  const uint32_t aligned = static_cast<uint32_t>(offset & ~3ull);
  const uint32_t value = ReadRegister(aligned) >> (8 * (offset & 3));
  return width == 4 ? value : value & ((1u << (8 * width)) - 1);
}

void Function::MemWrite(int bar, uint64_t offset, int width, uint64_t value) {
  if (c_->faults().stopped()) return;
  if (bar == 4) {
    for (int i = 0; i < width && offset + i < msix_.size(); ++i)
      msix_[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    return;
  }
  if (bar != 0 || c_->faults().Has("register-bar-dead")) return;
  if (offset >= c_->personality().register_space) {
    c_->Touch();
    c_->WriteFlashWindow(static_cast<uint32_t>(offset - c_->personality().register_space), width, value);
    return;
  }
  // Becomes two register writes, low dword first, each traced and counted by itself.
  if (width == 8) {
    WriteRegister(static_cast<uint32_t>(offset), static_cast<uint32_t>(value));
    WriteRegister(static_cast<uint32_t>(offset + 4), static_cast<uint32_t>(value >> 32));
    return;
  }
  if (width == 4) {
    WriteRegister(static_cast<uint32_t>(offset), static_cast<uint32_t>(value));
    return;
  }
  // Narrow writes merge into the dword (no register of the road takes them).
  const uint32_t aligned = static_cast<uint32_t>(offset & ~3ull);
  const uint32_t shift = 8 * (offset & 3);
  const uint32_t mask = ((1u << (8 * width)) - 1) << shift;
  // The old value comes from plain_ rather than ReadRegister, so merging causes no read side
  // effects or trace entry. A 1-byte write of 0x7F at 0x0B has shift 24 and replaces only the top
  // byte of the dword at 0x08.
  auto it = plain_.find(aligned);
  const uint32_t old = it == plain_.end() ? 0 : it->second;
  WriteRegister(aligned, (old & ~mask) | ((static_cast<uint32_t>(value) << shift) & mask));
}

// Indirect access through an address and data pair: software sets the address, then each data
// access reaches that register by the same path as the memory BAR. Other offsets and BARs read all
// ones.
uint32_t Function::IoRead(int bar, uint64_t offset, int width) {
  if (bar != 2 || c_->faults().stopped()) return ~0u;
  if (offset == kRegIoAddr) return io_address_;
  if (offset == kRegIoData) return ReadRegister(io_address_ & ~3u);
  return ~0u;
}

void Function::IoWrite(int bar, uint64_t offset, int width, uint32_t value) {
  if (bar != 2 || c_->faults().stopped()) return;
  // The mask wraps the address into the register space, which works only while that size is a
  // power of two: with 0x20000, address 0x20008 becomes 8.
  if (offset == kRegIoAddr) io_address_ = value & (c_->personality().register_space - 1);
  if (offset == kRegIoData) WriteRegister(io_address_ & ~3u, value);
}

}  // namespace sim::tengig
