// The firmware's NVM commands beyond the shadow-RAM update: reads of the
// flash as the commits left it, module erases and updates, rearrange,
// progress, write activate and 0x0720.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "sim/models/x710/x710_factory_image.h"
#include "sim/models/x710/x710_firmware.h"

namespace sim::x710 {

namespace {

constexpr uint32_t kMaxNvmRead = 4096;
constexpr uint32_t kFlashSector = 4096;
constexpr uint32_t kMaxByteOffset = 0xFFFFFF;
constexpr uint16_t kSectorPointer = 0x8000;
// An erased pointer or size word reads as all ones and so names no module.
constexpr uint16_t kNoModule = 0xFFFF;
constexpr uint16_t kNoModuleSectors = 0x7FFF;
constexpr uint16_t kOpNvmErase = 0x0702;
constexpr uint16_t kOpNvmProgress = 0x0706;
constexpr uint16_t kOpWriteActivate = 0x0707;
constexpr uint16_t kOpNvmCmd0720 = 0x0720;
constexpr uint8_t kFirmwarePointerWord = 0x0B;
constexpr uint8_t kEmpSettingsPointerWord = 0x05;
constexpr uint8_t kRearrangeFlags = 0x60;
constexpr uint8_t kRearrangeToFlat = 0x20;
constexpr uint8_t kNvmBankPointerWord = 0x42;
constexpr uint16_t kControlSecondBank = 0x0020;
constexpr uint16_t kControlFlat = 0x1000;
constexpr uint64_t kSectorEraseWorkUs = 30000;
constexpr uint64_t kModuleWriteWorkUs = 2000;
constexpr uint64_t kRearrangeWorkUs = 350000;
constexpr uint8_t kProgressDone = 100;

}  // namespace

void Firmware::HandleNvmCommands() {
  Handle(kOpNvmRead, [this](Ctx &c) {
    if (!NvmBusy(c)) NvmRead(c);
  });
  Handle(kOpNvmErase, [this](Ctx &c) { NvmErase(c); });
  Handle(kOpNvmProgress, [this](Ctx &c) {
    // A rearrangement reports how far it is; other work is busy.
    if (c.now_us < rearrange_until_us_) {
      // Rearrange sets the two times kRearrangeWorkUs apart, so the divisor is not zero. 175000 us
      // after the start the answer is 175000 * 100 / 350000 = 50.
      const uint64_t total = rearrange_until_us_ - rearrange_from_us_;
      c.ans.desc.SetU8(16, static_cast<uint8_t>((c.now_us - rearrange_from_us_) * kProgressDone / total));
      return;
    }
    if (!NvmBusy(c)) c.ans.desc.SetU8(16, kProgressDone);
  });
  // This command and the next do nothing beyond the busy check.
  Handle(kOpWriteActivate, [this](Ctx &c) { NvmBusy(c); });
  Handle(kOpNvmCmd0720, [this](Ctx &c) { NvmBusy(c); });
}

// Fails the command itself when it returns true, so a caller only has to return. Busy time is a
// single deadline shared by erases and rearrangements.
bool Firmware::NvmBusy(Ctx &c) {
  if (c.now_us >= nvm_busy_until_us_) return false;
  c.Fail(aq::kRcEbusy);
  return true;
}

// The modules whose size the model knows come first. For the others the word after the pointer
// word holds the size in 4 KiB sectors: pointer word 0x42 has its count in word 0x43, and a count
// of 10 means 40960 bytes.
bool Firmware::ModuleSize(uint8_t pointer_word, uint32_t *size) const {
  if (pointer_word == kFirmwarePointerWord) {
    *size = firmware_image_bytes_;
    return true;
  }
  if (pointer_word == kEmpSettingsPointerWord) {
    *size = factory::kFirmwareImageBytes;
    return true;
  }
  for (const factory::SmallModule &m : factory::kSmallModules) {
    if (m.pointer_word == pointer_word) {
      *size = factory::kSmallModuleBytes;
      return true;
    }
  }
  uint8_t raw[2];
  if (!nvm_->ReadFlash(nvm_->ActiveBankOffset() + 2u * (pointer_word + 1u), 2, raw)) return false;
  const uint16_t sectors = static_cast<uint16_t>(raw[0] | (raw[1] << 8));
  if (sectors == 0 || sectors == kNoModule) return false;
  *size = sectors * kFlashSector;
  return true;
}

// A pointer with the top bit set counts 4 KiB sectors from the start of the flash, otherwise words
// from the start of the active bank: 0x8010 gives byte 0x10000, and 0x0400 gives the bank plus
// 0x800.
bool Firmware::ModuleBase(uint8_t pointer_word, uint32_t *base) const {
  uint8_t raw[2];
  if (!nvm_->ReadFlash(nvm_->ActiveBankOffset() + 2u * pointer_word, 2, raw)) return false;
  const uint16_t pointer = static_cast<uint16_t>(raw[0] | (raw[1] << 8));
  if (pointer == 0 || pointer == kNoModule || pointer == kNoModuleSectors) return false;
  *base = (pointer & kSectorPointer) ? static_cast<uint32_t>(pointer & 0x7FFF) * kFlashSector
                                     : nvm_->ActiveBankOffset() + 2u * pointer;
  return true;
}

// Reads the active bank in the flash, not the shadow RAM, whose words can differ until they are
// committed.
uint16_t Firmware::CommittedWord(uint32_t word) const {
  uint8_t raw[2] = {0xFF, 0xFF};
  nvm_->ReadFlash(nvm_->ActiveBankOffset() + 2 * word, 2, raw);
  return static_cast<uint16_t>(raw[0] | (raw[1] << 8));
}

// The module at word 0x42 has room for two copies, one right after the other, and the control word
// tells which one is in use. With base 0x100000 and size 0x80000 the second starts at 0x180000.
// Only reads follow this bit; erases and updates use ModuleBase and so work on the first copy.
bool Firmware::ModuleReadBase(uint8_t pointer_word, uint32_t *base) const {
  if (!ModuleBase(pointer_word, base)) return false;
  uint32_t size = 0;
  if (pointer_word == kNvmBankPointerWord && (CommittedWord(aq::kWordControl) & kControlSecondBank) &&
      ModuleSize(pointer_word, &size))
    *base += size;
  return true;
}

// Bits are cleared before others are set, so a bit given in both arguments ends up set.
void Firmware::ChangeControlWord(uint16_t set, uint16_t clear) {
  ChangeWords({{aq::kWordControl, static_cast<uint16_t>((CommittedWord(aq::kWordControl) & ~clear) | set)}});
}

// Writes straight into the flash, past the pending copies. The checksum word itself must not be in
// the list, as its balance is derived from the other words.
void Firmware::ChangeWords(const std::vector<std::pair<uint32_t, uint16_t>> &words) {
  // The checksum word balances the sum of the others: in the shadow RAM and
  // in the committed bank alike.
  const uint32_t bank = nvm_->ActiveBankOffset();
  const std::span<uint8_t> flash = nvm_->mutable_flash();
  const auto put = [&](uint32_t word, uint16_t value) {
    flash[bank + 2 * word] = static_cast<uint8_t>(value);
    flash[bank + 2 * word + 1] = static_cast<uint8_t>(value >> 8);
  };
  for (const auto &[word, value] : words) {
    // The checksum must be changed first, while the old value can still be read. Raising a word
    // from 0x0010 to 0x1010 lowers the checksum by 0x1000, modulo 65536. The committed bank gets
    // its own sum below, because its old words can differ from those of the shadow RAM.
    nvm_->SetWord(aq::kWordChecksum, static_cast<uint16_t>(nvm_->Word(aq::kWordChecksum) + nvm_->Word(word) - value));
    nvm_->SetWord(word, value);
    put(aq::kWordChecksum, static_cast<uint16_t>(CommittedWord(aq::kWordChecksum) + CommittedWord(word) - value));
    put(word, value);
  }
}

// The flat layout as the rearrangement leaves it: the control word's flat
// bit, the flat modules' pointer words and an empty PFA; the other words
// stay as they were until a flat image replaces them.
void Firmware::LayOutFlat() {
  // clang-format off
  std::vector<std::pair<uint32_t, uint16_t>> words = {
      {aq::kWordControl, static_cast<uint16_t>(CommittedWord(aq::kWordControl) | kControlFlat)},
      {0x42, factory::kNvmBankPointer},
      {0x43, factory::kNvmBankSectors},
      {0x44, factory::kFlatSettingsPointer},
      {0x45, factory::kFlatSettingsSectors},
      {factory::kWordPfaPointer, factory::kFlatPfaPointer}};
  const std::vector<uint16_t> pfa = factory::EmptyFlatPfa();
  // The PFA goes through the same list word by word, so that the checksum follows it too.
  for (uint32_t i = 0; i < pfa.size(); ++i) words.emplace_back(factory::kFlatPfaPointer + i, pfa[i]);
  ChangeWords(words);
}

// Reads the flash only: data of an update still waiting in pending_ does not show until Activate
// copies it.
void Firmware::NvmRead(Ctx &c) {
  const aq::AqDesc &d = c.cmd.desc;
  const uint8_t module = d.U8(17);
  const uint32_t length = d.U16(18);
  const uint32_t offset = d.U32(20);
  if (!c.has_buffer() || length == 0 || length > kMaxNvmRead || length > c.buffer_size() || offset > kMaxByteOffset) {
    c.Fail(aq::kRcEinval);
    return;
  }
  // Module 0 means the whole flash, with the offset counted from its start.
  uint32_t at = offset;
  if (module != 0) {
    uint32_t base = 0;
    if (!ModuleReadBase(module, &base)) {
      c.Fail(aq::kRcEnoent);
      return;
    }
    at = base + offset;
  }
  // A read must stay within one sector: at 0x1FF0, 16 bytes end exactly at the boundary and pass,
  // while 17 are refused.
  if (at % kFlashSector + length > kFlashSector) {
    c.Fail(aq::kRcEinval);
    return;
  }
  std::vector<uint8_t> &out = c.ans.out;
  out.assign(length, 0xFF);
  if (!nvm_->ReadFlash(at, length, out.data())) {
    c.Fail(aq::kRcEinval);  // past the end of the flash
    out.clear();
    return;
  }
  c.ans.has_out = true;
  // An odd length counts its last byte as a word, so 5 bytes make 3 words.
  stats_->nvm_words_read += (length + 1) / 2;
}

}  // namespace sim::x710

namespace sim::x710 {

// The flash bytes are not touched here. A complete erase is only noted in erased_, which makes
// Pending start the module's next copy from 0xFF; the flash itself changes when Activate copies
// that in.
void Firmware::NvmErase(Ctx &c) {
  if (NvmBusy(c)) return;
  const aq::AqDesc &d = c.cmd.desc;
  const uint8_t module = d.U8(17);
  if (!HoldsNvmWrite(c)) {
    c.Fail(aq::kRcEperm);
    return;
  }
  uint32_t base = 0, size = 0;
  if (module == 0) {
    c.Fail(aq::kRcEinval);  // the shadow-RAM banks change only by commits
    return;
  }
  if (!ModuleBase(module, &base) || !ModuleSize(module, &size)) {
    c.Fail(aq::kRcEnoent);
    return;
  }
  // The sum is made in 64 bits so that a large base and size cannot wrap round and pass.
  if (base % kFlashSector || static_cast<uint64_t>(base) + size > nvm_->flash_size()) {
    c.Fail(aq::kRcEinval);
    return;
  }
  // Ten sectors keep the NVM busy for 300000 us.
  const uint64_t work = (size / kFlashSector) * kSectorEraseWorkUs;
  nvm_busy_until_us_ = c.now_us + work;
  // The hung erase returns before PostEvent, so no completion event follows and NvmBusy keeps
  // refusing commands.
  if (faults_->Has(aq::FaultKind::kEraseFails)) {
    ++Extra("module_erases_hung");
    nvm_busy_until_us_ = UINT64_MAX;  // until the next power-on
    return;
  }
  uint16_t event_rc = aq::kRcOk;
  // When EventFails is true nothing is erased, but the event is still posted with event_rc.
  if (!EventFails(c, &event_rc)) {
    bool erased = true;
    for (uint32_t sector = 0; sector < size / kFlashSector; ++sector) {
      if (!faults_->CountWordWrite()) {  // acknowledged, never done
        // One lost sector is enough to leave the whole module counted as not erased, though the
        // loop goes on to count the others.
        erased = false;
        continue;
      }
      ++Extra("module_sectors_erased");
    }
    if (erased) {
      // The copies of modules inside the container start over, erased.
      erased_.emplace_back(base, size);
      // Without this, Pending would find the old copy and go on with its bytes as if there had
      // been no erase.
      std::erase_if(pending_, [&](const PendingModule &p) { return p.base >= base && p.base < base + size; });
    }
  }
  PostEvent(c, event_rc, work);
}

// Finds or creates the working copy that the chunks of an update are programmed into. The pointer
// leads into the pending_ vector, so it is good only until that vector next grows or shrinks.
Firmware::PendingModule *Firmware::Pending(uint8_t pointer_word, uint32_t base, uint32_t size) {
  for (PendingModule &p : pending_)
    if (p.pointer_word == pointer_word) return &p;
  // The module must lie wholly inside one erased range. After an erase of 0x80000 bytes at
  // 0x100000, a module of 0x40000 bytes at 0x140000 ends exactly at the range's end and counts as
  // erased.
  const bool erased = std::any_of(erased_.begin(), erased_.end(), [&](const std::pair<uint32_t, uint32_t> &e) {
    return base >= e.first && static_cast<uint64_t>(base) + size <= static_cast<uint64_t>(e.first) + e.second;
  });
  // clang-format on
  PendingModule p{pointer_word, base, std::vector<uint8_t>(size, 0xFF)};
  // Without an erase the copy starts from the present flash bytes, and programming can only clear
  // bits in them.
  if (!erased) std::copy_n(nvm_->flash().begin() + base, size, p.bytes.begin());
  pending_.push_back(std::move(p));
  return &pending_.back();
}

// Ends an update: the working copy goes into the flash, and then both the copy and the erase note
// are dropped. If the commit does not reach the flash, its old bytes stay, but the copy is dropped
// all the same.
void Firmware::Activate(Ctx &c, uint8_t pointer_word) {
  auto it = std::find_if(pending_.begin(), pending_.end(),
                         [&](const PendingModule &p) { return p.pointer_word == pointer_word; });
  if (it == pending_.end()) return;
  if (faults_->CommitReaches()) {
    std::copy(it->bytes.begin(), it->bytes.end(), nvm_->mutable_flash().begin() + it->base);
    ++Extra("modules_activated");
    // The new image went into the first copy, so the second-bank bit must go or reads would still
    // use the other one.
    if (pointer_word == kNvmBankPointerWord) ChangeControlWord(0, kControlSecondBank);
  }
  // Saved because the erase below ends the life of what the iterator points to.
  const uint32_t base = it->base;
  pending_.erase(it);
  std::erase_if(
      erased_, [base](const std::pair<uint32_t, uint32_t> &e) { return base >= e.first && base < e.first + e.second; });
  // The reset comes last, when pending_ and erased_ are already settled.
  if (pointer_word == kFirmwarePointerWord && emp_reset_) {
    ++Extra("emp_resets_after_update");
    emp_reset_(c.now_us);
  }
}

// The firmware reorders its modules as the flags ask: busy until done, then
// a completion event.
void Firmware::Rearrange(Ctx &c) {
  const aq::AqDesc &d = c.cmd.desc;
  if (NvmBusy(c)) return;
  // At least one of bits 0x20 and 0x40 must be set.
  if (!(d.U8(16) & kRearrangeFlags)) {
    c.Fail(aq::kRcEinval);
    return;
  }
  if (!HoldsNvmWrite(c)) {
    c.Fail(aq::kRcEperm);
    return;
  }
  uint16_t event_rc = aq::kRcOk;
  if (!EventFails(c, &event_rc) && faults_->CommitReaches()) {
    ++Extra("rearranges");
    // Bit 0x20 lays the modules out flat, also when 0x40 is set with it. With 0x40 alone only the
    // flat bit of the control word is cleared and the pointer words stay.
    if (d.U8(16) & kRearrangeToFlat)
      LayOutFlat();
    else
      ChangeControlWord(0, kControlFlat);
  }
  rearrange_from_us_ = c.now_us;
  // Both deadlines are the same, so the progress command can show a percentage while NvmBusy
  // refuses the other commands.
  rearrange_until_us_ = nvm_busy_until_us_ = c.now_us + kRearrangeWorkUs;
  PostEvent(c, event_rc, kRearrangeWorkUs);
}

// Without a buffer the command is a rearrangement. With one it programs a chunk of a module into
// the working copy, and the chunk flagged as last activates the module.
void Firmware::NvmModuleUpdate(Ctx &c) {
  const aq::AqDesc &d = c.cmd.desc;
  if (!c.has_buffer()) {
    Rearrange(c);
    return;
  }
  const uint8_t module = d.U8(17);
  const uint32_t length = d.U16(18);
  const uint32_t offset = d.U32(20);
  if (!HoldsNvmWrite(c)) {
    c.Fail(aq::kRcEperm);
    return;
  }
  uint32_t base = 0, size = 0;
  if (!ModuleBase(module, &base) || !ModuleSize(module, &size)) {
    c.Fail(aq::kRcEnoent);
    return;
  }
  if (!(d.flags() & aq::kFlagReadBuffer) || length == 0 || length > kMaxNvmRead || length > c.cmd.data.size() ||
      static_cast<uint64_t>(offset) + length > size || static_cast<uint64_t>(base) + size > nvm_->flash_size()) {
    c.Fail(aq::kRcEinval);
    return;
  }
  uint16_t event_rc = aq::kRcOk;
  if (!EventFails(c, &event_rc)) {
    PendingModule *pending = Pending(module, base, size);
    for (uint32_t i = 0; i < length; i += 2) {
      if (!faults_->CountWordWrite()) continue;  // acknowledged, never done
      // Programming only clears bits, as in flash: 0xFF takes the data as it is, while 0xF0
      // programmed with 0x3C becomes 0x30. The inner bound keeps an odd last byte from reading
      // past the chunk.
      for (uint32_t b = i; b < i + 2 && b < length; ++b) pending->bytes[offset + b] &= c.cmd.data[b];
      ++Extra("module_words_programmed");
    }
    // Earlier chunks only gather in the working copy, so an update that never sends the last flag
    // leaves the flash unchanged.
    if (d.U8(16) & kNvmFlagLast) Activate(c, module);
  }
  PostEvent(c, event_rc, kModuleWriteWorkUs);
}

}  // namespace sim::x710
