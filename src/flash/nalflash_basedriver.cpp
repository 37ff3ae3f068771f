// Flash access over an operating-system base driver: the slot functions and
// the platform calls they make, asked again while the flash is busy.
#include "src/flash/nalflash_basedriver.h"

#include "src/efi2/nalos.h"
#include "src/flash/nalflash.h"

// Each slot function runs the same path: check the handle and span, add the adapter's base offset,
// then call through this table with busy retries. constinit fills the table before any dynamic
// initializer runs, so early callers never find null entries.
constinit NAL_BASE_DRIVER_FLASH_CALLS NalBaseDriverFlashCalls = {_NalBaseDriverReadFlashEx, _NalBaseDriverWriteFlash};

namespace {

template <typename Call>
NAL_STATUS RetryWhileBusy(Call Platform) {
  NAL_STATUS status = Platform();
  // The first call counts as try 1, so a flash that stays busy costs 999 waits of 10 ms, about 10
  // seconds, before NAL_FLASH_BUSY is returned. Any other status, success or error, ends the loop
  // at once.
  for (uint32_t tries = 1; status == NAL_FLASH_BUSY && tries < NAL_BASE_DRIVER_FLASH_TRIES; tries++) {
    NalDelayMilliseconds(NAL_BASE_DRIVER_FLASH_RETRY_MS);
    status = Platform();
  }
  return status;
}

// The checks of every slot access and the platform offset it goes to.
NAL_STATUS PlatformOffset(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Width, uint32_t *At) {
  if (!NAL_IS_HANDLE_VALID(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  // The span is checked on the adapter's own offset, before the base is added; the sum is not
  // checked again.
  NAL_STATUS status = _NalCheckFlashSpan(Handle, Offset, Width, true);
  if (status != NAL_SUCCESS) return status;
  uint32_t base = 0;
  // An adapter with no offset slot fails here with NAL_NOT_IMPLEMENTED, before any platform call
  // is made.
  status = NalGetBaseDriverFlashOffset(Handle, &base);
  if (status != NAL_SUCCESS) return status;
  *At = base + Offset;
  return NAL_SUCCESS;
}

template <typename T>
NAL_STATUS Read(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, T *Value) {
  // A bad handle takes precedence over a null pointer in the status returned.
  if (Value == nullptr) return NAL_IS_HANDLE_VALID(Handle) ? NAL_INVALID_PARAMETER : NAL_INVALID_ADAPTER_HANDLE;
  uint32_t at = 0;
  NAL_STATUS status = PlatformOffset(Handle, Offset, sizeof(T), &at);
  if (status != NAL_SUCCESS) return status;
  // The platform fills a local buffer, so the caller's value stays unchanged when the read fails.
  uint8_t bytes[sizeof(T)] = {};
  status = _NalBaseDriverFlashReadRetry(Handle, at, sizeof(T), bytes);
  if (status != NAL_SUCCESS) return status;
  T value = 0;
  // Assembling by shifts makes the result independent of host byte order: bytes 78 56 34 12 give
  // 0x12345678.
  for (uint32_t i = 0; i < sizeof(T); i++) value = (T)(value | (T)bytes[i] << (8 * i));
  *Value = value;
  return NAL_SUCCESS;
}

template <typename T>
NAL_STATUS Write(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, T Value) {
  uint32_t at = 0;
  NAL_STATUS status = PlatformOffset(Handle, Offset, sizeof(T), &at);
  // A failed offset check skips the loop entirely. A failed byte stops it, leaving the lower bytes
  // already written. Each byte has its own retry budget.
  for (uint32_t i = 0; status == NAL_SUCCESS && i < sizeof(T); i++) {
    status = _NalBaseDriverFlashWriteRetry(Handle, at + i, (uint8_t)(Value >> (8 * i)));
  }
  return status;
}

}  // namespace

NAL_STATUS _NalBaseDriverFlashReadRetry(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Size, void *Buffer) {
  return RetryWhileBusy([&] { return NalBaseDriverFlashCalls.Read(Handle, Offset, Size, Buffer); });
}

NAL_STATUS _NalBaseDriverFlashWriteRetry(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t Value) {
  return RetryWhileBusy([&] { return NalBaseDriverFlashCalls.Write(Handle, Offset, Value); });
}

NAL_STATUS _NalBaseDriverFlashRead8(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t *Value) {
  return Read(Handle, Offset, Value);
}
NAL_STATUS _NalBaseDriverFlashRead16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Value) {
  return Read(Handle, Offset, Value);
}
NAL_STATUS _NalBaseDriverFlashRead32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value) {
  return Read(Handle, Offset, Value);
}
NAL_STATUS _NalBaseDriverFlashWrite8(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t Value) {
  return Write(Handle, Offset, Value);
}
NAL_STATUS _NalBaseDriverFlashWrite16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t Value) {
  return Write(Handle, Offset, Value);
}
NAL_STATUS _NalBaseDriverFlashWrite32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Value) {
  return Write(Handle, Offset, Value);
}

NAL_STATUS NalGetBaseDriverFlashOffset(NAL_ADAPTER_HANDLE Handle, uint32_t *Offset) {
  if (!NAL_IS_HANDLE_VALID(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  if (Offset == nullptr) return NAL_INVALID_PARAMETER;
  // The slot is stored as a generic pointer and must be cast back to its real signature before the
  // call.
  NAL_GENERIC_SLOT slot = _NalHandleToStructurePointer(Handle)->Functions.NalGetBaseDriverFlashOffset;
  if (slot == nullptr) return NAL_NOT_IMPLEMENTED;
  *Offset = ((uint32_t(*)(NAL_ADAPTER_HANDLE))slot)(Handle);
  return NAL_SUCCESS;
}
