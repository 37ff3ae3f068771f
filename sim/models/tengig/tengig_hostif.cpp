/*
 * Plays the controller's firmware behind a mailbox of RAM words and a control register. The host
 * fills the RAM with a command block and raises the command bit, which only records a due time; a
 * later read of the control register past that time runs the command. Run picks a handler by byte
 * 0, the handler takes its fields from the RAM and stores any data there, and Reply writes the
 * four-byte header last. Request and answer share the same bytes, so fields must be taken before
 * results are stored.
 */
#include "sim/models/tengig/tengig_hostif.h"

#include <cstdio>

#include "sim/models/tengig/tengig_controller.h"
#include "sim/models/tengig/tengig_sideband.h"

namespace sim::tengig {

namespace {

constexpr uint8_t kCmdRead = 0x31;
constexpr uint8_t kCmdWrite = 0x33;
constexpr uint8_t kCmdFlashUpdate = 0x36;
constexpr uint8_t kCmdFlashInfo = 0x37;
constexpr uint8_t kCmdPhyToken = 0x0A;
constexpr uint8_t kCmdPhyActivity = 0x05;
constexpr uint8_t kCmdSideband = 0x0B;
constexpr uint16_t kPhyActivityReset = 5, kPhyActivitySetupLink = 2, kPhyActivityLinkState = 3,
                   kPhyActivityShutdown = 4;
constexpr uint16_t kPhyActivityInfo = 7;
constexpr uint32_t kLinkStateAnComplete = 1u << 24, kLinkStateOvertemp = 1u << 25;
constexpr uint32_t kSetupPauseMask = 0x30000, kSetupPauseShift = 16, kLinkStateLocalPauseShift = 20;
constexpr uint32_t kLinkStatePartnerPause = 0x30000000;
constexpr uint8_t kPhyActivityReplyBytes = 20;
constexpr uint32_t kFirmwarePhyIdHigh = 0x0141, kFirmwarePhyIdLow = 0x0DD0, kFirmwarePhyRevision = 1;
constexpr uint32_t kFirmwarePhySpeeds = 0x7;  // firmware speed bits: 10 Mb/s, 100 Mb/s, 1 Gb/s
constexpr uint8_t kCmdDriverVersion = 0xDD;
constexpr uint8_t kCmdDisableRx = 0xDE;
constexpr uint8_t kStatusSuccess = 1;
constexpr uint8_t kStatusRefused = 0;
constexpr uint8_t kStatusRetry = 0x80;
constexpr uint32_t kReadDataOffset = 12;
constexpr uint32_t kMaxReadWords = 512;
constexpr uint16_t kFlashId = 0x1F44;
constexpr uint8_t kFlashInfoReplyBytes = 8;

}  // namespace

// Byte k sits in lane k % 4 of its RAM word, lowest lane first: k = 5 replaces bits 8-15 of
// ram_[1] and leaves the other three bytes alone.
void HostInterface::SetByte(uint32_t k, uint8_t v) {
  const uint32_t shift = 8 * (k % 4);
  ram_[k / 4] = (ram_[k / 4] & ~(0xFFu << shift)) | static_cast<uint32_t>(v) << shift;
}

bool HostInterface::Read(uint32_t offset, uint32_t *value) {
  if (offset == kRegHicr) {
    // Polling drives completion: a due command runs here, before hicr_ is copied, so this same
    // read already shows the command bit dropped and the answer in the RAM.
    Advance(c_->now_us());
    uint32_t hicr = hicr_;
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
    // A command starts on the 0-to-1 edge, so the old bit must be tested before hicr_ is updated.
    // Writing the bit again while it is set neither restarts the command nor moves its due time.
    const bool start = (value & kHicrCommand) && !(hicr_ & kHicrCommand);
    hicr_ = (hicr_ & ~kHicrCommand) | (value & kHicrCommand);
    // Under "hicr-disabled" the command bit is stored but nothing becomes pending, so the host
    // sees it stay set.
    if (start && !c_->faults().Has("hicr-disabled")) {
      hicr_ &= ~kHicrStatus;
      pending_ = true;
      // The delay is chosen from byte 0 at this moment, so the command block has to be in the RAM
      // before the bit is raised.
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
  // A hang leaves pending_ set, so a later call can still complete the command.
  if (c_->faults().Hangs(kRegHicr)) return;
  pending_ = false;
  // The command bit drops without the status bit, and Run is skipped: the command has no effect
  // and the RAM keeps the request.
  if (c_->faults().Has("hicr-no-status")) {
    hicr_ &= ~kHicrCommand;
    return;
  }
  // Run comes before the bits change, so a host that sees the command bit clear finds the whole
  // answer in place.
  Run();
  hicr_ = (hicr_ & ~kHicrCommand) | kHicrStatus;
}

// Writes bytes 0-3 as command, length, status and zero, leaving the data from byte 4 on untouched.
// With "no-reply-header" a write command keeps its request header instead. A forced success can
// replace a handler's refusal here, as Run stops early just for forced failures.
void HostInterface::Reply(uint8_t command, uint8_t status, uint8_t length) {
  if (command == kCmdWrite && c_->faults().Has("no-reply-header")) return;
  uint8_t forced = 0;
  if (c_->faults().FwStatus(command, &forced)) status = forced;
  SetByte(0, command);
  SetByte(1, length);
  SetByte(2, status);
  SetByte(3, 0);
}

// Copies NVM words into the RAM from byte 12. Address and length are big-endian byte counts, the
// data low byte first: address 0x20 with length 4 puts words 0x10 and 0x11 in bytes 12-15.
uint8_t HostInterface::ReadCommand() {
  c_->NoteNvmAccess(false);
  const uint32_t address = static_cast<uint32_t>(Byte(4)) << 24 | Byte(5) << 16 | Byte(6) << 8 | Byte(7);
  const uint32_t length = static_cast<uint32_t>(Byte(8)) << 8 | Byte(9);
  const uint32_t first = address / 2, count = length / 2;
  // Halving the address keeps first at or below 0x7FFFFFFF, so first + count cannot wrap past the
  // range check. A length of zero passes and copies nothing.
  if (address % 2 || length % 2 || count > kMaxReadWords || first + count > c_->nvm_words()) return kStatusRefused;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = kReadDataOffset + 2 * i;
    // This is the live copy, so a word written but not yet committed reads back with its new
    // value.
    const uint16_t word = c_->NvmWord(first + i);
    SetByte(at, static_cast<uint8_t>(word));
    SetByte(at + 1, static_cast<uint8_t>(word >> 8));
  }
  c_->stats().nvm_words_read += count;
  return kStatusSuccess;
}

// Takes exactly one word per command, low byte first at bytes 12-13. It changes the live copy; the
// flash takes it when a flash update command commits.
uint8_t HostInterface::WriteCommand() {
  const uint32_t address = static_cast<uint32_t>(Byte(4)) << 24 | Byte(5) << 16 | Byte(6) << 8 | Byte(7);
  const uint32_t length = static_cast<uint32_t>(Byte(8)) << 8 | Byte(9);
  if (address % 2 || length != 2) return kStatusRefused;
  const uint16_t value = static_cast<uint16_t>(Byte(12) | Byte(13) << 8);
  const uint32_t word = address / 2;
  // WriteNvmWord makes these two checks as well, but its result is dropped below, so they must be
  // made here for the host to see a refusal.
  if (word >= c_->nvm_words() || c_->faults().ReadOnly(word)) return kStatusRefused;
  // A write lost to a power loss is acknowledged like any other.
  c_->WriteNvmWord(word, value);
  return kStatusSuccess;
}

// Multi-byte fields are big-endian although the RAM lanes are not: bytes 12 34 56 78 (hex) give
// 0x12345678 here, while the host reads that RAM word as 0x78563412.
uint32_t HostInterface::Be32(uint32_t k) const {
  return static_cast<uint32_t>(Byte(k)) << 24 | Byte(k + 1) << 16 | Byte(k + 2) << 8 | Byte(k + 3);
}

void HostInterface::SetBe32(uint32_t k, uint32_t value) {
  for (uint32_t b = 0; b < 4; ++b) SetByte(k + b, static_cast<uint8_t>(value >> (24 - 8 * b)));
}

// A PHY activity: its four big-endian data words at bytes 8-23, the answer's
// at bytes 4-19. Only the firmware-managed copper PHY (0x15E4/0x15E5) acts;
// elsewhere every activity answers zeros.
//   1, 5  reset the PHY ("fw_phy_resets" counts activity 5)
//   2     set the link up with data word 0 ("fw_link_setups", and the last
//         word per port as "fw_link_setup_word_portN"); with "phy-overtemp"
//         the answer's word 0 is 1
//   3     link state: word 0 bit 24 autonegotiation complete (after a set-up),
//         bit 25 over-temperature ("phy-overtemp"), bits 21/20 the pause
//         this port set up (symmetric/asymmetric), bits 29/28 the partner's
//         (both)
//   4     shut the PHY down ("fw_phy_shutdowns")
//   7     PHY information: speeds 10 Mb/s to 1 Gb/s, identifier 0x01410DD0,
//         revision 1
void HostInterface::PhyActivity() {
  // The activity number is low byte first, unlike the data words after it.
  const uint16_t activity = static_cast<uint16_t>(Byte(6) | Byte(7) << 8);
  const uint32_t port = Byte(4) & 1;
  const bool overtemp = c_->faults().Has("phy-overtemp");
  uint32_t words[4] = {0, 0, 0, 0};
  if (c_->has_firmware_phy()) {
    switch (activity) {
      case kPhyActivityInfo:
        words[0] = kFirmwarePhyIdHigh << 16 | kFirmwarePhySpeeds;
        // The revision shares the word with the low identifier half: 0x0DD0 | 1 answers 0x0DD1.
        words[1] = kFirmwarePhyIdLow | kFirmwarePhyRevision;
        break;
      case kPhyActivitySetupLink: {
        const uint32_t setup = Be32(8);
        link_setup_[port] = setup;
        link_up_[port] = true;
        ++c_->stats().extra["fw_link_setups"];
        c_->stats().extra[port ? "fw_link_setup_word_port1" : "fw_link_setup_word_port0"] = setup;
        if (overtemp) words[0] = 1;
        break;
      }
      case kPhyActivityLinkState:
        // Bits 17-16 of the last set-up move to bits 21-20. After a set-up with 0x30000 and no
        // over-temperature the word is 0x31300000; after a PHY reset it is 0x30300000, because
        // link_setup_ survives and just the link flag is cleared.
        words[0] = (link_up_[port] ? kLinkStateAnComplete : 0) | (overtemp ? kLinkStateOvertemp : 0) |
                   ((link_setup_[port] & kSetupPauseMask) >> kSetupPauseShift) << kLinkStateLocalPauseShift |
                   kLinkStatePartnerPause;
        break;
      case kPhyActivityReset:
        ++c_->stats().extra["fw_phy_resets"];
        link_up_[port] = false;
        break;
      case kPhyActivityShutdown:
        ++c_->stats().extra["fw_phy_shutdowns"];
        link_up_[port] = false;
        break;
      default:
        break;
    }
  }
  // The answer at bytes 4-19 overlaps the request's port, activity and data, which is why the
  // words are gathered locally and stored last.
  for (uint32_t w = 0; w < 4; ++w) SetBe32(4 + 4 * w, words[w]);
}

// Sideband through the firmware: byte 5 1 write / 0 read, bytes 6-7 the
// register (big-endian), bytes 10-13 the value written; a read answers the
// value big-endian at bytes 4-7.
uint8_t HostInterface::SidebandCommand(uint8_t *length) {
  Sideband *sideband = c_->sideband();
  if (!sideband) return kStatusRefused;
  const uint32_t reg = static_cast<uint32_t>(Byte(6)) << 8 | Byte(7);
  if (Byte(5) == 1) {
    // The value starts at byte 10 and so straddles two RAM words; Be32 works byte by byte and
    // needs no alignment.
    sideband->Set(0, reg, Be32(10));
    ++c_->stats().extra["sideband_writes"];
  } else {
    // This overwrites bytes 4-7, where the direction and register number were; both have been used
    // by now.
    SetBe32(4, sideband->Get(0, reg));
    ++c_->stats().extra["sideband_reads"];
    *length = 4;
  }
  return kStatusSuccess;
}

// The PHY token: one port holds it at a time; byte 5 0 asks, 1 gives back.
uint8_t HostInterface::TokenCommand() {
  const int port = Byte(4) & 1;
  if (Byte(5) == 1) {
    // A port that gives back a token it does not hold changes nothing, yet is told success. An
    // owner of -1 means the token is free.
    if (token_owner_ == port) token_owner_ = -1;
    return kStatusSuccess;
  }
  // The holder may ask again and is granted again, which counts once more. While port 0 holds the
  // token, port 1 gets the retry status.
  if (c_->faults().Has("token-retry") || (token_owner_ >= 0 && token_owner_ != port)) return kStatusRetry;
  token_owner_ = port;
  ++c_->stats().extra["phy_tokens"];
  return kStatusSuccess;
}

uint8_t HostInterface::DriverInfoCommand() {
  constexpr uint32_t kHeaderBytes = 4, kVersionBytes = 5;
  const uint32_t length = Byte(1);
  // The length must cover the five number bytes and stay inside the RAM, because the loops below
  // trust it as their bound.
  if (length < kVersionBytes || kHeaderBytes + length > kHiRamBytes) return kStatusRefused;
  uint8_t sum = 0;
  for (uint32_t k = 0; k < kHeaderBytes + length; ++k) sum = static_cast<uint8_t>(sum + Byte(k));
  // The header and payload, checksum byte included, must add up to zero modulo 256: a total of
  // 0x300 passes, 0x301 is refused. A refusal leaves the earlier driver_info_ as it was.
  if (sum != 0) return kStatusRefused;
  driver_info_.told = true;
  driver_info_.function = Byte(4);
  driver_info_.sub = Byte(5);
  driver_info_.build = Byte(6);
  driver_info_.minor = Byte(7);
  driver_info_.major = Byte(8);
  driver_info_.text.clear();
  // The text starts at byte 9 and ends at the first zero or the declared length, so a length of 5
  // gives an empty text.
  for (uint32_t k = kHeaderBytes + kVersionBytes; k < kHeaderBytes + length && Byte(k) != 0; ++k)
    driver_info_.text.push_back(static_cast<char>(Byte(k)));
  ++c_->stats().extra["driver_info"];
  return kStatusSuccess;
}

uint8_t HostInterface::DisableRxCommand() {
  // A firmware that answers with a failure has not acted.
  uint8_t forced = 0;
  if (c_->faults().FwStatus(kCmdDisableRx, &forced) && forced != kStatusSuccess) return forced;
  const uint32_t port = Byte(4);
  // The port indexes the controller's functions, so it is checked before function() is called.
  if (port >= c_->FunctionCount()) return kStatusRefused;
  c_->function(port).FirmwareClearBits(kRegRxctrl, 1);
  return kStatusSuccess;
}

void HostInterface::Run() {
  // Kept in a local because the header is rewritten by Reply. The statistics count each command
  // under its hex name, refused ones included.
  const uint8_t command = Byte(0);
  char name[8];
  std::snprintf(name, sizeof name, "0x%02X", command);
  ++c_->stats().admin_commands[name];
  uint8_t status = kStatusRefused;
  // A command the firmware answers with a failure is one it did not carry
  // out: nothing is written or committed.
  uint8_t forced = kStatusSuccess;
  if (c_->faults().FwStatus(command, &forced) && forced != kStatusSuccess) {
    Reply(command, forced);
    return;
  }
  // Kinds other than kX550 carry out just the driver version command; the rest are refused.
  if (c_->personality().kind != Kind::kX550 && command != kCmdDriverVersion) {
    Reply(command, status);
    return;
  }
  switch (command) {
    case kCmdRead:
      status = ReadCommand();
      break;
    case kCmdWrite:
      status = WriteCommand();
      break;
    case kCmdFlashUpdate:
      // The result is a count of changed words, and 0 also when the commit does not reach the NVM,
      // so the host is told success either way.
      c_->CommitShadowRam();
      status = kStatusSuccess;
      break;
    case kCmdFlashInfo: {
      const uint32_t size = c_->image().size() * 2;
      // The size goes out high byte first: 0x80000 bytes become 00 08 00 00 in bytes 4-7.
      for (int i = 0; i < 4; ++i) SetByte(4 + i, static_cast<uint8_t>(size >> (24 - 8 * i)));
      SetByte(8, 0x80);
      SetByte(9, static_cast<uint8_t>(kFlashId >> 8));
      SetByte(10, static_cast<uint8_t>(kFlashId));
      SetByte(11, 0);
      // The answer's eight bytes follow the header: the length says so.
      Reply(command, kStatusSuccess, kFlashInfoReplyBytes);
      return;
    }
    case kCmdPhyToken:
      status = TokenCommand();
      break;
    case kCmdSideband: {
      // Stays 0 for a write or a refusal; a read sets it to the four bytes it returns.
      uint8_t length = 0;
      status = SidebandCommand(&length);
      Reply(command, status, length);
      return;
    }
    case kCmdPhyActivity:
      PhyActivity();
      Reply(command, kStatusSuccess, kPhyActivityReplyBytes);
      return;
    case kCmdDriverVersion:
      status = DriverInfoCommand();
      break;
    case kCmdDisableRx:
      status = DisableRxCommand();
      break;
    default:
      break;
  }
  Reply(command, status);
}

}  // namespace sim::tengig
