// An in-memory NVM of 16-bit words behind an adapter record's operation
// slots, standing where a family module would: the record's slot table is
// the system's own seam between the device API and the families. Failures
// are scripted per word or after a number of writes; every slot call and
// every word written is recorded.
//
//   testsupport::FakeNvm fake(0x800);          // 0x800 words of 0xFFFF
//   fake.Install(record);                   // the record's slots now reach it
//   fake.read_failures[0x31] = status;      // a read touching word 0x31 fails
//   fake.buffer_write = false;              // as on families without it (before Install)
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "src/adapter_i.h"

namespace testsupport {

constexpr NAL_STATUS kReadFailure = NAL_EEPROM_READ_FAILED;
constexpr NAL_STATUS kWriteFailure = NAL_EEPROM_WRITE_FAILED;
constexpr NAL_STATUS kReadOnlyWord = NAL_WRITE_RO_WORD_FAILED;

struct FakeNvm {
  explicit FakeNvm(size_t words = 0x800, uint16_t fill = 0xFFFF) : nvm(words, fill), committed(nvm) {}

  std::vector<uint16_t> nvm;
  // Which optional slots the record gets (read at Install).
  bool size_slot = true;
  bool buffer_read = true;
  bool buffer_write = true;
  // The committed copy (NalReadCommittedEepromBuffer16) reads `committed`;
  // false leaves that slot empty.
  bool committed_read = true;
  uint8_t mac[6] = {0x00, 0xA0, 0xC9, 0x00, 0x00, 0x01};

  // Faults: a read or write touching a listed word answers its status; after
  // `writes_before_failure` successful word writes (-1: never) every further
  // one fails; the checksum update answers `checksum_status`.
  std::map<uint32_t, NAL_STATUS> read_failures;
  std::map<uint32_t, NAL_STATUS> write_failures;
  // Words whose writes answer success but leave the word as it was.
  std::set<uint32_t> dropped_writes;
  int64_t writes_before_failure = -1;
  NAL_STATUS checksum_status = NAL_SUCCESS;
  // What a successful checksum update does to the words (e.g. store a
  // family's checksum word); nothing by default.
  std::function<void(std::vector<uint16_t> &)> checksum_update;
  // A failing update still does that first (the checksum went into a shadow
  // RAM whose commit then failed).
  bool checksum_stored_before_failure = false;
  // What the next updates answer, in turn (each taken off the list); once it
  // is empty, they answer `checksum_status`.
  std::vector<NAL_STATUS> update_results;
  // A failing update whose commit still reached the flash (its own proof of
  // the commit failed afterwards).
  bool failed_update_commits = false;
  // What the flash makes of a commit: called with the words just committed
  // and the committed copy before them (a cell that does not program, a
  // commit that is dropped).
  std::function<void(std::vector<uint16_t> &committed, const std::vector<uint16_t> &previous)> commit_damage;
  // A failed word write sets back every word written since the last commit,
  // as a routine that restores behind its caller's back does.
  bool set_back_on_failed_write = false;
  // Words whose write lands but answers this status.
  std::map<uint32_t, NAL_STATUS> failing_writes_that_land;
  // Reads of the committed copy touching a listed word answer its status.
  std::map<uint32_t, NAL_STATUS> committed_read_failures;
  // The next read touching a listed word answers its status (once).
  std::map<uint32_t, NAL_STATUS> read_failures_once;
  // Runs after every checksum update, whatever it answered.
  std::function<void(FakeNvm &)> after_update;

  // What happened: calls per slot by the slot's name ("NalReadEeprom16",
  // ...), the words written in order through either write slot, and the NVM
  // as of the last successful checksum update.
  std::map<std::string, uint32_t> calls;
  std::vector<std::pair<uint32_t, uint16_t>> writes;
  int64_t writes_done = 0;
  std::vector<uint16_t> committed;

  void Unreadable(std::initializer_list<uint32_t> words) {
    read_failures.clear();
    for (uint32_t word : words) read_failures[word] = kReadFailure;
  }
  void ReadOnly(std::initializer_list<uint32_t> words) {
    write_failures.clear();
    for (uint32_t word : words) write_failures[word] = kReadOnlyWord;
  }
  uint32_t Calls(const std::string &slot) const {
    auto found = calls.find(slot);
    return found == calls.end() ? 0 : found->second;
  }
  std::vector<uint32_t> WrittenOffsets() const {
    std::vector<uint32_t> offsets;
    for (const auto &write : writes) offsets.push_back(write.first);
    return offsets;
  }
  std::set<uint32_t> WrittenSet() const {
    std::set<uint32_t> offsets;
    for (const auto &write : writes) offsets.insert(write.first);
    return offsets;
  }

  // Points the record's NVM slots here.
  void Install(NAL_ADAPTER_STRUCTURE *record) {
    record->AdapterInterface = this;
    NAL_ADAPTER_FUNCTIONS &slots = record->Functions;
    slots.NalGetEepromSize = size_slot ? GetEepromSize : nullptr;
    slots.NalReadEeprom16 = ReadEeprom16;
    slots.NalReadEepromBuffer16 = buffer_read ? ReadEepromBuffer16 : nullptr;
    slots.NalWriteEeprom16 = WriteEeprom16;
    slots.NalWriteEepromBuffer16 = buffer_write ? WriteEepromBuffer16 : nullptr;
    slots.NalUpdateEepromChecksum = UpdateEepromChecksum;
    slots.NalReadCommittedEepromBuffer16 = committed_read ? ReadCommittedEepromBuffer16 : nullptr;
    slots.NalReadAdapterMacAddress = ReadAdapterMacAddress;
  }

  static NAL_ADAPTER_STRUCTURE *Record(NAL_ADAPTER_HANDLE handle) {
    return reinterpret_cast<NAL_ADAPTER_STRUCTURE *>(static_cast<uintptr_t>(handle));
  }
  static FakeNvm *Of(NAL_ADAPTER_HANDLE handle) { return static_cast<FakeNvm *>(Record(handle)->AdapterInterface); }

  static NAL_STATUS GetEepromSize(NAL_ADAPTER_HANDLE handle, uint32_t *size) {
    FakeNvm *self = Of(handle);
    self->calls["NalGetEepromSize"]++;
    *size = static_cast<uint32_t>(self->nvm.size());
    Record(handle)->EepromInfo.Size = *size;
    return NAL_SUCCESS;
  }
  static NAL_STATUS ReadEeprom16(NAL_ADAPTER_HANDLE handle, uint32_t offset, uint16_t *value) {
    FakeNvm *self = Of(handle);
    self->calls["NalReadEeprom16"]++;
    return self->Read(offset, 1, value);
  }
  static NAL_STATUS ReadEepromBuffer16(NAL_ADAPTER_HANDLE handle, uint32_t offset, uint32_t count, uint16_t *buffer) {
    FakeNvm *self = Of(handle);
    self->calls["NalReadEepromBuffer16"]++;
    return self->Read(offset, count, buffer);
  }
  static NAL_STATUS WriteEeprom16(NAL_ADAPTER_HANDLE handle, uint32_t offset, uint16_t value) {
    FakeNvm *self = Of(handle);
    self->calls["NalWriteEeprom16"]++;
    return self->Write(offset, 1, &value);
  }
  static NAL_STATUS WriteEepromBuffer16(NAL_ADAPTER_HANDLE handle, uint32_t offset, uint32_t count,
                                        const uint16_t *buffer) {
    FakeNvm *self = Of(handle);
    self->calls["NalWriteEepromBuffer16"]++;
    return self->Write(offset, count, buffer);
  }
  static NAL_STATUS UpdateEepromChecksum(NAL_ADAPTER_HANDLE handle) {
    FakeNvm *self = Of(handle);
    self->calls["NalUpdateEepromChecksum"]++;
    NAL_STATUS result = self->checksum_status;
    if (!self->update_results.empty()) {
      result = self->update_results.front();
      self->update_results.erase(self->update_results.begin());
    }
    if (result != NAL_SUCCESS) {
      if (self->checksum_stored_before_failure && self->checksum_update) self->checksum_update(self->nvm);
      if (self->failed_update_commits) self->Commit();
    } else {
      if (self->checksum_update) self->checksum_update(self->nvm);
      self->Commit();
    }
    if (self->after_update) self->after_update(*self);
    return result;
  }
  static NAL_STATUS ReadCommittedEepromBuffer16(NAL_ADAPTER_HANDLE handle, uint32_t offset, uint32_t count,
                                                uint16_t *buffer) {
    FakeNvm *self = Of(handle);
    self->calls["NalReadCommittedEepromBuffer16"]++;
    if (!self->InRange(offset, count)) return NAL_EEPROM_BAD_INDEX;
    for (uint32_t word = offset; word < offset + count; ++word) {
      auto failure = self->committed_read_failures.find(word);
      if (failure != self->committed_read_failures.end()) return failure->second;
    }
    std::memcpy(buffer, &self->committed[offset], count * sizeof(uint16_t));
    return NAL_SUCCESS;
  }
  static NAL_STATUS ReadAdapterMacAddress(NAL_ADAPTER_HANDLE handle, uint8_t *mac) {
    FakeNvm *self = Of(handle);
    self->calls["NalReadAdapterMacAddress"]++;
    std::memcpy(mac, self->mac, 6);
    return NAL_SUCCESS;
  }

 private:
  bool InRange(uint32_t first, uint32_t count) const { return static_cast<uint64_t>(first) + count <= nvm.size(); }

  void Commit() {
    const std::vector<uint16_t> previous = committed;
    committed = nvm;
    if (commit_damage) commit_damage(committed, previous);
  }

  NAL_STATUS Read(uint32_t offset, uint32_t count, uint16_t *out) {
    if (!InRange(offset, count)) return NAL_EEPROM_BAD_INDEX;
    for (uint32_t word = offset; word < offset + count; ++word) {
      auto failure = read_failures.find(word);
      if (failure != read_failures.end()) return failure->second;
      auto once = read_failures_once.find(word);
      if (once != read_failures_once.end()) {
        const NAL_STATUS status = once->second;
        read_failures_once.erase(once);
        return status;
      }
    }
    std::memcpy(out, &nvm[offset], count * sizeof(uint16_t));
    return NAL_SUCCESS;
  }
  // Word by word: a failing word stops the write with the words before it in.
  NAL_STATUS Write(uint32_t offset, uint32_t count, const uint16_t *words) {
    if (!InRange(offset, count)) return NAL_EEPROM_BAD_INDEX;
    for (uint32_t i = 0; i < count; ++i) {
      NAL_STATUS status = NAL_SUCCESS;
      auto failure = write_failures.find(offset + i);
      if (failure != write_failures.end()) status = failure->second;
      if (writes_before_failure >= 0 && writes_done >= writes_before_failure) status = kWriteFailure;
      if (status != NAL_SUCCESS) {
        if (set_back_on_failed_write) nvm = committed;
        return status;
      }
      ++writes_done;
      writes.emplace_back(offset + i, words[i]);
      if (dropped_writes.count(offset + i) == 0) nvm[offset + i] = words[i];
      auto lands = failing_writes_that_land.find(offset + i);
      if (lands != failing_writes_that_land.end()) return lands->second;
    }
    return NAL_SUCCESS;
  }
};

}  // namespace testsupport
