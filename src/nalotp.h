// One-time-programmable memory (OTP) of the device API and its generic
// implementations. Offsets are byte offsets; the geometry is the record's
// NAL_OTP_INFO, and a lock bit guards one group of access units.
#pragma once

#include <stdint.h>

#include "src/adapter_i.h"

NAL_STATUS NalDetectOtp(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalIsOtpAvailable(NAL_ADAPTER_HANDLE Handle, uint8_t *Available);
NAL_STATUS NalGetOtpSize(NAL_ADAPTER_HANDLE Handle, uint32_t *Size);
NAL_STATUS NalReadOtp32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value);
// Refuses a value that would clear a programmed bit; an unchanged value is
// not written.
NAL_STATUS NalWriteOtp32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Value);
NAL_STATUS NalGetOtpLockBit(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint8_t *Value);
NAL_STATUS NalSetOtpLockBit(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint8_t Value);
NAL_STATUS NalReadOtp(NAL_ADAPTER_HANDLE Handle, uint8_t *Data, uint32_t *Size, uint8_t *Locks, uint32_t *LockCount);
// The longest run of blank, unlocked bytes, leaving out the OTP's last 16.
NAL_STATUS NalGetAvailableOtpSize(NAL_ADAPTER_HANDLE Handle, uint32_t *Size);

NAL_STATUS _NalGetOtpSize(NAL_ADAPTER_HANDLE Handle, uint32_t *Size);
NAL_STATUS _NalReadOtp(NAL_ADAPTER_HANDLE Handle, uint8_t *Data, uint32_t *Size, uint8_t *Locks, uint32_t *LockCount);
NAL_STATUS _NalWriteOtp(NAL_ADAPTER_HANDLE Handle, uint8_t *Data, uint32_t *Size, uint8_t *Locks, uint32_t *LockCount);
