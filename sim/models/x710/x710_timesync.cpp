/*
 * Keeps one nanosecond clock per function, answers reads and writes of its registers, and holds
 * the Tx and Rx stamps taken from it. Nothing ticks here: a clock is a base pair (ns at a given
 * µs), Now works out the time from it on request, and SetTime moves the pair on writes. Callers
 * pass the current virtual time in. A function's clock comes into being, stopped at 0, on its
 * first access of any kind.
 */
#include "sim/models/x710/x710_timesync.h"

namespace sim::x710 {

namespace {

constexpr uint32_t kTimeLow = 0x1E4100, kTimeHigh = 0x1E4120, kAdjust = 0x1E4280;
constexpr uint32_t kIncrementLow = 0x1E4040, kIncrementHigh = 0x1E4060;
constexpr uint32_t kControl = 0x1E4200, kRxControl = 0x85020;
constexpr uint32_t kTxStatus = 0x1E4220, kTxLow = 0x1E41C0, kTxHigh = 0x1E41E0;
constexpr uint32_t kRxStatus = 0x85140, kRxLow = 0x85040, kRxHigh = 0x850C0, kRxStride = 32;
constexpr uint32_t kOn = 0x80000000u;

}  // namespace

// With base_ns 5000 and base_us 10, a running clock gives 7000 at now_us 12 and a stopped one
// still 5000.
uint64_t Timesync::Now(const Clock &c, uint64_t now_us) const {
  return c.running ? c.base_ns + (now_us - c.base_us) * 1000 : c.base_ns;
}

void Timesync::SetTime(Clock &c, uint64_t ns, uint64_t now_us) {
  c.base_ns = ns;
  c.base_us = now_us;
}

bool Timesync::Read(uint32_t fn, uint32_t offset, uint64_t now_us, uint32_t *value) {
  Clock &c = clocks_[fn];
  const uint64_t now = Now(c, now_us);
  switch (offset) {
    case kTimeLow:
      *value = static_cast<uint32_t>(now);
      return true;
    case kTimeHigh:
      *value = static_cast<uint32_t>(now >> 32);
      return true;
    case kAdjust:
      *value = 0;
      return true;
    case kIncrementLow:
      *value = c.increment_low;
      return true;
    case kIncrementHigh:
      *value = c.increment_high;
      return true;
    case kControl:
      *value = c.control;
      return true;
    case kRxControl:
      *value = c.rx_control;
      return true;
    case kTxStatus:
      *value = c.tx_latched ? 1 : 0;
      return true;
    case kTxLow:
      *value = static_cast<uint32_t>(c.tx_stamp);
      return true;
    case kTxHigh:
      *value = static_cast<uint32_t>(c.tx_stamp >> 32);
      // Only the flag is dropped; the stamp stays readable until the next LatchTx.
      c.tx_latched = false;
      return true;
    case kRxStatus:
      *value = c.rx_latched;
      return true;
    default:
      break;
  }
  for (uint32_t i = 0; i < 4; ++i) {
    if (offset == kRxLow + kRxStride * i) {
      *value = static_cast<uint32_t>(c.rx_stamp[i]);
      return true;
    }
    if (offset == kRxHigh + kRxStride * i) {
      *value = static_cast<uint32_t>(c.rx_stamp[i] >> 32);
      // For i = 2 this is the read of 0x85100, which clears bit 2 and leaves the other latches
      // held.
      c.rx_latched &= ~(1u << i);
      return true;
    }
  }
  return false;
}

bool Timesync::Write(uint32_t fn, uint32_t offset, uint32_t value, uint64_t now_us) {
  Clock &c = clocks_[fn];
  const uint64_t now = Now(c, now_us);
  switch (offset) {
    case kTimeLow:
      // Only the low half is replaced; the high half comes from the time as it stands now, not
      // from the old base.
      SetTime(c, (now & ~0xFFFFFFFFull) | value, now_us);
      return true;
    case kTimeHigh:
      SetTime(c, (now & 0xFFFFFFFFull) | (static_cast<uint64_t>(value) << 32), now_us);
      return true;
    case kAdjust: {
      const uint64_t magnitude = value & 0x7FFFFFFFu;
      // 0x80000064 sets the time back by 100 ns, 0x00000064 moves it on by 100 ns.
      SetTime(c, (value & kOn) ? now - magnitude : now + magnitude, now_us);
      return true;
    }
    case kIncrementLow:
      c.increment_low = value;
      return true;
    case kIncrementHigh:
      c.increment_high = value & 0x3F;
      return true;
    case kControl:
      // Rebase under the old running state before the flag changes. Otherwise a clock stopped at
      // 100 µs and started at 500 µs would jump by the 400 µs it stood still, and stopping would
      // lose the time run since the last base.
      SetTime(c, now, now_us);
      c.control = value;
      c.running = (value & kOn) != 0;
      return true;
    case kRxControl:
      c.rx_control = value;
      return true;
    case kTxStatus:
    case kTxLow:
    case kTxHigh:
    case kRxStatus:
      return true;  // read-only
    default:
      break;
  }
  for (uint32_t i = 0; i < 4; ++i)
    if (offset == kRxLow + kRxStride * i || offset == kRxHigh + kRxStride * i) return true;
  return false;
}

void Timesync::LatchTx(uint32_t fn, uint64_t now_us) {
  Clock &c = clocks_[fn];
  c.tx_stamp = Now(c, now_us);
  c.tx_latched = true;
}

// The latch number wraps at 4, so 5 means latch 1. A stamp not yet read is overwritten.
void Timesync::LatchRx(uint32_t fn, uint32_t latch, uint64_t now_us) {
  Clock &c = clocks_[fn];
  c.rx_stamp[latch & 3] = Now(c, now_us);
  c.rx_latched |= 1u << (latch & 3);
}

}  // namespace sim::x710
