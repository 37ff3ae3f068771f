/*
 * Models the chip as a state machine fed one byte at a time by the wire. Selected resets the
 * frame, TakeByte decodes opcode, address and data, and NextOutputByte supplies answers; programs,
 * erases and status writes wait for Deselected. Those and the controller's direct calls meet in
 * Program and Erase, where the write budget and stuck cells are applied. The latch and protect
 * bits are checked only on the wire path, and StartCycle then sets the busy time that TakeByte
 * tests for the next command.
 */
#include "sim/models/common/spi_flash.h"

#include <algorithm>
#include <cstdio>

namespace sim {

namespace {

constexpr uint8_t kReadJedecId = 0x9F;
constexpr uint8_t kSpiReadId = 0x90;
constexpr uint8_t kReadSignature = 0xAB;
constexpr uint8_t kReadIdLegacy = 0x15;
constexpr uint8_t kReadStatus = 0x05;
constexpr uint8_t kWriteEnable = 0x06;
constexpr uint8_t kWriteDisable = 0x04;
constexpr uint8_t kEnableWriteStatus = 0x50;
constexpr uint8_t kWriteStatus = 0x01;
constexpr uint8_t kRead = 0x03;
constexpr uint8_t kPageProgram = 0x02;
constexpr uint32_t kPageBytes = 256;

// Bytes are separated by single spaces, so 0x06 gives "06" and 0x01, 0x02 give "01 02".
std::string Hex(const std::vector<uint8_t> &bytes) {
  std::string text;
  for (uint8_t b : bytes) {
    char part[4];
    std::snprintf(part, sizeof(part), "%02X", b);
    text += (text.empty() ? "" : " ") + std::string(part);
  }
  return text;
}

}  // namespace

// A size of 0 becomes one byte, since addresses are reduced modulo the byte count and that must
// not be zero.
SpiFlashChip::SpiFlashChip(SpiPins pins, SpiFlashConfig config, const Clock *clock)
    : wire_(pins), config_(config), clock_(clock), own_(config.size ? config.size : 1, 0xFF) {
  protect_bits_ = config.write_protected ? kStatusProtectBits : 0;
}

SpiFlashChip::SpiFlashChip(SpiPins pins, SpiFlashConfig config, const Clock *clock, FileImage *storage)
    : wire_(pins), config_(config), clock_(clock), storage_(storage) {
  protect_bits_ = config.write_protected ? kStatusProtectBits : 0;
}

// Bytes already altered by a fault are not restored, and a normal cycle's busy time keeps running;
// only a hung cycle ends here.
void SpiFlashChip::ClearFaults() {
  busy_forever_ = false;
  cycle_hung_ = false;
  absent_ = false;
  stuck_.clear();
  stuck_bits_.clear();
  write_budget_ = -1;
  power_goes_ = powered_off_ = false;
}

// The two masks never share a bit, so the last call for a bit decides its level. The level shows
// at once, without waiting for a program or erase.
void SpiFlashChip::add_stuck_bit(uint32_t address, int bit, int level) {
  address %= Bytes().size();
  auto &[low, high] = stuck_bits_[address];
  const uint8_t mask = static_cast<uint8_t>(1u << (bit & 7));
  if (level) {
    high |= mask;
    low &= static_cast<uint8_t>(~mask);
  } else {
    low |= mask;
    high &= static_cast<uint8_t>(~mask);
  }
  ApplyStuckBits(address);
}

void SpiFlashChip::ApplyStuckBits(uint32_t address) {
  auto it = stuck_bits_.find(address);
  if (it == stuck_bits_.end()) return;
  // Clears the bits stuck at 0, then sets those stuck at 1: with bit 3 stuck at 0, 0xFF becomes
  // 0xF7.
  Bytes()[address] = static_cast<uint8_t>((Bytes()[address] & ~it->second.first) | it->second.second);
}

// Without a clock no time passes, so only a hung cycle counts as busy.
bool SpiFlashChip::busy() const {
  if (cycle_hung_) return true;
  return clock_ != nullptr && clock_->NowMicroseconds() < busy_until_us_;
}

uint8_t SpiFlashChip::status() const {
  return static_cast<uint8_t>((busy() ? kStatusBusy : 0) | (write_enabled_ ? kStatusWriteEnabled : 0) | protect_bits_);
}

// Zero means spent and -1 means no limit. Power goes at the first attempt after the budget is used
// up, not with its last byte: with a budget of 2, the third program switches the chip off.
bool SpiFlashChip::BudgetSpent() {
  if (write_budget_ != 0) return false;
  if (power_goes_) powered_off_ = absent_ = true;
  return true;
}

bool SpiFlashChip::Program(uint32_t address, uint8_t value) {
  address %= Bytes().size();
  if (BudgetSpent()) return false;
  // Charged before the stuck check, so a program aimed at a stuck byte still costs one.
  if (write_budget_ > 0) --write_budget_;
  if (stuck_.count(address)) return false;
  // Programming can only clear bits: 0xF0 programmed with 0x3C gives 0x30.
  Bytes()[address] &= value;
  ApplyStuckBits(address);
  if (on_change_) on_change_(address, 1);
  return true;
}

// Replaces the byte outright, so bits can go from 0 to 1, and neither checks nor spends the write
// budget.
void SpiFlashChip::Store(uint32_t address, uint8_t value) {
  address %= Bytes().size();
  if (stuck_.count(address)) return;
  Bytes()[address] = value;
  ApplyStuckBits(address);
}

bool SpiFlashChip::Erase(uint32_t address, uint32_t length) {
  if (BudgetSpent()) return false;
  // The sum is taken in 64 bits so it cannot wrap, then cut at the chip's end. Unlike in Program,
  // the address is not wrapped, so a start past the end erases nothing.
  const uint64_t end = std::min<uint64_t>(static_cast<uint64_t>(address) + length, Bytes().size());
  for (uint64_t a = address; a < end; ++a) {
    if (!stuck_.count(static_cast<uint32_t>(a))) Bytes()[a] = 0xFF;
    ApplyStuckBits(static_cast<uint32_t>(a));
  }
  if (on_change_ && end > address) on_change_(address, static_cast<uint32_t>(end - address));
  return true;
}

void SpiFlashChip::StartCycle(uint64_t duration_us) {
  // The hang takes hold only when a cycle starts, so setting busy_forever on an idle chip leaves
  // it ready until then.
  if (busy_forever_) cycle_hung_ = true;
  busy_until_us_ = (clock_ ? clock_->NowMicroseconds() : 0) + duration_us;
}

// The latch is used up even when the protect bits refuse the command, so software must send WREN
// again before a retry.
bool SpiFlashChip::ConsumeLatch() {
  bool enabled = write_enabled_;
  if (!auto_increment_) write_enabled_ = false;
  return enabled && protect_bits_ == 0;
}

// opcode_ keeps its old value, but an empty frame still does nothing: each branch in Deselected
// needs an address, data or exactly one frame byte.
void SpiFlashChip::Selected() {
  phase_ = Phase::kOpcode;
  address_ = 0;
  address_bytes_ = 0;
  output_index_ = 0;
  data_.clear();
  frame_.clear();
}

void SpiFlashChip::Deselected(bool whole) {
  if (!frame_.empty()) {
    // Long frames are logged as opcode and address only; a status write is kept whole.
    std::vector<uint8_t> shown(frame_.begin(),
                               frame_.begin() + (frame_.size() > 4 && frame_[0] != kWriteStatus ? 4 : frame_.size()));
    frames_.push_back(Hex(shown));
  }
  // The frame is already logged at this point, so tests see it even when it has no effect.
  if (!whole || absent_) {
    phase_ = Phase::kOpcode;
    return;
  }
  const bool addressed = address_bytes_ == 3;
  if (opcode_ == kPageProgram && addressed && !data_.empty()) {
    if (ConsumeLatch()) {
      const uint32_t base = address_ - address_ % kPageBytes;
      for (size_t i = 0; i < data_.size(); ++i) {
        // The offset wraps inside the page: four bytes sent to 0x10FE land at 0x10FE, 0x10FF,
        // 0x1000 and 0x1001.
        uint32_t at = base + (address_ % kPageBytes + static_cast<uint32_t>(i)) % kPageBytes;
        if (!cycle_hung_ && !busy_forever_) Program(at, data_[i]);
      }
      // Runs even if the budget lost the bytes, so software sees a normal busy period.
      StartCycle(config_.page_program_us);
    }
  } else if (IsWordProgram(opcode_) && data_.size() == 2 && (addressed || auto_increment_)) {
    // Only the first frame carries an address and spends the latch; later ones continue from
    // auto_address_.
    if (addressed && !auto_increment_) {
      if (ConsumeLatch()) {
        auto_increment_ = true;
        auto_address_ = address_ & ~1u;
      } else {
        phase_ = Phase::kOpcode;
        return;
      }
    }
    // Later frames skip ConsumeLatch, so protection is tested here for them.
    if (protect_bits_ == 0) {
      if (!busy_forever_) {
        Program(auto_address_, data_[0]);
        Program(auto_address_ + 1, data_[1]);
      }
      auto_address_ = (auto_address_ + 2) % Bytes().size();
      StartCycle(config_.word_program_us);
    }
  } else if ((IsSectorErase(opcode_) || IsBlockErase(opcode_)) && addressed) {
    if (ConsumeLatch()) {
      const uint32_t unit = IsSectorErase(opcode_) ? config_.sector_bytes : config_.block_bytes;
      // Rounds down to the unit: with 0x1000-byte sectors, address 0x12345 erases from 0x12000.
      const uint32_t start = address_ - address_ % unit;
      if (!busy_forever_) Erase(start, unit);
      StartCycle(IsSectorErase(opcode_) ? config_.sector_erase_us : config_.block_erase_us);
    }
  } else if (IsChipErase(opcode_) && frame_.size() == 1) {
    if (ConsumeLatch()) {
      if (!busy_forever_) Erase(0, static_cast<uint32_t>(Bytes().size()));
      StartCycle(config_.chip_erase_us);
    }
  } else if (opcode_ == kWriteStatus && data_.size() == 1) {
    // Either latch is enough, and the protect bits are not consulted, since this command is how
    // they are lifted. Other bits of the data byte are dropped.
    if (write_enabled_ || status_write_enabled_) {
      protect_bits_ = data_[0] & kStatusProtectBits;
      write_enabled_ = false;
    }
    status_write_enabled_ = false;
  }
  phase_ = Phase::kOpcode;
}

void SpiFlashChip::TakeByte(uint8_t byte) {
  frame_.push_back(byte);
  switch (phase_) {
    case Phase::kOpcode:
      ++commands_;
      opcode_ = byte;
      // RDSR must get through while busy, or software could not poll for the end of a cycle.
      if (busy() && byte != kReadStatus) {
        opcode_ = 0xFF;  // nothing happens on deselect either
        phase_ = Phase::kIgnore;
        return;
      }
      // EWSR covers just the next command, so any other accepted opcode cancels it.
      if (byte != kEnableWriteStatus && byte != kWriteStatus) status_write_enabled_ = false;
      if (byte == kWriteEnable) {
        write_enabled_ = true;
        phase_ = Phase::kIgnore;
      } else if (byte == kWriteDisable) {
        write_enabled_ = false;
        auto_increment_ = false;
        phase_ = Phase::kIgnore;
      } else if (byte == kEnableWriteStatus) {
        status_write_enabled_ = true;
        phase_ = Phase::kIgnore;
      } else if (byte == kReadStatus || (byte == kReadJedecId && config_.has_jedec) ||
                 (byte == kReadIdLegacy && config_.has_legacy_id)) {
        phase_ = Phase::kOutput;
      } else if (byte == kRead || byte == kPageProgram || IsSectorErase(byte) || IsBlockErase(byte) ||
                 byte == kSpiReadId || byte == kReadSignature) {
        phase_ = Phase::kAddress;
      } else if (IsWordProgram(byte)) {
        // Inside an auto-increment sequence only the data follows.
        phase_ = auto_increment_ ? Phase::kData : Phase::kAddress;
      } else if (IsChipErase(byte)) {
        phase_ = Phase::kIgnore;
      } else if (byte == kWriteStatus) {
        phase_ = Phase::kData;
      } else {
        phase_ = Phase::kIgnore;
      }
      // Status polling between words is allowed; another command ends the sequence, and the next
      // word program needs an address and latch again.
      if (auto_increment_ && !IsWordProgram(byte) && byte != kReadStatus && byte != kWriteDisable) {
        auto_increment_ = false;
      }
      return;
    case Phase::kAddress:
      // The high byte comes first: 01 23 45 builds 0x012345, reduced to the chip size once all
      // three are in.
      address_ = (address_ << 8) | byte;
      if (++address_bytes_ < 3) return;
      address_ %= static_cast<uint32_t>(Bytes().size());
      if (opcode_ == kRead) {
        phase_ = Phase::kOutput;
      } else if (opcode_ == kSpiReadId || opcode_ == kReadSignature) {
        phase_ = config_.has_legacy_id ? Phase::kOutput : Phase::kIgnore;
      } else if (opcode_ == kPageProgram || IsWordProgram(opcode_)) {
        phase_ = Phase::kData;
      } else {
        phase_ = Phase::kIgnore;  // erase: takes effect on deselect
      }
      return;
    case Phase::kData:
      data_.push_back(byte);
      return;
    default:
      return;
  }
}

uint8_t SpiFlashChip::NextOutputByte() {
  const uint32_t index = output_index_++;
  if (absent_) return 0xFF;  // nothing drives the line
  switch (opcode_) {
    case kReadStatus:
      // Worked out afresh for each byte, so one long frame can watch busy clear.
      return status();
    case kReadJedecId:
      return index < 3 ? config_.jedec[index] : 0xFF;
    case kSpiReadId:
    case kReadSignature:
    case kReadIdLegacy:
      // The two ID bytes alternate for as long as software clocks, high byte first; the address
      // sent does not change the order.
      return index % 2 == 0 ? static_cast<uint8_t>(config_.legacy_id >> 8) : static_cast<uint8_t>(config_.legacy_id);
    case kRead: {
      uint8_t value = Bytes()[address_];
      // A continuous read wraps from the last byte to address 0.
      address_ = (address_ + 1) % static_cast<uint32_t>(Bytes().size());
      return value;
    }
    default:
      return 0xFF;
  }
}

}  // namespace sim
