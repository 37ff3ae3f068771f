// NAL module 3: whole NVM images. An image is written with the device's own
// words copied into it (its addresses and settings, or its protected blocks
// under their masks), by buffer and, where that fails or the part wants it,
// word by word; the image can also be prepared into a buffer.
#include <string.h>

#include "adapters/module3/ixgbe_api.h"
#include "adapters/module3/ixgbe_i.h"
#include "src/naleeprom.h"
#include "src/efi2/nalos.h"

namespace {

// Two ways of writing an image share this code. _NalIxgbeWriteSharedEepromImage works on a private
// copy, puts the device's words into it, writes it by buffer or by word and then has the checksums
// updated. NalIxgbeWriteEepromImageKeepConfig instead lists protected blocks, reduces the list to
// those the new image also has, reads their content and stores it in the caller's image before an
// optional write. _NalIxgbeWriteEepromImageToBuffer does the preparation without writing to the
// device.
constexpr NAL_DEBUG_MASK kNvmMask = NAL_DEBUG_NVM;
constexpr NAL_DEBUG_MASK kNvmErrorMask = NAL_DEBUG_ERROR | NAL_DEBUG_NVM;
constexpr uint32_t kX540DeviceWords[] = {0x3E, 0x0F};  // device-specific words, the firmware pointer
constexpr uint32_t kWordsKeptBelowX550Em[] = {0x04, 0x05};
constexpr uint32_t kWordsKeptX550Em[] = {0x05};
constexpr uint32_t kX550SettingsModules[] = {29, 20};
constexpr uint16_t kWord0DeviceBits = 0x0700;  // bits 8-10 of word 0
constexpr uint32_t kAllBlockClasses = 0xFFFFFFFFu;

// 0 and 0xFFFF are the two values that count as "nothing stored" for a word of the NVM.
bool IsPointer(uint16_t value) { return value != 0 && value != 0xFFFF; }

bool IsX550Em(NAL_MAC_TYPE type) { return type == NAL_MAC_TYPE_IXGBE_X550EM_X || type == NAL_MAC_TYPE_IXGBE_X550EM_A; }

// A device word copied into the image when the device holds a value there.
NAL_STATUS KeepDeviceWord(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageWords, uint32_t word) {
  uint16_t value = 0;
  NAL_STATUS status = NalReadEeprom16(Handle, word, &value);
  if (status != NAL_SUCCESS) return status;
  // An empty device word leaves the image's own value in place, and a word beyond a short image is
  // passed over without an error.
  if (IsPointer(value) && word < ImageWords) Image[word] = value;
  return NAL_SUCCESS;
}

// The word-by-word write: the words the previous image holds with the same
// value are skipped; the first word that fails ends the writing.
NAL_STATUS WriteByWord(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t Words, const uint16_t *Previous) {
  NalDebugPrint(kNvmMask, "Writing EEPOM buffer did ont succeed, trying write by word\n");
  for (uint32_t word = 0; word < Words; word++) {
    // Previous must hold at least Words words when it is given; without it each word is written.
    // Words written before a failure stay on the device.
    if (Previous && Previous[word] == Image[word]) continue;
    NAL_STATUS status = NalWriteEeprom16(Handle, word, Image[word]);
    if (status != NAL_SUCCESS) {
      NalDebugPrint(kNvmErrorMask, "Writing EEPOM word failed, terminating the loop.\n");
      return status;
    }
  }
  return NAL_SUCCESS;
}

// The protected blocks of an image or the device: the count first, then
// the records into a new table (freed by the caller with NAL_FREE).
NAL_STATUS GetBlocks(NAL_ADAPTER_HANDLE Handle, uint32_t ClassMask, uint16_t *Image, uint32_t ImageWords,
                     ixgbe_nvm_protected_block **Blocks, uint32_t *Count) {
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  *Blocks = nullptr;
  *Count = 0;
  if (!hw->eeprom.ops.get_protected_blocks) return NAL_NOT_IMPLEMENTED;
  uint32_t count = 0;
  // Called with a null table, the hook reports how many records there are; the second call fills a
  // table of that size.
  if (hw->eeprom.ops.get_protected_blocks(hw, nullptr, &count, ClassMask, Image, ImageWords) != IXGBE_SUCCESS)
    return NAL_EEPROM_READ_FAILED;
  if (count == 0) return NAL_SUCCESS;
  ixgbe_nvm_protected_block *blocks = (ixgbe_nvm_protected_block *)NAL_ALLOC(count * sizeof(ixgbe_nvm_protected_block));
  if (!blocks) return NAL_NOT_ENOUGH_SPACE;
  // Zeroing makes fields the hook does not fill, such as data, start out as 0 or null.
  memset(blocks, 0, count * sizeof(ixgbe_nvm_protected_block));
  if (hw->eeprom.ops.get_protected_blocks(hw, blocks, &count, ClassMask, Image, ImageWords) != IXGBE_SUCCESS) {
    NAL_FREE(blocks);
    return NAL_EEPROM_READ_FAILED;
  }
  *Blocks = blocks;
  *Count = count;
  return NAL_SUCCESS;
}

// The length is left out of the comparison on purpose: _NalIxgbeMergeProtectedBlocks must still
// find the counterpart of a block whose length changed, so that it can refuse the merge.
bool SameRecord(const ixgbe_nvm_protected_block &a, const ixgbe_nvm_protected_block &b) {
  return a.word_offset == b.word_offset && a.unit == b.unit && a.pointer == b.pointer &&
         a.pointer_adjustment == b.pointer_adjustment;
}

}  // namespace

NAL_STATUS _NalIxgbeCopyDeviceSettingsToImage(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageWords) {
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  // Parts whose EEPROM type is not ixgbe_flash keep the image's own settings words, and this
  // counts as success.
  if (adapter->EepromInfo.Type != ixgbe_flash) return NAL_SUCCESS;
  const NAL_MAC_TYPE type = adapter->MacType;
  NAL_STATUS status = NAL_SUCCESS;
  if (type == NAL_MAC_TYPE_IXGBE_X540) {
    for (uint32_t word : kX540DeviceWords)
      if ((status = KeepDeviceWord(Handle, Image, ImageWords, word)) != NAL_SUCCESS) return status;
  } else {
    for (uint32_t module : kX550SettingsModules) {
      uint32_t word = 0;
      // A module whose pointer cannot be found is skipped; a device word that cannot be read ends
      // the copy with its status.
      if (_NalX550GetFlashModulePointer(Handle, module, &word) != NAL_SUCCESS) continue;
      if ((status = KeepDeviceWord(Handle, Image, ImageWords, word)) != NAL_SUCCESS) return status;
    }
  }
  // The two lists differ by word 0x04, which is taken from the device on the other parts but stays
  // the image's own on the X550EM.
  if (IsX550Em(type)) {
    for (uint32_t word : kWordsKeptX550Em)
      if ((status = KeepDeviceWord(Handle, Image, ImageWords, word)) != NAL_SUCCESS) return status;
  } else {
    for (uint32_t word : kWordsKeptBelowX550Em)
      if ((status = KeepDeviceWord(Handle, Image, ImageWords, word)) != NAL_SUCCESS) return status;
  }
  uint16_t word0 = 0;
  if ((status = NalReadEeprom16(Handle, 0, &word0)) != NAL_SUCCESS) return status;
  // Just bits 8-10 come from the device: image word 0x1234 and device word 0x0500 give 0x1534. It
  // is the field X540Bank reads to choose a bank's size.
  if (ImageWords > 0) Image[0] = (uint16_t)((Image[0] & ~kWord0DeviceBits) | (word0 & kWord0DeviceBits));
  return NAL_SUCCESS;
}

// KeepMac and KeepSettings speak of the image's values: zero means the device's addresses or
// settings replace them in the copy. An image longer than the part is cut at the part's size.
NAL_STATUS _NalIxgbeWriteSharedEepromImage(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t ImageWords,
                                           uint8_t KeepMac, uint8_t KeepSettings, uint16_t *Previous) {
  if (!NAL_IS_HANDLE_VALID(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  if (!Image || ImageWords == 0) return NAL_EEPROM_BAD_IMAGE;
  uint32_t size = 0;
  NAL_STATUS status = NalGetEepromSize(Handle, &size);
  if (status != NAL_SUCCESS) return status;
  // The caller's image stays as it was: the device's words go into a copy.
  uint16_t *image = (uint16_t *)NAL_ALLOC(ImageWords * sizeof(uint16_t));
  if (!image) return NAL_NOT_ENOUGH_SPACE;
  memcpy(image, Image, ImageWords * sizeof(uint16_t));
  if (!KeepMac) status = _NalIxgbeCopyDeviceAddressesToImage(Handle, image, ImageWords);
  const NAL_MAC_TYPE type = _NalHandleToStructurePointer(Handle)->MacType;
  uint32_t words = ImageWords;
  bool written = false;
  // An X550EM in flash mode 0 skips this whole block, so its settings are not copied in and the
  // writing goes straight to single words.
  if (status == NAL_SUCCESS && (!IsX550Em(type) || NalGetFlashMode(Handle) != 0)) {
    if (!KeepSettings) status = _NalIxgbeCopyDeviceSettingsToImage(Handle, image, ImageWords);
    words = ImageWords < size ? ImageWords : size;
    if (status == NAL_SUCCESS) {
      // Parts that keep no size word answer Not Implemented here.
      NalUpdateEepromSizeWord(Handle, image, words, nullptr);
      // A failed buffer write does not end the job: written stays false, status stays successful,
      // and the loop by word takes over.
      written = NalWriteEepromBuffer16(Handle, 0, words, image) == NAL_SUCCESS;
    }
  }
  if (status == NAL_SUCCESS && !written) {
    // The cap has to be repeated here, because the X550EM path arrives with words still at the
    // full image length.
    if (words > size) words = size;
    status = WriteByWord(Handle, image, words, Previous);
  }
  // From the allocation on, errors are carried in status instead of returned, so that the copy is
  // freed on each path.
  NAL_FREE(image);
  if (status != NAL_SUCCESS) return status;
  // Copied-in words change what the checksums cover, so they are recalculated on the device after
  // the last write, and their result becomes the result of the call.
  return NalUpdateAllEepromChecksums(Handle);
}

NAL_STATUS _NalIxgbeWriteEepromImage(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t ImageWords,
                                     uint8_t KeepMac, uint16_t *Previous) {
  return _NalIxgbeWriteSharedEepromImage(Handle, Image, ImageWords, KeepMac, 0, Previous);
}

// Blocks is compacted in place and Count lowered to match. On a length mismatch Count keeps its
// old value while entries may already have moved, so the table is of no further use.
NAL_STATUS _NalIxgbeMergeProtectedBlocks(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageWords,
                                         ixgbe_nvm_protected_block *Blocks, uint32_t *Count) {
  ixgbe_nvm_protected_block *fresh = nullptr;
  uint32_t freshCount = 0;
  NAL_STATUS status = GetBlocks(Handle, kAllBlockClasses, Image, ImageWords, &fresh, &freshCount);
  if (status != NAL_SUCCESS) {
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "Error: Cannot read new EEPROM blocks!\n");
    return status == NAL_NOT_ENOUGH_SPACE ? status : NAL_EEPROM_READ_FAILED;
  }
  uint32_t kept = 0;
  for (uint32_t i = 0; i < *Count; i++) {
    const ixgbe_nvm_protected_block *counterpart = nullptr;
    for (uint32_t k = 0; k < freshCount && !counterpart; k++)
      if (SameRecord(Blocks[i], fresh[k])) counterpart = &fresh[k];
    // A block the new image does not know is dropped, and the device's content for it is not
    // carried over.
    if (!counterpart) continue;
    if (counterpart->length != Blocks[i].length) {
      NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "Cannot merge config data with new EEPROM image!\n");
      NAL_FREE(fresh);
      return NAL_EEPROM_MERGE_FAILED;
    }
    // kept never passes i, so no entry is overwritten before it has been looked at. With five
    // records and no counterpart for 1 and 3, records 0, 2 and 4 end up in places 0 to 2.
    Blocks[kept++] = Blocks[i];
  }
  *Count = kept;
  if (fresh) NAL_FREE(fresh);
  return NAL_SUCCESS;
}

// Image is changed in place even when nothing is written to the device. A table from the caller is
// used without the merge step, and its data pointers are overwritten here and left null, so it
// must not arrive with buffers of its own.
NAL_STATUS NalIxgbeWriteEepromImageKeepConfig(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageWords,
                                              uint8_t Write, uint16_t *Source, uint32_t ClassMask,
                                              ixgbe_nvm_protected_block *CallerBlocks, uint32_t CallerCount) {
  NalDebugPrint(NAL_DEBUG_ENTRY, "Entering NalIxgbeWriteEepromImageKeepConfig\n");
  if (!NAL_IS_HANDLE_VALID(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  if (!Image || ImageWords == 0) return NAL_EEPROM_BAD_IMAGE;
  uint32_t size = 0;
  NAL_STATUS status = NalGetEepromSize(Handle, &size);
  if (status != NAL_SUCCESS) return status;
  ixgbe_nvm_protected_block *blocks = CallerBlocks;
  uint32_t count = CallerCount;
  ixgbe_nvm_protected_block *table = nullptr;
  if (!blocks) {
    // A null image makes the hook list the blocks the device holds now.
    status = GetBlocks(Handle, ClassMask, nullptr, 0, &table, &count);
    if (status == NAL_EEPROM_READ_FAILED)
      NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "Error: Cannot read current EEPROM blocks!\n");
    if (status == NAL_SUCCESS) {
      status = _NalIxgbeMergeProtectedBlocks(Handle, Image, ImageWords, table, &count);
      if (status != NAL_SUCCESS)
        NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "Cannot merge config data with new EEPROM image!\n");
    }
    blocks = table;
  }
  uint32_t allocated = 0;
  // Every block gets its buffer, an empty one a word.
  for (; status == NAL_SUCCESS && allocated < count; allocated++) {
    const uint32_t words = blocks[allocated].length ? blocks[allocated].length : 1;
    blocks[allocated].data = (uint16_t *)NAL_ALLOC(words * sizeof(uint16_t));
    // The loop still counts the failed entry in allocated, which is why the clean-up tests each
    // data pointer before freeing it.
    if (!blocks[allocated].data) status = NAL_NOT_ENOUGH_SPACE;
  }
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  // The content comes from Source when given, which must then be as long as Image, and from the
  // device otherwise. It has to be read before the next step puts it into Image.
  if (status == NAL_SUCCESS &&
      ixgbe_read_protected_blocks_generic(hw, blocks, count, Source, Source ? ImageWords : 0) != IXGBE_SUCCESS) {
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "Error: Cannot read current EEPROM blocks content!\n");
    status = NAL_EEPROM_READ_FAILED;
  }
  if (status == NAL_SUCCESS &&
      ixgbe_write_protected_blocks_generic(hw, blocks, count, Image, ImageWords) != IXGBE_SUCCESS) {
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "Error: Cannot write current EEPROM blocks content!\n");
    status = NAL_EEPROM_READ_FAILED;
  }
  // A Write of exactly 1 sends the image to the device; with another value the call ends with the
  // merged image in memory.
  if (status == NAL_SUCCESS && Write == 1) status = NalWriteEepromImage(Handle, Image, ImageWords, 1, nullptr);
  for (uint32_t i = 0; i < allocated; i++)
    if (blocks[i].data) {
      NAL_FREE(blocks[i].data);
      blocks[i].data = nullptr;
    }
  // The table is freed here only if GetBlocks made it; the caller's own table stays with the
  // caller.
  if (table) NAL_FREE(table);
  return status;
}

// Unlike the writing path, this changes the caller's Image itself: the device's addresses and the
// size word go into it before the copy.
NAL_STATUS _NalIxgbeWriteEepromImageToBuffer(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageWords,
                                             uint8_t KeepMac, uint16_t *Output, uint32_t OutputWords) {
  if (!Handle) return NAL_INVALID_PARAMETER;
  if (!Image || !Output) return NAL_EEPROM_BAD_IMAGE;
  if (!NAL_IS_HANDLE_VALID(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  if (!KeepMac) {
    const NAL_STATUS status = _NalIxgbeCopyDeviceAddressesToImage(Handle, Image, ImageWords);
    if (status != NAL_SUCCESS) return status;
  }
  // The shorter of the two lengths is copied without telling the caller, so a small Output
  // receives a cut image and still gets success.
  const uint32_t words = ImageWords < OutputWords ? ImageWords : OutputWords;
  NalUpdateEepromSizeWord(Handle, Image, words, nullptr);
  memcpy(Output, Image, words * sizeof(uint16_t));
  return NAL_SUCCESS;
}
