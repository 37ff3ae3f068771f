// The NVM of the firmware-queue controllers (E810, X710): a flash image
// (persisted as the bench's NVM file) holding two 64 KiB shadow-RAM banks at
// 0 and 0x10000, the shadow RAM the firmware serves from the valid bank
// (persisted as the volatile file until committed or power-cycled), the
// checksum rule and the commit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "sim/saved_file.h"

namespace sim::aq {

constexpr uint32_t kSrWords = 32768;  // shadow RAM: one 64 KiB bank
constexpr uint32_t kSrBytes = kSrWords * 2;
constexpr uint32_t kBank0Offset = 0;
constexpr uint32_t kBank1Offset = 0x10000;

constexpr uint32_t kWordControl = 0x00;
constexpr uint32_t kWordVpdPointer = 0x2F;
constexpr uint32_t kWordAltPointer = 0x3E;
constexpr uint32_t kWordChecksum = 0x3F;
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

// Whole-file reads and writes of the bench's files; a write goes to a file
// beside the target, renamed over it, so an interrupted save never leaves a
// half-written file behind.
using sim::FileImage;
using sim::ReadWholeFile;
using sim::WriteFileAtomically;

// What a family allows of its flash file.
struct FlashLimits {
  const char *family;  // for messages ("E810")
  uint32_t min_size;
  uint32_t max_size;
};

class NvmStore {
 public:
  // Whether an existing `flash_file` can be a flash of the family (by its
  // size, without reading it); a missing file is fine (it is made on first use).
  static bool CheckFlashFile(const std::filesystem::path &flash_file, const FlashLimits &limits, std::string *error);
  // Loads `flash_file` (creating it from `factory` when missing) and the
  // volatile file beside it.
  bool Open(const std::filesystem::path &flash_file, const FlashLimits &limits,
            const std::function<std::vector<uint8_t>()> &factory, std::string *error);
  // Writes what changed: the flash file after commits, the volatile file
  // while the shadow RAM differs from the committed bank (removed otherwise).
  bool Save(std::string *error);
  // Power loss and power-on: the shadow RAM reloads from the valid bank.
  void PowerCycle();

  uint32_t flash_size() const { return static_cast<uint32_t>(flash_.size()); }
  std::span<const uint8_t> flash() const { return flash_.bytes(); }
  bool ReadFlash(uint32_t offset, uint32_t length, uint8_t *out) const;
  // Direct flash programming (erase, byte writes) for the families that allow it.
  std::span<uint8_t> mutable_flash() {
    flash_dirty_ = true;
    return flash_.bytes();
  }
  // The image itself, for a flash part that programs it directly (its
  // changes marked through mutable_flash()).
  FileImage &image() { return flash_; }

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
  FileImage flash_;
  std::vector<uint16_t> sr_;
  bool flash_dirty_ = false;
};

}  // namespace sim::aq
