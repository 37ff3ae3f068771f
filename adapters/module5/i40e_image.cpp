// Whole shadow-RAM images for an X710: the device's own fields (MAC
// addresses, pointer words, protected configuration blocks, feature
// configuration) carried into a new image before it is written, and the
// image writers.
#include <string.h>

#include "adapters/module5/i40e_i.h"
#include "adapters/module5/i40e_image.h"
#include "adapters/module5/i40e_nvm.h"
#include "src/efi2/nalos.h"

namespace {

// Merges what belongs to the device at hand into a new shadow-RAM image and writes the result. The
// main writer copies the caller's image, puts the device's MAC addresses and pointer words into
// the copy, writes it and renews the checksum. A second writer first carries over the protected
// configuration blocks, then hands its copy on to the shared writer. Feature settings are merged
// by a separate call on the caller's own image. Lookups that accept an image and a length read the
// device when the image is null, so the same helper finds a field on either side.
constexpr NAL_DEBUG_MASK kEntryMask = NAL_DEBUG_ENTRY;
constexpr NAL_DEBUG_MASK kImageMask = NAL_DEBUG_FLASH;
constexpr uint32_t kMaxIndex = 16;
constexpr uint32_t kMaxPorts = 4;
constexpr uint32_t kNoPort = 0xFFFFFFFF;
constexpr uint32_t kWordFeaturePointer = 0x49;
// Stands for no pointer in the low 15 bits; the top bit is ignored, so 0x7FFF and 0xFFFF both mean
// absent.
constexpr uint16_t kFeatureInvalid = 0x7FFF;
constexpr uint32_t k40GbMapVersion = 0x2048;
constexpr uint32_t kUpdateStructured = 2;
constexpr uint32_t kUpdateToFlat = 3;
constexpr uint32_t kAllBlocks = 0x10C0;
// Capacity of each of the two block lists in _NalI40eWriteShadowRamImageKeepConfig.
constexpr uint32_t kMaxBlocks = 8;

// Lets an error exit be one return statement. The text goes through "%s", so a percent sign in it
// is printed as it stands.
NAL_STATUS Fail(const char *text, NAL_STATUS status) {
  NalDebugPrint(kImageMask, "%s", text);
  return status;
}

// The low byte of a word is the earlier address byte: 0x1B00 gives 0x00, then 0x1B.
void ToBytes(const uint16_t *words, uint8_t *mac) {
  for (uint32_t i = 0; i < 3; ++i) {
    mac[2 * i] = (uint8_t)words[i];
    mac[2 * i + 1] = (uint8_t)(words[i] >> 8);
  }
}

// The port addresses: each device port's address goes to the image port of
// the PF that sits first on it, so that every PF keeps its port's address;
// the ports no PF uses follow into the image ports left over.
NAL_STATUS CarryPortAddresses(NAL_ADAPTER_HANDLE Handle, uint16_t *image, uint32_t words) {
  // lan holds word offsets in the image. The two port tables give the port of each PF, one as the
  // device has it and one as the image will have it.
  uint32_t lan[kMaxIndex], devicePort[kMaxIndex], imagePort[kMaxIndex];
  uint32_t firstPf[kMaxPorts];
  for (uint32_t p = 0; p < kMaxPorts; ++p) firstPf[p] = kNoPort;
  // All lookups are finished before the first port address is written, so the writes below cannot
  // change what they find.
  for (uint32_t n = 0; n < kMaxIndex; ++n) {
    if (_NalI40eGetMacAddressOffset(Handle, 4, n, &lan[n], nullptr, image, words) != NAL_SUCCESS)
      return Fail("Error: Failed to read LAN MAC Address offset.\n", NAL_EEPROM_READ_FAILED);
    // The address takes three words from this offset, and the code below indexes the image with it
    // unchecked.
    if (lan[n] + 3 >= words)
      return Fail("Error: Illegal value of LAN MAC Address offset.\n", NAL_SHADOW_RAM_POINTERS_CORRUPTED);
    if (_NalI40eGetPfPortNum(Handle, n, &devicePort[n], nullptr, 0) != NAL_SUCCESS)
      return Fail("Error: Failed to read PF Port Num (EEPROM).\n", NAL_EEPROM_READ_FAILED);
    if (_NalI40eGetPfPortNum(Handle, n, &imagePort[n], image, words) != NAL_SUCCESS)
      return Fail("Error: Failed to read PF Port Num (NVM image).\n", NAL_EEPROM_READ_FAILED);
    // Indexes rise and only an empty slot is filled, so the lowest PF wins: with PFs 0 and 2 on
    // port 0, firstPf[0] is 0.
    if (devicePort[n] < kMaxPorts && firstPf[devicePort[n]] == kNoPort) firstPf[devicePort[n]] = n;
  }
  bool used[kMaxPorts] = {}, assigned[kMaxPorts] = {};
  uint8_t mac[kMaxPorts][6];
  for (uint32_t p = 0; p < kMaxPorts; ++p) {
    // Read for every port, even one skipped just below, because the second pass needs the
    // addresses of the ports left over.
    if (NalReadMacAddressByIndex(Handle, 3, mac[p], p) != NAL_SUCCESS)
      return Fail("Error: Failed to read Port MAC address.\n", NAL_EEPROM_READ_FAILED);
    const uint32_t f = firstPf[p];
    // A port waits for the second pass if no PF uses it, if its PF has no valid port in the image,
    // or if that image port is taken. When device ports 0 and 1 both lead to image port 0, port 0
    // gets it and port 1 waits.
    if (f == kNoPort || imagePort[f] >= kMaxPorts || assigned[imagePort[f]]) continue;
    const uint32_t q = imagePort[f];
    // An address that is another PF's LAN address is that PF's: this port
    // takes the one of its own first PF.
    for (uint32_t n = 0; n < kMaxIndex; ++n) {
      uint16_t port[3];
      for (uint32_t i = 0; i < 3; ++i) port[i] = (uint16_t)(mac[p][2 * i] | mac[p][2 * i + 1] << 8);
      // The comparison is with the LAN addresses in the image, so _NalI40eWriteMacAddressToImage
      // must have put the device's own there first. A match with the port's own first PF is
      // expected and does not count.
      if (n != f && image[lan[n]] == port[0] && image[lan[n] + 1] == port[1] && image[lan[n] + 2] == port[2]) {
        // The address in mac[p] is replaced, so the search stops instead of comparing the new one
        // with the remaining PFs.
        ToBytes(image + lan[f], mac[p]);
        break;
      }
    }
    if (_NalI40eWritePortMacAddress(Handle, mac[p], q, image, words) != NAL_SUCCESS)
      return Fail("Error: Failed to write Port MAC address to image.\n", NAL_EEPROM_WRITE_FAILED);
    // Two separate marks: used counts device ports, assigned counts image ports, and the two
    // numbers can differ. Device port 0 may have gone to image port 2.
    used[p] = true;
    assigned[q] = true;
  }
  for (uint32_t p = 0; p < kMaxPorts; ++p) {
    if (used[p]) continue;
    // Takes the lowest free image port. If only device port 0 was placed, on image port 2, then
    // ports 1, 2 and 3 go to 0, 1 and 3.
    uint32_t q = 0;
    while (q < kMaxPorts && assigned[q]) ++q;
    // The first pass pairs ports one to one, so as many image ports are free as device ports are
    // left; this bound only protects the index.
    if (q == kMaxPorts) break;
    if (_NalI40eWritePortMacAddress(Handle, mac[p], q, image, words) != NAL_SUCCESS)
      return Fail("Error: Failed to write Port MAC address to image.\n", NAL_EEPROM_WRITE_FAILED);
    assigned[q] = true;
  }
  return NAL_SUCCESS;
}

NAL_STATUS Carry40GbAddresses(NAL_ADAPTER_HANDLE Handle, uint16_t *image, uint32_t words) {
  uint32_t device = 0, inImage = 0;
  if (_NalI40eGetNvmMapVersion(Handle, &device, nullptr, nullptr, 0) != NAL_SUCCESS ||
      _NalI40eGetNvmMapVersion(Handle, &inImage, nullptr, image, words) != NAL_SUCCESS)
    return Fail("ERROR: Can not retrieve NVM image Map Version.\n", NAL_EEPROM_READ_FAILED);
  // If either side is older than map version 0x2048 there is nothing to carry, and despite its
  // wording the message goes with a success.
  if (device < k40GbMapVersion || inImage < k40GbMapVersion) {
    NalDebugPrint(kImageMask, "ERROR: 40Gb MAC addresses not supported.\n");
    return NAL_SUCCESS;
  }
  // This module does not place the four addresses in these layouts' PFA:
  // such an image is refused rather than written without them.
  return Fail("Error: Failed to preserve 40Gb MAC addresses.\n", NAL_NOT_IMPLEMENTED);
}

// The feature configuration list (length word, then two-word entries) of the
// device or an image: its word offset and length, false when absent.
bool FeatureList(NAL_ADAPTER_HANDLE Handle, const uint16_t *image, uint32_t words, uint32_t *at, uint16_t *length,
                 NAL_STATUS *status) {
  uint16_t pointer = 0;
  *status = _NalI40eReadImageOrNvmWord(Handle, kWordFeaturePointer, &pointer, image, words);
  // A false result has two meanings that callers separate by status: nonzero is a failed read,
  // zero is a list that does not exist.
  if (*status) return false;
  // With the top bit set the pointer counts blocks of 2048 words: 0x8003 gives 3 x 2048 = 6144.
  // With it clear the value is the word offset itself. The cast comes before the shift so that
  // large block numbers keep their upper bits.
  if ((pointer & kFeatureInvalid) == kFeatureInvalid) return false;
  *at = (pointer & 0x8000) ? (uint32_t)(pointer & kFeatureInvalid) << 11 : pointer;
  *status = _NalI40eReadImageOrNvmWord(Handle, *at, length, image, words);
  return *status == NAL_SUCCESS;
}

}  // namespace

NAL_STATUS _NalI40eWriteMacAddressToImageByIndex(NAL_ADAPTER_HANDLE Handle, uint32_t Type, uint32_t Index,
                                                 uint16_t *Image, uint32_t ImageWords) {
  // Type 3, the port addresses, is refused because they cannot go across index by index:
  // CarryPortAddresses has to match device ports with image ports first.
  if (!Image || Type == 3) return NAL_INVALID_PARAMETER;
  uint32_t offset = 0;
  // The place comes from the image and the address from the device, since the two may keep the
  // same address at different offsets.
  NAL_STATUS status = _NalI40eGetMacAddressOffset(Handle, Type, Index, &offset, nullptr, Image, ImageWords);
  if (status) return status;
  // All three words must fit: in an image of 100 words offset 97 passes and 98 is refused.
  if (offset + 3 > ImageWords) return NAL_SHADOW_RAM_POINTERS_CORRUPTED;
  uint8_t mac[6];
  status = NalReadMacAddressByIndex(Handle, Type, mac, Index);
  if (status) return status;
  // Packs the bytes in the reverse of ToBytes, the low byte of each word first.
  for (uint32_t i = 0; i < 3; ++i) Image[offset + i] = (uint16_t)(mac[2 * i] | mac[2 * i + 1] << 8);
  // This address is also kept in an immediate field. Where the current mode does not support that
  // field, the copy written above is enough, so the status counts as success.
  if (Type == 5) {
    status = _NalI40eWriteMacAddressToImmediateField(Handle, 5, mac, Index, Image, ImageWords);
    if (status == NAL_NOT_SUPPORTED_IN_CURRENT_MODE) status = NAL_SUCCESS;
  }
  return status;
}

NAL_STATUS _NalI40eWriteMacAddressToImage(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageWords) {
  NalDebugPrint(kEntryMask, "Entering %s.\n", "_NalI40eWriteMacAddressToImage");
  if (!Image) return NAL_INVALID_PARAMETER;
  // The order matters at the end: the port addresses come last because they are compared with the
  // LAN addresses this loop places. A failure part way leaves the image partly changed, so callers
  // must drop it.
  NAL_STATUS status = _NalI40eWriteMacAddressToImageByIndex(Handle, 5, 0, Image, ImageWords);
  if (status) return Fail("Error: Failed to preserve PCIe Serial MAC Address.\n", status);
  // Goes through all 16 indexes, whatever number of PFs is in use; one index that cannot be
  // carried fails the whole call.
  for (uint32_t n = 0; n < kMaxIndex; ++n) {
    status = _NalI40eWriteMacAddressToImageByIndex(Handle, 4, n, Image, ImageWords);
    if (status) {
      NalDebugPrint(kImageMask, "Error: Failed to preserve LAN MAC Address (index %d).\n", n);
      return status;
    }
    status = _NalI40eWriteMacAddressToImageByIndex(Handle, 2, n, Image, ImageWords);
    if (status) return Fail("Error: Failed to preserve BMC MAC Address.\n", status);
    status = _NalI40eWriteMacAddressToImageByIndex(Handle, 1, n, Image, ImageWords);
    if (status) return Fail("Error: Failed to preserve SAN MAC Address.\n", status);
  }
  status = CarryPortAddresses(Handle, Image, ImageWords);
  // Only the X710 has this step, and it can still reject an image whose other addresses were all
  // carried.
  if (status == NAL_SUCCESS && _NalHandleToStructurePointer(Handle)->MacType == NAL_MAC_TYPE_I40E_X710)
    status = Carry40GbAddresses(Handle, Image, ImageWords);
  return status;
}

NAL_STATUS _NalI40eWritePointersToImage(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageWords) {
  NalDebugPrint(kEntryMask, "Entering %s.\n", "_NalI40eWritePointersToImage");
  // Word offsets whose contents describe this device's layout rather than the new image; the
  // device's values replace those of the image.
  static const uint8_t kPointers[] = {0x03, 0x04, 0x05, 0x09, 0x0B, 0x0C, 0x0E, 0x0F, 0x40, 0x46};
  if (!Image) return NAL_INVALID_PARAMETER;
  for (uint8_t word : kPointers) {
    // On the X722 word 3 stays as the new image has it.
    if (word == 0x03 && _NalHandleToStructurePointer(Handle)->MacType == NAL_MAC_TYPE_I40E_X722) continue;
    // An image too short to hold the word is accepted, and the word is skipped rather than written
    // past the end.
    if (word >= ImageWords) continue;
    NAL_STATUS status = NalReadEeprom16(Handle, word, &Image[word]);
    if (status) return status;
  }
  return NAL_SUCCESS;
}

NAL_STATUS _NalI40eWriteSharedShadowRamImage(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t ImageWords,
                                             uint8_t SkipMacs, uint8_t SkipPointers, uint16_t *OldImage) {
  static const char kWho[] = "_NalI40eWriteSharedShadowRamImage";
  NalDebugPrint(kEntryMask, "Entering %s.\n", kWho);
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw || !Image || !ImageWords) return NAL_INVALID_PARAMETER;
  if (!(_NalHandleToStructurePointer(Handle)->InitFlags & NAL_INIT_FLAG_NVM)) {
    NalDebugPrint(kImageMask,
                  "%s: Access to the Shadow RAM (aka EEPROM) was not initialized. Use the proper init "
                  "level.\n",
                  kWho);
    return NAL_RESOURCE_UNAVAILABLE;
  }
  // Limits only what is written to the device. The merging still sees the full image, so an offset
  // beyond the shadow RAM but inside the image is accepted.
  uint32_t words = ImageWords < hw->nvm.sr_size ? ImageWords : hw->nvm.sr_size;
  // The carrying changes the image: it works on a copy of the caller's.
  uint16_t *image = (uint16_t *)NAL_ALLOC(ImageWords * sizeof(uint16_t));
  if (!image) return NAL_RESOURCE_ALLOCATION_FAILED;
  memcpy(image, Image, ImageWords * sizeof(uint16_t));
  NAL_STATUS status = NAL_SUCCESS;
  // From here on failures are kept in status instead of returned, so that every path reaches the
  // release of the copy.
  if (!SkipMacs && _NalI40eWriteMacAddressToImage(Handle, image, ImageWords) != NAL_SUCCESS) {
    NalDebugPrint(kImageMask, "%s: Can not update image to write", kWho);
    status = NAL_EEPROM_PRESERVATION_FAILED;
  }
  if (status == NAL_SUCCESS && !SkipPointers) status = _NalI40eWritePointersToImage(Handle, image, ImageWords);
  if (status == NAL_SUCCESS) {
    // Without firmware the words go through the shadow-RAM registers.
    status = _NalI40eGetFlashMode(Handle) == NAL_FLASH_MODE_BLANK
                 ? NalWriteEepromBuffer16(Handle, 0, words, image)
                 : _NalI40eWriteShadowRamWords(Handle, 0, words, image, OldImage, true);
  }
  // The merged words differ from those the image's checksum was made for, so it is computed anew,
  // and only after a complete write.
  if (status == NAL_SUCCESS) status = NalUpdateEepromChecksum(Handle);
  NAL_FREE(image);
  return status;
}

NAL_STATUS _NalI40eWriteShadowRamImage(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t ImageWords,
                                       uint8_t KeepMacs, uint16_t *) {
  // The flag is turned round, since the shared writer asks what to skip. The pointer words are
  // carried in either case, and the last parameter is ignored.
  return _NalI40eWriteSharedShadowRamImage(Handle, Image, ImageWords, KeepMacs ? 0 : 1, 0, nullptr);
}

NAL_STATUS _NalI40eWriteShadowRamImageToBuffer(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t ImageWords,
                                               uint8_t SkipMacs, uint16_t *Out, uint32_t OutWords) {
  NalDebugPrint(kEntryMask, "Entering %s.\n", "_NalI40eWriteShadowRamImageToBuffer");
  if (!Image || !Out) return NAL_EEPROM_BAD_IMAGE;
  // The smaller length counts: surplus image words are dropped, and surplus words of Out keep
  // their old contents.
  const uint32_t words = ImageWords < OutWords ? ImageWords : OutWords;
  memcpy(Out, Image, words * sizeof(uint16_t));
  // Merged in place in Out, so after a failure it holds a partly changed image. Unlike the device
  // writers, this one carries no pointer words and does not renew the checksum.
  if (!SkipMacs && _NalI40eWriteMacAddressToImage(Handle, Out, words) != NAL_SUCCESS)
    return NAL_EEPROM_PRESERVATION_FAILED;
  return NAL_SUCCESS;
}

NAL_STATUS _NalI40eWriteShadowRamImageKeepConfig(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image,
                                                 uint32_t ImageWords) {
  NalDebugPrint(kEntryMask, "Entering %s.\n", "_NalI40eWriteShadowRamImageKeepConfig");
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw || !Image || !ImageWords) return NAL_INVALID_PARAMETER;
  uint32_t type = 0;
  if (_NalI40eGetUpdateType(Handle, (const uint8_t *)nullptr, 0, &type) != NAL_SUCCESS)
    return Fail("Can't retrieve required update type.\n", NAL_NVM_UPDATE_FAILED);
  // Refused before anything is allocated or any ownership is taken.
  if (type == kUpdateToFlat) {
    NalDebugPrint(kImageMask, "Don't preserve PXE version and IBA capabilities.\n");
    return NAL_NOT_IMPLEMENTED;
  }
  const uint32_t srWords = hw->nvm.sr_size;
  uint16_t *image = (uint16_t *)NAL_ALLOC(ImageWords * sizeof(uint16_t));
  uint16_t *device = (uint16_t *)NAL_ALLOC(srWords * sizeof(uint16_t));
  // One allocation for two lists: the image's blocks in the first half, the device's in the
  // second. Only fresh is ever freed.
  i40e_protected_block *fresh = (i40e_protected_block *)NAL_ALLOC(2 * kMaxBlocks * sizeof(i40e_protected_block));
  if (!image || !device || !fresh) {
    if (image) NAL_FREE(image);
    if (device) NAL_FREE(device);
    if (fresh) NAL_FREE(fresh);
    return NAL_RESOURCE_ALLOCATION_FAILED;
  }
  memcpy(image, Image, ImageWords * sizeof(uint16_t));
  i40e_protected_block *current = fresh + kMaxBlocks;
  // Held while the blocks and the old contents are read, and given back before the shared writer
  // is called. The release sits inside the success branch, so ownership that was not obtained is
  // not released.
  NAL_STATUS status = NalAcquireFlashOwnership(Handle, NAL_FLASH_OWNERSHIP_WRITE);
  // Each count goes in as the room available and comes back as the number of blocks found.
  uint16_t freshCount = kMaxBlocks, currentCount = kMaxBlocks;
  if (status == NAL_SUCCESS) {
    memset(fresh, 0, 2 * kMaxBlocks * sizeof(i40e_protected_block));
    if (i40e_get_protected_blocks(hw, fresh, &freshCount, kAllBlocks, image, ImageWords) != I40E_SUCCESS)
      status = Fail("Error: Cannot read new EEPROM blocks!\n", NAL_EEPROM_READ_FAILED);
    else if (i40e_get_protected_blocks(hw, current, &currentCount, kAllBlocks, nullptr, 0) != I40E_SUCCESS)
      status = Fail("Error: Cannot read current EEPROM blocks!\n", NAL_EEPROM_READ_FAILED);
    else if (freshCount != currentCount)
      status = Fail("Cannot merge config data with new EEPROM image!\n", NAL_EEPROM_BAD_IMAGE);
    // Blocks are paired by position alone, so the counts and every size must agree. All sizes are
    // checked before the first block is copied.
    for (uint16_t b = 0; status == NAL_SUCCESS && b < freshCount; ++b) {
      if (fresh[b].size != current[b].size) {
        NalDebugPrint(kImageMask, "Block size mismatch at block %d!\n", b);
        status = NAL_EEPROM_BAD_IMAGE;
      }
    }
    for (uint16_t b = 0; status == NAL_SUCCESS && b < freshCount; ++b) {
      // The additional word keeps the request above zero for an empty block.
      uint16_t *content = (uint16_t *)NAL_ALLOC(current[b].size * sizeof(uint16_t) + sizeof(uint16_t));
      if (!content) {
        status = NAL_RESOURCE_ALLOCATION_FAILED;
        break;
      }
      // Both descriptors share one buffer: the read through current fills it from the device, and
      // the write through fresh puts it where the new image keeps that block.
      current[b].data = content;
      fresh[b].data = content;
      if (i40e_read_protected_block(hw, &current[b], nullptr, 0) != I40E_SUCCESS)
        status = Fail("Error: Cannot read current EEPROM blocks content!\n", NAL_EEPROM_READ_FAILED);
      else if (i40e_write_protected_block(hw, &fresh[b], image, ImageWords) != I40E_SUCCESS)
        status = Fail("Error: Cannot write current EEPROM blocks content!\n", NAL_EEPROM_WRITE_FAILED);
      NAL_FREE(content);
      // Cleared along with the buffer, so neither list keeps a pointer to freed memory.
      current[b].data = fresh[b].data = nullptr;
    }
    // Takes the device's whole shadow RAM as it is before the update, for the shared writer's last
    // argument.
    if (status == NAL_SUCCESS && NalReadEepromBuffer16(Handle, 0, srWords, device) != NAL_SUCCESS)
      status = NAL_EEPROM_READ_FAILED;
    NalReleaseFlashOwnership(Handle);
  }
  if (status == NAL_SUCCESS) status = NalWriteSharedEepromImage(Handle, image, ImageWords, 0, 1, device);
  NAL_FREE(image);
  NAL_FREE(device);
  NAL_FREE(fresh);
  return status;
}

NAL_STATUS _NalI40ePreserveFeatureConfig(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageWords) {
  if (!Image) return NAL_INVALID_PARAMETER;
  uint32_t deviceAt = 0, imageAt = 0;
  uint16_t deviceLength = 0, imageLength = 0;
  NAL_STATUS status = NAL_SUCCESS;
  if (!FeatureList(Handle, nullptr, 0, &deviceAt, &deviceLength, &status)) {
    // No list on the device is reported with a status of its own, whereas a missing list in the
    // image further down counts as success, because there is no place to carry the settings to.
    if (status) return Fail("Error: Read of Feature Configuration on device fail.\n", status);
    return Fail("Info: Feature Configuration pointer not set on device.\n", NAL_FEATURE_NOT_ENABLED_IN_HW);
  }
  // One entry needs two words, so a shorter list has nothing to carry.
  if (deviceLength < 2) {
    NalDebugPrint(kImageMask, "Warning: Empty list of Feature Configuration on device.\n");
    return NAL_SUCCESS;
  }
  uint16_t *entries = (uint16_t *)NAL_ALLOC(deviceLength * sizeof(uint16_t));
  if (!entries) return NAL_RESOURCE_ALLOCATION_FAILED;
  // The length word itself is not counted in deviceLength, so the entries start one word after it.
  if (NalReadEepromBuffer16(Handle, deviceAt + 1, deviceLength, entries) != NAL_SUCCESS) {
    NAL_FREE(entries);
    return Fail("Error: Cannot read ANVM Feature Configuration from device.\n", NAL_EEPROM_READ_FAILED);
  }
  if (!FeatureList(Handle, Image, ImageWords, &imageAt, &imageLength, &status)) {
    NAL_FREE(entries);
    if (status) return Fail("Error: Cannot read ANVM Feature Configuration from image.\n", status);
    return Fail("No preservation of Feature Configuration in image.\n", NAL_SUCCESS);
  }
  // The list needs its length word as well as its entries: at offset 100 with length 20 the image
  // must have at least 121 words. Checked here because the loop below writes without further
  // tests.
  if (imageAt + 1 + (uint32_t)imageLength > ImageWords) {
    NAL_FREE(entries);
    return Fail("Error: Feature Configuration preservation failed.\n", NAL_EEPROM_BAD_IMAGE);
  }
  // An entry is two words: its two identification bytes, its two value bytes.
  for (uint32_t d = 0; d + 1 < deviceLength; d += 2) {
    // Every image entry with the same first word takes the device's value: device {0x0102, 5}
    // turns image {0x0102, 9} into {0x0102, 5}. Entries found only in the image stay, those found
    // only on the device are dropped, and the list keeps its length. If the device lists one
    // identification twice, the later value stays. The bounds on d and i pass over an odd last
    // word.
    for (uint32_t i = 0; i + 1 < imageLength; i += 2) {
      if (Image[imageAt + 1 + i] == entries[d]) Image[imageAt + 2 + i] = entries[d + 1];
    }
  }
  NAL_FREE(entries);
  return NAL_SUCCESS;
}
