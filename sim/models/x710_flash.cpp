/*
 * Carries out flash erases and byte programming on the NVM store's image. The image changes at
 * once when a command is written; only the time it takes is modelled, as deadlines that the status
 * reads compare with the caller's clock. Programming takes its byte from the data register, which
 * must be written before the command.
 */
#include "sim/models/x710_flash.h"

#include <algorithm>

#include "sim/models/x710_factory_image.h"
#include "sim/models/x710_regs.h"

namespace sim::x710 {

namespace {

constexpr uint32_t kLineBits = kFlashClock | kFlashSelect | kFlashDataOut | kFlashRequest;
constexpr uint32_t kProgramCommandMask = 0xF000000;
constexpr uint32_t kProgramBusy = 1u << 30;

}  // namespace

// Clears the lines and pending deadlines only; the flash image keeps its contents.
void FlashController::Reset() {
  lines_ = 0;
  erase_done_us_ = program_done_us_ = 0;
  data_ = 0;
}

uint32_t FlashController::ReadAccess(uint64_t now_us) const {
  uint32_t value = (lines_ & kLineBits) | kFlashDataIn;
  // The grant follows the request with no delay.
  if (lines_ & kFlashRequest) value |= kFlashGrant;
  if (nvm_->BankValid(0) || nvm_->BankValid(1)) value |= kFlashNotBlank;
  if (now_us < erase_done_us_) value |= kFlashBusy;
  return value;
}

void FlashController::Erase(uint32_t offset, uint32_t length) {
  std::vector<uint8_t> &flash = nvm_->mutable_flash();
  if (offset >= flash.size()) return;
  // An erase that starts inside the flash is cut off at its end.
  const uint32_t end = std::min<uint32_t>(offset + length, static_cast<uint32_t>(flash.size()));
  std::fill(flash.begin() + offset, flash.begin() + end, 0xFF);
}

void FlashController::WriteAccess(uint32_t value, uint64_t now_us) {
  lines_ = value & kLineBits;
  if (now_us < erase_done_us_) return;  // the controller is busy erasing
  // Erase-all wins when both erase bits are set.
  if (value & kFlashEraseAll) {
    Erase(0, nvm_->flash_size());
    erase_done_us_ = now_us + kFlashEraseUs;
    ++stats_->extra["flash_erases"];
  } else if (value & kFlashSectorErase) {
    const uint32_t sector = (value >> kFlashSectorShift) & kFlashSectorMask;
    Erase(sector * kFlashSectorBytes, kFlashSectorBytes);
    erase_done_us_ = now_us + kSectorEraseUs;
    ++stats_->extra["flash_sectors_erased"];
  }
}

uint32_t FlashController::ReadProgram(uint64_t now_us) const {
  return now_us < program_done_us_ ? kProgramBusy : kFlashDataReady;
}

void FlashController::WriteProgram(uint32_t value, uint64_t now_us) {
  if (now_us < program_done_us_ || now_us < erase_done_us_) return;
  if ((value & kProgramCommandMask) != kFlashCommandProgram) return;
  const uint32_t offset = value & kFlashCommandOffsetMask;
  // An offset past the end still takes the programming time but changes nothing.
  program_done_us_ = now_us + kByteProgramUs;
  if (offset >= nvm_->flash_size()) return;
  // Programming can only clear bits: 0x3C written over 0xF0 leaves 0x30.
  nvm_->mutable_flash()[offset] &= static_cast<uint8_t>(data_);
  ++stats_->extra["flash_bytes_programmed"];
}

}  // namespace sim::x710
