/*
 * Keeps an NVM as two word arrays, committed and live, and models a register that finishes word
 * accesses after a delay. Open fills both arrays, WriteThrough and Commit bring them together, and
 * Save puts back what changed, using dirty_ for the main file and a fresh comparison for the
 * volatile one. The register half has no timer: Write notes a due time, and a later Read or
 * Advance runs the access through Complete.
 */
#include "sim/models/common/word_access.h"

#include <fstream>
#include <iterator>

#include "sim/saved_file.h"

namespace sim {

namespace {

bool ReadFile(const std::filesystem::path &file, std::vector<uint16_t> *words) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(file, &bytes)) return false;
  words->assign(bytes.size() / 2, 0);
  for (size_t i = 0; i < words->size(); ++i) (*words)[i] = static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  // An odd size fails after the whole words are decoded, so a caller must not rely on the words
  // when this returns false.
  return bytes.size() % 2 == 0;
}

bool WriteFile(const std::filesystem::path &file, const std::vector<uint16_t> &words, std::string *error) {
  std::vector<char> bytes(words.size() * 2);
  for (size_t i = 0; i < words.size(); ++i) {
    bytes[2 * i] = static_cast<char>(words[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(words[i] >> 8);
  }
  return WriteFileAtomically(file, bytes.data(), bytes.size(), error);
}

std::string NotAnImage(const std::filesystem::path &file, uint32_t words) {
  return file.string() + ": expected an NVM image of " + std::to_string(words * 2) + " bytes";
}

}  // namespace

bool WordImage::CheckFile(const std::filesystem::path &file, uint32_t words, std::string *error) {
  std::error_code code;
  if (!std::filesystem::exists(file, code)) return true;
  // file_size runs before code is tested, so an error it reports fails the check.
  if (std::filesystem::file_size(file, code) == words * 2u && !code) return true;
  if (error) *error = NotAnImage(file, words);
  return false;
}

bool WordImage::Open(const std::filesystem::path &file, uint32_t words,
                     const std::function<std::vector<uint16_t>()> &factory, std::string *error) {
  file_ = file;
  std::error_code code;
  if (!std::filesystem::exists(file_, code)) {
    committed_ = factory();
    // A short factory image is padded with 0xFFFF and a long one is cut.
    committed_.resize(words, 0xFFFF);
    // A volatile file left beside a missing image would otherwise be loaded as live words below.
    std::filesystem::remove(volatile_file(), code);
    if (!WriteFile(file_, committed_, error)) return false;
  } else if (!ReadFile(file_, &committed_) || committed_.size() != words) {
    if (error) *error = NotAnImage(file_, words);
    return false;
  }
  live_ = committed_;
  std::vector<uint16_t> pending;
  // A missing or wrongly sized volatile file is passed over, and the live copy stays equal to the
  // committed one.
  if (ReadFile(volatile_file(), &pending) && pending.size() == words) live_ = pending;
  dirty_ = false;
  return true;
}

bool WordImage::Save(std::string *error) {
  // On failure dirty_ stays set, so the next Save tries again.
  if (dirty_ && !WriteFile(file_, committed_, error)) return false;
  dirty_ = false;
  std::error_code code;
  if (PendingWords() != 0) return WriteFile(volatile_file(), live_, error);
  std::filesystem::remove(volatile_file(), code);
  return true;
}

void WordImage::WriteThrough(uint32_t word, uint16_t value) {
  live_[word] = value;
  // Rewriting the same value leaves dirty_ alone and so causes no write of the main file.
  if (committed_[word] != value) {
    committed_[word] = value;
    dirty_ = true;
  }
}

uint32_t WordImage::Commit(uint32_t first, uint32_t count) {
  uint32_t changed = 0;
  // The range is cut at the end of the image: first 60 and count 8 in 64 words covers 60 to 63.
  for (uint32_t w = first; w < first + count && w < size(); ++w) {
    if (committed_[w] != live_[w]) {
      committed_[w] = live_[w];
      ++changed;
    }
  }
  if (changed) dirty_ = true;
  return changed;
}

uint32_t WordImage::PendingWords() const {
  uint32_t pending = 0;
  for (size_t w = 0; w < live_.size(); ++w) pending += live_[w] != committed_[w];
  return pending;
}

void DoneBitPort::Write(uint32_t value, uint64_t now_us) {
  if (!(value & layout_.start)) {
    // Without the start bit only the data field is kept; nothing starts.
    value_ = (value & ~(layout_.start | layout_.done)) | (value_ & layout_.done);
    return;
  }
  // With kEerdLayout, a read started by 0x15 asks for word 5 and is kept as 0x14; if that word
  // holds 0xBEEF, the register ends as 0xBEEF0016. A new start while one is pending replaces it.
  value_ = value & ~(layout_.start | layout_.done);
  pending_ = true;
  due_us_ = now_us + latency_us_;
}

uint32_t DoneBitPort::Read(uint64_t now_us) {
  // The fault is consulted only once an access is due, so polling early does not touch it.
  if (pending_ && now_us >= due_us_ && !(faults_ && faults_->Hangs(offset_))) Complete();
  return value_;
}

void DoneBitPort::Advance(uint64_t now_us) {
  if (pending_ && now_us >= due_us_ && !(faults_ && faults_->HangArmed(offset_))) Complete();
}

void DoneBitPort::Complete() {
  pending_ = false;
  const uint32_t word = (value_ >> layout_.address_shift) & layout_.address_mask;
  if (direction_ == kRead) {
    const uint16_t data = read_ ? read_(word) : 0xFFFF;
    value_ = (value_ & ((1u << layout_.data_shift) - 1)) | (static_cast<uint32_t>(data) << layout_.data_shift);
  } else if (write_) {
    write_(word, static_cast<uint16_t>(value_ >> layout_.data_shift));
  }
  // Done is set after the target was called, and a write with no target still completes.
  value_ |= layout_.done;
}

}  // namespace sim
