// A word-addressed serial EEPROM of S words (a power of two) that decodes
// only log2(S) address bits: any word address reaches word (address mod S),
// as a real part does when software drives more address bits than it has.
// Writes take effect at once. Every access is logged with the address
// software gave and the word it reached, so a test can see what a probe
// touched and that it put everything back.
//
// Faults: writes of one value ignored (a marker that never sticks), a read
// or a write of one address that fails.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace sim {

class WrappingEeprom {
 public:
  struct Access {
    char operation;  // 'r' or 'w'
    uint32_t address;
    uint32_t word;
    uint16_t value;
  };

  explicit WrappingEeprom(uint32_t words, uint16_t fill = 0xFFFF) : words_(words, fill) {}

  // False when a fault makes the access fail.
  bool Read(uint32_t address, uint16_t *value) {
    if (fail_read_ && *fail_read_ == address) return false;
    const uint32_t word = address % static_cast<uint32_t>(words_.size());
    *value = words_[word];
    log_.push_back({'r', address, word, *value});
    return true;
  }
  bool Write(uint32_t address, uint16_t value) {
    if (fail_write_ && *fail_write_ == address) return false;
    const uint32_t word = address % static_cast<uint32_t>(words_.size());
    log_.push_back({'w', address, word, value});
    if (!(ignored_ && *ignored_ == value)) words_[word] = value;
    return true;
  }

  std::vector<uint16_t> &words() { return words_; }
  const std::vector<Access> &log() const { return log_; }
  void IgnoreWritesOf(uint16_t value) { ignored_ = value; }
  void FailReadAt(uint32_t address) { fail_read_ = address; }
  void FailWriteAt(uint32_t address) { fail_write_ = address; }

 private:
  std::vector<uint16_t> words_;
  std::vector<Access> log_;
  std::optional<uint16_t> ignored_;
  std::optional<uint32_t> fail_read_, fail_write_;
};

}  // namespace sim
