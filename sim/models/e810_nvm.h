// The NVM of the simulated E810: the flash image (persisted as the bench's
// NVM file), the shadow RAM the firmware serves from it (persisted as the
// volatile file until committed or power-cycled), the checksum rule and the
// commit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sim::e810 {

constexpr uint32_t kSrWords = 32768;            // shadow RAM: one 64 KiB bank
constexpr uint32_t kSrBytes = kSrWords * 2;
constexpr uint32_t kBank0Offset = 0;
constexpr uint32_t kBank1Offset = 0x10000;
constexpr uint32_t kDefaultFlashSize = 0x1000000;  // 16 MiB
constexpr uint32_t kMinFlashSize = 0x200000;       // the factory layout needs 2 MiB

constexpr uint32_t kWordControl = 0x00;
constexpr uint32_t kWordVpdPointer = 0x2F;
constexpr uint32_t kWordAltPointer = 0x3E;
constexpr uint32_t kWordChecksum = 0x3F;
constexpr uint32_t kWordPfaPointer = 0x40;
constexpr uint16_t kChecksumTarget = 0xBABA;
constexpr uint32_t kChecksumSkipWords = 512;

// A bank is valid when bits 7:6 of its first word are 01.
inline bool IsBankSignature(uint16_t first_word) { return (first_word & 0xC0) == 0x40; }

// The value word 0x3F must hold: 0xBABA minus the 16-bit sum of every word
// except 0x3F and the 512-word areas starting at the values of words 0x2F and
// 0x3E (32-bit index arithmetic: a pointer of 0xFFFF excludes nothing).
uint16_t ComputeSrChecksum(const uint16_t *words, uint32_t count);
// What a verify answers: the same sum with word 0x3F included, which is 0xBABA
// exactly when the checksum word is right.
uint16_t VerifySrChecksum(const uint16_t *words, uint32_t count);

// A TLV of the PFA area (word 0x40 names its start, the area's first word its
// length): where the TLV of `type` begins, 0 when the area is absent or holds
// none. The walk never leaves the area or the shadow RAM.
struct PfaTlv {
  uint32_t at = 0;      // the type word; the data follows its length word
  uint32_t length = 0;  // data words
  uint32_t data() const { return at + 2; }
};
PfaTlv FindPfaTlv(const uint16_t *words, uint32_t count, uint16_t type);

struct FactoryParams {
  uint8_t mac[6] = {};     // port 0's address; port i has mac + i
  uint32_t ports = 1;      // entries of the MAC block
  uint16_t device_id = 0;
  uint32_t flash_size = kDefaultFlashSize;
  uint32_t sr_bank = 0;    // which shadow-RAM bank holds the valid copy
};

// The factory flash image (layout in e810_factory_image.cpp).
std::vector<uint8_t> BuildFactoryImage(const FactoryParams &params);

class NvmStore {
 public:
  // Whether an existing `flash_file` can be an E810 flash (by its size, without
  // reading it); a missing file is fine (it is made on first use).
  static bool CheckFlashFile(const std::filesystem::path &flash_file, std::string *error);
  // Loads `flash_file` (creating it from the factory image when missing) and
  // the volatile file beside it.
  bool Open(const std::filesystem::path &flash_file, const FactoryParams &factory, std::string *error);
  // Writes what changed: the flash file after commits, the volatile file
  // while the shadow RAM differs from the committed bank (removed otherwise).
  bool Save(std::string *error);
  // Power loss and power-on: the shadow RAM reloads from the valid bank.
  void PowerCycle();

  uint32_t flash_size() const { return static_cast<uint32_t>(flash_.size()); }
  const std::vector<uint8_t> &flash() const { return flash_; }
  bool ReadFlash(uint32_t offset, uint32_t length, uint8_t *out) const;

  bool BankValid(int bank) const;
  // The bank the shadow RAM loads from and commits to: the valid one (bank 0
  // when both or neither carry the signature).
  uint32_t ActiveBankOffset() const;

  const std::vector<uint16_t> &live() const { return sr_; }
  uint16_t Word(uint32_t index) const { return sr_[index]; }
  void SetWord(uint32_t index, uint16_t value) { sr_[index] = value; }
  std::vector<uint16_t> Committed() const;
  // Number of shadow-RAM words that differ from the committed bank.
  uint32_t PendingWords() const;
  // Writes the shadow RAM into the active bank; returns the words changed.
  uint32_t Commit();

  const std::filesystem::path &flash_file() const { return flash_file_; }
  std::filesystem::path volatile_file() const;

 private:
  void LoadShadowRamFromFlash();

  std::filesystem::path flash_file_;
  std::vector<uint8_t> flash_;
  std::vector<uint16_t> sr_;
  bool flash_dirty_ = false;
};

}  // namespace sim::e810
