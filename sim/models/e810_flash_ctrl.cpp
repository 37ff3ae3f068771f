/*
 * Models a register block that copies flash bytes into a read window. Software sets command,
 * address and byte count, then writes the control register with the busy bit; Start runs the whole
 * transfer inside that write and leaves either data in the window or an error code in the result
 * register, so both can be read right away.
 */
#include "sim/models/e810_flash_ctrl.h"

#include "sim/models/e810_regs.h"

namespace sim::e810 {

namespace {

constexpr uint32_t kBlockBytes = 64;
constexpr uint32_t kCountFieldShift = 8;  // dwords to transfer, in the start word
constexpr uint32_t kCountFieldMask = 0xFF;

}  // namespace

bool FlashController::Read(uint32_t offset, uint32_t *value) const {
  switch (offset) {
    case kRegFlashCtl: *value = 0; return true;  // a transfer completes before the next access
    case kRegFlashResult: *value = result_; return true;
    case kRegFlashCommand: *value = command_; return true;
    case kRegFlashAddress: *value = address_; return true;
    case kRegFlashCount: *value = count_; return true;
    default: break;
  }
  if (offset >= kRegFlashReadWindow && offset < kRegFlashReadWindow + sizeof(read_window_) && offset % 4 == 0) {
    *value = read_window_[(offset - kRegFlashReadWindow) / 4];
    return true;
  }
  return offset >= kRegFlashWriteWindow && offset < kRegFlashWriteWindow + kBlockBytes && offset % 4 == 0
             ? (*value = 0, true)
             : false;
}

bool FlashController::Write(uint32_t offset, uint32_t value) {
  switch (offset) {
    case kRegFlashCtl:
      if (value & kFlashCtlBusy) Start(value);
      return true;
    case kRegFlashResult: return true;  // read-only
    case kRegFlashCommand: command_ = value; return true;
    case kRegFlashAddress: address_ = value; return true;
    case kRegFlashCount: count_ = value; return true;
    default: break;
  }
  return offset >= kRegFlashWriteWindow && offset < kRegFlashWriteWindow + kBlockBytes && offset % 4 == 0;
}

void FlashController::Start(uint32_t control) {
  result_ = 0;
  if (command_ != kFlashCmdRead) {
    result_ = kFlashResultError;
    return;
  }
  const uint32_t dwords = (control >> kCountFieldShift) & kCountFieldMask;
  // The length is given twice and must agree: 64 bytes need 16 in the dword field, which is 0x1000
  // in the control word.
  if (count_ == 0 || count_ > kBlockBytes || count_ % 4 != 0 || dwords * 4 != count_) {
    result_ = kFlashResultSizeMismatch;
    return;
  }
  uint8_t bytes[kBlockBytes];
  // A read may end at a block boundary but not cross it: 16 bytes at 0x30 pass this test, at 0x34
  // they fail.
  if ((address_ % kBlockBytes) + count_ > kBlockBytes || !nvm_->ReadFlash(address_, count_, bytes)) {
    result_ = kFlashResultError;
    return;
  }
  // Bytes go in lowest first. Window entries past the count keep what an earlier read left.
  for (uint32_t i = 0; i < count_ / 4; ++i)
    read_window_[i] = bytes[4 * i] | (bytes[4 * i + 1] << 8) | (bytes[4 * i + 2] << 16) |
                      (static_cast<uint32_t>(bytes[4 * i + 3]) << 24);
}

}  // namespace sim::e810
