#include "sim/models/common/nvm_semaphores.h"

#include <cstdio>

namespace sim {

uint32_t NvmSemaphores::ReadSwsm() {
  uint32_t held = 0;
  if (faults_) faults_->Take("swsm-busy", &held);
  const uint32_t value = swsm_ | (held & kSwsmSmbi);
  // A read takes SMBI only when the firmware is not holding it: a held read
  // must leave the bit free once the hold ends.
  if (!(held & kSwsmSmbi)) swsm_ |= kSwsmSmbi;
  return value;
}

void NvmSemaphores::WriteSwsm(uint32_t value) {
  uint32_t held = 0;
  if (faults_ && faults_->Has("swsm-busy", &held) && (held & kSwsmSwesmbi)) value &= ~kSwsmSwesmbi;
  swsm_ = value & (kSwsmSmbi | kSwsmSwesmbi);
}

uint32_t NvmSemaphores::ReadSync() {
  const uint32_t held = faults_ ? faults_->HeldBits(now()) : 0;
  const uint32_t value = sync_ | held;
  if (software_bits_ & kSyncRegsmp) sync_ |= kSyncRegsmp;
  return value;
}

void NvmSemaphores::WriteSync(uint32_t value) {
  if (faults_) {
    const uint32_t held = faults_->HeldBits(now(), false);
    if (held & ~value) faults_->LetGo(held & ~value);
  }
  const uint32_t taken = value & ~sync_ & software_bits_ & ~kSyncRegsmp;
  if (stats_) {
    for (uint32_t bit = 1; bit != 0 && bit <= taken; bit <<= 1) {
      if (!(taken & bit)) continue;
      char name[32];
      std::snprintf(name, sizeof name, "swfw_holds_0x%X", bit);
      ++stats_->extra[name];
    }
  }
  sync_ = value & software_bits_;
}

}  // namespace sim
