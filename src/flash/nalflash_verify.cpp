// Reading the whole flash (window first, the wire for what lies beyond it)
// and comparing the flash with an image.
#include "src/flash/nalflash.h"
#include "src/efi2/nalos.h"

namespace {

// Copies flash ranges into a caller's buffer and checks flash contents against an image, stopping
// at the first byte that differs. The image reader settles the size and hands over to
// NalMemReadFlashData, while both verifiers fetch single bytes through NalReadFlash8. DetectedSize
// bounds what a caller may ask for; in the range reader and the generic verifier, NalGetFlashSize
// marks where byte reads end and the wire takes over. Read ownership is taken before the byte
// loops and given back before any wire read starts.
constexpr uint32_t kVerifyProgressBytes = 1000;

// Ownership for a read: a family without it (not implemented) reads anyway.
NAL_STATUS TakeReadOwnership(NAL_ADAPTER_HANDLE Handle) {
  NAL_STATUS status = NalAcquireFlashOwnership(Handle, NAL_FLASH_OWNERSHIP_READ);
  return status == NAL_NOT_IMPLEMENTED ? NAL_SUCCESS : status;
}

}  // namespace

NAL_STATUS NalMemReadFlashData(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Size, uint8_t *Buffer,
                               NAL_PROGRESS_CALLBACK Progress) {
  NalDebugPrint(NAL_DEBUG_ENTRY, "Entering NalMemReadFlashData\n");
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    NalDebugPrint(NAL_DEBUG_FLASH, "Invalid adapter handle!");
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  // The sum is made in 64 bits so that it cannot wrap: Offset 0xFFFFFFF0 with Size 0x20 gives
  // 0x100000010 and is refused, where 32 bits would give 0x10.
  if (Buffer == nullptr || static_cast<uint64_t>(Offset) + Size > _NalFlashInfo(Handle).DetectedSize) {
    NalDebugPrint(NAL_DEBUG_FLASH, "Trying to read beyond flash size!");
    return NAL_INVALID_PARAMETER;
  }
  uint32_t done = 0;
  if (_NalFlashInfo(Handle).MappedAddress != 0) {
    // If the size stays 0, the loop below reads nothing and the whole range goes over the wire.
    uint32_t flashSize = 0;
    NalGetFlashSize(Handle, &flashSize);
    NAL_STATUS status = TakeReadOwnership(Handle);
    if (status != NAL_SUCCESS) {
      return status;
    }
    while (done < Size && static_cast<uint64_t>(Offset) + done < flashSize) {
      // Ownership was taken just before the loop, so the refresh is skipped at byte 0 and comes
      // once per full period after that.
      if (done != 0 && done % NAL_FLASH_OWNERSHIP_PERIOD_BYTES == 0) {
        _NalReportFlashProgress(Progress, done, Size);
        status = _NalRefreshFlashOwnership(Handle, TakeReadOwnership);
        if (status != NAL_SUCCESS) {
          return status;
        }
      }
      status = _NalMemReadFlash8(Handle, Offset + done, &Buffer[done]);
      if (status != NAL_SUCCESS) {
        NalReleaseFlashOwnership(Handle);
        return status;
      }
      done++;
    }
    NalReleaseFlashOwnership(Handle);
  } else {
    NalDebugPrint(NAL_DEBUG_FLASH, "Flash not mapped! Using bit-banging.");
  }
  // What lies beyond the window comes over the wire, from the flash offset
  // that follows the bytes already read.
  if (done < Size) {
    // With a flash size of 0x80000, Offset 0x7FF00 and Size 0x200, the window supplies 0x100 bytes
    // and this call reads the other 0x100 from flash offset 0x80000 into Buffer + 0x100.
    NAL_STATUS status = _NalBitBangReadFlashBuffer(Handle, Offset + done, Buffer + done, Size - done, nullptr);
    if (status != NAL_SUCCESS) {
      return status;
    }
  }
  _NalReportFlashProgress(Progress, 1, 1);
  return NAL_SUCCESS;
}

NAL_STATUS NalMemReadFlashImageWithSemaphore(NAL_ADAPTER_HANDLE Handle, uint8_t *Buffer, uint32_t *Size,
                                             NAL_PROGRESS_CALLBACK Progress) {
  NalDebugPrint(NAL_DEBUG_FLASH, "Entering NalMemReadFlashImageWithSemaphore\n");
  if (!NAL_IS_HANDLE_VALID(Handle) || _NalFlashInfo(Handle).MappedAddress == 0 || Size == nullptr) {
    NalDebugPrint(NAL_DEBUG_FLASH, "Flash not mapped!");
    return NAL_INVALID_PARAMETER;
  }
  uint32_t flashSize = 0;
  NalGetFlashSize(Handle, &flashSize);
  // A null Buffer serves as a size query: the caller gets the needed size in *Size and can call
  // again with a buffer that large.
  if (Buffer == nullptr || *Size < flashSize) {
    *Size = flashSize;
    return NAL_NOT_ENOUGH_SPACE;
  }
  // A size between flashSize and DetectedSize is accepted, and NalMemReadFlashData reads the part
  // past flashSize over the wire. Anything larger is cut down in *Size, but the call still fails
  // and reads nothing.
  if (*Size > _NalFlashInfo(Handle).DetectedSize) {
    *Size = _NalFlashInfo(Handle).DetectedSize;
    return NAL_INVALID_PARAMETER;
  }
  return NalMemReadFlashData(Handle, 0, *Size, Buffer, Progress);
}

NAL_STATUS _NalVerifyFlashImage(NAL_ADAPTER_HANDLE Handle, uint32_t Unused, const uint8_t *Image, uint32_t Size,
                                uint32_t *FailedOffset, NAL_PROGRESS_CALLBACK Progress) {
  (void)Unused;
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  if (Image == nullptr || Size != _NalFlashInfo(Handle).DetectedSize) {
    NalDebugPrint(NAL_DEBUG_FLASH_ERROR, "There is a mismatch between flash and file sizes\n");
    return NAL_INVALID_PARAMETER;
  }
  NAL_STATUS status = TakeReadOwnership(Handle);
  if (status != NAL_SUCCESS) {
    return status;
  }
  // The status test ends the loop after the first failed read or mismatch, so FailedOffset holds
  // the lowest failing offset. It is left untouched on success and when ownership cannot be taken
  // or refreshed.
  for (uint32_t i = 0; i < Size && status == NAL_SUCCESS; i++) {
    if (i != 0 && i % NAL_FLASH_OWNERSHIP_PERIOD_BYTES == 0) {
      status = _NalRefreshFlashOwnership(Handle, TakeReadOwnership);
      if (status != NAL_SUCCESS) {
        return status;
      }
    }
    if (i % kVerifyProgressBytes == 0) {
      _NalReportFlashProgress(Progress, i, Size);
    }
    uint8_t value = 0;
    if (NalReadFlash8(Handle, i, &value) != NAL_SUCCESS) {
      status = NAL_FLASH_READ_FAILED;
    } else if (value != Image[i]) {
      status = NAL_FLASH_BAD_IMAGE;
    }
    if (status != NAL_SUCCESS && FailedOffset != nullptr) {
      *FailedOffset = i;
    }
  }
  NalReleaseFlashOwnership(Handle);
  return status;
}

NAL_STATUS _NalGenericVerifyFlash(NAL_ADAPTER_HANDLE Handle, uint32_t StartOffset, const uint8_t *Image, uint32_t Size,
                                  uint32_t *FailedOffset, NAL_PROGRESS_CALLBACK Progress) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  if (Image == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  if (Size > _NalFlashInfo(Handle).DetectedSize) {
    return NAL_FLASH_TOO_SMALL;
  }
  uint32_t adjust = 0;
  NAL_ADAPTER_FUNCTIONS &slots = _NalHandleToStructurePointer(Handle)->Functions;
  if (slots.NalAdjustFlashImageOffset != nullptr) {
    NAL_STATUS status = slots.NalAdjustFlashImageOffset(Handle, Image, Size, &adjust);
    if (status == NAL_NOT_IMPLEMENTED) {
      adjust = 0;
    } else if (status != NAL_SUCCESS) {
      return status;
    }
  }
  // The same offset indexes both flash and Image, and Size is the end position, not a count from
  // here. With adjust 0x1000, StartOffset 0x200 and Size 0x10000, bytes 0x1200 to 0xFFFF are
  // compared.
  const uint64_t first = static_cast<uint64_t>(adjust) + StartOffset;
  NAL_STATUS status = TakeReadOwnership(Handle);
  if (status != NAL_SUCCESS) {
    return status;
  }
  uint32_t flashSize = 0;
  NalGetFlashSize(Handle, &flashSize);
  uint64_t offset = first;
  for (; offset < Size && offset < flashSize; offset++) {
    if (offset % kVerifyProgressBytes == 0) {
      _NalReportFlashProgress(Progress, offset, Size);
    }
    uint8_t value = 0;
    status = NalReadFlash8(Handle, static_cast<uint32_t>(offset), &value) != NAL_SUCCESS ? NAL_FLASH_READ_FAILED
             : value != Image[offset]                                                    ? NAL_FLASH_BAD_IMAGE
                                                                                         : NAL_SUCCESS;
    if (status != NAL_SUCCESS) {
      // Leaving by break skips the loop's increment, so offset still names the failing byte when
      // it is reported.
      break;
    }
  }
  NalReleaseFlashOwnership(Handle);
  if (status == NAL_SUCCESS && offset < Size) {
    const uint32_t rest = static_cast<uint32_t>(Size - offset);
    uint8_t *buffer = static_cast<uint8_t *>(NalAllocateMemory(rest, __FILE__, __LINE__));
    if (buffer == nullptr) {
      return NAL_RESOURCE_ALLOCATION_FAILED;
    }
    const uint64_t base = offset;
    if (_NalBitBangReadFlashBuffer(Handle, static_cast<uint32_t>(base), buffer, rest, nullptr) != NAL_SUCCESS) {
      status = NAL_FLASH_READ_FAILED;
    }
    for (; status == NAL_SUCCESS && offset < Size; offset++) {
      if (buffer[offset - base] != Image[offset]) {
        status = NAL_FLASH_BAD_IMAGE;
      }
    }
    NalFreeMemory(buffer, __FILE__, __LINE__);
    // A mismatch in the loop above is followed by one more increment: a difference at base + 5
    // leaves offset at base + 6, and this step takes it back. A failed wire read never enters that
    // loop, so offset equals base and must not be lowered.
    if (status != NAL_SUCCESS && offset > base) {
      offset--;
    }
  }
  if (status != NAL_SUCCESS) {
    if (FailedOffset != nullptr) {
      *FailedOffset = static_cast<uint32_t>(offset);
    }
    return status;
  }
  _NalReportFlashProgress(Progress, 1, 1);
  return NAL_SUCCESS;
}
