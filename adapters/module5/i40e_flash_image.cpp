// Whole-flash and region work on an X710 where no firmware guards the flash
// (the debug and blank flash modes): byte writes through the flash window of
// BAR 0, the whole-flash erase, the whole-flash read, and region erase and
// write through the NAL core's serial-flash routines.
#include "adapters/module5/i40e_i.h"
#include "adapters/module5/i40e_image.h"
#include "adapters/module5/i40e_osdep.h"
#include "adapters/module5/i40e_register.h"
#include "src/efi2/nalos.h"
#include "src/flash/nalflash.h"

namespace {

constexpr NAL_DEBUG_MASK kFlashMask = NAL_DEBUG_FLASH;
constexpr uint32_t kEraseAllPollMs = 10;
// The wait counts its own delays rather than real time: 400000 ms in steps of 10 ms allows up to
// 40001 reads of the busy bit, so a stuck erase is given up after at least 400 seconds.
constexpr uint32_t kEraseAllLimitMs = 400000;
constexpr uint32_t kProgressEveryBytes = 10000;
constexpr char kBusyText[] =
    "Flash is busy (or you are in the normal programming mode)and is not clearing. Erase did not succeed.\n";

// Writes the low byte first and stops at the first failure, so bytes already written stay in the
// flash. With Value 0x1234, Offset 0x100 and Bytes 2, 0x34 goes to 0x100 and 0x12 to 0x101.
// Protection is cleared once ahead of the loop, because the 8-bit writer leaves it as it finds it.
NAL_STATUS MemWriteBytes(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Value, uint32_t Bytes) {
  if (Bytes > 1 && _NalI40eIsX710(Handle)) _NalI40eClearFlashProtection(Handle);
  for (uint32_t i = 0; i < Bytes; ++i) {
    NAL_STATUS status = _NalI40eMemWriteFlash8(Handle, Offset + i, (uint8_t)(Value >> (8 * i)));
    if (status) return status;
  }
  return NAL_SUCCESS;
}

}  // namespace

NAL_STATUS _NalI40eMemWriteFlash8(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t Value) {
  NAL_FLASH_INFO *flash = &_NalHandleToStructurePointer(Handle)->FlashInfo;
  if (!flash->MappedAddress) return NAL_FLASH_NOT_MAPPED;
  // Tested for each byte, so a 16- or 32-bit write can also stop here between two of its bytes.
  if (_NalI40eIsFlashBusy(Handle, 0, 0)) {
    NalDebugPrint(kFlashMask, "FLASH mem-mapped write failed - it seems the FLASH is busy.\n");
    return NAL_FLASH_WRITE_FAILED;
  }
  // The range test stands first in the condition, so an offset at or past FlashSize does not reach
  // the mapped window.
  if (Offset >= flash->FlashSize || !NalWriteMappedMemory8(Handle, flash->MappedAddress + Offset, Value)) {
    NalDebugPrint(kFlashMask, "8 bit FLASH mem-mapped write error on address 0x%x.", Offset);
    return NAL_FLASH_WRITE_FAILED;
  }
  return NAL_SUCCESS;
}

NAL_STATUS _NalI40eMemWriteFlash16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t Value) {
  return MemWriteBytes(Handle, Offset, Value, 2);
}

NAL_STATUS _NalI40eMemWriteFlash32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Value) {
  return MemWriteBytes(Handle, Offset, Value, 4);
}

NAL_STATUS _NalI40eEraseFlashImage(NAL_ADAPTER_HANDLE Handle) {
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (_NalI40eIsFlashBusy(Handle, 0, 0)) {
    NalDebugPrint(kFlashMask, kBusyText);
    return NAL_FLASH_WRITE_FAILED;
  }
  if (_NalI40eIsX710(Handle)) _NalI40eClearFlashProtection(Handle);
  // The read-modify-write keeps the register's other bits while it adds the erase request.
  wr32(hw, I40E_GLNVM_FLA, rd32(hw, I40E_GLNVM_FLA) | I40E_FLA_ERASE_ALL);
  for (uint32_t waited = 0; waited <= kEraseAllLimitMs; waited += kEraseAllPollMs) {
    if (!(rd32(hw, I40E_GLNVM_FLA) & I40E_FLA_BUSY)) return NAL_SUCCESS;
    i40e_msec_delay(hw, kEraseAllPollMs);
  }
  NalDebugPrint(kFlashMask, "FL_BUSY bit indicates Flash is busy and is not clearing. Erase did not succeed.\n");
  return NAL_FLASH_WRITE_FAILED;
}

// Size counts bytes, while Buffer is filled in dwords. A null Buffer or a Size that is too small
// returns NAL_NOT_ENOUGH_SPACE with the needed byte count in *Size, so a caller can ask first and
// then allocate. After a failed dword read *Size keeps the caller's value and the buffer is partly
// filled.
NAL_STATUS _NalI40eReadFlashImage(NAL_ADAPTER_HANDLE Handle, uint32_t *Buffer, uint32_t *Size,
                                  NAL_PROGRESS_CALLBACK Progress) {
  if (!Size) return NAL_INVALID_PARAMETER;
  uint32_t flashSize = 0;
  NAL_STATUS status = NalGetFlashSize(Handle, &flashSize);
  if (status) return status;
  if (!Buffer || *Size < flashSize) {
    *Size = flashSize;
    return NAL_NOT_ENOUGH_SPACE;
  }
  if (!_NalHandleToStructurePointer(Handle)->FlashInfo.MappedAddress) {
    NalDebugPrint(kFlashMask, "FLASH mem-mapped read failed - it seems the FLASH in not MM.\n");
    return NAL_FLASH_READ_FAILED;
  }
  if (_NalI40eIsFlashBusy(Handle, 0, 0)) {
    NalDebugPrint(kFlashMask, "FLASH mem-mapped read failed - it seems the FLASH is busy.\n");
    return NAL_FLASH_READ_FAILED;
  }
  // Without this test a size of zero would skip the loop and be reported as a successful read.
  if (flashSize == 0) return NAL_INVALID_ADAPTER_HANDLE;
  for (uint32_t at = 0; at < flashSize; at += 4) {
    // Both at and 10000 are multiples of 4, so the test holds exactly at 0, 10000, 20000 and so
    // on. The 64-bit product avoids an overflow beyond about 42.9 million bytes. In an 8 MiB
    // flash, at 4200000 reports 50; 100 is not reported, since at stays below flashSize.
    if (at % kProgressEveryBytes < 4 && Progress) Progress((uint32_t)((uint64_t)at * 100 / flashSize));
    status = NalReadFlash32(Handle, at, &Buffer[at / 4]);
    if (status) {
      NalDebugPrint(kFlashMask, "ERROR 0x%X: Read flash failed.\n", status);
      return status;
    }
  }
  *Size = flashSize;
  return NAL_SUCCESS;
}

NAL_STATUS _NalI40eEraseFlashRegion(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Size) {
  if (_NalI40eIsX710(Handle)) _NalI40eClearFlashProtection(Handle);
  return _NalSerialFlashEraseSectors(Handle, Offset, Size);
}

NAL_STATUS _NalI40eWriteFlashRegionEx(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t Size, uint32_t Offset,
                                      uint32_t Flags, NAL_PROGRESS_CALLBACK Progress) {
  if (_NalI40eIsX710(Handle)) _NalI40eClearFlashProtection(Handle);
  return _NalGenericWriteFlashRegionEx(Handle, Image, Size, Offset, Flags, Progress);
}

NAL_STATUS _NalI40eWriteFlashRegion(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t Size, uint32_t Offset,
                                    NAL_PROGRESS_CALLBACK Progress) {
  return _NalI40eWriteFlashRegionEx(Handle, Image, Size, Offset, 0, Progress);
}
