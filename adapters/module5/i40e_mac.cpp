// The MAC addresses an X710 keeps in its shadow RAM: where each type and
// index lives, reads and writes by index, the port-address writer (an address
// split over two places), the immediate-field mirror of X722 layouts, the
// configuration elements of flat layouts, the PF's port number and the walk
// of a PFA section list.
#include <string.h>

#include "adapters/module5/i40e_i.h"
#include "adapters/module5/i40e_image.h"
#include "adapters/module5/i40e_nvm.h"
#include "src/efi2/nalos.h"

namespace {

constexpr NAL_DEBUG_MASK kMacMask = NAL_DEBUG_ENTRY | NAL_DEBUG_FLASH;
constexpr NAL_DEBUG_MASK kFailMask = NAL_DEBUG_NVM;
constexpr uint32_t kWordAutoPointers = 0x07;
constexpr uint32_t kWordSanBase = 0x28;
constexpr uint32_t kWordMap2B = 0x2B;
constexpr uint32_t kWordLanBase = 0x48;
constexpr uint32_t kWordImmediatePointer = 0x4E;
constexpr uint32_t kWordFeaturePointer = 0x49;
constexpr uint32_t kMaxIndex = 16;
constexpr uint32_t kMaxPorts = 4;
constexpr uint16_t kNoPointer = 0xFFFF;
// The sector number that names nothing. Together with kSectorForm it is 0xFFFF, the same as
// kNoPointer.
constexpr uint16_t kNoSectors = 0x7FFF;
constexpr uint16_t kSectorForm = 0x8000;
constexpr uint32_t kImmediateMapWord = 0x4000;
// These two bases serve twice: as the low byte of a configuration element ID and as the first
// immediate-field ID of an address. A change here moves both.
constexpr uint16_t kImmediateBasePort = 60;
constexpr uint16_t kImmediateBaseSerial = 70;
// Distance between the immediate-field IDs of an address's successive words.
constexpr uint16_t kImmediateStride = 16;

// Shared by the lookups below, so the same pointer walk serves an image in memory and the device;
// callers that mean the device pass a null image and 0 words.
NAL_STATUS Word(NAL_ADAPTER_HANDLE Handle, uint32_t offset, uint16_t *value, const uint16_t *image, uint32_t words) {
  return _NalI40eReadImageOrNvmWord(Handle, offset, value, image, words);
}

// A pointer word's word offset: sector form (4 KiB sectors) or words; false
// when it names nothing.
bool PointerWords(uint16_t value, uint32_t *offset) {
  // Both 0xFFFF and 0x7FFF are refused, and offset is then left alone. A 4 KiB sector is 2048
  // words, hence the shift by 11: 0x8003 gives 3 * 2048 = 0x1800, while 0x1234 is already a word
  // offset.
  if (value == kNoPointer || (value & ~kSectorForm) == kNoSectors) return false;
  *offset = (value & kSectorForm) ? (uint32_t)(value & kNoSectors) << 11 : value;
  return true;
}

// The first byte of each pair goes into the low half: an address starting 00:11 gives 0x1100 for
// word 0.
uint16_t MacWord(const uint8_t *mac, uint32_t i) { return (uint16_t)(mac[2 * i] | (mac[2 * i + 1] << 8)); }

// Decides whether port and serial addresses go through configuration elements. A failed layout
// query or a missing hw counts as no, which sends the caller to the shadow-RAM path.
bool FlatWithoutFlag(NAL_ADAPTER_HANDLE Handle) {
  uint8_t flat = 0;
  i40e_hw *hw = _NalI40eGetHw(Handle);
  return _NalI40eIsFlatNvm(Handle, &flat, nullptr, 0) == NAL_SUCCESS && flat && hw && !hw->anvm_image;
}

// A failed read of the map word also counts as having no such fields, so the error itself is not
// passed on.
bool HasImmediateFields(NAL_ADAPTER_HANDLE Handle, const uint16_t *image, uint32_t words) {
  if (!_NalI40eIsX722(Handle)) return false;
  uint16_t map = 0;
  return Word(Handle, kWordMap2B, &map, image, words) == NAL_SUCCESS && map >= kImmediateMapWord;
}

}  // namespace

uint16_t _NalI40eConfigElementId(uint32_t Type, uint32_t Index, uint32_t Word) {
  uint16_t base = Type == 3 ? kImmediateBasePort : kImmediateBaseSerial;
  // The element number in the high byte runs against the word order, so word 0 has the highest.
  // For type 3, index 1, word 0 is 12 (ID 0x0C3C) and word 2 is 10 (ID 0x0A3C). The mask wraps
  // from index 26 on. Types other than 3 get the serial base, so callers must check the type
  // first.
  return (uint16_t)((((10 * Index + 2 - Word) & 0xFF) << 8) | base);
}

// Turns a type and index into word offsets by following the pointers in the shadow RAM or in
// Image. Offset is written only on success. SecondOffset is optional and is set for type 3 alone,
// where the third word of the address lies apart from the first two.
NAL_STATUS _NalI40eGetMacAddressOffset(NAL_ADAPTER_HANDLE Handle, uint32_t Type, uint32_t Index, uint32_t *Offset,
                                       uint32_t *SecondOffset, const uint16_t *Image, uint32_t ImageWords) {
  if (!Offset) return NAL_INVALID_PARAMETER;
  uint16_t a = 0, b = 0, p = 0;
  NAL_STATUS status;
  switch (Type) {
    case 1:
      if (Index >= kMaxIndex) {
        NalDebugPrint(kMacMask, "ERROR: Invalid SAN MAC address index\n");
        return NAL_INVALID_PARAMETER;
      }
      status = Word(Handle, kWordSanBase, &a, Image, ImageWords);
      // Addresses are packed three words apart after the section's first word: a pointer of 0x100
      // and index 2 give 0x107.
      if (status == NAL_SUCCESS) *Offset = (uint32_t)a + 1 + 3 * Index;
      return status;
    case 0:
    case 2:
    case 4: {
      if (Index >= kMaxIndex) {
        NalDebugPrint(kMacMask, "ERROR: Invalid PF MAC address index\n");
        return NAL_INVALID_PARAMETER;
      }
      uint32_t map = 0;
      uint16_t map2b = 0;
      status = _NalI40eGetNvmMapVersion(Handle, &map, &map2b, Image, ImageWords);
      if (status) return status;
      // On X710 the layout below is accepted from map 0x2011 on, with 0x1016 as the one older
      // exception.
      if (_NalI40eIsX710(Handle) && map < 0x2011 && map != 0x1016) {
        NalDebugPrint(kMacMask, "ERROR: Not supported NVM map version\n");
        return NAL_EEPROM_BAD_IMAGE;
      }
      status = Word(Handle, kWordLanBase, &a, Image, ImageWords);
      if (status) return status;
      // Type 2 has its own pointer word, just before the one of types 0 and 4. X710 images with a
      // lower second map version keep both eight words earlier.
      uint32_t base = (uint32_t)a + (Type == 2 ? 23 : 24);
      if (_NalI40eIsX710(Handle) && map2b < 0x2001) base -= 8;
      status = Word(Handle, base, &b, Image, ImageWords);
      // The pointer counts from its own position, so base is added back. With base 0x218, a
      // pointer of 0x10 and index 2, type 0 gives 0x218 + 0x10 + 1 + 8 = 0x231. Type 2 entries are
      // three words apart, the others four.
      if (status == NAL_SUCCESS) *Offset = b + base + 1 + (Type == 2 ? 3 : 4) * Index;
      return status;
    }
    case 3: {
      if (Index >= kMaxPorts) {
        NalDebugPrint(kMacMask, "ERROR: Invalid Port MAC address index\n");
        return NAL_INVALID_PARAMETER;
      }
      uint32_t map = 0;
      // Only X710 needs the map version here; other devices take the pointer-driven branch
      // whatever their map.
      if (_NalI40eIsX710(Handle)) {
        status = _NalI40eGetNvmMapVersion(Handle, &map, nullptr, Image, ImageWords);
        if (status) return status;
      }
      uint32_t first = 0, second = 0;
      if (_NalI40eIsX710(Handle) &&
          ((map <= 0x1090 && map != 0x1016) || map == 0x1095 || map == 0x1099 || map == 0x2003)) {
        status = Word(Handle, 0x3B, &a, Image, ImageWords);
        if (status) return status;
        // These older maps keep port addresses at fixed distances from the section at word 0x3B,
        // and three of them use the larger distances. For index 1 and a section at 0x400 the early
        // form gives 0x445 and 0x450.
        bool late = map == 0x1095 || map == 0x1099 || map == 0x2003;
        first = (uint32_t)a + 2 * Index + (late ? 88 : 67);
        second = (uint32_t)a + 2 * Index + (late ? 99 : 78);
      } else {
        uint16_t c = 0, d = 0;
        status = Word(Handle, kWordAutoPointers, &p, Image, ImageWords);
        if (status == NAL_SUCCESS) status = Word(Handle, p + 11u, &a, Image, ImageWords);
        if (status == NAL_SUCCESS) status = Word(Handle, p + 12u, &b, Image, ImageWords);
        if (status == NAL_SUCCESS) status = Word(Handle, p + 13u, &c, Image, ImageWords);
        if (status == NAL_SUCCESS) status = Word(Handle, p + 14u, &d, Image, ImageWords);
        if (status) return status;
        // Each location is the sum of a section pointer and an offset within it, and each port
        // takes two words in both places.
        first = (uint32_t)a + b + 2 * Index;
        second = (uint32_t)c + d + 2 * Index;
      }
      *Offset = first;
      if (SecondOffset) *SecondOffset = second;
      return NAL_SUCCESS;
    }
    case 5:
      if (Index != 0) {
        NalDebugPrint(kMacMask, "ERROR: Invalid PCIe Serial address index\n");
        return NAL_INVALID_PARAMETER;
      }
      status = Word(Handle, kWordAutoPointers, &p, Image, ImageWords);
      if (status == NAL_SUCCESS) status = Word(Handle, p + 7u, &a, Image, ImageWords);
      if (status == NAL_SUCCESS) status = Word(Handle, p + 8u, &b, Image, ImageWords);
      // Again a pointer plus an offset; the caller reads three consecutive words from there.
      if (status == NAL_SUCCESS) *Offset = (uint32_t)a + b;
      return status;
    default:
      NalDebugPrint(kMacMask, "ERROR: Invalid mac address type\n");
      return NAL_INVALID_PARAMETER;
  }
}

NAL_STATUS _NalI40eReadMacAddressFromConfig(NAL_ADAPTER_HANDLE Handle, uint32_t Type, uint8_t *Mac, uint32_t Index) {
  return _NalI40eMacAddressConfig(Handle, Type, Mac, Index, false);
}

NAL_STATUS _NalI40eWriteMacAddressToConfig(NAL_ADAPTER_HANDLE Handle, uint32_t Type, const uint8_t *Mac,
                                           uint32_t Index) {
  // The write direction only reads the bytes, so the cast modifies nothing of the caller's.
  return _NalI40eMacAddressConfig(Handle, Type, (uint8_t *)Mac, Index, true);
}

// Moves the address as three separate commands, one element per word, under a single flash
// ownership. The first failure ends the loop, so a failed write can leave earlier words changed
// and a failed read can leave Mac partly filled. Ownership is released on either outcome.
NAL_STATUS _NalI40eMacAddressConfig(NAL_ADAPTER_HANDLE Handle, uint32_t Type, uint8_t *Mac, uint32_t Index,
                                    bool Write) {
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw || !Mac || (Type != 3 && Type != 5)) return NAL_INVALID_PARAMETER;
  NAL_STATUS status = NalAcquireFlashOwnership(Handle, Write ? NAL_FLASH_OWNERSHIP_WRITE : NAL_FLASH_OWNERSHIP_READ);
  if (status) return status;
  for (uint32_t i = 0; i < 3 && status == NAL_SUCCESS; ++i) {
    i40e_nvm_cfg_element element;
    memset(&element, 0, sizeof(element));
    element.id = _NalI40eConfigElementId(Type, Index, i);
    i40e_status sc;
    if (Write) {
      element.value = MacWord(Mac, i);
      sc = i40e_aq_write_nvm_cfg(hw, 0, &element, sizeof(element), 1, nullptr);
    } else {
      uint16_t count = 0;
      sc = i40e_aq_read_nvm_cfg(hw, 0, element.id, &element, sizeof(element), &count, nullptr);
      // A reply counts only if it holds exactly one element with the requested ID; otherwise
      // another element's value could end up in the address.
      if (sc == I40E_SUCCESS && (count != 1 || element.id != _NalI40eConfigElementId(Type, Index, i)))
        sc = I40E_ERR_NVM;
      if (sc == I40E_SUCCESS) {
        Mac[2 * i] = (uint8_t)element.value;
        Mac[2 * i + 1] = (uint8_t)(element.value >> 8);
      }
    }
    // A critical queue error gets its own status, so callers can tell it from an ordinary refused
    // command.
    if (sc == I40E_ERR_ADMIN_QUEUE_CRITICAL_ERROR)
      status = NAL_AQ_CRITICAL_ERROR;
    else if (sc)
      status = NAL_AQ_COMMAND_FAILED;
  }
  NalReleaseFlashOwnership(Handle);
  return status;
}

NAL_STATUS _NalI40eReadMacAddressByIndex(NAL_ADAPTER_HANDLE Handle, uint32_t Type, uint8_t *Mac, uint32_t Index) {
  if (!Mac) return NAL_INVALID_PARAMETER;
  // Taken before ownership is acquired, because the configuration path acquires and releases it
  // itself. While transition firmware is loaded, the shadow RAM is read instead.
  if ((Type == 3 || Type == 5) && FlatWithoutFlag(Handle) && !_NalI40eIsTransitionFwLoaded(Handle))
    return _NalI40eReadMacAddressFromConfig(Handle, Type, Mac, Index);
  NAL_STATUS status = NalAcquireFlashOwnership(Handle, NAL_FLASH_OWNERSHIP_READ);
  if (status) return status;
  uint32_t offset = 0, second = 0;
  status = _NalI40eGetMacAddressOffset(Handle, Type, Index, &offset, &second, nullptr, 0);
  for (uint32_t i = 0; i < 3 && status == NAL_SUCCESS; ++i) {
    uint16_t word = 0;
    // Only the last word of a port address comes from the second place; other types are three
    // words in a row.
    status = NalReadEeprom16(Handle, Type == 3 && i == 2 ? second : offset + i, &word);
    if (status) NalDebugPrint(kFailMask, "Failed to read Shadow RAM\n");
    Mac[2 * i] = (uint8_t)word;
    Mac[2 * i + 1] = (uint8_t)(word >> 8);
  }
  NalReleaseFlashOwnership(Handle);
  return status;
}

// With an Image the address is patched in memory, otherwise it is written to the device.
NAL_STATUS _NalI40eWritePortMacAddress(NAL_ADAPTER_HANDLE Handle, const uint8_t *Mac, uint32_t Index, uint16_t *Image,
                                       uint32_t ImageWords) {
  if (!Mac) return NAL_INVALID_PARAMETER;
  NAL_STATUS status;
  if (Image) {
    status = _NalI40eWriteMacAddressToImmediateField(Handle, 3, Mac, Index, Image, ImageWords);
    // Not supported means that the image has no such fields or no matching ID, which is no
    // obstacle to the main copy. Other errors stop before that copy is touched.
    if (status && status != NAL_NOT_SUPPORTED_IN_CURRENT_MODE) return status;
  }
  uint32_t offset = 0, second = 0;
  status = _NalI40eGetMacAddressOffset(Handle, 3, Index, &offset, &second, Image, ImageWords);
  if (status) return status;
  const uint32_t at[3] = {offset, offset + 1, second};
  for (uint32_t i = 0; i < 3; ++i) {
    if (Image) {
      // The offsets come from pointers inside the image, so each is checked before its store.
      // Words stored before a bad one stay changed.
      if (at[i] >= ImageWords) return NAL_SHADOW_RAM_POINTERS_CORRUPTED;
      Image[at[i]] = MacWord(Mac, i);
    } else if (NalWriteEeprom16(Handle, at[i], MacWord(Mac, i)) != NAL_SUCCESS) {
      NalDebugPrint(kFailMask, "Failed to write Port MAC Address\n");
      return NAL_EEPROM_WRITE_FAILED;
    }
  }
  return NAL_SUCCESS;
}

NAL_STATUS _NalI40eWriteMacAddressByIndex(NAL_ADAPTER_HANDLE Handle, uint32_t Type, const uint8_t *Mac,
                                          uint32_t Index) {
  if (!Mac) return NAL_INVALID_PARAMETER;
  const bool config = (Type == 3 || Type == 5) && FlatWithoutFlag(Handle);
  if (config) return _NalI40eWriteMacAddressToConfig(Handle, Type, Mac, Index);
  // Port addresses need their own writer because their third word is not next to the other two,
  // which the loop below assumes.
  if (Type == 3) return _NalI40eWritePortMacAddress(Handle, Mac, Index, nullptr, 0);
  NAL_STATUS status = NalAcquireFlashOwnership(Handle, NAL_FLASH_OWNERSHIP_READ);
  if (status) return status;
  uint32_t offset = 0;
  status = _NalI40eGetMacAddressOffset(Handle, Type, Index, &offset, nullptr, nullptr, 0);
  for (uint32_t i = 0; i < 3 && status == NAL_SUCCESS; ++i) {
    status = NalWriteEeprom16(Handle, offset + i, MacWord(Mac, i));
    if (status) NalDebugPrint(kFailMask, "Failed to write Port MAC Address\n");
  }
  NalReleaseFlashOwnership(Handle);
  return status;
}

// The index an address of this type has for this function.
static uint32_t OwnIndex(NAL_ADAPTER_HANDLE Handle, uint32_t Type, bool Read) {
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw) return 0;
  // Types 0 and 1 belong to the PCI function and type 3 to the port. Type 4 follows the function
  // only when read; its writes go to index 0, as types 2 and 5 do both ways.
  if (Type == 0 || Type == 1 || (Read && Type == 4)) return hw->pf_id;
  if (Type == 3) return hw->port;
  return 0;
}

NAL_STATUS _NalI40eReadMacAddressFromEeprom(NAL_ADAPTER_HANDLE Handle, uint32_t Type, uint8_t *Mac) {
  return NalReadMacAddressByIndex(Handle, Type, Mac, OwnIndex(Handle, Type, true));
}

NAL_STATUS _NalI40eWriteMacAddressToEeprom(NAL_ADAPTER_HANDLE Handle, uint32_t Type, const uint8_t *Mac) {
  return NalWriteMacAddressByIndex(Handle, Type, Mac, OwnIndex(Handle, Type, false));
}

NAL_STATUS _NalI40eGetPfPortNum(NAL_ADAPTER_HANDLE Handle, uint32_t Pf, uint32_t *Value, const uint16_t *Image,
                                uint32_t ImageWords) {
  if (!Value) return NAL_INVALID_PARAMETER;
  if (_NalI40eIsX710(Handle)) {
    uint32_t map = 0;
    NAL_STATUS status = _NalI40eGetNvmMapVersion(Handle, &map, nullptr, Image, ImageWords);
    if (status) return status;
    // Older X710 maps are refused before any pointer is followed.
    if (map < 0x2011) return NAL_EEPROM_BAD_IMAGE;
  }
  uint16_t p = 0, a = 0, b = 0, low = 0, high = 0;
  NAL_STATUS status = Word(Handle, kWordAutoPointers, &p, Image, ImageWords);
  if (status == NAL_SUCCESS) status = Word(Handle, p + 22u, &a, Image, ImageWords);
  if (status == NAL_SUCCESS) status = Word(Handle, p + 21u, &b, Image, ImageWords);
  // The sum is kept to 16 bits. It is also formed after a failed read, but the status checks then
  // keep it from being used.
  const uint16_t q = (uint16_t)(a + b);
  if (status == NAL_SUCCESS) status = Word(Handle, q + 2 * Pf, &low, Image, ImageWords);
  if (status == NAL_SUCCESS) status = Word(Handle, q + 2 * Pf + 1, &high, Image, ImageWords);
  // Each function has two words, the low half first: with q at 0x320, function 3 uses words 0x326
  // and 0x327.
  if (status == NAL_SUCCESS) *Value = (uint32_t)high << 16 | low;
  return status;
}

// Walks entries of ID, length and data, starting after the PFA's first word. On success Section
// points into the caller's buffer, so it is valid only as long as Pfa is. A missing section and
// one running past the end both return NAL_INVALID_PARAMETER.
NAL_STATUS _NalI40eFindPfaSection(NAL_ADAPTER_HANDLE, uint16_t Id, uint16_t *Pfa, uint16_t Words, uint16_t **Section,
                                  uint16_t *Length) {
  if (!Pfa || !Section || !Length || Id == kNoPointer) return NAL_INVALID_PARAMETER;
  // Both header words must lie inside the area before they are read.
  for (uint32_t at = 1; at + 1 < Words;) {
    const uint16_t id = Pfa[at], length = Pfa[at + 1];
    if (id == kNoPointer) return NAL_INVALID_PARAMETER;
    // A length of zero or one as large as the whole area is treated as a damaged image, even when
    // the entry is not the one wanted.
    if (length == 0 || length >= Words) return NAL_EEPROM_BAD_IMAGE;
    if (at + 2 + (uint32_t)length > Words) return NAL_INVALID_PARAMETER;
    if (id == Id) {
      *Section = Pfa + at + 2;
      *Length = length;
      return NAL_SUCCESS;
    }
    // The length counts data words only, so the two header words are added: an entry at 1 with
    // length 4 is followed by one at 7.
    at += 2 + length;
  }
  return NAL_INVALID_PARAMETER;
}

NAL_STATUS _NalI40eWriteImmediateField(NAL_ADAPTER_HANDLE Handle, uint16_t Field, uint16_t Value, uint16_t *Image,
                                       uint32_t ImageWords) {
  // A layout without these fields has nothing to update, so this reports success without writing.
  if (!HasImmediateFields(Handle, Image, ImageWords)) return NAL_SUCCESS;
  uint16_t pointer = 0, length = 0;
  NAL_STATUS status = Word(Handle, kWordImmediatePointer, &pointer, Image, ImageWords);
  if (status) return status;
  uint32_t base = 0;
  if (!PointerWords(pointer, &base)) {
    NalDebugPrint(kMacMask, "ERROR: Invalid Immediate Field module pointer\n");
    return NAL_NOT_SUPPORTED_IN_CURRENT_MODE;
  }
  status = Word(Handle, base, &length, Image, ImageWords);
  if (status) return status;
  // After the length word come pairs of ID and value, and an unpaired last word is ignored. With
  // the section at 0x1800, the third pair (i = 4) has its ID at 0x1805 and its value at 0x1806.
  // The first matching ID ends the search.
  for (uint32_t i = 0; i + 1 < length; i += 2) {
    uint16_t field = 0;
    status = Word(Handle, base + 1 + i, &field, Image, ImageWords);
    if (status) return status;
    if (field != Field) continue;
    const uint32_t at = base + 2 + i;
    if (!Image) return NalWriteEeprom16(Handle, at, Value);
    if (at >= ImageWords) return NAL_SHADOW_RAM_POINTERS_CORRUPTED;
    Image[at] = Value;
    return NAL_SUCCESS;
  }
  NalDebugPrint(kMacMask, "ERROR: Did not found requested Immediate Field ID (0x%X)\n", Field);
  return NAL_NOT_SUPPORTED_IN_CURRENT_MODE;
}

NAL_STATUS _NalI40eWriteMacAddressToImmediateField(NAL_ADAPTER_HANDLE Handle, uint32_t Type, const uint8_t *Mac,
                                                   uint32_t, uint16_t *Image, uint32_t ImageWords) {
  if (!Mac || (Type != 3 && Type != 5)) return NAL_INVALID_PARAMETER;
  // Unlike _NalI40eWriteImmediateField, this reports missing fields as not supported; the port
  // writer accepts that status and goes on.
  if (!HasImmediateFields(Handle, Image, ImageWords)) return NAL_NOT_SUPPORTED_IN_CURRENT_MODE;
  const uint16_t base = Type == 3 ? kImmediateBasePort : kImmediateBaseSerial;
  for (uint32_t i = 0; i < 3; ++i) {
    // The three words use IDs 60, 76 and 92 for a port address, and 70, 86 and 102 for the serial
    // address.
    NAL_STATUS status = _NalI40eWriteImmediateField(Handle, (uint16_t)(base + i * kImmediateStride), MacWord(Mac, i),
                                                    Image, ImageWords);
    if (status) return status;
  }
  return NAL_SUCCESS;
}

// Base is left untouched for types other than 3 and 5.
NAL_STATUS _NalI40eGetImmediateFieldBase(NAL_ADAPTER_HANDLE, uint32_t Type, uint16_t *Base) {
  if (!Base) return NAL_INVALID_PARAMETER;
  if (Type == 3)
    *Base = kImmediateBasePort;
  else if (Type == 5)
    *Base = kImmediateBaseSerial;
  else
    return NAL_INVALID_PARAMETER;
  return NAL_SUCCESS;
}

bool _NalI40eIsEepromWordProtected(NAL_ADAPTER_HANDLE Handle, uint32_t Word) {
  static const uint8_t kProtected[] = {0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D,
                                       0x0E, 0x0F, 0x16, 0x17, 0x27, 0x28, 0x2F, 0x30, 0x31, 0x37, 0x38,
                                       0x3A, 0x3B, 0x3C, 0x40, 0x46, 0x44, 0x42, 0x48, 0x49, 0x4D, 0x4E};
  // The whole list is searched, so its order does not matter. Word 0x03 is skipped on X722, where
  // it counts as unprotected.
  for (uint8_t w : kProtected) {
    if (w == 0x03 && _NalI40eIsX722(Handle)) continue;
    if (w == Word) return true;
  }
  return false;
}
