// An OTP array as the hardware keeps it: dwords whose bits only ever go
// from 0 to 1, one lock bit per group of dwords (also 0 to 1 only) that
// makes the group refuse further programming, and an "absent" state in
// which the part answers nothing.
#pragma once

#include <cstdint>
#include <vector>

namespace sim {

class OtpArray {
 public:
  OtpArray(uint32_t dwords, uint32_t dwords_per_lock)
      : data_(dwords, 0), locks_(dwords / dwords_per_lock, 0), per_lock_(dwords_per_lock) {}
  bool present() const { return present_; }
  void set_present(bool present) { present_ = present; }
  uint32_t bytes() const { return static_cast<uint32_t>(data_.size() * 4); }

  bool Read(uint32_t byte_offset, uint32_t *value) const {
    if (!present_ || byte_offset % 4 || byte_offset / 4 >= data_.size()) return false;
    *value = data_[byte_offset / 4];
    return true;
  }
  // Programs the set bits of `value`; a locked group takes nothing.
  bool Program(uint32_t byte_offset, uint32_t value) {
    if (!present_ || byte_offset % 4 || byte_offset / 4 >= data_.size()) return false;
    if (locks_[byte_offset / 4 / per_lock_]) return false;
    data_[byte_offset / 4] |= value;
    ++programs_;
    return true;
  }
  bool Lock(uint32_t byte_offset) {
    if (!present_ || byte_offset / 4 / per_lock_ >= locks_.size()) return false;
    locks_[byte_offset / 4 / per_lock_] = 1;
    return true;
  }
  uint8_t LockBit(uint32_t byte_offset) const { return locks_[byte_offset / 4 / per_lock_]; }
  std::vector<uint32_t> &data() { return data_; }
  const std::vector<uint32_t> &data() const { return data_; }
  uint32_t programs() const { return programs_; }

 private:
  std::vector<uint32_t> data_;
  std::vector<uint8_t> locks_;
  uint32_t per_lock_;
  bool present_ = true;
  uint32_t programs_ = 0;
};

}  // namespace sim
