/*
 * Turns fault entries given as JSON into records and answers whether one of them strikes a command
 * or an operation. Add checks an entry and either leaves it with the budget or appends it to
 * faults_, the list the queries then search. The Take queries use up counted faults, so how often
 * and in what order they are asked changes later answers, while the const queries leave the set as
 * it is. Clear empties the list and the budget's faults together.
 */
#include "sim/models/common/aq_faults.h"

#include <map>

namespace sim::aq {

namespace {

// The table's kinds this set keeps (the power faults go to the budget).
const std::map<std::string, FaultKind> &Kinds() {
  // clang-format off
  static const std::map<std::string, FaultKind> kinds = {
      {"aq-error", FaultKind::kAqError},
      {"aq-hang", FaultKind::kAqHang},
      {"event-error", FaultKind::kEventError},
      {"no-event", FaultKind::kNoEvent},
      {"busy", FaultKind::kBusy},
      {"critical", FaultKind::kCritical},
      {"readonly", FaultKind::kReadOnly},
      {"foreign-tools-queue", FaultKind::kForeignToolsQueue},
      {"api-version", FaultKind::kApiVersion},
      {"sr-size", FaultKind::kSrSize},
      {"commit-changes", FaultKind::kCommitChanges},
      {"bar0-unmapped", FaultKind::kBar0Unmapped},
      {"erase-fails", FaultKind::kEraseFails},
      {"reset-hang", FaultKind::kResetHang},
      {"no-i2c-ack", FaultKind::kNoI2cAck},
      {"spi-error", FaultKind::kSpiError},
      {"receive-base-stuck", FaultKind::kReceiveBaseStuck},
  };
  // clang-format on
  return kinds;
}

// The fault of `kind` that strikes this command with `opcode`, one use taken.
Fault *TakeCommandFault(std::vector<Fault> &faults, FaultKind kind, uint16_t opcode) {
  return TakeFaultUse(faults, [kind, opcode](const Fault &f) { return f.kind == kind && f.opcode == opcode; });
}

}  // namespace

bool FaultSet::Add(const nlohmann::json &given, std::string *error) {
  FaultEntry entry;
  if (!ParseFault(given, vocabulary_.model, &entry, error)) return false;
  const std::string &kind = entry.kind();
  // An entry the budget accepts stops here and never enters faults_, so Has, Find and empty() do
  // not see it.
  if (budget_.Take(entry)) return true;
  auto found = Kinds().find(kind);
  if (found == Kinds().end()) {
    if (error) *error = "fault \"" + kind + "\": the " + vocabulary_.model + " model has no part it acts on";
    return false;
  }
  Fault f{};
  f.kind = found->second;
  // Without "count" the fault has no limit (-1); with "count" 3 it starts at 3 uses and runs down
  // to 0.
  f.remaining = entry.Has("count") ? static_cast<int64_t>(entry.Number("count")) : -1;
  f.opcode = static_cast<uint32_t>(entry.Number("opcode"));
  f.retval = static_cast<uint32_t>(entry.Number("retval"));
  f.word = static_cast<uint32_t>(entry.Number("word"));
  switch (f.kind) {
    case FaultKind::kAqError:
    case FaultKind::kAqHang:
    case FaultKind::kEventError:
    case FaultKind::kNoEvent:
      f.after = static_cast<uint32_t>(entry.Number("after"));
      break;
    case FaultKind::kBusy:
      // Checked on the number as parsed, because TakeBusy compares with a 16-bit ID: a resource of
      // 0x10001 could never match a request.
      if (entry.Number("resource") > 0xFFFF) {
        if (error) *error = "fault \"busy\": an admin-queue \"resource\" is a 16-bit ID";
        return false;
      }
      f.resource = static_cast<uint32_t>(entry.Number("resource"));
      // An entry that leaves out "retval" or "ms" gets the family's own busy answer.
      f.retval = static_cast<uint32_t>(entry.Number("retval", vocabulary_.busy_retval));
      f.time_left = static_cast<uint32_t>(entry.Number("ms", vocabulary_.busy_time_left_ms));
      break;
    case FaultKind::kReadOnly:
    case FaultKind::kCommitChanges:
      // A refused word returns before the push_back below, so a failed Add leaves the list
      // unchanged.
      if (!WordInNvm(kind, f.word, error)) return false;
      // Strikes a single commit, whatever "count" the entry gave.
      if (f.kind == FaultKind::kCommitChanges) f.remaining = 1;
      break;
    case FaultKind::kApiVersion:
      f.major = static_cast<uint32_t>(entry.Number("major"));
      f.minor = static_cast<uint32_t>(entry.Number("minor"));
      break;
    case FaultKind::kSrSize:
      f.code = static_cast<uint32_t>(entry.Number("code"));
      break;
    case FaultKind::kSpiError:
      // Here "after" counts programs and erases instead of admin commands, so it goes to `writes`
      // and f.after stays 0.
      f.writes = static_cast<uint32_t>(entry.Number("after"));
      break;
    case FaultKind::kResetHang:
      f.delay_ms = static_cast<uint32_t>(entry.Number("ms"));
      break;
    default:
      break;
  }
  faults_.push_back(f);
  return true;
}

void FaultSet::Clear() {
  faults_.clear();
  budget_.ClearFaults();
}

bool FaultSet::Has(FaultKind kind) const { return Find(kind) != nullptr; }

// Returns the first fault of the kind in the order added, even one whose uses are gone, since
// `remaining` is not looked at. The pointer leads into faults_ and holds only until the next Add
// or Clear.
const Fault *FaultSet::Find(FaultKind kind) const {
  for (const Fault &f : faults_)
    if (f.kind == kind) return &f;
  return nullptr;
}

// `retval` is written only when a fault strikes; otherwise the caller's value stays.
// TakeEventError works the same way.
bool FaultSet::TakeAqError(uint16_t opcode, uint16_t *retval) {
  const Fault *f = TakeCommandFault(faults_, FaultKind::kAqError, opcode);
  if (f != nullptr) *retval = static_cast<uint16_t>(f->retval);
  return f != nullptr;
}

bool FaultSet::TakeHang(uint16_t opcode) { return TakeCommandFault(faults_, FaultKind::kAqHang, opcode) != nullptr; }

// Takes no use, so unlike TakeHang it can be asked repeatedly about the same command.
bool FaultSet::Hangs(uint16_t opcode) const {
  return FindFault(faults_, [opcode](const Fault &f) { return f.kind == FaultKind::kAqHang && f.opcode == opcode; }) !=
         nullptr;
}

bool FaultSet::TakeEventError(uint16_t opcode, uint16_t *retval) {
  const Fault *f = TakeCommandFault(faults_, FaultKind::kEventError, opcode);
  if (f != nullptr) *retval = static_cast<uint16_t>(f->retval);
  return f != nullptr;
}

bool FaultSet::TakeNoEvent(uint16_t opcode) {
  return TakeCommandFault(faults_, FaultKind::kNoEvent, opcode) != nullptr;
}

// The first busy fault on the resource with uses left answers. When the time runs down, the clock
// starts at the first request, not at Add: with 3000 ms and a first request at 1,000,000 us, a
// request at 2,500,000 us is told 1500 ms, and one at 4,000,000 us finds the fault over. The
// outputs are written only when the result is true.
bool FaultSet::TakeBusy(uint16_t resource, uint64_t now_us, uint16_t *retval, uint32_t *time_left) {
  for (Fault &f : faults_) {
    if (f.kind != FaultKind::kBusy || f.resource != resource || f.remaining == 0) continue;
    uint32_t left = f.time_left;
    if (vocabulary_.busy_runs_down) {
      if (!f.started) {
        f.started = true;
        f.since_us = now_us;
      }
      // Whole milliseconds, rounded down, so the time left is rounded up and is at least 1
      // whenever a running-down fault still answers.
      const uint64_t elapsed_ms = (now_us - f.since_us) / 1000;
      if (elapsed_ms >= f.time_left) {
        f.remaining = 0;  // the other holder is gone
        continue;
      }
      left = static_cast<uint32_t>(f.time_left - elapsed_ms);
    }
    // Only a counted fault runs down; -1 stays -1 and keeps answering.
    if (f.remaining > 0) --f.remaining;
    *retval = static_cast<uint16_t>(f.retval);
    *time_left = left;
    return true;
  }
  return false;
}

// Counted critical faults are left out here, since they strike single commands through
// TakeCritical.
bool FaultSet::critical() const {
  for (const Fault &f : faults_)
    if (f.kind == FaultKind::kCritical && f.remaining < 0) return true;
  return false;
}

bool FaultSet::TakeCritical() {
  return TakeFaultUse(faults_, [](const Fault &f) { return f.kind == FaultKind::kCritical; }) != nullptr;
}

// Looks at the word alone and not at `remaining`, so a word stays read-only until Clear.
bool FaultSet::ReadOnly(uint32_t word) const {
  for (const Fault &f : faults_)
    if (f.kind == FaultKind::kReadOnly && f.word == word) return true;
  return false;
}

bool FaultSet::TakeCommitChange(uint32_t *word) {
  for (Fault &f : faults_) {
    // One fault is spent per call, so two commit-changes faults act on two successive commits, in
    // the order added.
    if (f.kind != FaultKind::kCommitChanges || f.remaining == 0) continue;
    f.remaining = 0;
    *word = f.word;
    return true;
  }
  return false;
}

}  // namespace sim::aq
