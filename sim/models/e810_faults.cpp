/*
 * Parses JSON fault descriptions into a list and answers queries by scanning it in the order the
 * faults were added. Faults with a count carry their own remaining total, which the Take methods
 * and NoteQueueBringUp lower; used-up entries stay in the list and are passed over. Power loss
 * instead compares one shared counter of word writes with each fault's budget, so callers must
 * pass their writes through CountWordWrite.
 */
#include "sim/models/e810_faults.h"

#include "sim/machine.h"

namespace sim::e810 {

namespace {

constexpr uint32_t kDefaultBusyRetval = 1;
constexpr uint32_t kDefaultBusyTimeLeftMs = 100;

// Numbers come as JSON numbers or as strings in decimal or 0x-hex.
bool Number(const nlohmann::json &fault, const char *key, uint64_t max, uint64_t *out, std::string *error) {
  if (!fault.contains(key)) {
    if (error) *error = std::string("fault needs \"") + key + "\"";
    return false;
  }
  if (!JsonToNumber(fault.at(key), out)) {
    if (error) *error = std::string("fault \"") + key + "\" is not a number: " + fault.at(key).dump();
    return false;
  }
  // The limit keeps the casts to narrower fields in Add from cutting off bits.
  if (*out > max) {
    if (error) *error = std::string("fault \"") + key + "\" is out of range";
    return false;
  }
  return true;
}

// An explicit null counts as absent. The fallback is not checked against max, so a caller can pass
// a larger value to tell an absent key from a given number.
bool OptionalNumber(const nlohmann::json &fault, const char *key, uint64_t max, uint64_t fallback, uint64_t *out,
                    std::string *error) {
  if (!fault.contains(key) || fault.at(key).is_null()) {
    *out = fallback;
    return true;
  }
  return Number(fault, key, max, out, error);
}

}  // namespace

bool FaultSet::Add(const nlohmann::json &fault, std::string *error) {
  if (!fault.is_object() || !fault.contains("kind") || !fault.at("kind").is_string()) {
    if (error) *error = "fault needs a \"kind\"";
    return false;
  }
  const std::string kind = fault.at("kind").get<std::string>();
  Fault f{};
  uint64_t n = 0, count = 0;
  if (kind == "aq-error") {
    f.kind = FaultKind::kAqError;
    if (!Number(fault, "opcode", 0xFFFF, &n, error)) return false;
    f.opcode = static_cast<uint32_t>(n);
    if (!Number(fault, "retval", 0xFF, &n, error)) return false;
    f.retval = static_cast<uint32_t>(n);
    if (!OptionalNumber(fault, "count", UINT32_MAX, UINT64_MAX, &count, error)) return false;
    // A given count ends at UINT32_MAX, so UINT64_MAX can only mean an absent or null key and
    // becomes -1. A count of 2 stays 2, and 0 makes an entry that never fires.
    f.remaining = count == UINT64_MAX ? -1 : static_cast<int64_t>(count);
  } else if (kind == "aq-hang" || kind == "no-event") {
    f.kind = kind == "aq-hang" ? FaultKind::kAqHang : FaultKind::kNoEvent;
    if (!Number(fault, "opcode", 0xFFFF, &n, error)) return false;
    f.opcode = static_cast<uint32_t>(n);
  } else if (kind == "event-error") {
    f.kind = FaultKind::kEventError;
    if (!Number(fault, "opcode", 0xFFFF, &n, error)) return false;
    f.opcode = static_cast<uint32_t>(n);
    if (!Number(fault, "retval", 0xFF, &n, error)) return false;
    f.retval = static_cast<uint32_t>(n);
  } else if (kind == "busy") {
    f.kind = FaultKind::kBusy;
    if (!Number(fault, "resource", 0xFFFF, &n, error)) return false;
    f.resource = static_cast<uint32_t>(n);
    if (!OptionalNumber(fault, "count", UINT32_MAX, UINT64_MAX, &count, error)) return false;
    f.remaining = count == UINT64_MAX ? -1 : static_cast<int64_t>(count);
    if (!OptionalNumber(fault, "retval", 0xFF, kDefaultBusyRetval, &n, error)) return false;
    f.retval = static_cast<uint32_t>(n);
    if (!OptionalNumber(fault, "time_left", UINT32_MAX, kDefaultBusyTimeLeftMs, &n, error)) return false;
    f.time_left = static_cast<uint32_t>(n);
  } else if (kind == "critical") {
    f.kind = FaultKind::kCritical;
    if (!OptionalNumber(fault, "count", UINT32_MAX, UINT64_MAX, &count, error)) return false;
    f.remaining = count == UINT64_MAX ? -1 : static_cast<int64_t>(count);
  } else if (kind == "power-loss") {
    f.kind = FaultKind::kPowerLoss;
    if (!Number(fault, "writes", UINT32_MAX, &n, error)) return false;
    f.writes = static_cast<uint32_t>(n);
  } else if (kind == "readonly") {
    f.kind = FaultKind::kReadOnly;
    if (!Number(fault, "word", 0xFFFF, &n, error)) return false;
    f.word = static_cast<uint32_t>(n);
  } else {
    if (error)
      *error = "unknown fault kind \"" + kind +
               "\" (e810 knows aq-error, aq-hang, event-error, no-event, busy, critical, power-loss, readonly)";
    return false;
  }
  // The new budget counts from now: with 10 words already written, a fault of 4 writes still lets
  // 4 more through. Budgets added earlier start over too, since the counter is shared.
  if (f.kind == FaultKind::kPowerLoss) words_written_ = 0;
  // Reached only once the arguments have parsed, so a refused fault leaves the list as it was.
  faults_.push_back(f);
  return true;
}

void FaultSet::Clear() {
  faults_.clear();
  words_written_ = 0;
}

bool FaultSet::TakeAqError(uint16_t opcode, uint16_t *retval) {
  for (Fault &f : faults_) {
    // A used-up entry is skipped rather than ending the search, so a second fault for the same
    // opcode takes over: counts of 2 and 1 give three errors, the first two with the first entry's
    // code.
    if (f.kind != FaultKind::kAqError || f.opcode != opcode || f.remaining == 0) continue;
    if (f.remaining > 0) --f.remaining;
    *retval = static_cast<uint16_t>(f.retval);
    return true;
  }
  return false;
}

bool FaultSet::Hangs(uint16_t opcode) const {
  for (const Fault &f : faults_)
    if (f.kind == FaultKind::kAqHang && f.opcode == opcode) return true;
  return false;
}

bool FaultSet::EventError(uint16_t opcode, uint16_t *retval) const {
  for (const Fault &f : faults_) {
    if (f.kind == FaultKind::kEventError && f.opcode == opcode) {
      *retval = static_cast<uint16_t>(f.retval);
      return true;
    }
  }
  return false;
}

bool FaultSet::NoEvent(uint16_t opcode) const {
  for (const Fault &f : faults_)
    if (f.kind == FaultKind::kNoEvent && f.opcode == opcode) return true;
  return false;
}

bool FaultSet::TakeBusy(uint16_t resource, uint16_t *retval, uint32_t *time_left) {
  for (Fault &f : faults_) {
    if (f.kind != FaultKind::kBusy || f.resource != resource || f.remaining == 0) continue;
    // Only positive counts go down, so -1 stays endless and hides later busy entries for the same
    // resource.
    if (f.remaining > 0) --f.remaining;
    *retval = static_cast<uint16_t>(f.retval);
    *time_left = f.time_left;
    return true;
  }
  return false;
}

bool FaultSet::critical() const {
  for (const Fault &f : faults_)
    if (f.kind == FaultKind::kCritical && f.remaining != 0) return true;
  return false;
}

void FaultSet::NoteQueueBringUp() {
  // Lowers each counted critical fault, not just the first, so the longest count decides: 2 and 3
  // together clear after three bring-ups.
  for (Fault &f : faults_)
    if (f.kind == FaultKind::kCritical && f.remaining > 0) --f.remaining;
}

bool FaultSet::ReadOnly(uint32_t word) const {
  for (const Fault &f : faults_)
    if (f.kind == FaultKind::kReadOnly && f.word == word) return true;
  return false;
}

bool FaultSet::power_lost() const {
  for (const Fault &f : faults_)
    if (f.kind == FaultKind::kPowerLoss && words_written_ >= f.writes) return true;
  return false;
}

bool FaultSet::CountWordWrite() {
  // Tested before counting: with a budget of 4, writes one to four return true and the fifth
  // returns false without moving the counter. A budget of 0 loses the very first write.
  if (power_lost()) return false;
  ++words_written_;
  return true;
}

}  // namespace sim::e810
