// NAL module 3 over an operating-system base driver: the flash image read
// through the base-driver flash slots, dword by dword under read ownership
// that is given back for a moment every 4096 dwords, and the slots such an
// adapter gets.
#include "adapters/module3/ixgbe_i.h"

#include "src/device_flash.h"
#include "src/efi2/nalos.h"
#include "src/flash/nalflash.h"
#include "src/flash/nalflash_basedriver.h"
#include "src/flash/nalflash_slots.h"

namespace {

// Reads flash contents into a caller's buffer and installs the slots that do so. The image read
// only settles the size, then hands the range from offset 0 to the ranged read, which does the
// transfer. That one checks the range against the detected size, cuts it to what NalGetFlashSize
// gives, and copies dword by dword while read ownership is held.
constexpr NAL_DEBUG_MASK kMaskImage = NAL_DEBUG_FLASH;
constexpr NAL_DEBUG_MASK kMaskLost = NAL_DEBUG_FLASH_ERROR;
constexpr uint32_t kDwordsPerHold = 4096;
constexpr uint32_t kPauseMs = 5;

// Read ownership; a family without the slot needs none.
NAL_STATUS TakeReadOwnership(NAL_ADAPTER_HANDLE Handle) {
  NAL_STATUS status = NalAcquireFlashOwnership(Handle, NAL_FLASH_OWNERSHIP_READ);
  return status == NAL_NOT_IMPLEMENTED ? NAL_SUCCESS : status;
}

}  // namespace

NAL_STATUS _NalIxgbeBaseDriverReadFlashData(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Size, uint32_t *Buffer,
                                            NAL_PROGRESS_CALLBACK Progress) {
  NalDebugPrint(kMaskImage, "Entering _NalIxgbeBaseDriverReadFlashData\n");
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    NalDebugPrint(kMaskImage, "Invalid adapter handle!");
    return NAL_INVALID_PARAMETER;
  }
  uint32_t detected = 0;
  _NalGetDetectedFlashSize(Handle, &detected);
  // The sum is made in 64 bits so that it cannot wrap: offset 0xFFFFFFFC with size 8 gives
  // 0x100000004 and is refused, where 32 bits would give 4.
  const uint64_t end = (uint64_t)Offset + Size;
  if (Buffer == NULL || end > detected) {
    NalDebugPrint(kMaskImage, "Trying to read beyond flash size!");
    return NAL_INVALID_PARAMETER;
  }
  uint32_t flash = 0;
  NAL_STATUS status = NalGetFlashSize(Handle, &flash);
  if (status != NAL_SUCCESS) return status;
  uint32_t last = (uint32_t)end;
  // A range can fit the detected size and still run past the flash size. It is then cut there, and
  // the call can succeed with the rest of Buffer unwritten.
  if (end > flash) {
    if (Offset >= flash) {
      NalDebugPrint(kMaskImage, "FlashSize lower then offset");
      return NAL_FLASH_BAD_INDEX;
    }
    NalDebugPrint(kMaskImage, "FlashSize %x", flash);
    last = flash;
  }
  status = TakeReadOwnership(Handle);
  if (status != NAL_SUCCESS) return status;
  uint32_t dwords = 0;
  for (uint32_t at = Offset; at < last; at += 4, dwords++) {
    // Dword 0 is left out because ownership was only just taken. With Size 65536 the breaks come
    // at dwords 4096, 8192 and 12288 and report 25, 50 and 75 percent; the end of the read is not
    // reported.
    if (dwords != 0 && dwords % kDwordsPerHold == 0) {
      if (Progress) Progress((uint32_t)((uint64_t)dwords * 400 / Size));
      NalReleaseFlashOwnership(Handle);
      NalDelayMilliseconds(kPauseMs);
      status = TakeReadOwnership(Handle);
      // Ownership is not held at this point, so the return bypasses the release after the loop.
      if (status != NAL_SUCCESS) {
        NalDebugPrint(kMaskLost, "Lost flash access!\n");
        return status;
      }
    }
    status = NalReadFlash32(Handle, at, &Buffer[dwords]);
    if (status != NAL_SUCCESS) break;
  }
  NalReleaseFlashOwnership(Handle);
  return status;
}

NAL_STATUS _NalIxgbeBaseDriverReadFlashImage(NAL_ADAPTER_HANDLE Handle, uint32_t *Buffer, uint32_t *Size,
                                             NAL_PROGRESS_CALLBACK Progress) {
  NalDebugPrint(kMaskImage, "Entering _NalIxgbeBaseDriverReadFlashImage\n");
  if (Size == NULL) return NAL_INVALID_PARAMETER;
  uint32_t detected = 0;
  _NalGetDetectedFlashSize(Handle, &detected);
  if (*Size > detected) {
    *Size = detected;
    return NAL_INVALID_PARAMETER;
  }
  if (!NAL_IS_HANDLE_VALID(Handle) || Buffer == NULL) {
    NalDebugPrint(kMaskImage, "Invalid adapter handle!");
    return NAL_INVALID_PARAMETER;
  }
  uint32_t flash = 0;
  NAL_STATUS status = NalGetFlashSize(Handle, &flash);
  if (status != NAL_SUCCESS) return status;
  // Accepted sizes run from the flash size up to the detected size; a refusal on either side
  // leaves the limit in *Size for the caller.
  if (*Size < flash) {
    *Size = flash;
    return NAL_NOT_ENOUGH_SPACE;
  }
  return _NalIxgbeBaseDriverReadFlashData(Handle, 0, *Size, Buffer, Progress);
}

void _NalIxgbeSetupBaseDriverFunctions(NAL_ADAPTER_HANDLE Handle) {
  NAL_ADAPTER_FUNCTIONS *f = &_NalHandleToStructurePointer(Handle)->Functions;
  _NalSetFlashAccess(f, NalFlashBaseDriverAccess);
  f->NalReadFlashImage = NalGenericSlot(_NalIxgbeBaseDriverReadFlashImage);
  f->NalGetBaseDriverFlashOffset = NalGenericSlot(_NalIxgbeGetBaseDriverFlashOffset);
}
