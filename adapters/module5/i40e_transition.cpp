// The transition of a board from the structured to the flat NVM layout: the
// transition firmware written from the image, the flash rearranged by the
// firmware, the device's own fields carried into the flat layout's
// preserved-fields area (PFA), then the flat image written.
//
// The PFA (shadow-RAM word 0x40 holds its word offset) is a length word,
// counting itself, followed by sections of an ID word, a length word and the
// data. The sections the carrying fills:
//   0x0028 SAN addresses, 3 words each; 0x010F PF addresses, 4 words each;
//   0x0110 manageability addresses, 3 words each;
//   0x0140 immediate fields, (field ID, value) pairs: the port and PCIe
//          serial addresses under their configuration-element IDs;
//   0x0141 feature configuration, (identification, value) pairs.
#include <string.h>

#include "adapters/module5/i40e_i.h"
#include "adapters/module5/i40e_image.h"
#include "adapters/module5/i40e_nvm.h"
#include "src/efi2/nalos.h"

namespace {

constexpr NAL_DEBUG_MASK kEntryMask = NAL_DEBUG_ENTRY;
constexpr NAL_DEBUG_MASK kFlatMask = NAL_DEBUG_FLASH;
constexpr uint32_t kWordPfaPointer = 0x40;
constexpr uint32_t kWordFeaturePointer = 0x49;
constexpr uint32_t kWordNvmBankPointer = 0x42;
constexpr uint32_t kWordETrackLow = 0x2D;
constexpr uint32_t kWordETrackHigh = 0x2E;
constexpr uint16_t kSectionSan = 0x0028;
constexpr uint16_t kSectionPf = 0x010F;
constexpr uint16_t kSectionManageability = 0x0110;
constexpr uint16_t kSectionImmediate = 0x0140;
constexpr uint16_t kSectionFeatures = 0x0141;
constexpr uint32_t kAddresses = 16;
constexpr uint32_t kPorts = 4;
constexpr uint32_t kModuleShadowRam = 0;
constexpr uint32_t kModuleNvmBank = 14;
constexpr uint32_t kModuleFirmware = 20;
constexpr uint8_t kRearrangeToFlat = 32;

NAL_STATUS Fail(const char *text, NAL_STATUS status) {
  NalDebugPrint(kFlatMask, "%s", text);
  return status;
}

bool Unset(uint16_t pointer) { return pointer == 0 || pointer == 0x7FFF || pointer == 0xFFFF; }

uint16_t AddressWord(const uint8_t *mac, uint32_t i) { return (uint16_t)(mac[2 * i] | mac[2 * i + 1] << 8); }

// The PFA being filled: the device's, read whole.
struct Pfa {
  uint16_t *words;
  uint16_t length;
};

// Addresses 0-15 of a type into the section that keeps them, `stride`
// words apart.
NAL_STATUS CarryAddresses(NAL_ADAPTER_HANDLE Handle, Pfa *pfa, uint32_t type, uint16_t id, uint32_t stride) {
  uint16_t *section = nullptr, length = 0;
  if (_NalI40eFindPfaSection(Handle, id, pfa->words, pfa->length, &section, &length) != NAL_SUCCESS)
    return Fail("There is no such section in PFA.\n", NAL_EEPROM_BAD_IMAGE);
  if (kAddresses * stride > length)
    return Fail("There is no place in PFA for selected MAC address.\n", NAL_EEPROM_BAD_IMAGE);
  for (uint32_t n = 0; n < kAddresses; ++n) {
    uint8_t mac[6];
    NAL_STATUS status = NalReadMacAddressByIndex(Handle, type, mac, n);
    if (status) return Fail("Can't read selected MAC address.\n", status);
    for (uint32_t i = 0; i < 3; ++i) section[stride * n + i] = AddressWord(mac, i);
  }
  return NAL_SUCCESS;
}

// Port and PCIe serial addresses go to the immediate fields that the flat
// layout's configuration elements name.
NAL_STATUS CarryToImmediateFields(NAL_ADAPTER_HANDLE Handle, Pfa *pfa, uint32_t type, uint32_t count) {
  uint16_t *fields = nullptr, length = 0;
  if (_NalI40eFindPfaSection(Handle, kSectionImmediate, pfa->words, pfa->length, &fields, &length) != NAL_SUCCESS)
    return Fail("Can't find Immediate field in specified PFA module.\n", NAL_EEPROM_BAD_IMAGE);
  if (length % 2) return Fail("Immediate field area is not fully filled.\n", NAL_EEPROM_BAD_IMAGE);
  for (uint32_t n = 0; n < count; ++n) {
    uint8_t mac[6];
    NAL_STATUS status = NalReadMacAddressByIndex(Handle, type, mac, n);
    if (status) return Fail("Can't read selected MAC address.\n", status);
    for (uint32_t i = 0; i < 3; ++i) {
      const uint16_t id = _NalI40eConfigElementId(type, n, i);
      uint32_t at = 0;
      while (at < length && fields[at] != id) at += 2;
      if (at >= length) return Fail("Can't find apropriate Immediate Field for MAC address.\n", NAL_EEPROM_BAD_IMAGE);
      fields[at + 1] = AddressWord(mac, i);
    }
  }
  return NAL_SUCCESS;
}

// The image's PFA: its shadow-RAM bank's word 0x40 and the length there.
NAL_STATUS ImagePfa(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t ImageBytes, Pfa *pfa) {
  uint8_t *bank = nullptr;
  uint32_t bankBytes = 0;
  NAL_STATUS status = _NalI40eGetModuleFromComboImage(Handle, kModuleShadowRam, Image, ImageBytes, &bank, &bankBytes);
  if (status) return status;
  uint16_t *words = (uint16_t *)bank;
  const uint32_t count = bankBytes / 2;
  if (kWordPfaPointer >= count || Unset(words[kWordPfaPointer])) return NAL_EEPROM_BAD_IMAGE;
  const uint32_t at = words[kWordPfaPointer];
  if (at >= count || Unset(words[at]) || at + (uint32_t)words[at] > count) return NAL_EEPROM_BAD_IMAGE;
  pfa->words = words + at;
  pfa->length = words[at];
  return NAL_SUCCESS;
}

// The features of the new image (its PFA's feature section) take the
// device's values where the device has the same feature; the section goes
// into the device's PFA.
NAL_STATUS CarryFeatures(NAL_ADAPTER_HANDLE Handle, Pfa *pfa, const uint8_t *Image, uint32_t ImageBytes) {
  uint16_t pointer = 0, count = 0;
  NAL_STATUS status = NalReadEeprom16(Handle, kWordFeaturePointer, &pointer);
  if (status) return Fail("Can' read feature configuration from device.\n", status);
  if ((pointer & 0x7FFF) == 0x7FFF) return Fail("No preservation of Feature Configuration on device.\n", NAL_SUCCESS);
  const uint32_t list = (pointer & 0x8000) ? (uint32_t)(pointer & 0x7FFF) << 11 : pointer;
  status = NalReadEeprom16(Handle, list, &count);
  if (status) return Fail("Can' read feature configuration from device.\n", status);
  if (count < 2) return Fail("No features to preserve.\n", NAL_SUCCESS);
  Pfa image;
  uint16_t *fresh = nullptr, *section = nullptr, freshLength = 0, length = 0;
  if (ImagePfa(Handle, Image, ImageBytes, &image) != NAL_SUCCESS ||
      _NalI40eFindPfaSection(Handle, kSectionFeatures, image.words, image.length, &fresh, &freshLength) != NAL_SUCCESS)
    return Fail("Can't find Feature Config in PFA from image.\n", NAL_EEPROM_BAD_IMAGE);
  if (_NalI40eFindPfaSection(Handle, kSectionFeatures, pfa->words, pfa->length, &section, &length) != NAL_SUCCESS)
    return Fail("There is no such section in PFA.\n", NAL_EEPROM_BAD_IMAGE);
  if (freshLength > length) return NAL_EEPROM_BAD_IMAGE;  // the device's section cannot hold the image's
  uint16_t *device = (uint16_t *)NAL_ALLOC(count * sizeof(uint16_t));
  if (!device) return NAL_RESOURCE_ALLOCATION_FAILED;
  status = NalReadEepromBuffer16(Handle, list + 1, count, device);
  if (status) {
    NAL_FREE(device);
    return Fail("Can' read feature configuration from device.\n", status);
  }
  memcpy(section, fresh, freshLength * sizeof(uint16_t));
  for (uint32_t d = 0; d + 1 < count; d += 2)
    for (uint32_t i = 0; i + 1 < freshLength; i += 2)
      if (section[i] == device[d]) section[i + 1] = device[d + 1];
  NAL_FREE(device);
  return NAL_SUCCESS;
}

// The transition firmware: module 20 of the image, kept where the image's
// second NVM bank copy would be.
NAL_STATUS WriteTransitionFirmware(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t ImageBytes) {
  uint8_t *sr = nullptr;
  uint32_t srBytes = 0, bankBytes = 0, firmwareBytes = 0;
  if (_NalI40eGetModuleFromComboImage(Handle, kModuleShadowRam, Image, ImageBytes, &sr, &srBytes) != NAL_SUCCESS ||
      _NalI40eGetFlashModuleSizeFromBuffer(Handle, kModuleNvmBank, Image, ImageBytes, &bankBytes) != NAL_SUCCESS ||
      bankBytes <= 1)
    return Fail("Can't read NVM bank module size from image.\n", NAL_FLASH_BAD_IMAGE);
  // The second copy of the NVM bank follows the first.
  const uint16_t pointer = ((const uint16_t *)sr)[kWordNvmBankPointer];
  if (Unset(pointer) || !(pointer & 0x8000))
    return Fail("Can't read NVM bank module size from image.\n", NAL_FLASH_BAD_IMAGE);
  const uint64_t second = ((uint64_t)(pointer & 0x7FFF) << 12) + bankBytes;
  if (second >= ImageBytes) return Fail("NVM bank 2 is beyond NVM size.\n", NAL_FLASH_BAD_IMAGE);
  if (_NalI40eGetFlashModuleSize(Handle, kModuleFirmware, &firmwareBytes) != NAL_SUCCESS || firmwareBytes <= 1)
    return Fail("Can't read EMP image module size.\n", NAL_FLASH_BAD_IMAGE);
  if (second + firmwareBytes > ImageBytes) return Fail("NVM bank 2 is beyond NVM size.\n", NAL_FLASH_BAD_IMAGE);
  NAL_STATUS status = _NalI40eUpdateFlashModule(Handle, kModuleFirmware, 0, Image + second, firmwareBytes);
  if (status) NalDebugPrint(kFlatMask, "Can't write transition FW during transition to flat NVM.\n");
  return status;
}

}  // namespace

NAL_STATUS _NalI40ePreserveFieldsInTransitionToFlat(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image,
                                                    uint32_t ImageBytes) {
  NalDebugPrint(kEntryMask, "Entering %s\n", "_NalI40ePreserveFieldsInTransitionToFlat");
  if (!Image) return NAL_INVALID_PARAMETER;
  uint16_t pointer = 0, length = 0;
  NAL_STATUS status = NalReadEeprom16(Handle, kWordPfaPointer, &pointer);
  if (status == NAL_SUCCESS && Unset(pointer)) status = NAL_EEPROM_BAD_IMAGE;
  if (status == NAL_SUCCESS) status = NalReadEeprom16(Handle, pointer, &length);
  if (status == NAL_SUCCESS && Unset(length)) status = NAL_EEPROM_BAD_IMAGE;
  if (status) return Fail("Can't read PFA offset from device.\n", status);
  Pfa pfa = {(uint16_t *)NAL_ALLOC(length * sizeof(uint16_t)), length};
  if (!pfa.words) return NAL_RESOURCE_ALLOCATION_FAILED;
  status = NalReadEepromBuffer16(Handle, pointer, length, pfa.words);
  if (status) {
    NAL_FREE(pfa.words);
    return Fail("Can't read PFA offset from device.\n", status);
  }
  // Nothing reaches the device before every field has found its place.
  if ((status = CarryToImmediateFields(Handle, &pfa, 5, 1)) != NAL_SUCCESS)
    NalDebugPrint(kFlatMask, "Can't preserve Serial MAC address.\n");
  else if ((status = CarryAddresses(Handle, &pfa, 4, kSectionPf, 4)) != NAL_SUCCESS)
    NalDebugPrint(kFlatMask, "Can't preserve PF MAC addresses.\n");
  else if ((status = CarryToImmediateFields(Handle, &pfa, 3, kPorts)) != NAL_SUCCESS)
    NalDebugPrint(kFlatMask, "Can't preserve Port MAC addresses.\n");
  else if ((status = CarryAddresses(Handle, &pfa, 2, kSectionManageability, 3)) != NAL_SUCCESS)
    NalDebugPrint(kFlatMask, "Can't preserve Manageability MAC addresses.\n");
  else if ((status = CarryAddresses(Handle, &pfa, 1, kSectionSan, 3)) != NAL_SUCCESS)
    NalDebugPrint(kFlatMask, "Can't preserve SAN MAC addresses.\n");
  else if ((status = CarryFeatures(Handle, &pfa, Image, ImageBytes)) != NAL_SUCCESS)
    NalDebugPrint(kFlatMask, "Can't preserve Feature Configuration.\n");
  else if ((status = NalWriteEepromBuffer16(Handle, pointer, length, pfa.words)) != NAL_SUCCESS)
    NalDebugPrint(kFlatMask, "Can't write PFA to Shadow RAM.\n");
  else if ((status = NalUpdateEepromChecksum(Handle)) != NAL_SUCCESS)
    NalDebugPrint(kFlatMask, "Can't commit Shadowe RAM with PFA to flash.\n");
  NAL_FREE(pfa.words);
  return status;
}

NAL_STATUS _NalI40eTransitionToFlatNvm(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t ImageBytes,
                                       uint32_t Flags, NAL_PROGRESS_CALLBACK ProgressCallback) {
  NalDebugPrint(kEntryMask, "Entering %s\n", "_NalI40eTransitionToFlatNvm");
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw || !Image || !ImageBytes) return NAL_INVALID_PARAMETER;
  NAL_STATUS status = NAL_SUCCESS;
  if (_NalI40eIsTransitionFwLoaded(Handle))
    NalDebugPrint(kFlatMask, "Transition to flat FW is already loaded.\n");
  else
    status = WriteTransitionFirmware(Handle, Image, ImageBytes);
  if (status) return status;
  status = _NalI40eRearrangeNvm(Handle, kRearrangeToFlat);
  if (status) return Fail("Flash rearrangement failed.\n", status);
  status = _NalI40ePreserveFieldsInTransitionToFlat(Handle, Image, ImageBytes);
  if (status) return Fail("Can't create PFA during transition to flat.\n", status);
  // The device is flat now: the flat image goes in as a flat update does,
  // the firmware keeping the PFA just written.
  const uint8_t anvm = hw->anvm_image;
  hw->anvm_image = 0;
  status = _NalI40eWriteFlatFlashImage(Handle, Image, ImageBytes, Flags, ProgressCallback);
  hw->anvm_image = anvm;
  if (status) return Fail("Can't write flat NVM during transition to flat.\n", status);
  uint32_t device = 0;
  uint8_t *bank = nullptr;
  uint32_t bankBytes = 0;
  status = _NalI40eReadETrackId(Handle, &device);
  if (status == NAL_SUCCESS)
    status = _NalI40eGetModuleFromComboImage(Handle, kModuleShadowRam, Image, ImageBytes, &bank, &bankBytes);
  if (status) return status;
  const uint16_t *words = (const uint16_t *)bank;
  const uint32_t image = (uint32_t)words[kWordETrackHigh] << 16 | words[kWordETrackLow];
  NalDebugPrint(kFlatMask, "Device Etrack ID %#X, Image Etrack ID %#X.\n", device, image);
  if (device != image)
    return Fail("Device Etrack Id doesn't mach with image ETrack Id - update failed.\n", NAL_NVM_UPDATE_FAILED);
  return NAL_SUCCESS;
}
