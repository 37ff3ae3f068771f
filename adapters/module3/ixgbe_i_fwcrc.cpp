// NAL module 3: the CRC-8 of the firmware sections that word 0x0F points to,
// verified or rewritten on the device or in an image: the manageability
// sections below the X550 (the X540's sixth by its own rule, reaching into
// the flash), the firmware modules of the X550 family, and an X540 image's
// bank.
#include "adapters/module3/ixgbe_api.h"
#include "adapters/module3/ixgbe_i.h"
#include "src/flash/nalflash.h"
#include "src/naleeprom.h"
#include "src/efi2/nalos.h"

namespace {

// The entry point is _NalIxgbeUpdateFirmwareChecksums: it finds the base of the firmware area,
// then walks a list of sections or modules from that base and stops at the first failure. Word
// 0x0F supplies the base, except for a larger X540 image, where X540Bank picks the bank and the
// buffer is moved to its start so that the base becomes 0. Most sections go to generic helpers.
// The X540's section 6 goes through _NalIxgbeVerifyOrUpdateSectionCrc, which recomputes the CRC
// and then compares or stores it. A null image means the device throughout the section helpers.
constexpr uint32_t kSectionPointers[] = {0, 5, 6, 7, 8, 10};
constexpr uint32_t kX540OwnSection = 6;
constexpr uint32_t kX550Modules = 8, kX550EmModules = 9;
constexpr uint32_t kMinimumSectionNvmWords = 511;
constexpr uint32_t kBankWords = 2048;  // bank 1 starts here; word 0x0F counts in these units
constexpr uint32_t kX540ImageBankCheckWords = 4096;
constexpr uint16_t kBankMarkMask = 0x00C0, kBankMark = 0x0040;
constexpr uint32_t kSmallBankWords = 0x10000, kLargeBankWords = 0x20000;
// With bit 15 set, the other 15 bits of word 0x0F count 2048-word units; with it clear, the word
// is a plain word address.
constexpr uint16_t kUnitsBit = 0x8000;

// The query's status is dropped. If a failed query leaves size at 0, _NalIxgbeCalculateSectionCrc
// refuses the device as smaller than its minimum.
uint32_t EepromWords(NAL_ADAPTER_HANDLE Handle) {
  uint32_t size = 0;
  NalGetEepromSize(Handle, &size);
  return size;
}

// An X540 image larger than one bank: which bank it carries and where, in
// the image, the sections of that bank start.
NAL_STATUS X540Bank(const uint16_t *Image, uint32_t Words, uint32_t *Offset, uint32_t *BankWords) {
  // The bank 1 words read below, at 2048 and 2048 + IXGBE_FW_PTR, need an image longer than one
  // 2048-word bank, so an image between the two limits is refused here.
  if (Words < kX540ImageBankCheckWords) return NAL_EEPROM_BAD_IMAGE;
  uint32_t bank = 0;
  // Bits 6-7 of a bank's word 0 must read 01 for the bank to count. Bank 0 is tried first and wins
  // when both carry the mark.
  if ((Image[0] & kBankMarkMask) != kBankMark) {
    if ((Image[kBankWords] & kBankMarkMask) != kBankMark) return NAL_EEPROM_BAD_IMAGE;
    bank = kBankWords;
  }
  const uint16_t pointer = Image[bank + IXGBE_FW_PTR];
  // This path accepts the unit form alone. The offset derived from it wraps at 0x10000 words:
  // 0x8021 gives 0x21 * 2048 = 0x10800, which becomes 0x0800.
  if (!(pointer & kUnitsBit) || pointer == 0xFFFF) return NAL_EEPROM_BAD_IMAGE;
  *BankWords = ((Image[bank] >> 8) & 0x7) == 4 ? kSmallBankWords : kLargeBankWords;
  *Offset = (uint16_t)((pointer & 0x7FFF) * kBankWords) % kSmallBankWords;
  if (Words - *Offset < *BankWords) return NAL_FLASH_BAD_IMAGE;
  return NAL_SUCCESS;
}

// Word `at` of the firmware area: the image part, the device, or, past the
// shadow RAM, the flash (NVM word w at byte 2w).
NAL_STATUS PointerValue(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t Words, uint32_t at,
                        uint16_t *value) {
  const uint32_t size = EepromWords(Handle);
  if (Image || at < size) {
    return _NalGenericReadEeprom16(Handle, at, Image, Words, value) == NAL_SUCCESS
               ? NAL_SUCCESS
               : NAL_MNG_CHECKSUM_CALCULATION_FAILED;
  }
  // NVM words are 16 bits wide and the flash is addressed in bytes, hence the doubling: word
  // 0x10005 is read at byte 0x2000A.
  uint32_t flashBytes = 0;
  if (NalGetFlashSize(Handle, &flashBytes) != NAL_SUCCESS || 2 * at >= flashBytes) return NAL_INVALID_PARAMETER;
  if (NalReadFlash16(Handle, 2 * at, value) != NAL_SUCCESS) return NAL_MNG_CHECKSUM_CALCULATION_FAILED;
  // The section body is later read within the shadow RAM's size, so a flash pointer at or past
  // that size is turned into 0, which the callers take as "no section".
  if (*value >= size) *value = 0;
  return NAL_SUCCESS;
}

}  // namespace

// Image holds the pointer word and Bank holds the section it points to, so the pointer counts from
// the start of Bank. A pointer of 0 or 0xFFFF returns success with a CRC of 0; the caller has to
// look at Pointer before it trusts the CRC.
NAL_STATUS _NalIxgbeCalculateSectionCrc(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t ImageWords,
                                        const uint16_t *Bank, uint32_t BankWords, uint32_t PointerWord, uint8_t *Crc,
                                        uint16_t *Pointer) {
  if (!Crc || !Pointer) return NAL_INVALID_PARAMETER;
  if ((Image ? ImageWords : EepromWords(Handle)) < kMinimumSectionNvmWords) return NAL_INVALID_PARAMETER;
  NAL_STATUS status = PointerValue(Handle, Image, ImageWords, PointerWord, Pointer);
  if (status != NAL_SUCCESS) return status;
  *Crc = 0;
  if (*Pointer == 0 || *Pointer == 0xFFFF) return NAL_SUCCESS;
  const uint32_t limit = Bank ? BankWords : EepromWords(Handle);
  uint16_t header = 0;
  if (_NalGenericReadEeprom16(Handle, *Pointer, Bank, limit, &header) != NAL_SUCCESS)
    return NAL_MNG_CHECKSUM_CALCULATION_FAILED;
  // The header's high byte stores the CRC itself, so it is fed in as zero. Otherwise a stored
  // result would change the next calculation.
  uint8_t crc = _NalGenericCrc8Word(0, (uint16_t)(header & 0x00FF));
  // The low byte is the section's length in words, header included. For header 0x5A04 the CRC
  // covers 0x0004 and then words 1 to 3; a length of 0 or 1 covers the header alone.
  const uint32_t length = header & 0xFF;
  for (uint32_t i = 1; i < length; i++) {
    uint16_t word = 0;
    if (_NalGenericReadEeprom16(Handle, (uint32_t)*Pointer + i, Bank, limit, &word) != NAL_SUCCESS)
      return NAL_MNG_CHECKSUM_CALCULATION_FAILED;
    crc = _NalGenericCrc8Word(crc, word);
  }
  *Crc = crc;
  return NAL_SUCCESS;
}

// An absent section (pointer 0) passes, while an erased pointer (0xFFFF) is an error. Failures
// inside the calculation all come back as one status, so their cause is lost here.
NAL_STATUS _NalIxgbeVerifyOrUpdateSectionCrc(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageWords,
                                             uint16_t *Bank, uint32_t BankWords, uint32_t PointerWord, uint8_t Mode) {
  uint8_t crc = 0;
  uint16_t pointer = 0;
  if (_NalIxgbeCalculateSectionCrc(Handle, Image, ImageWords, Bank, BankWords, PointerWord, &crc, &pointer) !=
      NAL_SUCCESS)
    return NAL_MNG_CHECKSUM_CALCULATION_FAILED;
  if (pointer == 0) return NAL_SUCCESS;
  if (pointer == 0xFFFF) return NAL_EEPROM_READ_FAILED;
  const uint32_t limit = Bank ? BankWords : EepromWords(Handle);
  uint16_t header = 0;
  if (_NalGenericReadEeprom16(Handle, pointer, Bank, limit, &header) != NAL_SUCCESS) return NAL_EEPROM_READ_FAILED;
  // A Mode other than NAL_CHECKSUM_UPDATE verifies. A mismatch has its own status, which keeps it
  // apart from a CRC that could not be calculated.
  if (Mode != NAL_CHECKSUM_UPDATE) return (header >> 8) == crc ? NAL_SUCCESS : NAL_MNG_CHECKSUM_CALCULATION_FAILED2;
  // The new CRC replaces the high byte and the length stays: CRC 0x5A with header 0x1304 gives
  // 0x5A04. An unchanged header is not written again.
  const uint16_t updated = (uint16_t)(((uint16_t)crc << 8) | (header & 0x00FF));
  if (updated == header) return NAL_SUCCESS;
  return _NalGenericWriteEeprom16(Handle, pointer, Bank, limit, updated) == NAL_SUCCESS ? NAL_SUCCESS
                                                                                        : NAL_EEPROM_WRITE_FAILED;
}

NAL_STATUS _NalIxgbeUpdateFirmwareChecksums(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageWords,
                                            uint8_t Mode) {
  if (!NAL_IS_HANDLE_VALID(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  const NAL_MAC_TYPE type = _NalHandleToStructurePointer(Handle)->MacType;
  uint16_t *sections = Image;
  uint32_t sectionWords = ImageWords;
  uint32_t base = 0;
  if (type == NAL_MAC_TYPE_IXGBE_X540 && Image && ImageWords > kBankWords) {
    uint32_t offset = 0, bankWords = 0;
    NAL_STATUS status = X540Bank(Image, ImageWords, &offset, &bankWords);
    // The two image errors stay distinct: a bank that does not fit is a bad flash image, and a
    // missing mark or pointer is a bad EEPROM image.
    if (status != NAL_SUCCESS) return status == NAL_FLASH_BAD_IMAGE ? status : NAL_EEPROM_BAD_IMAGE;
    sections = Image + offset;
    sectionWords = bankWords;
  } else {
    uint16_t pointer = 0;
    NAL_STATUS status = _NalGenericReadEeprom16(Handle, IXGBE_FW_PTR, Image, ImageWords, &pointer);
    if (status != NAL_SUCCESS) return status;
    // No firmware area means there is nothing to check, which counts as success.
    if (pointer == 0 || pointer == 0xFFFF) return NAL_SUCCESS;
    // For example, 0x8003 gives 3 * 2048 = word 6144, while 0x1800 is used as it stands.
    base = pointer & kUnitsBit ? (uint32_t)(pointer & 0x7FFF) * kBankWords : pointer;
  }
  if (_NalIxgbeIsX550Family(type)) {
    // Module 0 sits at the base; module i at base + i + the device's word
    // at base + i.
    const uint32_t modules = type == NAL_MAC_TYPE_IXGBE_X550 ? kX550Modules : kX550EmModules;
    for (uint32_t i = 0; i < modules; i++) {
      uint32_t entry = 0;
      if (i > 0) {
        uint16_t word = 0;
        NAL_STATUS status = NalReadEeprom16(Handle, base + i, &word);
        if (status != NAL_SUCCESS) return status;
        if (word == 0 || word == 0xFFFF) continue;
        // A module's word counts from its own position, so i is added back: base 0x1800, i = 2 and
        // word 0x0100 lead to 0x1902.
        entry = i + word;
      }
      NAL_STATUS status = _NalGenericVerifyOrUpdateFirmwareCrc(Handle, sections, sectionWords,
                                                               (uint16_t)((base + entry) % 0x10000), Mode);
      // In update mode the modules before the failing one keep their rewritten CRC; nothing is
      // rolled back.
      if (status != NAL_SUCCESS) return status;
    }
    return NAL_SUCCESS;
  }
  for (uint32_t k : kSectionPointers) {
    NAL_STATUS status = NAL_SUCCESS;
    // Section 6 passes the same buffer as Image and Bank. With no image both are null, and a
    // pointer word past the shadow RAM is then fetched from the flash by PointerValue.
    if (type == NAL_MAC_TYPE_IXGBE_X540 && k == kX540OwnSection)
      status =
          _NalIxgbeVerifyOrUpdateSectionCrc(Handle, sections, sectionWords, sections, sectionWords, base + k, Mode);
    else
      status = _NalGenericVerifyOrUpdateManageabilityCrc(Handle, sections, sectionWords, base + k, Mode);
    if (status != NAL_SUCCESS) return status;
  }
  return NAL_SUCCESS;
}
