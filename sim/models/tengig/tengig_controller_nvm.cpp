// The NVM image behind a simulated 10-gigabit controller: loaded on first
// touch, the X540's and X550's flash part holding its committed copy (kept in
// step both ways), the flash window of the register BAR, word writes and
// the commit, and what tests and tools read of it.
#include "sim/models/tengig/tengig_controller.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace sim::tengig {

namespace {

// A 512 KiB SPI flash part (JEDEC manufacturer, device, capacity).
constexpr uint8_t kFlashJedec[3] = {0x1F, 0x44, 0x01};

}  // namespace

uint32_t Controller::flash_window_bytes() const { return p_.flash_bytes ? p_.flash_bytes : 0x20000; }

uint8_t Controller::FlashWindowByte(uint32_t offset) const {
  if (!flash_ || offset >= flash_->bytes().size()) return 0xFF;
  return flash_->Read(offset);
}

void Controller::WriteFlashWindow(uint32_t offset, int width, uint64_t value) {
  // The window programs the part only while EEC enables flash writes; the
  // part itself only clears bits, so an unerased byte keeps what it had.
  if (!flash_ || (eec_ & kEecFlashWriteControl) != kEecFlashWriteEnable) return;
  for (int i = 0; i < width; ++i) {
    if (offset + i >= flash_->bytes().size()) return;
    NoteFlashAccess();
    flash_->Program(offset + i, static_cast<uint8_t>(value >> (8 * i)));
    ++stats().extra["flash_window_writes"];
  }
}

// The flash holds the committed NVM image from byte 0, low byte first: the
// chip and the image file are one store, kept in step both ways.
void Controller::OpenFlash() {
  SpiFlashConfig config;
  config.size = p_.flash_bytes;
  std::copy(std::begin(kFlashJedec), std::end(kFlashJedec), config.jedec);
  flash_ = std::make_unique<SpiFlashChip>(SpiPins{kFlaSk, kFlaCs, kFlaDi, kFlaDo}, config, context_.clock);
  std::vector<uint8_t> &bytes = flash_->bytes();
  for (uint32_t w = 0; w < image_.size() && 2 * w + 1 < bytes.size(); ++w) {
    bytes[2 * w] = static_cast<uint8_t>(image_.Committed(w));
    bytes[2 * w + 1] = static_cast<uint8_t>(image_.Committed(w) >> 8);
  }
  flash_->set_on_change([this](uint32_t address, uint32_t length) { FlashChanged(address, length); });
}

void Controller::FlashChanged(uint32_t address, uint32_t length) {
  const std::vector<uint8_t> &b = flash_->bytes();
  for (uint32_t w = address / 2; w <= (address + length - 1) / 2 && w < image_.size(); ++w)
    image_.SetCommitted(w, static_cast<uint16_t>(b[2 * w] | b[2 * w + 1] << 8));
}

void Controller::NoteFlashAccess() {
  if (!(semaphores_.sync() & kSyncEeprom)) ++stats().extra["flash_accesses_unheld"];
}

void Controller::Touch() {
  if (nvm_loaded_) return;
  std::string error;
  if (!image_.Open(
          context_.bench_dir / nvm_name_, factory_.image_words, [this] { return BuildFactoryImage(factory_); },
          &error)) {
    // The size passed its check when the bench opened; what fails now is the
    // bench directory itself, and no answer would be honest.
    std::fprintf(stderr, "%s: %s\n", p_.model, error.c_str());
    std::abort();
  }
  nvm_loaded_ = true;
  if (p_.kind == Kind::k82599)
    OpenOptionFlash(nvm_name_);
  else
    OpenFlash();
  for (const auto &f : functions_) f->LoadMacAddress();
}

uint16_t Controller::NvmWord(uint32_t word) const { return image_.Live(word); }

void Controller::NoteNvmAccess(bool write) {
  if (!(semaphores_.sync() & kSyncEeprom)) ++stats().extra["nvm_accesses_unheld"];
  if (!write) return;
  uint64_t &most = stats().extra["nvm_hold_most_writes"];
  if (++hold_writes_ > most) most = hold_writes_;
}

bool Controller::WriteNvmWord(uint32_t word, uint16_t value) {
  Touch();
  NoteNvmAccess(true);
  if (word >= nvm_words() || faults_.ReadOnly(word) || !faults_.CountWordWrite()) return false;
  if (p_.kind == Kind::k82599)
    image_.WriteThrough(word, value);
  else
    image_.SetLive(word, value);
  ++stats().nvm_words_written;
  return true;
}

uint32_t Controller::CommitShadowRam() {
  ++stats().extra["commits"];
  if (!faults_.CommitReaches()) return 0;
  const uint32_t changed = image_.Commit(0, nvm_words());
  stats().nvm_words_committed += changed;
  if (flash_ && p_.flash_bytes) {
    const uint32_t words = std::min<uint32_t>(nvm_words(), static_cast<uint32_t>(flash_->bytes().size() / 2));
    for (uint32_t w = 0; w < words; ++w) {
      flash_->Store(2 * w, static_cast<uint8_t>(image_.Committed(w)));
      flash_->Store(2 * w + 1, static_cast<uint8_t>(image_.Committed(w) >> 8));
    }
    // The flash is the copy that survives: a cell that did not take the
    // commit shows in the committed image.
    if (words) FlashChanged(0, 2 * words);
  }
  return changed;
}

void Controller::ApplyBadChecksum() {
  if (!faults_.bad_checksum()) return;
  const std::vector<uint16_t> &words = image_.committed();
  if (!ChecksumValid(p_.rule, words.data(), nvm_words())) return;
  // Both the committed image and what software sees carry the bad word.
  const uint16_t bad = static_cast<uint16_t>(words[kWordChecksum] ^ 0x5A5A);
  image_.WriteThrough(kWordChecksum, bad);
}

bool Controller::ReadWords(uint32_t word, uint32_t count, bool committed, std::vector<uint16_t> *out) {
  Touch();
  if (static_cast<uint64_t>(word) + count > nvm_words()) return false;
  const std::vector<uint16_t> &words = committed ? image_.committed() : image_.live();
  out->assign(words.begin() + word, words.begin() + word + count);
  return true;
}

std::string Controller::NvmSummary() {
  Touch();
  const bool valid = ChecksumValid(p_.rule, image_.committed().data(), nvm_words());
  char line[200];
  if (p_.kind == Kind::k82599) {
    std::snprintf(line, sizeof line, "EEPROM %u words, checksum %s", nvm_words(), valid ? "valid" : "invalid");
    return line;
  }
  uint32_t pending = 0;
  for (uint32_t w = 0; w < nvm_words(); ++w) pending += image_.Live(w) != image_.Committed(w);
  std::snprintf(line, sizeof line, "flash %u bytes, shadow RAM %u words, committed checksum %s, %s", image_.size() * 2,
                nvm_words(), valid ? "valid" : "invalid", pending ? "volatile changes pending" : "no volatile changes");
  std::string summary = line;
  if (pending) summary += " (" + std::to_string(pending) + " words)";
  return summary;
}

}  // namespace sim::tengig
