// The 10-gigabit port's MAC behaviour beside the NVM: master disable,
// statistics, LEDs, the security receive path and the PCIe words of the
// master's state (see tengig_mac.h).
#include "sim/models/tengig_mac.h"

namespace sim::tengig {

namespace {

constexpr uint32_t kSecRxDisable = 0x2;
constexpr uint32_t kSecRxReady = 0x1;
constexpr uint8_t kDevCtl2Writable = 0x1F;

// A group of `count` registers, the first at `first` and each next one `stride` bytes further.
struct Run {
  uint32_t first, count, stride;
};

// The statistics registers of the 82599 and later MACs.
constexpr Run kCounterRuns[] = {
    {0x4000, 3, 4},  {0x4010, 1, 4},  {0x3FA0, 8, 4},  {0x4034, 2, 4},  {0x4040, 1, 4},  {0x3F60, 1, 4},
    {0x3F68, 1, 4},  {0x41A4, 2, 4},  {0x3F00, 8, 4},  {0x3F20, 8, 4},  {0x4140, 8, 4},  {0x4160, 8, 4},
    {0x3240, 8, 4},  {0x405C, 10, 4}, {0x4088, 4, 4},  {0x40A4, 6, 4},  {0xCF90, 1, 4},  {0x40C0, 2, 4},
    {0x40D0, 2, 4},  {0x40D8, 8, 4},  {0x1030, 16, 0x40}, {0x6030, 16, 0x40}, {0x1034, 16, 0x40},
    {0x1038, 16, 0x40}, {0x8700, 16, 8}, {0x8704, 16, 8}, {0x1430, 16, 0x40},
};

}  // namespace

// An offset matches when it falls on a stride step inside a run. 0x1430 is step 16 of the run at
// 0x1030, one past its end, but it is step 0 of the run that starts there.
bool MacBlock::IsCounter(uint32_t offset) {
  for (const Run &r : kCounterRuns) {
    // The lower-bound test comes first because the unsigned subtraction would wrap for smaller
    // offsets.
    if (offset < r.first || (offset - r.first) % r.stride) continue;
    if ((offset - r.first) / r.stride < r.count) return true;
  }
  return false;
}

// The two deadlines need no reset: each is consulted only after the request that sets it. An empty
// counter map reads as all zeros.
void MacBlock::PowerOn() {
  stop_requested_ = master_stopped_ = false;
  ledctl_ = kLedctlPowerOn;
  secrxctrl_ = 0;
  counters_.clear();
}

uint32_t MacBlock::Counter(uint32_t offset) const {
  auto it = counters_.find(offset);
  return it == counters_.end() ? 0 : it->second;
}

// The stop is evaluated when asked for, not by a timer. Once the deadline has passed without a
// hang it is latched, so a hang fault set later cannot bring the master back.
bool MacBlock::master_enabled() {
  if (!stop_requested_) return true;
  if (master_stopped_) return false;
  if (now_() < stop_at_us_ || faults_->Hangs(kRegStatus)) return true;
  master_stopped_ = true;
  return false;
}

uint32_t MacBlock::StatusBits() { return master_enabled() ? kStatusMasterEnabled : 0; }

bool MacBlock::Read(uint32_t offset, uint32_t *value) {
  if (IsCounter(offset)) {
    *value = Counter(offset);
    // Reading clears the counter: with the entry gone, the next read gives 0.
    counters_.erase(offset);
    return true;
  }
  switch (offset) {
    case kRegLedctl: *value = ledctl_; return true;
    case kRegSecRxCtrl: *value = secrxctrl_; return true;
    case kRegSecRxStat: {
      // Ready needs the disable bit still set and the drain time over; clearing the bit makes it
      // read 0 again.
      const bool idle = (secrxctrl_ & kSecRxDisable) && now_() >= secrx_idle_at_us_ && !faults_->Hangs(kRegSecRxStat);
      *value = idle ? kSecRxReady : 0;
      return true;
    }
    default: return false;
  }
}

bool MacBlock::Write(uint32_t offset, uint32_t value) {
  if (IsCounter(offset)) return true;  // read-only
  switch (offset) {
    case kRegCtrl:
      // Repeating the request while one is active keeps the first deadline.
      if ((value & kCtrlMasterDisable) && !stop_requested_) {
        stop_requested_ = true;
        master_stopped_ = false;
        stop_at_us_ = now_() + kMasterStopUs;
      } else if (!(value & kCtrlMasterDisable)) {
        stop_requested_ = master_stopped_ = false;
      }
      // Returns false, as for an unknown offset, even though the disable bit has been acted on.
      return false;
    case kRegLedctl: ledctl_ = value; return true;
    case kRegSecRxCtrl:
      // The old register value is needed to see the bit rise, so secrxctrl_ is stored afterwards.
      // With receive off the drain time is zero.
      if ((value & kSecRxDisable) && !(secrxctrl_ & kSecRxDisable))
        secrx_idle_at_us_ = now_() + (receive_on_() ? kSecRxDrainUs : 0);
      secrxctrl_ = value;
      return true;
    case kRegSecRxStat: return true;  // read-only
    default: return false;
  }
}

// Works byte by byte, so a read of any width or alignment gets the right lane: a register two
// bytes into the read is patched in bits 16-23.
void MacBlock::PatchConfigRead(uint32_t offset, int width, uint32_t *value) {
  for (int i = 0; i < width; ++i) {
    const uint32_t at = offset + static_cast<uint32_t>(i);
    const uint32_t shift = 8 * static_cast<uint32_t>(i);
    if (at == kPciDeviceStatus && faults_->Take("transactions-pending")) *value |= kPciTransactionsPending << shift;
    if (at == kPciDeviceControl2) *value = (*value & ~(0xFFu << shift)) | (static_cast<uint32_t>(devctl2_) << shift);
  }
}

void MacBlock::ConfigWrite(uint32_t offset, int width, uint32_t value) {
  // The range test also keeps the subtraction below from wrapping. Only the low five bits of the
  // written byte are kept.
  if (offset <= kPciDeviceControl2 && kPciDeviceControl2 < offset + static_cast<uint32_t>(width))
    devctl2_ = static_cast<uint8_t>(value >> (8 * (kPciDeviceControl2 - offset))) & kDevCtl2Writable;
}

}  // namespace sim::tengig
