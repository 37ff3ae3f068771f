/*
 * Implements what the 1-gigabit controllers share: a Function for each PCI function and a
 * Controller for the state common to them. Register accesses through memory, I/O or the
 * configuration window end in ReadRegister and WriteRegister, which offer the offset to the
 * concrete part, the port and the host interface before their own registers and the plain stored
 * dwords. Controller::Open checks the configuration and builds the functions, but the NVM is
 * loaded only by the first Touch. The EECD grant, semaphores, error flags and faults live in the
 * Controller, so what one function does there is seen by the others.
 */
#include "sim/models/onegig/onegig.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "sim/machine.h"
#include "sim/models/onegig/onegig_image.h"
#include "sim/models/onegig/onegig_regs.h"

namespace sim::onegig {

namespace {

constexpr int kRegisterBar = 0;
constexpr int kIoBar = 2;
constexpr int kMsixBar = 3;
constexpr int kMsixVectors = 10;
// A word access completes a little after it starts, so a driver sees its
// done bit on the first poll after its first delay.
constexpr uint64_t kWordAccessUs = 1;
// The power-management control and status word: bits 1:0 the power state.
constexpr uint32_t kPmcsr = PciConfigSpace::kPowerManagement + 4;
constexpr uint32_t kPowerStateMask = 3;
// The lines software drives, which EECD reads echo. The data output is left out because the EEPROM
// drives it.
constexpr uint32_t kEecdLines = kEecdSk | kEecdCs | kEecdDi;
// SW_FW_SYNC: software owns the low half.
constexpr uint32_t kSoftwareBits = 0xFFFF;
// Three flags counted from bit 0; ReadEecd shifts them to their place in EECD.
constexpr uint32_t kEecdErrorFlagBits = 7;
constexpr uint32_t kStatisticsFirst = 0x4000, kStatisticsLast = 0x4228;
// IEEE 1588 stamps: a control register's bit 0 says a stamp is latched.
constexpr uint32_t kTsyncTxCtl = 0xB614, kTxStampHigh = 0xB61C, kTsyncRxCtl = 0xB620, kRxStampHigh = 0xB628,
                   kStampValid = 1;

std::vector<BarRequest> FamilyBars(uint64_t flash_window) {
  // A flash window extends BAR 0 beyond the registers: 0x20000 bytes at offset 0x20000 ask for a
  // BAR of 0x40000. Without a window the BAR covers the registers alone.
  return {FixedBar(kRegisterBar, BarType::kMem32, flash_window ? kFlashWindowOffset + flash_window : kRegisterBarSize),
          FixedBar(kIoBar, BarType::kIo, kIoBarSize), FixedBar(kMsixBar, BarType::kMem32, kMsixBarSize)};
}

// The LAN function of an I350 port is its PCI function number, unless the
// board swaps the first two ("lan_swap": true, the LAN function select of a
// board strap): function 0 then serves LAN 1 and function 1 serves LAN 0.
uint32_t LanOf(const FunctionConfig &config) {
  uint32_t lan = config.function & 3;
  const nlohmann::json &raw = config.raw;
  const bool swapped =
      raw.is_object() && raw.contains("lan_swap") && raw["lan_swap"].is_boolean() && raw["lan_swap"].get<bool>();
  // Swaps 0 and 1 only; LANs 2 and 3 keep their number.
  if (swapped && lan < 2) lan ^= 1;
  return lan;
}

}  // namespace

// A configured name wins. The derived one leaves out the function number because all functions
// share one NVM: "i350-0000-03-00.nvm" for segment 0, bus 3, device 0.
std::string NvmFileName(const FunctionConfig &first, const char *model) {
  if (!first.nvm.empty()) return first.nvm;
  char name[48];
  std::snprintf(name, sizeof name, "%s-%04x-%02x-%02x.nvm", model, first.segment, first.bus, first.device);
  return name;
}

// ---------------------------------------------------------------------------
// Function

Function::Function(Controller *controller, const FunctionConfig &config, const std::vector<BarRequest> &bars,
                   uint32_t index, size_t function_count)
    : controller_(controller),
      config_(config, bars, kMsixVectors, index, function_count, AddToMac(config.mac, index), kMsixBar),
      lan_(LanOf(config)),
      eerd_(kEerd, kEerdLayout, DoneBitPort::kRead, kWordAccessUs, &controller->faults_),
      srwr_(kSrwr, kEerdLayout, DoneBitPort::kWrite, kWordAccessUs, &controller->faults_),
      port_(Port::Wiring{controller->clock(), &controller->faults_, &controller->stats(), lan_,
                         [this] { return ctrl_ext_; }, [this] { DeviceReset(); }, IsI354Device(config.device_id),
                         &controller->descriptor_cache_},
            config.model == "i210" ? &kPhyI210Internal : &kPhyI350Internal) {
  // Words past the end read as all ones and are not counted as NVM reads. The missing second
  // callback reflects that EERD only reads, as SRWR below only writes.
  eerd_.SetTarget(
      [controller](uint32_t word) -> uint16_t {
        if (word >= controller->NvmWords()) return 0xFFFF;
        ++controller->stats().nvm_words_read;
        return controller->NvmWord(word);
      },
      nullptr);
  srwr_.SetTarget(nullptr, [controller](uint32_t word, uint16_t value) { controller->WriteNvmWord(word, value); });
  register_bar_ = -1;
  // The first BAR of each kind is taken, so the MSI-X memory BAR, listed after the registers, does
  // not replace them. A kind that is absent keeps a negative index, which no access matches.
  for (const BarRequest &bar : bars) {
    if (bar.info.io && io_bar_ < 0) io_bar_ = bar.index;
    if (!bar.info.io && register_bar_ < 0) register_bar_ = bar.index;
  }
}

// Presets go to the plain store, so they show only at offsets that no dedicated register answers;
// one for RAL0 would not be seen. Entries before a bad one stay stored, but Open then fails as a
// whole.
bool Function::PresetRegisters(const nlohmann::json &presets, std::string *error) {
  if (!presets.is_object()) {
    if (error) *error = "\"registers\" must map offsets to values";
    return false;
  }
  for (const auto &[key, value] : presets.items()) {
    uint64_t offset = 0, number = 0;
    if (!JsonToNumber(nlohmann::json(key), &offset) || offset >= kRegisterBarSize || (offset & 3) ||
        !JsonToNumber(value, &number) || number > UINT32_MAX) {
      if (error)
        *error = "\"registers\": \"" + key + "\" must be a dword offset in the register BAR with a 32-bit value";
      return false;
    }
    plain_[{register_bar_, offset}] = static_cast<uint32_t>(number);
  }
  return true;
}

// Plain registers, presets among them, are not cleared here. Before the NVM is loaded the address
// is left out, and Touch fills it in later.
void Function::PowerOn() {
  ctrl_ext_ = port_.PowerOnCtrlExt();
  port_.PowerOn();
  // Chip select high leaves the EEPROM deselected.
  eecd_lines_ = kEecdCs;
  requesting_ = false;
  if (controller_->nvm_loaded()) LoadPowerOnMac();
}

void Function::LoadPowerOnMac() {
  LoadMacAddress();
  // A blank address still has its valid bit set. This applies at power-on only: a device reset or
  // a CTRL_EXT reload goes to LoadMacAddress directly and brings the NVM's address back.
  if (controller_->mac_blank_) {
    ral0_ = 0;
    rah0_ = kRahValid;
  }
}

// The port calls this through its wiring when software resets the device. Unlike PowerOn it leaves
// the EECD request and lines as they are, and the part's own reset work follows in FunctionReset.
void Function::DeviceReset() {
  ctrl_ext_ = port_.PowerOnCtrlExt();
  LoadMacAddress();
  controller_->FunctionReset(*this);
}

void Function::LoadMacAddress() {
  uint16_t words[3];
  if (!controller_->PortMacWords(lan_, words)) {
    // Without an address for this LAN the valid bit stays clear as well.
    ral0_ = 0;
    rah0_ = 0;
    return;
  }
  // Words hold the address low byte first: 00:11:22:33:44:55 is 0x1100, 0x3322, 0x5544 and gives
  // RAL0 0x33221100 and 0x5544 in the low half of RAH0.
  ral0_ = words[0] | (static_cast<uint32_t>(words[1]) << 16);
  rah0_ = words[2] | kRahValid;
}

bool Function::InFlashWindow(uint64_t offset, int width) const {
  // The whole access has to fit. With a window of 0 bytes no access does, so parts without flash
  // never get past this test.
  return offset >= kFlashWindowOffset && offset + width <= kFlashWindowOffset + controller_->FlashWindowBytes();
}

uint64_t Function::Plain(uint32_t offset) const {
  // Looks up without inserting, so reading an untouched register does not create an entry.
  auto it = plain_.find({register_bar_, offset});
  return it == plain_.end() ? 0 : it->second;
}

uint32_t Function::ConfigRead(uint32_t offset, int width) {
  if (!CsrConfigWindow::Claims(offset, width)) return config_.Read(offset, width);
  // A register reached through configuration space behaves as through BAR 0, side effects
  // included; addresses beyond the registers read all ones.
  return csr_.Read(offset, [this](uint32_t at) { return at < kRegisterBarSize ? ReadRegister(at) : 0xFFFFFFFFu; });
}

void Function::ConfigWrite(uint32_t offset, int width, uint32_t value) {
  if (!CsrConfigWindow::Claims(offset, width)) {
    // True when the access covers the low byte of the word, where the power state lies. A one-byte
    // write to kPmcsr + 1 is not a state change.
    const bool pmcsr = offset <= kPmcsr && offset + width > kPmcsr;
    const uint32_t from = pmcsr ? config_.Read(kPmcsr, 2) & kPowerStateMask : 0;
    config_.Write(offset, width, value);
    if (pmcsr) {
      // Read back rather than taken from the written value, so the controller hears only of a
      // state that really changed.
      const uint32_t to = config_.Read(kPmcsr, 2) & kPowerStateMask;
      if (to != from) controller_->PowerStateChanged(*this, from, to);
    }
    return;
  }
  csr_.Write(offset, value, [this](uint32_t at, uint32_t data) {
    if (at < kRegisterBarSize) WriteRegister(at, data);
  });
}

uint32_t Function::ReadRegister(uint32_t offset) {
  // Loads the NVM if needed before anything answers, because the address registers and the part's
  // registers depend on it.
  controller_->Touch();
  // Without power (or with the fault) nothing answers, by any path.
  if (controller_->faults().Has(kFaultAllOnes) || controller_->faults().stopped()) return 0xFFFFFFFFu;
  uint32_t value = 0;
  // The order is a priority: an offset claimed by the part hides the port, the host interface and
  // the switch below.
  if (controller_->ReadPartRegister(*this, offset, &value)) return value;
  if (port_.Read(offset, &value)) return value;
  if (controller_->host_if().Read(offset, controller_->now_us(), &value)) return value;
  switch (offset) {
    case kEecd:
      return controller_->ReadEecd(*this);
    case kEerd:
      return eerd_.Read(controller_->now_us());
    case kCtrlExt:
      return ctrl_ext_;
    case kRal0:
      return ral0_;
    case kRah0:
      return rah0_;
    case kSwsm:
      return controller_->semaphores().ReadSwsm();
    case kSwFwSync:
      return controller_->semaphores().ReadSync();
    case kFwsm:
      return controller_->FirmwareStatus() | controller_->host_if().FwsmBits();
    case kEemngctl:
      // The done bit is added on each read, so no written value can make the configuration look
      // unfinished.
      return static_cast<uint32_t>(Plain(offset)) | kEemngctlConfigDone;
    case kTxStampHigh:
    case kRxStampHigh: {
      // Reading a stamp's high half lets the register take the next stamp.
      const uint32_t control = offset == kTxStampHigh ? kTsyncTxCtl : kTsyncRxCtl;
      plain_[{register_bar_, control}] = static_cast<uint32_t>(Plain(control)) & ~kStampValid;
      return static_cast<uint32_t>(Plain(offset));
    }
    default:
      if (offset >= kStatisticsFirst && offset <= kStatisticsLast) {
        // Statistics registers clear on read.
        value = static_cast<uint32_t>(Plain(offset));
        // Dropping the entry makes the next read give 0 until something is stored there again.
        plain_.erase({register_bar_, offset});
        return value;
      }
      return static_cast<uint32_t>(Plain(offset));
  }
}

void Function::WriteRegister(uint32_t offset, uint32_t value) {
  controller_->Touch();
  // A write is lost while power is off. Otherwise the part gets it first, in the same priority as
  // for reads.
  if (controller_->faults().stopped() || controller_->WritePartRegister(*this, offset, value)) return;
  if (port_.Write(offset, value)) return;
  if (controller_->host_if().Write(offset, value, controller_->now_us())) return;
  switch (offset) {
    case kFwsm:
      return;  // read-only
    case kEecd:
      // Both have to be stored before WriteEecd, which looks at the request to decide whether the
      // grant is released.
      requesting_ = (value & kEecdReq) != 0;
      eecd_lines_ = value & kEecdLines;
      controller_->WriteEecd(*this, value);
      return;
    case kEerd:
      // Starts the word access; its result and done bit appear in later EERD reads once the
      // virtual time has passed.
      eerd_.Write(value, controller_->now_us());
      return;
    case kCtrlExt:
      // The reload bit clears itself once the address is loaded again.
      if (value & kCtrlExtReload) LoadMacAddress();
      ctrl_ext_ = value & ~kCtrlExtReload;
      return;
    case kRal0:
      ral0_ = value;
      return;
    case kRah0:
      rah0_ = value;
      return;
    case kSwsm:
      controller_->semaphores().WriteSwsm(value);
      return;
    case kSwFwSync:
      controller_->semaphores().WriteSync(value);
      return;
    case kTsyncTxCtl:
    case kTsyncRxCtl:
      // The latched bit is the hardware's: only reading the stamp's high
      // half lets it go.
      plain_[{register_bar_, offset}] = (value & ~kStampValid) | (static_cast<uint32_t>(Plain(offset)) & kStampValid);
      return;
    default:
      plain_[{register_bar_, offset}] = value;
  }
}

uint64_t Function::MemRead(int bar, uint64_t offset, int width) {
  // A dead register BAR answers all ones in the width of the access, 0xFFFF for two bytes. Only
  // memory accesses test this fault, so the I/O and configuration paths still reach the registers.
  if (controller_->faults().stopped() || (bar == register_bar_ && controller_->faults().Has(kFaultRegisterBarDead)))
    return ~0ull >> (64 - 8 * width);
  if (bar == register_bar_ && InFlashWindow(offset, width)) {
    controller_->Touch();
    // Tested here as well because window reads do not pass through ReadRegister.
    if (controller_->faults().Has(kFaultAllOnes)) return ~0ull >> (64 - 8 * width);
    const uint32_t at = static_cast<uint32_t>(offset - kFlashWindowOffset);
    if (width == 8)
      return controller_->ReadFlashWindow(at, 4) |
             (static_cast<uint64_t>(controller_->ReadFlashWindow(at + 4, 4)) << 32);
    return controller_->ReadFlashWindow(at, width);
  }
  if (bar == register_bar_ && offset < kRegisterBarSize) {
    if (width == 8)
      return ReadRegister(static_cast<uint32_t>(offset)) |
             (static_cast<uint64_t>(ReadRegister(static_cast<uint32_t>(offset + 4))) << 32);
    // Narrow reads fetch the whole register and cut out their bytes: one byte at offset 0x5403
    // reads 0x5400 and shifts by 24. Side effects such as clearing a counter therefore hit the
    // full dword.
    const uint32_t dword = ReadRegister(static_cast<uint32_t>(offset & ~3ull));
    const uint32_t shift = 8 * (offset & 3);
    return width >= 4 ? dword : (dword >> shift) & ((1u << (8 * width)) - 1);
  }
  // What is left are other BARs and offsets without a register, which give the stored dword or 0.
  auto it = plain_.find({bar, offset & ~3ull});
  const uint32_t dword = it == plain_.end() ? 0 : it->second;
  return width >= 4 ? dword : (dword >> (8 * (offset & 3))) & ((1u << (8 * width)) - 1);
}

void Function::MemWrite(int bar, uint64_t offset, int width, uint64_t value) {
  if (controller_->faults().stopped() || (bar == register_bar_ && controller_->faults().Has(kFaultRegisterBarDead)))
    return;
  if (bar == register_bar_ && InFlashWindow(offset, width)) {
    controller_->Touch();
    // Window writes of 8 bytes are claimed but have no effect.
    if (width <= 4)
      controller_->WriteFlashWindow(static_cast<uint32_t>(offset - kFlashWindowOffset), width,
                                    static_cast<uint32_t>(value));
    return;
  }
  if (bar == register_bar_ && offset < kRegisterBarSize && width >= 4) {
    WriteRegister(static_cast<uint32_t>(offset), static_cast<uint32_t>(value));
    // The low half is written first, so the register at the higher offset sees the effects of the
    // lower one.
    if (width == 8) WriteRegister(static_cast<uint32_t>(offset + 4), static_cast<uint32_t>(value >> 32));
    return;
  }
  // Narrow writes merge into the stored dword; the family's registers are
  // written as dwords.
  uint32_t &dword = plain_[{bar, offset & ~3ull}];
  if (width >= 4) {
    dword = static_cast<uint32_t>(value);
    return;
  }
  // One byte 0xAB at offset 0x12 gives shift 16 and mask 0x00FF0000; the other three bytes are
  // kept.
  const uint32_t shift = 8 * (offset & 3);
  const uint32_t mask = ((1u << (8 * width)) - 1) << shift;
  dword = (dword & ~mask) | ((static_cast<uint32_t>(value) << shift) & mask);
}

uint32_t Function::IoRead(int bar, uint64_t offset, int width) {
  if (bar != io_bar_) return ~0u;
  if (offset == kIoAddr) return io_address_;
  // The data port reads the register last selected through the address port, rounded down to a
  // dword. An address beyond the registers reads all ones.
  if (offset == kIoData) return io_address_ < kRegisterBarSize ? ReadRegister(io_address_ & ~3u) : ~0u;
  return ~0u;
}

void Function::IoWrite(int bar, uint64_t offset, int width, uint32_t value) {
  if (bar != io_bar_) return;
  if (offset == kIoAddr) io_address_ = value;
  // Out-of-range addresses are stored by the address port, but data written to them is dropped.
  if (offset == kIoData && io_address_ < kRegisterBarSize) WriteRegister(io_address_ & ~3u, value);
}

// ---------------------------------------------------------------------------
// Controller

Controller::Controller(const std::vector<FunctionConfig> &functions, const ModelContext &context)
    : configs_(functions), context_(context), semaphores_(kSoftwareBits, &faults_, context.clock) {
  // Falls back to the controller's own counters so that later code need not test for null. The
  // semaphores get the pointer only after this choice.
  if (!context_.stats) context_.stats = &own_stats_;
  semaphores_.set_stats(context_.stats);
  if (!functions.empty()) faults_.SetModel(functions.front().model);
}

// The order matters: the address is settled before an NVM image can be built from it, and
// ConfigureNvm runs before the word count and flash window size are asked for. A failure returns
// false with functions possibly half built, so the controller must not be used then.
bool Controller::Open(std::string *error) {
  if (configs_.empty()) {
    if (error) *error = "a 1-gigabit controller needs at least one function";
    return false;
  }
  const FunctionConfig &first = configs_.front();
  if (!first.mac.empty()) {
    if (!ParseMacAddress(first.mac, mac_)) {
      if (error) *error = first.model + " " + first.location + ": \"mac\" must be 12 hex digits";
      return false;
    }
  } else {
    // Locally administered, derived from the location so benches stay stable.
    const uint8_t fallback[6] = {0x02,
                                 0x00,
                                 static_cast<uint8_t>(first.segment),
                                 static_cast<uint8_t>(first.bus),
                                 static_cast<uint8_t>(first.device),
                                 0x00};
    // Segment 0, bus 3, device 0 gives 02:00:00:03:00:00. Only the low byte of the segment enters.
    std::copy(fallback, fallback + 6, mac_);
  }
  if (!host_if_.Configure(Key("manageability"), error)) return false;
  // The budget's file has the NVM file's name plus a suffix, so each controller keeps its own.
  faults_.budget().Attach(context_.bench_dir / (NvmFileName(first, first.model.c_str()) + kPowerOffSuffix));
  if (!ConfigureNvm(error)) return false;
  faults_.set_nvm_words(NvmWords());
  for (size_t i = 0; i < configs_.size(); ++i) {
    std::vector<BarRequest> bars;
    if (!FunctionBars(configs_[i], FamilyBars(FlashWindowBytes()), &bars, error)) return false;
    functions_.push_back(
        std::make_unique<onegig::Function>(this, configs_[i], bars, static_cast<uint32_t>(i), configs_.size()));
    if (configs_[i].raw.is_object() && configs_[i].raw.contains("registers") &&
        !functions_.back()->PresetRegisters(configs_[i].raw.at("registers"), error))
      return false;
    std::string why;
    if (!functions_.back()->port().Configure(configs_[i].raw, &why)) {
      if (error) *error = "function " + configs_[i].location + ": " + why;
      return false;
    }
  }
  // Shared state is reset before the functions power on. The NVM is not loaded yet, so they come
  // up without an address until the first Touch.
  ResetShared();
  PowerOnFunctions();
  return true;
}

// Defers the NVM load to the first access that needs it. Each path that uses the image or an
// address has to pass through here first; later calls return at once.
void Controller::Touch() {
  if (nvm_loaded_) return;
  std::string error;
  if (!LoadNvm(&error)) {
    // The files passed their checks when the bench opened; what fails now is
    // the bench directory itself, and no answer would be honest.
    std::fprintf(stderr, "%s: %s\n", configs_.front().model.c_str(), error.c_str());
    std::abort();
  }
  // Set before the addresses are read, so a Touch made on the way would return instead of loading
  // again.
  nvm_loaded_ = true;
  for (const auto &f : functions_) f->LoadPowerOnMac();
}

// Moves time-dependent work forward to the current virtual time, functions first, then the host
// interface.
void Controller::Tick() {
  for (const auto &f : functions_) f->Advance(now_us());
  host_if_.Advance(now_us());
}

void Controller::PowerOnFunctions() {
  for (const auto &f : functions_) f->PowerOn();
}

// The faults come last: one of them sets the SMBI semaphore bit, which a later semaphore reset
// could undo.
void Controller::ResetShared() {
  grant_ = nullptr;
  semaphores_.PowerCycle();
  host_if_.PowerCycle();
  descriptor_cache_.PowerOn();
  ApplyPowerOnFaults();
}

uint32_t Controller::EecdErrorsCleared(uint32_t value) const {
  // One written bit clears all three flags together; parts with another rule override this.
  return value & kEecdClearErrors ? kEecdErrorFlagBits : 0;
}

void Controller::ApplyPowerOnFaults() {
  uint32_t flags = 0;
  // Only flags that both the fault names and the part has are kept. Without the fault the flags
  // start at 0.
  eecd_errors_ = faults_.Has(kFaultEecdError, &flags) ? flags & kEecdErrorFlagBits & EecdErrorFlags() : 0;
  if (faults_.Has(kFaultSmbiSet)) semaphores_.WriteSwsm(semaphores_.swsm() | kSwsmSmbi);
}

bool Controller::SetFault(const nlohmann::json &fault, std::string *error) {
  Touch();  // faults on the NVM act on the loaded image
  if (!faults_.Add(fault, now_us(), error)) return false;
  // Faults that describe the power-on state take effect at once.
  ApplyPowerOnFaults();
  // The functions are powered on again only when this fault first appears, so adding other faults
  // later does not reset their registers.
  if (faults_.Has(kFaultBlankMac) && !mac_blank_) {
    mac_blank_ = true;
    PowerOnFunctions();
  }
  return true;
}

// Reading is what hands out the grant: a function sets its request by a write, and its first read
// while nobody holds the grant makes it the holder. If function 0 holds it, function 1 keeps its
// request and gets the grant on a read after function 0 lets go.
uint32_t Controller::ReadEecd(onegig::Function &function) {
  if (function.requesting() && grant_ == nullptr && !faults_.Has(kFaultNoGrant)) grant_ = &function;
  uint32_t value = EecdState(function) | (eecd_errors_ << kEecdErrorShift) | function.eecd_lines();
  if (function.requesting()) value |= kEecdReq;
  if (grant_ == &function) value |= kEecdGnt;
  // Done after the part's state is merged, since EecdState may have set the bit.
  if (faults_.Has(kFaultEepromAbsent)) value &= ~kEecdPresent;
  return value;
}

void Controller::WriteEecd(onegig::Function &function, uint32_t value) {
  // The error flags are the hardware's; software only clears them.
  eecd_errors_ &= ~EecdErrorsCleared(value);
  // Only the holder can release the grant, by writing EECD without the request bit. This precedes
  // EecdWritten so that the part already sees the new holder state.
  if (!function.requesting() && grant_ == &function) grant_ = nullptr;
  EecdWritten(function, value);
}

}  // namespace sim::onegig
