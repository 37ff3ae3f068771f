/*
 * Models a register block that moves data between two 64-byte windows and the NVM store. The
 * driver first loads the command, address, count and, for a program, the write window. Setting the
 * busy bit in the control register then runs the whole operation inside that register write. Start
 * clears the result and dispatches on the command; the checks that follow can only add an error.
 * Programs and erases share one gate that counts them against the injected SPI fault, while reads
 * bypass it.
 */
#include "sim/models/e810/e810_flash_ctrl.h"

#include <algorithm>
#include <vector>

#include "sim/models/e810/e810_regs.h"

namespace sim::e810 {

namespace {

constexpr uint32_t kBlockBytes = 64;
constexpr uint32_t kCountFieldShift = 8;  // dwords to transfer, in the start word
constexpr uint32_t kCountFieldMask = 0xFF;

}  // namespace

// Both flags are sampled only here, so programming or erasing later does not change them until the
// next call.
void FlashController::PowerOn() {
  blank_ = !nvm_->BankValid(0) && !nvm_->BankValid(1);
  const std::span<const uint8_t> flash = nvm_->flash();
  // The size test comes first so the scan cannot run past a short flash, which counts as erased.
  const bool first_sector_erased =
      flash.size() < kFlashSector ||
      std::all_of(flash.begin(), flash.begin() + kFlashSector, [](uint8_t b) { return b == 0xFF; });
  reaches_chip_ = !(blank_ && first_sector_erased);
  result_ = 0;
}

bool FlashController::Read(uint32_t offset, uint32_t *value) const {
  switch (offset) {
    case kRegFlashCtl:
      *value = 0;
      return true;  // a transfer completes before the next access
    case kRegFlashResult:
      *value = result_;
      return true;
    case kRegFlashCommand:
      *value = command_;
      return true;
    case kRegFlashAddress:
      *value = address_;
      return true;
    case kRegFlashCount:
      *value = count_;
      return true;
    default:
      break;
  }
  if (offset >= kRegFlashReadWindow && offset < kRegFlashReadWindow + sizeof(read_window_) && offset % 4 == 0) {
    *value = read_window_[(offset - kRegFlashReadWindow) / 4];
    return true;
  }
  if (offset >= kRegFlashWriteWindow && offset < kRegFlashWriteWindow + kBlockBytes && offset % 4 == 0) {
    *value = write_window_[(offset - kRegFlashWriteWindow) / 4];
    return true;
  }
  return false;
}

bool FlashController::Write(uint32_t offset, uint32_t value) {
  switch (offset) {
    case kRegFlashCtl:
      // Without the busy bit the write is accepted and starts nothing.
      if (value & kFlashCtlBusy) Start(value);
      return true;
    case kRegFlashResult:
      return true;  // read-only
    case kRegFlashCommand:
      command_ = value;
      return true;
    case kRegFlashAddress:
      address_ = value;
      return true;
    case kRegFlashCount:
      count_ = value;
      return true;
    default:
      break;
  }
  if (offset >= kRegFlashWriteWindow && offset < kRegFlashWriteWindow + kBlockBytes && offset % 4 == 0) {
    write_window_[(offset - kRegFlashWriteWindow) / 4] = value;
    return true;
  }
  return false;
}

void FlashController::Start(uint32_t control) {
  result_ = 0;
  if (!reaches_chip_) {
    result_ = kFlashResultError;
    return;
  }
  switch (command_) {
    case kFlashCmdRead:
    case kFlashCmdWrite:
      Transfer(control);
      break;
    case kFlashCmdErase:
      EraseSector();
      break;
    default:
      result_ = kFlashResultError;
      break;
  }
}

// The fault's writes value is how many changes still succeed: with 2, the first two pass and the
// third is refused. Callers check bounds first, so rejected requests use up none of it.
bool FlashController::SpiAccepts() {
  if (const aq::Fault *f = faults_->Find(aq::FaultKind::kSpiError); f && changes_ >= f->writes) {
    result_ = kFlashResultError;
    return false;
  }
  ++changes_;
  return true;
}

void FlashController::Transfer(uint32_t control) {
  const bool read = command_ == kFlashCmdRead;
  // A read names its dword count in the start word; a write starts with 0xC0000003.
  const uint32_t dwords = (control >> kCountFieldShift) & kCountFieldMask;
  // A 16-byte read needs 4 in bits 15:8 of the start word, since 4 * 4 = 16.
  if (count_ == 0 || count_ > kBlockBytes || count_ % 4 != 0 || (read && dwords * 4 != count_)) {
    result_ = kFlashResultSizeMismatch;
    return;
  }
  // Address 0x30 with count 16 ends exactly on the block boundary and passes; count 20 crosses it.
  // The 64-bit sum keeps a high address from wrapping around.
  if ((address_ % kBlockBytes) + count_ > kBlockBytes ||
      static_cast<uint64_t>(address_) + count_ > nvm_->flash_size()) {
    result_ = kFlashResultError;
    return;
  }
  if (read) {
    uint8_t bytes[kBlockBytes];
    nvm_->ReadFlash(address_, count_, bytes);
    for (uint32_t i = 0; i < count_ / 4; ++i)
      read_window_[i] = bytes[4 * i] | (bytes[4 * i + 1] << 8) | (bytes[4 * i + 2] << 16) |
                        (static_cast<uint32_t>(bytes[4 * i + 3]) << 24);
    return;
  }
  if (!SpiAccepts()) return;
  const std::span<uint8_t> flash = nvm_->mutable_flash();
  // The fault budget counts 16-bit words, hence two bytes per step. Power loss partway keeps the
  // words already programmed and leaves the result at 0.
  for (uint32_t i = 0; i < count_; i += 2) {
    if (!faults_->CountWordWrite()) return;  // the power is gone: nothing more reaches the chip
    for (uint32_t b = i; b < i + 2; ++b)
      flash[address_ + b] &= static_cast<uint8_t>(write_window_[b / 4] >> (8 * (b % 4)));
  }
}

void FlashController::EraseSector() {
  if (count_ != kFlashEraseCount || address_ % kFlashSector != 0 ||
      static_cast<uint64_t>(address_) + kFlashSector > nvm_->flash_size()) {
    result_ = kFlashResultError;
    return;
  }
  // An erase dropped by lost writes reports no error.
  if (!SpiAccepts() || faults_->writes_lost()) return;
  const std::span<uint8_t> flash = nvm_->mutable_flash();
  std::fill(flash.begin() + address_, flash.begin() + address_ + kFlashSector, 0xFF);
}

}  // namespace sim::e810
