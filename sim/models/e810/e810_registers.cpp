// Configuration space and BAR-0 registers of one function of the simulated
// E810 (register map in e810_regs.h).
#include "sim/machine.h"
#include "sim/models/e810/e810_controller.h"
#include "sim/models/e810/e810_regs.h"

namespace sim::e810 {

namespace {

constexpr uint16_t kVendor = 0x8086;
constexpr uint32_t kCommandWritable = 0x0547;  // I/O, memory, bus master, parity, SERR, INTx disable
constexpr uint8_t kCapPm = 0x40, kCapPcie = 0x70;
constexpr uint32_t kPortRegisters = 8;

// The listed device ids return true even at revision 0; other ids need revision 1 or higher.
bool CsrTransport(const FunctionConfig &config) {
  const uint16_t id = config.device_id;
  // These parts keep the Tools queue in CSRs at any revision.
  if ((id >= 0x124C && id <= 0x124F) || id == 0x151D) return true;
  return config.revision >= 1;
}

}  // namespace

std::vector<BarRequest> Function::FamilyBars() {
  BarRequest bar0 = FixedBar(0, BarType::kMem64, kBar0Size);
  bar0.prefetchable = true;
  return {bar0};
}

// Builds the function's register map from groups of read, write, tick and reset handlers. A read
// or write handler returns false for an offset that is not its own, so a new group must do the
// same to leave the others reachable.
Function::Function(Controller *controller, const FunctionConfig &config, const std::vector<BarRequest> &bars,
                   uint32_t index, size_t function_count)
    : FunctionBase(controller, index, static_cast<uint8_t>(config.function & 7), kFlashWindow),
      controller_(controller),
      bar_registers_(config, bars, 0, index, function_count, std::string()) {
  for (const QueueRegs &regs : kQueueRegs) {
    queues_.push_back(std::make_unique<aq::ControlQueue>(regs.send, regs.receive, index, &controller->firmware(),
                                                         &controller->faults(), controller->context()));
    // The handlers keep this raw pointer. It stays valid while queues_ grows, because the vector
    // moves the unique_ptr and not the queue it owns.
    aq::ControlQueue *q = queues_.back().get();
    AddRegisters({[q](uint32_t offset, uint32_t *value) { return q->Read(offset, value); },
                  [q](uint32_t offset, uint32_t value, uint64_t now) { return q->Write(offset, value, now); }, nullptr,
                  [q] { q->Reset(); }},
                 true);
  }
  // The queues advance in their order; a firmware that does not run answers
  // on none of them, which one look tells (every register access ticks them).
  AddRegisters({nullptr, nullptr,
                [this, controller](uint64_t now) {
                  if (!controller->firmware().Running()) return;
                  for (const auto &q : queues_) q->Advance(now);
                }},
               true);
  csr_ = std::make_unique<CsrMailbox>(CsrTransport(config), index, &controller->firmware(), &controller->faults());
  CsrMailbox *csr = csr_.get();
  ResetUnit *running_resets = &controller->resets();
  AddRegisters({[csr, running_resets, controller](uint32_t offset, uint32_t *value) {
                  // The mailbox is down while a controller-wide reset runs.
                  if (offset == kCsrEnable && running_resets->ControllerResetRunning(controller->now_us())) {
                    *value = 0;
                    return true;
                  }
                  // Only kCsrEnable is masked during a reset; the other mailbox offsets still read
                  // through, and writes are passed on.
                  return csr->Read(offset, value);
                },
                [csr](uint32_t offset, uint32_t value, uint64_t now) { return csr->Write(offset, value, now); },
                [csr](uint64_t now) { csr->Advance(now); }, [csr] { csr->Reset(); }});
  // The controller works on the loaded flash: touching it loads the NVM.
  FlashController *flash = &controller->flash_controller();
  // Tested before nvm() is called, so that an access to an unrelated register does not load the
  // flash image.
  auto flash_register = [](uint32_t offset) { return offset >= kRegFlashCtl && offset < kRegFlashReadWindow + 64; };
  AddRegisters({[flash, controller, flash_register](uint32_t offset, uint32_t *value) {
                  if (!flash_register(offset)) return false;
                  controller->nvm();
                  return flash->Read(offset, value);
                },
                [flash, controller, flash_register](uint32_t offset, uint32_t value, uint64_t) {
                  if (!flash_register(offset)) return false;
                  controller->nvm();
                  return flash->Write(offset, value);
                }});
  SpiLines *lines = &controller->spi_lines();
  AddRegisters({[lines, controller](uint32_t offset, uint32_t *value) {
                  // Same order as for the flash registers: the offset is checked first, then the
                  // NVM is loaded, then the lines are used.
                  if (offset != kRegSpiPins) return false;
                  controller->nvm();
                  return lines->Read(offset, value);
                },
                [lines, controller](uint32_t offset, uint32_t value, uint64_t) {
                  if (offset != kRegSpiPins) return false;
                  controller->nvm();
                  return lines->Write(offset, value);
                }});
  ResetUnit *resets = &controller->resets();
  const uint32_t function = index;
  AddRegisters({[resets, controller, function](uint32_t offset, uint32_t *value) {
                  return resets->Read(function, offset, controller->now_us(), value);
                },
                [resets, function](uint32_t offset, uint32_t value, uint64_t now) {
                  return resets->Write(function, offset, value, now);
                },
                [controller](uint64_t now) { controller->CompleteResets(now); }});
  // Two numbers go in: pf() selects the range of queues reported as allocated, while index is
  // matched against the function that owns a transmit queue. The Wiring values are positional and
  // must follow the order of the struct's fields.
  queue_registers_ = std::make_unique<QueueRegisters>(
      pf(), QueueRegisters::Wiring{index, &controller->scheduler(), &controller->link(), controller->context().iommu,
                                   controller->context().stats});
  QueueRegisters *data_path = queue_registers_.get();
  // No tick handler is needed, since a doorbell write does its whole transfer before it returns.
  AddRegisters({[data_path](uint32_t offset, uint32_t *value) { return data_path->Read(offset, value); },
                [data_path](uint32_t offset, uint32_t value, uint64_t) { return data_path->Write(offset, value); },
                nullptr, [data_path] { data_path->Reset(); }});
  LinkFirmware *link = &controller->link();
  AddRegisters({[link, function](uint32_t offset, uint32_t *value) {
                  if (offset != kRegLinkStatus) return false;
                  *value = link->LinkRegister(function);
                  return true;
                },
                [](uint32_t offset, uint32_t, uint64_t) { return offset == kRegLinkStatus; }});
  AddRegisters({[this](uint32_t offset, uint32_t *value) { return ReadFixed(offset, value); },
                [this](uint32_t offset, uint32_t value, uint64_t) { return WriteFixed(offset, value); }});
  InitConfigSpace(config, function_count);
}

// Fills the configuration bytes in little-endian order. The BAR dwords are left out because
// bar_registers_ holds them.
void Function::InitConfigSpace(const FunctionConfig &config, size_t function_count) {
  auto put16 = [this](uint32_t at, uint16_t v) {
    config_[at] = static_cast<uint8_t>(v);
    config_[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  // A configured vendor of 0 falls back to kVendor.
  put16(0x00, config.vendor ? config.vendor : kVendor);
  put16(0x02, config.device_id);
  put16(0x06, 0x0010);  // capability list
  config_[0x08] = config.revision;
  // The 24-bit class code is stored low byte first: 0x020000 puts 0x02 at offset 0x0B.
  config_[0x09] = static_cast<uint8_t>(config.class_code);
  config_[0x0A] = static_cast<uint8_t>(config.class_code >> 8);
  config_[0x0B] = static_cast<uint8_t>(config.class_code >> 16);
  // Bit 7 marks a multi-function device; without it a host normally probes function 0 alone.
  config_[0x0E] = function_count > 1 ? 0x80 : 0x00;
  put16(0x2C, config.subsystem_vendor);
  put16(0x2E, config.subsystem);
  // Head of the capability chain: 0x34 points to power management at 0x40, which points to PCI
  // Express at 0x70, whose next pointer of 0 ends it. The status bit set above tells software that
  // the chain exists.
  config_[0x34] = kCapPm;
  config_[0x3D] = 1;  // INTA
  config_[kCapPm] = 0x01;
  config_[kCapPm + 1] = kCapPcie;
  put16(kCapPm + 2, 0x0003);
  config_[kCapPcie] = 0x10;
  config_[kCapPcie + 1] = 0x00;
  put16(kCapPcie + 2, 0x0002);  // version 2, endpoint
}

// Out-of-range reads give all ones, as an absent PCI device does. The offset is also tested alone,
// because offset + width can wrap: 0xFFFFFFFF plus 4 is 3.
uint32_t Function::ConfigRead(uint32_t offset, int width) {
  // Reading the configuration space changes nothing: not an access a tick
  // must see (the platform reads the command register before every BAR
  // access).
  if (offset >= config_.size() || offset + width > config_.size()) return ~0u;
  uint32_t dword = 0;
  const uint32_t aligned = offset & ~3u;
  if (aligned >= 0x10 && aligned < 0x28) {
    dword = bar_registers_.Read(aligned, 4);
  } else {
    for (int i = 0; i < 4; ++i) dword |= static_cast<uint32_t>(config_[aligned + i]) << (8 * i);
  }
  // Narrow reads are cut from the aligned dword: offset 0x06 with width 2 shifts dword 0x04 right
  // by 16 and keeps 16 bits, which is the status word.
  const uint32_t shift = 8 * (offset & 3);
  // Width 4 has its own case because shifting a 32-bit value by 32 is undefined.
  const uint32_t mask = width >= 4 ? ~0u : ((1u << (8 * width)) - 1);
  return (dword >> shift) & mask;
}

void Function::ConfigWrite(uint32_t offset, int width, uint32_t value) {
  aq::NoteAccessAfterTick noted(controller_);
  if (offset >= config_.size() || offset + width > config_.size()) return;
  const uint32_t aligned = offset & ~3u;
  // A narrow write is merged into the current dword so that its neighbours keep their values: byte
  // 0x06 written at offset 0x04 over 0x00100000 gives 0x00100006.
  uint32_t old = ConfigRead(aligned, 4);
  const uint32_t shift = 8 * (offset & 3);
  const uint32_t mask = (width >= 4 ? ~0u : ((1u << (8 * width)) - 1)) << shift;
  const uint32_t dword = (old & ~mask) | ((value << shift) & mask);
  switch (aligned) {
    case 0x04: {
      const uint32_t current = config_[0x04] | (config_[0x05] << 8);
      // Bits outside the mask keep their current value, so writing 0xFFFF over 0 leaves 0x0547.
      const uint16_t command = static_cast<uint16_t>((dword & kCommandWritable) | (current & ~kCommandWritable));
      config_[0x04] = static_cast<uint8_t>(command);
      config_[0x05] = static_cast<uint8_t>(command >> 8);
      break;  // the status half is read-only here
    }
    case 0x0C:
      config_[0x0C] = static_cast<uint8_t>(dword);
      break;  // cache line size
    case 0x10:
    case 0x14:
    case 0x18:
    case 0x1C:
    case 0x20:
    case 0x24:
      // The BAR registers receive the merged dword, so a byte write reaches them as a full 4-byte
      // one.
      bar_registers_.Write(aligned, 4, dword);
      break;
    case 0x3C:
      config_[0x3C] = static_cast<uint8_t>(dword);
      break;  // interrupt line
    default:
      break;  // everything else is read-only
  }
}

// A BAR is where software last placed it.
BarInfo Function::Bar(int index) const {
  BarInfo info = bar_registers_.Bar(index);
  // An address of 0 counts as not placed, and the base reported by bar_registers_ then stands.
  if (info.present && bar_registers_.BarAddress(index) != 0) info.base = bar_registers_.BarAddress(index);
  return info;
}

// Answers registers whose value is constant or derived from controller state at the time of the
// read. It returns false for unknown offsets, which WriteFixed relies on to tell known registers
// from others.
bool Function::ReadFixed(uint32_t offset, uint32_t *value) const {
  NvmStore &nvm = controller_->nvm();
  switch (offset) {
    case kRegPfNumber:
      *value = pf();
      return true;
    // Put together on each read, so the bank bit follows the shadow-RAM bank that is active at
    // that moment.
    case kRegFlashStatus:
      *value = kFlashStatusPresent | (kFlashSizeCode32K << kFlashStatusSizeShift) | kFlashStatusSrReady |
               (nvm.ActiveBankOffset() == kBank1Offset ? kFlashStatusBank1Valid : 0);
      return true;
    case kRegFlashAccess:
      *value = controller_->flash_controller().blank() ? 0 : kFlashAccessNotBlank;
      return true;
    case kRegSidebandEnable:
      *value = sideband_enable_;
      return true;
    case kRegFlashExposure:
      *value = controller_->flash_exposed() ? kFlashExposed : 0;
      return true;
    // These are claimed with the value 0, so reading them is not treated as an unknown offset.
    case kRegFwDebug:
    case kRegFwState:
    case kRegFwMode:
    case kRegSwitchRevision:
    case kRegPortConfig:
    case kRegSchedClock:
      *value = 0;
      return true;
    default:
      break;
  }
  // Each of the eight registers reads as its own index: the one at base + 12 gives 3. Unaligned
  // offsets are refused.
  if (offset >= kRegPortNumberBase && offset < kRegPortNumberBase + 4 * kPortRegisters && offset % 4 == 0) {
    *value = (offset - kRegPortNumberBase) / 4;
    return true;
  }
  return false;
}

// Serves the part of BAR 0 from kFlashWindow upwards, and only while the flash is exposed. The
// lower bound is checked before the subtraction, which would otherwise wrap. The buffer limits
// width to 8 bytes.
bool Function::OtherMemRead(int bar, uint64_t offset, int width, uint64_t *value) {
  if (bar != 0 || offset < kFlashWindow || !controller_->flash_exposed()) return false;
  uint8_t bytes[8] = {};
  if (!controller_->nvm().ReadFlash(static_cast<uint32_t>(offset - kFlashWindow), width, bytes)) return false;
  *value = 0;
  // Starts at the highest byte so that the first flash byte ends up lowest: EF BE reads as 0xBEEF.
  for (int i = width - 1; i >= 0; --i) *value = (*value << 8) | bytes[i];
  return true;
}

// Only the sideband enable keeps what is written. For other offsets ReadFixed decides whether the
// register is known, and the written value is dropped.
bool Function::WriteFixed(uint32_t offset, uint32_t value) {
  uint32_t ignored;
  if (offset == kRegSidebandEnable) {
    sideband_enable_ = value;
    return true;
  }
  // Known registers accept writes.
  return ReadFixed(offset, &ignored);
}

// Takes offsets in the 32 bytes from kCsrCommand and refuses others. The value goes through the
// mailbox's normal write path at time 0, so it has the effects of a driver's write.
bool Function::ApplyPreset(uint32_t offset, uint32_t value) {
  if (offset < kCsrCommand || offset >= kCsrCommand + 32) return false;
  csr_->Write(offset, value, 0);  // e.g. another agent's claim word
  return true;
}

void Function::Reset() {
  FunctionBase::Reset();
  // Restored here because the handlers for the fixed registers were added without a reset handler.
  sideband_enable_ = 0xFF;
}

}  // namespace sim::e810
