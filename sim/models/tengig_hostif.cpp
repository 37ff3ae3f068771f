/*
 * Models a command mailbox in device memory. The host fills the RAM with a request and raises the
 * command bit in HICR, which only schedules the work. A later HICR read at or past the due time
 * runs the command through Advance and Run, and the reply overwrites the request in the same RAM.
 * Faults can refuse, stall or falsify each of these stages.
 */
#include "sim/models/tengig_hostif.h"

#include <cstdio>

#include "sim/models/tengig_controller.h"

namespace sim::tengig {

namespace {

constexpr uint8_t kCmdRead = 0x31;
constexpr uint8_t kCmdWrite = 0x33;
constexpr uint8_t kCmdFlashUpdate = 0x36;
constexpr uint8_t kCmdFlashInfo = 0x37;
constexpr uint8_t kCmdPhyToken = 0x0A;
constexpr uint8_t kCmdPhyActivity = 0x05;
constexpr uint16_t kPhyActivityInfo = 7;
constexpr uint8_t kPhyActivityReplyBytes = 20;
constexpr uint32_t kFirmwarePhyIdHigh = 0x0141, kFirmwarePhyIdLow = 0x0DD0, kFirmwarePhyRevision = 1;
constexpr uint32_t kFirmwarePhySpeeds = 0x7;  // firmware speed bits: 10 Mb/s, 100 Mb/s, 1 Gb/s
constexpr uint8_t kCmdDriverVersion = 0xDD;
constexpr uint8_t kStatusSuccess = 1;
constexpr uint8_t kStatusRefused = 0;
constexpr uint8_t kStatusRetry = 0x80;
constexpr uint32_t kReadDataOffset = 12;
constexpr uint32_t kMaxReadWords = 512;
constexpr uint16_t kFlashId = 0x1F44;

}  // namespace

// Byte k lives in word k / 4 with the lowest byte first: k = 5 replaces bits 8-15 of ram_[1] and
// keeps the other three bytes.
void HostInterface::SetByte(uint32_t k, uint8_t v) {
  const uint32_t shift = 8 * (k % 4);
  ram_[k / 4] = (ram_[k / 4] & ~(0xFFu << shift)) | static_cast<uint32_t>(v) << shift;
}

bool HostInterface::Read(uint32_t offset, uint32_t *value) {
  if (offset == kRegHicr) {
    // Completion is lazy: polling HICR is what moves a due command forward, so this must come
    // before hicr_ is copied.
    Advance(c_->now_us());
    uint32_t hicr = hicr_;
    // The enable bit is added on each read and never stored, so the fault takes effect at once in
    // both directions.
    if (!c_->faults().Has("hicr-disabled")) hicr |= kHicrEnable;
    *value = hicr;
    return true;
  }
  if (offset == kRegHiExtra) {
    *value = extra_;
    return true;
  }
  if (offset >= kRegHiRam && offset < kRegHiRam + kHiRamBytes) {
    *value = ram_[(offset - kRegHiRam) / 4];
    return true;
  }
  return false;
}

bool HostInterface::Write(uint32_t offset, uint32_t value) {
  if (offset == kRegHicr) {
    // Only a 0 to 1 change of the command bit starts a command; writing it again while it is set
    // does not move the due time.
    const bool start = (value & kHicrCommand) && !(hicr_ & kHicrCommand);
    // The host controls the command bit alone; whatever else it writes to HICR is dropped.
    hicr_ = (hicr_ & ~kHicrCommand) | (value & kHicrCommand);
    if (start && !c_->faults().Has("hicr-disabled")) {
      // Clearing the old status keeps a poller from taking the previous command's completion for
      // this one.
      hicr_ &= ~kHicrStatus;
      pending_ = true;
      // The opcode is looked at here just to choose the delay. Run reads it again at completion,
      // so the request must stay in RAM until then.
      due_us_ = c_->now_us() + (Byte(0) == kCmdFlashUpdate ? kFlashUpdateUs : kLatencyUs);
    }
    return true;
  }
  if (offset == kRegHiExtra) {
    extra_ = value;
    return true;
  }
  if (offset >= kRegHiRam && offset < kRegHiRam + kHiRamBytes) {
    ram_[(offset - kRegHiRam) / 4] = value;
    return true;
  }
  return false;
}

void HostInterface::Advance(uint64_t now_us) {
  if (!pending_ || now_us < due_us_) return;
  // pending_ stays true, so the command bit keeps reading as set while the fault lasts.
  if (c_->faults().Hangs(kRegHicr)) return;
  pending_ = false;
  // The command bit drops without a status bit, and Run is skipped, so the RAM still holds the
  // request.
  if (c_->faults().Has("hicr-no-status")) {
    hicr_ &= ~kHicrCommand;
    return;
  }
  Run();
  hicr_ = (hicr_ & ~kHicrCommand) | kHicrStatus;
}

// Writes the four header bytes: command, length, status, zero. It runs after the command has
// acted, so a forced failure status does not undo a word already written.
void HostInterface::Reply(uint8_t command, uint8_t status, uint8_t length) {
  // The host then finds its own request header where the reply should be.
  if (command == kCmdWrite && c_->faults().Has("no-reply-header")) return;
  uint8_t forced = 0;
  if (c_->faults().FwStatus(command, &forced)) status = forced;
  SetByte(0, command);
  SetByte(1, length);
  SetByte(2, status);
  SetByte(3, 0);
}

// The request has a big-endian byte address in bytes 4-7 and byte length in bytes 8-9, while the
// data goes back low byte first. Address 0x10 with length 4 returns words 8 and 9 in bytes 12-15.
uint8_t HostInterface::ReadCommand() {
  c_->NoteNvmAccess(false);
  const uint32_t address = static_cast<uint32_t>(Byte(4)) << 24 | Byte(5) << 16 | Byte(6) << 8 | Byte(7);
  const uint32_t length = static_cast<uint32_t>(Byte(8)) << 8 | Byte(9);
  const uint32_t first = address / 2, count = length / 2;
  // Halving keeps first below 2^31, so first + count cannot wrap. A refusal leaves the data area
  // untouched.
  if (address % 2 || length % 2 || count > kMaxReadWords || first + count > c_->nvm_words()) return kStatusRefused;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = kReadDataOffset + 2 * i;
    const uint16_t word = c_->NvmWord(first + i);
    SetByte(at, static_cast<uint8_t>(word));
    SetByte(at + 1, static_cast<uint8_t>(word >> 8));
  }
  c_->stats().nvm_words_read += count;
  return kStatusSuccess;
}

// Takes exactly one word per command, with the address laid out as for a read. Data bytes 0x34,
// 0x12 at 12 and 13 store 0x1234.
uint8_t HostInterface::WriteCommand() {
  const uint32_t address = static_cast<uint32_t>(Byte(4)) << 24 | Byte(5) << 16 | Byte(6) << 8 | Byte(7);
  const uint32_t length = static_cast<uint32_t>(Byte(8)) << 8 | Byte(9);
  if (address % 2 || length != 2) return kStatusRefused;
  const uint16_t value = static_cast<uint16_t>(Byte(12) | Byte(13) << 8);
  const uint32_t word = address / 2;
  if (word >= c_->nvm_words() || c_->faults().ReadOnly(word)) return kStatusRefused;
  // A write lost to a power loss is acknowledged like any other.
  c_->WriteNvmWord(word, value);
  return kStatusSuccess;
}

// A PHY activity's answer: four big-endian data words at bytes 4-19. Only
// the firmware-managed copper PHY answers "PHY information" (activity 7):
// speeds 10 Mb/s to 1 Gb/s, identifier 0x01410DD0, revision 1; every other
// activity answers zeros.
void HostInterface::PhyActivity() {
  // The activity number is little-endian, unlike the answer. It must be read first because the
  // answer overwrites bytes 6 and 7.
  const uint16_t activity = static_cast<uint16_t>(Byte(6) | Byte(7) << 8);
  uint32_t words[4] = {0, 0, 0, 0};
  if (activity == kPhyActivityInfo && c_->has_firmware_phy()) {
    words[0] = kFirmwarePhyIdHigh << 16 | kFirmwarePhySpeeds;
    // The revision fills the low bits of the identifier word, giving 0x0DD1.
    words[1] = kFirmwarePhyIdLow | kFirmwarePhyRevision;
  }
  for (uint32_t w = 0; w < 4; ++w)
    for (uint32_t b = 0; b < 4; ++b) SetByte(4 + 4 * w + b, static_cast<uint8_t>(words[w] >> (24 - 8 * b)));
}

void HostInterface::Run() {
  const uint8_t command = Byte(0);
  char name[8];
  std::snprintf(name, sizeof name, "0x%02X", command);
  // Counted before dispatch under keys such as "0x31", so unknown and refused commands are
  // included.
  ++c_->stats().admin_commands[name];
  uint8_t status = kStatusRefused;
  switch (command) {
    case kCmdRead:
      status = ReadCommand();
      break;
    case kCmdWrite:
      status = WriteCommand();
      break;
    case kCmdFlashUpdate:
      c_->CommitShadowRam();
      status = kStatusSuccess;
      break;
    case kCmdFlashInfo: {
      const uint32_t size = c_->image().size() * 2;
      // The size is in bytes, high byte first: 0x100000 is stored as 00 10 00 00.
      for (int i = 0; i < 4; ++i) SetByte(4 + i, static_cast<uint8_t>(size >> (24 - 8 * i)));
      SetByte(8, 0x80);
      SetByte(9, static_cast<uint8_t>(kFlashId >> 8));
      SetByte(10, static_cast<uint8_t>(kFlashId));
      SetByte(11, 0);
      status = kStatusSuccess;
      break;
    }
    case kCmdPhyToken:
      status = c_->faults().Has("token-retry") ? kStatusRetry : kStatusSuccess;
      break;
    case kCmdPhyActivity:
      PhyActivity();
      // This reply carries its own length, so it returns before the shared Reply below can
      // overwrite the header.
      Reply(command, kStatusSuccess, kPhyActivityReplyBytes);
      return;
    case kCmdDriverVersion:
      status = kStatusSuccess;
      break;
    default:
      break;
  }
  Reply(command, status);
}

}  // namespace sim::tengig
