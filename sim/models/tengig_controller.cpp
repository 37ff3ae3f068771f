// The simulated 10-gigabit controller: configuration space, the register
// file of each function, the registers the functions share (NVM access,
// semaphores, flash, firmware) and the NVM image behind them.
#include "sim/models/tengig_controller.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "sim/machine.h"
#include "sim/models/tengig.h"
#include "sim/models/tengig_boards.h"
#include "sim/models/tengig_hostif.h"

namespace sim::tengig {

namespace {

using namespace boards;

constexpr uint64_t kMsixBytes = 16 * 1024;
constexpr int kMsixVectors = 64;
constexpr uint32_t kIoBarBytes = 32;
// A read completes within the time of the register read that follows the
// start (the configuration-window probe reads EERD back at once).
constexpr uint64_t kEerdLatencyUs = 0;
// Unlike EERD, a started EEWR write takes this long before it is done, so software has to poll for
// it.
constexpr uint64_t kEewrLatencyUs = 10;
// How long an X540 commit keeps its done bit clear ("commit_ms" changes it).
constexpr uint64_t kCommitUs = 20000;
constexpr uint32_t kProbeValue = 0x0000A5A5;
constexpr uint32_t kAutocSfi = 0x6000;
constexpr uint32_t kAutoc2Sfi = 0x20000;
// A 512 KiB SPI flash part (JEDEC manufacturer, device, capacity).
constexpr uint8_t kFlashJedec[3] = {0x1F, 0x44, 0x01};
// As 16-bit words this is 0x40000, the size of the NVM image file of the controllers that boot
// from flash.
constexpr uint32_t kFlashBytes = 0x80000;



// A boolean key: absent keeps `fallback`; anything but true/false is refused.
bool BoolKey(const std::vector<FunctionConfig> &functions, const char *key, bool fallback, bool *out,
             std::string *error) {
  const nlohmann::json *v = ModelKey(functions, key);
  if (!v) {
    *out = fallback;
    return true;
  }
  if (!v->is_boolean()) {
    if (error) *error = std::string("\"") + key + "\" must be true or false";
    return false;
  }
  *out = v->get<bool>();
  return true;
}

// PCI requires BAR sizes to be powers of two. 0xA0000 becomes 0x100000, an exact power stays as it
// is, and 0 gives 1.
uint64_t NextPowerOfTwo(uint64_t v) {
  uint64_t p = 1;
  while (p < v) p <<= 1;
  return p;
}

}  // namespace

// ---------------------------------------------------------------------------
// Function
// ---------------------------------------------------------------------------

Function::Function(Controller *controller, const FunctionConfig &config, uint32_t index, size_t count)
    : c_(controller), index_(index), mac_(&controller->faults(), [controller] { return controller->now_us(); },
           [this] {
             // Tells mac_ whether the receive unit runs. A register never written counts as
             // stopped, and find keeps the question from adding an entry to plain_.
             auto it = plain_.find(kRegRxctrl);
             return it != plain_.end() && (it->second & 1);
           }),
      i2c_(controller->personality().kind == Kind::kX550 ? kI2cPinsX550 : kI2cPins) {
  // The QSFP module is one object of the controller that its ports share, while each SFP port
  // loads a module of its own.
  if (c_->cage() == Controller::Cage::kQsfp) {
    i2c_.Attach(kI2cModule, c_->qsfp());
  } else if (c_->cage() == Controller::Cage::kSfp) {
    LoadModule(*c_->module_kind(), &module_);
    // Remembered apart from module_, because RouteI2c later switches module_'s presence on and off
    // to imitate the board's multiplexer.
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
    // The link asks for ESDP through this callback at the time it needs it, so it sees later
    // writes and the cleared state after a MAC reset.
    wiring.esdp = [this] {
      auto it = plain_.find(kRegEsdp);
      return it == plain_.end() ? 0u : it->second;
    };
    // 0 means an empty cage. An SFP module's speeds are narrowed by its rate-select bits and the
    // ESDP pin; a QSFP module reports what its identification bytes allow.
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
  // The wiring reads this port's own link control register, 0x420C for port 0 and 0x820C for port
  // 1. It passes 0 for ESDP, so only the soft rate select can choose the fast rate here.
  if (c_->personality().kind == Kind::kX550 && Contains(kX550EmRetimerDevices, config.device_id))
    sfp_link_ = std::make_unique<X550EmSfpLink>(X550EmSfpLink::Wiring{
        c_->link_partner(), [this] { return c_->sideband()->Get(0, X550EmSfpLink::kSbLinkControl1 + index_ * X550EmSfpLink::kSbPortStride); },
        [this] { return module_fitted_ ? diag_.Speeds(ModuleSpeeds(module_.bytes().data()), 0) : 0u; }});
  if (c_->retimer()) {
    i2c_.Attach(kI2cRetimer, c_->retimer());
    i2c_.Attach(kI2cExpander, &c_->expander()->device());
  }
  // A PHY description without a kind means the board has no PHY on MDIO; copper_ then stays null
  // and nothing is attached to the bus.
  if (const PhyConfig phy = c_->phy_config(); phy.kind) {
    copper_ = std::make_unique<CopperPhy>(*phy.kind, c_->link_partner().speeds, c_->clock(), &c_->faults(),
                                          &c_->stats());
    mdio_.Attach(copper_.get(), phy.address);
  }
  std::vector<BarRequest> bars;
  BarRequest bar0;
  bar0.index = 0;
  bar0.info.present = true;
  bar0.info.is64 = true;
  // BAR 0 holds the registers first and the flash window right behind them. A 0x20000 register
  // space with a 0x80000 window needs 0xA0000 bytes and so takes a 0x100000 BAR.
  bar0.info.size = NextPowerOfTwo(c_->personality().register_space + c_->flash_window_bytes());
  bars.push_back(bar0);
  if (c_->io_bar()) {
    BarRequest io;
    io.index = 2;
    io.info.present = true;
    io.info.io = true;
    io.info.size = kIoBarBytes;
    bars.push_back(io);
  }
  BarRequest msix;
  msix.index = 4;
  msix.info.present = true;
  msix.info.is64 = true;
  msix.info.size = kMsixBytes;
  bars.push_back(msix);
  config_ = std::make_unique<PciConfigSpace>(config, bars, kMsixVectors, index, count, AddToMac(config.mac, index), 4);
  // BAR 4 is plain memory: MemRead and MemWrite for that BAR work on these bytes and nothing else
  // acts on them.
  msix_.assign(kMsixBytes, 0);
  // Runs last, since it powers the PHY and link objects created above. The NVM is not read yet at
  // this point, so RAL and RAH stay 0 until Touch loads the image.
  PowerOn();
}

// Goes further than the reset software can ask for through CTRL, which ends in ResetMac alone: the
// copper PHY, the link and the module's diagnostics page are restarted only here.
void Function::PowerOn() {
  ResetMac();
  if (copper_) copper_->PowerOn();
  // AUTOC/AUTOC2 load from the NVM at power-on only; a MAC reset keeps them.
  if (link_) link_->PowerOn();
  diag_.PowerOn();
}

// Returns the function's registers to their defaults. Clearing plain_ comes first because the
// AUTOC, AUTOC2 and LINKS defaults are then seeded into it. Zeroing ctrl_reset_until_ marks that
// no reset is pending any more.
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

// Fills RAL and RAH from three NVM words, low word first. Words 0x1100, 0x3322 and 0x5544 give RAL
// 0x33221100 and RAH 0x80005544, where bit 31 marks the address valid. If the NVM is not loaded,
// or the image names no place for the address, both stay 0.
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

uint32_t Function::ConfigRead(uint32_t offset, int width) {
  const uint32_t value = ConfigLoad(offset, width);
  c_->Trace(index_, 'c', offset, value);
  return value;
}

// The window wraps within the register space, as the BAR decoder does.
uint32_t Function::WindowOffset(uint32_t at) const { return at & (c_->personality().register_space - 4); }

// Dwords of the register window go through ReadRegister, so they have the same side effects as a
// BAR read, such as clearing a counter. Other offsets come from the header, which mac_ may then
// patch.
uint32_t Function::ConfigLoad(uint32_t offset, int width) {
  if (!CsrConfigWindow::Claims(offset, width)) {
    uint32_t value = config_->Read(offset, width);
    mac_.PatchConfigRead(offset, width, &value);
    return value;
  }
  return csr_.Read(offset, [this](uint32_t at) { return ReadRegister(WindowOffset(at)); });
}

// The trace entry is made before the write acts, so a write through the window is logged as the
// configuration access first and the register write after it.
void Function::ConfigWrite(uint32_t offset, int width, uint32_t value) {
  c_->Trace(index_, 'C', offset, value);
  if (!CsrConfigWindow::Claims(offset, width)) {
    mac_.ConfigWrite(offset, width, value);
    config_->Write(offset, width, value);
    return;
  }
  csr_.Write(offset, value, [this](uint32_t at, uint32_t data) { WriteRegister(WindowOffset(at), data); });
}

// Counts attempts: WriteRegister adds to it before it checks for lost power or hands the value on,
// so dropped writes are included.
uint64_t Function::WriteCount(uint32_t offset) const {
  auto it = write_counts_.find(offset);
  return it == write_counts_.end() ? 0 : it->second;
}

// The common path of memory, I/O and configuration-window reads. Touch comes before Load because
// the NVM ports and the MAC address registers answer from the loaded image.
uint32_t Function::ReadRegister(uint32_t offset) {
  c_->Touch();
  // Without power nothing answers, by any path.
  const uint32_t value = c_->faults().stopped() ? 0xFFFFFFFFu : Load(offset);
  c_->Trace(index_, 'r', offset, value);
  return value;
}

// There is no timer behind a CTRL reset: the first register access after its 2 microseconds
// carries it out. Until then, or for as long as the hang fault holds, the registers keep their old
// contents.
void Function::FinishCtrlReset() {
  if (!ctrl_reset_until_ || c_->now_us() < ctrl_reset_until_ || c_->faults().Hangs(kRegCtrl)) return;
  ++c_->stats().extra["ctrl_resets"];
  ResetMac();
}

// The order decides who answers: shared registers first, then the link, the MAC, the counters and
// the remaining blocks, and last the plain map. A new block that claims an offset has to stand
// before the plain lookup to be seen.
uint32_t Function::Load(uint32_t offset) {
  FinishCtrlReset();
  uint32_t value = 0;
  if (c_->ReadShared(offset, &value)) return value;
  if (link_ && link_->Read(offset, &value)) return value;
  // plain_ holds the value seeded at reset, which sfp_link_ passes on unchanged until software
  // forces a speed.
  if (offset == kRegLinks && sfp_link_) return sfp_link_->Links(plain_[kRegLinks]);
  if (offset == kRegStatus) {
    if (c_->faults().Has("status-all-ones")) return 0xFFFFFFFFu;
    // The port number sits from bit 2 up: port 1 reads 0x84 before the MAC's bits are added.
    return (index_ << kStatusLanIdShift) | kStatusLinkUp | mac_.StatusBits();
  }
  if (mac_.Read(offset, &value)) return value;
  // Reading removes the count, so a second read at once gives 0.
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
  // The pins are worked out on the way out; plain_ keeps what software wrote, so a
  // read-modify-write sees live pins over its own direction bits.
  if (offset == kRegEsdp && link_) return link_->Esdp(it == plain_.end() ? 0 : it->second);
  if (offset == kRegEsdp && sfp_link_) return sfp_link_->Esdp(it == plain_.end() ? 0 : it->second);
  return it == plain_.end() ? 0 : it->second;
}

// The common path of register writes. Counting and tracing come first, then each owner may claim
// the offset in turn; what nobody claims lands in plain_ and reads back as written.
void Function::WriteRegister(uint32_t offset, uint32_t value) {
  c_->Touch();
  c_->Trace(index_, 'w', offset, value);
  ++write_counts_[offset];
  if (c_->faults().stopped()) return;
  if (c_->WriteShared(offset, value)) return;
  if (link_ && link_->Write(offset, value)) return;
  // STATUS and the counters ignore writes; returning here keeps the value out of plain_.
  if (offset == kRegStatus || StatisticsCounters::Claims(offset)) return;
  if (memories_.Claims(offset)) return memories_.Write(offset, value);
  // A reset that is due has to run before this value is stored, or the next access would run it
  // and wipe the new value out of plain_.
  FinishCtrlReset();
  // Zero means no reset is pending, so a repeated request does not push the end further out. The
  // write carries on to mac_ afterwards.
  if (offset == kRegCtrl && (value & (kCtrlLinkReset | kCtrlDeviceReset)) && !ctrl_reset_until_)
    ctrl_reset_until_ = c_->now_us() + kCtrlResetUs;
  if (mac_.Write(offset, value)) return;
  if (offset == kRegRal0) {
    ral_ = value;
  } else if (offset == kRegRah0) {
    rah_ = value;
  } else if (offset == kRegMsca) {
    mdio_.set_stuck(c_->faults().Has("mdio-busy"));
    mdio_.WriteMsca(value);
  } else if (offset == kRegMsrwd) {
    mdio_.WriteMsrwd(value);
  } else if (offset == c_->map().i2c) {
    i2c_.set_silent(c_->faults().Has("no-i2c-ack"));
    // Presence is settled before the wire moves, so each edge meets the module only if the grant
    // or multiplexer lets this port reach it at that moment.
    RouteI2c();
    const uint64_t pulses = i2c_.clock_pulses();
    i2c_.Write(value);
    // The bus object counts for this function alone; the difference is added to a statistic that
    // all functions share.
    if (i2c_.clock_pulses() != pulses) c_->stats().extra["i2c_clock_pulses"] += i2c_.clock_pulses() - pulses;
  } else {
    plain_[offset] = value;
    // On QSFP boards pin 0 is the port's request for the shared I2C bus, and rewriting it as 0
    // gives the bus back.
    if (offset == kRegEsdp && c_->cage() == Controller::Cage::kQsfp) c_->RequestI2c(index_, value & kEsdpPin0);
  }
}

// Makes the module answer or stay silent for this port. A QSFP module is seen only by the port
// holding the bus grant. On boards with the port 1 multiplexer, port 1 sees its module only with
// ESDP pin 1 driven high as an output, bits 0x202; other ports are left alone.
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
  // An unpowered device reads as all ones at the width asked for, 0xFFFF for two bytes. Width 8 is
  // handled apart because shifting a 64-bit value by 64 is undefined.
  if (c_->faults().stopped()) return width == 8 ? ~0ull : (1ull << (8 * width)) - 1;
  if (bar == 4) {
    uint64_t value = 0;
    // Bytes are gathered low byte first; those beyond the end of the table read as 0.
    for (int i = 0; i < width && offset + i < msix_.size(); ++i) value |= static_cast<uint64_t>(msix_[offset + i]) << (8 * i);
    return value;
  }
  if (bar != 0) return ~0ull;
  const uint32_t space = c_->personality().register_space;
  // The fault covers BAR 0 only: the I/O BAR and the configuration window reach ReadRegister
  // without passing here and still answer.
  if (offset < space && c_->faults().Has("register-bar-dead")) return width == 8 ? ~0ull : (1ull << (8 * width)) - 1;
  if (offset >= space) {
    // The flash is opened together with the NVM image, so the image has to be loaded before the
    // window is read.
    c_->Touch();
    uint64_t value = 0;
    for (int i = 0; i < width; ++i) value |= static_cast<uint64_t>(c_->FlashWindowByte(static_cast<uint32_t>(offset - space + i))) << (8 * i);
    return value;
  }
  if (width == 8) return ReadRegister(static_cast<uint32_t>(offset)) | static_cast<uint64_t>(ReadRegister(static_cast<uint32_t>(offset + 4))) << 32;
  // Registers are read as whole dwords: one byte at offset 5 reads dword 4 and shifts it right by
  // 8. A narrow read of a clear-on-read counter therefore clears all of it.
  const uint32_t aligned = static_cast<uint32_t>(offset & ~3ull);
  const uint32_t value = ReadRegister(aligned) >> (8 * (offset & 3));
  // Width 4 returns early because shifting a 32-bit one by 32 is undefined.
  return width == 4 ? value : value & ((1u << (8 * width)) - 1);
}

void Function::MemWrite(int bar, uint64_t offset, int width, uint64_t value) {
  if (c_->faults().stopped()) return;
  if (bar == 4) {
    for (int i = 0; i < width && offset + i < msix_.size(); ++i) msix_[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    return;
  }
  if (bar != 0 || c_->faults().Has("register-bar-dead")) return;
  if (offset >= c_->personality().register_space) {
    c_->Touch();
    c_->WriteFlashWindow(static_cast<uint32_t>(offset - c_->personality().register_space), width, value);
    return;
  }
  // An 8-byte write becomes two register writes, the low dword first, each traced and counted on
  // its own.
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
  // One byte at offset 2 of a dword gives shift 16 and mask 0xFF0000.
  const uint32_t mask = ((1u << (8 * width)) - 1) << shift;
  auto it = plain_.find(aligned);
  const uint32_t old = it == plain_.end() ? 0 : it->second;
  WriteRegister(aligned, (old & ~mask) | ((static_cast<uint32_t>(value) << shift) & mask));
}

// Offset 0 returns the latched register address and offset 4 reads the register it names, with the
// same trace and side effects as a BAR 0 read. Other offsets read all ones.
uint32_t Function::IoRead(int bar, uint64_t offset, int width) {
  if (bar != 2 || c_->faults().stopped()) return ~0u;
  if (offset == kRegIoAddr) return io_address_;
  if (offset == kRegIoData) return ReadRegister(io_address_ & ~3u);
  return ~0u;
}

void Function::IoWrite(int bar, uint64_t offset, int width, uint32_t value) {
  if (bar != 2 || c_->faults().stopped()) return;
  // The mask keeps the address inside the register space. The low two bits are kept for reading
  // back and dropped only when the data register is used.
  if (offset == kRegIoAddr) io_address_ = value & (c_->personality().register_space - 1);
  if (offset == kRegIoData) WriteRegister(io_address_ & ~3u, value);
}

// ---------------------------------------------------------------------------
// Controller
// ---------------------------------------------------------------------------

Controller::Controller(const Personality &personality, const std::vector<FunctionConfig> &functions,
                       const ModelContext &context)
    : p_(personality), map_(&kRegisterMap), configs_(functions), context_(context),
      semaphores_(personality.software_bits, &faults_, context.clock) {
  // Done before the semaphores are given the pointer, so they count into own_stats_ when the bench
  // supplies no statistics.
  if (!context_.stats) context_.stats = &own_stats_;
  semaphores_.set_stats(context_.stats);
  faults_.SetModel(personality.model);
  if (p_.kind == Kind::kX550) {
    // The first function's device ID stands for the whole controller, here and in the board
    // lookups below.
    const uint16_t id = configs_.empty() ? 0 : configs_.front().device_id;
    map_ = Contains(kX550EmADevices, id) ? &kRegisterMapX550EmA : &kRegisterMapX550;
  }
}

Controller::~Controller() = default;

// Chooses the PHY on the MDIO bus from the controller kind and the first device ID. A null kind is
// a valid answer and means the board has none.
PhyConfig Controller::phy_config() const {
  PhyConfig phy;
  if (p_.kind == Kind::k82599 && !configs_.empty() && configs_.front().device_id == k82599TnxDevice) {
    phy.kind = &kPhyTnx;
  } else if (p_.kind == Kind::kX540) {
    phy.kind = &kPhyX540;
  } else if (p_.kind == Kind::kX550 && !configs_.empty() && !Contains(kX550EmXDevices, configs_.front().device_id) &&
             !Contains(kX550EmADevices, configs_.front().device_id)) {
    phy.kind = &kPhyX550;
  } else if (p_.kind == Kind::kX550 && !configs_.empty()) {
    // A device missing from the table leaves the kind null.
    for (const BoardPhy &e : kX550EmExternalPhys) {
      if (e.device == configs_.front().device_id) phy.kind = e.kind;
    }
    // The 0x15CE board's PHY (register slices per port, reached under the
    // PHY token) sits at the address its selection word names.
    if (configs_.front().device_id == kX550EmASfpPhyDevice) {
      phy.kind = &kPhyX550EmASfp;
      // Bits 7:3 of the selection word are the MDIO address; a word of 0x28 gives address 5.
      phy.address = (PortSelectionWord() >> 3) & 0x1F;
    }
  }
  return phy;
}

// The cage type decides much of the wiring: which module object is attached, whether ESDP pins
// arbitrate the bus and which module kinds make sense as a default.
Controller::Cage Controller::cage() const {
  if (configs_.empty()) return Cage::kNone;
  const uint16_t id = configs_.front().device_id;
  if (p_.kind == Kind::k82599 && Contains(k82599QsfpDevices, id)) return Cage::kQsfp;
  if ((p_.kind == Kind::k82599 && Contains(k82599FibreDevices, id)) ||
      (p_.kind == Kind::kX550 && Contains(kX550EmFibreDevices, id)))
    return Cage::kSfp;
  return Cage::kNone;
}

// Arbitrates the one I2C bus of a QSFP board. Each port has a bit in i2c_requests_, and i2c_owner_
// is -1 while the bus is free. If port 0 holds it and port 1 asks, port 1 waits; when port 0
// withdraws, the owner is cleared and the search grants port 1.
void Controller::RequestI2c(uint32_t port, bool request) {
  if (request) i2c_requests_ |= 1u << port;
  else i2c_requests_ &= ~(1u << port);
  if (i2c_owner_ >= 0 && !(i2c_requests_ & (1u << i2c_owner_))) i2c_owner_ = -1;
  // An owner that still asks keeps the bus, so a second request never takes it away. With the
  // fault set the request is remembered but not granted.
  if (i2c_owner_ >= 0 || faults_.Has("i2c-grant-withheld")) return;
  // The bus goes to the asking port, or to one still waiting.
  if (request) i2c_owner_ = static_cast<int>(port);
  else
    for (uint32_t p = 0; p < functions_.size() && i2c_owner_ < 0; ++p)
      if (i2c_requests_ & (1u << p)) i2c_owner_ = static_cast<int>(p);
}

bool Controller::has_firmware_phy() const {
  return p_.kind == Kind::kX550 && !configs_.empty() && Contains(kX550EmFirmwarePhyDevices, configs_.front().device_id);
}

// The value LINKS starts with after a reset: link up at 1 Gb/s for the gigabit-only devices and at
// 10 Gb/s for the rest.
uint32_t Controller::LinksValue() const {
  const uint16_t id = configs_.empty() ? 0 : configs_.front().device_id;
  const bool gigabit = Contains(kGigabitPorts, id);
  return LinksFor(gigabit ? kSpeed1G : kSpeed10G);
}

uint32_t Controller::PortSelectionWord() const {
  for (const PortSelection &s : kPortSelections)
    if (!configs_.empty() && configs_.front().device_id == s.device) return s.value;
  return 0;
}

// A controller without a flash size of its own still shows a 128 KiB window, for the optional
// flash part.
uint32_t Controller::flash_window_bytes() const { return p_.flash_bytes ? p_.flash_bytes : 0x20000; }

// Without a part, or past its end, the window reads 0xFF, as erased flash does.
uint8_t Controller::FlashWindowByte(uint32_t offset) const {
  if (!flash_ || offset >= flash_->bytes().size()) return 0xFF;
  return flash_->Read(offset);
}

void Controller::WriteFlashWindow(uint32_t offset, int width, uint64_t value) {
  // The window programs the part only while EEC enables flash writes; the
  // part itself only clears bits, so an unerased byte keeps what it had.
  if (!flash_ || (eec_ & kEecFlashWriteControl) != kEecFlashWriteEnable) return;
  // Programs low byte first and stops at the end of the part, so a write that crosses the end
  // still lands its first bytes.
  for (int i = 0; i < width; ++i) {
    if (offset + i >= flash_->bytes().size()) return;
    NoteFlashAccess();
    flash_->Program(offset + i, static_cast<uint8_t>(value >> (8 * i)));
    ++stats().extra["flash_window_writes"];
  }
}

// The flash holds the committed NVM image from byte 0, low byte first: the
// chip and the image file are one store, kept in step both ways.
void Controller::OpenFlash() {
  SpiFlashConfig config;
  config.size = p_.flash_bytes;
  std::copy(std::begin(kFlashJedec), std::end(kFlashJedec), config.jedec);
  flash_ = std::make_unique<SpiFlashChip>(SpiPins{kFlaSk, kFlaCs, kFlaDi, kFlaDo}, config, context_.clock);
  std::vector<uint8_t> &bytes = flash_->bytes();
  // Word w goes to bytes 2w and 2w+1: 0x1234 is stored as 0x34, 0x12. The loop stops at the
  // shorter of image and flash.
  for (uint32_t w = 0; w < image_.size() && 2 * w + 1 < bytes.size(); ++w) {
    bytes[2 * w] = static_cast<uint8_t>(image_.Committed(w));
    bytes[2 * w + 1] = static_cast<uint8_t>(image_.Committed(w) >> 8);
  }
  // From here on, changes to the part flow back into the committed image through FlashChanged.
  flash_->set_on_change([this](uint32_t address, uint32_t length) { FlashChanged(address, length); });
}

// Copies the words touched by a byte range back into the committed image. Address 5 with length 2
// covers words 2 and 3, so a half-changed word is rebuilt whole. The length must be at least 1,
// because the last byte is found by subtracting one.
void Controller::FlashChanged(uint32_t address, uint32_t length) {
  const std::vector<uint8_t> &b = flash_->bytes();
  for (uint32_t w = address / 2; w <= (address + length - 1) / 2 && w < image_.size(); ++w)
    image_.SetCommitted(w, static_cast<uint16_t>(b[2 * w] | b[2 * w + 1] << 8));
}

// Only records that software touched the flash without holding the EEPROM semaphore; the access
// itself goes ahead.
void Controller::NoteFlashAccess() {
  if (!(semaphores_.sync() & kSyncEeprom)) ++stats().extra["flash_accesses_unheld"];
}

// Checks the configuration and builds the controller in an order that matters: keys first, then
// the I2C devices, the NVM file check, the NVM ports and the start values of the registers, and
// the functions last, since their constructors look up what came before. A bad key returns false
// with a prefixed message. The NVM contents are not read here.
bool Controller::Open(std::string *error) {
  const std::string prefix = std::string(p_.model) + ": ";
  if (configs_.empty()) {
    if (error) *error = prefix + "a controller needs at least one function";
    return false;
  }
  const FunctionConfig &first = configs_.front();
  FactoryParams factory;
  factory.rule = p_.rule;
  factory.ports = static_cast<uint32_t>(configs_.size());
  if (!first.mac.empty() && !ParseMacAddress(first.mac, factory.mac)) {
    if (error) *error = prefix + first.location + ": \"mac\" must be 12 hex digits";
    return false;
  }
  if (first.mac.empty()) {
    // Without a configured address one is made from the PCI location, so it is the same on each
    // run: segment 0, bus 3, device 0 gives 02:00:00:03:00:00. The leading 02 marks it as locally
    // administered.
    const uint8_t fallback[6] = {0x02, 0x00, static_cast<uint8_t>(first.segment), static_cast<uint8_t>(first.bus),
                                 static_cast<uint8_t>(first.device), 0x00};
    std::copy(fallback, fallback + 6, factory.mac);
  }
  uint64_t number = 0;
  commit_us_ = kCommitUs;
  size_code_ = p_.size_code;
  if (const nlohmann::json *v = ModelKey(configs_, "nvm_size_code")) {
    if (!JsonToNumber(*v, &number) || number < p_.min_size_code || number > p_.max_size_code) {
      if (error)
        *error = prefix + "\"nvm_size_code\" must be " + std::to_string(p_.min_size_code) + "-" + std::to_string(p_.max_size_code);
      return false;
    }
    size_code_ = static_cast<uint32_t>(number);
  }
  SpiGeometry geometry;
  if (const nlohmann::json *v = ModelKey(configs_, "write_cycle_us")) {
    if (!JsonToNumber(*v, &number) || number > 1000000) {
      if (error) *error = prefix + "\"write_cycle_us\" must be at most 1000000";
      return false;
    }
    geometry.write_cycle_us = number;
  }
  if (const nlohmann::json *v = ModelKey(configs_, "commit_ms")) {
    if (!JsonToNumber(*v, &number) || number > 100000) {
      if (error) *error = prefix + "\"commit_ms\" must be at most 100000";
      return false;
    }
    // The key is in milliseconds and the clock in microseconds; the limit of 100000 gives at most
    // 100 seconds.
    commit_us_ = number * 1000;
  }
  if (const nlohmann::json *v = ModelKey(configs_, "page_bytes")) {
    // A power of two shares no bit with its predecessor: 64 & 63 is 0, while 96 & 95 is 64 and is
    // refused. Zero would pass that test and is excluded on its own.
    if (!JsonToNumber(*v, &number) || number == 0 || number > 256 || (number & (number - 1))) {
      if (error) *error = prefix + "\"page_bytes\" must be a power of two up to 256";
      return false;
    }
    geometry.page_bytes = static_cast<uint32_t>(number);
  }
  if (const nlohmann::json *v = ModelKey(configs_, "eeprom_address_bits")) {
    if (!JsonToNumber(*v, &number) || (number != 8 && number != 16)) {
      if (error) *error = prefix + "\"eeprom_address_bits\" must be 8 or 16";
      return false;
    }
    geometry.address_bytes = number == 8 ? 1 : 2;
  }
  bool nvm_present = true, flash_present = true, fw_valid = true, flash_mode_zero = false;
  // The chain stops at the first bad key, so the message that gets the prefix belongs to that key.
  if (!BoolKey(configs_, "io_bar", true, &io_bar_, error) ||
      !BoolKey(configs_, "mac_order_bit", false, &factory.mac_order_bit, error) ||
      !BoolKey(configs_, "probe_writable", false, &probe_writable_, error) ||
      !BoolKey(configs_, "nvm_present", true, &nvm_present, error) ||
      !BoolKey(configs_, "flash_present", true, &flash_present, error) ||
      !BoolKey(configs_, "fw_valid", true, &fw_valid, error) ||
      !BoolKey(configs_, "flash_mode_zero", false, &flash_mode_zero, error)) {
    if (error) *error = prefix + *error;
    return false;
  }
  if (!ParseLinkPartner(configs_, &partner_, error) || !OpenI2cDevices(error)) {
    if (error) *error = prefix + *error;
    return false;
  }
  flash_config_ = flash_present ? p_.flash_config : 0;
  // An explicit register value wins over the one "flash_present" chose above.
  if (const nlohmann::json *v = ModelKey(configs_, "flash_config")) {
    uint64_t config = 0;
    if (!JsonToNumber(*v, &config) || config > 0xFFFFFFFFu) {
      if (error) *error = prefix + "\"flash_config\" must be a 32-bit register value";
      return false;
    }
    flash_config_ = static_cast<uint32_t>(config);
  }
  fwsm_ = fw_valid ? p_.fwsm : (p_.fwsm & ~kFwsmFirmwareValid);

  factory.nvm_words = nvm_words();
  faults_.set_nvm_words(nvm_words());
  // With a flash the image file covers the whole part, not just the shadowed words: 0x80000 bytes
  // make 0x40000 words. Without one it covers the EEPROM alone.
  factory.image_words = p_.flash_bytes ? p_.flash_bytes / 2 : nvm_words();
  std::string name = first.nvm;
  if (name.empty()) {
    char fallback[48];
    // Gives a name such as x540-0000-03-00.nvm, so controllers at different locations keep
    // separate files.
    std::snprintf(fallback, sizeof fallback, "%s-%04x-%02x-%02x.nvm", p_.model, first.segment, first.bus, first.device);
    name = fallback;
  }
  faults_.budget().Attach(context_.bench_dir / (name + kPowerOffSuffix));
  // The file is read on first touch; a file of the wrong size is refused now.
  std::error_code code;
  const std::filesystem::path file = context_.bench_dir / name;
  if (!NvmFilePresent(file, context_, error)) return false;
  // A missing file is accepted here; Touch hands image_ a builder for the factory contents.
  if (std::filesystem::exists(file, code) && std::filesystem::file_size(file, code) != factory.image_words * 2u) {
    if (error) *error = prefix + file.string() + ": expected an NVM image of " + std::to_string(factory.image_words * 2) + " bytes";
    return false;
  }
  nvm_name_ = name;
  factory_ = factory;
  if (p_.kind == Kind::k82599)
    eeprom_ = std::make_unique<SpiPart>(SpiPins{kEecSk, kEecCs, kEecDi, kEecDo}, geometry, &image_, context_.clock,
                                        &faults_, context_.stats);
  // The X550 keeps EERD beside its firmware: software reads it to probe the
  // configuration-space window.
  {
    // The port exists on all three controller kinds, so ReadShared claims EERD everywhere.
    eerd_ = std::make_unique<DoneBitPort>(kRegEerd, kEerdLayout, DoneBitPort::kRead, kEerdLatencyUs, &faults_);
    eerd_->SetTarget(
        [this](uint32_t word) {
          ++stats().nvm_words_read;
          ++stats().extra["eerd_reads"];
          // The 82599's EERD reads need no semaphore; the X540's go under it.
          if (p_.kind == Kind::kX540) NoteNvmAccess(false);
          // The 82599 reads its serial EEPROM, which ignores the address
          // bits above its size as the bit-banged reads find it.
          if (p_.kind == Kind::k82599) return NvmWord(word % nvm_words());
          // Past the end of the shadow RAM these controllers read 0xFFFF, where the 82599 wraps:
          // with 4096 words, its word 4097 reads word 1.
          return word < nvm_words() ? NvmWord(word) : static_cast<uint16_t>(0xFFFF);
        },
        nullptr);
  }
  // Only the X540 gets an EEWR port. Elsewhere eewr_ stays null and the offset behaves as a plain
  // register.
  if (p_.kind == Kind::kX540) {
    eewr_ = std::make_unique<DoneBitPort>(kRegEewr, kEerdLayout, DoneBitPort::kWrite, kEewrLatencyUs, &faults_);
    eewr_->SetTarget(nullptr, [this](uint32_t word, uint16_t value) {
      ++stats().extra["eewr_writes"];
      // This changes the live copy only; the flash follows when software starts a commit through
      // EEC.
      WriteNvmWord(word, value);
    });
  }
  hostif_ = std::make_unique<HostInterface>(this);
  // Chip select starts high, which leaves the part unselected. Size code 6 with an NVM present
  // gives 0x3302 before the address-width bit is added.
  eec_ = (nvm_present ? kEecPresent : 0) | kEecAutoReadDone | (size_code_ << kEecSizeShift) | kEecCs;
  if (p_.kind == Kind::k82599 && geometry.address_bytes == 2) eec_ |= kEecAddress16;
  fla_ = kFlaCs;
  fla_fixed_ = flash_mode_zero ? kFlaFlashMode : 0;
  probe_ = kProbeValue;
  // Functions come last because each constructor asks the controller for its cage, module, PHY and
  // other devices.
  for (size_t i = 0; i < configs_.size(); ++i)
    functions_.push_back(std::make_unique<tengig::Function>(this, configs_[i], static_cast<uint32_t>(i), configs_.size()));
  return true;
}

// Loads the NVM image on the first access that needs it, so a controller nobody touches neither
// reads nor creates its file. Later calls return at once, which lets each entry point call it
// freely.
void Controller::Touch() {
  if (nvm_loaded_) return;
  std::string error;
  if (!image_.Open(context_.bench_dir / nvm_name_, factory_.image_words, [this] { return BuildFactoryImage(factory_); },
                   &error)) {
    // The size passed its check when the bench opened; what fails now is the
    // bench directory itself, and no answer would be honest.
    std::fprintf(stderr, "%s: %s\n", p_.model, error.c_str());
    std::abort();
  }
  // Set before the loop below, because LoadMacAddress does nothing while the image counts as
  // unloaded.
  nvm_loaded_ = true;
  if (p_.kind == Kind::k82599) OpenOptionFlash(nvm_name_);
  else OpenFlash();
  // The functions were built before the image was read; this gives them the addresses they could
  // not load then.
  for (const auto &f : functions_) f->LoadMacAddress();
}

// Chooses the module kind and creates the devices the ports share. It has to run before the
// functions are built, as they attach these devices to their buses. The error texts carry no model
// prefix; Open adds it.
bool Controller::OpenI2cDevices(std::string *error) {
  const Cage cage = this->cage();
  const char *name = cage == Cage::kQsfp ? "qsfp-sr4" : "sfp-sr";
  std::string chosen;
  if (const nlohmann::json *v = ModelKey(configs_, "module")) {
    if (!v->is_string() || !FindModuleKind(v->get_ref<const std::string &>().c_str())) {
      if (error) *error = "\"module\" must name a module kind (none, sfp-sr, sfp-lr, sfp-da, sfp-1g-sx, qsfp-sr4, ...)";
      return false;
    }
    if (cage == Cage::kNone) {
      if (error) *error = "\"module\": this device has no module cage";
      return false;
    }
    // Copied because name only points into the string, which has to live until the lookup below.
    chosen = v->get<std::string>();
    name = chosen.c_str();
  }
  module_kind_ = FindModuleKind(name);
  if (cage == Cage::kQsfp) {
    qsfp_ = std::make_unique<I2cByteRegisters>();
    LoadModule(*module_kind_, qsfp_.get());
    qsfp_fitted_ = qsfp_->present();
  }
  const uint16_t id = configs_.front().device_id;
  if (p_.kind == Kind::kX550 && (Contains(kX550EmXDevices, id) || Contains(kX550EmADevices, id))) {
    sideband_ = std::make_unique<Sideband>(context_.clock, &faults_, context_.stats);
  }
  if (p_.kind == Kind::k82599) thermal_ = std::make_unique<ThermalSensor>(context_.stats);
  if (p_.kind == Kind::kX550 && Contains(kX550EmRetimerDevices, id)) {
    // The retimer is created before the expander, which keeps a pointer to it.
    retimer_ = std::make_unique<Cs4227>(context_.clock, &faults_, context_.stats);
    retimer_->PowerOn();
    expander_ = std::make_unique<PortExpander>(retimer_.get());
  }
  return true;
}

FunctionModel *Controller::Function(size_t index) {
  return index < functions_.size() ? functions_[index].get() : nullptr;
}

uint16_t Controller::NvmWord(uint32_t word) const { return image_.Live(word); }

// Records how software uses the NVM. An access without the EEPROM semaphore is counted, not
// refused. Writes are also counted per hold, and the largest hold is kept: three writes, a
// release, a new hold and five writes leave 5.
void Controller::NoteNvmAccess(bool write) {
  if (!(semaphores_.sync() & kSyncEeprom)) ++stats().extra["nvm_accesses_unheld"];
  if (!write) return;
  uint64_t &most = stats().extra["nvm_hold_most_writes"];
  if (++hold_writes_ > most) most = hold_writes_;
}

// Writes one word and tells whether it was taken. The access is noted even if it is then refused.
// The budget check stands last, so out-of-range and read-only words do not use it up.
bool Controller::WriteNvmWord(uint32_t word, uint16_t value) {
  Touch();
  NoteNvmAccess(true);
  if (word >= nvm_words() || faults_.ReadOnly(word) || !faults_.CountWordWrite()) return false;
  // The 82599's EEPROM has no shadow copy, so live and committed contents change together. The
  // others change only the live copy, and CommitShadowRam carries it over.
  if (p_.kind == Kind::k82599) image_.WriteThrough(word, value);
  else image_.SetLive(word, value);
  ++stats().nvm_words_written;
  return true;
}

// Copies the live words to the committed image and then into the flash, and returns how many
// changed. A commit stopped by a fault is still counted as a commit, but nothing moves and 0 is
// returned.
uint32_t Controller::CommitShadowRam() {
  ++stats().extra["commits"];
  if (!faults_.CommitReaches()) return 0;
  const uint32_t changed = image_.Commit(0, nvm_words());
  stats().nvm_words_committed += changed;
  if (flash_ && p_.flash_bytes) {
    // Bounded by both sizes, so a large shadow RAM cannot run past the end of the part.
    const uint32_t words = std::min<uint32_t>(nvm_words(), static_cast<uint32_t>(flash_->bytes().size() / 2));
    for (uint32_t w = 0; w < words; ++w) {
      flash_->Store(2 * w, static_cast<uint8_t>(image_.Committed(w)));
      flash_->Store(2 * w + 1, static_cast<uint8_t>(image_.Committed(w) >> 8));
    }
    // The flash is the copy that survives: a cell that did not take the
    // commit shows in the committed image.
    if (words) FlashChanged(0, 2 * words);
  }
  return changed;
}

// Spoils a valid checksum word for the fault. The check for validity also keeps repeated calls
// harmless: a second XOR with the same constant would restore the good word.
void Controller::ApplyBadChecksum() {
  if (!faults_.bad_checksum()) return;
  const std::vector<uint16_t> &words = image_.committed();
  if (!ChecksumValid(p_.rule, words.data(), nvm_words())) return;
  // Both the committed image and what software sees carry the bad word.
  const uint16_t bad = static_cast<uint16_t>(words[kWordChecksum] ^ 0x5A5A);
  image_.WriteThrough(kWordChecksum, bad);
}

void Controller::Trace(uint32_t function, char kind, uint32_t offset, uint32_t value) {
  if (tracing_) trace_.push_back({now_us(), function, kind, offset, value});
}

// Moves time-driven work forward even when software is not polling. A due commit may finish here
// or in ReadEec; whichever comes first clears committing_, so it lands once.
void Controller::Tick() {
  const uint64_t now = now_us();
  if (eerd_) eerd_->Advance(now);
  if (eewr_) eewr_->Advance(now);
  if (hostif_) hostif_->Advance(now);
  if (committing_ && now >= commit_done_us_ && !faults_.HangArmed(map_->eec)) FinishCommit();
}

// The write budget is saved even for a controller that was never touched; in that case the image
// was not loaded and its file is left alone.
bool Controller::Save(std::string *error) {
  faults_.budget().Save();
  if (!nvm_loaded_) return true;
  // What the run left taken: software bits of SW_FW_SYNC (with REGSMP) and
  // of SWSM.
  stats().extra["swfw_sync_left"] = semaphores_.sync();
  stats().extra["swsm_left"] = semaphores_.swsm();
  // Status-register writes the flash part took (each one followed by the
  // settle time software waits).
  if (flash_) {
    const std::vector<std::string> &frames = flash_->frames();
    stats().extra["flash_status_writes"] = static_cast<uint64_t>(
        std::count_if(frames.begin(), frames.end(), [](const std::string &f) { return f.rfind("01", 0) == 0; }));
  }
  if (!image_.Save(error)) return false;
  // The 82599's option flash is stored apart from its EEPROM image, so it needs a save of its own.
  return p_.kind != Kind::k82599 || SaveOptionFlash(error);
}

// Brings the controller to its state after power loss. The image and semaphores go first and the
// functions last, because each function reloads its MAC address from the image.
void Controller::PowerCycle() {
  Touch();
  faults_.budget().PowerCycle();
  image_.PowerCycle();
  semaphores_.PowerCycle();
  if (eeprom_) eeprom_->Reset();
  // Raising chip select with the other lines low ends any transfer the flash was in.
  if (flash_) flash_->Drive(kFlaCs);
  // A commit still running is dropped without FinishCommit, so its words do not reach the flash.
  committing_ = false;
  eec_ = (eec_ & ~(kEecRequest | kEecFlashUpdate)) | kEecCs;
  fla_ = kFlaCs;
  i2c_owner_ = -1;
  i2c_requests_ = 0;
  if (sideband_) sideband_->PowerOn();
  if (thermal_) thermal_->PowerOn();
  if (retimer_) {
    retimer_->PowerOn();
    expander_->PowerOn();
  }
  for (const auto &f : functions_) f->PowerOn();
}

bool Controller::ReadWords(uint32_t word, uint32_t count, bool committed, std::vector<uint16_t> *out) {
  Touch();
  // The sum is taken in 64 bits: in 32 bits, word 0xFFFFFFFF with count 2 would wrap to 1 and pass
  // the check.
  if (static_cast<uint64_t>(word) + count > nvm_words()) return false;
  const std::vector<uint16_t> &words = committed ? image_.committed() : image_.live();
  out->assign(words.begin() + word, words.begin() + word + count);
  return true;
}

std::string Controller::NvmSummary() {
  Touch();
  // Judged on the committed copy, which is what survives a power loss, not on what software sees
  // now.
  const bool valid = ChecksumValid(p_.rule, image_.committed().data(), nvm_words());
  char line[200];
  if (p_.kind == Kind::k82599) {
    std::snprintf(line, sizeof line, "EEPROM %u words, checksum %s", nvm_words(), valid ? "valid" : "invalid");
    return line;
  }
  uint32_t pending = 0;
  // Each comparison adds 0 or 1, so this counts the words a power loss would take back.
  for (uint32_t w = 0; w < nvm_words(); ++w) pending += image_.Live(w) != image_.Committed(w);
  std::snprintf(line, sizeof line, "flash %u bytes, shadow RAM %u words, committed checksum %s, %s", image_.size() * 2,
                nvm_words(), valid ? "valid" : "invalid", pending ? "volatile changes pending" : "no volatile changes");
  std::string summary = line;
  if (pending) summary += " (" + std::to_string(pending) + " words)";
  return summary;
}

// Parses the fault before loading anything, so a malformed one is refused without touching the
// NVM. Faults of the flash cells are given to the flash part here; the rest go to faults_, after
// which a requested bad checksum is applied to the image.
bool Controller::SetFault(const nlohmann::json &fault, std::string *error) {
  FaultEntry entry;
  if (!ParseFault(fault, p_.model, &entry, error)) return false;
  Touch();  // faults on the flash and the checksum act on the loaded NVM
  // The flash part's own faults.
  const std::string &kind = entry.kind();
  if (kind == "flash-busy") {
    flash_->set_busy_forever(true);
    return true;
  }
  if (kind == "stuck-byte" || kind == "stuck-bit") {
    const uint64_t offset = entry.Number("offset");
    if (offset >= flash_->bytes().size()) {
      if (error) *error = "fault \"" + kind + "\": \"offset\" lies beyond the flash";
      return false;
    }
    if (kind == "stuck-byte") {
      flash_->add_stuck_byte(static_cast<uint32_t>(offset));
    } else {
      flash_->add_stuck_bit(static_cast<uint32_t>(offset), static_cast<int>(entry.Number("bit")),
                            static_cast<int>(entry.Number("level")));
      // A stuck bit can change what the cell reads right now, so the word that holds it is copied
      // to the committed image again.
      FlashChanged(static_cast<uint32_t>(offset), 1);
    }
    return true;
  }
  if (!faults_.Add(fault, now_us(), error)) return false;
  ApplyBadChecksum();
  return true;
}

// Faults are kept in two places, as SetFault divides them, so both have to be cleared.
void Controller::ClearFaults() {
  faults_.Clear();
  if (flash_) flash_->ClearFaults();
}

// ---------------------------------------------------------------------------
// Shared registers
// ---------------------------------------------------------------------------

uint32_t Controller::ReadEec() {
  // These four bits describe the present state, so they are masked out of the stored value and set
  // again from the grant, the data line and the commit.
  uint32_t value = eec_ & ~(kEecGrant | kEecDo | kEecUpdateDone | kEecSecondCommit);
  if ((eec_ & kEecRequest) && !faults_.Has("eec-grant-withheld")) value |= kEecGrant;
  if (eeprom_ && eeprom_->DataOut()) value |= kEecDo;
  // Has to precede the done bit below: the read that finds the time elapsed lands the commit and
  // already reports it as done.
  if (committing_ && now_us() >= commit_done_us_ && !faults_.Hangs(map_->eec)) FinishCommit();
  if (!committing_) value |= kEecUpdateDone;
  if (faults_.Has("second-commit")) value |= kEecSecondCommit;
  return value;
}

void Controller::WriteEec(uint32_t value) {
  // Bits outside this mask, such as size and presence, are read-only to software. The flash-update
  // bit is also outside it, since it is a trigger and not a state.
  const uint32_t software = kEecSk | kEecCs | kEecDi | kEecFlashWriteControl | kEecRequest;
  if ((value & kEecRequest) && !(eec_ & kEecRequest)) ++stats().extra["eeprom_requests"];
  eec_ = (eec_ & ~software) | (value & software);
  // Without the request, or with the grant withheld, the wire bits are stored but do not reach the
  // part.
  const bool granted = (eec_ & kEecRequest) && !faults_.Has("eec-grant-withheld");
  if (eeprom_ && granted) {
    const uint64_t cycles = eeprom_->write_cycles();
    eeprom_->Drive(eec_);
    if (eeprom_->write_cycles() != cycles) NoteNvmAccess(true);
  }
  if (p_.kind == Kind::kX540 && (value & kEecFlashUpdate)) StartCommit();
}

// The data is copied when the commit ends, not when it starts, so words written in between are
// included.
void Controller::StartCommit() {
  if (committing_) return;
  committing_ = true;
  commit_done_us_ = now_us() + commit_us_;
}

void Controller::FinishCommit() {
  committing_ = false;
  CommitShadowRam();
}

uint32_t Controller::ReadFla() {
  // fla_fixed_ alone decides the flash-mode bit, which "flash_mode_zero" sets at start.
  uint32_t value = (fla_ & ~(kFlaGrant | kFlaDo | kFlaBusy | kFlaFlashMode)) | fla_fixed_;
  if ((fla_ & kFlaRequest) && !faults_.Has("fla-grant-withheld")) value |= kFlaGrant;
  if (flash_ && flash_->DataOut()) value |= kFlaDo;
  if (faults_.Has("fla-busy")) value |= kFlaBusy;
  return value;
}

void Controller::WriteFla(uint32_t value) {
  const uint32_t software = kFlaSk | kFlaCs | kFlaDi | kFlaRequest;
  // One pulse is counted for each change from low to high; writing the clock high twice counts
  // once.
  if ((value & kFlaSk) && !(fla_ & kFlaSk)) ++stats().extra["fla_clock_pulses"];
  fla_ = (fla_ & ~software) | (value & software);
  const bool granted = (fla_ & kFlaRequest) && !faults_.Has("fla-grant-withheld");
  if (!flash_ || !granted) return;
  // Deselected clocking is not an access, so the semaphore check applies only while chip select is
  // low.
  if (!(fla_ & kFlaCs)) NoteFlashAccess();
  flash_->Drive(fla_);
}

// Answers the registers common to all functions and returns false for any other offset, on which
// Function::Load goes on to its own blocks. The host interface and sideband are asked first.
// Several offsets depend on the controller through map_ or its kind, so they are compared, not
// switched on.
bool Controller::ReadShared(uint32_t offset, uint32_t *value) {
  if (hostif_ && hostif_->Read(offset, value)) return true;
  if (sideband_ && sideband_->Read(offset, value)) return true;
  if (offset == map_->eec) *value = ReadEec();
  else if (offset == map_->fla) *value = ReadFla();
  else if (offset == map_->swsm) *value = semaphores_.ReadSwsm();
  else if (offset == map_->sw_fw_sync) *value = semaphores_.ReadSync();
  else if (offset == map_->fwsm) *value = fwsm_;
  else if (offset == map_->function_state) *value = 0;
  else if (offset == kRegEerd && eerd_) *value = eerd_->Read(now_us());
  else if (offset == kRegEewr && eewr_) *value = eewr_->Read(now_us());
  else if (offset == kRegFlop) *value = flop_;
  else if (offset == (p_.kind == Kind::kX550 ? kRegFlashConfigX550 : kRegFlashConfig)) *value = flash_config_;
  else if (offset == kRegProbe && p_.kind == Kind::kX540) *value = probe_;
  else if (offset == kRegPortSelection && p_.kind == Kind::kX550) *value = PortSelectionWord();
  else return false;
  return true;
}

// Mirrors ReadShared for writes. True means claimed, not changed: FWSM, the function state and the
// flash configuration swallow the value, which keeps it from landing in the function's plain
// registers.
bool Controller::WriteShared(uint32_t offset, uint32_t value) {
  if (hostif_ && hostif_->Write(offset, value)) return true;
  if (sideband_ && sideband_->Write(offset, value)) return true;
  if (offset == map_->eec) WriteEec(value);
  else if (offset == map_->fla) WriteFla(value);
  else if (offset == map_->swsm) semaphores_.WriteSwsm(value);
  else if (offset == map_->sw_fw_sync) {
    // A new hold of the EEPROM bit starts a new frame of NVM accesses.
    if (!(semaphores_.sync() & kSyncEeprom) && (value & kSyncEeprom)) hold_writes_ = 0;
    // The test above needs the old semaphore value, so the new one is written only after it.
    semaphores_.WriteSync(value);
  } else if (offset == map_->fwsm || offset == map_->function_state) return true;
  else if (offset == kRegEerd && eerd_) eerd_->Write(value, now_us());
  else if (offset == kRegEewr && eewr_) eewr_->Write(value, now_us());
  else if (offset == kRegFlop) flop_ = value;
  else if (offset == (p_.kind == Kind::kX550 ? kRegFlashConfigX550 : kRegFlashConfig)) return true;
  else if (offset == kRegProbe && p_.kind == Kind::kX540) {
    if (probe_writable_) probe_ = value;
  } else {
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Factories
// ---------------------------------------------------------------------------

namespace {

// 82599: 4096-word EEPROM; a 512 KiB flash part of which the configuration
// allows the first 128 KiB.
constexpr Personality k82599 = {"82599", Kind::k82599, ChecksumRule::kGeneric, 0x20000, 6, 4, 9, 0,
                                (1u << 8), 0, kGenericSoftwareBits};
// X540: 4096-word shadow RAM in a 512 KiB flash (size code 3, full size).
constexpr Personality kX540 = {"x540", Kind::kX540, ChecksumRule::kX540, 0x20000, 6, 4, 9, kFlashBytes,
                               (3u << 8) | (1u << 13), 0, kX540SoftwareBits};
// X550: 16384-word shadow RAM in a 512 KiB flash; firmware valid.
constexpr Personality kX550 = {"x550", Kind::kX550, ChecksumRule::kX550, 0x40000, 8, 5, 9, kFlashBytes,
                               (3u << 6) | (1u << 2), kFwsmFirmwareValid, kX540SoftwareBits};

// Builds and opens a controller in one step. If Open refuses the configuration, the half-built
// object is destroyed, the reason goes to the context if it takes one, and the caller gets null.
std::unique_ptr<ControllerModel> Create(const Personality &p, const std::vector<FunctionConfig> &functions,
                                        const ModelContext &context) {
  auto controller = std::make_unique<Controller>(p, functions, context);
  std::string error;
  if (!controller->Open(&error)) {
    if (context.error) *context.error = error;
    return nullptr;
  }
  return controller;
}

}  // namespace

}  // namespace sim::tengig

namespace sim {

// The entry points outside the namespace differ only in the personality they pass; what sets the
// controllers apart follows from that record.
std::unique_ptr<ControllerModel> Create82599Controller(const std::vector<FunctionConfig> &functions,
                                                       const ModelContext &context) {
  return tengig::Create(tengig::k82599, functions, context);
}

std::unique_ptr<ControllerModel> CreateX540Controller(const std::vector<FunctionConfig> &functions,
                                                      const ModelContext &context) {
  return tengig::Create(tengig::kX540, functions, context);
}

std::unique_ptr<ControllerModel> CreateX550Controller(const std::vector<FunctionConfig> &functions,
                                                      const ModelContext &context) {
  return tengig::Create(tengig::kX550, functions, context);
}

}  // namespace sim
