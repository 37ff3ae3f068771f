/*
 * Plays the firmware side of the host interface as a small state machine on virtual time.
 * Configure sets what the firmware shows and answers; a HICR write only records a command or reset
 * with its due time, and Advance, which some reads also call, completes it later. pending_,
 * loading_ and reset_done_ hold the state: a reset has to finish before window writes count as
 * image dwords and before a command can start that image.
 */
#include "sim/models/onegig/onegig_hostif.h"

#include "sim/machine.h"

namespace sim::onegig {

namespace {

constexpr uint32_t kHicr = 0x8F00;
constexpr uint32_t kRam = 0x8800;
constexpr uint32_t kRamDwords = 256;
constexpr uint32_t kWindowSelect = 0x8F40;
constexpr uint32_t kCookie = 0x8EF0;
constexpr uint32_t kCookieDwords = 4;
constexpr uint32_t kManc = 0x5820;
constexpr uint32_t kFactps = 0x5B30;
constexpr uint32_t kFirmwareReset = 0x1500;

constexpr uint32_t kHicrEnabled = 1u << 0;
constexpr uint32_t kHicrCommand = 1u << 1;
constexpr uint32_t kHicrStatusValid = 1u << 2;
constexpr uint32_t kHicrResetBits = 3u << 6;
constexpr uint32_t kHicrMemoryBase = 1u << 9;
constexpr uint32_t kResetDone = 1u << 18;
constexpr uint32_t kWindowShift = 10;
constexpr uint32_t kWindowBase = 64;
constexpr uint32_t kDoneStatus = 1;

// Fails on anything that is not a number of at most 32 bits and then leaves *out as it was.
bool Number(const nlohmann::json &v, uint32_t *out) {
  uint64_t n = 0;
  if (!JsonToNumber(v, &n) || n > UINT32_MAX) return false;
  *out = static_cast<uint32_t>(n);
  return true;
}

}  // namespace

bool HostInterface::Configure(const nlohmann::json *config, std::string *error) {
  if (!config) return true;
  const auto fail = [&](const std::string &why) {
    if (error) *error = "\"manageability\": " + why;
    return false;
  };
  if (!config->is_object()) return fail("must be an object");
  // Any object turns the firmware on, so an empty one gives mode 0 and no configured replies.
  present_ = true;
  for (const auto &[key, value] : config->items()) {
    if (key == "mode") {
      if (!Number(value, &mode_) || mode_ > 7) return fail("\"mode\" must be 0-7");
    } else if (key == "manc") {
      if (!Number(value, &manc_)) return fail("\"manc\" must be a 32-bit number");
    } else if (key == "factps") {
      if (!Number(value, &factps_)) return fail("\"factps\" must be a 32-bit number");
    } else if (key == "memory_base") {
      if (!value.is_boolean()) return fail("\"memory_base\" must be true or false");
      memory_base_ = value.get<bool>();
    } else if (key == "cookie") {
      if (!value.is_array() || value.size() != kCookieDwords) return fail("\"cookie\" must list four dwords");
      for (uint32_t i = 0; i < kCookieDwords; ++i)
        if (!Number(value[i], &cookie_[i])) return fail("\"cookie\" entries must be 32-bit numbers");
    } else if (key == "replies") {
      if (!value.is_object()) return fail("\"replies\" must map commands to dwords");
      for (const auto &[command, dwords] : value.items()) {
        uint32_t c = 0;
        // The command arrives as a JSON key, a string, and is wrapped so that it is parsed like
        // the other numbers.
        if (!Number(nlohmann::json(command), &c) || c > 0xFF || !dwords.is_array() || dwords.size() > kRamDwords)
          return fail("\"replies\": \"" + command + "\" must be a command byte with at most 256 dwords");
        std::vector<uint32_t> &reply = replies_[static_cast<uint8_t>(c)];
        for (const nlohmann::json &d : dwords) {
          uint32_t n = 0;
          if (!Number(d, &n)) return fail("\"replies\" entries must be 32-bit numbers");
          reply.push_back(n);
        }
      }
    } else {
      return fail("unknown key \"" + key + "\"");
    }
  }
  return true;
}

// The configured mode, cookie and replies survive; due_us_ needs no reset because it is looked at
// only while a command or a reset is under way.
void HostInterface::PowerCycle() {
  hicr_ = 0;
  window_ = 0;
  pending_ = loading_ = reset_done_ = false;
  ram_.fill(0);
}

bool HostInterface::Read(uint32_t offset, uint64_t now_us, uint32_t *value) {
  if (offset == kHicr) {
    // A hang keeps the command bit set for its count of reads, or for ever.
    if (pending_ && !loading_ && now_us >= due_us_) faults_->Hangs(kHicr);
    // The hang fault is asked before this call, since completing the command clears pending_ and
    // the fault would then no longer apply to this read.
    Advance(now_us);
    uint32_t hicr = hicr_;
    // Bits 0 and 9 come from the configuration at each read and are not kept in hicr_.
    if (present_) hicr |= kHicrEnabled;
    if (memory_base_) hicr |= kHicrMemoryBase;
    *value = hicr;
    return true;
  }
  if (offset >= kRam && offset < kRam + 4 * kRamDwords) {
    *value = ram_[(offset - kRam) / 4];
    return true;
  }
  if (offset >= kCookie && offset < kCookie + 4 * kCookieDwords) {
    *value = cookie_[(offset - kCookie) / 4];
    return true;
  }
  switch (offset) {
    case kWindowSelect:
      *value = window_;
      return true;
    case kManc:
      *value = manc_;
      return true;
    case kFactps:
      *value = factps_;
      return true;
    case kFirmwareReset:
      Advance(now_us);
      *value = reset_done_ ? kResetDone : 0;
      return true;
    default:
      return false;
  }
}

bool HostInterface::Write(uint32_t offset, uint32_t value, uint64_t now_us) {
  if (offset == kHicr) {
    // Without firmware the write is accepted and dropped, so the command bit does not stick.
    if (!present_) return true;
    // Both reset bits are needed; a further reset during a load is ignored and keeps the first due
    // time.
    if ((value & kHicrResetBits) == kHicrResetBits && !loading_) {
      // The firmware restarts and waits for an image.
      loading_ = true;
      reset_done_ = false;
      image_.clear();
      due_us_ = now_us + kFirmwareResetUs;
    }
    if ((value & kHicrCommand) && !pending_) {
      pending_ = true;
      hicr_ = (hicr_ & ~kHicrStatusValid) | kHicrCommand;
      // While the reset runs, due_us_ is the reset's end and must stay. A reset at 0 with a
      // command at 500 ends at the first Advance from 2000 on, and the command is due 100 us after
      // that call.
      if (!loading_ || reset_done_) due_us_ = now_us + kLatencyUs;
    }
    return true;
  }
  if (offset >= kRam && offset < kRam + 4 * kRamDwords) {
    const uint32_t index = (offset - kRam) / 4;
    ram_[index] = value;
    // The lower bound on the window keeps the subtraction below from wrapping; smaller window
    // values reach the RAM only.
    if (loading_ && reset_done_ && window_ >= (kWindowBase << kWindowShift)) {
      // Window value 0x10800 is 66 << 10, so RAM dword 1 lands at (66 - 64) * 256 + 1 = 513;
      // dwords skipped before it read as zero.
      const uint32_t at = ((window_ >> kWindowShift) - kWindowBase) * kRamDwords + index;
      if (image_.size() <= at) image_.resize(at + 1, 0);
      image_[at] = value;
    }
    return true;
  }
  switch (offset) {
    case kWindowSelect:
      window_ = value;
      return true;
    case kManc:
      manc_ = value;
      return true;
    case kFactps:
    case kFirmwareReset:
      return true;  // the firmware's
    default:
      return offset >= kCookie && offset < kCookie + 4 * kCookieDwords;
  }
}

void HostInterface::Advance(uint64_t now_us) {
  if (loading_ && !reset_done_ && now_us >= due_us_) {
    reset_done_ = true;
    if (pending_) due_us_ = now_us + kLatencyUs;
  }
  if (!pending_ || now_us < due_us_ || (loading_ && !reset_done_)) return;
  // Only an ordinary command is held by the fault; the command that starts an image completes
  // regardless.
  if (!loading_ && faults_->HangArmed(kHicr)) return;
  pending_ = false;
  ++commands_;
  if (loading_) {
    // The new image starts; the firmware comes back in its own mode.
    loading_ = false;
    reset_done_ = false;
    // Starting an image gives no answer: the RAM is left alone and status valid stays clear.
    hicr_ &= ~kHicrCommand;
    return;
  }
  Answer();
}

void HostInterface::Answer() {
  const uint8_t command = static_cast<uint8_t>(ram_[0]);
  auto reply = replies_.find(command);
  if (reply != replies_.end()) {
    // Only the dwords of the reply are overwritten; the rest of the RAM keeps the command's data.
    for (size_t i = 0; i < reply->second.size(); ++i) ram_[i] = reply->second[i];
  } else {
    // A command dword 0x00000030 becomes 0x01000030.
    ram_[0] = (ram_[0] & 0x00FFFFFFu) | (kDoneStatus << 24);
  }
  hicr_ = (hicr_ & ~kHicrCommand) | kHicrStatusValid;
}

}  // namespace sim::onegig
