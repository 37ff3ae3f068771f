/*
 * Keeps a controller's flash image in memory together with the shadow RAM, a word copy of the
 * active bank that updates change first. Open loads the image, or creates it from the factory, and
 * then lays saved uncommitted words over the shadow RAM. Commit copies changed words into the bank
 * in memory, and Save brings both to disk: the image in the flash file, uncommitted words in a
 * side file. PowerCycle drops the uncommitted words.
 */
#include "sim/models/common/aq_nvm.h"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace sim::aq {

namespace {

bool Excluded(uint32_t index, uint32_t pointer) { return index >= pointer && index < pointer + kChecksumSkipWords; }

uint16_t SumForChecksum(const uint16_t *words, uint32_t count) {
  // The two skipped areas are found through pointers in the image itself; a pointer at or beyond
  // `count` excludes nothing.
  const uint32_t vpd = words[kWordVpdPointer];
  const uint32_t alt = words[kWordAltPointer];
  uint16_t sum = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (i == kWordChecksum || Excluded(i, vpd) || Excluded(i, alt)) continue;
    sum = static_cast<uint16_t>(sum + words[i]);
  }
  return sum;
}

}  // namespace

uint16_t ComputeSrChecksum(const uint16_t *words, uint32_t count) {
  // Subtraction modulo 65536, so that the sum and the stored checksum word add up to
  // kChecksumTarget.
  return static_cast<uint16_t>(kChecksumTarget - SumForChecksum(words, count));
}

uint16_t VerifySrChecksum(const uint16_t *words, uint32_t count) {
  // Returns the total, not a verdict: an intact image gives kChecksumTarget, which the caller has
  // to compare.
  return static_cast<uint16_t>(SumForChecksum(words, count) + words[kWordChecksum]);
}

std::filesystem::path NvmStore::volatile_file() const {
  std::filesystem::path p = flash_file_;
  // Appended after the extension, so flash.bin gets flash.bin.volatile beside it.
  p += ".volatile";
  return p;
}

namespace {

bool IsFlashSize(uint64_t size, const FlashLimits &limits) {
  // Whatever the family's minimum, the image must reach the end of bank 1, because the bank
  // functions index into it without further checks.
  return size >= std::max(limits.min_size, kBank1Offset + kSrBytes) && size <= limits.max_size;
}

std::string NotAFlash(const std::filesystem::path &file, uint64_t size, const FlashLimits &limits) {
  return file.string() + ": not an " + limits.family + " flash image (size " + std::to_string(size) + ")";
}

}  // namespace

bool NvmStore::CheckFlashFile(const std::filesystem::path &flash_file, const FlashLimits &limits, std::string *error) {
  std::error_code ec;
  // A missing file passes, since Open creates it.
  if (!std::filesystem::exists(flash_file, ec)) return true;
  const uint64_t size = std::filesystem::file_size(flash_file, ec);
  if (ec || !IsFlashSize(size, limits)) {
    if (error) *error = NotAFlash(flash_file, ec ? 0 : size, limits);
    return false;
  }
  return true;
}

bool NvmStore::Open(const std::filesystem::path &flash_file, const FlashLimits &limits,
                    const std::function<std::vector<uint8_t>()> &factory, std::string *error) {
  flash_file_ = flash_file;
  flash_.Assign({});
  if (std::filesystem::exists(flash_file_)) {
    if (!flash_.Open(flash_file_)) {
      if (error) *error = "cannot read " + flash_file_.string();
      return false;
    }
    if (!IsFlashSize(flash_.size(), limits)) {
      if (error) *error = NotAFlash(flash_file_, flash_.size(), limits);
      return false;
    }
  } else {
    flash_.Assign(factory());
    flash_dirty_ = true;
    // Save compares the shadow RAM with the active bank, so it has to be loaded first. With
    // nothing pending, Save also removes a side file left by an earlier image, which would
    // otherwise be applied to the new one below.
    LoadShadowRamFromFlash();
    // Created on first use, so the bench shows the image even before a run ends.
    if (!Save(error)) return false;
  }
  LoadShadowRamFromFlash();
  std::vector<uint8_t> pending;
  // A side file that is missing, unreadable or of the wrong size is ignored, and the committed
  // words stand.
  if (std::filesystem::exists(volatile_file()) && ReadWholeFile(volatile_file(), &pending) &&
      pending.size() == kSrBytes) {
    for (uint32_t i = 0; i < kSrWords; ++i) sr_[i] = static_cast<uint16_t>(pending[2 * i] | (pending[2 * i + 1] << 8));
  }
  return true;
}

bool NvmStore::Save(std::string *error) {
  if (flash_dirty_) {
    // On failure flash_dirty_ stays set, so the next Save tries again.
    if (!WriteFileAtomically(flash_file_, flash_.data(), flash_.size(), error)) return false;
    flash_dirty_ = false;
  }
  std::error_code ec;
  // Nothing uncommitted means no side file may remain, or the next Open would bring back old
  // words.
  if (PendingWords() == 0) {
    std::filesystem::remove(volatile_file(), ec);
    return true;
  }
  std::vector<uint8_t> bytes(kSrBytes);
  for (uint32_t i = 0; i < kSrWords; ++i) {
    bytes[2 * i] = static_cast<uint8_t>(sr_[i]);
    bytes[2 * i + 1] = static_cast<uint8_t>(sr_[i] >> 8);
  }
  return WriteFileAtomically(volatile_file(), bytes.data(), bytes.size(), error);
}

void NvmStore::PowerCycle() {
  // Reloads from the image in memory, so commits that Save has not yet written to disk survive.
  LoadShadowRamFromFlash();
  std::error_code ec;
  std::filesystem::remove(volatile_file(), ec);
}

bool NvmStore::ReadFlash(uint32_t offset, uint32_t length, uint8_t *out) const {
  // Added in 64 bits: offset 0xFFFFFF00 with length 0x200 would wrap to 0x100 in 32 bits and pass.
  if (static_cast<uint64_t>(offset) + length > flash_.size()) return false;
  std::copy_n(flash_.data() + offset, length, out);
  return true;
}

bool NvmStore::BankValid(int bank) const {
  const uint32_t at = bank == 0 ? kBank0Offset : kBank1Offset;
  const uint8_t *flash = flash_.data();
  return IsBankSignature(static_cast<uint16_t>(flash[at] | (flash[at + 1] << 8)));
}

uint32_t NvmStore::ActiveBankOffset() const {
  // Bank 1 is used only when it alone has a valid signature; with both or neither valid, bank 0 is
  // taken.
  if (!BankValid(0) && BankValid(1)) return kBank1Offset;
  return kBank0Offset;
}

std::vector<uint16_t> NvmStore::Committed() const {
  std::vector<uint16_t> words(kSrWords);
  const uint8_t *bank = flash_.data() + ActiveBankOffset();
  for (uint32_t i = 0; i < kSrWords; ++i) words[i] = static_cast<uint16_t>(bank[2 * i] | (bank[2 * i + 1] << 8));
  return words;
}

void NvmStore::LoadShadowRamFromFlash() { sr_ = Committed(); }

uint32_t NvmStore::PendingWords() const {
  const std::vector<uint16_t> committed = Committed();
  uint32_t differ = 0;
  for (uint32_t i = 0; i < kSrWords; ++i) differ += committed[i] != sr_[i];
  return differ;
}

uint32_t NvmStore::Commit() {
  // The bank is chosen once, before any word changes, so the whole copy goes to one bank even if
  // the signature word is among the changes.
  uint8_t *bank = flash_.data() + ActiveBankOffset();
  uint32_t changed = 0;
  for (uint32_t i = 0; i < kSrWords; ++i) {
    const uint8_t lo = static_cast<uint8_t>(sr_[i]), hi = static_cast<uint8_t>(sr_[i] >> 8);
    // Only a word that changes is stored: the image's pages that are not
    // written stay shared with the file.
    if (bank[2 * i] == lo && bank[2 * i + 1] == hi) continue;
    bank[2 * i] = lo;
    bank[2 * i + 1] = hi;
    ++changed;
  }
  if (changed) flash_dirty_ = true;
  return changed;
}

}  // namespace sim::aq
