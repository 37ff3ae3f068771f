/*
 * Keeps the faults injected into a simulated device and answers, at each point of use, whether one
 * applies. Add checks a JSON entry against the table of kinds and the vocabulary, then appends a
 * Fault; the queries scan the list in the order of adding, and the first match wins. The Take
 * methods use up a counted fault, while the const queries change nothing. In counted faults,
 * remaining is -1 for no limit, 0 when spent, and otherwise the number of uses left. Power loss
 * also depends on words_written_, which CountWordWrite advances.
 */
#include "sim/models/aq_faults.h"

#include <algorithm>

#include "sim/machine.h"

namespace sim::aq {

namespace {

struct KindForm {
  const char *name;
  FaultKind kind;
  std::vector<const char *> args;  // positional order of the "args" form
  bool shared;                     // every family of the vocabulary knows it
};

// The table is built on the first call and lives until the program ends, so Add can hold a pointer
// into it.
const std::vector<KindForm> &Forms() {
  static const std::vector<KindForm> forms = {
      {"aq-error", FaultKind::kAqError, {"opcode", "retval", "count"}, true},
      {"aq-hang", FaultKind::kAqHang, {"opcode"}, true},
      {"event-error", FaultKind::kEventError, {"opcode", "retval"}, true},
      {"no-event", FaultKind::kNoEvent, {"opcode"}, true},
      {"busy", FaultKind::kBusy, {"resource", "count", "time_left"}, true},
      {"critical", FaultKind::kCritical, {"count"}, true},
      {"power-loss", FaultKind::kPowerLoss, {"writes"}, true},
      {"readonly", FaultKind::kReadOnly, {"word"}, true},
      {"foreign-tools-queue", FaultKind::kForeignToolsQueue, {}, false},
      {"api-version", FaultKind::kApiVersion, {"major", "minor"}, false},
      {"sr-size", FaultKind::kSrSize, {"code"}, false},
      {"commit-changes", FaultKind::kCommitChanges, {"word"}, false},
      {"bar0-unmapped", FaultKind::kBar0Unmapped, {}, false},
      {"erase-fails", FaultKind::kEraseFails, {}, false},
      {"reset-hang", FaultKind::kResetHang, {"ms"}, false},
      {"i2c-no-answer", FaultKind::kI2cNoAnswer, {}, false},
      {"spi-error", FaultKind::kSpiError, {"after"}, false},
      {"receive-base-stuck", FaultKind::kReceiveBaseStuck, {}, false},
  };
  return forms;
}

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
  if (*out > max) {
    if (error) *error = std::string("fault \"") + key + "\" is out of range";
    return false;
  }
  return true;
}

// A null counts as absent, which lets the positional form skip a middle argument: for "busy", [1,
// null, 500] sets resource 1 and time_left 500 and leaves count at its fallback.
bool OptionalNumber(const nlohmann::json &fault, const char *key, uint64_t max, uint64_t fallback, uint64_t *out,
                    std::string *error) {
  if (!fault.contains(key) || fault.at(key).is_null()) {
    *out = fallback;
    return true;
  }
  return Number(fault, key, max, out, error);
}

// The command line's {"args": [...]} form turned into named keys.
bool NameArgs(const KindForm &form, nlohmann::json *fault, std::string *error) {
  if (!fault->contains("args")) return true;
  // This has to be a copy: the next line erases the member, and a reference to it would dangle.
  const nlohmann::json args = fault->at("args");
  fault->erase("args");
  // Fewer arguments than names are accepted here; a required one that is missing is reported later
  // by Number.
  if (!args.is_array() || args.size() > form.args.size()) {
    if (error) *error = std::string(form.name) + " takes at most " + std::to_string(form.args.size()) + " arguments";
    return false;
  }
  // A positional value replaces a named key of the same name given beside "args".
  for (size_t i = 0; i < args.size(); ++i) (*fault)[form.args[i]] = args[i];
  return true;
}

}  // namespace

// A kind is usable when the table marks it as shared or the vocabulary lists it among its own
// kinds.
bool FaultSet::Accepts(FaultKind kind) const {
  for (const KindForm &form : Forms())
    if (form.kind == kind && form.shared) return true;
  return std::find(vocabulary_.own_kinds.begin(), vocabulary_.own_kinds.end(), kind) != vocabulary_.own_kinds.end();
}

// The entry is appended only after all its values have passed, so a refused fault leaves the set
// as it was. error may be null, in which case only the result tells of the failure.
bool FaultSet::Add(const nlohmann::json &given, std::string *error) {
  if (!given.is_object() || !given.contains("kind") || !given.at("kind").is_string()) {
    if (error) *error = "fault needs a \"kind\"";
    return false;
  }
  const std::string kind = given.at("kind").get<std::string>();
  const KindForm *form = nullptr;
  // A known name that this vocabulary does not accept is treated like an unknown one, and the
  // message below lists only the accepted kinds.
  for (const KindForm &candidate : Forms())
    if (kind == candidate.name && Accepts(candidate.kind)) form = &candidate;
  if (!form) {
    if (error) {
      *error = "unknown fault kind \"" + kind + "\" (" + vocabulary_.model + " knows";
      const char *separator = " ";
      for (const KindForm &candidate : Forms()) {
        if (!Accepts(candidate.kind)) continue;
        *error += separator;
        *error += candidate.name;
        separator = ", ";
      }
      *error += ")";
    }
    return false;
  }
  nlohmann::json fault = given;
  if (!NameArgs(*form, &fault, error)) return false;
  Fault f{};
  f.kind = form->kind;
  uint64_t n = 0, count = 0;
  // UINT64_MAX marks an absent count; it cannot clash with a given one, whose limit is UINT32_MAX.
  // Absent becomes -1, without limit, while an explicit 0 stores a fault that is already spent.
  auto counted = [&](uint64_t *out) {
    if (!OptionalNumber(fault, "count", UINT32_MAX, UINT64_MAX, &count, error)) return false;
    *out = count;
    f.remaining = count == UINT64_MAX ? -1 : static_cast<int64_t>(count);
    return true;
  };
  switch (f.kind) {
    case FaultKind::kAqError:
      if (!Number(fault, "opcode", 0xFFFF, &n, error)) return false;
      f.opcode = static_cast<uint32_t>(n);
      if (!Number(fault, "retval", 0xFF, &n, error)) return false;
      f.retval = static_cast<uint32_t>(n);
      if (!counted(&count)) return false;
      break;
    case FaultKind::kAqHang:
    case FaultKind::kNoEvent:
      if (!Number(fault, "opcode", 0xFFFF, &n, error)) return false;
      f.opcode = static_cast<uint32_t>(n);
      break;
    case FaultKind::kEventError:
      if (!Number(fault, "opcode", 0xFFFF, &n, error)) return false;
      f.opcode = static_cast<uint32_t>(n);
      if (!Number(fault, "retval", 0xFF, &n, error)) return false;
      f.retval = static_cast<uint32_t>(n);
      break;
    case FaultKind::kBusy:
      if (!Number(fault, "resource", 0xFFFF, &n, error)) return false;
      f.resource = static_cast<uint32_t>(n);
      if (!counted(&count)) return false;
      // "retval" is not among the positional names of "busy", so it can only be given by name;
      // otherwise the vocabulary supplies it.
      if (!OptionalNumber(fault, "retval", 0xFF, vocabulary_.busy_retval, &n, error)) return false;
      f.retval = static_cast<uint32_t>(n);
      if (!OptionalNumber(fault, "time_left", UINT32_MAX, vocabulary_.busy_time_left_ms, &n, error)) return false;
      f.time_left = static_cast<uint32_t>(n);
      break;
    case FaultKind::kCritical:
      if (!counted(&count)) return false;
      break;
    case FaultKind::kPowerLoss:
      if (!Number(fault, "writes", UINT32_MAX, &n, error)) return false;
      f.writes = static_cast<uint32_t>(n);
      // Counting restarts when the fault is added, so writes made earlier do not use up its
      // budget. Any power-loss fault already in the set is measured from here as well.
      words_written_ = 0;
      break;
    case FaultKind::kReadOnly:
    case FaultKind::kCommitChanges:
      if (!Number(fault, "word", 0xFFFF, &n, error)) return false;
      f.word = static_cast<uint32_t>(n);
      // A single use: TakeCommitChange spends it at the first call that reaches it.
      if (f.kind == FaultKind::kCommitChanges) f.remaining = 1;
      break;
    case FaultKind::kApiVersion:
      if (!Number(fault, "major", 0xFFFF, &n, error)) return false;
      f.major = static_cast<uint32_t>(n);
      if (!Number(fault, "minor", 0xFFFF, &n, error)) return false;
      f.minor = static_cast<uint32_t>(n);
      break;
    case FaultKind::kSrSize:
      if (!Number(fault, "code", 7, &n, error)) return false;
      f.code = static_cast<uint32_t>(n);
      break;
    case FaultKind::kSpiError:
      if (!OptionalNumber(fault, "after", UINT32_MAX, 0, &n, error)) return false;
      // "after" shares the writes field with power loss; power_lost checks the kind, so it does
      // not mistake one for the other.
      f.writes = static_cast<uint32_t>(n);
      break;
    case FaultKind::kResetHang:
      if (!OptionalNumber(fault, "ms", UINT32_MAX, 0, &n, error)) return false;
      f.delay_ms = static_cast<uint32_t>(n);
      break;
    case FaultKind::kForeignToolsQueue:
    case FaultKind::kBar0Unmapped:
    case FaultKind::kEraseFails:
    case FaultKind::kI2cNoAnswer:
    case FaultKind::kReceiveBaseStuck: break;
  }
  faults_.push_back(f);
  return true;
}

void FaultSet::Clear() {
  faults_.clear();
  words_written_ = 0;
}

bool FaultSet::Has(FaultKind kind) const { return Find(kind) != nullptr; }

// Returns the first fault of the kind even when its uses are spent. The pointer refers into
// faults_, so a later Add or Clear can invalidate it.
const Fault *FaultSet::Find(FaultKind kind) const {
  for (const Fault &f : faults_)
    if (f.kind == kind) return &f;
  return nullptr;
}

// Spent entries are skipped, so two faults for one opcode act in turn: the first with count 2
// answers twice, then the second takes over. retval is left untouched when nothing matches.
bool FaultSet::TakeAqError(uint16_t opcode, uint16_t *retval) {
  for (Fault &f : faults_) {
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

// A busy fault ends through its count, its time, or whichever comes first when it has both. Time
// matters only if the vocabulary sets busy_runs_down; otherwise each answer repeats the configured
// time_left.
bool FaultSet::TakeBusy(uint16_t resource, uint64_t now_us, uint16_t *retval, uint32_t *time_left) {
  for (Fault &f : faults_) {
    if (f.kind != FaultKind::kBusy || f.resource != resource || f.remaining == 0) continue;
    uint32_t left = f.time_left;
    if (vocabulary_.busy_runs_down) {
      // The clock starts at the first request for the resource, not when the fault is added.
      if (!f.started) {
        f.started = true;
        f.since_us = now_us;
      }
      // With time_left 500 and a first request at 1000000 us, a request at 1200999 us has 200
      // whole ms elapsed and reports 300; at 1500000 us the fault is over. now_us must not run
      // backwards, because the unsigned difference would wrap and end the fault at once.
      const uint64_t elapsed_ms = (now_us - f.since_us) / 1000;
      if (elapsed_ms >= f.time_left) {
        f.remaining = 0;  // the other holder is gone
        // The search goes on, since a later entry may still hold the same resource.
        continue;
      }
      left = static_cast<uint32_t>(f.time_left - elapsed_ms);
    }
    if (f.remaining > 0) --f.remaining;
    *retval = static_cast<uint16_t>(f.retval);
    *time_left = left;
    return true;
  }
  return false;
}

// True only for a fault without a limit. Counted ones show up through TakeCritical, so asking here
// does not use them up.
bool FaultSet::critical() const {
  for (const Fault &f : faults_)
    if (f.kind == FaultKind::kCritical && f.remaining < 0) return true;
  return false;
}

bool FaultSet::TakeCritical() {
  for (Fault &f : faults_) {
    if (f.kind != FaultKind::kCritical || f.remaining == 0) continue;
    // A count of 3 gives three true answers and then false; an unlimited fault stays at -1 and
    // keeps answering true.
    if (f.remaining > 0) --f.remaining;
    return true;
  }
  return false;
}

bool FaultSet::ReadOnly(uint32_t word) const {
  for (const Fault &f : faults_)
    if (f.kind == FaultKind::kReadOnly && f.word == word) return true;
  return false;
}

bool FaultSet::TakeCommitChange(uint32_t *word) {
  for (Fault &f : faults_) {
    if (f.kind != FaultKind::kCommitChanges || f.remaining == 0) continue;
    f.remaining = 0;
    *word = f.word;
    return true;
  }
  return false;
}

// The comparison includes equality, so a fault with writes 0 cuts the power before the first word.
bool FaultSet::power_lost() const {
  for (const Fault &f : faults_)
    if (f.kind == FaultKind::kPowerLoss && words_written_ >= f.writes) return true;
  return false;
}

// Call this before storing each word and store only on true. With writes 3, three calls succeed
// and the fourth is refused; refused calls do not advance the counter.
bool FaultSet::CountWordWrite() {
  if (power_lost()) return false;
  ++words_written_;
  return true;
}

}  // namespace sim::aq
