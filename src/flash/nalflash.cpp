// The flash operations of the device API: ownership, flash mode, size and
// information, and the byte, word and dword reads and writes.
#include <string.h>

#include "src/flash/nalflash.h"
#include "src/efi2/nalos.h"

namespace {

// Implements the flash calls of the device API by checking the arguments and passing the work to
// the adapter's function slots. Ownership is tracked in two flags of the adapter's FlashInfo, one
// for reading and one for writing, which acquire and release keep in step with what the slots
// report. Word and dword reads can fall back on composing single bytes, while writes have no such
// fallback. Long operations use the refresh helper to give ownership up for a moment and take it
// again.
constexpr uint32_t kOwnershipPauseMs = 5;

NAL_ADAPTER_FUNCTIONS &Slots(NAL_ADAPTER_HANDLE Handle) { return _NalHandleToStructurePointer(Handle)->Functions; }

}  // namespace

NAL_STATUS NalAcquireFlashOwnership(NAL_ADAPTER_HANDLE Handle, uint8_t Mode) {
  NalDebugPrint(NAL_DEBUG_ENTRY, "Entering NalAcquireFlashOwnership\n");
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  NAL_FLASH_INFO &flash = _NalHandleToStructurePointer(Handle)->FlashInfo;
  bool write = Mode == NAL_FLASH_OWNERSHIP_WRITE;
  // These are references into the adapter's record, so setting requested below updates the stored
  // flag. A Mode other than NAL_FLASH_OWNERSHIP_WRITE counts as reading here, though the slot
  // still receives Mode unchanged.
  uint8_t &requested = write ? flash.WriteOwnershipHeld : flash.ReadOwnershipHeld;
  uint8_t &other = write ? flash.ReadOwnershipHeld : flash.WriteOwnershipHeld;
  // Ownership is not counted: a second acquire in the same mode does nothing, and a single release
  // ends it for both callers.
  if (requested) {
    NalDebugPrint(NAL_DEBUG_FLASH, "Warning! Trying to reacquire FLASH ownership!\n");
    return NAL_SUCCESS;
  }
  // A change of mode gives up the old ownership first. If read is held and write is asked for, a
  // successful release clears both flags; should the acquire then fail, the caller is left with
  // neither.
  if (other) {
    NalDebugPrint(NAL_DEBUG_FLASH, "Warning! Trying to reacquire FLASH ownership!\n");
    NalReleaseFlashOwnership(Handle);
  }
  NAL_STATUS status = _NalCallSlot<&NAL_ADAPTER_FUNCTIONS::NalAcquireFlashOwnership>(Handle, true, Mode);
  if (status == NAL_SUCCESS) {
    requested = 1;
  }
  return status;
}

NAL_STATUS NalReleaseFlashOwnership(NAL_ADAPTER_HANDLE Handle) {
  NalDebugPrint(NAL_DEBUG_ENTRY, "Entering NalReleaseFlashOwnership\n");
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  NAL_FLASH_INFO &flash = _NalHandleToStructurePointer(Handle)->FlashInfo;
  if (!flash.ReadOwnershipHeld && !flash.WriteOwnershipHeld) {
    NalDebugPrint(NAL_DEBUG_FLASH, "Warning! Trying to release FLASH ownership that was not acquired!\n");
    return NAL_SUCCESS;
  }
  NAL_STATUS status = _NalCallSlot<&NAL_ADAPTER_FUNCTIONS::NalReleaseFlashOwnership>(Handle, true);
  // The flags stay set when the slot fails, so a later release calls the slot again instead of
  // stopping at the check above.
  if (status == NAL_SUCCESS) {
    flash.ReadOwnershipHeld = 0;
    flash.WriteOwnershipHeld = 0;
  }
  return status;
}

// There is no status to return, so a bad handle and an empty slot are each reported as a mode
// value of their own.
uint32_t NalGetFlashMode(NAL_ADAPTER_HANDLE Handle) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_FLASH_MODE_DEBUG;
  }
  if (Slots(Handle).NalGetFlashMode == nullptr) {
    return NAL_FLASH_MODE_NO_SLOT;
  }
  return Slots(Handle).NalGetFlashMode(Handle);
}

// Also serves as the byte reader of ReadFlashWide, which calls it for offsets that the wide slot
// refuses.
NAL_STATUS NalReadFlash8(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t *Value) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  if (Value == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  return _NalCallSlot<&NAL_ADAPTER_FUNCTIONS::NalReadFlash8>(Handle, true, Offset, Value);
}

namespace {

// A word or dword read through the family's slot; an offset the slot cannot
// serve whole is read byte by byte.
template <auto Slot, typename T>
NAL_STATUS ReadFlashWide(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, T *Value) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  if (Value == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  NAL_STATUS status = _NalCallSlot<Slot>(Handle, true, Offset, Value);
  // Only this status leads to the byte reads; any other error goes straight back to the caller.
  if (status == NAL_FLASH_BAD_INDEX) {
    // The bytes are collected in a 32-bit local because T may be narrower, and the caller's value
    // is written only once all of them have been read.
    uint32_t value = 0;
    status = _NalComposeFlashBytes(Handle, Offset, sizeof(T), &value, NalReadFlash8);
    if (status == NAL_SUCCESS) {
      *Value = static_cast<T>(value);
    }
  }
  return status;
}

}  // namespace

// Stops at the first byte that fails and leaves *Value as it was. A Count of 0 stores 0.
NAL_STATUS _NalComposeFlashBytes(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Count, uint32_t *Value,
                                 NAL_STATUS (*ReadByte)(NAL_ADAPTER_HANDLE, uint32_t, uint8_t *)) {
  uint32_t value = 0;
  for (uint32_t i = 0; i < Count; i++) {
    uint8_t byte = 0;
    NAL_STATUS status = ReadByte(Handle, Offset + i, &byte);
    if (status != NAL_SUCCESS) {
      return status;
    }
    // Bytes 0x78, 0x56, 0x34 and 0x12 at rising offsets give 0x12345678. Count must not exceed 4,
    // since a shift by 32 is undefined for a 32-bit type. The cast keeps a high top byte from
    // being shifted into the sign bit of an int.
    value |= static_cast<uint32_t>(byte) << (8 * i);
  }
  *Value = value;
  return NAL_SUCCESS;
}

void _NalReportFlashProgress(NAL_PROGRESS_CALLBACK Progress, uint64_t Done, uint64_t Total) {
  if (Progress != nullptr && Total != 0) {
    // The product is formed in 64 bits, as 64 MiB times 100 no longer fits in 32. The division
    // rounds down: 1536 of 4096 reports 37. The test for a zero Total above guards this division.
    Progress(static_cast<uint32_t>(Done * 100 / Total));
  }
}

NAL_STATUS NalReadFlash16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Value) {
  // T follows from the type of Value, so the fallback reads two bytes here and four in
  // NalReadFlash32.
  return ReadFlashWide<&NAL_ADAPTER_FUNCTIONS::NalReadFlash16>(Handle, Offset, Value);
}

NAL_STATUS NalReadFlash32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value) {
  return ReadFlashWide<&NAL_ADAPTER_FUNCTIONS::NalReadFlash32>(Handle, Offset, Value);
}

NAL_STATUS NalWriteFlash8(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t Value) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  return _NalCallSlot<&NAL_ADAPTER_FUNCTIONS::NalWriteFlash8>(Handle, true, Offset, Value);
}

NAL_STATUS NalWriteFlash16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t Value) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  // A slot that refuses the offset is not retried byte by byte as in NalReadFlash16; the caller
  // gets its status and must split the write itself.
  return _NalCallSlot<&NAL_ADAPTER_FUNCTIONS::NalWriteFlash16>(Handle, true, Offset, Value);
}

NAL_STATUS NalWriteFlash32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Value) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  return _NalCallSlot<&NAL_ADAPTER_FUNCTIONS::NalWriteFlash32>(Handle, true, Offset, Value);
}

NAL_STATUS NalFlashWriteEnable(NAL_ADAPTER_HANDLE Handle) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  return _NalCallSlot<&NAL_ADAPTER_FUNCTIONS::NalFlashWriteEnable>(Handle, true);
}

NAL_STATUS NalFlashWriteDisable(NAL_ADAPTER_HANDLE Handle) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  return _NalCallSlot<&NAL_ADAPTER_FUNCTIONS::NalFlashWriteDisable>(Handle, true);
}

// The release has to come first: with the flag still set, a Take built on NalAcquireFlashOwnership
// would return at once without calling the slot. Take should restore the same kind of ownership
// the caller had.
NAL_STATUS _NalRefreshFlashOwnership(NAL_ADAPTER_HANDLE Handle, NAL_STATUS (*Take)(NAL_ADAPTER_HANDLE Handle)) {
  NalReleaseFlashOwnership(Handle);
  NalDelayMilliseconds(kOwnershipPauseMs);
  // On failure the caller must stop its access, because the ownership it had was given up above.
  NAL_STATUS status = Take(Handle);
  if (status != NAL_SUCCESS) {
    NalDebugPrint(NAL_DEBUG_FLASH_ERROR, "Lost flash access!\n");
  }
  return status;
}
