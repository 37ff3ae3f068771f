// NAL module 3's X550EM_a feature configuration: the NVM keeps a block of
// (ID, value) word pairs that an image write must carry over from the device.
// Word 0x49 points at the block (bit 15: in 4 KiB units); the block's first
// word is its length in words.
#include <string.h>

#include "adapters/module3/ixgbe_i.h"
#include "src/efi2/nalos.h"

namespace {

// Reads, writes and merges the ID and value pairs of the configuration block, held either in the
// device's NVM or in an image in memory. Each source is wrapped as a word reader with the same
// signature, so one lookup of the block and one walk of its entries serve both. Preservation sizes
// the two lists, reads them into one allocation, copies device values over image values with the
// same ID and writes the image's list back in place. The device is only read; the image buffer is
// what changes.
constexpr NAL_DEBUG_MASK kMaskEntry = NAL_DEBUG_ENTRY, kMaskNvm = NAL_DEBUG_NVM;
constexpr uint16_t kConfigPointerWord = 0x49;
constexpr uint16_t kPointerMask = 0x7FFF, kPointerInSectors = 0x8000;
// 2048 words are 4096 bytes: a pointer word of 0x8003 puts the block at word 3 * 2048 = 6144,
// while 0x0123 is taken directly as word 0x123.
constexpr uint32_t kSectorWords = 2048;
constexpr uint16_t kLastId = 0xFFFF;

// Where the block sits and how many entries it has, from a word source.
template <typename ReadWord>
NAL_STATUS LocateBlock(ReadWord read, uint32_t *Pointer, uint32_t *Length) {
  uint16_t pointer = 0;
  NAL_STATUS status = read(kConfigPointerWord, &pointer);
  if (status != NAL_SUCCESS) return status;
  // Low 15 bits all ones mean no block, so both 0x7FFF and an erased 0xFFFF stop here, before the
  // scaling could turn them into an address.
  if ((pointer & kPointerMask) == kPointerMask) return NAL_FEATURE_NOT_ENABLED_IN_HW;
  *Pointer = (pointer & kPointerInSectors) ? (uint32_t)(pointer & kPointerMask) * kSectorWords : pointer;
  uint16_t length = 0;
  status = read(*Pointer, &length);
  if (status != NAL_SUCCESS) return status;
  *Length = length;
  return NAL_SUCCESS;
}

// Stores the high byte first whatever the host's byte order: ID 0x1234 becomes 0x12, 0x34. EntryId
// and EntryValue undo exactly this, so the three must change together.
void ToEntry(uint16_t id, uint16_t value, NAL_IXGBE_NVM_CONFIG_ENTRY *entry) {
  entry->Id[0] = (uint8_t)(id >> 8);
  entry->Id[1] = (uint8_t)id;
  entry->Value[0] = (uint8_t)(value >> 8);
  entry->Value[1] = (uint8_t)value;
}

uint16_t EntryId(const NAL_IXGBE_NVM_CONFIG_ENTRY &e) { return (uint16_t)(e.Id[0] << 8 | e.Id[1]); }
uint16_t EntryValue(const NAL_IXGBE_NVM_CONFIG_ENTRY &e) { return (uint16_t)(e.Value[0] << 8 | e.Value[1]); }

// The shared walk of the device and image forms: the entries are word pairs
// after the length word, up to the first ID of 0xFFFF.
template <typename ReadWord>
NAL_STATUS ReadEntries(ReadWord read, const char *NoneText, NAL_IXGBE_NVM_CONFIG_ENTRY *Entries, uint32_t *Count) {
  if (!Count) return NAL_INVALID_PARAMETER;
  uint32_t pointer = 0, length = 0;
  NAL_STATUS status = LocateBlock(read, &pointer, &length);
  if (status != NAL_SUCCESS) return status;
  // An entry takes two words, so a length of 9 gives 4 entries and the odd word is ignored.
  const uint32_t n = length >> 1;
  if (n == 0) {
    NalDebugPrint(kMaskNvm, "%s", NoneText);
    return NAL_FEATURE_NOT_ENABLED_IN_HW;
  }
  // A null Entries makes this a size query. The count handed back is the block's capacity, which
  // can exceed the number of entries finally read, because an ID of 0xFFFF may end the list
  // sooner.
  if (!Entries || n > *Count) {
    *Count = n;
    return NAL_NOT_ENOUGH_SPACE;
  }
  uint32_t taken = 0;
  for (; taken < n; taken++) {
    uint16_t id = 0, value = 0;
    status = read(pointer + 1 + 2 * taken, &id);
    if (status == NAL_SUCCESS) status = read(pointer + 2 + 2 * taken, &value);
    if (status != NAL_SUCCESS) return status;
    if (id == kLastId) break;
    ToEntry(id, value, &Entries[taken]);
  }
  *Count = taken;
  return NAL_SUCCESS;
}

// An image's words, refusing any word past its end.
struct ImageWords {
  const uint16_t *Image;
  uint32_t Words;
  NAL_STATUS operator()(uint32_t word, uint16_t *value) const {
    // Checked on each word because the pointer and length come from the image itself and may lead
    // beyond its end.
    if (word >= Words) return NAL_FLASH_BAD_IMAGE;
    *value = Image[word];
    return NAL_SUCCESS;
  }
};

}  // namespace

NAL_STATUS _NalIxgbeReadNvmConfig(NAL_ADAPTER_HANDLE Handle, NAL_IXGBE_NVM_CONFIG_ENTRY *Entries, uint32_t *Count) {
  NalDebugPrint(kMaskEntry, "Entering _NalIxgbeReadNvmConfig\n");
  if (!_NalIxgbeGetInterface(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  auto device = [Handle](uint32_t word, uint16_t *value) { return NalReadEeprom16(Handle, word, value); };
  return ReadEntries(device, "No preservation of Feature Configuration on device.\n", Entries, Count);
}

NAL_STATUS _NalIxgbeReadNvmConfigFromBuffer(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t Words,
                                            NAL_IXGBE_NVM_CONFIG_ENTRY *Entries, uint32_t *Count) {
  NalDebugPrint(kMaskEntry, "Entering _NalIxgbeReadNvmConfigFromBuffer\n");
  if (!Image) return NAL_INVALID_PARAMETER;
  return ReadEntries(ImageWords{Image, Words}, "No preservation of Feature Configuration in the image.\n", Entries,
                     Count);
}

NAL_STATUS _NalIxgbeWriteNvmConfigToBuffer(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t Words,
                                           const NAL_IXGBE_NVM_CONFIG_ENTRY *Entries, uint32_t Count) {
  NalDebugPrint(kMaskEntry, "Entering _NalIxgbeWriteNvmConfigToBuffer\n");
  if (!Image || (!Entries && Count)) return NAL_INVALID_PARAMETER;
  uint32_t pointer = 0, length = 0;
  NAL_STATUS status = LocateBlock(ImageWords{Image, Words}, &pointer, &length);
  if (status != NAL_SUCCESS) return status;
  // Entries go only where the image's own block has room for them.
  if (Count > (length >> 1) || (uint64_t)pointer + 2ull * Count + 1 > Words) return NAL_FLASH_BAD_IMAGE;
  // The length word stays as it is and no 0xFFFF is appended, so words after the last entry
  // written keep their contents. With pointer 100 and Count 3, words 101 to 106 change, which
  // needs an image of at least 107 words.
  for (uint32_t i = 0; i < Count; i++) {
    Image[pointer + 1 + 2 * i] = EntryId(Entries[i]);
    Image[pointer + 2 + 2 * i] = EntryValue(Entries[i]);
  }
  return NAL_SUCCESS;
}

NAL_STATUS _NalIxgbePreserveFeatureConfig(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t Words) {
  NalDebugPrint(kMaskEntry, "Entering _NalIxgbePreserveFeatureConfig\n");
  if (!_NalIxgbeGetInterface(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  if (!Image) return NAL_INVALID_PARAMETER;
  uint32_t deviceCount = 0, imageCount = 0;
  // Without a buffer the read cannot succeed: NAL_NOT_ENOUGH_SPACE is the answer that lets the
  // work go on, and any other status returns to the caller with the image untouched.
  NAL_STATUS status = _NalIxgbeReadNvmConfig(Handle, NULL, &deviceCount);
  if (status != NAL_NOT_ENOUGH_SPACE) return status;
  status = _NalIxgbeReadNvmConfigFromBuffer(Handle, Image, Words, NULL, &imageCount);
  if (status != NAL_NOT_ENOUGH_SPACE) return status;
  const uint32_t bytes = (deviceCount + imageCount) * sizeof(NAL_IXGBE_NVM_CONFIG_ENTRY);
  NAL_IXGBE_NVM_CONFIG_ENTRY *device = (NAL_IXGBE_NVM_CONFIG_ENTRY *)NAL_ALLOC(bytes);
  if (!device) return NAL_RESOURCE_ALLOCATION_FAILED;
  // The split must be computed before the second read, which may lower deviceCount. Both lists
  // share one allocation, so the single NAL_FREE of device releases them.
  NAL_IXGBE_NVM_CONFIG_ENTRY *image = device + deviceCount;
  status = _NalIxgbeReadNvmConfig(Handle, device, &deviceCount);
  if (status != NAL_SUCCESS) {
    NalDebugPrint(kMaskNvm, "Error: Cannot read ANVM Feature Configuration from device.\n");
  } else if ((status = _NalIxgbeReadNvmConfigFromBuffer(Handle, Image, Words, image, &imageCount)) != NAL_SUCCESS) {
    NalDebugPrint(kMaskNvm, "Error: Cannot read ANVM Feature Configuration from image.\n");
  } else {
    // Only values of IDs already in the image change; IDs found on the device alone are not added.
    // Device {1:5, 2:7} and image {2:0, 3:9} give {2:7, 3:9}. If the device repeats an ID, its
    // last value wins.
    for (uint32_t d = 0; d < deviceCount; d++)
      for (uint32_t i = 0; i < imageCount; i++)
        if (EntryId(image[i]) == EntryId(device[d])) memcpy(image[i].Value, device[d].Value, sizeof(image[i].Value));
    status = _NalIxgbeWriteNvmConfigToBuffer(Handle, Image, Words, image, imageCount);
    if (status != NAL_SUCCESS) NalDebugPrint(kMaskNvm, "Error: Feature Configuration preservation failed.\n");
  }
  NAL_FREE(device);
  return status;
}
