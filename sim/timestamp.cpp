// The host build's time-stamp counter: the virtual clock as a 1 GHz counter,
// so everything the OS layer times (delays, log stamps) follows virtual time.
#include "sim/timestamp.h"

#include "uefi/crt/timestamp.h"

namespace sim {
const Clock *g_clock = nullptr;

void SetTimestampClock(const Clock *clock) { g_clock = clock; }
// g_clock is read by the C entry point below.

}  // namespace sim

extern "C" uint64_t TessalineReadTimeStampCounter(void) {
  return sim::g_clock != nullptr ? sim::g_clock->NowMicroseconds() * 1000u : 0;
}
