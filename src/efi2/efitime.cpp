// Waits over the firmware's Stall and the processor's time-stamp counter.
#include "src/efi2/efios_i.h"
#include "uefi/crt/timestamp.h"

namespace {

constexpr uint32_t kCalibrationMicroseconds = 100000;

void Stall(uint64_t Microseconds) {
  EFI_BOOT_SERVICES *bs = _NalBootServices();
  if (bs != NULL && bs->Stall != NULL) bs->Stall((UINTN)Microseconds);
}

}  // namespace

// Widened before multiplying: 5,000,000 ms is 5,000,000,000 microseconds, too many for 32 bits.
void NalDelayMilliseconds(uint32_t Milliseconds) { Stall((uint64_t)Milliseconds * 1000u); }

void NalDelayMicroseconds(uint32_t Microseconds) { Stall(Microseconds); }

uint64_t NalReadTimeStamp(void) { return TessalineReadTimeStampCounter(); }

uint64_t NalGetTimeStampTicksPerMillisecond(void) { return NalOsState.TicksPerMicrosecond * 1000u; }

void _NalCalibrateTimeStamp(void) {
  uint64_t start = NalReadTimeStamp();
  Stall(kCalibrationMicroseconds);
  // At 3 GHz, 300,000,000 ticks / 100,000 gives 3000 per microsecond.
  uint64_t ticks = (NalReadTimeStamp() - start) / kCalibrationMicroseconds;
  // If Stall returns at once, the quotient can be 0; the minimum of 1 keeps the rate usable as a
  // divisor.
  NalOsState.TicksPerMicrosecond = ticks != 0 ? ticks : 1;
}
