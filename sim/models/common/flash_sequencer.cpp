/*
 * Runs read, program and erase commands on the flash chip through a control, a count and a data
 * register. Software writes the count, then the control word that latches address and count, then
 * moves the data dword by dword while the address advances. Busy time comes from the clock, so
 * software polls the state bits between steps.
 */
#include "sim/models/common/flash_sequencer.h"

#include "sim/fault_table.h"
#include "sim/models/common/spi_flash.h"

namespace sim {

namespace {

constexpr uint32_t kSeqAddressMask = 0x00FFFFFF;
constexpr uint32_t kSeqOpcodeMask = 0x0F000000;
constexpr uint32_t kSeqOpRead = 0x0000000, kSeqOpWrite = 0x1000000, kSeqOpErase = 0x2000000;
constexpr uint32_t kSeqAccepted = 0x10000000;
constexpr uint32_t kSeqStateBusy = 0x20000000;
constexpr uint32_t kSeqStateReady = 0x40000000;
constexpr uint32_t kSeqDone = 0x80000000;

}  // namespace

void FlashSequencer::PowerOn() {
  control_ = 0;
  count_ = address_ = opcode_ = bytes_left_ = 0;
  busy_until_us_ = 0;
  done_ = false;
}

// The chip's own busy state counts too, so an operation begun by another path also holds up the
// sequencer.
bool FlashSequencer::Busy() const {
  return hang_ || (clock_ && clock_->NowMicroseconds() < busy_until_us_) || chip_->busy();
}

// Each call counts one write against the budget, so call it once per write. Without a budget all
// writes reach the chip.
bool FlashSequencer::Reaches() { return budget_ == nullptr || budget_->CountWrite(); }

void FlashSequencer::BusyFor(uint64_t us) {
  if (clock_) busy_until_us_ = clock_->NowMicroseconds() + us;
}

uint32_t FlashSequencer::ReadControl() const {
  return (control_ & (kSeqAddressMask | kSeqOpcodeMask | kSeqAccepted)) | (Busy() ? kSeqStateBusy : kSeqStateReady) |
         (done_ ? kSeqDone : 0);
}

uint32_t FlashSequencer::ReadData() {
  // A read refused while busy does not advance the address, so it can be repeated.
  if (opcode_ != kSeqOpRead || bytes_left_ == 0 || Busy()) return 0xFFFFFFFF;
  uint32_t value = 0;
  for (uint32_t i = 0; i < 4; ++i) value |= static_cast<uint32_t>(chip_->Read(address_ + i)) << (8 * i);
  address_ += 4;
  bytes_left_ = bytes_left_ > 4 ? bytes_left_ - 4 : 0;
  return value;
}

void FlashSequencer::WriteData(uint32_t value) {
  if (opcode_ != kSeqOpWrite || bytes_left_ == 0 || Busy()) return;
  // A count of 6 takes two dwords: four bytes from the first, two from the second.
  const uint32_t n = bytes_left_ < 4 ? bytes_left_ : 4;
  // A word at a time: a cut between the two leaves the first one programmed.
  bool reaches = true;
  for (uint32_t i = 0; i < n; ++i) {
    if (i % 2 == 0) reaches = reaches && Reaches();
    if (reaches) chip_->Program(address_ + i, static_cast<uint8_t>(value >> (8 * i)));
  }
  address_ += n;
  bytes_left_ -= n;
  BusyFor(kDwordUs);
}

void FlashSequencer::WriteControl(uint32_t value) {
  control_ = value & (kSeqAddressMask | kSeqOpcodeMask);
  if (reject_ || Busy()) return;  // bit 28 stays clear
  const uint32_t opcode = value & kSeqOpcodeMask;
  const uint32_t address = value & kSeqAddressMask;
  if (opcode != kSeqOpRead && opcode != kSeqOpWrite && opcode != kSeqOpErase) return;
  control_ |= kSeqAccepted;
  opcode_ = opcode;
  address_ = address;
  // The count is copied here, so changing it later affects only the next command.
  bytes_left_ = count_;
  done_ = true;
  if (opcode == kSeqOpErase) {
    // Rounds down to the sector start: with 4 KiB sectors, 0x12345 erases from 0x12000. The busy
    // time runs even if the budget stops the erase.
    if (Reaches()) chip_->Erase(address - address % kSectorBytes, kSectorBytes);
    BusyFor(chip_->config().sector_erase_us);
  }
}

}  // namespace sim
