/*
 * Turns each accepted fault into one record in a flat list, which the query methods then scan by
 * kind and target. Add puts records in, and Clear empties the list. HeldBits, Hangs,
 * TakeEepromBusy and Take can use up a record's count, while the const methods only look, so the
 * choice between them decides whether an access is counted.
 */
#include "sim/models/common/register_faults.h"

namespace sim {

bool RegisterFaultSet::Add(const nlohmann::json &fault, uint64_t now_us, std::string *error) {
  FaultEntry entry;
  if (!ParseFault(fault, model_, &entry, error)) return false;
  const std::string &kind = entry.kind();
  // A fault the budget takes is kept there, so it succeeds without a record in faults_.
  if (budget_.Take(entry)) return true;
  RegisterFault f{};
  f.name = kind;
  // Without "count", remaining keeps its default of -1, which is never counted down.
  if (entry.Has("count")) f.remaining = static_cast<int64_t>(entry.Number("count"));
  if (kind == "busy") {
    f.kind = RegisterFaultKind::kBusy;
    f.target = static_cast<uint32_t>(entry.Number("resource"));
    if (entry.Has("ms")) {
      f.timed = true;
      // Milliseconds become an absolute end time: "ms" 5 added at 1000 us gives 6000, so the bits
      // are held at 5999 and free at 6000.
      f.until_us = now_us + entry.Number("ms") * 1000;
    }
  } else if (kind == "hang") {
    f.kind = RegisterFaultKind::kHang;
    f.target = static_cast<uint32_t>(entry.Number("register"));
  } else if (kind == "eeprom-busy") {
    f.kind = RegisterFaultKind::kEepromBusy;
  } else if (kind == "readonly") {
    f.kind = RegisterFaultKind::kReadOnly;
    f.target = static_cast<uint32_t>(entry.Number("word"));
    // This check comes before the push, so a refused word leaves the list as it was.
    if (!WordInNvm(kind, f.target, error)) return false;
  } else if (kind == "bad-checksum") {
    f.kind = RegisterFaultKind::kBadChecksum;
  } else if (kind == "fw-status") {
    f.kind = RegisterFaultKind::kFwStatus;
    f.target = static_cast<uint32_t>(entry.Number("command"));
    f.value = static_cast<uint32_t>(entry.Number("status"));
  } else {
    f.kind = RegisterFaultKind::kFamily;
    f.target = static_cast<uint32_t>(entry.Number("mask"));
  }
  faults_.push_back(f);
  return true;
}

// The model name stays set, so new faults can be added straight away.
void RegisterFaultSet::Clear() {
  faults_.clear();
  budget_.ClearFaults();
}

// Holds are combined with OR. A hold with one read left still shows its bits in this read and
// drops out of the next; expired or spent records stay in the list but are skipped. With
// count_read false the same answer costs nothing.
uint32_t RegisterFaultSet::HeldBits(uint64_t now_us, bool count_read) {
  uint32_t bits = 0;
  for (RegisterFault &f : faults_) {
    if (f.kind != RegisterFaultKind::kBusy || f.remaining == 0) continue;
    if (f.timed && now_us >= f.until_us) continue;
    bits |= f.target;
    if (count_read && f.remaining > 0) --f.remaining;
  }
  return bits;
}

// Only the named bits leave a hold: target 0x5 with bits 0x1 becomes 0x4. A record whose target
// reaches 0 stays but no longer holds anything.
void RegisterFaultSet::LetGo(uint32_t bits) {
  for (RegisterFault &f : faults_)
    if (f.kind == RegisterFaultKind::kBusy && (f.target & bits) != 0) f.target &= ~bits;
}

bool RegisterFaultSet::Hangs(uint32_t register_offset) {
  return TakeFaultUse(faults_, [register_offset](const RegisterFault &f) {
           return f.kind == RegisterFaultKind::kHang && f.target == register_offset;
         }) != nullptr;
}

// Tests remaining itself because, unlike Hangs, it must not use up a read.
bool RegisterFaultSet::HangArmed(uint32_t register_offset) const {
  for (const RegisterFault &f : faults_)
    if (f.kind == RegisterFaultKind::kHang && f.target == register_offset && f.remaining != 0) return true;
  return false;
}

bool RegisterFaultSet::TakeEepromBusy() {
  return TakeFaultUse(faults_, [](const RegisterFault &f) { return f.kind == RegisterFaultKind::kEepromBusy; }) !=
         nullptr;
}

bool RegisterFaultSet::ReadOnly(uint32_t word) const {
  for (const RegisterFault &f : faults_)
    if (f.kind == RegisterFaultKind::kReadOnly && f.target == word) return true;
  return false;
}

bool RegisterFaultSet::bad_checksum() const {
  for (const RegisterFault &f : faults_)
    if (f.kind == RegisterFaultKind::kBadChecksum) return true;
  return false;
}

// *status is written only when a record matches, so the caller's value survives a false return.
bool RegisterFaultSet::FwStatus(uint32_t command, uint8_t *status) const {
  const RegisterFault *f = FindFault(faults_, [command](const RegisterFault &f) {
    return f.kind == RegisterFaultKind::kFwStatus && f.target == command;
  });
  if (f != nullptr) *status = static_cast<uint8_t>(f->value);
  return f != nullptr;
}

bool RegisterFaultSet::Has(std::string_view name, uint32_t *mask) const {
  // Asked on every register access: a name given as text must not become a
  // string (an allocation) each time.
  if (faults_.empty()) return false;
  // A counted kind stops being present once its uses are spent; -1 passes this test for good.
  const RegisterFault *f = FindFault(faults_, [&name](const RegisterFault &f) {
    return f.kind == RegisterFaultKind::kFamily && f.name == name && f.remaining != 0;
  });
  if (f != nullptr && mask) *mask = f->target;
  return f != nullptr;
}

// As in Has, *mask is left alone when nothing matches.
bool RegisterFaultSet::Take(std::string_view name, uint32_t *mask) {
  const RegisterFault *f = TakeFaultUse(
      faults_, [&name](const RegisterFault &f) { return f.kind == RegisterFaultKind::kFamily && f.name == name; });
  if (f != nullptr && mask) *mask = f->target;
  return f != nullptr;
}

}  // namespace sim
