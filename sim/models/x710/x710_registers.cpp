// Configuration space and BAR-0 registers of one function of the simulated
// X710 (register map in x710_regs.h).
#include "sim/machine.h"
#include "sim/models/x710/x710_controller.h"
#include "sim/models/x710/x710_regs.h"

namespace sim::x710 {

namespace {

constexpr int kMsixVectors = 129;
constexpr uint64_t kSrCtlLatencyUs = 1;
constexpr uint32_t kPfMask = 7;

}  // namespace

std::vector<BarRequest> Function::FamilyBars() {
  return {FixedBar(0, BarType::kMem64, kBar0Size), FixedBar(kMsixBar, BarType::kMem64, kMsixBarSize)};
}

// Each function has its own two control queues and SRCTL state, while firmware, resets, ports and
// flash belong to the controller and are shared. The register blocks keep pointers to the
// controller's parts, so the controller must outlive the function.
Function::Function(Controller *controller, const FunctionConfig &config, const std::vector<BarRequest> &bars,
                   uint32_t index, size_t function_count)
    : FunctionBase(controller, index, static_cast<uint8_t>(config.function & kPfMask), kRegisterSpace),
      controller_(controller),
      port_(config.function % kPortPresentCount),
      function_count_(function_count),
      config_(config, bars, kMsixVectors, index, function_count, AddToMac(config.mac, config.function), kMsixBar) {
  // The critical-error bit shows in the send length only on this family.
  const aq::RingPolicy policy{false};
  pf_queue_ = std::make_unique<aq::ControlQueue>(kPfSend, kPfReceive, index, &controller->firmware(),
                                                 &controller->faults(), controller->context(), policy);
  tools_queue_ = std::make_unique<aq::ControlQueue>(kToolsSend, kToolsReceive, index, &controller->firmware(),
                                                    &controller->faults(), controller->context(), policy);
  // The lambdas copy the raw pointer, which stays good because the unique_ptr members own the
  // queues as long as the function lives.
  for (aq::ControlQueue *q : {pf_queue_.get(), tools_queue_.get()})
    AddRegisters({[q](uint32_t offset, uint32_t *value) { return q->Read(offset, value); },
                  [q](uint32_t offset, uint32_t value, uint64_t now) { return q->Write(offset, value, now); },
                  [q](uint64_t now) { q->Advance(now); }, [q] { q->Reset(); }},
                 true);
  Resets *resets = &controller->resets();
  AddRegisters({[this, resets, index](uint32_t offset, uint32_t *value) {
                  return resets->Read(index, offset, controller_->now_us(), value);
                },
                [this, resets, index](uint32_t offset, uint32_t value, uint64_t now) {
                  // Software's reset writes are marked as refused while the firmware runs. The
                  // firmware's own writes come through FirmwareWriteRegister, which raises
                  // firmware_write_ for the time of the call.
                  const bool refused = !firmware_write_ && controller_->firmware().Running();
                  return resets->Write(index, offset, value, now, refused);
                },
                [controller](uint64_t now) { controller->CompleteResets(now); }});
  Ports *ports = &controller->ports();
  AddRegisters({[this, ports, index](uint32_t offset, uint32_t *value) {
                  // The index picks the function's own set of kept registers, and port_ the link
                  // whose state is shown.
                  return ports->Read(index, port_, offset, controller_->now_us(), value);
                },
                [ports, index, this](uint32_t offset, uint32_t value, uint64_t now) {
                  return ports->Write(index, port_, offset, value, now);
                }});
  AddRegisters({[this](uint32_t offset, uint32_t *value) { return ReadFixed(offset, value); },
                [this](uint32_t offset, uint32_t value, uint64_t) { return WriteFixed(offset, value); }});
}

uint32_t Function::ConfigRead(uint32_t offset, int width) {
  // A read of the configuration space itself changes nothing (the platform
  // reads the command register before every BAR access); one through the
  // register window is a register access.
  if (!CsrConfigWindow::Claims(offset, width)) return config_.Read(offset, width);
  return csr_.Read(offset, [this](uint32_t at) {
    aq::NoteAccessAfterTick noted(controller_);
    controller_->nvm();  // a register access is the first touch
    controller_->Tick();
    return ReadRegister(at);
  });
}

void Function::ConfigWrite(uint32_t offset, int width, uint32_t value) {
  // Stands before the window test, so plain configuration writes are noted too, unlike plain
  // reads.
  aq::NoteAccessAfterTick noted(controller_);
  if (!CsrConfigWindow::Claims(offset, width)) {
    config_.Write(offset, width, value);
    return;
  }
  csr_.Write(offset, value, [this](uint32_t at, uint32_t data) {
    controller_->nvm();  // a register access is the first touch
    controller_->Tick();
    WriteRegister(at, data);
  });
}

// Under this fault BAR 0 shows as an empty BarInfo, while the other BARs answer as usual.
BarInfo Function::Bar(int index) const {
  if (index == 0 && controller_->faults().Has(aq::FaultKind::kBar0Unmapped)) return BarInfo{};
  return config_.Bar(index);
}

// Takes the memory reads that go to the flash window in BAR 0 or to the MSI-X BAR; false means
// that the access is not answered here.
bool Function::OtherMemRead(int bar, uint64_t offset, int width, uint64_t *value) {
  if (bar == 0) {
    controller_->nvm();  // the window reads the flash: a first touch too
    return controller_->flash().WindowRead(offset, width, value);
  }
  // The whole access must fit: a 4-byte read can start at kMsixBarSize - 4 at the latest.
  if (bar != kMsixBar || offset + width > kMsixBarSize) return false;
  *value = 0;  // the MSI-X table is never used on the NVM road
  return true;
}

bool Function::OtherMemWrite(int bar, uint64_t offset, int width, uint64_t value) {
  if (bar != 0) return false;
  controller_->nvm();
  return controller_->flash().WindowWrite(offset, width, value, controller_->now_us());
}

// Only the flash exposure register can be preset. The value goes in as the strap and not through
// WriteBarControl, the path of a software write.
bool Function::ApplyPreset(uint32_t offset, uint32_t value) {
  if (offset != kRegFlashExposure) return false;
  controller_->flash().SetBarControlStrap(value);
  return true;
}

// WriteFixed also calls this to learn whether an offset is known, so a case added here makes its
// register accept writes as well.
bool Function::ReadFixed(uint32_t offset, uint32_t *value) {
  switch (offset) {
    case kRegPfNumber:
      *value = pf();
      return true;
    case kRegPortIndex:
      *value = port_;
      return true;
    case kRegNvmSize:
      *value = controller_->SrSizeCode() << kNvmSizeShift;
      return true;
    // The two bytes of the part ID are answered swapped: an ID of 0x1234 would read as 0x3412.
    case kRegFlashId:
      *value = ((kFlashPartId >> 8) & 0xFF) | ((kFlashPartId & 0xFF) << 8);
      return true;
    case kRegFlashAccess:
      *value = controller_->flash().ReadAccess(controller_->now_us());
      return true;
    case kRegFlashCommand:
      *value = controller_->flash().ReadProgram(controller_->now_us());
      return true;
    case kRegFlashData:
      *value = controller_->flash().ReadData();
      return true;
    case kRegSrCtl:
      *value = srctl_;
      return true;
    case kRegSrData:
      *value = srdata_;
      return true;
    case kRegFwDebug:
      *value = fw_debug_;
      return true;
    case kRegTimer:
      *value = static_cast<uint32_t>(controller_->now_us());
      return true;
    case kRegToolsPf:
      *value = tools_pf_;
      return true;
    case kRegMaxFrame:
      *value = kMaxFrameValue;
      return true;
    case kRegDeviceStatus:
      *value = kDeviceStatusValue;
      return true;
    case kRegFlashExposure:
      *value = controller_->flash().ReadBarControl();
      return true;
    // The first queue is in the low bits and the last one from bit 16 up. If a PF had 128 queues,
    // PF 1 would show 128 and 255.
    case kRegQueueAllocation:
      *value = kQueueAllocationValid | ((pf() * kQueuesPerPf + kQueuesPerPf - 1) << 16) | (pf() * kQueuesPerPf);
      return true;
    case kRegInterruptCounts:
      *value = kInterruptCountsValue;
      return true;
    case kRegPfNumberExtension:
      *value = 0;
      return true;
    default:
      break;
  }
  // Zero stands for a port that is there: with two functions, the first two registers read 0 and
  // the rest 1.
  if (offset >= kRegPortPresentBase && offset < kRegPortPresentBase + 4 * kPortPresentCount && offset % 4 == 0) {
    *value = (offset - kRegPortPresentBase) / 4 < function_count_ ? 0 : 1;
    return true;
  }
  return false;
}

// Only records the access; CompleteSrCtl carries it out when Advance finds it due, 1 us later. The
// data register must therefore hold the word to write by then, not by the time of this write.
void Function::WriteSrCtl(uint32_t value) {
  if (!(value & kSrCtlStart)) {
    // Without the start bit the done bit keeps its state, whatever the written value has in its
    // place.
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
    case kRegSrCtl:
      WriteSrCtl(value);
      return true;
    case kRegSrData:
      // Only the low half can be written; the upper half holds the last word read.
      srdata_ = (srdata_ & 0xFFFF0000u) | (value & 0xFFFF);
      return true;
    case kRegFwDebug:
      fw_debug_ = value & ~1u;
      return true;  // bit 0 tells the firmware build
    case kRegToolsPf:
      tools_pf_ = value;
      return true;
    case kRegFlashAccess:
      controller_->flash().WriteAccess(value, controller_->now_us());
      return true;
    case kRegFlashCommand:
      controller_->flash().WriteProgram(value, controller_->now_us());
      return true;
    case kRegFlashData:
      controller_->flash().WriteData(value);
      return true;
    case kRegFlashExposure:
      controller_->flash().WriteBarControl(value);
      return true;
    default:
      break;
  }
  uint32_t ignored;
  // Known registers accept writes; reset triggers clear themselves at once.
  return ReadFixed(offset, &ignored);
}

// Called after the queue resets in ResetQueues and Reset, so that the fault's foreign ring is what
// stands when they end.
void Function::TakeToolsQueueForeign() { tools_queue_->SetForeign(kForeignRingBase, kForeignRingLen); }

// Writes a register on the firmware's behalf. The flag is up only during the call, as the reset
// block looks at it while the write runs.
void Function::FirmwareWriteRegister(uint32_t offset, uint32_t value) {
  firmware_write_ = true;
  WriteRegister(offset, value);
  firmware_write_ = false;
}

// Resets the two queues alone; the SRCTL, tools and debug registers keep their values, unlike in
// Reset.
void Function::ResetQueues() {
  pf_queue_->Reset();
  tools_queue_->Reset();
  if (controller_->faults().Has(aq::FaultKind::kForeignToolsQueue)) TakeToolsQueueForeign();
}

// A started shadow-RAM access completes. While the firmware runs, the shadow
// RAM is its own and a write is refused. Without a firmware (a blank NVM) a
// write changes the shadow RAM only: nothing maintains it, so the word is
// lost at the next power-on unless the flash was programmed to hold it.
void Function::CompleteSrCtl() {
  aq::NvmStore &nvm = controller_->nvm();
  ControllerStats *stats = controller_->context().stats;
  const uint32_t address = (srctl_ >> kSrCtlAddressShift) & kSrCtlAddressMask;
  // The limit is the size this NVM reports. Outside it a read answers 0xFFFF and a write is only
  // counted.
  if (address >= controller_->SrWords()) {
    // Not a word of the shadow RAM this NVM reports.
    if (!(srctl_ & kSrCtlWrite)) srdata_ = (0xFFFFu << kSrDataReadShift) | (srdata_ & 0xFFFF);
    ++stats->extra["srctl_outside"];
  } else if (!(srctl_ & kSrCtlWrite)) {
    // The word goes above the low 16 bits, which keep what software last wrote there.
    srdata_ = (static_cast<uint32_t>(nvm.Word(address)) << kSrDataReadShift) | (srdata_ & 0xFFFF);
    ++stats->nvm_words_read;
    ++stats->extra["srctl_reads"];
  } else if (controller_->firmware().Running()) {
    ++stats->extra["srctl_writes_refused"];
  } else if (controller_->faults().CountWordWrite()) {
    // Reached only if CountWordWrite lets the write through; otherwise the word is lost without a
    // sign to software. The low half of the data register is the word to write.
    const uint16_t word = static_cast<uint16_t>(srdata_);
    nvm.SetWord(address, word);
    ++stats->nvm_words_written;
    ++stats->extra["srctl_writes"];
  }
  // Each path ends here, refused and lost writes included, so software that polls the done bit
  // does not wait for ever. To learn whether a write took effect it has to read the word back.
  srctl_ = (srctl_ & ~kSrCtlStart) | kSrCtlDone;
  srctl_busy_ = false;
}

void Function::Advance(uint64_t now_us) {
  // Reads and writes of the shadow RAM take effect here, before the base class advances.
  if (srctl_busy_ && now_us >= srctl_due_us_) CompleteSrCtl();
  FunctionBase::Advance(now_us);
}

void Function::Reset() {
  FunctionBase::Reset();
  // At rest the done bit is set, so software that waits for it before its first access goes
  // straight on.
  srctl_ = kSrCtlDone;
  srdata_ = 0;
  // Drops an access that was started but not completed; its word is neither read nor written.
  srctl_busy_ = false;
  tools_pf_ = 0;
  fw_debug_ = 0;
  csr_ = CsrConfigWindow{};
  if (controller_->faults().Has(aq::FaultKind::kForeignToolsQueue)) TakeToolsQueueForeign();
}

}  // namespace sim::x710
