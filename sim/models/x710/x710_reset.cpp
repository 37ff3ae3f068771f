/*
 * Runs resets against the caller's clock: a register write records which reset started and when it
 * ends, and reads derive the status bits by comparing the given time in microseconds with those
 * deadlines. No timer fires here and Read changes nothing, so TakeCompleted has to be called for a
 * finished reset to be reported and its state cleared. While the hang fault is set the deadlines
 * are ignored, and whatever has started stays running.
 */
#include "sim/models/x710/x710_reset.h"

#include "sim/models/x710/x710_regs.h"

namespace sim::x710 {

namespace {

constexpr uint32_t kDelayMask = 0x3F;
constexpr const char *kTriggerNames[] = {"core_resets", "global_resets", "emp_resets"};
constexpr uint32_t kStatusOf[] = {1, 2, 3};  // GLGEN_RSTAT by trigger bit

}  // namespace

Resets::Resets(size_t functions, aq::FaultSet *faults, ControllerStats *stats)
    : faults_(faults), stats_(stats), pf_done_us_(functions, 0), pf_running_(functions, false) {}

// At done_us_ exactly the reset no longer counts as running, which matches the >= test in
// TakeCompleted.
bool Resets::ControllerRunning(uint64_t now_us) const { return kind_ != 0 && (Hangs() || now_us < done_us_); }

bool Resets::ModulesReady(uint64_t now_us) const {
  if (kind_ == 0) return true;
  return !Hangs() && now_us >= done_us_ + kModulesReadyLagUs;
}

bool Resets::Read(uint32_t function, uint32_t offset, uint64_t now_us, uint32_t *value) const {
  switch (offset) {
    case kRegResetTrigger:
      *value = 0;
      return true;
    case kRegResetDelay:
      *value = delay_;
      return true;
    case kRegResetInProgress:
      *value = ControllerRunning(now_us) ? kind_ : 0;
      return true;
    case kRegModulesReady:
      *value = ModulesReady(now_us) ? kModulesReadyValue : 0;
      return true;
    case kRegPfReset:
      *value =
          function < pf_running_.size() && pf_running_[function] && (Hangs() || now_us < pf_done_us_[function]) ? 1 : 0;
      return true;
    default:
      return false;
  }
}

bool Resets::Write(uint32_t function, uint32_t offset, uint32_t value, uint64_t now_us, bool protected_write) {
  switch (offset) {
    case kRegResetTrigger:
      if (protected_write) {
        ++stats_->extra["reset_trigger_refused"];
        return true;
      }
      // The strongest request wins when several bits come at once.
      for (int bit = 2; bit >= 0; --bit) {
        if (!(value & (1u << bit))) continue;
        ++stats_->extra[kTriggerNames[bit]];
        kind_ = kStatusOf[bit];
        reported_ = false;
        // The deadline is fixed here, so a later write to the delay register does not move it.
        // With delay_ 1 and a write at 500000, the status clears at 600000 and the modules are
        // ready at 620000.
        done_us_ = now_us + static_cast<uint64_t>(delay_) * kResetDelayUnitUs;
        break;
      }
      return true;
    case kRegResetDelay:
      delay_ = value & kDelayMask;
      return true;
    case kRegPfReset:
      if ((value & 1) && function < pf_running_.size()) {
        ++stats_->extra["pf_resets"];
        // A repeated request moves the deadline but is counted once, because TakeCompleted lowers
        // pf_pending_ once per function.
        if (!pf_running_[function]) ++pf_pending_;
        pf_running_[function] = true;
        pf_done_us_[function] = now_us + kPfResetUs;
      }
      return true;
    case kRegResetInProgress:
    case kRegModulesReady:
      return true;  // read-only
    default:
      return false;
  }
}

bool Resets::Pending() const { return kind_ != 0 || pf_pending_ != 0; }

Resets::Completed Resets::TakeCompleted(uint64_t now_us) {
  Completed done;
  if (Hangs()) return done;
  if (kind_ != 0 && !reported_ && now_us >= done_us_) {
    reported_ = true;
    done.controller = true;
    done.emp = kind_ == kStatusOf[2];
  }
  // kind_ is held through the extra lag so that ModulesReady stays false. A call that comes after
  // both deadlines reports and clears in one go.
  if (kind_ != 0 && reported_ && now_us >= done_us_ + kModulesReadyLagUs) kind_ = 0;
  for (size_t f = 0; f < pf_running_.size(); ++f) {
    if (!pf_running_[f] || now_us < pf_done_us_[f]) continue;
    pf_running_[f] = false;
    --pf_pending_;
    done.functions.push_back(static_cast<uint32_t>(f));
  }
  return done;
}

void Resets::PowerCycle() {
  delay_ = kResetDelayValue;
  kind_ = 0;
  reported_ = true;
  for (size_t f = 0; f < pf_running_.size(); ++f) pf_running_[f] = false;
  pf_pending_ = 0;
}

}  // namespace sim::x710
