// The 10-gigabit port's MAC behaviour beside the NVM: master disable,
// LEDs, the security receive path and the PCIe words of the
// master's state (see tengig_mac.h).
#include "sim/models/tengig/tengig_mac.h"

namespace sim::tengig {

namespace {

constexpr uint32_t kSecRxDisable = 0x2;
constexpr uint32_t kSecRxReady = 0x1;
constexpr uint8_t kDevCtl2Writable = 0x1F;

}  // namespace

void MacBlock::PowerOn() {
  stop_requested_ = master_stopped_ = false;
  ledctl_ = kLedctlPowerOn;
  secrxctrl_ = 0;
  rttdqsel_ = 0;
  rate_limiters_.fill(0);
}

// No timer runs; the stop is settled when someone asks. The hang fault is consulted only once the
// deadline has passed, and master_stopped_ then keeps the answer false until the request is
// withdrawn or the block is reset.
bool MacBlock::master_enabled() {
  if (!stop_requested_) return true;
  if (master_stopped_) return false;
  if (now_() < stop_at_us_ || faults_->Hangs(kRegStatus)) return true;
  master_stopped_ = true;
  return false;
}

uint32_t MacBlock::StatusBits() { return master_enabled() ? kStatusMasterEnabled : 0; }

bool MacBlock::Read(uint32_t offset, uint32_t *value) {
  switch (offset) {
    case kRegLedctl:
      *value = ledctl_;
      return true;
    case kRegSecRxCtrl:
      *value = secrxctrl_;
      return true;
    case kRegRttdqsel:
      *value = rttdqsel_;
      return true;
    case kRegRttbcnrc:
      *value = rate_limiters_[rttdqsel_ % kTxQueues];
      return true;
    case kRegSecRxStat: {
      // The fault comes last in the chain, so its count is spent only on reads that would
      // otherwise report idle.
      const bool idle = (secrxctrl_ & kSecRxDisable) && now_() >= secrx_idle_at_us_ && !faults_->Hangs(kRegSecRxStat);
      *value = idle ? kSecRxReady : 0;
      return true;
    }
    default:
      return false;
  }
}

bool MacBlock::Write(uint32_t offset, uint32_t value) {
  switch (offset) {
    case kRegCtrl:
      // Repeating the request keeps the first deadline: asked at 1000 and again at 1100, the
      // master still stops at 1150.
      if ((value & kCtrlMasterDisable) && !stop_requested_) {
        stop_requested_ = true;
        master_stopped_ = false;
        stop_at_us_ = now_() + kMasterStopUs;
      } else if (!(value & kCtrlMasterDisable)) {
        stop_requested_ = master_stopped_ = false;
      }
      return false;
    case kRegLedctl:
      ledctl_ = value;
      return true;
    case kRegSecRxCtrl:
      // Compares with the old register value, so it must precede the assignment; only a 0 to 1
      // change starts the drain.
      if ((value & kSecRxDisable) && !(secrxctrl_ & kSecRxDisable))
        secrx_idle_at_us_ = now_() + (receive_on_() ? kSecRxDrainUs : 0);
      secrxctrl_ = value;
      return true;
    case kRegSecRxStat:
      return true;  // read-only
    case kRegRttdqsel:
      // The mask needs kTxQueues to be a power of two and keeps the index in range for
      // rate_limiters_: 0x85 selects queue 5.
      rttdqsel_ = value & (kTxQueues - 1);
      return true;
    case kRegRttbcnrc:
      rate_limiters_[rttdqsel_] = value;
      return true;
    default:
      return false;
  }
}

void MacBlock::PatchConfigRead(uint32_t offset, int width, uint32_t *value) {
  // Works byte by byte so that any width or alignment is patched: a dword read at 0xA8 gets the
  // pending bit shifted by 16.
  for (int i = 0; i < width; ++i) {
    const uint32_t at = offset + static_cast<uint32_t>(i);
    const uint32_t shift = 8 * static_cast<uint32_t>(i);
    if (at == kPciDeviceStatus && faults_->Take("transactions-pending")) *value |= kPciTransactionsPending << shift;
    if (at == kPciDeviceControl2) *value = (*value & ~(0xFFu << shift)) | (static_cast<uint32_t>(devctl2_) << shift);
  }
}

void MacBlock::ConfigWrite(uint32_t offset, int width, uint32_t value) {
  // Takes the one byte that overlaps the register; a dword write at 0xC4 ends at 0xC7 and changes
  // nothing.
  if (offset <= kPciDeviceControl2 && kPciDeviceControl2 < offset + static_cast<uint32_t>(width))
    devctl2_ = static_cast<uint8_t>(value >> (8 * (kPciDeviceControl2 - offset))) & kDevCtl2Writable;
}

}  // namespace sim::tengig
