/*
 * Simulates the sideband bus: a control write latches a register and device and starts the busy
 * time, and a later data access acts on that latched target. Registers live in a sparse map where
 * an unset one reads 0. Data writes start the busy time again; data reads do not.
 */
#include "sim/models/tengig/tengig_sideband.h"

namespace sim::tengig {

namespace {

constexpr uint32_t kBusy = 1u << 31;
constexpr uint32_t kAddressMask = 0xFFFF;
constexpr uint32_t kDeviceShift = 28;
constexpr uint32_t kErrorResponse = 1u << 18;
constexpr uint32_t kErrorCode = 0x5Au << 20;
// Registers whose bit 31 restarts autonegotiation (port 0 form; port 1 adds
// 0x4000).
constexpr uint32_t kRestartRegisters[] = {0x420C, 0x5054};
constexpr uint32_t kPortStride = 0x4000;
constexpr uint32_t kRestart = 1u << 31;

}  // namespace

void Sideband::PowerOn() {
  regs_.clear();
  ctl_ = 0;
  busy_until_ = 0;
  error_ = false;
}

uint32_t Sideband::Get(uint32_t device, uint32_t reg) const {
  auto it = regs_.find({device, reg});
  return it == regs_.end() ? 0 : it->second;
}

void Sideband::Set(uint32_t device, uint32_t reg, uint32_t value) {
  // The restart bit is counted and cleared before the store, so it does not read back.
  if (device == 0 && (value & kRestart)) {
    for (uint32_t r : kRestartRegisters) {
      if (reg == r || reg == r + kPortStride) {
        value &= ~kRestart;
        ++stats_->extra["sideband_an_restarts"];
      }
    }
  }
  regs_[{device, reg}] = value;
}

void Sideband::Start() {
  busy_until_ = now() + kLatencyUs;
  // Sampled once per access, so the error response stays until the next access or power-on.
  error_ = faults_->Has("sideband-error");
}

bool Sideband::Read(uint32_t offset, uint32_t *value) {
  if (offset == kRegCtl) {
    bool busy = now() < busy_until_;
    // busy_until_ is 0 until a first access, so a hang shows only after one has started.
    if (!busy && busy_until_ && faults_->Hangs(kRegCtl)) busy = true;
    *value = (ctl_ & ~kBusy) | (busy ? kBusy : 0) | (error_ ? kErrorResponse | kErrorCode : 0);
    return true;
  }
  if (offset == kRegData) {
    *value = Get(ctl_ >> kDeviceShift & 0x7, ctl_ & kAddressMask);
    ++stats_->extra["sideband_reads"];
    return true;
  }
  return false;
}

bool Sideband::Write(uint32_t offset, uint32_t value) {
  if (offset == kRegCtl) {
    ctl_ = value & (0x7u << kDeviceShift | kAddressMask);
    Start();
    return true;
  }
  if (offset == kRegData) {
    Set(ctl_ >> kDeviceShift & 0x7, ctl_ & kAddressMask, value);
    ++stats_->extra["sideband_writes"];
    Start();
    return true;
  }
  return false;
}

}  // namespace sim::tengig
