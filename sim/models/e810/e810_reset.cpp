/*
 * Tracks resets as flags with deadlines in virtual time. A write to a request register, or a
 * direct call of StartControllerReset, sets a flag and a completion time; reads compare the
 * caller's now_us with that time. Nothing finishes by itself: the status registers show a reset as
 * done once its deadline has passed, but its flag stays set until TakeCompleted clears it and
 * tells the caller what to drop.
 */
#include "sim/models/e810/e810_reset.h"

#include "sim/models/e810/e810_regs.h"

namespace sim::e810 {

namespace {

constexpr uint32_t kResetDoneAllBits = 0x33B;
constexpr uint32_t kResetPost = 0xB612C;
constexpr const char *kResetNames[] = {"core_resets", "global_resets", "emp_resets"};

}  // namespace

ResetUnit::ResetUnit(size_t functions, aq::FaultSet *faults, ControllerStats *stats)
    : faults_(faults), stats_(stats), pf_reset_(functions, false), pf_done_us_(functions, 0) {}

// A "reset-hang" fault keeps a reset from completing, or with a delay makes
// it that much later.
bool ResetUnit::Hangs() const {
  // Looked up on each call and not stored at the start, so the fault also holds a reset that is
  // already running.
  const aq::Fault *f = faults_->Find(aq::FaultKind::kResetHang);
  return f && f->delay_ms == 0;
}

// Converts the fault's milliseconds to microseconds: 50 gives 50000. The result goes into the
// deadline at the start, so a later change of the delay does not move a running reset.
uint64_t ResetUnit::Late() const {
  const aq::Fault *f = faults_->Find(aq::FaultKind::kResetHang);
  return f ? static_cast<uint64_t>(f->delay_ms) * 1000 : 0;
}

bool ResetUnit::ControllerResetRunning(uint64_t now_us) const {
  return controller_reset_ && (Hangs() || now_us < controller_done_us_);
}

void ResetUnit::StartControllerReset(int kind, uint64_t now_us) {
  ++stats_->extra[kResetNames[kind]];
  controller_reset_ = true;
  // Sticky until completion: writing 0x5 counts a core and an EMP reset, restarts one shared
  // deadline and ends in a single kAllEmp.
  emp_ = emp_ || kind == kEmp;
  controller_done_us_ = now_us + kControllerResetUs + Late();
}

bool ResetUnit::Read(uint32_t function, uint32_t offset, uint64_t now_us, uint32_t *value) {
  switch (offset) {
    case kRegGlobalReset:
    case kRegResetDelay:
    case kResetPost:
      *value = 0;
      return true;
    case kRegResetInProgress:
      *value = ControllerResetRunning(now_us) ? 0x3 : 0;
      return true;
    case kRegResetDone:
      *value = ControllerResetRunning(now_us) ? 0 : kResetDoneAllBits;
      return true;
    case kRegPfReset: {
      const bool running =
          function < pf_reset_.size() && pf_reset_[function] && (Hangs() || now_us < pf_done_us_[function]);
      *value = running ? 1 : 0;
      return true;
    }
    default:
      return false;
  }
}

bool ResetUnit::Write(uint32_t function, uint32_t offset, uint32_t value, uint64_t now_us) {
  switch (offset) {
    case kRegGlobalReset:
      for (int bit = 0; bit < 3; ++bit)
        if (value & (1u << bit)) StartControllerReset(bit, now_us);
      return true;
    case kRegPfReset:
      if ((value & 1) && function < pf_reset_.size()) {
        ++stats_->extra["pf_resets"];
        // A repeated request moves the deadline but must not count twice, or pf_resets_running_
        // would never return to 0.
        if (!pf_reset_[function]) ++pf_resets_running_;
        pf_reset_[function] = true;
        pf_done_us_[function] = now_us + kPfResetUs + Late();
      }
      return true;
    case kRegResetDelay:
    case kRegResetInProgress:
    case kRegResetDone:
    case kResetPost:
      return true;  // read-only
    default:
      return false;
  }
}

std::vector<uint32_t> ResetUnit::TakeCompleted(uint64_t now_us) {
  std::vector<uint32_t> done;
  // Every register access ticks the controller: with no reset under way
  // there is nothing to look at.
  if ((!controller_reset_ && pf_resets_running_ == 0) || Hangs()) return done;
  if (controller_reset_ && now_us >= controller_done_us_) {
    controller_reset_ = false;
    done.push_back(emp_ ? kAllEmp : kAll);
    emp_ = false;
  }
  for (size_t f = 0; f < pf_reset_.size(); ++f) {
    if (!pf_reset_[f] || now_us < pf_done_us_[f]) continue;
    pf_reset_[f] = false;
    --pf_resets_running_;
    done.push_back(static_cast<uint32_t>(f));
  }
  return done;
}

// Pending resets are dropped without being reported. The old deadlines may stay, as they are read
// only while a flag is set.
void ResetUnit::PowerCycle() {
  controller_reset_ = false;
  emp_ = false;
  for (size_t f = 0; f < pf_reset_.size(); ++f) pf_reset_[f] = false;
  pf_resets_running_ = 0;
}

}  // namespace sim::e810
