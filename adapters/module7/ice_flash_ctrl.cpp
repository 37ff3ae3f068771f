// The flash controller's own registers, for a blank flash and for debug
// firmware, where the firmware's NVM commands do not serve: reads, writes and
// sector erases, and on them the whole-image write, the shadow-RAM checksum
// and the MAC-address writes of a blank flash.
#include "adapters/module7/ice_flash_ctrl.h"

#include <string.h>

#include "adapters/module7/ice_i.h"
#include "adapters/module7/ice_osdep.h"
#include "adapters/module7/ice_update.h"
#include "src/efi2/nalos.h"
#include "src/flash/nalflash.h"
#include "src/flash/nalflash_slots.h"
#include "src/nalshadowram.h"

namespace {

// Reads, writes and sector erases share one sequence: wait until the controller is idle, load
// command, address and count, start, wait again, then test the error bits of the result register.
// Transfers stay inside a 64-byte block and erases take a 4096-byte sector. Changing a few bytes
// in place, as the checksum and MAC-address updates do, means reading the sector, patching it in
// memory, erasing and rewriting it. The whole-image write holds NVM ownership throughout, carries
// MAC addresses over into a copy of the image if the flash already has one, erases, and programs
// the bank signatures last.
constexpr uint32_t kCtl = 0xB7020;
constexpr uint32_t kResult = 0xB7024;
constexpr uint32_t kCommand = 0xB70F4;
constexpr uint32_t kAddress = 0xB70F8;
constexpr uint32_t kCount = 0xB70FC;
constexpr uint32_t kReadWindow = 0xB7300;
constexpr uint32_t kWriteWindow = 0xB7100;
constexpr uint32_t kCmdWrite = 0x21000;
constexpr uint32_t kCmdErase = 0x41000;
constexpr uint32_t kStartWrite = 0xC0000003u;
constexpr uint32_t kEraseCount = 16;
constexpr uint32_t kSector = 4096;
constexpr uint32_t kBlock = 64;
constexpr uint32_t kBusy = 0x80000000u;
constexpr uint32_t kCmdRead = 0x11000;
constexpr uint32_t kStartRead = 0x80000003u;
constexpr uint32_t kBusyBudgetUs = 500000;
constexpr int kAttempts = 4;

// The bit is tested before the first delay, so an idle controller costs no wait. The budget counts
// the delays alone: with a step of 50 there are up to 10000 of them and one last test. step_us
// must not be zero, or a controller that stays busy would hold the loop forever.
bool WaitNotBusy(ice_hw *hw, uint32_t step_us) {
  for (uint32_t waited = 0;; waited += step_us) {
    if ((rd32(hw, kCtl) & kBusy) == 0) return true;
    if (waited >= kBusyBudgetUs) return false;
    ice_usec_delay(hw, step_us);
  }
}

}  // namespace

// Count is in bytes, a multiple of 4, and the range may not cross a 64-byte boundary: at Address
// 0x30, 16 bytes fit and 20 are refused. The alignment of Address is not checked; the 8-, 16- and
// 32-bit readers below pass dword-aligned addresses.
NAL_STATUS _NalIceFlashCtrlRead(NAL_ADAPTER_HANDLE Handle, uint32_t Address, uint32_t *Buffer, uint32_t Count) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw || !Buffer || Count == 0 || Count > 64 || Count % 4 || (Address % 64) + Count > 64)
    return NAL_INVALID_PARAMETER;
  NAL_STATUS status = NAL_SUCCESS;
  // Errors in the result register are tried again, four attempts in all. A busy timeout returns at
  // once, as it has already used up its half second.
  for (int attempt = 1; attempt <= kAttempts; attempt++) {
    if (!WaitNotBusy(hw, 50)) {
      NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Flash is busy. Read did not succeed.\n");
      return NAL_RESOURCE_UNAVAILABLE;
    }
    wr32(hw, kCommand, kCmdRead);
    wr32(hw, kAddress, Address);
    wr32(hw, kCount, Count);
    // The number of dwords goes in from bit 8 up: for 64 bytes it is 16, giving 0x80001003. The
    // start value sets the same bit 31 that WaitNotBusy then watches for clearing.
    wr32(hw, kCtl, kStartRead + 256 * (Count / 4));
    if (!WaitNotBusy(hw, 100)) {
      NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Flash is busy. Read flash dword failed (Offset: 0x%X).\n", Address);
      return NAL_FLASH_READ_FAILED;
    }
    // Both error bits lead to another attempt here, whereas the write gives up at once on a size
    // mismatch.
    uint32_t result = rd32(hw, kResult);
    if (result & 0x40000000u) {
      NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Read flash dword failed, expected data size mismatch (Offset: 0x%X).\n",
                    Address);
      status = NAL_FLASH_READ_FAILED;
    } else if (result & 0x80000000u) {
      NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Read flash dword failed (Offset: 0x%X).\n", Address);
      status = NAL_FLASH_READ_FAILED;
    } else {
      status = NAL_SUCCESS;
      break;
    }
    if (attempt == kAttempts) NalDebugPrint(NAL_DEBUG_FLASH, "Maximum read trials achieved\n");
  }
  // The window is copied out after success alone, so a failed read leaves Buffer untouched.
  if (status == NAL_SUCCESS)
    for (uint32_t i = 0; i < (Count + 3) / 4; i++) Buffer[i] = rd32(hw, kReadWindow + 4 * i);
  return status;
}

NAL_STATUS _NalIceSpiReadFlash32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value) {
  if (!Value || Offset % 4) return NAL_INVALID_PARAMETER;
  return _NalIceFlashCtrlRead(Handle, Offset, Value, 4);
}

// Reads the dword around the word and picks a half. For Offset 6 that is the dword at 4 shifted by
// 8 * 2 = 16 bits, its upper half. An odd Offset is refused, since such a word could straddle two
// dwords.
NAL_STATUS _NalIceSpiReadFlash16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Value) {
  if (!Value || Offset % 2) return NAL_INVALID_PARAMETER;
  uint32_t dword = 0;
  NAL_STATUS status = _NalIceFlashCtrlRead(Handle, Offset & ~3u, &dword, 4);
  if (!status) *Value = (uint16_t)(dword >> (8 * (Offset & 2)));
  return status;
}

// For Offset 7 the dword at 4 is read and shifted by 8 * 3 = 24 bits, which leaves its top byte.
NAL_STATUS _NalIceSpiReadFlash8(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t *Value) {
  if (!Value) return NAL_INVALID_PARAMETER;
  uint32_t dword = 0;
  NAL_STATUS status = _NalIceFlashCtrlRead(Handle, Offset & ~3u, &dword, 4);
  if (!status) *Value = (uint8_t)(dword >> (8 * (Offset & 3)));
  return status;
}

namespace {

// A byte offset from the start of a bank, like the two after it: 0x7E is word 0x3F.
constexpr uint32_t kWordChecksumByte = 0x7E;
constexpr uint32_t kWordVpdPointerByte = 0x5E;
constexpr uint32_t kWordAltPointerByte = 0x7C;
constexpr uint32_t kPointerAreaBytes = 1024;
constexpr uint16_t kChecksumBase = 0xBABA;
constexpr uint16_t kTlvPfaChecksum = 0x003F;
// A word offset, unlike the three byte offsets above: the pointer sits at byte 0x80.
constexpr uint32_t kWordPfaPointer = 0x40;
constexpr uint32_t kSrModuleBytes = 0x10000;

// Builds the word low byte first from single bytes, so p needs no alignment and the host's byte
// order does not matter.
uint16_t Word(const uint8_t *p) { return (uint16_t)(p[0] | (p[1] << 8)); }

// The piece of flash that holds a shadow-RAM bank's first word, whose
// signature makes the bank valid. Programmed after everything else, so that
// a write cut short never leaves a bank marked valid over partial contents
// (the flash then stays blank and can be programmed again).
bool HoldsBankSignature(uint32_t offset) { return offset == 0 || offset == kSrModuleBytes; }

// An unset pointer (all ones) names no area; one that is set must have its
// whole area inside the shadow RAM.
bool PointerAreaFits(uint16_t pointer, uint32_t sr_bytes) {
  // The pointer counts words. With 0x10000 bytes of shadow RAM the highest one that fits is
  // 0x7E00: 0xFC00 + 0x400 is exactly 0x10000.
  return pointer == 0xFFFF || 2u * pointer + kPointerAreaBytes <= sr_bytes;
}

}  // namespace

// Programs up to one 64-byte block under the same range rule as the read. The target must be
// erased already, because programming flash can only clear bits.
NAL_STATUS _NalIceFlashCtrlWrite(NAL_ADAPTER_HANDLE Handle, uint32_t Address, const uint32_t *Buffer, uint32_t Count) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw || !Buffer || Count == 0 || Count > kBlock || Count % 4 || (Address % kBlock) + Count > kBlock)
    return NAL_INVALID_PARAMETER;
  NalDebugPrint(NAL_DEBUG_FLASH, "Write flash: offset 0x%X, size %dB.\n", Address, Count);
  NAL_STATUS status = NAL_SUCCESS;
  for (int attempt = 1; attempt <= kAttempts; attempt++) {
    if (!WaitNotBusy(hw, 100)) {
      NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Write flash not started - flash is busy.\n");
      return NAL_RESOURCE_UNAVAILABLE;
    }
    wr32(hw, kCommand, kCmdWrite);
    wr32(hw, kAddress, Address);
    wr32(hw, kCount, Count);
    // The data must be in the window before the start. It is loaded again on every attempt,
    // together with the command, address and count.
    for (uint32_t i = 0; i < Count / 4; i++) wr32(hw, kWriteWindow + 4 * i, Buffer[i]);
    wr32(hw, kCtl, kStartWrite);
    if (!WaitNotBusy(hw, 50)) {
      NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Write flash failed - flash is busy. Index = %lu\n",
                    (unsigned long)Address);
      return NAL_FLASH_WRITE_FAILED;
    }
    uint32_t result = rd32(hw, kResult);
    // A size mismatch ends the write at once; the SPI error tested below is tried again.
    // Programming the same data a second time does no harm to bits that are already cleared.
    if (result & 0x40000000u) {
      NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Write flash failed - expected data size mismatch. Index = %lu\n",
                    (unsigned long)Address);
      return NAL_FLASH_WRITE_FAILED;
    }
    // Success leaves from inside the loop, so the return after it is reached when all four
    // attempts ended in an SPI error.
    if (!(result & 0x80000000u)) return NAL_SUCCESS;
    NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Write flash failed - error on SPI. Index = %lu\n", (unsigned long)Address);
    status = NAL_FLASH_WRITE_FAILED;
    if (attempt == kAttempts) NalDebugPrint(NAL_DEBUG_FLASH, "Maximum write trials achieved\n");
  }
  return status;
}

// Sector is a number, not an address: sector 16 begins at 0x10000. Its 4096 bytes are lost, so a
// caller that wants to keep some of them has to read them first.
NAL_STATUS _NalIceSpiEraseFlashSector(NAL_ADAPTER_HANDLE Handle, uint32_t Sector) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  NAL_STATUS status = NAL_SUCCESS;
  for (int attempt = 1; attempt <= kAttempts; attempt++) {
    uint32_t size = 0;
    status = _NalIceSpiGetFlashSize(Handle, &size);
    if (status) {
      NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Get flash size failed.\n");
      return status;
    }
    // The product is taken in 64 bits. In 32 bits sector 0x100000 would wrap to address 0, pass
    // this test and erase the start of the flash.
    if ((uint64_t)Sector * kSector >= size) {
      NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Offset out of flash size.\n");
      return NAL_INVALID_PARAMETER;
    }
    if (!WaitNotBusy(hw, 50)) {
      NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Flash is busy. Erase did not succeed.\n");
      return NAL_FLASH_ERASE_FAILED;
    }
    wr32(hw, kCommand, kCmdErase);
    wr32(hw, kAddress, Sector * kSector);
    wr32(hw, kCount, kEraseCount);
    wr32(hw, kCtl, kStartWrite);
    if (!WaitNotBusy(hw, 50)) {
      NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Flash is busy. Erase failed in the middle of operation (Offset: 0x%X).\n",
                    Sector * kSector);
      return NAL_FLASH_ERASE_FAILED;
    }
    if (!(rd32(hw, kResult) & 0x80000000u)) return NAL_SUCCESS;
    NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Erase flash sector failed, try one more time (Offset: 0x%X).\n",
                  Sector * kSector);
    status = NAL_FLASH_ERASE_FAILED;
    if (attempt == kAttempts) NalDebugPrint(NAL_DEBUG_FLASH, "Maximum erase trials achieved\n");
  }
  return status;
}

// *Size is the room in Buffer on entry, at least 4096, and becomes 4096 on success. After a failed
// block the earlier ones are already in Buffer.
NAL_STATUS _NalIceSpiReadFlashSector(NAL_ADAPTER_HANDLE Handle, uint32_t Sector, uint8_t *Buffer, uint32_t *Size) {
  if (!Buffer || !Size || *Size == 0) {
    NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Invalid argument\n");
    return NAL_INVALID_PARAMETER;
  }
  if (*Size < kSector) {
    NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: buf too small\n");
    return NAL_FLASH_READ_FAILED;
  }
  // Whole dwords of one block at a time: the same bytes the byte reads give.
  for (uint32_t at = 0; at < kSector; at += kBlock) {
    uint32_t dwords[kBlock / 4];
    NAL_STATUS status = _NalIceFlashCtrlRead(Handle, Sector * kSector + at, dwords, kBlock);
    if (status) {
      NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: flash read failed");
      return status;
    }
    // Takes the bytes out low byte first: byte 5 comes from dword 1, shifted by 8.
    for (uint32_t i = 0; i < kBlock; i++) Buffer[at + i] = (uint8_t)(dwords[i / 4] >> (8 * (i % 4)));
  }
  *Size = kSector;
  return NAL_SUCCESS;
}

// Erases and then programs the whole sector, so Buffer must hold all 4096 bytes, including those
// that are not meant to change. A failure after the erase leaves the rest of the sector erased.
NAL_STATUS _NalIceSpiWriteFlashSector(NAL_ADAPTER_HANDLE Handle, uint32_t Sector, const uint8_t *Buffer,
                                      uint32_t Size) {
  if (!Buffer || Size < kSector) {
    NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: InvalidParameter\n");
    return NAL_INVALID_PARAMETER;
  }
  NAL_STATUS status = _NalIceSpiEraseFlashSector(Handle, Sector);
  if (status) {
    NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: failed to erase sector: 0x%X\n", Sector);
    return status;
  }
  // True for sectors 0 and 16, where a bank begins.
  const bool signature_last = HoldsBankSignature(Sector * kSector);
  for (uint32_t n = 0; n < kSector / kBlock; n++) {
    // In those sectors the blocks go from 64 up to 4032, and the last step, n = 63, wraps to 4096
    // % 4096 = 0, so the signature's block is programmed last. Other sectors go straight from 0 to
    // 4032.
    const uint32_t at = signature_last ? ((n + 1) * kBlock) % kSector : n * kBlock;
    uint32_t dwords[kBlock / 4];
    memcpy(dwords, Buffer + at, kBlock);
    status = _NalIceFlashCtrlWrite(Handle, Sector * kSector + at, dwords, kBlock);
    if (status) {
      NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: failed to write sector: 0x%X, byte: 0x%X\n", Sector, at);
      return status;
    }
  }
  return NAL_SUCCESS;
}

// Returns the size stored in FlashInfo. With debug firmware running, the first call that can
// discover the real size stores it and maps the flash again at that length.
NAL_STATUS _NalIceSpiGetFlashSize(NAL_ADAPTER_HANDLE Handle, uint32_t *Size) {
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw || !Size) return NAL_INVALID_PARAMETER;
  // The flag is set when a nonzero size was found. Until then later calls try again and hand out
  // the stored size.
  if (hw->fw_debug_mode && !hw->debug_flash_size_known) {
    uint32_t size = 0;
    if (_NalIceDiscoverFlashSize(Handle, &size) == NAL_SUCCESS && size) {
      hw->debug_flash_size_known = 1;
      // Kept because the old mapping has to be released with the length it was made with, and
      // FlashSize is overwritten on the next line.
      const uint32_t old_size = adapter->FlashInfo.FlashSize;
      adapter->FlashInfo.FlashSize = size;
      NalDebugPrint(NAL_DEBUG_FLASH, "Flash size updated to: 0x%X (debug mode ON).\n", size);
      if (adapter->FlashInfo.MappedAddress) {
        NalUnmapAddress((void *)(uintptr_t)adapter->FlashInfo.MappedAddress, adapter->FlashInfo.PhysicalAddress,
                        old_size);
        void *va = nullptr;
        uint32_t mapped = size;
        // The old mapping is already gone here. If the window does not cover the new size or
        // mapping fails, the address is set to 0, so that nobody goes on using the released one.
        if (_NalFlashWindowCovered(adapter, size) &&
            NalMapPhysicalAddress(&va, adapter->FlashInfo.PhysicalAddress, &mapped) == NAL_SUCCESS) {
          adapter->FlashInfo.MappedAddress = (uint64_t)(uintptr_t)va;
          NalDebugPrint(NAL_DEBUG_FLASH, "%s: Flash was re-mapped.\n", "_NalIceSpiGetFlashSize");
        } else {
          adapter->FlashInfo.MappedAddress = 0;
        }
      }
    }
  }
  *Size = adapter->FlashInfo.FlashSize;
  NalDebugPrint(NAL_DEBUG_FLASH, "Usable flash size: 0x%X\n", *Size);
  return NAL_SUCCESS;
}

// Ownership is taken before the size is asked for and given back on success and failure alike;
// took carries over to the release what the take reported. The loop stops at the first sector that
// fails.
NAL_STATUS _NalIceSpiEraseFlashImage(NAL_ADAPTER_HANDLE Handle) {
  bool took = false;
  NAL_STATUS status = _NalIceTakeNvmOwnership(Handle, 1, &took);
  if (status) return status;
  uint32_t size = 0;
  status = _NalIceSlotGetFlashSize(Handle, &size);
  if (status) {
    NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Get flash size failed.\n");
  } else {
    NalDebugPrint(NAL_DEBUG_FLASH, "Flash erase started.\n");
    for (uint32_t sector = 0; !status && sector < size / kSector; sector++)
      status = _NalIceSpiEraseFlashSector(Handle, sector);
    NalDebugPrint(NAL_DEBUG_FLASH, "Flash erase done.\n");
  }
  _NalIceGiveNvmBack(Handle, &took);
  return status;
}

// Flags of 0 mean that the flash is erased first and that MAC addresses are carried over if it
// already holds an image.
NAL_STATUS _NalIceSpiWriteFlashImage(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t Size,
                                     NAL_PROGRESS_CALLBACK Progress) {
  return _NalIceSpiWriteFlashImageEx(Handle, Image, Size, 0, Progress);
}

// The bank search is handed the controller's 16-bit read, so it looks at the flash through these
// registers.
NAL_STATUS _NalIceSpiGetShadowRamValidBankOffset(NAL_ADAPTER_HANDLE Handle, uint32_t *Offset) {
  return _NalReadValidShadowRamBank(Handle, _NalIceSpiReadFlash16, NAL_FLASH_READ_FAILED, _NalIceVpdWriteWords, Offset);
}

namespace {

// The shadow RAM's size in bytes. A blank flash never had it sized by the
// firmware: the flash status register tells.
uint32_t ShadowRamBytes(NAL_ADAPTER_HANDLE Handle, const ice_hw *hw) {
  uint32_t words = 0;
  NalGetEepromSize(Handle, &words);
  // The EEPROM size comes in words and is doubled: 0x8000 words are 0x10000 bytes. If it is zero,
  // the size kept in hw is used.
  uint32_t sr_bytes = words ? 2 * words : hw->sr_size_bytes;
  // A missing size, or one larger than the 64 KiB distance between the two banks, becomes 64 KiB,
  // so a walk over one bank does not run into the next.
  if (sr_bytes == 0 || sr_bytes > kSrModuleBytes) sr_bytes = kSrModuleBytes;
  return sr_bytes;
}

}  // namespace

// Offset and Count are in words, relative to the valid bank. If a later block fails, the words of
// the earlier ones are already in Buffer.
NAL_STATUS _NalIceSpiReadCommittedShadowRam(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Count,
                                            uint16_t *Buffer) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw || !Buffer || Count == 0) return NAL_INVALID_PARAMETER;
  const uint32_t words = ShadowRamBytes(Handle, hw) / 2;
  // Written as a subtraction because Offset + Count could wrap; the first test keeps words -
  // Offset from wrapping.
  if (Offset >= words || Count > words - Offset) return NAL_INVALID_PARAMETER;
  uint32_t bank = 0;
  NAL_STATUS status = _NalIceSpiGetShadowRamValidBankOffset(Handle, &bank);
  if (status) {
    NalDebugPrint(NAL_DEBUG_FLASH, "Failed to get Shadow RAM pointer\n");
    return _NalNameShadowRamBankFailure(Handle, _NalIceSpiReadFlash16, status);
  }
  // Starts at the 64-byte block that contains the first word. For Offset 0x3F and Count 2, bytes
  // 0x7E to 0x81, the blocks at 0x40 and 0x80 are read.
  for (uint32_t at = 2 * Offset & ~(kBlock - 1); at < 2 * (Offset + Count); at += kBlock) {
    uint32_t dwords[kBlock / 4];
    status = _NalIceFlashCtrlRead(Handle, bank + at, dwords, kBlock);
    if (status) {
      NalDebugPrint(NAL_DEBUG_FLASH, "Failed to read flash at offset: %x\n", bank + at);
      return status;
    }
    for (uint32_t i = 0; i < kBlock; i += 2) {
      const uint32_t word = (at + i) / 2;
      // A block usually brings in neighbours that were not asked for. In the example, word 0x3F is
      // kept from the first block and word 0x40 from the second.
      if (word >= Offset && word < Offset + Count) Buffer[word - Offset] = (uint16_t)(dwords[i / 4] >> (8 * (i % 4)));
    }
  }
  return NAL_SUCCESS;
}

// Yields the word that brings the 16-bit sum of the counted words to 0xBABA. Left out are the
// checksum word itself and the two 1024-byte areas that the VPD and ALT pointers name. Nothing is
// written; _NalIceSpiUpdateChecksum stores the result.
NAL_STATUS _NalIceSpiCalculateChecksum(NAL_ADAPTER_HANDLE Handle, uint16_t *Checksum) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw || !Checksum) return NAL_INVALID_PARAMETER;
  const uint32_t sr_bytes = ShadowRamBytes(Handle, hw);
  uint32_t bank = 0;
  if (_NalIceSpiGetShadowRamValidBankOffset(Handle, &bank)) {
    NalDebugPrint(NAL_DEBUG_FLASH, "Failed to get Shadow RAM pointer\n");
    return NAL_FLASH_READ_FAILED;
  }
  uint16_t vpd = 0, alt = 0;
  if (_NalIceSpiReadFlash16(Handle, bank + kWordVpdPointerByte, &vpd)) {
    NalDebugPrint(NAL_DEBUG_FLASH, "Failed to get VPD pointer\n");
    return NAL_FLASH_READ_FAILED;
  }
  if (_NalIceSpiReadFlash16(Handle, bank + kWordAltPointerByte, &alt)) {
    NalDebugPrint(NAL_DEBUG_FLASH, "Failed to get PCIe ALT Auto-Load pointer\n");
    return NAL_FLASH_READ_FAILED;
  }
  // Checked before summing, because an area that ran past the shadow RAM would be left out just in
  // part and the result would be meaningless.
  if (!PointerAreaFits(vpd, sr_bytes) || !PointerAreaFits(alt, sr_bytes)) return NAL_SHADOW_RAM_POINTERS_CORRUPTED;
  // The sum wraps at 16 bits on purpose. A sum of 0xC000 gives the checksum 0xFABA, and the two
  // add up to 0x1BABA, which is 0xBABA in 16 bits.
  uint16_t sum = 0;
  for (uint32_t at = 0; at < sr_bytes; at += kBlock) {
    uint32_t dwords[kBlock / 4];
    if (_NalIceFlashCtrlRead(Handle, bank + at, dwords, kBlock)) {
      NalDebugPrint(NAL_DEBUG_FLASH, "Failed to read flash at offset: %x\n", bank + at);
      return NAL_FLASH_READ_FAILED;
    }
    for (uint32_t i = 0; i < kBlock; i += 2) {
      const uint32_t byte = at + i;
      // Leaving this word out means the result does not depend on the checksum stored before.
      if (byte == kWordChecksumByte) continue;
      // The pointer counts words, so it is doubled. An unset one gives 0x1FFFE, past the largest
      // shadow RAM, and leaves nothing out. Where the two areas overlap, a word is still skipped
      // just once.
      if (byte >= 2u * vpd && byte < 2u * vpd + kPointerAreaBytes) continue;
      if (byte >= 2u * alt && byte < 2u * alt + kPointerAreaBytes) continue;
      sum = (uint16_t)(sum + (uint16_t)(dwords[i / 4] >> (8 * (i % 4))));
    }
  }
  *Checksum = (uint16_t)(kChecksumBase - sum);
  return NAL_SUCCESS;
}

// Calculates the checksum from flash and replaces its two bytes by rewriting the sector around
// them. It has to run after the other shadow-RAM changes, since those alter the sum.
NAL_STATUS _NalIceSpiUpdateChecksum(NAL_ADAPTER_HANDLE Handle) {
  uint32_t bank = 0;
  if (_NalIceSpiGetShadowRamValidBankOffset(Handle, &bank)) {
    NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Failed to get ShadowRam pointer\n");
    return NAL_FLASH_READ_FAILED;
  }
  uint16_t checksum = 0;
  NAL_STATUS status = _NalIceSpiCalculateChecksum(Handle, &checksum);
  if (status) {
    NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Failed calculate checksum\n");
    return status;
  }
  uint8_t *sector = (uint8_t *)NAL_ALLOC(kSector);
  if (!sector) return NAL_NOT_ENOUGH_SPACE;
  // With the bank at 0x10000 this is 0x1007E: sector 16, byte 0x7E. The sector also holds the
  // bank's signature, which _NalIceSpiWriteFlashSector programs last.
  const uint32_t at = bank + kWordChecksumByte;
  uint32_t size = kSector;
  status = _NalIceSpiReadFlashSector(Handle, at / kSector, sector, &size);
  if (status) {
    NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Failed to read flash sector\n");
  } else {
    // Low byte first, the order in which _NalIceSpiReadFlash16 puts a word together.
    sector[at % kSector] = (uint8_t)checksum;
    sector[at % kSector + 1] = (uint8_t)(checksum >> 8);
    status = _NalIceSpiWriteFlashSector(Handle, at / kSector, sector, kSector);
    if (status) NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Failed to write new checksum\n");
  }
  NAL_FREE(sector);
  return status;
}

// Types 1 and 8 are refused before anything is looked up. The checksum is not updated here, so a
// change to a counted word needs _NalIceSpiUpdateChecksum afterwards.
NAL_STATUS _NalIceSpiWriteMacAddressByIndex(NAL_ADAPTER_HANDLE Handle, uint32_t Type, const uint8_t *MacAddress,
                                            uint32_t Index) {
  NalDebugPrint(NAL_DEBUG_ENTRY, "Entering %s (MAC Address type: %d)\n", "_NalIceSpiWriteMacAddressByIndex", Type);
  if (!MacAddress || Type == 1 || Type == 8) return NAL_INVALID_PARAMETER;
  uint32_t offset = 0;
  NAL_STATUS status = _NalIceGetMacAddressOffset(Handle, Type, Index, &offset, nullptr, nullptr, 0);
  if (status) {
    NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Failed to get MAC address offset\n");
    return status;
  }
  uint8_t *sector = (uint8_t *)NAL_ALLOC(kSector);
  if (!sector) return NAL_NOT_ENOUGH_SPACE;
  // The six bytes lie one after the other, as the address's reads see them.
  uint32_t loaded = UINT32_MAX;
  // Keeps one sector in memory and writes it when the address leaves it, so the usual case costs
  // one read and one erase. From byte 0x1FFC on, four bytes go to sector 1 and two to sector 2. If
  // the second sector fails, the first has already been changed.
  for (uint32_t i = 0; i < 6 && !status; i++) {
    const uint32_t address = 2 * offset + i;
    // loaded starts at a number no sector has, so the first byte brings its sector in.
    if (address / kSector != loaded) {
      uint32_t size = kSector;
      status = _NalIceSpiReadFlashSector(Handle, address / kSector, sector, &size);
      if (status) {
        NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Failed to read Flash sector\n");
        break;
      }
      loaded = address / kSector;
    }
    sector[address % kSector] = MacAddress[i];
    // True for the last byte and for a byte at the end of its sector: address 0x1FFF + 1 belongs
    // to sector 2 while sector 1 is loaded.
    const bool sector_ends = i == 5 || (address + 1) / kSector != loaded;
    if (sector_ends) {
      status = _NalIceSpiWriteFlashSector(Handle, loaded, sector, kSector);
      if (status) NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Failed to replace Flash sector\n");
    }
  }
  NAL_FREE(sector);
  return status;
}

// Recalculates the checksum kept inside the PFA of an image in memory. This is a different one
// from the shadow RAM's word 0x3F, though it uses the same 0xBABA base. The two checksum bytes are
// changed in Image itself, after all checks have passed.
NAL_STATUS _NalIceUpdateChecksumInBuffer(NAL_ADAPTER_HANDLE Handle, uint8_t *Image, uint32_t ImageSize) {
  uint8_t *sr = nullptr;
  uint32_t sr_size = 0;
  // The module must be at least 130 bytes long, so that word 0x40, the pointer, can be read from
  // it.
  if (_NalIceGetModuleFromComboImage(Handle, 0, Image, ImageSize, &sr, &sr_size) ||
      sr_size < 2 * (kWordPfaPointer + 1)) {
    NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Failed to get active ShadowRam\n");
    return NAL_FLASH_BAD_IMAGE;
  }
  const uint16_t pointer = Word(sr + 2 * kWordPfaPointer);
  // Zero and the two all-ones forms, 15 and 16 bits wide, count as not set.
  if (pointer == 0 || pointer == 0x7FFF || pointer == 0xFFFF) {
    NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: PFA pointer is not set\n");
    return NAL_EEPROM_BAD_IMAGE;
  }
  if (2u * pointer + 2 > sr_size) {
    NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Failed to get PFA size\n");
    return NAL_EEPROM_BAD_IMAGE;
  }
  // The first word at the pointer is the length in words. It counts from the pointer, so the
  // length word belongs to the copy and to the sum.
  const uint16_t length = Word(sr + 2u * pointer);
  // Pointer and length come from the image, so the end of the area is checked against the module
  // before anything is copied.
  if (length == 0 || length == 0xFFFF || 2u * ((uint32_t)pointer + length) > sr_size) {
    NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Failed to read PFA module\n");
    return NAL_EEPROM_BAD_IMAGE;
  }
  uint16_t *pfa = (uint16_t *)NAL_ALLOC(2u * length);
  if (!pfa) return NAL_NOT_ENOUGH_SPACE;
  for (uint32_t i = 0; i < length; i++) pfa[i] = Word(sr + 2u * (pointer + i));
  uint32_t index = 0;
  // index counts words from the start of the PFA. The word it names is left out of the sum below
  // and then receives the result.
  NAL_STATUS status = _NalIceFindPfaSubmoduleOffsetInBuffer(Handle, kTlvPfaChecksum, pfa, length, &index);
  if (status) {
    NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Failed to get Checksum offset\n");
  } else {
    uint16_t sum = 0;
    for (uint32_t i = 0; i < length; i++)
      if (i != index) sum = (uint16_t)(sum + pfa[i]);
    const uint16_t checksum = (uint16_t)(kChecksumBase - sum);
    // Goes to the image, not to the word copy, which was needed just for the search and the sum.
    sr[2u * (pointer + index)] = (uint8_t)checksum;
    sr[2u * (pointer + index) + 1] = (uint8_t)(checksum >> 8);
    NalDebugPrint(NAL_DEBUG_FLASH, "Calculated checksum 0x%X \n", checksum);
  }
  NAL_FREE(pfa);
  return status;
}

namespace {

// One 64-byte piece of an image; a short last piece is padded with erased
// bytes, which program nothing, and a piece that is all erased is skipped.
NAL_STATUS WriteImagePiece(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t Size, uint32_t Offset) {
  uint32_t dwords[kBlock / 4];
  // Offset must be below Size. With Size 100 and Offset 64 the piece is 36 bytes, and the other 28
  // stay 0xFF.
  const uint32_t piece = Size - Offset < kBlock ? Size - Offset : kBlock;
  memset(dwords, 0xFF, sizeof(dwords));
  memcpy(dwords, Image + Offset, piece);
  bool erased = true;
  for (uint32_t i = 0; i < kBlock / 4; i++) erased = erased && dwords[i] == 0xFFFFFFFFu;
  if (erased) return NAL_SUCCESS;
  // A full block is written every time, so Offset must be a multiple of 64; otherwise the range
  // would cross a block and be refused.
  NAL_STATUS status = _NalIceFlashCtrlWrite(Handle, Offset, dwords, kBlock);
  if (status)
    NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Flash write failed on offset 0x%X (Status: 0x%X).\n", Offset, status);
  return status;
}

}  // namespace

// Bit 0 of Flags leaves out the erase, so the caller must have erased the flash already; bit 1
// leaves out carrying over the MAC addresses. The arguments and the fit are checked before
// ownership is taken, so those returns have nothing to give back.
NAL_STATUS _NalIceSpiWriteFlashImageEx(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t Size, uint32_t Flags,
                                       NAL_PROGRESS_CALLBACK Progress) {
  if (!Image || Size == 0) return NAL_INVALID_PARAMETER;
  uint32_t flash_size = 0;
  NAL_STATUS status = _NalIceSlotGetFlashSize(Handle, &flash_size);
  if (status) return status;
  // The image must fit the flash; nothing past the flash is written.
  if (Size > flash_size) return NAL_FLASH_TOO_SMALL;
  bool took = false;
  status = _NalIceTakeNvmOwnership(Handle, 1, &took);
  if (status) return status;
  // Starts nonzero, so the PHY is taken just when the status call really reports 0.
  uint8_t fw_status = 1;
  bool phy_taken = false;
  if (NAL_ICE_SLOT_CALL(Handle, NalGetFirmwareStatus, &fw_status)) {
    NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Cannot read FW status\n");
    _NalIceGiveNvmBack(Handle, &took);
    return NAL_HARDWARE_FAILURE;
  }
  if (fw_status == 0) {
    // The running firmware must keep off the PHY while the flash changes under it.
    NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
    // An adapter without this function goes on without the PHY. phy_taken then stays false and the
    // release at the end is skipped as well.
    if (adapter->Functions.NalAcquirePhyInterfaceOwnership) {
      status = adapter->Functions.NalAcquirePhyInterfaceOwnership(Handle);
      if (status) {
        NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Cannot read FW status\n");
        _NalIceGiveNvmBack(Handle, &took);
        return status;
      }
      phy_taken = true;
    }
  }

  uint8_t *copy = nullptr;
  const uint8_t *source = Image;
  // Whether the flash holds an image already: its first ten bytes not all erased.
  uint32_t head[3] = {};
  // Three dwords give 12 bytes, of which ten are looked at. A failed read sets status, which skips
  // every later step down to the clean-up.
  for (uint32_t i = 0; !status && i < 3; i++) status = _NalIceSpiReadFlash32(Handle, 4 * i, &head[i]);
  // One byte other than 0xFF is enough to clear a bit here, so a value below 0xFF means that
  // something is programmed.
  uint8_t all = 0xFF;
  for (uint32_t i = 0; i < 10; i++) all &= (uint8_t)(head[i / 4] >> (8 * (i % 4)));
  if (!status && all < 0xFF && !(Flags & 2)) {
    NalDebugPrint(NAL_DEBUG_FLASH, "Valid image found in flash - preserve MAC addresses\n");
    copy = (uint8_t *)NAL_ALLOC(Size);
    uint8_t *sr = nullptr;
    uint32_t sr_size = 0;
    if (!copy) {
      status = NAL_NOT_ENOUGH_SPACE;
    } else {
      // The caller's image is const and stays as it is. From here on the copy is patched and
      // source points to it.
      memcpy(copy, Image, Size);
      source = copy;
      if (_NalIceGetModuleFromComboImage(Handle, 0, copy, Size, &sr, &sr_size)) {
        NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Problem getting SR module pointer\n");
        status = NAL_FLASH_BAD_IMAGE;
      }
    }
    if (!status) {
      uint16_t *words = (uint16_t *)NAL_ALLOC(sr_size);
      if (!words) status = NAL_NOT_ENOUGH_SPACE;
      // The MAC-address merge works on words, so the module is unpacked here and packed again
      // below. sr points into the copy, so packing updates what will be written.
      for (uint32_t i = 0; words && i < sr_size / 2; i++) words[i] = Word(sr + 2 * i);
      if (!status && _NalIceWriteMacAddressToImage(Handle, words, sr_size / 2)) {
        NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Can not update image to write");
        status = NAL_EEPROM_PRESERVATION_FAILED;
      }
      for (uint32_t i = 0; !status && i < sr_size / 2; i++) {
        sr[2 * i] = (uint8_t)words[i];
        sr[2 * i + 1] = (uint8_t)(words[i] >> 8);
      }
      if (words) NAL_FREE(words);
    }
    // Has to follow the merge, because new MAC addresses change words that the checksum may cover.
    if (!status && _NalIceUpdateChecksumInBuffer(Handle, copy, Size)) {
      NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Can not update checksum in image");
      status = NAL_FLASH_BAD_IMAGE;
    }
  }
  // The erase waits until the image is fully prepared, so a bad image, a failed merge or a lack of
  // memory leaves the old contents in the flash.
  if (!status && !(Flags & 1)) {
    status = NalEraseFlashImage(Handle);
    if (status) NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Flash erase failed\n");
  }
  if (!status) {
    NalDebugPrint(NAL_DEBUG_FLASH, "Flash write started.\n");
    for (uint32_t offset = 0; !status && offset < Size; offset += kBlock) {
      if (!HoldsBankSignature(offset)) status = WriteImagePiece(Handle, source, Size, offset);
      // Offsets go up by 64, and the first multiple of 64 that 10000 divides is 40000, so there is
      // a report at 0 and then every 40000 bytes. For a Size of 1000000 the second one says 4.
      if (Progress && offset % 10000 == 0) Progress((uint32_t)((uint64_t)offset * 100 / Size));
    }
    // Offset 0x10000 is reached when the image is longer than that. After an earlier error neither
    // block is programmed.
    for (uint32_t offset = 0; !status && offset <= kSrModuleBytes && offset < Size; offset += kSrModuleBytes)
      status = WriteImagePiece(Handle, source, Size, offset);
    if (!status) {
      if (Progress) Progress(100);
      NalDebugPrint(NAL_DEBUG_FLASH, "Flash write done.\n");
    }
  }
  // Failures after the PHY step come through here too. The PHY is released before the NVM, the
  // reverse of the order in which they were taken.
  if (copy) NAL_FREE(copy);
  if (phy_taken) _NalHandleToStructurePointer(Handle)->Functions.NalReleasePhyInterfaceOwnership(Handle);
  _NalIceGiveNvmBack(Handle, &took);
  return status;
}
