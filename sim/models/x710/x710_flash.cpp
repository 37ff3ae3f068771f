/*
 * Gives register and BAR window access to one serial flash part, whose bytes are the NVM store's
 * own image. Bit-banged lines drive the chip directly, while controller erases, byte programs and
 * window writes first pass the busy, protection and fault checks. Busy states are deadlines
 * compared with the now_us that callers pass in, so no timer has to fire. Reset sets the power-on
 * state, including the not-blank flag that later decides whether window writes take effect.
 */
#include "sim/models/x710/x710_flash.h"

#include <algorithm>

#include "sim/models/x710/x710_factory_image.h"
#include "sim/models/x710/x710_regs.h"

namespace sim::x710 {

namespace {

// The bits that read back as written. Grant, data-in, not-blank and busy are left out because
// ReadAccess derives them.
constexpr uint32_t kLineBits = kFlashClock | kFlashSelect | kFlashDataOut | kFlashRequest;
// Covers bits 24-27 only, so bits 28-31 of a written value do not affect the command match.
constexpr uint32_t kProgramCommandMask = 0xF000000;
constexpr uint32_t kProgramBusy = 1u << 30;
// The lines as the part sees them: bit 2 carries data to it, bit 3 from it.
constexpr SpiPins kPins = {kFlashClock, kFlashSelect, kFlashDataOut, kFlashDataIn};

SpiFlashConfig PartConfig() {
  SpiFlashConfig config;
  config.size = kFlashSize;
  config.jedec[0] = static_cast<uint8_t>(kFlashPartId >> 8);
  config.jedec[1] = static_cast<uint8_t>(kFlashPartId);
  config.jedec[2] = kFlashJedecCapacity;
  return config;
}

}  // namespace

FlashController::FlashController(aq::NvmStore *nvm, aq::FaultSet *faults, const Clock *clock, ControllerStats *stats)
    : nvm_(nvm),
      faults_(faults),
      stats_(stats),
      // The part works on the store's flash image in place; what it changes
      // marks the image for saving.
      chip_(kPins, PartConfig(), clock, &nvm->image()) {
  // mutable_flash is called for its marking alone and its result is dropped. The callback and the
  // chip both keep pointers into the store, so the store must outlive this controller.
  chip_.set_on_change([nvm](uint32_t, uint32_t) { nvm->mutable_flash(); });
}

// Clearing the deadlines is also what ends a hung erase. not_blank_ is a snapshot: erasing or
// programming the flash later does not change it until the next call.
void FlashController::Reset(bool firmware_present) {
  lines_ = 0;
  chip_.Drive(kFlashSelect);
  erase_done_us_ = program_done_us_ = 0;
  data_ = 0;
  bar_control_ = bar_strap_;
  not_blank_ = firmware_present;
}

bool FlashController::PartProtected() const { return (chip_.status() & SpiFlashChip::kStatusProtectBits) != 0; }

uint32_t FlashController::ReadAccess(uint64_t now_us) const {
  const bool granted = (lines_ & kFlashRequest) != 0;
  uint32_t value = lines_ & kLineBits;
  // The data line reads high when ungranted, whatever the chip outputs. After a reset with
  // firmware present, the register therefore reads 0x48: data-in and not-blank.
  if (!granted || chip_.DataOut()) value |= kFlashDataIn;
  if (granted) value |= kFlashGrant;
  if (not_blank_) value |= kFlashNotBlank;
  if (now_us < erase_done_us_) value |= kFlashBusy;
  return value;
}

void FlashController::Erase(uint32_t offset, uint32_t length, uint64_t busy_us, uint64_t now_us, const char *counter) {
  if (faults_->Has(aq::FaultKind::kEraseFails)) {
    // No clock value reaches this deadline, so new erases, byte programs and window writes are
    // turned away until Reset.
    erase_done_us_ = UINT64_MAX;  // until the next power-on
    ++stats_->extra["flash_erases_hung"];
    return;
  }
  // The deadline is set before the protection and fault checks, so a refused or lost erase looks
  // to software like one that worked, with the same busy time.
  erase_done_us_ = now_us + busy_us;
  if (PartProtected()) {
    ++stats_->extra["flash_erases_refused"];
    return;
  }
  // One erase uses one write of the fault budget, whatever its length.
  if (!faults_->CountWordWrite()) return;  // acknowledged, never done
  chip_.Erase(offset, length);
  ++stats_->extra[counter];
}

void FlashController::WriteAccess(uint32_t value, uint64_t now_us) {
  lines_ = value & kLineBits;
  // Without the grant the part is not driven: it sees itself deselected.
  chip_.Drive((value & kFlashRequest) ? value : (value | kFlashSelect));
  // The lines were updated above this check, so requests and bit-banging still work during an
  // erase; only new erase commands are dropped.
  if (now_us < erase_done_us_) return;  // the controller is busy erasing
  // Whole-flash erase wins when both erase bits are set. A sector number of 5 erases from offset
  // 0x5000.
  if (value & kFlashEraseAll) {
    Erase(0, nvm_->flash_size(), kFlashEraseUs, now_us, "flash_erases");
  } else if (value & kFlashSectorErase) {
    const uint32_t sector = (value >> kFlashSectorShift) & kFlashSectorMask;
    Erase(sector * kFlashSectorBytes, kFlashSectorBytes, kSectorEraseUs, now_us, "flash_sectors_erased");
  }
}

uint32_t FlashController::ReadProgram(uint64_t now_us) const {
  return now_us < program_done_us_ ? kProgramBusy : kFlashDataReady;
}

void FlashController::WriteProgram(uint32_t value, uint64_t now_us) {
  if (now_us < program_done_us_ || now_us < erase_done_us_) return;
  if ((value & kProgramCommandMask) != kFlashCommandProgram) return;
  const uint32_t offset = value & kFlashCommandOffsetMask;
  // Busy starts before the range check, so an offset past the part also costs the programming
  // time, though nothing is written.
  program_done_us_ = now_us + kByteProgramUs;
  if (offset >= nvm_->flash_size()) return;
  if (PartProtected()) {
    ++stats_->extra["flash_programs_refused"];
    return;
  }
  if (!faults_->CountWordWrite()) return;
  // The byte comes from the last WriteData, which must therefore precede the command; it stays in
  // place for further commands.
  chip_.Program(offset, static_cast<uint8_t>(data_));
  ++stats_->extra["flash_bytes_programmed"];
}

void FlashController::SetBarControlStrap(uint32_t value) {
  bar_strap_ = value;
  bar_control_ = value;
}

void FlashController::WriteBarControl(uint32_t value) {
  // Bits outside kBarWritable keep their strap value, so software cannot open or close the window
  // through this register.
  bar_control_ = (bar_control_ & ~kBarWritable) | (value & kBarWritable);
}

bool FlashController::Window(uint64_t *base, uint64_t *size) const {
  // An empty flash closes the window, which also keeps the modulo by flash_size in WindowRead and
  // WindowWrite from dividing by zero.
  if (!(bar_control_ & kBarExposed) || nvm_->flash_size() == 0) return false;
  // Code 3 gives a 512 KiB window, at the low base unless the placement field selects the high
  // one; code 7 gives 8 MiB, at the high base whatever the placement.
  const uint32_t code = (bar_control_ >> kBarCodeShift) & kBarCodeMask;
  const uint32_t placement = (bar_control_ >> kBarPlacementShift) & kBarPlacementMask;
  *base = code == kBarCodeHigh || placement == kBarPlacementHigh ? kWindowHigh : kWindowLow;
  *size = kWindowUnit << code;
  return true;
}

bool FlashController::WindowRead(uint64_t offset, int width, uint64_t *value) const {
  uint64_t base = 0, size = 0;
  // An access that would run past the window's end is rejected whole, not cut short.
  if (!Window(&base, &size) || offset < base || offset + width > base + size) return false;
  uint64_t v = 0;
  // Bytes are assembled lowest address first into the low bits. The wrap applies to each byte, so
  // with a 4 MiB part and an 8 MiB window, window offset 0x400000 reads byte 0 again.
  for (int i = 0; i < width; ++i)
    v |= static_cast<uint64_t>(nvm_->flash()[(offset - base + i) % nvm_->flash_size()]) << (8 * i);
  *value = v;
  return true;
}

bool FlashController::WindowWrite(uint64_t offset, int width, uint64_t value, uint64_t now_us) {
  uint64_t base = 0, size = 0;
  if (!Window(&base, &size) || offset < base || offset + width > base + size) return false;
  // An ignored write still returns true, because the address lies in the open window; false means
  // only that the window is not there.
  if (not_blank_ || now_us < erase_done_us_) {
    ++stats_->extra["window_writes_ignored"];
    return true;
  }
  // Protection and the write budget are checked per byte, so a power-loss fault can leave a wide
  // write partly programmed. Refused bytes use up no budget.
  for (int i = 0; i < width; ++i) {
    if (PartProtected()) {
      ++stats_->extra["flash_programs_refused"];
      continue;
    }
    if (!faults_->CountWordWrite()) continue;
    chip_.Program(static_cast<uint32_t>((offset - base + i) % nvm_->flash_size()),
                  static_cast<uint8_t>(value >> (8 * i)));
    ++stats_->extra["flash_bytes_programmed"];
  }
  return true;
}

}  // namespace sim::x710
