// Flash erase over the bit-banged wire (sectors, a region, the whole chip)
// and the erase of a parallel flash behind the window.
#include "src/flash/nalflash.h"
#include "src/efi2/nalos.h"

namespace {

// Both erase waits pass kErasePollMs * 1000 as the pause, so the budget is 100 polls of 100 ms,
// about 10 s, for one sector or block, and 600 polls, about 60 s, for a whole chip.
constexpr uint32_t kErasePollMs = 100;
constexpr uint32_t kSectorErasePolls = 100;
constexpr uint32_t kChipErasePolls = 600;

// Erases every unit of the given size that overlaps [Offset, Offset + Size),
// inside hooks the caller already holds.
NAL_STATUS EraseUnits(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Size, uint32_t Unit, uint8_t Opcode) {
  // The sums are 64-bit so a range ending near 4 GiB cannot wrap and end the loop early. With
  // Offset 0x1800, Size 0x1000 and Unit 0x1000 the loop starts at 0x1000 and ends below 0x2800,
  // erasing the units at 0x1000 and 0x2000 in full, neighbouring data included. Unit must not be
  // zero; the callers check that.
  uint64_t end = static_cast<uint64_t>(Offset) + Size;
  for (uint64_t unit = Offset - Offset % Unit; unit < end; unit += Unit) {
    NalDebugPrint(NAL_DEBUG_FLASH, "Erasing Sector cmd(%x) range %d-%d\n", Opcode, static_cast<int>(unit),
                  static_cast<int>(unit + Unit - 1));
    // A serial flash drops its write-enable latch after each erase, so it is set again for every
    // unit.
    _NalSerialFlashWriteEnable(Handle);
    _NalSerialFlashSetChipSelect(Handle, 0);
    _NalSerialFlashShiftOutByte(Handle, Opcode);
    _NalSerialFlashShiftOutAddress(Handle, static_cast<uint32_t>(unit));
    // Raising chip select ends the command, and the part starts erasing only then.
    _NalSerialFlashSetChipSelect(Handle, 1);
    bool done = _NalSerialFlashWaitWhileBusy(Handle, kSectorErasePolls, kErasePollMs * 1000);
    // Read before the timeout test so that the log also shows the status of a unit that never
    // finished.
    NalDebugPrint(NAL_DEBUG_FLASH, "Status Register = %08X\n", _NalSerialFlashReadStatusRegister(Handle));
    if (!done) {
      NalDebugPrint(NAL_DEBUG_FLASH, "Timeout error on erase\n");
      return NAL_TIMEOUT_ERROR;
    }
  }
  return NAL_SUCCESS;
}

// Holds one access for the whole range: the hooks stay taken across all units and are given back
// on success and on timeout alike. When the access cannot begin, nothing has been sent and nothing
// is released.
NAL_STATUS EraseRangeWithHooks(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Size, uint32_t Unit,
                               uint8_t Opcode) {
  NAL_STATUS status = _NalSerialFlashBeginAccess(Handle);
  if (status != NAL_SUCCESS) {
    return status;
  }
  status = EraseUnits(Handle, Offset, Size, Unit, Opcode);
  _NalSerialFlashEndAccess(Handle);
  return status;
}

}  // namespace

NAL_STATUS _NalSerialFlashEraseSectors(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Size) {
  if (!NAL_IS_HANDLE_VALID(Handle) || Size == 0) {
    return NAL_TIMEOUT_ERROR;
  }
  const NAL_FLASH_PART &part = _NalFlashInfo(Handle).Part;
  // The small unit is preferred because it erases the least data around the range. The opcode is
  // picked by the same test as the size, so the two always belong together.
  uint32_t unit = part.SmallEraseSize != 0 ? part.SmallEraseSize : part.LargeEraseSize;
  uint8_t opcode = part.SmallEraseSize != 0 ? part.SectorEraseOpcode : part.BlockEraseOpcode;
  if (unit == 0 || opcode == 0) {
    return NAL_FLASH_ID_UNKNOWN;
  }
  return EraseRangeWithHooks(Handle, Offset, Size, unit, opcode);
}

NAL_STATUS _NalBitBangEraseFlashRegion(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Size) {
  return _NalSerialFlashEraseSectors(Handle, Offset, Size);
}

NAL_STATUS _NalSerialFlashEraseAll(NAL_ADAPTER_HANDLE Handle, uint32_t Size) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  const NAL_FLASH_INFO &flash = _NalFlashInfo(Handle);
  // An unknown part has no erase geometry of its own: the family's whole-flash
  // erase serves it (the wire's chip erase refuses an unknown part, so this
  // never comes back here).
  if (!flash.Identified) {
    return NalEraseFlashImage(Handle);
  }
  const NAL_FLASH_PART &part = flash.Part;
  // Small sectors are used when the part has no usable block erase, or when Size fits in one small
  // sector. With 4 KiB sectors and 64 KiB blocks, a 4 KiB request takes the sector erase and a 1
  // MiB request takes sixteen block erases.
  bool small = part.SectorEraseOpcode != 0 && part.SmallEraseSize != 0 &&
               (part.BlockEraseOpcode == 0 || part.LargeEraseSize == 0 || Size <= part.SmallEraseSize);
  if (small) {
    NalDebugPrint(NAL_DEBUG_FLASH, "Running small sector erase\n");
    return EraseRangeWithHooks(Handle, 0, Size, part.SmallEraseSize, part.SectorEraseOpcode);
  }
  if (part.BlockEraseOpcode == 0 || part.LargeEraseSize == 0) {
    return NAL_FLASH_ID_UNKNOWN;
  }
  NalDebugPrint(NAL_DEBUG_FLASH, "Running large sector erase\n");
  return EraseRangeWithHooks(Handle, 0, Size, part.LargeEraseSize, part.BlockEraseOpcode);
}

NAL_STATUS _NalBitBangEraseFlashImage(NAL_ADAPTER_HANDLE Handle) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  const NAL_FLASH_INFO &flash = _NalFlashInfo(Handle);
  if (!flash.Identified) {
    return NAL_FLASH_ID_UNKNOWN;
  }
  // Without a chip-erase command the detected size is covered unit by unit instead.
  if (flash.Part.ChipEraseOpcode == 0) {
    // Sector by sector, each under hooks of its own.
    return _NalSerialFlashEraseAll(Handle, flash.DetectedSize);
  }
  NAL_STATUS status = _NalSerialFlashBeginAccess(Handle);
  if (status != NAL_SUCCESS) {
    return status;
  }
  _NalSerialFlashWriteEnable(Handle);
  _NalSerialFlashSetChipSelect(Handle, 0);
  _NalSerialFlashShiftOutByte(Handle, flash.Part.ChipEraseOpcode);
  _NalSerialFlashSetChipSelect(Handle, 1);
  // The hooks are kept until the wait ends, so the access is not closed while the chip is still
  // known to be erasing.
  bool done = _NalSerialFlashWaitWhileBusy(Handle, kChipErasePolls, kErasePollMs * 1000);
  _NalSerialFlashEndAccess(Handle);
  return done ? NAL_SUCCESS : NAL_TIMEOUT_ERROR;
}

// Fails at once without touching the adapter; it has the same signature as the region erase above.
NAL_STATUS _NalReturnTimeoutError(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Size) {
  (void)Handle;
  (void)Offset;
  (void)Size;
  return NAL_TIMEOUT_ERROR;
}
