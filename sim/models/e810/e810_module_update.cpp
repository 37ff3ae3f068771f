/*
 * Tracks how far a new copy of each of three flash modules has been written, and flips the
 * module's bank bit once that copy is complete. Erase and Write turn the pointer word into a slot
 * and ask Locate for the two copies' addresses, which it reads afresh from shadow RAM. The slot's
 * Copy record then carries the state from Erase through Write to Activate, which refuses a copy
 * that skipped a step.
 */
#include "sim/models/e810/e810_module_update.h"

#include <algorithm>
#include <vector>

#include "sim/models/e810/e810_desc.h"

namespace sim::e810 {

namespace {

// The three tables share one slot order with copies_: slot 1 is pointer word 0x44, bank bit 3 and
// the option-ROM flag. A change to one needs the same change in the others.
constexpr uint16_t kPointerWords[3] = {0x42, 0x44, 0x46};
constexpr uint16_t kBankBits[3] = {1u << 5, 1u << 3, 1u << 4};
constexpr uint8_t kActivateFlags[3] = {kActivateNvmBank, kActivateOromBank, kActivateNetlistBank};
constexpr uint32_t kUnit = 4096;

}  // namespace

int ModuleBanks::Index(uint16_t pointer_word) {
  for (int i = 0; i < 3; ++i)
    if (kPointerWords[i] == pointer_word) return i;
  return -1;
}

bool ModuleBanks::IsModule(uint16_t pointer_word) { return Index(pointer_word) >= 0; }

// Needs a pointer word that Index knows, as i is used unchecked below; Erase and Write test it
// first.
ModuleBanks::Geometry ModuleBanks::Locate(uint16_t pointer_word) const {
  const int i = Index(pointer_word);
  Geometry g;
  const uint16_t pointer = nvm_->Word(pointer_word);
  g.size = static_cast<uint32_t>(nvm_->Word(pointer_word + 1)) * kUnit;
  // Bit 15 picks the unit: clear means words, doubled to bytes, and set means 4096-byte sectors,
  // so 0x8010 gives 0x10000.
  const uint32_t first = pointer < 0x8000 ? pointer * 2u : (pointer & 0x7FFFu) * kUnit;
  g.bank_bit = kBankBits[i];
  const bool second_active = (nvm_->Word(kWordControl) & g.bank_bit) != 0;
  g.active = second_active ? first + g.size : first;
  g.inactive = second_active ? first : first + g.size;
  return g;
}

uint16_t ModuleBanks::Erase(uint16_t pointer_word, uint32_t units, bool erase_fails) {
  const int i = Index(pointer_word);
  if (i < 0) return kRcEnoent;
  const Geometry g = Locate(pointer_word);
  if (units * kUnit != g.size || g.size == 0 || static_cast<uint64_t>(g.inactive) + g.size > nvm_->flash_size())
    return kRcEinval;
  // Cleared before the failure branch, so after a failed erase the record says not erased and
  // later pages cannot complete the copy.
  copies_[i] = Copy{};
  if (erase_fails) return kRcOk;
  const std::span<uint8_t> flash = nvm_->mutable_flash();
  std::fill(flash.begin() + g.inactive, flash.begin() + g.inactive + g.size, 0xFF);
  copies_[i].erased = true;
  return kRcOk;
}

uint16_t ModuleBanks::Write(uint16_t pointer_word, uint32_t offset, const uint8_t *data, uint32_t length, bool last,
                            bool lost) {
  const int i = Index(pointer_word);
  if (i < 0) return kRcEnoent;
  const Geometry g = Locate(pointer_word);
  if (length == 0 || static_cast<uint64_t>(offset) + length > g.size ||
      static_cast<uint64_t>(g.inactive) + g.size > nvm_->flash_size())
    return kRcEinval;
  Copy &copy = copies_[i];
  if (lost) {
    copy.damaged = true;
    return kRcOk;  // acknowledged, never written
  }
  const std::span<uint8_t> flash = nvm_->mutable_flash();
  for (uint32_t b = 0; b < length; ++b) flash[g.inactive + offset + b] &= data[b];
  // A repeated page counts as out of order too: with next at 4096, another write at offset 0 marks
  // the copy damaged.
  if (offset != copy.next) copy.damaged = true;
  copy.next = std::max(copy.next, offset + length);
  if (last) copy.complete = copy.erased && !copy.damaged;
  return kRcOk;
}

uint16_t ModuleBanks::Activate(uint8_t flags) {
  // Checks the named copies before changing anything, so flags 0x18 with only the NVM copy
  // complete switch neither bank.
  for (int i = 0; i < 3; ++i)
    if ((flags & kActivateFlags[i]) && !copies_[i].complete) return kRcEinval;
  uint16_t control = nvm_->Word(kWordControl);
  for (int i = 0; i < 3; ++i) {
    if (!(flags & kActivateFlags[i])) continue;
    control ^= kBankBits[i];
    copies_[i] = Copy{};
  }
  SetControl(control);
  return kRcOk;
}

void ModuleBanks::SetControl(uint16_t control) {
  if (control == nvm_->Word(kWordControl)) return;
  nvm_->SetWord(kWordControl, control);
  nvm_->SetWord(kWordChecksum, ComputeSrChecksum(nvm_->live().data(), kSrWords));
}

void ModuleBanks::Rollback() {
  SetControl(static_cast<uint16_t>((nvm_->Word(kWordControl) & ~kBankBitsAll) | running_));
  for (Copy &c : copies_) c = Copy{};
}

void ModuleBanks::EmpReset() {
  // With running_ at 0 and word 0 holding 0x30, running_ becomes 0x10 and the NVM bit 0x20 stays
  // pending.
  running_ = static_cast<uint16_t>((running_ & ~kNetlistBankBit) | (nvm_->Word(kWordControl) & kNetlistBankBit));
}

bool ModuleBanks::Pending(uint16_t pointer_word) const {
  const int i = Index(pointer_word);
  return i >= 0 && copies_[i].complete;
}

uint16_t UpdateFlow::PackageData(size_t length) {
  if (length == 0) return kRcEinval;
  package_ = true;
  open_ = false;
  transfers_.clear();
  return kRcOk;
}

uint16_t UpdateFlow::ComponentTable(uint8_t transfer_flag, size_t length) {
  constexpr uint8_t kStart = 1, kMiddle = 2, kEnd = 4, kOnly = 5;
  const bool starts = transfer_flag == kStart || transfer_flag == kOnly;
  const bool continues = transfer_flag == kMiddle || transfer_flag == kEnd;
  if (!package_ || length == 0 || (starts && open_) || (continues && !open_) || (!starts && !continues))
    return kRcEinval;
  // Flags 1, 2, 4 leave open_ true, true, false; package_ stays set, so another table may follow
  // without new package data.
  open_ = transfer_flag == kStart || transfer_flag == kMiddle;
  transfers_.push_back(transfer_flag);
  return kRcOk;
}

void ModuleBanks::PowerCycle() {
  for (Copy &c : copies_) c = Copy{};
}

}  // namespace sim::e810
