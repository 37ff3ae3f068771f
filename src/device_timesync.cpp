// The device API's IEEE 1588 time synchronisation, and the arithmetic on the
// time values it exchanges (a value and a unit exponent counting powers of
// 1000).
#include "src/adapter_i.h"

#include <string.h>

#include "src/efi2/nalos.h"

namespace {
using F = NAL_ADAPTER_FUNCTIONS;

constexpr uint64_t kUnitStep = 1000;

// Scales Value up by 1000 per step; false when the result would not fit.
// A non-zero value overflows within a few steps, so the loop stays short
// whatever the exponents are.
bool ScaleUp(uint64_t *Value, int64_t Steps) {
  // Works on a copy, so the caller's value is untouched when the scaling fails halfway.
  uint64_t value = *Value;
  // Zero stays zero however often it is multiplied, so it ends the loop at once. Otherwise
  // far-apart exponents could mean billions of empty rounds.
  for (int64_t step = 0; step < Steps && value != 0; step++) {
    // Tested before multiplying, because unsigned arithmetic would wrap silently. The largest
    // value that still fits one step is 18446744073709551.
    if (value > UINT64_MAX / kUnitStep) {
      return false;
    }
    value *= kUnitStep;
  }
  *Value = value;
  return true;
}

// Each step drops the remainder: 1999 becomes 1 and 999 becomes 0. Any 64-bit value is 0 after at
// most seven steps, which bounds the loop.
uint64_t ScaleDown(uint64_t Value, int64_t Steps) {
  for (int64_t step = 0; step < Steps && Value != 0; step++) {
    Value /= kUnitStep;
  }
  return Value;
}

}  // namespace

// Only stores the settings in the adapter record; no slot is called.
NAL_STATUS NalSetTimesyncConfiguration(NAL_ADAPTER_HANDLE Handle, const void *Settings) {
  if (!NAL_IS_HANDLE_VALID(Handle) || Settings == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  // Copies a fixed number of bytes whatever Settings points to, so the caller's block must be at
  // least that long. It need not outlive the call.
  memcpy(_NalHandleToStructurePointer(Handle)->TimesyncSettings, Settings, NAL_TIMESYNC_SETTINGS_SIZE);
  return NAL_SUCCESS;
}

NAL_STATUS NalGetSystemTime(NAL_ADAPTER_HANDLE Handle, uint64_t *Time) {
  return _NalCallSlot<&F::NalGetSystemTime, NAL_INVALID_PARAMETER>(Handle, Time != nullptr, Time);
}

NAL_STATUS NalGetTxTimestamp(NAL_ADAPTER_HANDLE Handle, uint64_t *Timestamp) {
  return _NalCallSlot<&F::NalGetTxTimestamp, NAL_INVALID_PARAMETER>(Handle, Timestamp != nullptr, Timestamp);
}

NAL_STATUS NalGetRxTimestamp(NAL_ADAPTER_HANDLE Handle, uint64_t *Timestamp) {
  return _NalCallSlot<&F::NalGetRxTimestamp, NAL_INVALID_PARAMETER>(Handle, Timestamp != nullptr, Timestamp);
}

NAL_STATUS NalClearTxTimestamp(NAL_ADAPTER_HANDLE Handle) {
  return _NalCallSlot<&F::NalClearTxTimestamp, NAL_INVALID_PARAMETER>(Handle, true);
}

NAL_STATUS NalClearRxTimestamp(NAL_ADAPTER_HANDLE Handle) {
  return _NalCallSlot<&F::NalClearRxTimestamp, NAL_INVALID_PARAMETER>(Handle, true);
}

NAL_STATUS NalGetRxSequenceId(NAL_ADAPTER_HANDLE Handle, uint16_t *SequenceId) {
  return _NalCallSlot<&F::NalGetRxSequenceId, NAL_INVALID_PARAMETER>(Handle, SequenceId != nullptr, SequenceId);
}

NAL_STATUS NalAdjustSystemTime(NAL_ADAPTER_HANDLE Handle, uint64_t Adjustment) {
  return _NalCallSlot<&F::NalAdjustSystemTime, NAL_INVALID_PARAMETER>(Handle, true, Adjustment);
}

NAL_STATUS NalAdjustTimeIncrement(NAL_ADAPTER_HANDLE Handle, uint64_t Argument1, uint64_t Argument2) {
  return _NalCallSlot<&F::NalAdjustTimeIncrement, NAL_INVALID_PARAMETER>(Handle, true, Argument1, Argument2);
}

NAL_STATUS NalUpdateTargetTime(NAL_ADAPTER_HANDLE Handle) {
  return _NalCallSlot<&F::NalUpdateTargetTime, NAL_INVALID_PARAMETER>(Handle, true);
}

// NAL_SUCCESS is given where the other calls here name NAL_INVALID_PARAMETER, so success alone
// does not prove that the check ran.
NAL_STATUS NalCheckTimesyncTimestamps(NAL_ADAPTER_HANDLE Handle) {
  return _NalCallSlot<&F::NalCheckTimesyncTimestamps, NAL_SUCCESS>(Handle, true);
}

NAL_STATUS NalNormalizeTimeValues(NAL_TIME_VALUE *A, NAL_TIME_VALUE *B) {
  if (A == nullptr || B == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  // Equal exponents pick B as the larger; the scaling then takes no steps and both values keep
  // their contents.
  NAL_TIME_VALUE *larger = A->Exponent > B->Exponent ? A : B;
  NAL_TIME_VALUE *smaller = larger == A ? B : A;
  uint64_t value = larger->Value;
  // One exponent is widened first, since the difference of two int32_t values may not fit in 32
  // bits. With A = 5 at exponent 0 and B = 7 at -1, one step makes A 5000 at -1 and leaves B
  // alone.
  if (!ScaleUp(&value, static_cast<int64_t>(larger->Exponent) - smaller->Exponent)) {
    return NAL_INVALID_PARAMETER;
  }
  larger->Value = value;
  larger->Exponent = smaller->Exponent;
  return NAL_SUCCESS;
}

uint64_t NalDivideTimeValues(const NAL_TIME_VALUE *A, const NAL_TIME_VALUE *B) {
  // A zero value in A has to be caught here, as it is the divisor at the end.
  if (A == nullptr || B == nullptr || A->Value == 0) {
    return 0;
  }
  // Positive when B has the larger unit. For B = 5 at exponent 0 and A = 250 at -1, one step up
  // gives 5000, and 5000 / 250 is 20.
  int64_t steps = static_cast<int64_t>(B->Exponent) - A->Exponent;
  uint64_t value = B->Value;
  if (steps >= 0) {
    if (!ScaleUp(&value, steps)) {
      return 0;
    }
  } else {
    // For B = 5999 at exponent 0 and A = 2 at 1, one step down gives 5, and 5 / 2 is 2. Truncating
    // before the division does not change the whole-number quotient.
    value = ScaleDown(value, -steps);
  }
  return value / A->Value;
}
