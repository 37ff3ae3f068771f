// Configuration space and BAR-0 registers of one function of the simulated
// E810 (register map in e810_regs.h).
#include "sim/machine.h"
#include "sim/models/e810_controller.h"
#include "sim/models/e810_regs.h"

namespace sim::e810 {

namespace {

constexpr uint16_t kVendor = 0x8086;
constexpr uint32_t kCommandWritable = 0x0547;  // I/O, memory, bus master, parity, SERR, INTx disable
constexpr uint8_t kCapPm = 0x40, kCapPcie = 0x70;
constexpr uint32_t kBar0Flags = 0x0C;  // memory, 64-bit, prefetchable
constexpr uint32_t kPortRegisters = 8;

// Decides how the Tools queue is reached. The listed device IDs use CSRs whatever their revision;
// for other IDs revision 0 does not and revision 1 or higher does.
bool CsrTransport(const FunctionConfig &config) {
  const uint16_t id = config.device_id;
  // These parts keep the Tools queue in CSRs at any revision.
  if ((id >= 0x124C && id <= 0x124F) || id == 0x151D) return true;
  return config.revision >= 1;
}

}  // namespace

// Builds one control queue per entry of kQueueRegs and then the CSR mailbox, all wired to the
// controller's shared firmware and fault state. The controller pointer is kept and used on every
// register access, so the controller must outlive its functions.
Function::Function(Controller *controller, const FunctionConfig &config, uint32_t index, size_t function_count)
    : controller_(controller), index_(index), pf_(static_cast<uint8_t>(config.function & 7)) {
  for (const QueueRegs &regs : kQueueRegs)
    queues_.push_back(std::make_unique<aq::ControlQueue>(regs.send, regs.receive, index, &controller->firmware(),
                                                         &controller->faults(), controller->context()));
  csr_ = std::make_unique<CsrMailbox>(CsrTransport(config), index, &controller->firmware(), &controller->faults());
  InitConfigSpace(config, function_count);
}

// Fills the configuration bytes in little-endian order. The BAR dwords are left out because
// ConfigRead builds them from bar0_low_ and bar0_high_.
void Function::InitConfigSpace(const FunctionConfig &config, size_t function_count) {
  auto put16 = [this](uint32_t at, uint16_t v) {
    config_[at] = static_cast<uint8_t>(v);
    config_[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  put16(0x00, config.vendor ? config.vendor : kVendor);
  put16(0x02, config.device_id);
  put16(0x06, 0x0010);  // capability list
  config_[0x08] = config.revision;
  config_[0x09] = static_cast<uint8_t>(config.class_code);
  config_[0x0A] = static_cast<uint8_t>(config.class_code >> 8);
  config_[0x0B] = static_cast<uint8_t>(config.class_code >> 16);
  // Bit 7 of the header type tells enumeration software to probe the other function numbers too.
  config_[0x0E] = function_count > 1 ? 0x80 : 0x00;
  put16(0x2C, config.subsystem_vendor);
  put16(0x2E, config.subsystem);
  // Starts the capability chain: 0x34 points to power management at 0x40, whose next pointer leads
  // to PCI Express at 0x70, where a next pointer of 0 ends the list. The capability bit in the
  // status register has to be set for software to follow it.
  config_[0x34] = kCapPm;
  config_[0x3D] = 1;  // INTA
  config_[kCapPm] = 0x01;
  config_[kCapPm + 1] = kCapPcie;
  put16(kCapPm + 2, 0x0003);
  config_[kCapPcie] = 0x10;
  config_[kCapPcie + 1] = 0x00;
  put16(kCapPcie + 2, 0x0002);  // version 2, endpoint
}

// Assembles the whole aligned dword and then cuts out the requested bytes. A 2-byte read at 0x02
// loads dword 0, shifts it by 16 and masks with 0xFFFF, which yields the device ID. Reads outside
// the space return all ones.
uint32_t Function::ConfigRead(uint32_t offset, int width) {
  if (offset >= config_.size() || offset + width > config_.size()) return ~0u;
  uint32_t dword = 0;
  const uint32_t aligned = offset & ~3u;
  if (aligned == 0x10) {
    dword = bar0_low_ | kBar0Flags;
  } else if (aligned == 0x14) {
    dword = bar0_high_;
  } else {
    for (int i = 0; i < 4; ++i) dword |= static_cast<uint32_t>(config_[aligned + i]) << (8 * i);
  }
  const uint32_t shift = 8 * (offset & 3);
  // A 4-byte access needs its own case, because shifting a 32-bit value by 32 is undefined.
  const uint32_t mask = width >= 4 ? ~0u : ((1u << (8 * width)) - 1);
  return (dword >> shift) & mask;
}

void Function::ConfigWrite(uint32_t offset, int width, uint32_t value) {
  if (offset >= config_.size() || offset + width > config_.size()) return;
  const uint32_t aligned = offset & ~3u;
  // Narrow writes are merged into the current dword, so the cases below can treat every write as a
  // full one and bytes outside the access keep their value.
  uint32_t old = ConfigRead(aligned, 4);
  const uint32_t shift = 8 * (offset & 3);
  const uint32_t mask = (width >= 4 ? ~0u : ((1u << (8 * width)) - 1)) << shift;
  const uint32_t dword = (old & ~mask) | ((value << shift) & mask);
  switch (aligned) {
    case 0x04: {
      const uint32_t current = config_[0x04] | (config_[0x05] << 8);
      // Takes only the writable bits from the new value and the rest from the current one. Writing
      // 0xFFFF to a command register of 0 leaves 0x0547.
      const uint16_t command = static_cast<uint16_t>((dword & kCommandWritable) | (current & ~kCommandWritable));
      config_[0x04] = static_cast<uint8_t>(command);
      config_[0x05] = static_cast<uint8_t>(command >> 8);
      break;  // the status half is read-only here
    }
    case 0x0C: config_[0x0C] = static_cast<uint8_t>(dword); break;  // cache line size
    // Drops the address bits below the BAR size and the flag bits, which ConfigRead adds back.
    // This makes BAR sizing work: after all ones are written, the read-back shows zeros below the
    // size.
    case 0x10: bar0_low_ = dword & ~static_cast<uint32_t>(kBar0Size - 1) & ~0xFu; break;
    case 0x14: bar0_high_ = dword; break;
    case 0x3C: config_[0x3C] = static_cast<uint8_t>(dword); break;  // interrupt line
    default: break;  // everything else is read-only
  }
}

// Only index 0 is described. The BAR is 64 bits wide, so index 1 is its upper half and gets a
// default BarInfo like any other index.
BarInfo Function::Bar(int index) const {
  BarInfo info;
  if (index != 0) return info;
  info.present = true;
  info.is64 = true;
  info.size = kBar0Size;
  info.base = (static_cast<uint64_t>(bar0_high_) << 32) | bar0_low_;
  return info;
}

// Splits a BAR-0 access into dword register reads. The NVM is touched and the controller ticked
// before the lookup, so the register is read after that work has run. An 8-byte read takes the low
// dword first, and anything outside BAR 0 returns all ones.
uint64_t Function::MemRead(int bar, uint64_t offset, int width) {
  if (bar != 0 || offset + width > kBar0Size) return ~0ull;
  controller_->nvm();  // a register access is the first touch
  controller_->Tick();
  const uint32_t aligned = static_cast<uint32_t>(offset & ~3ull);
  if (width == 8) {
    const uint64_t lo = ReadRegister(aligned), hi = ReadRegister(aligned + 4);
    return lo | (hi << 32);
  }
  const uint32_t dword = ReadRegister(aligned);
  const uint32_t shift = 8 * static_cast<uint32_t>(offset & 3);
  return width >= 4 ? dword : (dword >> shift) & ((1u << (8 * width)) - 1);
}

void Function::MemWrite(int bar, uint64_t offset, int width, uint64_t value) {
  if (bar != 0 || offset + width > kBar0Size) return;
  controller_->nvm();  // a register access is the first touch
  controller_->Tick();
  const uint32_t aligned = static_cast<uint32_t>(offset & ~3ull);
  if (width == 8) {
    // The low dword is written first, so a register pair sees its halves in ascending order.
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
  // This read is a normal register access. A narrow write to an unknown register therefore counts
  // as both an unknown read and an unknown write.
  const uint32_t old = ReadRegister(aligned);
  WriteRegister(aligned, (old & ~mask) | ((static_cast<uint32_t>(value) << shift) & mask));
}

// The first source that knows the offset wins: control queues, presets, CSR mailbox, fixed
// registers. A preset can thus override a fixed register but not one that a control queue answers.
// Unknown offsets read 0 and are recorded.
uint32_t Function::ReadRegister(uint32_t offset) {
  ControllerStats *stats = controller_->context().stats;
  uint32_t value = 0;
  for (const auto &q : queues_)
    if (q->Read(offset, &value)) return value;
  if (auto it = presets_.find(offset); it != presets_.end()) return it->second;
  if (csr_->Read(offset, &value)) return value;
  if (ReadFixed(offset, &value)) return value;
  ++stats->extra["unknown_register_reads"];
  unknown_reads_.insert(offset);
  return 0;
}

void Function::WriteRegister(uint32_t offset, uint32_t value) {
  ControllerStats *stats = controller_->context().stats;
  // Counted before the dispatch, so writes that nothing accepts are included. Presets are not
  // consulted here; a preset offset still reads its preset value after a write.
  ++write_counts_[offset];
  const uint64_t now = controller_->now_us();
  for (const auto &q : queues_)
    if (q->Write(offset, value, now)) return;
  if (csr_->Write(offset, value, now)) return;
  if (WriteFixed(offset, value)) return;
  ++stats->extra["unknown_register_writes"];
  unknown_writes_.insert(offset);
}

// Supplies registers whose value is constant or derived from the current state. Its return value
// also tells WriteFixed which offsets are known, so a case added here makes the register accept
// writes as well.
bool Function::ReadFixed(uint32_t offset, uint32_t *value) const {
  NvmStore &nvm = controller_->nvm();
  switch (offset) {
    case kRegPfNumber: *value = pf_; return true;
    case kRegFlashStatus:
      *value = kFlashStatusPresent | (kFlashSizeCode32K << kFlashStatusSizeShift) | kFlashStatusSrReady |
               (nvm.ActiveBankOffset() == kBank1Offset ? kFlashStatusBank1Valid : 0);
      return true;
    case kRegFlashAccess: *value = kFlashAccessNotBlank; return true;
    case kRegResetDone: *value = kResetDoneAll; return true;
    case kRegSidebandEnable: *value = sideband_enable_; return true;
    case kRegFwDebug:
    case kRegFlashExposure:
    case kRegFwState:
    case kRegFwMode:
    case kRegSwitchRevision:
    case kRegResetDelay:
    case kRegResetInProgress:
    case kRegPfReset:
    case kRegGlobalReset:
    case kRegPortConfig:
    case kRegSchedClock: *value = 0; return true;
    default: break;
  }
  // Each of the eight port-number registers reads back its own index: base + 12 gives 3.
  if (offset >= kRegPortNumberBase && offset < kRegPortNumberBase + 4 * kPortRegisters && offset % 4 == 0) {
    *value = (offset - kRegPortNumberBase) / 4;
    return true;
  }
  return false;
}

bool Function::WriteFixed(uint32_t offset, uint32_t value) {
  uint32_t ignored;
  if (offset == kRegSidebandEnable) {
    sideband_enable_ = value;
    return true;
  }
  // Known registers accept writes; the reset triggers clear themselves at once
  // (a reset of this model changes nothing the NVM tools can see).
  return ReadFixed(offset, &ignored);
}

// Applies the presets one by one, so those ahead of a bad entry stay in force when this returns
// false.
bool Function::PresetRegisters(const nlohmann::json &presets, std::string *error) {
  if (!presets.is_object()) {
    if (error) *error = "\"registers\" must be an object of offset: value";
    return false;
  }
  for (auto it = presets.begin(); it != presets.end(); ++it) {
    uint64_t offset = 0, value = 0;
    // JSON object keys are strings, so the key is wrapped in a JSON value to go through the same
    // number parser as the value.
    if (!JsonToNumber(nlohmann::json(it.key()), &offset) || !JsonToNumber(it.value(), &value) ||
        offset >= kBar0Size || value > 0xFFFFFFFFull) {
      if (error) *error = "bad register preset \"" + it.key() + "\"";
      return false;
    }
    const uint32_t at = static_cast<uint32_t>(offset);
    // The 32 bytes from kCsrCommand go to the mailbox itself. As an ordinary preset they would
    // hide the mailbox's live state, because ReadRegister looks at presets first.
    if (at >= kCsrCommand && at < kCsrCommand + 32) {
      csr_->Write(at, static_cast<uint32_t>(value), 0);  // e.g. another agent's claim word
    } else {
      presets_[at] = static_cast<uint32_t>(value);
    }
  }
  return true;
}

// Passes the current time to every control queue and to the mailbox, the parts of a function whose
// writes also carry a time.
void Function::Advance(uint64_t now_us) {
  for (const auto &q : queues_) q->Advance(now_us);
  csr_->Advance(now_us);
}

// Puts the queues, the mailbox and the sideband enable back to their start state. Configuration
// space, BAR address, presets and access records are kept.
void Function::Reset() {
  for (const auto &q : queues_) q->Reset();
  csr_->Reset();
  sideband_enable_ = 0xFF;
}

// Counts are kept per aligned dword. A narrow write at 0x102 counts under 0x100, and an 8-byte
// write counts once under each of its two dwords. Mailbox presets bypass the counter.
uint64_t Function::WriteCount(uint32_t offset) const {
  auto it = write_counts_.find(offset);
  return it == write_counts_.end() ? 0 : it->second;
}

}  // namespace sim::e810
