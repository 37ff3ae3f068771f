// A blank NVM (no firmware keeps a shadow RAM): the valid shadow-RAM bank in
// the flash, section pointers, and the checksum word rewritten in its flash
// sector.
#include <string.h>

#include "adapters/module5/i40e_i.h"
#include "adapters/module5/i40e_osdep.h"
#include "src/efi2/nalos.h"
#include "src/nalflash.h"

namespace {

constexpr uint32_t kSecondBank = 0x10000;
constexpr uint32_t kBankBytes = 0x10000;
constexpr uint32_t kChecksumByte = 126;
constexpr uint32_t kSectionBytes = 1024;
constexpr uint32_t kVpdModule = 9;
constexpr uint32_t kPcieAltModule = 18;
constexpr uint16_t kSectorPointerFlag = 0x8000;
constexpr uint32_t kSectorShift = 12;

// NAL module number to the bank's pointer word.
constexpr uint16_t kSectionPointerWords[] = {0x06, 0x0A, 0x0D, 0x37, 0x28, 0x27, 0x16, 0x30, 0x31, 0x2F, 0x17, 0x08,
                                             0x38, 0x3C, 0x3B, 0x4A, 0x48, 0x07, 0x3E, 0x03, 0x04, 0x09, 0x0E, 0x0F,
                                             0x46, 0x05, 0x0B, 0x40, 0x42, 0x44, 0x4B, 0x4D, 0x49, 0x4E};

// A bank is valid when bits 7-6 of its word 0 read 01.
bool BankValid(uint16_t word0) { return ((word0 >> 6) & 3) == 1; }

}  // namespace

NAL_STATUS _NalI40eGetShadowRamBankOffset(NAL_ADAPTER_HANDLE Handle, uint32_t *Offset) {
  if (!Offset) {
    NalDebugPrint(0x80000, "ERROR: Invalid parameter\n");
    return NAL_INVALID_PARAMETER;
  }
  uint16_t first = 0, second = 0;
  NAL_STATUS status = NalReadFlash16(Handle, 0, &first);
  if (status) {
    NalDebugPrint(0x80000, "ERROR: Flash read failed\n");
    return status;
  }
  status = NalReadFlash16(Handle, kSecondBank, &second);
  if (status) {
    NalDebugPrint(0x80000, "ERROR: flash read failed\n");
    return status;
  }
  bool a = BankValid(first), b = BankValid(second);
  if (a != b) {
    *Offset = a ? 0 : kSecondBank;
    return NAL_SUCCESS;
  }
  NalDebugPrint(0x80000, "ERROR: both banks marked %s\n", a ? "valid" : "not valid");
  return NAL_FLASH_BAD_INDEX;
}

NAL_STATUS _NalI40eBlankFlashGetSectionPointer(NAL_ADAPTER_HANDLE Handle, uint32_t Module, uint32_t *FlashOffset) {
  static const char kWho[] = "_NalI40eBlankFlashGetSectionPointer";
  if (!FlashOffset) {
    NalDebugPrint(0x80000, "%s: invalid parameter\n", kWho);
    return NAL_INVALID_PARAMETER;
  }
  uint32_t bank = 0;
  NAL_STATUS status = _NalI40eGetShadowRamBankOffset(Handle, &bank);
  if (status) {
    NalDebugPrint(0x80000, "%s: failed to get Shadow RAM pointer\n", kWho);
    return status;
  }
  if (Module >= sizeof(kSectionPointerWords) / sizeof(kSectionPointerWords[0])) {
    NalDebugPrint(0x80000, "%s: failed to get Auto Generated Pointers module pointer\n", kWho);
    return NAL_INVALID_PARAMETER;
  }
  uint16_t pointer = 0;
  status = NalReadFlash16(Handle, bank + 2u * kSectionPointerWords[Module], &pointer);
  if (status) {
    NalDebugPrint(0x80000, "%s: flash read failed\n", kWho);
    return status;
  }
  if (pointer & kSectorPointerFlag)
    *FlashOffset = (uint32_t)(pointer & 0x7FFF) << kSectorShift;
  else
    *FlashOffset = bank + 2u * pointer;
  return NAL_SUCCESS;
}

NAL_STATUS _NalI40eBlankFlashCalculateChecksum(NAL_ADAPTER_HANDLE Handle, uint16_t *Checksum) {
  NalDebugPrint(0x10000, "Entering %s\n", "_NalI40eBlankFlashCalculateChecksum");
  if (!Checksum) return NAL_INVALID_PARAMETER;
  uint32_t bank = 0, vpd = 0, alt = 0;
  NAL_STATUS status = _NalI40eGetShadowRamBankOffset(Handle, &bank);
  if (status) {
    NalDebugPrint(0x80000, "Failed to get Shadow RAM pointer\n");
    return status;
  }
  status = _NalI40eBlankFlashGetSectionPointer(Handle, kVpdModule, &vpd);
  if (status) {
    NalDebugPrint(0x80000, "Failed to get VPD pointer\n");
    return status;
  }
  status = _NalI40eBlankFlashGetSectionPointer(Handle, kPcieAltModule, &alt);
  if (status) {
    NalDebugPrint(0x80000, "Failed to get PCIe ALT Auto-Load pointer\n");
    return status;
  }
  uint16_t sum = 0;
  for (uint32_t offset = bank; offset < bank + kBankBytes; offset += 2) {
    if (offset == bank + kChecksumByte) continue;
    if (offset == vpd || offset == alt) {
      offset += kSectionBytes - 2;
      continue;
    }
    uint16_t word = 0;
    status = NalReadFlash16(Handle, offset, &word);
    if (status) {
      NalDebugPrint(0x80000, "Failed to read flash at offset: %x\n", offset);
      break;
    }
    sum = (uint16_t)(sum + word);
  }
  *Checksum = (uint16_t)(0xBABA - sum);
  return status;
}

NAL_STATUS _NalI40eBlankFlashUpdateChecksum(NAL_ADAPTER_HANDLE Handle) {
  NalDebugPrint(0x10000, "Entering %s\n", "_NalI40eBlankFlashUpdateChecksum");
  uint32_t bank = 0;
  NAL_STATUS status = _NalI40eGetShadowRamBankOffset(Handle, &bank);
  if (status) {
    NalDebugPrint(0x80000, "ERROR: Failed to get ShadowRam pointer\n");
    return status;
  }
  uint16_t checksum = 0;
  status = _NalI40eBlankFlashCalculateChecksum(Handle, &checksum);
  if (status) {
    NalDebugPrint(0x80000, "ERROR: Failed calculate checksum\n");
    return status;
  }
  uint8_t *sector = (uint8_t *)NAL_ALLOC(NAL_I40E_FLASH_SECTOR_SIZE);
  uint8_t *check = (uint8_t *)NAL_ALLOC(NAL_I40E_FLASH_SECTOR_SIZE);
  if (!sector || !check) {
    if (sector) NAL_FREE(sector);
    if (check) NAL_FREE(check);
    return NAL_RESOURCE_ALLOCATION_FAILED;
  }
  uint32_t at = bank + kChecksumByte;
  uint32_t index = at / NAL_I40E_FLASH_SECTOR_SIZE;
  uint32_t size = NAL_I40E_FLASH_SECTOR_SIZE;
  status = _NalI40eReadFlashSector(Handle, index, sector, &size);
  if (status) {
    NalDebugPrint(0x80000, "ERROR: Failed to read flash sector\n");
  } else {
    sector[at % NAL_I40E_FLASH_SECTOR_SIZE] = (uint8_t)checksum;
    sector[at % NAL_I40E_FLASH_SECTOR_SIZE + 1] = (uint8_t)(checksum >> 8);
    status = _NalI40eWriteFlashSector(Handle, index, sector, NAL_I40E_FLASH_SECTOR_SIZE);
    if (status) NalDebugPrint(0x80000, "ERROR: Failed to write new checksum\n");
  }
  if (status == NAL_SUCCESS) {
    // The sector was erased and programmed again: it must read back as
    // written, or the bank (and its checksum) is no longer what we claim.
    size = NAL_I40E_FLASH_SECTOR_SIZE;
    status = _NalI40eReadFlashSector(Handle, index, check, &size);
    if (status == NAL_SUCCESS && memcmp(sector, check, NAL_I40E_FLASH_SECTOR_SIZE) != 0)
      status = NAL_FLASH_WRITE_FAILED;
    if (status) NalDebugPrint(0x80000, "ERROR: Failed to write new checksum\n");
  }
  NAL_FREE(sector);
  NAL_FREE(check);
  return status;
}
