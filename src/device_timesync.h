// The device API: time synchronisation.
// Each operation checks the handle, then calls the family's slot
// (NAL_NOT_IMPLEMENTED when the family left it empty).
#pragma once

#include "src/device_i.h"

// ---- Time synchronisation ------------------------------------------------------------------
// A time value: Value units of 1000^Exponent (a larger exponent, a larger unit).
typedef struct {
  uint64_t Value;
  int32_t Exponent;
} NAL_TIME_VALUE;
NAL_STATUS NalSetTimesyncConfiguration(NAL_ADAPTER_HANDLE Handle, const void *Settings);  // 56 bytes
NAL_STATUS NalGetSystemTime(NAL_ADAPTER_HANDLE Handle, uint64_t *Time);
NAL_STATUS NalGetTxTimestamp(NAL_ADAPTER_HANDLE Handle, uint64_t *Timestamp);
NAL_STATUS NalGetRxTimestamp(NAL_ADAPTER_HANDLE Handle, uint64_t *Timestamp);
NAL_STATUS NalClearTxTimestamp(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalClearRxTimestamp(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalGetRxSequenceId(NAL_ADAPTER_HANDLE Handle, uint16_t *SequenceId);
NAL_STATUS NalAdjustSystemTime(NAL_ADAPTER_HANDLE Handle, uint64_t Adjustment);
NAL_STATUS NalAdjustTimeIncrement(NAL_ADAPTER_HANDLE Handle, uint64_t Argument1, uint64_t Argument2);
NAL_STATUS NalUpdateTargetTime(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalCheckTimesyncTimestamps(NAL_ADAPTER_HANDLE Handle);
// Brings both values to the smaller unit. A value that would not fit in 64
// bits leaves both unchanged and answers 1.
NAL_STATUS NalNormalizeTimeValues(NAL_TIME_VALUE *A, NAL_TIME_VALUE *B);
// B expressed in A's unit, divided by A's value; 0 when A's value is 0 or B
// does not fit in A's unit.
uint64_t NalDivideTimeValues(const NAL_TIME_VALUE *A, const NAL_TIME_VALUE *B);
