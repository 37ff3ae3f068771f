// The processor's time-stamp counter, which the OS layer calibrates against
// the firmware's Stall.
#include <stdint.h>

#if __has_include("startup/timestamp.h")
#include "uefi/crt/startup/timestamp.h"
#else
extern "C" uint64_t TessalineReadTimeStampCounter(void);
#endif

extern "C" uint64_t TessalineReadTimeStampCounter(void) {
  uint32_t Low;
  uint32_t High;
  __asm__ __volatile__("rdtsc" : "=a"(Low), "=d"(High));
  return ((uint64_t)High << 32) | Low;
}
