// NAL module 0: the I210 family's OTP (the iNVM rows): geometry, row reads,
// one-way row programming and lock bits, and the protection status. The
// generic OTP layer checks handles, bounds and the one-way rule first.
//
// Programming opens only with the controller's enable value in the control
// register. That value is the controller's own and is not kept in this
// program: it comes from the setting TESSALINE_OTP_ENABLE (a hexadecimal number
// with 0x, or a decimal one); without it programming answers Not Implemented.
#include "adapters/module0/i8254x_i.h"
#include "src/efi2/nalos.h"
#include "src/nalotp.h"
#include "src/base/nalstatus.h"

namespace {

constexpr uint8_t kOtpAccessUnitBytes = 4;
constexpr uint16_t kOtpAccessUnits = 64;
constexpr uint8_t kOtpUnitsPerLockBit = 2;
constexpr uint32_t kOtpBitWriteTimeoutUs = 10;
constexpr NAL_DEBUG_MASK kOtpMask = NAL_DEBUG_NVM;

constexpr uint32_t kOtpRow = 0x12120;         // row n at + 4n
constexpr uint32_t kOtpLock = 0x12220;        // lock group g at + 4g, bit 0
constexpr uint32_t kOtpProtection = 0x12114;  // bit 0
constexpr uint32_t kOtpControl = 0x12324;     // the enable value opens programming, 0 closes it
constexpr uint32_t kReadyMask = 5;
constexpr uint32_t kReadyValue = 1;
constexpr uint32_t kReadyStepUs = 5;
constexpr uint32_t kAttempts = 10;
constexpr char kOtpEnableSetting[] = "TESSALINE_OTP_ENABLE";

NAL_OTP_INFO &Otp(NAL_ADAPTER_HANDLE Handle) { return _NalHandleToStructurePointer(Handle)->OtpInfo; }

// The enable value of the setting; false when it is not given or not a number.
bool OtpEnableValue(uint32_t *value) { return NalGetNumericSetting(kOtpEnableSetting, value, 1); }

uint32_t LockGroup(NAL_ADAPTER_HANDLE Handle, uint32_t Offset) {
  const NAL_OTP_INFO &otp = Otp(Handle);
  const uint32_t group = static_cast<uint32_t>(otp.AccessUnitsPerLockBit) * otp.AccessUnitSizeInBytes;
  return group ? Offset / group : 0;
}

// One programming of a row or a lock bit.
struct OtpProgramming {
  const char *name;
  const char *failure_format;  // status text, `index`, `value`, the last value read back
  uint32_t reg;
  uint32_t value;
  uint32_t index;
  uint32_t first_limit_us;  // the wait for a ready array before the first write
  uint32_t limit_us;        // every other wait
};

// Programming opens with the enable value and closes again whatever the
// outcome. Each attempt first reads back: the value already there is
// success, and nothing is written over it. `done` reads back, leaving what
// it read in *seen for the failure report.
template <typename Done>
NAL_STATUS ProgramOtp(NAL_ADAPTER_HANDLE Handle, const OtpProgramming &p, Done done) {
  uint32_t enable = 0;
  if (!OtpEnableValue(&enable)) {
    NalDebugPrint(kOtpMask, "%s: no OTP enable value (%s) given\n", p.name, kOtpEnableSetting);
    return NAL_NOT_IMPLEMENTED;
  }
  NalWriteMacRegister32(Handle, kOtpControl, enable);
  NAL_STATUS status = NAL_OTP_ACCESS_FAILED;
  uint32_t seen = 0;
  for (uint32_t attempt = 0; attempt < kAttempts; attempt++) {
    if (done(&seen)) {
      status = NAL_SUCCESS;
      break;
    }
    const uint32_t wait = attempt == 0 ? p.first_limit_us : p.limit_us;
    if (_NalI210WaitForOtpReady(Handle, kReadyMask, kReadyValue, wait, kReadyStepUs) != NAL_SUCCESS) break;
    NalWriteMacRegister32(Handle, p.reg, p.value);
    _NalI210WaitForOtpReady(Handle, kReadyMask, kReadyValue, p.limit_us, kReadyStepUs);
  }
  NalWriteMacRegister32(Handle, kOtpControl, 0);
  if (status != NAL_SUCCESS) {
    NAL_STATUS_TEXT_BUFFER text;
    NalDebugPrint(kOtpMask, p.failure_format, NalGetStatusText(status, &text), p.index, p.value, seen);
  }
  return status;
}

}  // namespace

NAL_STATUS _NalI210InitializeOtp(NAL_ADAPTER_HANDLE Handle) {
  if (!NAL_IS_HANDLE_VALID(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  NAL_OTP_INFO *otp = &Otp(Handle);
  otp->AccessUnitSizeInBytes = kOtpAccessUnitBytes;
  otp->SizeInAccessUnits = kOtpAccessUnits;
  otp->AccessUnitsPerLockBit = kOtpUnitsPerLockBit;
  otp->OneBitWriteTimeoutUs = kOtpBitWriteTimeoutUs;
  NalDebugPrint(kOtpMask,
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

NAL_STATUS _NalI210ReadOtp32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value) {
  const NAL_STATUS status = NalReadMacRegister32(Handle, kOtpRow + (Offset & ~3u), Value);
  NalDebugPrint(kOtpMask, "_NalI210ReadOtp32:\n\tByteOffset\t\t= %08X\n\t*Buffer\t\t=%08X\n\n", Offset,
                Value ? *Value : 0);
  return status;
}

NAL_STATUS _NalI210WaitForOtpReady(NAL_ADAPTER_HANDLE Handle, uint32_t Mask, uint32_t Expected, uint32_t LimitUs,
                                   uint32_t StepUs) {
  if (LimitUs == 0) return NAL_OTP_ACCESS_FAILED;
  uint32_t elapsed = 0;
  do {
    uint32_t value = 0;
    NalReadMacRegister32(Handle, kOtpControl, &value);
    if ((value & Mask) == Expected) return NAL_SUCCESS;
    NalDelayMicroseconds(StepUs);
    elapsed += StepUs;
  } while (elapsed < LimitUs);
  return NAL_OTP_ACCESS_FAILED;
}

NAL_STATUS _NalI210WriteOtp32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Value) {
  const uint32_t limit = Otp(Handle).OneBitWriteTimeoutUs * 384 / 10;
  // clang-format off
  const OtpProgramming programming = {
      "_NalI210WriteOtp32",
      "_NalI210WriteOtp32:\t%s\n\tByteOffset\t\t= %08X\n\tBuffer\t\t=%08X\n\t\tReg32Value\t\t=%08X\n\n",
      kOtpRow + 4 * (Offset / 4),
      Value,
      Offset,
      limit,
      limit};
  return ProgramOtp(Handle, programming,
                    [&](uint32_t *seen) { return NalReadOtp32(Handle, Offset, seen) == NAL_SUCCESS && *seen == Value; });
}

NAL_STATUS _NalI210GetOtpLockBit(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t *Value) {
  const uint32_t group = LockGroup(Handle, Offset);
  uint32_t reg = 0;
  NalReadMacRegister32(Handle, kOtpLock + 4 * group, &reg);
  if (Value) *Value = static_cast<uint8_t>(reg & 1);
  NalDebugPrint(kOtpMask, "_NalI210GetOtpLockBit:\n\tLockBitIndex\t\t= %08X\n\t*LockBit\t\t=%08X\n", group, reg & 1);
  return NAL_SUCCESS;
}

NAL_STATUS _NalI210SetOtpLockBit(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t Value) {
  const uint32_t group = LockGroup(Handle, Offset);
  const uint32_t limit = Otp(Handle).OneBitWriteTimeoutUs * 12 / 10;
  // The first lock of a group waits longer for the array to be ready.
  const OtpProgramming programming = {
      "_NalI210SetOtpLockBit",
      "_NalI210SetOtpLockBit:\t%s\n\tLockBitIndex\t\t= %08X\n\tLockBit\t\t=%08X\n\t\tReg32Value\t\t=%08X\n\n",
      kOtpLock + 4 * group,
      Value,
      group,
      limit * 32,
      limit};
  return ProgramOtp(Handle, programming, [&](uint32_t *) {
    uint8_t current = 0;
    return NalGetOtpLockBit(Handle, Offset, &current) == NAL_SUCCESS && current == Value;
  });
  // clang-format on
}

NAL_STATUS _NalI210GetOtpProtectionStatus(NAL_ADAPTER_HANDLE Handle, uint8_t *Protected) {
  uint32_t reg = 0;
  NalReadMacRegister32(Handle, kOtpProtection, &reg);
  if (Protected) *Protected = static_cast<uint8_t>(reg & 1);
  NalDebugPrint(kOtpMask, "_NalI210GetOtpProtectionStatus:\n\tProtectingEnabled\t\t= %08X\n", reg & 1);
  return NAL_SUCCESS;
}
