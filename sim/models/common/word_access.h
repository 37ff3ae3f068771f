// Word-level NVM machinery shared by the register-driven models.
//
// WordImage: an NVM kept as 16-bit words in the bench's NVM file (raw
// little-endian bytes) with a live copy beside it. Parts whose writes are
// persistent at once (a serial EEPROM) use WriteThrough; parts with a shadow
// RAM write the live copy with SetLive and make it persistent with Commit.
// Live words that differ from the committed image are kept in
// "<nvm file>.volatile" until committed or power-cycled.
//
// DoneBitPort: a word-access register with a start bit and a done bit (EERD,
// EEWR, SRRD-style): software writes (data << data_shift) | (word <<
// address_shift) | start; the start clears done; after the modelled latency
// on the virtual clock the access happens and done sets (with the data, for a
// read). Done reads 1 while idle. A `hang` fault on the register's offset keeps
// done clear. Usage:
//   DoneBitPort eerd(0x10014, kEerdLayout, DoneBitPort::kRead, 5, &faults);
//   eerd.SetTarget(read_word, write_word);
//   on a register write: eerd.Write(value, now); on a read: eerd.Read(now).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "sim/models/common/register_faults.h"

namespace sim {

class WordImage {
 public:
  // Loads `file` (created from `factory()` when missing; a file of another
  // size than `words` words is refused) and the volatile file beside it.
  bool Open(const std::filesystem::path &file, uint32_t words, const std::function<std::vector<uint16_t>()> &factory,
            std::string *error);
  // Whether an existing `file` can hold `words` words (by its size, without
  // reading it); a missing file is fine (Open makes it).
  static bool CheckFile(const std::filesystem::path &file, uint32_t words, std::string *error);
  // Writes the NVM file when it changed and the volatile file while live
  // words differ from it (removed otherwise).
  bool Save(std::string *error);
  // Power-on: the live copy reloads from the committed image.
  void PowerCycle() { live_ = committed_; }

  uint32_t size() const { return static_cast<uint32_t>(committed_.size()); }
  uint16_t Live(uint32_t word) const { return live_[word]; }
  uint16_t Committed(uint32_t word) const { return committed_[word]; }
  const std::vector<uint16_t> &live() const { return live_; }
  const std::vector<uint16_t> &committed() const { return committed_; }
  void SetLive(uint32_t word, uint16_t value) { live_[word] = value; }
  void WriteThrough(uint32_t word, uint16_t value);
  // The non-volatile copy alone (a flash written behind the shadow RAM).
  void SetCommitted(uint32_t word, uint16_t value) {
    dirty_ = dirty_ || committed_[word] != value;
    committed_[word] = value;
  }
  // Copies live words [first, first + count) into the committed image;
  // returns how many changed.
  uint32_t Commit(uint32_t first, uint32_t count);
  uint32_t PendingWords() const;
  std::filesystem::path volatile_file() const { return file_.string() + ".volatile"; }

 private:
  std::filesystem::path file_;
  std::vector<uint16_t> committed_, live_;
  bool dirty_ = false;
};

struct DoneBitLayout {
  uint32_t start;
  uint32_t done;
  uint32_t address_shift;
  uint32_t address_mask;  // after the shift
  uint32_t data_shift;
};
// EERD/EEWR of the 10-gigabit controllers: start bit 0, done bit 1, word in
// bits 2-15, data in bits 16-31.
constexpr DoneBitLayout kEerdLayout{0x1, 0x2, 2, 0x3FFF, 16};

class DoneBitPort {
 public:
  enum Direction { kRead, kWrite };
  using ReadWord = std::function<uint16_t(uint32_t word)>;
  using WriteWord = std::function<void(uint32_t word, uint16_t value)>;

  DoneBitPort(uint32_t register_offset, DoneBitLayout layout, Direction direction, uint64_t latency_us,
              RegisterFaultSet *faults)
      : offset_(register_offset),
        layout_(layout),
        direction_(direction),
        latency_us_(latency_us),
        faults_(faults),
        value_(layout.done) {}
  void SetTarget(ReadWord read, WriteWord write) {
    read_ = std::move(read);
    write_ = std::move(write);
  }
  void set_latency_us(uint64_t us) { latency_us_ = us; }

  void Write(uint32_t value, uint64_t now_us);
  uint32_t Read(uint64_t now_us);
  // Completes a due access when no fault holds it (the clock moved).
  void Advance(uint64_t now_us);
  bool busy() const { return pending_; }

 private:
  void Complete();

  uint32_t offset_;
  DoneBitLayout layout_;
  Direction direction_;
  uint64_t latency_us_;
  RegisterFaultSet *faults_;
  uint32_t value_;
  bool pending_ = false;
  uint64_t due_us_ = 0;
  ReadWord read_;
  WriteWord write_;
};

}  // namespace sim
