// NAL module 0: whole-image NVM work — the EEPROM size word, merging the
// device's MAC addresses into an image, writing an image to the device or
// into a buffer, and loading a flash-less part's shadow RAM through SRWR.
#include <string.h>

#include "adapters/module0/e1000_api.h"
#include "adapters/module0/e1000_osdep.h"
#include "adapters/module0/e1000_regs.h"
#include "adapters/module0/i8254x_i.h"
#include "src/efi2/nalos.h"

namespace {

constexpr NAL_DEBUG_MASK kNvmMask = NAL_DEBUG_NVM;
constexpr uint32_t kSizeWord = 0x12;
constexpr uint16_t kSizeWordFieldMask = 0xC3FF;  // keeps all but bits 10-13
constexpr uint32_t kSizeWordFieldShift = 10;
constexpr uint32_t kSizeFieldBase = 6;  // words = 2^(field + 6)
constexpr uint32_t kLanSections[] = {0x000, 0x080, 0x0C0, 0x100};
constexpr uint32_t kMacWords = 3;
constexpr uint32_t kAltMacPointerWord = 0x37;
constexpr uint32_t kAltMacMinImageWords = 56;
constexpr uint16_t kPointerBlank = 0xFFFF;
constexpr uint32_t kShadowRamWords = 2048;
constexpr uint32_t kSrwrTries = 100;
constexpr uint32_t kSrwrStepUs = 5;
// Words of the I225 image that a whole-image write never touches.
constexpr uint32_t kI225KeptWords[] = {16, 64, 74, 2032, 2033};

uint32_t Log2(uint32_t value) {
  uint32_t n = 0;
  while (value > 1) {
    value >>= 1;
    n++;
  }
  return n;
}

// The 82575 and 82576 keep one address (the second port's follows from it),
// the 82580 and I350 one per LAN section, the I210 family one.
uint32_t LanSectionCount(NAL_MAC_TYPE type) {
  return type == NAL_MAC_TYPE_82575 || type == NAL_MAC_TYPE_82576 || type >= NAL_MAC_TYPE_I210 ? 1 : 4;
}

bool IsKeptI225Word(NAL_MAC_TYPE type, uint32_t word) {
  if (type != NAL_MAC_TYPE_I225) return false;
  for (uint32_t kept : kI225KeptWords)
    if (word == kept) return true;
  return false;
}

// The MAC words of the LAN sections, left as the buffer holds them when an
// image is copied without its addresses.
bool IsSectionMacWord(uint32_t word) {
  for (uint32_t i = 1; i < sizeof(kLanSections) / sizeof(kLanSections[0]); i++)
    if (word >= kLanSections[i] && word < kLanSections[i] + kMacWords) return true;
  return false;
}

bool IsSpi(NAL_ADAPTER_STRUCTURE *adapter) { return adapter->EepromInfo.Type == NAL_EEPROM_TYPE_SPI; }

// The firmware sections' checksums, then the NVM's. The device API's update
// takes no answer from the firmware sections, so they are verified after it:
// an image whose firmware checksums did not go in is not written.
NAL_STATUS UpdateAllChecksums(NAL_ADAPTER_HANDLE Handle) {
  NAL_STATUS status = NalUpdateAllEepromChecksums(Handle);
  if (status != NAL_SUCCESS) return status;
  status = NalVerifyFirmwareChecksums(Handle, nullptr, 0);
  if (status != NAL_SUCCESS)
    NalDebugPrint(kNvmMask, "The firmware checksums do not verify after the update: 0x%08x\n", status);
  return status;
}

}  // namespace

NAL_STATUS _NalI8254xCalculateEepromSizeWord(NAL_ADAPTER_HANDLE Handle, uint16_t *Word, const uint16_t *Image,
                                             uint32_t ImageWords) {
  if (!NAL_IS_HANDLE_VALID(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  if (!Word) return NAL_INVALID_PARAMETER;
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  if (!_NalI8254xGetInterface(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  _NalI8254xDetectAndIdEeprom(adapter, 1);
  uint32_t size = 0;
  NAL_STATUS status = _NalI8254xGetEepromSize(Handle, &size);
  if (status != NAL_SUCCESS) return status;
  uint16_t current = 0;
  if (Image && ImageWords > kSizeWord) {
    current = Image[kSizeWord];
  } else if ((status = NalReadEeprom16(Handle, kSizeWord, &current)) != NAL_SUCCESS) {
    return status;
  }
  const uint32_t n = Log2(size);
  // The modules of this family that open are all of the 82571 generation and
  // later: the field is n - 6 in bits 10-13 of word 0x12.
  const uint16_t field = static_cast<uint16_t>(((n - kSizeFieldBase) & 0xF) << kSizeWordFieldShift);
  *Word = static_cast<uint16_t>((current & kSizeWordFieldMask) | field);
  return NAL_SUCCESS;
}

NAL_STATUS _NalI8254xUpdateEepromSizeWord(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageWords,
                                          uint8_t *Changed) {
  if (!NAL_IS_HANDLE_VALID(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  if (Changed) *Changed = 0;
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  uint32_t size = 0;
  NAL_STATUS status = _NalI8254xGetEepromSize(Handle, &size);
  if (status != NAL_SUCCESS) return status;
  // Only a serial EEPROM keeps its size in word 0x12.
  if (!IsSpi(adapter)) return NAL_SUCCESS;
  uint16_t current = 0;
  const bool inImage = Image && ImageWords > kSizeWord;
  if (inImage) {
    current = Image[kSizeWord];
  } else if ((status = NalReadEeprom16(Handle, kSizeWord, &current)) != NAL_SUCCESS) {
    return status;
  }
  uint16_t wanted = 0;
  status = _NalI8254xCalculateEepromSizeWord(Handle, &wanted, inImage ? Image : nullptr, inImage ? ImageWords : 0);
  if (status != NAL_SUCCESS || wanted == current) return status;
  NalDebugPrint(kNvmMask, "Word 12h = 0x%04x. Need to write 0x%04x\n", current, wanted);
  if (inImage) {
    Image[kSizeWord] = wanted;
  } else if ((status = NalWriteEeprom16(Handle, kSizeWord, wanted)) != NAL_SUCCESS) {
    return status;
  }
  if (Changed) *Changed = 1;
  return NAL_SUCCESS;
}

// The size-word calculate and verify slots of the controllers this module
// opens: nothing to calculate or verify beyond the update.
NAL_STATUS _NalI8254xSizeWordNotNeeded(NAL_ADAPTER_HANDLE Handle) {
  return NAL_IS_HANDLE_VALID(Handle) ? NAL_SUCCESS : NAL_INVALID_ADAPTER_HANDLE;
}
NAL_STATUS _NalI8254xSizeWordValueNotNeeded(NAL_ADAPTER_HANDLE Handle, uint16_t *) {
  return _NalI8254xSizeWordNotNeeded(Handle);
}

NAL_STATUS _NalI8254xMergeMacAddressesIntoImage(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageWords) {
  if (!NAL_IS_HANDLE_VALID(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  if (!Image) return NAL_EEPROM_BAD_IMAGE;
  const NAL_MAC_TYPE type = _NalHandleToStructurePointer(Handle)->MacType;
  const uint32_t sections = LanSectionCount(type);
  for (uint32_t s = 0; s < sections; s++) {
    for (uint32_t i = 0; i < kMacWords; i++) {
      const uint32_t word = kLanSections[s] + i;
      if (word >= ImageWords) continue;
      const NAL_STATUS status = NalReadEeprom16(Handle, word, &Image[word]);
      if (status != NAL_SUCCESS) return status;
    }
  }
  if (type >= NAL_MAC_TYPE_I350 && ImageWords >= kAltMacMinImageWords) {
    // An alternate-address block named by the image would hand the new
    // image's own addresses to the device: it is blanked.
    const uint16_t pointer = Image[kAltMacPointerWord];
    if (pointer != 0 && pointer != kPointerBlank) {
      for (uint32_t i = 0; i < sections * kMacWords && pointer + i < ImageWords; i++)
        Image[pointer + i] = kPointerBlank;
    }
  }
  return NAL_SUCCESS;
}

NAL_STATUS _Nal82580WriteEepromImage(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t ImageWords,
                                     uint8_t KeepFlag, uint16_t *Previous) {
  if (!Image) return NAL_EEPROM_BAD_IMAGE;
  if (!NAL_IS_HANDLE_VALID(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  uint32_t size = 0;
  NAL_STATUS status = _NalI8254xGetEepromSize(Handle, &size);
  if (status != NAL_SUCCESS) return status;
  if (ImageWords == 0) return NAL_EEPROM_BAD_IMAGE;
  // The caller's image stays as it was: the merge and the size word go into
  // a copy.
  uint16_t *image = (uint16_t *)NAL_ALLOC(ImageWords * sizeof(uint16_t));
  if (!image) return NAL_RESOURCE_ALLOCATION_FAILED;
  memcpy(image, Image, ImageWords * sizeof(uint16_t));
  uint32_t start = 0;
  if (!KeepFlag) {
    status = _NalI8254xMergeMacAddressesIntoImage(Handle, image, ImageWords);
    start = kMacWords;
  }
  const uint32_t n = ImageWords < size ? ImageWords : size;
  if (status == NAL_SUCCESS) status = _NalI8254xUpdateEepromSizeWord(Handle, image, n, nullptr);
  for (uint32_t word = start; status == NAL_SUCCESS && word < n; word++) {
    if (Previous && Previous[word] == image[word]) continue;
    if (IsKeptI225Word(adapter->MacType, word)) continue;
    status = _NalI8254xWriteEeprom16(Handle, word, image[word]);
  }
  NAL_FREE(image);
  if (status == NAL_SUCCESS) status = UpdateAllChecksums(Handle);
  // A serial EEPROM is read again by the device so that its settings take
  // effect, also after a failed write.
  if (IsSpi(adapter)) _NalI8254xReloadEeprom(Handle);
  return status;
}

NAL_STATUS _NalI8254xWriteEepromImage(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t ImageWords,
                                      uint8_t KeepFlag, uint16_t *Previous) {
  if (!NAL_IS_HANDLE_VALID(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  if (!Image || ImageWords == 0) return NAL_EEPROM_BAD_IMAGE;
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  uint32_t size = 0;
  NAL_STATUS status = _NalI8254xGetEepromSize(Handle, &size);
  if (status != NAL_SUCCESS) return status;
  uint16_t *image = (uint16_t *)NAL_ALLOC(ImageWords * sizeof(uint16_t));
  if (!image) return NAL_RESOURCE_ALLOCATION_FAILED;
  memcpy(image, Image, ImageWords * sizeof(uint16_t));
  if (!KeepFlag) status = _NalI8254xMergeMacAddressesIntoImage(Handle, image, ImageWords);
  const uint32_t n = ImageWords < size ? ImageWords : size;
  if (status == NAL_SUCCESS) status = _NalI8254xUpdateEepromSizeWord(Handle, image, n, nullptr);
  for (uint32_t word = 0; status == NAL_SUCCESS && word < n; word++) {
    if (Previous && Previous[word] == image[word]) continue;
    status = _NalI8254xWriteEeprom16(Handle, word, image[word]);
  }
  NAL_FREE(image);
  if (status == NAL_SUCCESS) status = UpdateAllChecksums(Handle);
  uint16_t word0 = 0;
  NalReadEeprom16(Handle, 0, &word0);
  if (IsSpi(adapter)) _NalI8254xReloadEeprom(Handle);
  return status;
}

NAL_STATUS _NalI8254xWriteEepromImageToBuffer(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageWords,
                                              uint8_t KeepFlag, uint16_t *Buffer, uint32_t BufferWords) {
  if (!Handle) return NAL_INVALID_PARAMETER;
  if (!Image || !Buffer) return NAL_EEPROM_BAD_IMAGE;
  if (!NAL_IS_HANDLE_VALID(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  uint32_t start = 0;
  if (!KeepFlag) {
    const NAL_STATUS status = _NalI8254xMergeMacAddressesIntoImage(Handle, Image, ImageWords);
    if (status != NAL_SUCCESS) return status;
    start = kMacWords;
  }
  const uint32_t n = ImageWords < BufferWords ? ImageWords : BufferWords;
  NalUpdateEepromSizeWord(Handle, Image, n, nullptr);
  const bool keepSectionMacs = !KeepFlag && _NalHandleToStructurePointer(Handle)->MacType >= NAL_MAC_TYPE_82580;
  for (uint32_t word = start; word < n; word++) {
    if (keepSectionMacs && IsSectionMacWord(word)) continue;
    Buffer[word] = Image[word];
  }
  return NAL_SUCCESS;
}

NAL_STATUS _NalI210WriteShadowRamWord(NAL_ADAPTER_HANDLE Handle, uint32_t Word, uint16_t Value) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  E1000_WRITE_REG(
      hw, E1000_SRWR,
      ((uint32_t)Value << E1000_NVM_RW_REG_DATA) | (Word << E1000_NVM_RW_ADDR_SHIFT) | E1000_NVM_RW_REG_START);
  for (uint32_t i = 0; i < kSrwrTries; i++) {
    if (E1000_READ_REG(hw, E1000_SRWR) & E1000_NVM_RW_REG_DONE) return NAL_SUCCESS;
    usec_delay(kSrwrStepUs);
  }
  // A word the shadow RAM never took is a failed write, not a bad handle.
  NalDebugPrint(kNvmMask, "Shadow RAM word 0x%04x not written: SRWR never completed\n", Word);
  return NAL_EEPROM_WRITE_FAILED;
}

// The image words go in first and the words beyond the image are cleared
// after them, so a write cut short never leaves words cleared that the image
// had not yet replaced; the whole load runs under the NVM semaphore that the
// firmware honours.
NAL_STATUS _NalI8254xWriteShadowRamImage(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t Bytes) {
  if (!NAL_IS_HANDLE_VALID(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  // An odd byte count would drop the image's last byte without a word.
  if (!Image || Bytes / 2 > kShadowRamWords || Bytes % 2) return NAL_INVALID_PARAMETER;
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  const int32_t acquired = e1000_acquire_nvm_i210(hw);
  if (acquired != E1000_SUCCESS) return _NalI8254xNvmStatus(hw, acquired, NAL_EEPROM_WRITE_FAILED);
  NAL_STATUS status = NAL_SUCCESS;
  for (uint32_t word = 0; status == NAL_SUCCESS && word < kShadowRamWords; word++) {
    const uint16_t value = word < Bytes / 2 ? (uint16_t)(Image[2 * word] | (Image[2 * word + 1] << 8)) : 0;
    status = _NalI210WriteShadowRamWord(Handle, word, value);
  }
  e1000_release_nvm_i210(hw);
  return status;
}

namespace {

constexpr NAL_DEBUG_MASK kKeepConfigEntryMask = NAL_DEBUG_ENTRY;
constexpr uint32_t kAllBlockKinds = 0xFFFFFFFF;

void FreeBlockData(e1000_nvm_protected_block *blocks, uint32_t count) {
  for (uint32_t i = 0; blocks && i < count; i++) {
    NAL_FREE(blocks[i].data);
    blocks[i].data = nullptr;
  }
}

}  // namespace

NAL_STATUS _NalI8254xMergeProtectedBlocks(NAL_ADAPTER_STRUCTURE *Adapter, e1000_nvm_protected_block *Blocks,
                                          uint32_t *Count, uint16_t *Image, uint32_t ImageWords) {
  e1000_hw *hw = _NalI8254xGetHw((NAL_ADAPTER_HANDLE)Adapter);
  if (!hw || !hw->nvm.ops.get_protected_blocks) return NAL_NOT_IMPLEMENTED;
  uint32_t found = 0;
  if (hw->nvm.ops.get_protected_blocks(hw, nullptr, &found, kAllBlockKinds, Image, ImageWords) != E1000_SUCCESS) {
    NalDebugPrint(kNvmMask, "Error: Cannot read new EEPROM blocks!\n");
    return NAL_EEPROM_READ_FAILED;
  }
  e1000_nvm_protected_block *fresh =
      (e1000_nvm_protected_block *)NAL_ALLOC((found ? found : 1) * sizeof(e1000_nvm_protected_block));
  if (!fresh) return NAL_NOT_ENOUGH_SPACE;
  memset(fresh, 0, (found ? found : 1) * sizeof(e1000_nvm_protected_block));
  NAL_STATUS status = NAL_SUCCESS;
  if (found &&
      hw->nvm.ops.get_protected_blocks(hw, fresh, &found, kAllBlockKinds, Image, ImageWords) != E1000_SUCCESS) {
    NalDebugPrint(kNvmMask, "Error: Cannot read new EEPROM blocks!\n");
    status = NAL_EEPROM_READ_FAILED;
  }
  for (uint32_t i = 0; status == NAL_SUCCESS && i < *Count;) {
    const e1000_nvm_protected_block *match = nullptr;
    for (uint32_t j = 0; j < found && !match; j++)
      if (fresh[j].word == Blocks[i].word && fresh[j].kind == Blocks[i].kind) match = &fresh[j];
    if (!match) {
      // The new image has no such block: nothing of the device goes there.
      for (uint32_t k = i + 1; k < *Count; k++) Blocks[k - 1] = Blocks[k];
      (*Count)--;
      continue;
    }
    if (match->size != Blocks[i].size) {
      NalDebugPrint(kNvmMask, "Cannot merge config data with new EEPROM image!\n");
      status = NAL_EEPROM_MERGE_FAILED;
    }
    i++;
  }
  NAL_FREE(fresh);
  return status;
}

NAL_STATUS _NalI8254xWriteEepromImageKeepConfig(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageWords,
                                                uint8_t Write, uint16_t *Current, uint32_t KindMask,
                                                e1000_nvm_protected_block *Table, uint32_t TableCount) {
  NalDebugPrint(kKeepConfigEntryMask, "Entering _NalI8254xWriteEepromImageKeepConfig\n");
  if (!NAL_IS_HANDLE_VALID(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  if (!Image) return NAL_EEPROM_BAD_IMAGE;
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  uint32_t size = 0;
  NAL_STATUS status = _NalI8254xGetEepromSize(Handle, &size);
  if (status != NAL_SUCCESS) return status;
  e1000_nvm_ops *ops = &hw->nvm.ops;
  if (!ops->read_protected_blocks || !ops->write_protected_blocks) return NAL_NOT_IMPLEMENTED;
  // A current image stands for the NVM: it has the NVM's length.
  e1000_nvm_protected_block *blocks = Table;
  uint32_t count = TableCount;
  if (!Table) {
    if (!ops->get_protected_blocks) return NAL_NOT_IMPLEMENTED;
    count = 0;
    if (ops->get_protected_blocks(hw, nullptr, &count, KindMask, Current, size) != E1000_SUCCESS)
      return NAL_NOT_IMPLEMENTED;
    blocks = (e1000_nvm_protected_block *)NAL_ALLOC((count ? count : 1) * sizeof(e1000_nvm_protected_block));
    if (!blocks) return NAL_NOT_ENOUGH_SPACE;
    memset(blocks, 0, (count ? count : 1) * sizeof(e1000_nvm_protected_block));
    if (count && ops->get_protected_blocks(hw, blocks, &count, KindMask, Current, size) != E1000_SUCCESS) {
      NalDebugPrint(kNvmMask, "Error: Cannot read current EEPROM blocks!\n");
      status = NAL_EEPROM_READ_FAILED;
    }
    if (status == NAL_SUCCESS && (status = _NalI8254xMergeProtectedBlocks(_NalHandleToStructurePointer(Handle), blocks,
                                                                          &count, Image, ImageWords)) != NAL_SUCCESS)
      NalDebugPrint(kNvmMask, "Cannot merge config data with new EEPROM image!\n");
  }
  uint32_t allocated = 0;
  for (; status == NAL_SUCCESS && allocated < count; allocated++) {
    blocks[allocated].data =
        (uint16_t *)NAL_ALLOC((blocks[allocated].size ? blocks[allocated].size : 1) * sizeof(uint16_t));
    if (!blocks[allocated].data) status = NAL_NOT_ENOUGH_SPACE;
  }
  if (status == NAL_SUCCESS && ops->read_protected_blocks(hw, blocks, count, Current, size) != E1000_SUCCESS) {
    NalDebugPrint(kNvmMask, "Error: Cannot read current EEPROM blocks content!\n");
    status = NAL_EEPROM_READ_FAILED;
  }
  if (status == NAL_SUCCESS && ops->write_protected_blocks(hw, blocks, count, Image, ImageWords) != E1000_SUCCESS) {
    NalDebugPrint(kNvmMask, "Error: Cannot write current EEPROM blocks content!\n");
    status = NAL_EEPROM_READ_FAILED;
  }
  if (status == NAL_SUCCESS && Write == 1) status = NalWriteEepromImage(Handle, Image, ImageWords, 1, Current);
  FreeBlockData(blocks, allocated);
  if (!Table) NAL_FREE(blocks);
  return status;
}
