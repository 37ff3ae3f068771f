// The processor's time-stamp counter, which the OS layer calibrates against
// the firmware's Stall.
#include <stdint.h>

#include "uefi/crt/timestamp.h"

extern "C" uint64_t TessalineReadTimeStampCounter(void) {
  uint32_t Low;
  uint32_t High;
  __asm__ __volatile__("rdtsc" : "=a"(Low), "=d"(High));
  return ((uint64_t)High << 32) | Low;
}
