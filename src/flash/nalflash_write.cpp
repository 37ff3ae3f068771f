// Writing a flash image or a region of one: through the memory window, the
// family's byte slots, or the bit-banged wire with the part's own program
// command, after the erase the flags ask for.
#include "src/flash/nalflash.h"
#include "src/efi2/nalos.h"

namespace {

constexpr uint32_t kByteTries = 25;
constexpr uint32_t kWindowSettleUs = 20;
constexpr uint32_t kSlotSettleUs = 15;
constexpr uint32_t kMismatchPauseUs = 100;
constexpr uint32_t kProgressBytes = 1024;
constexpr uint32_t kPageBytes = 256;
constexpr uint32_t kProgramPolls = 1000;
constexpr uint32_t kProgramPollUs = 5;
constexpr uint32_t kEraseTries = 10;
constexpr uint32_t kAfterEraseUs = 100;
constexpr uint32_t kFlagSkipErase = 0x1;
constexpr uint32_t kFlagKeepMacAddress = 0x2;

// Runs an erase up to kEraseTries times; after a success the chip is given
// time to settle, after the last failure FailureText is logged.
template <typename Erase>
NAL_STATUS EraseWithRetries(Erase Run, const char *FailureText) {
  NAL_STATUS status = NAL_SUCCESS;
  for (uint32_t attempt = 0; attempt < kEraseTries; attempt++) {
    status = Run();
    if (status == NAL_SUCCESS) {
      NalDelayMicroseconds(kAfterEraseUs);
      return NAL_SUCCESS;
    }
  }
  NalDebugPrint(NAL_DEBUG_FLASH, "%s", FailureText);
  return status;
}

// Runs a writer between the family's flash write enable and disable, with
// byte 0 read before them as every image writer does.
template <typename Write>
NAL_STATUS WriteWithFlashWritesEnabled(NAL_ADAPTER_HANDLE Handle, Write Run) {
  uint8_t first = 0;
  NalReadFlash8(Handle, 0, &first);
  NalFlashWriteEnable(Handle);
  NAL_STATUS status = Run();
  NalFlashWriteDisable(Handle);
  return status;
}

// The image byte at a position, or erased flash past the image's end, so a
// whole page or word never reads beyond the caller's buffer.
uint8_t ImageByte(const uint8_t *Image, uint32_t Size, uint64_t Index) { return Index < Size ? Image[Index] : 0xFF; }

// How many image bytes the window (or the slots) can take from Offset on.
uint32_t BytesInsideWindow(uint32_t FlashSize, uint32_t Offset, uint32_t Size) {
  if (Offset >= FlashSize) {
    return 0;
  }
  return Size < FlashSize - Offset ? Size : FlashSize - Offset;
}

// How many image bytes from Offset on the flash holds, or the status that
// leaves its size unknown.
NAL_STATUS BytesInsideFlash(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Size, uint32_t *Count) {
  uint32_t flashSize = 0;
  NAL_STATUS status = NalGetFlashSize(Handle, &flashSize);
  if (status != NAL_SUCCESS) {
    NalDebugPrint(NAL_DEBUG_FLASH, "NalGetFlashSize failed");
    return status;
  }
  *Count = BytesInsideWindow(flashSize, Offset, Size);
  return NAL_SUCCESS;
}

// Programs one byte, up to kByteTries times: each try between the family's
// flash write enable and disable, given SettleUs, then read back. A byte
// counts as written only when it reads back; a path that cannot write
// (NAL_NOT_IMPLEMENTED) stops at once, so that another path takes the image.
template <typename Write, typename Read>
NAL_STATUS ProgramByte(NAL_ADAPTER_HANDLE Handle, uint8_t Value, uint32_t SettleUs, Write WriteByte, Read ReadBack) {
  for (uint32_t attempt = 0; attempt < kByteTries; attempt++) {
    NalFlashWriteEnable(Handle);
    if (WriteByte() == NAL_NOT_IMPLEMENTED) {
      return NAL_NOT_IMPLEMENTED;
    }
    NalDelayMicroseconds(SettleUs);
    NalFlashWriteDisable(Handle);
    uint8_t back = 0;
    if (ReadBack(&back) && back == Value) {
      return NAL_SUCCESS;
    }
    NalDelayMicroseconds(kMismatchPauseUs);
  }
  return NAL_FLASH_WRITE_FAILED;
}

NAL_STATUS TakeWriteOwnership(NAL_ADAPTER_HANDLE Handle) {
  return NalAcquireFlashOwnership(Handle, NAL_FLASH_OWNERSHIP_WRITE);
}

// The bit-banged writer of the part's kind for image bytes [First, Size),
// at flash offsets from Offset + First on.
NAL_STATUS WriteByKind(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t Size, uint32_t Offset,
                       NAL_PROGRESS_CALLBACK Progress) {
  switch (_NalFlashInfo(Handle).Part.Kind) {
    case NAL_FLASH_PART_KIND_SPI:
      return _NalAtmelSerialFlashWriteImage(Handle, Image, Size, Offset, Progress);
    case NAL_FLASH_PART_KIND_SST:
      return _NalSstSerialFlashWriteImage(Handle, Image, Size, Offset, Progress);
    default:
      return NAL_FLASH_ID_UNKNOWN;
  }
}

// The wire writers program by the part's own geometry, which only a sized
// part has; the family's hooks frame the whole write.
NAL_STATUS BeginWireWrite(NAL_ADAPTER_HANDLE Handle) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  if (_NalFlashInfo(Handle).DetectedSize == 0) {
    NalDebugPrint(NAL_DEBUG_FLASH, "Failed to read flash chip size\n");
    return NAL_FLASH_DOES_NOT_EXIST;
  }
  return _NalSerialFlashBeginAccess(Handle);
}

// Programs positions [0, Total) over the wire, one chunk at a time inside
// the family's hooks: every chunk gets its own write enable and is waited
// for before the next, and progress goes out every kProgressBytes. Program
// sends the chunk at a position and answers how far it reached; a chunk the
// part never finishes stops the write, logged at ReportBase + position.
template <typename Program>
NAL_STATUS ProgramOverWire(NAL_ADAPTER_HANDLE Handle, uint64_t Total, uint64_t ReportBase,
                           NAL_PROGRESS_CALLBACK Progress, const char *Writer, Program SendChunk) {
  NAL_STATUS status = BeginWireWrite(Handle);
  if (status != NAL_SUCCESS) {
    return status;
  }
  uint64_t lastReport = 0;
  for (uint64_t position = 0; position < Total;) {
    if (position - lastReport >= kProgressBytes || position == 0) {
      _NalReportFlashProgress(Progress, position, Total);
      lastReport = position;
    }
    _NalSerialFlashWriteEnable(Handle);
    const uint64_t chunk = SendChunk(position);
    if (!_NalSerialFlashWaitWhileBusy(Handle, kProgramPolls, kProgramPollUs)) {
      NalDebugPrint(NAL_DEBUG_FLASH, "%s: Flash write failed for offset 0x%x\n", Writer,
                    static_cast<uint32_t>(ReportBase + position));
      status = NAL_FLASH_WRITE_FAILED;
      break;
    }
    position += chunk;
  }
  _NalSerialFlashEndAccess(Handle);
  return status;
}

}  // namespace

NAL_STATUS _NalSerialFlashUsingBarsWriteImage(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t Size,
                                              uint32_t Offset, NAL_PROGRESS_CALLBACK Progress) {
  if (!NAL_IS_HANDLE_VALID(Handle) || _NalFlashInfo(Handle).MappedAddress == 0) {
    NalDebugPrint(NAL_DEBUG_FLASH, "Flash not mapped!");
    return NAL_INVALID_PARAMETER;
  }
  uint32_t count = 0;
  NAL_STATUS status = BytesInsideFlash(Handle, Offset, Size, &count);
  if (status != NAL_SUCCESS) {
    return status;
  }
  status = NalAcquireFlashOwnership(Handle, NAL_FLASH_OWNERSHIP_WRITE);
  if (status != NAL_SUCCESS) {
    NalDebugPrint(NAL_DEBUG_FLASH, "NalAcquireFlashOwnership failed");
    return status;
  }
  const uint64_t window = _NalFlashInfo(Handle).MappedAddress;
  for (uint32_t i = 0; i < count && status == NAL_SUCCESS; i++) {
    if (i % kProgressBytes == 0) {
      _NalReportFlashProgress(Progress, i, Size);
    }
    if (i != 0 && i % NAL_FLASH_OWNERSHIP_PERIOD_BYTES == 0) {
      status = _NalRefreshFlashOwnership(Handle, TakeWriteOwnership);
      if (status != NAL_SUCCESS) {
        break;
      }
    }
    const uint32_t at = Offset + i;
    status = ProgramByte(
        Handle, Image[i], kWindowSettleUs,
        [&] {
          NalWriteMappedMemory8(Handle, window + at, Image[i]);
          return NAL_SUCCESS;
        },
        [&](uint8_t *Back) {
          *Back = NalReadMappedMemory8(Handle, window + at);
          return true;
        });
    if (status != NAL_SUCCESS) {
      NalDebugPrint(NAL_DEBUG_FLASH, "_NalSerialFlashUsingBarsWriteImage: Flash write failed for offset 0x%x\n", at);
    }
  }
  if (status != NAL_TIMEOUT_ERROR) {
    NalReleaseFlashOwnership(Handle);
  }
  return status;
}

NAL_STATUS _NalFlashWriteImageBySlots(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t Size, uint32_t Offset,
                                      NAL_PROGRESS_CALLBACK Progress) {
  uint32_t count = 0;
  NAL_STATUS status = BytesInsideFlash(Handle, Offset, Size, &count);
  if (status != NAL_SUCCESS) {
    return status;
  }
  for (uint32_t i = 0; i < count; i++) {
    if (i % kProgressBytes == 0) {
      _NalReportFlashProgress(Progress, i, Size);
    }
    status = ProgramByte(
        Handle, Image[i], kSlotSettleUs, [&] { return NalWriteFlash8(Handle, Offset + i, Image[i]); },
        [&](uint8_t *Back) { return NalReadFlash8(Handle, Offset + i, Back) == NAL_SUCCESS; });
    if (status != NAL_SUCCESS) {
      return status;
    }
  }
  return NAL_SUCCESS;
}

NAL_STATUS _NalAtmelSerialFlashWriteImage(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t Size,
                                          uint32_t Offset, NAL_PROGRESS_CALLBACK Progress) {
  // A page program wraps inside its page, so a chunk never crosses a page
  // boundary of the flash, whatever the offset.
  return ProgramOverWire(Handle, Size, 0, Progress, "_NalAtmelSerialFlashWriteImage", [&](uint64_t i) {
    const uint64_t at = Offset + i;
    uint64_t chunk = kPageBytes - at % kPageBytes;
    if (chunk > Size - i) {
      chunk = Size - i;
    }
    _NalSerialFlashSetChipSelect(Handle, 0);
    _NalBitBangStartPageProgram(Handle, static_cast<uint32_t>(at), Image[i]);
    for (uint64_t j = 1; j < chunk; j++) {
      _NalSerialFlashShiftOutByte(Handle, Image[i + j]);
    }
    _NalSerialFlashSetChipSelect(Handle, 1);
    return chunk;
  });
}

NAL_STATUS _NalSstSerialFlashWriteImage(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t Size, uint32_t Offset,
                                        NAL_PROGRESS_CALLBACK Progress) {
  // Word programs start at an even address: an odd offset begins with an
  // erased (0xFF) byte that programs nothing. Image positions are relative
  // to that start; past the image's end the words are padded the same way.
  const uint32_t lead = Offset & 1;
  const uint64_t start = Offset - lead;
  const uint64_t total = static_cast<uint64_t>(Size) + lead;
  auto byteAt = [&](uint64_t k) -> uint8_t { return k < lead ? 0xFF : ImageByte(Image, Size, k - lead); };
  return ProgramOverWire(Handle, total, start, Progress, "_NalSstSerialFlashWriteImage", [&](uint64_t k) {
    const uint64_t end = k + kPageBytes < total ? k + kPageBytes : total;
    _NalSstStartWordProgram(Handle, static_cast<uint32_t>(start + k),
                            static_cast<uint16_t>(byteAt(k) | byteAt(k + 1) << 8));
    for (uint64_t j = k + 2; j < end; j += 2) {
      _NalSstContinueWordProgram(Handle, static_cast<uint16_t>(byteAt(j) | byteAt(j + 1) << 8));
    }
    _NalSerialFlashWriteDisable(Handle);
    return static_cast<uint64_t>(kPageBytes);
  });
}

NAL_STATUS _NalSerialFlashWriteImage(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t Size, uint32_t Offset,
                                     NAL_PROGRESS_CALLBACK Progress) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  if (!_NalFlashInfo(Handle).Identified) {
    return NAL_FLASH_ID_UNKNOWN;
  }
  NAL_STATUS status = _NalSerialFlashUsingBarsWriteImage(Handle, Image, Size, Offset, Progress);
  if (status == NAL_NOT_IMPLEMENTED) {
    status = _NalFlashWriteImageBySlots(Handle, Image, Size, Offset, Progress);
  }
  // Without a window or byte slots the wire takes the whole image. A byte
  // that a path reached but could not program stays a failure: writing it
  // again another way, without reading it back, would only hide it.
  if (status == NAL_INVALID_PARAMETER || status == NAL_NOT_IMPLEMENTED) {
    status = WriteByKind(Handle, Image, Size, Offset, Progress);
    if (status == NAL_SUCCESS) {
      _NalReportFlashProgress(Progress, 1, 1);
    }
    return status;
  }
  if (status != NAL_SUCCESS) {
    return status;
  }
  uint32_t flashSize = 0;
  NalGetFlashSize(Handle, &flashSize);
  uint32_t inside = BytesInsideWindow(flashSize, Offset, Size);
  if (inside < Size) {
    // What lies beyond the window goes over the wire.
    status = WriteByKind(Handle, Image + inside, Size - inside, Offset + inside, Progress);
  }
  if (status == NAL_SUCCESS) {
    _NalReportFlashProgress(Progress, 1, 1);
  }
  return status;
}

NAL_STATUS _NalGenericWriteFlashImageEx(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t Size, uint32_t Flags,
                                        NAL_PROGRESS_CALLBACK Progress) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Invalid adapter handle.\n");
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  if ((Flags & kFlagKeepMacAddress) == 0) {
    NalDebugPrint(NAL_DEBUG_FLASH, "MAC address preservation not supported in generic function.\n");
    return NAL_NOT_IMPLEMENTED;
  }
  const NAL_FLASH_INFO &flash = _NalFlashInfo(Handle);
  uint32_t limit = flash.Identified ? flash.DetectedSize : flash.FlashSize;
  if (Image == nullptr || Size > limit) {
    NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Bad flash image.\n");
    return NAL_FLASH_BAD_IMAGE;
  }
  if ((Flags & kFlagSkipErase) == 0) {
    NAL_STATUS status =
        EraseWithRetries([&] { return _NalSerialFlashEraseAll(Handle, Size); }, "ERROR: Flash erase failed\n");
    if (status != NAL_SUCCESS) {
      return status;
    }
  }
  return WriteWithFlashWritesEnabled(Handle, [&] {
    switch (_NalGetParallelFlashGroup(flash.FlashId)) {
      case NAL_PARALLEL_FLASH_GROUP_VERIFY:
        return _NalParallelFlashWriteWithVerifyCommand(Handle, Image, Size, Progress);
      case NAL_PARALLEL_FLASH_GROUP_PAGES:
        return _NalParallelFlashWritePages(Handle, Image, Size, Progress);
      case NAL_PARALLEL_FLASH_GROUP_BYTES:
        return _NalParallelFlashWriteBytes(Handle, Image, Size, Progress);
      default:
        return _NalSerialFlashWriteImage(Handle, Image, Size, 0, Progress);
    }
  });
}

NAL_STATUS _NalGenericWriteFlashImage(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t Size,
                                      NAL_PROGRESS_CALLBACK Progress) {
  return _NalGenericWriteFlashImageEx(Handle, Image, Size, kFlagKeepMacAddress, Progress);
}

NAL_STATUS _NalGenericWriteFlashRegionEx(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t Size,
                                         uint32_t Offset, uint32_t Flags, NAL_PROGRESS_CALLBACK Progress) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  const NAL_FLASH_INFO &flash = _NalFlashInfo(Handle);
  if (!flash.Identified) {
    return NAL_NOT_IMPLEMENTED;
  }
  if (Offset > flash.DetectedSize) {
    NalDebugPrint(NAL_DEBUG_FLASH, "Incorrect Region Offset 0x%X\n", Offset);
    return NAL_FLASH_BAD_INDEX;
  }
  if (Image == nullptr || Size > flash.DetectedSize - Offset) {
    return NAL_FLASH_BAD_IMAGE;
  }
  uint32_t sector = flash.Part.SmallEraseSize != 0 ? flash.Part.SmallEraseSize : flash.Part.LargeEraseSize;
  if (sector == 0 && Offset != 0) {
    NalDebugPrint(NAL_DEBUG_FLASH,
                  "Flash sector erase not supported on this hardware.  Unable to program flash at region offset 0x%X\n",
                  Offset);
    return NAL_FLASH_BAD_INDEX;
  }
  if (sector != 0 && Offset % sector != 0) {
    NalDebugPrint(NAL_DEBUG_FLASH,
                  "Flash region offset does not align to Flash sector size.  Sector size = 0x%X and requested Region "
                  "Offset = 0x%X\n",
                  sector, Offset);
    return NAL_FLASH_BAD_INDEX;
  }
  if ((Flags & kFlagSkipErase) == 0) {
    NAL_STATUS status =
        EraseWithRetries([&] { return NalEraseFlashRegion(Handle, Offset, Size); }, "Flash erase error\n");
    if (status != NAL_SUCCESS) {
      return status;
    }
  }
  return WriteWithFlashWritesEnabled(Handle,
                                     [&] { return _NalSerialFlashWriteImage(Handle, Image, Size, Offset, Progress); });
}

NAL_STATUS _NalGenericWriteFlashRegion(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t Size, uint32_t Offset,
                                       NAL_PROGRESS_CALLBACK Progress) {
  return _NalGenericWriteFlashRegionEx(Handle, Image, Size, Offset, 0, Progress);
}
