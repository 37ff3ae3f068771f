// Configuration space and BAR-0 registers of one function of the simulated
// X710 (register map in x710_regs.h).
#include "sim/machine.h"
#include "sim/models/x710_controller.h"
#include "sim/models/x710_regs.h"

namespace sim::x710 {

namespace {

constexpr int kMsixVectors = 129;
constexpr uint64_t kSrCtlLatencyUs = 1;
constexpr uint32_t kPfMask = 7;

// Both BARs are 64-bit; the MSI-X one is a copy that differs in index and size only.
std::vector<BarRequest> Bars() {
  BarRequest registers;
  registers.index = 0;
  registers.info.present = true;
  registers.info.is64 = true;
  registers.info.size = kBar0Size;
  BarRequest msix = registers;
  msix.index = kMsixBar;
  msix.info.size = kMsixBarSize;
  return {registers, msix};
}

}  // namespace

// The PF number is the low three bits of the PCI function, so function 9 would become PF 1. The
// queues take references to the controller's firmware and faults, so the controller must have
// created its firmware before it builds functions.
Function::Function(Controller *controller, const FunctionConfig &config, uint32_t index, size_t function_count)
    : controller_(controller),
      index_(index),
      pf_(static_cast<uint8_t>(config.function & kPfMask)),
      port_(config.function % kPortPresentCount),
      function_count_(function_count),
      config_(config, Bars(), kMsixVectors, index, function_count, AddToMac(config.mac, config.function), kMsixBar) {
  // The critical-error bit shows in the send length only on this family.
  const aq::RingPolicy policy{false};
  pf_queue_ = std::make_unique<aq::ControlQueue>(kPfSend, kPfReceive, index, &controller->firmware(),
                                                 &controller->faults(), controller->context(), policy);
  tools_queue_ = std::make_unique<aq::ControlQueue>(kToolsSend, kToolsReceive, index, &controller->firmware(),
                                                    &controller->faults(), controller->context(), policy);
}

// Accesses that the CSR window claims become BAR-0 register accesses; the rest go to ordinary
// configuration space.
uint32_t Function::ConfigRead(uint32_t offset, int width) {
  if (!CsrConfigWindow::Claims(offset, width)) return config_.Read(offset, width);
  return csr_.Read(offset, [this](uint32_t at) {
    // Tick comes first, as on the BAR-0 path, so a register polled through the window moves on
    // with the clock too.
    controller_->Tick();
    return ReadRegister(at);
  });
}

void Function::ConfigWrite(uint32_t offset, int width, uint32_t value) {
  if (!CsrConfigWindow::Claims(offset, width)) {
    config_.Write(offset, width, value);
    return;
  }
  csr_.Write(offset, value, [this](uint32_t at, uint32_t data) {
    controller_->Tick();
    WriteRegister(at, data);
  });
}

// The fault is looked up on each call, so BAR 0 vanishes and returns as the fault is set and
// cleared; other BARs are unaffected.
BarInfo Function::Bar(int index) const {
  if (index == 0 && controller_->faults().Has(aq::FaultKind::kBar0Unmapped)) return BarInfo{};
  return config_.Bar(index);
}

uint64_t Function::MemRead(int bar, uint64_t offset, int width) {
  // In-range reads of the MSI-X BAR give 0; a wrong BAR or a range past the end gives all ones.
  if (bar != 0 || offset + width > kBar0Size) return bar == kMsixBar && offset + width <= kMsixBarSize ? 0 : ~0ull;
  controller_->Tick();
  const uint32_t aligned = static_cast<uint32_t>(offset & ~3ull);
  if (width == 8) {
    // The low dword is read before the high one, which matters for registers that change when
    // read.
    const uint64_t lo = ReadRegister(aligned), hi = ReadRegister(aligned + 4);
    return lo | (hi << 32);
  }
  const uint32_t dword = ReadRegister(aligned);
  const uint32_t shift = 8 * static_cast<uint32_t>(offset & 3);
  // One byte at offset 0x1002 reads the dword at 0x1000 and returns its bits 23-16. Width 4 skips
  // the mask because a shift by 32 bits is undefined.
  return width >= 4 ? dword : (dword >> shift) & ((1u << (8 * width)) - 1);
}

void Function::MemWrite(int bar, uint64_t offset, int width, uint64_t value) {
  if (bar != 0 || offset + width > kBar0Size) return;
  controller_->Tick();
  const uint32_t aligned = static_cast<uint32_t>(offset & ~3ull);
  if (width == 8) {
    WriteRegister(aligned, static_cast<uint32_t>(value));
    WriteRegister(aligned + 4, static_cast<uint32_t>(value >> 32));
    return;
  }
  if (width >= 4) {
    WriteRegister(aligned, static_cast<uint32_t>(value));
    return;
  }
  // Narrow writes merge into the register's current value.
  const uint32_t shift = 8 * static_cast<uint32_t>(offset & 3);
  const uint32_t mask = ((1u << (8 * width)) - 1) << shift;
  // Two bytes 0xBEEF at offset 2 over 0x11112222 give 0xBEEF2222. This is a full register read
  // with its side effects, so a narrow write to an unknown register is recorded as an unknown read
  // as well.
  const uint32_t old = ReadRegister(aligned);
  WriteRegister(aligned, (old & ~mask) | ((static_cast<uint32_t>(value) << shift) & mask));
}

// The first match wins: the queues, then presets, then the model's own registers. A preset
// therefore hides a register that ReadFixed would answer. Anything else reads 0 and is recorded as
// unknown.
uint32_t Function::ReadRegister(uint32_t offset) {
  uint32_t value = 0;
  if (pf_queue_->Read(offset, &value) || tools_queue_->Read(offset, &value)) return value;
  if (auto it = presets_.find(offset); it != presets_.end()) return it->second;
  if (ReadFixed(offset, &value)) return value;
  ++controller_->context().stats->extra["unknown_register_reads"];
  unknown_reads_.insert(offset);
  return 0;
}

void Function::WriteRegister(uint32_t offset, uint32_t value) {
  // Counted before anyone claims the write, so WriteCount covers queue, known and unknown
  // registers alike.
  ++write_counts_[offset];
  const uint64_t now = controller_->now_us();
  if (pf_queue_->Write(offset, value, now) || tools_queue_->Write(offset, value, now)) return;
  if (WriteFixed(offset, value)) return;
  ++controller_->context().stats->extra["unknown_register_writes"];
  unknown_writes_.insert(offset);
}

// Returns false, with the value untouched, for an offset it does not know. It must stay free of
// side effects, because WriteFixed calls it just to learn whether a register is known.
bool Function::ReadFixed(uint32_t offset, uint32_t *value) {
  switch (offset) {
    case kRegPfNumber: *value = pf_; return true;
    case kRegPortIndex: *value = port_; return true;
    case kRegNvmSize: *value = controller_->SrSizeCode() << kNvmSizeShift; return true;
    // The two ID bytes are swapped: an ID of 0x1234 would read as 0x3412.
    case kRegFlashId: *value = ((kFlashPartId >> 8) & 0xFF) | ((kFlashPartId & 0xFF) << 8); return true;
    case kRegFlashAccess: *value = controller_->flash().ReadAccess(controller_->now_us()); return true;
    case kRegFlashCommand: *value = controller_->flash().ReadProgram(controller_->now_us()); return true;
    case kRegFlashData: *value = controller_->flash().ReadData(); return true;
    case kRegSrCtl: *value = srctl_; return true;
    case kRegSrData: *value = srdata_; return true;
    case kRegFwDebug: *value = fw_debug_; return true;
    case kRegTimer: *value = static_cast<uint32_t>(controller_->now_us()); return true;
    case kRegToolsPf: *value = tools_pf_; return true;
    case kRegMaxFrame: *value = kMaxFrameValue; return true;
    case kRegResetDelay: *value = kResetDelayValue; return true;
    case kRegModulesReady: *value = kModulesReadyValue; return true;
    case kRegDeviceStatus: *value = kDeviceStatusValue; return true;
    case kRegFlashExposure:
    case kRegQueueAllocation:
    case kRegResetInProgress:
    case kRegResetTrigger:
    case kRegPfNumberExtension: *value = 0; return true;
    default: break;
  }
  // 0 means present: with two functions, registers 0 and 1 of this block read 0 and the later ones
  // 1.
  if (offset >= kRegPortPresentBase && offset < kRegPortPresentBase + 4 * kPortPresentCount && offset % 4 == 0) {
    *value = (offset - kRegPortPresentBase) / 4 < function_count_ ? 0 : 1;
    return true;
  }
  return false;
}

// Without the start bit the other bits are stored and done stays as it was. With it, done drops
// and the access waits for Advance to carry it out.
void Function::WriteSrCtl(uint32_t value) {
  if (!(value & kSrCtlStart)) {
    srctl_ = (srctl_ & kSrCtlDone) | (value & ~(kSrCtlDone | kSrCtlStart));
    return;
  }
  // The done bit the driver writes back is not what completes the access.
  srctl_ = value & ~kSrCtlDone;
  srctl_busy_ = true;
  srctl_due_us_ = controller_->now_us() + kSrCtlLatencyUs;
}

bool Function::WriteFixed(uint32_t offset, uint32_t value) {
  switch (offset) {
    case kRegSrCtl: WriteSrCtl(value); return true;
    // Software writes the low 16 bits only; the upper half holds the last word read.
    case kRegSrData: srdata_ = (srdata_ & 0xFFFF0000u) | (value & 0xFFFF); return true;
    case kRegFwDebug: fw_debug_ = value & ~1u; return true;  // bit 0 tells the firmware build
    case kRegToolsPf: tools_pf_ = value; return true;
    case kRegFlashAccess: controller_->flash().WriteAccess(value, controller_->now_us()); return true;
    case kRegFlashCommand: controller_->flash().WriteProgram(value, controller_->now_us()); return true;
    case kRegFlashData: controller_->flash().WriteData(value); return true;
    default: break;
  }
  // A register added to ReadFixed therefore accepts writes and drops them unless it gets a case
  // above.
  uint32_t ignored;
  // Known registers accept writes; reset triggers clear themselves at once.
  return ReadFixed(offset, &ignored);
}

// Entries are stored as they are parsed, so those ahead of a bad one stay set when this fails.
bool Function::PresetRegisters(const nlohmann::json &presets, std::string *error) {
  if (!presets.is_object()) {
    if (error) *error = "\"registers\" must be an object of offset: value";
    return false;
  }
  for (auto it = presets.begin(); it != presets.end(); ++it) {
    uint64_t offset = 0, value = 0;
    if (!JsonToNumber(nlohmann::json(it.key()), &offset) || !JsonToNumber(it.value(), &value) ||
        offset >= kRegisterSpace || value > 0xFFFFFFFFull) {
      if (error) *error = "bad register preset \"" + it.key() + "\"";
      return false;
    }
    presets_[static_cast<uint32_t>(offset)] = static_cast<uint32_t>(value);
  }
  return true;
}

void Function::TakeToolsQueueForeign() { tools_queue_->SetForeign(kForeignRingBase, kForeignRingLen); }

// Completes a shadow-RAM access once its time has come, then moves both queues on. An access
// started at 100 µs completes in the first call at 101 µs or later.
void Function::Advance(uint64_t now_us) {
  if (srctl_busy_ && now_us >= srctl_due_us_) {
    aq::NvmStore &nvm = controller_->nvm();
    ControllerStats *stats = controller_->context().stats;
    // Address and direction are taken from the control register now, not when the access was
    // started.
    const uint32_t address = (srctl_ >> kSrCtlAddressShift) & kSrCtlAddressMask;
    if (srctl_ & kSrCtlWrite) {
      // Only an NVM without a valid bank lets software write the shadow RAM.
      if (!nvm.BankValid(0) && !nvm.BankValid(1)) {
        nvm.SetWord(address, static_cast<uint16_t>(srdata_));
        ++stats->nvm_words_written;
        ++stats->extra["srctl_writes"];
      } else {
        ++stats->extra["srctl_writes_refused"];
      }
    } else {
      // The word read goes above the low 16 bits, which keep what software last wrote there.
      srdata_ = (static_cast<uint32_t>(nvm.Word(address)) << kSrDataReadShift) | (srdata_ & 0xFFFF);
      ++stats->nvm_words_read;
      ++stats->extra["srctl_reads"];
    }
    // A refused write ends with done set too; only the counter tells it apart.
    srctl_ = (srctl_ & ~kSrCtlStart) | kSrCtlDone;
    srctl_busy_ = false;
  }
  pf_queue_->Advance(now_us);
  tools_queue_->Advance(now_us);
}

// Presets, write counts, the unknown-register sets and configuration space survive a reset.
void Function::Reset() {
  pf_queue_->Reset();
  tools_queue_->Reset();
  srctl_ = kSrCtlDone;
  srdata_ = 0;
  srctl_busy_ = false;
  tools_pf_ = 0;
  fw_debug_ = 0;
  csr_ = CsrConfigWindow{};
  // The fault outlasts the reset, so the other agent's ownership is put back, after the queue
  // reset above.
  if (controller_->faults().Has(aq::FaultKind::kForeignToolsQueue)) TakeToolsQueueForeign();
}

// Uses find, so asking about a register never written gives 0 without adding an entry.
uint64_t Function::WriteCount(uint32_t offset) const {
  auto it = write_counts_.find(offset);
  return it == write_counts_.end() ? 0 : it->second;
}

}  // namespace sim::x710
