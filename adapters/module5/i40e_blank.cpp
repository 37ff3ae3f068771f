// A blank NVM (no firmware keeps a shadow RAM): the valid shadow-RAM bank in
// the flash, section pointers, and the checksum word rewritten in its flash
// sector.
#include <string.h>

#include "adapters/module5/i40e_i.h"
#include "adapters/module5/i40e_image.h"
#include "adapters/module5/i40e_nvm.h"
#include "adapters/module5/i40e_osdep.h"
#include "src/efi2/nalos.h"
#include "src/flash/nalflash.h"
#include "src/nalshadowram.h"

namespace {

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

constexpr uint32_t kBankWords = kBankBytes / 2;
constexpr uint32_t kChecksumWord = kChecksumByte / 2;
constexpr uint16_t kVpdPointerWord = 0x2F;
constexpr uint16_t kCapabilityPointerWord = 0x08;
constexpr uint32_t kCapabilityDistance = 0xE7;
constexpr uint32_t kVpdAreaWords = 97;
constexpr uint16_t kNoPointer = 0xFFFF;

// The bank-relative word index a section pointer of the bank names, or
// kBankWords when the section lies outside the bank.
uint32_t SectionWord(uint16_t pointer, uint32_t bank) {
  if (!(pointer & kSectorPointerFlag)) return pointer;
  uint32_t at = (uint32_t)(pointer & 0x7FFF) << kSectorShift;
  return at >= bank && at < bank + kBankBytes ? (at - bank) / 2 : kBankWords;
}

// What a VPD write changes in a bank, found through the bank's own pointers:
// the area word 0x2F names, word 0x2F itself, the capability word the word
// 0x08 points near, and the checksum word.
void VpdWriteWords(const uint16_t *Bank, uint32_t BankOffset, NAL_SHADOW_RAM_WRITE_WORDS *Words) {
  Words->AreaFirst = SectionWord(Bank[kVpdPointerWord], BankOffset);
  Words->AreaWords = kVpdAreaWords;
  Words->WordCount = 0;
  Words->Words[Words->WordCount++] = kVpdPointerWord;
  Words->Words[Words->WordCount++] = kChecksumWord;
  const uint16_t capability = Bank[kCapabilityPointerWord];
  if (capability != kNoPointer) Words->Words[Words->WordCount++] = capability + kCapabilityDistance;
}

}  // namespace

NAL_STATUS _NalI40eGetShadowRamBankOffset(NAL_ADAPTER_HANDLE Handle, uint32_t *Offset) {
  return _NalReadValidShadowRamBank(Handle, NalReadFlash16, NAL_SUCCESS, VpdWriteWords, Offset);
}

// The committed copy on a blank NVM is the bank the controller loads, read
// from the flash itself: the words written through the shadow-RAM registers
// reach it only with the checksum update.
static NAL_STATUS ReadCommittedBuffer(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Count, uint16_t *Buffer) {
  NalDebugPrint(NAL_DEBUG_ENTRY, "Entering %s\n", "_NalI40eBlankFlashReadCommittedBuffer16");
  if (!Buffer || !_NalI40eIsNvmWordWindow(Handle, Offset, Count)) return NAL_INVALID_PARAMETER;
  uint32_t bank = 0;
  NAL_STATUS status = _NalI40eGetShadowRamBankOffset(Handle, &bank);
  for (uint32_t i = 0; status == NAL_SUCCESS && i < Count; ++i) {
    status = NalReadFlash16(Handle, bank + 2 * (Offset + i), &Buffer[i]);
    if (status) NalDebugPrint(NAL_DEBUG_FLASH, "Failed to read flash at offset: %x\n", bank + 2 * (Offset + i));
  }
  return status;
}

NAL_STATUS _NalI40eBlankFlashReadCommittedBuffer16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Count,
                                                   uint16_t *Buffer) {
  return _NalI40eNameNvmFailure(Handle, ReadCommittedBuffer(Handle, Offset, Count, Buffer));
}

NAL_STATUS _NalI40eBlankFlashGetSectionPointer(NAL_ADAPTER_HANDLE Handle, uint32_t Module, uint32_t *FlashOffset) {
  static const char kWho[] = "_NalI40eBlankFlashGetSectionPointer";
  if (!FlashOffset) {
    NalDebugPrint(NAL_DEBUG_FLASH, "%s: invalid parameter\n", kWho);
    return NAL_INVALID_PARAMETER;
  }
  uint32_t bank = 0;
  NAL_STATUS status = _NalI40eGetShadowRamBankOffset(Handle, &bank);
  if (status) {
    NalDebugPrint(NAL_DEBUG_FLASH, "%s: failed to get Shadow RAM pointer\n", kWho);
    return status;
  }
  if (Module >= sizeof(kSectionPointerWords) / sizeof(kSectionPointerWords[0])) {
    NalDebugPrint(NAL_DEBUG_FLASH, "%s: failed to get Auto Generated Pointers module pointer\n", kWho);
    return NAL_INVALID_PARAMETER;
  }
  uint16_t pointer = 0;
  status = NalReadFlash16(Handle, bank + 2u * kSectionPointerWords[Module], &pointer);
  if (status) {
    NalDebugPrint(NAL_DEBUG_FLASH, "%s: flash read failed\n", kWho);
    return status;
  }
  uint32_t sectors = 0;
  if (_NalI40eBlankFlashIsSectionInShadowRam(Handle, pointer, &sectors))
    *FlashOffset = bank + 2u * pointer;
  else
    *FlashOffset = sectors << kSectorShift;
  return NAL_SUCCESS;
}

bool _NalI40eBlankFlashIsSectionInShadowRam(NAL_ADAPTER_HANDLE, uint16_t Pointer, uint32_t *SectorCount) {
  if (!(Pointer & kSectorPointerFlag)) return true;
  if (SectorCount) *SectorCount = Pointer & 0x7FFF;
  return false;
}

NAL_STATUS _NalI40eBlankFlashCalculateChecksum(NAL_ADAPTER_HANDLE Handle, uint16_t *Checksum) {
  NalDebugPrint(NAL_DEBUG_ENTRY, "Entering %s\n", "_NalI40eBlankFlashCalculateChecksum");
  if (!Checksum) return NAL_INVALID_PARAMETER;
  uint32_t bank = 0, vpd = 0, alt = 0;
  NAL_STATUS status = _NalI40eGetShadowRamBankOffset(Handle, &bank);
  if (status) {
    NalDebugPrint(NAL_DEBUG_FLASH, "Failed to get Shadow RAM pointer\n");
    return status;
  }
  status = _NalI40eBlankFlashGetSectionPointer(Handle, kVpdModule, &vpd);
  if (status) {
    NalDebugPrint(NAL_DEBUG_FLASH, "Failed to get VPD pointer\n");
    return status;
  }
  status = _NalI40eBlankFlashGetSectionPointer(Handle, kPcieAltModule, &alt);
  if (status) {
    NalDebugPrint(NAL_DEBUG_FLASH, "Failed to get PCIe ALT Auto-Load pointer\n");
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
      NalDebugPrint(NAL_DEBUG_FLASH, "Failed to read flash at offset: %x\n", offset);
      break;
    }
    sum = (uint16_t)(sum + word);
  }
  *Checksum = (uint16_t)(0xBABA - sum);
  return status;
}

namespace {

constexpr uint32_t kSectionWords = kSectionBytes / 2;
constexpr uint16_t kAltPointerWord = 0x3E;
constexpr uint8_t kBankValidBit = 0x40;  // bit 6 of word 0: cleared, the bank is no longer valid

// The checksum of a whole bank image, by the rule the calculation walks the
// flash with: every word but 0x3F and the VPD and PCIe ALT sections.
uint16_t BankChecksum(const uint16_t *image, uint32_t bank) {
  uint32_t vpd = SectionWord(image[kVpdPointerWord], bank), alt = SectionWord(image[kAltPointerWord], bank);
  uint16_t sum = 0;
  for (uint32_t w = 0; w < kBankWords; ++w) {
    if (w == kChecksumWord) continue;
    if (w == vpd || w == alt) {
      w += kSectionWords - 1;
      continue;
    }
    sum = (uint16_t)(sum + image[w]);
  }
  return (uint16_t)(0xBABA - sum);
}

NAL_STATUS ReadBank(NAL_ADAPTER_HANDLE Handle, uint32_t bank, uint16_t *image) {
  for (uint32_t w = 0; w < kBankWords; w += 2) {
    uint32_t dword = 0;
    NAL_STATUS status = NalReadFlash32(Handle, bank + 2 * w, &dword);
    if (status) {
      NalDebugPrint(NAL_DEBUG_FLASH, "Failed to read flash at offset: %x\n", bank + 2 * w);
      return status;
    }
    image[w] = (uint16_t)dword;
    image[w + 1] = (uint16_t)(dword >> 16);
  }
  return NAL_SUCCESS;
}

// Erases the bank's sectors and programs every byte of the image but the
// control word, which makes the bank valid and so goes in last.
NAL_STATUS ProgramBankBody(NAL_ADAPTER_HANDLE Handle, uint32_t bank, const uint16_t *image) {
  for (uint32_t sector = 0; sector < kBankBytes / NAL_I40E_FLASH_SECTOR_SIZE; ++sector) {
    NAL_STATUS status = _NalI40eEraseFlashSector(Handle, bank / NAL_I40E_FLASH_SECTOR_SIZE + sector);
    if (status) {
      NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Failed to erase flash sector\n");
      return status;
    }
  }
  const uint8_t *bytes = (const uint8_t *)image;
  for (uint32_t at = 2; at < kBankBytes; ++at) {
    if (bytes[at] == 0xFF) continue;  // erased already
    NAL_STATUS status = NalWriteFlash8(Handle, bank + at, bytes[at]);
    if (status) return status;
  }
  return NAL_SUCCESS;
}

// Clears the valid mark of a bank that carries one (a bit cleared, no erase).
NAL_STATUS ClearValidMark(NAL_ADAPTER_HANDLE Handle, uint32_t bank) {
  uint8_t mark = 0;
  NAL_STATUS status = NalReadFlash8(Handle, bank, &mark);
  if (status == NAL_SUCCESS && _NalIsShadowRamBankValid(mark))
    status = NalWriteFlash8(Handle, bank, (uint8_t)(mark & ~kBankValidBit));
  return status;
}

}  // namespace

// No firmware keeps the shadow RAM on a blank NVM: the words written through
// GLNVM_SRCTL since the last commit and the new checksum go into the flash
// here. The bank is never rewritten in place: the new one is programmed into
// the other bank, read back, and made valid by its control word, and only
// then is the old one marked invalid (a bit cleared, no erase), so the power
// lost at any point leaves a valid bank. Lost between the two marks, it leaves
// both banks marked valid and one write apart: the controller then loads
// bank 0, and the next commit starts from it and completes the switch; two
// valid banks that differ elsewhere are refused (_NalChooseShadowRamBank).
static NAL_STATUS CommitBank(NAL_ADAPTER_HANDLE Handle) {
  NalDebugPrint(NAL_DEBUG_ENTRY, "Entering %s\n", "_NalI40eBlankFlashUpdateChecksum");
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  uint32_t bank = 0;
  NAL_STATUS status = _NalI40eGetShadowRamBankOffset(Handle, &bank);
  if (status) {
    NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Failed to get ShadowRam pointer\n");
    return status;
  }
  uint16_t *image = (uint16_t *)NAL_ALLOC(kBankBytes);
  uint16_t *check = (uint16_t *)NAL_ALLOC(kBankBytes);
  if (!image || !check) {
    if (image) NAL_FREE(image);
    if (check) NAL_FREE(check);
    return NAL_RESOURCE_ALLOCATION_FAILED;
  }
  status = ReadBank(Handle, bank, image);
  bool changed = false;
  for (uint32_t w = 0; status == NAL_SUCCESS && w < kBankWords; ++w) {
    uint16_t value = 0;
    if (w != kChecksumWord && i40e_sr_was_written(hw, w, &value) && image[w] != value) {
      image[w] = value;
      changed = true;
    }
  }
  uint16_t checksum = 0;
  if (status == NAL_SUCCESS) {
    checksum = BankChecksum(image, bank);
    changed = changed || image[kChecksumWord] != checksum;
    image[kChecksumWord] = checksum;
  }
  const uint32_t other = bank ^ NAL_SHADOW_RAM_BANK1;
  if (status == NAL_SUCCESS && changed) {
    status = ProgramBankBody(Handle, other, image);
    if (status == NAL_SUCCESS) status = ReadBank(Handle, other, check);
    if (status == NAL_SUCCESS && memcmp(image + 1, check + 1, kBankBytes - 2) != 0) status = NAL_FLASH_WRITE_FAILED;
    // The control word: its high byte first, then the byte whose bits make
    // the bank valid.
    const uint8_t *control = (const uint8_t *)image;
    if (status == NAL_SUCCESS && control[1] != 0xFF) status = NalWriteFlash8(Handle, other + 1, control[1]);
    if (status == NAL_SUCCESS) status = NalWriteFlash8(Handle, other, control[0]);
    if (status == NAL_SUCCESS) status = ClearValidMark(Handle, bank);
    uint32_t now = 0;
    if (status == NAL_SUCCESS) status = _NalI40eGetShadowRamBankOffset(Handle, &now);
    if (status == NAL_SUCCESS && now != other) status = NAL_FLASH_WRITE_FAILED;
    if (status) NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Failed to write new checksum\n");
  } else if (status == NAL_SUCCESS) {
    // Nothing to program: a switch cut short between its two marks still
    // leaves the bank not loaded marked valid, and its mark goes now.
    status = ClearValidMark(Handle, other);
  }
  NAL_FREE(image);
  NAL_FREE(check);
  if (status == NAL_SUCCESS) {
    // The volatile shadow RAM shows the committed checksum too.
    status = NalWriteEeprom16(Handle, kChecksumWord, checksum);
  }
  i40e_forget_sr_written(hw);
  return status;
}

NAL_STATUS _NalI40eBlankFlashUpdateChecksum(NAL_ADAPTER_HANDLE Handle) {
  return _NalI40eNameNvmFailure(Handle, CommitBank(Handle));
}

namespace {

constexpr uint32_t kImmediatePointerByte = 156;
constexpr uint16_t kNoImmediate = 0xFFFF;
constexpr uint16_t kNoImmediateSectors = 0x7FFF;
constexpr uint32_t kImmediateMapWord = 0x4000;

// Changes the word at a flash offset by rewriting its sector, and reads the
// sector back: a rewrite that did not take is a failure, never a success.
NAL_STATUS ReplaceFlashWord(NAL_ADAPTER_HANDLE Handle, uint32_t at, uint16_t value) {
  uint8_t *sector = (uint8_t *)NAL_ALLOC(2 * NAL_I40E_FLASH_SECTOR_SIZE);
  if (!sector) return NAL_RESOURCE_ALLOCATION_FAILED;
  uint8_t *check = sector + NAL_I40E_FLASH_SECTOR_SIZE;
  const uint32_t index = at / NAL_I40E_FLASH_SECTOR_SIZE, in = at % NAL_I40E_FLASH_SECTOR_SIZE;
  uint32_t size = NAL_I40E_FLASH_SECTOR_SIZE;
  NAL_STATUS status = _NalI40eReadFlashSector(Handle, index, sector, &size);
  if (status) {
    NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Failed to read Flash sector\n");
  } else {
    sector[in] = (uint8_t)value;
    sector[in + 1] = (uint8_t)(value >> 8);
    status = _NalI40eWriteFlashSector(Handle, index, sector, NAL_I40E_FLASH_SECTOR_SIZE);
    if (status == NAL_SUCCESS) status = _NalI40eReadFlashSector(Handle, index, check, &size);
    if (status == NAL_SUCCESS && memcmp(sector, check, NAL_I40E_FLASH_SECTOR_SIZE) != 0)
      status = NAL_FLASH_WRITE_FAILED;
    if (status) NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Failed to replace Flash sector\n");
  }
  NAL_FREE(sector);
  return status;
}

}  // namespace

NAL_STATUS _NalI40eBlankFlashWriteImmediateField(NAL_ADAPTER_HANDLE Handle, uint16_t Field, uint16_t Value) {
  NalDebugPrint(NAL_DEBUG_ENTRY, "Entering %s\n", "_NalI40eBlankFlashWriteImmediateField");
  uint16_t map = 0;
  if (_NalHandleToStructurePointer(Handle)->MacType != NAL_MAC_TYPE_I40E_X722 ||
      _NalI40eReadImageOrNvmWord(Handle, 0x2B, &map, nullptr, 0) != NAL_SUCCESS || map < kImmediateMapWord)
    return NAL_NOT_SUPPORTED_IN_CURRENT_MODE;
  uint16_t pointer = 0, length = 0;
  if (NalReadFlash16(Handle, kImmediatePointerByte, &pointer) != NAL_SUCCESS) {
    NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Failed to get Immediate Fiels module offset\n");
    return NAL_FLASH_READ_FAILED;
  }
  if (pointer == kNoImmediate || pointer == kNoImmediateSectors) {
    NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Invalid Immediate Field module pointer\n");
    return NAL_NOT_SUPPORTED_IN_CURRENT_MODE;
  }
  const uint32_t base = 2u * pointer;
  if (NalReadFlash16(Handle, base, &length) != NAL_SUCCESS) {
    NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Failed to get Immediate Fiels module size\n");
    return NAL_FLASH_READ_FAILED;
  }
  for (uint32_t i = 0; i + 1 < length; i += 2) {
    uint16_t field = 0;
    if (NalReadFlash16(Handle, base + 2 * (1 + i), &field) != NAL_SUCCESS) {
      NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Failed to read Flash sector\n");
      return NAL_FLASH_READ_FAILED;
    }
    if (field == Field) return ReplaceFlashWord(Handle, base + 2 * (2 + i), Value);
  }
  return NAL_NOT_SUPPORTED_IN_CURRENT_MODE;
}

// The address goes to the shadow RAM through its registers and reaches the
// flash with the checksum update, which programs the other bank and keeps
// the old one until the new one is proven: a bank's sector is never rewritten
// in place, so a power lost half-way cannot leave the flash without a valid
// bank.
NAL_STATUS _NalI40eBlankFlashWriteMacAddressByIndex(NAL_ADAPTER_HANDLE Handle, uint32_t Type, const uint8_t *Mac,
                                                    uint32_t Index) {
  NalDebugPrint(NAL_DEBUG_ENTRY, "Entering %s (MAC Address type: %d)\n", "_NalI40eBlankFlashWriteMacAddressByIndex",
                Type);
  if (!Mac) return NAL_INVALID_PARAMETER;
  NAL_STATUS status;
  if (Type == 3 || Type == 5) {
    uint16_t base = 0;
    _NalI40eGetImmediateFieldBase(Handle, Type, &base);
    for (uint16_t i = 0; i < 3; ++i) {
      status = _NalI40eBlankFlashWriteImmediateField(Handle, (uint16_t)(base + i),
                                                     (uint16_t)(Mac[2 * i] | Mac[2 * i + 1] << 8));
      if (status == NAL_NOT_SUPPORTED_IN_CURRENT_MODE) break;
      if (status) return status;
    }
  }
  uint32_t offset = 0, second = 0;
  status = _NalI40eGetMacAddressOffset(Handle, Type, Index, &offset, &second, nullptr, 0);
  if (status) {
    NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Failed to get MAC address offset\n");
    return status;
  }
  for (uint32_t i = 0; i < 3 && status == NAL_SUCCESS; ++i)
    status = NalWriteEeprom16(Handle, Type == 3 && i == 2 ? second : offset + i,
                              (uint16_t)(Mac[2 * i] | Mac[2 * i + 1] << 8));
  return status;
}
