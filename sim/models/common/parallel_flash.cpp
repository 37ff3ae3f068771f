/*
 * Turns accesses to a flash window into ID, program and erase operations on a shared flash array.
 * Write first settles an expired page load and drops the byte if a cycle is running, then passes
 * it to the decoder of the configured command set. The decoders keep their progress in members, so
 * the meaning of a byte depends on the writes before it. Data changes as soon as an operation
 * starts; StartCycle then only models the time during which reads return status.
 */
#include "sim/models/common/parallel_flash.h"

namespace sim {

namespace {

constexpr uint32_t kUnlockAddress1 = 0x5555, kUnlockAddress2 = 0x2AAA;
constexpr uint8_t kUnlock1 = 0xAA, kUnlock2 = 0x55;
constexpr uint8_t kJedecId = 0x90, kJedecReset = 0xF0, kJedecEraseSetup = 0x80, kJedecChipErase = 0x10,
                  kJedecProgram = 0xA0;
constexpr uint8_t kReadArray = 0x00, kReset = 0xFF, kReadId = 0x90, kErase = 0x20, kEraseVerify = 0xA0,
                  kProgramSetup = 0x40, kProgramVerify = 0xC0;
constexpr uint8_t kToggleBit = 0x40;
constexpr uint64_t kPageLoadWindowUs = 100;

}  // namespace

uint8_t ParallelFlashChip::Read(uint32_t offset) {
  // A read ends a load that holds bytes, and this same read already sees the busy chip. An empty
  // load stays open.
  if (page_loading_ && !page_.empty()) CommitPage();
  if (Busy()) {
    toggle_ ^= kToggleBit;
    return toggle_;
  }
  if (mode_ == Mode::kId && offset < 2) {
    return static_cast<uint8_t>(offset == 0 ? config_.id >> 8 : config_.id);
  }
  return offset < Size() ? array_.Read(offset) : 0xFF;
}

void ParallelFlashChip::Write(uint32_t offset, uint8_t value) {
  // Time is checked only when an access arrives, so a load that expired earlier is committed here.
  // Its cycle starts now, so the late byte is ignored as busy.
  if (page_loading_ && !page_.empty() && Now() - last_load_us_ > kPageLoadWindowUs) CommitPage();
  if (Busy()) return;
  if (config_.commands == CommandSet::kCommand) {
    CommandWrite(offset, value);
  } else {
    JedecWrite(offset, value);
  }
}

void ParallelFlashChip::Program(uint32_t offset, uint8_t value) {
  if (!busy_forever_ && offset < Size()) array_.Program(offset, value);
}

void ParallelFlashChip::EraseChip() {
  if (!busy_forever_) array_.Erase(0, Size());
}

void ParallelFlashChip::CommitPage() {
  for (const auto &[offset, value] : page_) Program(offset, value);
  page_.clear();
  page_loading_ = false;
  StartCycle(config_.page_program_us);
}

void ParallelFlashChip::JedecWrite(uint32_t offset, uint8_t value) {
  if (page_loading_) {
    // With 128-byte pages, offset 0x1234 belongs to page 0x1200. The first byte loaded fixes the
    // page, and a byte for 0x1280 would end the load.
    const uint32_t page = offset - offset % config_.page_size;
    if (page_.empty()) page_start_ = page;
    if (page == page_start_) {
      page_.push_back({offset, value});
      last_load_us_ = Now();
      return;
    }
    CommitPage();
    return;  // the chip is busy with the page: this write is lost
  }
  if (program_armed_) {
    program_armed_ = false;
    Program(offset, value);
    StartCycle(config_.byte_program_us);
    return;
  }
  ++commands_;
  if (unlock_ == 0 && offset == kUnlockAddress1 && value == kUnlock1) {
    unlock_ = 1;
  } else if (unlock_ == 1 && offset == kUnlockAddress2 && value == kUnlock2) {
    unlock_ = 2;
  } else if (unlock_ == 2 && offset == kUnlockAddress1) {
    unlock_ = 0;
    JedecCommand(value);
  } else {
    unlock_ = 0;
    erase_armed_ = false;
    if (value == kJedecReset) mode_ = Mode::kArray;
  }
}

void ParallelFlashChip::JedecCommand(uint8_t command) {
  // Every command disarms the erase, so 0x10 works only as the very next command after 0x80.
  const bool erase_armed = erase_armed_;
  erase_armed_ = false;
  switch (command) {
    case kJedecId:
      mode_ = Mode::kId;
      break;
    case kJedecReset:
      mode_ = Mode::kArray;
      break;
    case kJedecEraseSetup:
      erase_armed_ = true;
      break;
    case kJedecChipErase:
      if (erase_armed) {
        EraseChip();
        StartCycle(config_.chip_erase_us);
      }
      break;
    case kJedecProgram:
      if (config_.commands == CommandSet::kPage) {
        page_loading_ = true;
        page_.clear();
      } else {
        program_armed_ = true;
      }
      break;
    default:
      break;
  }
}

void ParallelFlashChip::CommandWrite(uint32_t offset, uint8_t value) {
  // The byte after 0x40 is data even if it equals a command code, so this test must precede the
  // switch.
  if (mode_ == Mode::kProgramSetup) {
    Program(offset, value);
    mode_ = Mode::kArray;
    return;
  }
  ++commands_;
  const bool erase_setup = mode_ == Mode::kEraseSetup;
  switch (value) {
    case kReadId:
      mode_ = Mode::kId;
      break;
    case kErase:
      if (erase_setup) {
        EraseChip();
        mode_ = Mode::kArray;
      } else {
        mode_ = Mode::kEraseSetup;
      }
      break;
    case kProgramSetup:
      mode_ = Mode::kProgramSetup;
      break;
    case kReadArray:
    case kReset:
    case kEraseVerify:
    case kProgramVerify:
    default:
      mode_ = Mode::kArray;
      break;
  }
}

}  // namespace sim
