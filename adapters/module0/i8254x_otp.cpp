// NAL module 0: the I210 family's OTP (iNVM) geometry that the open records.
#include "adapters/module0/i8254x_i.h"
#include "src/efi2/nalos.h"

namespace {
constexpr uint8_t kOtpAccessUnitBytes = 4;
constexpr uint16_t kOtpAccessUnits = 64;
constexpr uint8_t kOtpUnitsPerLockBit = 2;
constexpr uint32_t kOtpBitWriteTimeoutUs = 10;
}  // namespace

NAL_STATUS _NalI210InitializeOtp(NAL_ADAPTER_HANDLE Handle) {
  if (!NAL_IS_HANDLE_VALID(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  NAL_OTP_INFO *otp = &((NAL_ADAPTER_STRUCTURE *)Handle)->OtpInfo;
  otp->AccessUnitSizeInBytes = kOtpAccessUnitBytes;
  otp->SizeInAccessUnits = kOtpAccessUnits;
  otp->AccessUnitsPerLockBit = kOtpUnitsPerLockBit;
  otp->OneBitWriteTimeoutUs = kOtpBitWriteTimeoutUs;
  NalDebugPrint(0x40000,
                "_NalI210InitializeOtp:\n\tAccessUnitSizeInBytes\t\t= %08X\n\tAccessUnitsPerLockBit\t\t=%08X\n"
                "\tSizeInAccessUnits\t\t= %08X\n\tOneBitWriteTimeoutUs\t\t=%08X\n\n",
                otp->AccessUnitSizeInBytes, otp->AccessUnitsPerLockBit, otp->SizeInAccessUnits,
                otp->OneBitWriteTimeoutUs);
  return NAL_SUCCESS;
}

NAL_STATUS _NalI210IsOtpAvailable(NAL_ADAPTER_HANDLE Handle, uint8_t *Available) {
  if (!NAL_IS_HANDLE_VALID(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  if (!Available) return NAL_INVALID_PARAMETER;
  *Available = 1;
  return NAL_SUCCESS;
}
