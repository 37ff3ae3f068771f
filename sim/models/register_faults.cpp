/*
 * Turns injected fault descriptions into a list of entries and answers the models' questions about
 * them at each access. Add validates a description and appends one entry; the queries scan the
 * list in the order of insertion. An entry's `remaining` is -1 for no limit and otherwise counts
 * down to 0, where the entry stays in the list but no longer acts. HeldBits (unless told not to),
 * Hangs, TakeEepromBusy and Take use up a count, while the const queries only look. Power loss
 * instead compares a budget with one write counter shared by the whole set.
 */
#include "sim/models/register_faults.h"

#include "sim/machine.h"

namespace sim {

namespace {

// An argument by name, or positionally from the command line's "args".
const nlohmann::json *Arg(const nlohmann::json &fault, const char *name, size_t position) {
  // A named argument wins over the positional one, and a named null falls through to "args". The
  // returned pointer is into `fault`.
  if (fault.contains(name) && !fault.at(name).is_null()) return &fault.at(name);
  if (fault.contains("args") && fault.at("args").is_array() && position < fault.at("args").size())
    return &fault.at("args")[position];
  return nullptr;
}

// `max` is inclusive. A missing optional argument succeeds without touching *out, so the caller
// has to look at `present` before using the number.
bool Number(const nlohmann::json &fault, const char *name, size_t position, uint64_t max, bool required,
            uint64_t *out, bool *present, std::string *error) {
  const nlohmann::json *value = Arg(fault, name, position);
  if (present) *present = value != nullptr;
  if (!value) {
    if (required && error) *error = fault.value("kind", std::string()) + " needs \"" + name + "\"";
    return !required;
  }
  if (!JsonToNumber(*value, out) || *out > max) {
    if (error) *error = fault.value("kind", std::string()) + ": \"" + name + "\" is not a number up to " + std::to_string(max);
    return false;
  }
  return true;
}

}  // namespace

// A refused fault leaves the set unchanged, since the entry is appended at the very end. `error`
// may be null.
bool RegisterFaultSet::Add(const nlohmann::json &fault, uint64_t now_us, std::string *error) {
  if (!fault.is_object() || !fault.contains("kind") || !fault.at("kind").is_string()) {
    if (error) *error = "fault needs a \"kind\"";
    return false;
  }
  const std::string kind = fault.at("kind").get<std::string>();
  RegisterFault f{};
  f.name = kind;
  // Reused for each argument in turn: after a "busy" without a count it still holds the resource
  // bits, which is why `present` guards every optional use.
  uint64_t n = 0;
  bool present = false;
  if (kind == "busy") {
    f.kind = RegisterFaultKind::kBusy;
    if (!Number(fault, "resource", 0, UINT32_MAX, true, &n, nullptr, error)) return false;
    f.target = static_cast<uint32_t>(n);
    if (!Number(fault, "count", 1, UINT32_MAX, false, &n, &present, error)) return false;
    // A count of 0 is accepted and gives an entry that never acts.
    if (present) f.remaining = static_cast<int64_t>(n);
    if (!Number(fault, "ms", 2, UINT32_MAX, false, &n, &present, error)) return false;
    // With both "count" and "ms" the hold ends at whichever runs out first. Added at 5000 us with
    // 30 ms, it ends at 35000 us, and a read at exactly that time no longer sees it.
    if (present) {
      f.timed = true;
      f.until_us = now_us + n * 1000;
    }
  } else if (kind == "hang") {
    f.kind = RegisterFaultKind::kHang;
    if (!Number(fault, "register", 0, 0xFFFFFF, true, &n, nullptr, error)) return false;
    f.target = static_cast<uint32_t>(n);
    if (!Number(fault, "count", 1, UINT32_MAX, false, &n, &present, error)) return false;
    if (present) f.remaining = static_cast<int64_t>(n);
  } else if (kind == "eeprom-busy") {
    f.kind = RegisterFaultKind::kEepromBusy;
    if (!Number(fault, "count", 0, UINT32_MAX, false, &n, &present, error)) return false;
    if (present) f.remaining = static_cast<int64_t>(n);
  } else if (kind == "power-loss") {
    f.kind = RegisterFaultKind::kPowerLoss;
    if (!Number(fault, "writes", 0, UINT32_MAX, true, &n, nullptr, error)) return false;
    f.writes = static_cast<uint32_t>(n);
    // Restarts the shared counter, so the budget runs from this injection and not from earlier
    // writes. Another power-loss entry already in the list gets its budget back as well.
    words_written_ = 0;
  } else if (kind == "readonly") {
    f.kind = RegisterFaultKind::kReadOnly;
    if (!Number(fault, "word", 0, 0xFFFFFF, true, &n, nullptr, error)) return false;
    f.target = static_cast<uint32_t>(n);
  } else if (kind == "bad-checksum") {
    f.kind = RegisterFaultKind::kBadChecksum;
  } else if (kind == "fw-status") {
    f.kind = RegisterFaultKind::kFwStatus;
    if (!Number(fault, "command", 0, 0xFF, true, &n, nullptr, error)) return false;
    f.target = static_cast<uint32_t>(n);
    if (!Number(fault, "status", 1, 0xFF, true, &n, nullptr, error)) return false;
    f.value = static_cast<uint32_t>(n);
  } else {
    // Reached only when no common kind matched, so a family kind that reuses a common name would
    // not be found here.
    const FamilyKind *found = nullptr;
    for (const FamilyKind &k : family_)
      if (kind == k.name) found = &k;
    if (!found) {
      if (error) {
        *error = "unknown fault kind \"" + kind +
                 "\" (this model knows busy, hang, eeprom-busy, power-loss, readonly, bad-checksum, fw-status";
        for (const FamilyKind &k : family_) *error += std::string(", ") + k.name;
        *error += ")";
      }
      return false;
    }
    f.kind = RegisterFaultKind::kFamily;
    // A mask takes the first place in "args" and moves the count to the second; without one the
    // count comes first.
    const size_t count_position = found->takes_mask ? 1 : 0;
    if (found->takes_mask) {
      if (!Number(fault, "mask", 0, UINT32_MAX, true, &n, nullptr, error)) return false;
      f.target = static_cast<uint32_t>(n);
    }
    if (!Number(fault, "count", count_position, UINT32_MAX, false, &n, &present, error)) return false;
    if (present) f.remaining = static_cast<int64_t>(n);
  }
  faults_.push_back(f);
  return true;
}

// The accepted family kinds stay, so new faults can be added at once.
void RegisterFaultSet::Clear() {
  faults_.clear();
  words_written_ = 0;
}

// Overlapping holds are ORed together and each active counted one loses a read, even if another
// holds the same bits. A count of 2 shows the bits on two counted reads and not on the third.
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

// Drops just the given bits: a hold on 0x6 released with 0x2 still holds 0x4.
void RegisterFaultSet::LetGo(uint32_t bits) {
  for (RegisterFault &f : faults_)
    if (f.kind == RegisterFaultKind::kBusy && (f.target & bits) != 0) f.target &= ~bits;
}

// One entry is charged per read, so two hangs of the same register with counts 2 and 3 last five
// reads in a row.
bool RegisterFaultSet::Hangs(uint32_t register_offset) {
  for (RegisterFault &f : faults_) {
    if (f.kind != RegisterFaultKind::kHang || f.target != register_offset || f.remaining == 0) continue;
    if (f.remaining > 0) --f.remaining;
    return true;
  }
  return false;
}

bool RegisterFaultSet::HangArmed(uint32_t register_offset) const {
  for (const RegisterFault &f : faults_)
    if (f.kind == RegisterFaultKind::kHang && f.target == register_offset && f.remaining != 0) return true;
  return false;
}

bool RegisterFaultSet::TakeEepromBusy() {
  for (RegisterFault &f : faults_) {
    if (f.kind != RegisterFaultKind::kEepromBusy || f.remaining == 0) continue;
    if (f.remaining > 0) --f.remaining;
    return true;
  }
  return false;
}

// Takes no count into account: the word stays read-only until Clear.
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

// The first entry for the command decides, and *status is untouched when there is none.
bool RegisterFaultSet::FwStatus(uint32_t command, uint8_t *status) const {
  for (const RegisterFault &f : faults_) {
    if (f.kind == RegisterFaultKind::kFwStatus && f.target == command) {
      *status = static_cast<uint8_t>(f.value);
      return true;
    }
  }
  return false;
}

bool RegisterFaultSet::Has(const std::string &name, uint32_t *mask) const {
  for (const RegisterFault &f : faults_) {
    if (f.kind == RegisterFaultKind::kFamily && f.name == name && f.remaining != 0) {
      if (mask) *mask = f.target;
      return true;
    }
  }
  return false;
}

// Picks the same entry as Has would, the first unspent one of that name, so a Has just before
// tells which mask Take will report.
bool RegisterFaultSet::Take(const std::string &name, uint32_t *mask) {
  for (RegisterFault &f : faults_) {
    if (f.kind == RegisterFaultKind::kFamily && f.name == name && f.remaining != 0) {
      if (f.remaining > 0) --f.remaining;
      if (mask) *mask = f.target;
      return true;
    }
  }
  return false;
}

// With several entries the smallest budget decides; a budget of 0 means the power is gone from the
// start.
bool RegisterFaultSet::power_lost() const {
  for (const RegisterFault &f : faults_)
    if (f.kind == RegisterFaultKind::kPowerLoss && words_written_ >= f.writes) return true;
  return false;
}

// Tests before counting: with "writes" 4, four calls return true and the fifth returns false. Lost
// writes do not advance the counter.
bool RegisterFaultSet::CountWordWrite() {
  if (power_lost()) return false;
  ++words_written_;
  return true;
}

}  // namespace sim
