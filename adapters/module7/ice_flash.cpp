// How the module sees the flash behind the NVM: the flash mode, the flash
// information registers, where the flash is mapped and how large it is, the
// shadow-RAM banks and modules in it, and reads through the firmware.
#include <string.h>

#include "adapters/module7/ice_flash_bitbang.h"
#include "adapters/module7/ice_flash_ctrl.h"
#include "adapters/module7/ice_i.h"
#include "adapters/module7/ice_nvm.h"
#include "adapters/module7/ice_osdep.h"
#include "src/efi2/nalos.h"
#include "src/flash/nalflash_slots.h"
#include "src/nalshadowram.h"

namespace {

// Added to the register set's physical address in _NalIceStoreFlashAddress, so an exposed flash
// starts 16 MiB above the registers.
constexpr uint32_t kFlashBarOffset = 0x1000000;
// 8 MiB, used by _NalIceMapAndIdFlash when the size search yields zero or fails.
constexpr uint32_t kDefaultFlashSize = 0x800000;
// Module 0 has no size word of its own, so its size is fixed at 64 KiB.
constexpr uint32_t kShadowRamModuleSize = 0x10000;
// Unit of the size words and of sector pointers, the finest step of the size search, and the
// longest single read in the loops below.
constexpr uint32_t kPage = 4096;

// Describes a module that the shadow RAM points to. pointer_word and size_word are 16-bit word
// indexes, so their byte position in a bank is twice the value: 0x42 lies at byte 0x84. bank_bit
// is a mask for word 0 of the shadow RAM and tells which of the module's two copies is in use.
struct ModuleInfo {
  uint32_t module;
  const char *name;
  uint16_t pointer_word;
  uint16_t size_word;
  uint16_t bank_bit;
};

// clang-format off
constexpr ModuleInfo kModules[] = {
    {7, " (OROM)", 0x44, 0x45, 1u << 3},
    {13, " (NETLIST)", 0x46, 0x47, 1u << 4},
    {14, " (NVM)", 0x42, 0x43, 1u << 5},
};
// clang-format on

const ModuleInfo *FindModule(uint32_t module) {
  // Module 0 is not in the table and gives nullptr here, so callers deal with it before they use
  // the entry.
  for (const ModuleInfo &m : kModules)
    if (m.module == module) return &m;
  return nullptr;
}

const char *YesNo(bool v) { return v ? "YES" : "NO"; }

// A pointer with bit 15 clear counts words, one with it set counts 4 KiB sectors: 0x0100 gives
// byte 0x200, while 0x8010 gives 0x10 * 4096 = 0x10000. The second copy directly follows the
// first, so a set bank bit adds one module size. With size 0x2000 the last example then becomes
// 0x12000.
uint32_t ModuleOffset(uint16_t pointer, uint16_t control, uint16_t bank_bit, uint32_t size) {
  uint32_t offset = pointer < 0x8000 ? (uint32_t)pointer * 2 : (uint32_t)(pointer & 0x7FFF) * kPage;
  if (control & bank_bit) offset += size;
  return offset;
}

// Joins two bytes with the low one first, whatever the host's byte order. There is no bounds check
// here: the caller must make sure that byte + 1 is inside the image.
uint16_t ImageWord(const uint8_t *image, uint32_t byte) { return (uint16_t)(image[byte] | (image[byte + 1] << 8)); }

constexpr uint32_t kWordPfaPointer = 0x40;
constexpr uint32_t kWordChecksum = 0x3F;
constexpr uint16_t kVpdTlv = 0x2F;
// Bit 15 marks a pointer counted in sectors, which cannot be used as a word index into a bank.
constexpr uint16_t kSectorPointer = 0x8000;

// One dword probe of the size search: through the flash controller when the
// firmware's NVM commands do not serve the flash, else through the firmware.
bool ProbeFlash(NAL_ADAPTER_HANDLE Handle, ice_hw *hw, uint32_t mode, uint32_t offset) {
  if (mode == NAL_FLASH_MODE_DEBUG || mode == NAL_FLASH_MODE_BLANK) {
    uint32_t v = 0;
    // Only the status counts; the dword that was read is dropped.
    return _NalIceFlashCtrlRead(Handle, offset, &v, 4) == NAL_SUCCESS;
  }
  uint8_t bytes[4];
  return ice_aq_read_nvm(hw, 0, offset, 4, bytes, true, false, nullptr) == ICE_SUCCESS;
}

// Reads one piece of a module or of the image, retrying while the firmware
// reports the NVM busy (then the resource is given back and taken again).
NAL_STATUS ReadPieceWithRetries(NAL_ADAPTER_HANDLE Handle, ice_hw *hw, uint16_t module, uint32_t offset,
                                uint16_t length, uint8_t *data, bool last, bool *took, NAL_STATUS other_failure) {
  // Allows five reads in all. The first four busy answers each lead to a wait and a new acquire,
  // and the fifth ends the loop with NAL_AQ_COMMAND_FAILED.
  for (int refusals = 0;; refusals++) {
    if (ice_aq_read_nvm(hw, module, offset, length, data, last, false, nullptr) == ICE_SUCCESS) return NAL_SUCCESS;
    NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Read module failed\n");
    // Only a busy answer is worth repeating. Other errors return at once with the status the
    // caller chose, which lets the callers report different codes for the same failure.
    if (hw->adminq.sq_last_status != ICE_AQ_RC_EBUSY) return other_failure;
    if (refusals >= 4) {
      NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: AQ 0x0701 failed\n");
      return NAL_AQ_COMMAND_FAILED;
    }
    NalDebugPrint(NAL_DEBUG_FLASH, "Reacquire NVM semaphore\n");
    // took is shared with the caller, which releases the ownership at its end if the flag is set.
    // It is cleared right after the release, so a failed acquire below does not lead to a second
    // release by the caller.
    if (*took) {
      NalReleaseFlashOwnership(Handle);
      *took = false;
    }
    // The pause comes after the release, so an ownership taken by this module is not held while
    // waiting.
    ice_msec_delay(hw, 50);
    if (NalAcquireFlashOwnership(Handle, NAL_FLASH_OWNERSHIP_READ)) return NAL_RESOURCE_UNAVAILABLE;
    *took = true;
  }
}

}  // namespace

uint32_t _NalIceGetFlashMode(NAL_ADAPTER_HANDLE Handle) {
  // Blank flash outranks firmware debug mode, and the global flag is looked at only when the flash
  // is blank. Without a hw structure the mode is reported as normal. The fields are filled by
  // _NalIceReadDebugFlashInfo, so its result decides which path the size search takes.
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw) return NAL_FLASH_MODE_NORMAL;
  if (hw->blank_flash) return hw->global_blank_flash ? NAL_FLASH_MODE_GLOBAL_BLANK : NAL_FLASH_MODE_BLANK;
  return hw->fw_debug_mode ? NAL_FLASH_MODE_DEBUG : NAL_FLASH_MODE_NORMAL;
}

NAL_STATUS _NalIceReadDebugFlashInfo(NAL_ADAPTER_HANDLE Handle) {
  if (!NAL_CHECK_HANDLE_TAG(Handle)) {
    NalDebugPrint(NAL_DEBUG_FLASH, "Adapter handle is not valid!\n");
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw) {
    NalDebugPrint(NAL_DEBUG_FLASH, "ICE INTERFACE is NULL!\n");
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  uint32_t status_reg = 0;
  NAL_STATUS status = _NalIceReadMacRegister32(Handle, 0xB6100, &status_reg);
  if (status) {
    NalDebugPrint(NAL_DEBUG_FLASH, "Cannot read flash status register: %X\n", status);
    return status;
  }
  hw->nvm_present = status_reg & 1;
  // Bits 5 to 7 hold a power of two in KiB: a field value of 6 gives 1024 << 6 = 65536 bytes.
  hw->sr_size_bytes = 1024u << ((status_reg >> 5) & 7);
  hw->bank1_valid = (status_reg >> 8) & 1;
  hw->alt_structure = (status_reg >> 23) & 1;
  hw->sr_ready = (status_reg >> 25) & 1;
  NalDebugPrint(NAL_DEBUG_FLASH, "NVM Present                  : %s\n", YesNo(hw->nvm_present));
  NalDebugPrint(NAL_DEBUG_FLASH, "Shadow RAM Size              : %d Bytes\n", hw->sr_size_bytes);
  NalDebugPrint(NAL_DEBUG_FLASH, "Bank 1 Valid                 : %s\n", YesNo(hw->bank1_valid));
  NalDebugPrint(NAL_DEBUG_FLASH, "ALT Structure Enabled        : %s\n", YesNo(hw->alt_structure));
  NalDebugPrint(NAL_DEBUG_FLASH, "Shadow RAM Ready             : %s\n", YesNo(hw->sr_ready));

  uint32_t access = 0;
  status = _NalIceReadMacRegister32(Handle, 0xB6108, &access);
  if (status) {
    NalDebugPrint(NAL_DEBUG_FLASH, "Cannot read flash access register: %X\n", status);
    return status;
  }
  // The bit has inverse sense: bit 6 set means the flash is not blank.
  hw->blank_flash = (access & 0x40) ? 0 : 1;
  NalDebugPrint(NAL_DEBUG_FLASH, "Blank Flash Detected         : %s\n", YesNo(hw->blank_flash));
  // A blank flash may still answer the flash controller. One dword is tried at offset 0, and only
  // if that read fails is the flash marked global blank, which leaves the bit-banged lines as the
  // way to reach it. For a flash that is not blank the global flag is left as it was, and
  // _NalIceGetFlashMode ignores it then.
  if (hw->blank_flash) {
    uint32_t first = 0;
    hw->global_blank_flash = _NalIceFlashCtrlRead(Handle, 0, &first, 4) != NAL_SUCCESS;
    NalDebugPrint(NAL_DEBUG_FLASH, "Global Blank Flash Detected  : %s\n", YesNo(hw->global_blank_flash));
  }
  return NAL_SUCCESS;
}

NAL_STATUS _NalIceStoreFlashAddress(NAL_ADAPTER_HANDLE Handle) {
  NalDebugPrint(NAL_DEBUG_ENTRY, "Entering: %s\n", "_NalIceStoreFlashAddress");
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  // Starts at zero so that a read that stores nothing ends in the branch for a flash that is not
  // exposed.
  uint32_t value = 0;
  _NalIceReadMacRegister32(Handle, 0x9DE74, &value);
  // Bit 3 set means that the flash is visible through the BAR. The zero address stored otherwise
  // is what later keeps _NalIceMapAndIdFlash from mapping, so this must run before it.
  if (value & 0x8) {
    adapter->FlashInfo.PhysicalAddress = adapter->RegisterSetPhysicalAddress + kFlashBarOffset;
    NalDebugPrint(NAL_DEBUG_FLASH | NAL_DEBUG_INIT, "Flash Physical Address: %08X'%08X\n",
                  (uint32_t)(adapter->FlashInfo.PhysicalAddress >> 32), (uint32_t)adapter->FlashInfo.PhysicalAddress);
  } else {
    adapter->FlashInfo.PhysicalAddress = 0;
    NalDebugPrint(NAL_DEBUG_FLASH | NAL_DEBUG_INIT,
                  "Flash Physical Address: 00000000'00000000 - we are in Protected Flash mode and Flash is not exposed "
                  "via BAR0/1.\n");
  }
  return NAL_SUCCESS;
}

NAL_STATUS _NalIceMapAndIdFlash(NAL_ADAPTER_HANDLE Handle) {
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  ice_hw *hw = _NalIceGetHw(Handle);
  // Nothing to do is not an error: without a hw structure or without the flash init flag the flash
  // fields stay untouched.
  if (!hw || !(adapter->InitFlags & NAL_INIT_FLAG_FLASH)) return NAL_SUCCESS;
  // A second call keeps the existing mapping and skips the size search, which would take the flash
  // ownership again.
  if (adapter->FlashInfo.MappedAddress) return NAL_SUCCESS;
  uint32_t size = 0;
  // A search that found nothing is no size: the window keeps its default.
  if (_NalIceDiscoverFlashSize(Handle, &size) != NAL_SUCCESS || size == 0) size = kDefaultFlashSize;
  // The ID and size are recorded before the mapping is tried, so they are valid even when the
  // flash stays unmapped and is reached only by commands.
  adapter->FlashInfo.FlashId = NAL_FLASH_ID_PROTECTED;
  adapter->FlashInfo.Part.FlashId = NAL_FLASH_ID_PROTECTED;
  adapter->FlashInfo.FlashSize = size;
  NalDebugPrint(NAL_DEBUG_FLASH, "Flash ID: 0x%04X Size: 0x%08X; read using SPI controller.\n", NAL_FLASH_ID_PROTECTED,
                size);
  // Mapping needs an exposed address, mapped BARs and a window that covers the whole size. If one
  // is missing, the function still succeeds and MappedAddress stays zero.
  if (adapter->FlashInfo.PhysicalAddress && hw->bars_mapped && _NalFlashWindowCovered(adapter, size)) {
    void *va = nullptr;
    // The mapping call gets a copy because it takes the length by pointer; FlashSize keeps the
    // discovered value.
    uint32_t mapped = size;
    NAL_STATUS status = NalMapPhysicalAddress(&va, adapter->FlashInfo.PhysicalAddress, &mapped);
    if (status) {
      NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Flash mapping failed.\n");
      return status;
    }
    adapter->FlashInfo.MappedAddress = (uint64_t)(uintptr_t)va;
    NalDebugPrint(NAL_DEBUG_FLASH, "Flash was mapped.\n");
  } else {
    NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Flash was not mapped.\n");
  }
  return NAL_SUCCESS;
}

NAL_STATUS _NalIceDiscoverFlashSize(NAL_ADAPTER_HANDLE Handle, uint32_t *Size) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw || !Size) return NAL_INVALID_PARAMETER;
  // The mode picks the method: global blank goes by chip identification, while the other modes
  // search for the last readable page with ProbeFlash.
  uint32_t mode = _NalIceGetFlashMode(Handle);
  if (mode == NAL_FLASH_MODE_GLOBAL_BLANK) {
    // Only the bit-banged lines reach the chip: its identification names the
    // size. A chip that names none leaves the first sector to work on.
    const uint32_t detected = _NalIceBitBangDetectFlashSize(Handle);
    *Size = detected ? detected : 4096;
    NalDebugPrint(NAL_DEBUG_FLASH, "Estimated flash size: 0x%X\n", *Size);
    return NAL_SUCCESS;
  }
  bool took = false;
  if (!hw->nvm_owned) {
    // If the ownership cannot be had, the function returns success and leaves *Size as the caller
    // set it. The caller must therefore preset it; _NalIceMapAndIdFlash passes zero and reads that
    // as "use the default".
    if (NalAcquireFlashOwnership(Handle, NAL_FLASH_OWNERSHIP_WRITE)) {
      NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Failed to acquire flash ownership\n");
      NalDebugPrint(NAL_DEBUG_FLASH, "Estimated flash size: 0x%X\n", *Size);
      return NAL_SUCCESS;
    }
    took = true;
  }
  // A failure here does not end the function: no probe is sent, each step counts as unreadable,
  // and the size comes out as zero.
  NAL_STATUS tools = _NalIceAcquireToolsAq(Handle);
  uint32_t size = 0, step = 0x800000;
  bool ok = true;
  // Binary search over page starts in twelve steps, from 0x800000 down to 0x1000. A readable
  // offset moves the next probe up, an unreadable one moves it down. For an 8 MiB flash, 0x800000
  // fails, then 0x400000, 0x600000 and so on succeed up to 0x7FF000. The largest size it can find
  // is 16 MiB.
  while (step >= kPage) {
    size = ok ? size + step : size - step;
    ok = tools == NAL_SUCCESS && ProbeFlash(Handle, hw, mode, size);
    step /= 2;
    NalDebugPrint(NAL_DEBUG_FLASH, "%s (0x%X) 0x%X/0x%X\n", "_NalIceDiscoverFlashSize", ok ? 0 : 1, size, step);
  }
  // If the last probe succeeded, size is the start of the last readable page, so one page is
  // added: 0x7FF000 becomes 0x800000. If it failed, size is the first unreadable offset and
  // already is the flash size. A failed probe at 0x1000 can only come last when all earlier ones
  // failed too, so it is reported as zero, meaning nothing was found.
  if (ok)
    size += kPage;
  else if (size == kPage)
    size = 0;
  // Released in the reverse order of acquiring, and the ownership only if this function took it.
  if (tools == NAL_SUCCESS) _NalIceReleaseToolsAq(Handle);
  if (took) NalReleaseFlashOwnership(Handle);
  *Size = size;
  NalDebugPrint(NAL_DEBUG_FLASH, "Estimated flash size: 0x%X\n", size);
  return NAL_SUCCESS;
}

NAL_STATUS _NalIceGetFlashSize(NAL_ADAPTER_HANDLE Handle, uint32_t *Size) {
  // Returns the size stored by _NalIceMapAndIdFlash without touching the hardware, so that
  // function has to run first.
  if (!Size) return NAL_INVALID_PARAMETER;
  *Size = _NalHandleToStructurePointer(Handle)->FlashInfo.FlashSize;
  return NAL_SUCCESS;
}

namespace {

// A bank mark is read for the committed copy and its proof: a busy answer
// there is asked again like any word read, rather than failing the copy.
NAL_STATUS ReadBankMark(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Value) {
  return _NalIceReadRetryingBusy(_NalIceGetHw(Handle), [&] { return _NalIceSlotReadFlash16(Handle, Offset, Value); });
}

}  // namespace

// What a VPD write changes in a bank: the VPD TLV's data in the PFA the
// bank's word 0x40 points to, and the checksum word.
void _NalIceVpdWriteWords(const uint16_t *Bank, uint32_t, NAL_SHADOW_RAM_WRITE_WORDS *Words) {
  // Starts with an empty area just past the bank. The early returns below leave it so, and then
  // only the checksum word is listed as changeable.
  Words->AreaFirst = NAL_SHADOW_RAM_BANK_WORDS;
  Words->AreaWords = 0;
  Words->WordCount = 0;
  Words->Words[Words->WordCount++] = kWordChecksum;
  const uint16_t pfa = Bank[kWordPfaPointer];
  // The PFA must lie inside the bank: a zero pointer, a sector pointer or one past the end gives
  // no VPD area.
  if (pfa == 0 || (pfa & kSectorPointer) || pfa >= NAL_SHADOW_RAM_BANK_WORDS) return;
  uint32_t length = Bank[pfa];
  // The first word of the PFA is its length. It is cut to what is left of the bank, so the TLV
  // search does not run past the buffer.
  if (length > NAL_SHADOW_RAM_BANK_WORDS - pfa) length = NAL_SHADOW_RAM_BANK_WORDS - pfa;
  uint32_t data = 0;
  if (length == 0 || _NalIceFindPfaSubmoduleOffsetInBuffer(0, kVpdTlv, Bank + pfa, (uint16_t)length, &data)) return;
  // data is relative to the PFA and points behind the TLV header, whose last word is the data
  // length. With the PFA at word 0x100 and data = 5, the area starts at word 0x105 and its length
  // is read from word 0x104.
  Words->AreaFirst = pfa + data;
  Words->AreaWords = Bank[pfa + data - 1];
}

NAL_STATUS _NalIceGetShadowRamValidBankOffset(NAL_ADAPTER_HANDLE Handle, uint32_t *Offset) {
  if (!_NalIceGetHw(Handle)) return NAL_INVALID_PARAMETER;
  return _NalReadValidShadowRamBank(Handle, ReadBankMark, NAL_FLASH_READ_FAILED, _NalIceVpdWriteWords, Offset);
}

NAL_STATUS _NalIceGetShadowRamValidBankOffsetFromImage(NAL_ADAPTER_HANDLE, const uint8_t *Image, uint32_t ImageSize,
                                                       uint32_t *Offset) {
  if (!Image || ImageSize == 0 || !Offset) return NAL_INVALID_PARAMETER;
  // Both bank words must be inside the image.
  if (ImageSize < NAL_SHADOW_RAM_BANK1 + 2) return NAL_FLASH_BAD_IMAGE;
  // Both banks' words, for two banks marked valid, when the image holds both
  // whole.
  const bool whole = ImageSize >= 2 * NAL_SHADOW_RAM_BANK1;
  const uint16_t *banks = whole ? (const uint16_t *)Image : nullptr;
  // The choice is made from word 0 of each bank. If the image is too short for two whole banks,
  // null pointers are passed and the choice has only these two words to go by.
  return _NalChooseShadowRamBank(ImageWord(Image, 0), ImageWord(Image, NAL_SHADOW_RAM_BANK1), banks,
                                 whole ? banks + NAL_SHADOW_RAM_BANK_WORDS : nullptr, _NalIceVpdWriteWords, Offset);
}

bool _NalIceIsFlashModuleSupported(NAL_ADAPTER_HANDLE Handle, uint32_t Module) {
  ice_hw *hw = _NalIceGetHw(Handle);
  switch (Module) {
    case 0:
    case 13:
    case 14:
      return true;
    case 7:
      // Module 7 is the only one that depends on the adapter: it needs a hw structure and is
      // refused when multi_lport is set. The others are accepted even without hw.
      return hw && !hw->multi_lport;
    default:
      return false;
  }
}

bool _NalIceIsFlashModuleSigned(NAL_ADAPTER_HANDLE Handle, uint32_t Module) {
  // Support is checked first, so module 7 also counts as unsigned on an adapter with multi_lport
  // set.
  return _NalIceIsFlashModuleSupported(Handle, Module) && (Module == 7 || Module == 14);
}

NAL_STATUS _NalIceGetFlashModulePointerOffset(NAL_ADAPTER_HANDLE Handle, uint32_t Module, uint32_t *PointerWord) {
  const ModuleInfo *m = FindModule(Module);
  // The result is a word index, not a byte offset. Module 0 is supported but has no pointer, so it
  // is refused here by the missing table entry.
  if (!PointerWord || !m || !_NalIceIsFlashModuleSupported(Handle, Module)) return NAL_INVALID_PARAMETER;
  *PointerWord = m->pointer_word;
  return NAL_SUCCESS;
}

bool _NalIceLookupNvmModulePointer(NAL_ADAPTER_HANDLE Handle, uint8_t *PointerWord) {
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  if (!adapter || !adapter->Functions.NalGetFlashModulePointerOffset) return false;
  uint32_t word = 0;
  // Goes through the adapter's function table rather than calling the function above directly.
  // *PointerWord is written only on success; this file's index for module 14, 0x42, fits the 8-bit
  // result.
  if (adapter->Functions.NalGetFlashModulePointerOffset(Handle, 14, &word) != NAL_SUCCESS) return false;
  *PointerWord = (uint8_t)word;
  return true;
}

NAL_STATUS _NalIceGetFlashModuleSize(NAL_ADAPTER_HANDLE Handle, uint32_t Module, uint32_t *Size) {
  if (!Size) return NAL_INVALID_PARAMETER;
  if (Module == 0) {
    *Size = kShadowRamModuleSize;
    return NAL_SUCCESS;
  }
  const ModuleInfo *m = FindModule(Module);
  if (!m || !_NalIceIsFlashModuleSupported(Handle, Module)) return NAL_INVALID_PARAMETER;
  uint16_t words = 0;
  NAL_STATUS status = NalReadEeprom16(Handle, m->size_word, &words);
  // The size word counts 4 KiB pages: 0x80 gives 0x80000 bytes. After a failed read *Size keeps
  // its old value.
  if (!status) *Size = (uint32_t)words * kPage;
  return status;
}

NAL_STATUS _NalIceGetFlashModuleSizeFromBuffer(NAL_ADAPTER_HANDLE Handle, uint32_t Module, const uint8_t *Image,
                                               uint32_t ImageSize, uint32_t *Size) {
  if (!Size || !Image) return NAL_INVALID_PARAMETER;
  if (Module == 0) {
    *Size = kShadowRamModuleSize;
    return NAL_SUCCESS;
  }
  const ModuleInfo *m = FindModule(Module);
  // A module without a table entry leaves *Size untouched and still returns success, so the
  // callers in this file preset their size to zero.
  if (!m) return NAL_SUCCESS;
  uint32_t bank = 0;
  NAL_STATUS status = _NalIceGetShadowRamValidBankOffsetFromImage(Handle, Image, ImageSize, &bank);
  if (status) return status;
  // The size word is taken from the valid bank of the image, not from the adapter. For module 14
  // it lies at bank + 2 * 0x43 = bank + 0x86, and both of its bytes must be inside the image.
  uint32_t byte = bank + 2u * m->size_word;
  if (byte + 2 > ImageSize) return NAL_FLASH_BAD_IMAGE;
  *Size = (uint32_t)ImageWord(Image, byte) * kPage;
  return NAL_SUCCESS;
}

NAL_STATUS _NalIceGetFlashModuleOffset(NAL_ADAPTER_HANDLE Handle, uint32_t Module, uint32_t *Offset) {
  if (!Offset || !_NalIceIsFlashModuleSupported(Handle, Module)) return NAL_INVALID_PARAMETER;
  if (Module == 0) {
    NAL_STATUS status = _NalIceGetShadowRamValidBankOffset(Handle, Offset);
    if (status) NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Failed to get Shadow Ram offset.\n");
    return status;
  }
  // Cannot be null here: module 0 has returned above, and the other supported modules 7, 13 and 14
  // are all in the table.
  const ModuleInfo *m = FindModule(Module);
  uint16_t pointer = 0, control = 0;
  uint32_t size = 0;
  if (NalReadEeprom16(Handle, m->pointer_word, &pointer)) {
    NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Failed to read module (%d) pointer\n", Module);
    return NAL_EEPROM_READ_FAILED;
  }
  // Word 0 holds the bank bits that tell which copy of the module is in use.
  if (NalReadEeprom16(Handle, 0, &control)) {
    NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Failed to read NVM Control Word.\n");
    return NAL_EEPROM_READ_FAILED;
  }
  // The size is needed even though only the offset is asked for, because the second copy starts
  // one module size after the first.
  NAL_STATUS status = _NalIceGetFlashModuleSize(Handle, Module, &size);
  if (status) {
    NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Failed to read Module size.\n");
    return status;
  }
  *Offset = ModuleOffset(pointer, control, m->bank_bit, size);
  return NAL_SUCCESS;
}

NAL_STATUS _NalIceGetFlashModuleOffsetFromImage(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t ImageSize,
                                                uint32_t Module, uint32_t *Offset) {
  if (!Image || !Offset) return NAL_INVALID_PARAMETER;
  uint32_t bank = 0;
  if (_NalIceGetShadowRamValidBankOffsetFromImage(Handle, Image, ImageSize, &bank)) {
    NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Failed to get Shadow Ram offset from image.\n");
    return NAL_FLASH_BAD_IMAGE;
  }
  // Null for module 0, whose offset is the valid bank itself; the debug line at the end prints an
  // empty name for it.
  const ModuleInfo *m = FindModule(Module);
  uint32_t offset = bank;
  if (Module != 0) {
    if (!m) return NAL_INVALID_PARAMETER;
    uint32_t size = 0;
    if (_NalIceGetFlashModuleSizeFromBuffer(Handle, Module, Image, ImageSize, &size)) {
      NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Failed to read Module size from image.\n");
      return NAL_FLASH_BAD_IMAGE;
    }
    uint32_t pointer_byte = bank + 2u * m->pointer_word;
    if (pointer_byte + 2 > ImageSize) return NAL_FLASH_BAD_IMAGE;
    // Pointer, control word and size all come from the same valid bank, so the offset fits the
    // image even if the adapter's own flash uses other banks.
    offset = ModuleOffset(ImageWord(Image, pointer_byte), ImageWord(Image, bank), m->bank_bit, size);
  }
  NalDebugPrint(NAL_DEBUG_FLASH, "Module 0x%X%s offset in image: 0x%X\n", Module, m ? m->name : "", offset);
  *Offset = offset;
  return NAL_SUCCESS;
}

NAL_STATUS _NalIceGetModuleFromComboImage(NAL_ADAPTER_HANDLE Handle, uint32_t Module, const uint8_t *Image,
                                          uint32_t ImageSize, uint8_t **ModulePointer, uint32_t *ModuleSize) {
  // On success *ModulePointer points into Image; nothing is copied, so it is valid only as long as
  // the caller's buffer. Both outputs are written only after the bounds checks have passed.
  if (!_NalIceIsFlashModuleSupported(Handle, Module) || !Image || !ModulePointer || !ModuleSize)
    return NAL_INVALID_PARAMETER;
  uint32_t size = 0, offset = 0;
  if (_NalIceGetFlashModuleSizeFromBuffer(Handle, Module, Image, ImageSize, &size)) {
    NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Failed to read Module size from image.\n");
    return NAL_FLASH_BAD_IMAGE;
  }
  if (_NalIceGetFlashModuleOffsetFromImage(Handle, Image, ImageSize, Module, &offset)) {
    NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Failed to read Module offset from image.\n");
    return NAL_FLASH_BAD_IMAGE;
  }
  if (offset >= ImageSize) {
    NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Module offset = %x exceeds buf size = %x\n", offset, ImageSize);
    return NAL_INVALID_PARAMETER;
  }
  // The whole module must be inside the image, not just its start.
  if ((uint64_t)offset + size > ImageSize) return NAL_FLASH_BAD_IMAGE;
  *ModulePointer = (uint8_t *)Image + offset;
  *ModuleSize = size;
  return NAL_SUCCESS;
}

namespace {

// One little-endian value of `Bytes` bytes at a flat flash offset, read through
// the firmware under the NVM access frame.
NAL_STATUS ReadFlashValue(NAL_ADAPTER_HANDLE Handle, const char *Name, uint32_t Offset, uint32_t Bytes,
                          uint32_t *Value) {
  NalDebugPrint(NAL_DEBUG_ENTRY, "Entering %s\n", Name);
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw || !Value) return NAL_INVALID_PARAMETER;
  NAL_ICE_NVM_FRAME frame;
  NAL_STATUS status = _NalIceEnterNvmFrame(Handle, 0, &frame);
  // A frame that was not entered must not be left, so this returns directly. After it, both the
  // good and the failed read pass through _NalIceLeaveNvmFrame.
  if (status) return status;
  uint8_t b[4] = {};
  if (ice_aq_read_nvm(hw, 0, Offset, (uint16_t)Bytes, b, true, false, nullptr)) {
    status = NAL_FLASH_READ_FAILED;
  } else {
    *Value = 0;
    // Goes from the highest byte down, so that b[0] ends in the low bits: the bytes 34 12 give
    // 0x12, then 0x1234.
    for (uint32_t i = Bytes; i-- > 0;) *Value = *Value << 8 | b[i];
  }
  _NalIceLeaveNvmFrame(Handle, &frame);
  return status;
}

}  // namespace

NAL_STATUS _NalIceReadFlash8(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t *Value) {
  uint32_t v = 0;
  // A null Value is passed on as null, so ReadFlashValue refuses it and the store below is not
  // reached. The local is needed because the helper writes 32 bits, more than the caller's
  // variable holds.
  NAL_STATUS status = ReadFlashValue(Handle, "_NalIceReadFlash8", Offset, 1, Value ? &v : nullptr);
  if (status == NAL_SUCCESS) *Value = (uint8_t)v;
  return status;
}

NAL_STATUS _NalIceReadFlash16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Value) {
  uint32_t v = 0;
  NAL_STATUS status = ReadFlashValue(Handle, "_NalIceReadFlash16", Offset, 2, Value ? &v : nullptr);
  if (status == NAL_SUCCESS) *Value = (uint16_t)v;
  return status;
}

NAL_STATUS _NalIceReadFlash32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value) {
  return ReadFlashValue(Handle, "_NalIceReadFlash32", Offset, 4, Value);
}

NAL_STATUS _NalIceReadFlashModule(NAL_ADAPTER_HANDLE Handle, uint32_t Module, uint32_t Offset, uint8_t *Buffer,
                                  uint32_t Size) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw || !Buffer || !_NalIceIsFlashModuleSupported(Handle, Module)) return NAL_INVALID_PARAMETER;
  NAL_STATUS status = _NalIceAcquireToolsAq(Handle);
  if (status) return status;
  uint32_t module_size = 0;
  status = _NalIceSlotGetFlashModuleSize(Handle, Module, &module_size);
  // The offset is tested first because module_size - Offset is unsigned. With a size of 0x1000 and
  // an offset of 0x2000 it would wrap to 0xFFFFF000 and let the request pass the second test.
  if (status == NAL_SUCCESS && Size && Offset >= module_size) {
    // Nothing of the request lies inside the module.
    NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Requested Offset+BufferSize overlaps module size.\n");
    status = NAL_INVALID_PARAMETER;
  } else if (status == NAL_SUCCESS && Size > module_size - Offset) {
    NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Requested Offset+BufferSize overlaps module size.\n");
    status = NAL_INVALID_PARAMETER;
  }
  // A request for zero bytes succeeds once the module size could be read, whatever the offset, and
  // leaves the buffer as it was.
  if (status || Size == 0) {
    _NalIceReleaseToolsAq(Handle);
    return status;
  }

  // Module 0 is read as flat flash: command module 0, with the valid bank's offset added. The
  // others are named to the firmware by their pointer word, and the offset stays relative to the
  // module's start.
  uint16_t command_module = 0;
  uint32_t offset = Offset;
  if (Module == 0) {
    uint32_t bank = 0;
    status = _NalIceSlotGetFlashModuleOffset(Handle, 0, &bank);
    offset += bank;
  } else {
    uint32_t word = 0;
    status = _NalIceGetFlashModulePointerOffset(Handle, Module, &word);
    command_module = (uint16_t)word;
  }
  // Parts that the loop does not reach after an error are left as 0xFF, like erased flash, instead
  // of holding the caller's old data.
  memset(Buffer, 0xFF, Size);
  bool took = false;
  if (!status && !hw->nvm_owned) {
    if (NalAcquireFlashOwnership(Handle, NAL_FLASH_OWNERSHIP_READ))
      status = NAL_RESOURCE_UNAVAILABLE;
    else
      took = true;
  }
  for (uint32_t done = 0; !status && done < Size;) {
    // Pieces end at page boundaries. Offset 0x1F00 with Size 0x300 gives one piece of 0x100 and
    // then one of 0x200, which is marked as the last. A piece is at most 4096 bytes, so the cast
    // to 16 bits loses nothing.
    uint32_t to_boundary = kPage - ((offset + done) % kPage);
    uint32_t piece = Size - done < to_boundary ? Size - done : to_boundary;
    bool last = done + piece >= Size;
    status = ReadPieceWithRetries(Handle, hw, command_module, offset + done, (uint16_t)piece, Buffer + done, last,
                                  &took, NAL_AQ_COMMAND_FAILED);
    done += piece;
  }
  if (status) NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: NVM Module read failed (0x%X)\n", status);
  // took may have changed inside ReadPieceWithRetries, so it is tested here rather than relying on
  // the acquire above.
  if (took) {
    NalReleaseFlashOwnership(Handle);
    NalDebugPrint(NAL_DEBUG_FLASH, "Releasing FLASH ownership\n");
  }
  _NalIceReleaseToolsAq(Handle);
  return status;
}

NAL_STATUS _NalIceReadFlashImageByPages(NAL_ADAPTER_HANDLE Handle, uint8_t *Buffer, uint32_t *Size,
                                        NAL_PROGRESS_CALLBACK Progress) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw || !Buffer || !Size) return NAL_INVALID_PARAMETER;
  uint32_t flash_size = 0;
  NAL_STATUS status = _NalIceSlotGetFlashSize(Handle, &flash_size);
  if (status) {
    NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Failed to getting Flash Size\n");
    return status;
  }
  // *Size is the buffer size on entry. If it is too small, the needed size is stored there, so the
  // caller can allocate and call again; on success it is not changed.
  if (*Size < flash_size) {
    *Size = flash_size;
    return NAL_NOT_ENOUGH_SPACE;
  }
  status = _NalIceAcquireToolsAq(Handle);
  if (status) {
    NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Failed to acquire Tools Queue\n");
    return status;
  }
  bool took = false;
  if (!hw->nvm_owned) {
    // A failed acquire skips the read loop through status but still reaches the release of the
    // tools queue below.
    status = NalAcquireFlashOwnership(Handle, NAL_FLASH_OWNERSHIP_READ);
    if (!status) took = true;
  }
  // Reads flat from offset 0. Pages are sent as separate commands, each marked as the last, and a
  // shorter final piece covers a size that is not a multiple of 4096.
  for (uint32_t offset = 0; !status && offset < flash_size; offset += kPage) {
    uint32_t piece = flash_size - offset < kPage ? flash_size - offset : kPage;
    status = ReadPieceWithRetries(Handle, hw, 0, offset, (uint16_t)piece, Buffer + offset, true, &took,
                                  NAL_FLASH_READ_FAILED);
    if (status == NAL_FLASH_READ_FAILED) NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Read flash failed (0x%X)\n", status);
    // Offsets are multiples of 4096, so the test holds once every 2,560,000 bytes, or 625 pages.
    // An 8 MiB flash reports 0, 30, 61 and 91 percent, and 100 is not reported. The product is
    // formed in 64 bits because offset * 100 can exceed 32.
    if (Progress && offset % 10000 == 0) Progress((uint32_t)((uint64_t)offset * 100 / flash_size));
  }
  if (took) NalReleaseFlashOwnership(Handle);
  _NalIceReleaseToolsAq(Handle);
  return status;
}

NAL_STATUS _NalIceGetFlashImageType(NAL_ADAPTER_HANDLE, const uint8_t *Image, uint32_t ImageSize, uint32_t *Type) {
  // 20 bytes are the 16-byte head plus the 4-byte signature behind it, the furthest byte compared
  // below.
  if (!Image || ImageSize < 20 || !Type) return NAL_INVALID_PARAMETER;
  static constexpr uint8_t kSignature[4] = {0x5A, 0xA5, 0xF0, 0x0F};
  static constexpr uint8_t kType4[16] = {0xF0, 0x18, 0x87, 0x8C, 0xCB, 0x7D, 0x49, 0x43,
                                         0x98, 0x00, 0xA0, 0x2F, 0x05, 0x9A, 0xCA, 0x02};
  static constexpr uint8_t kZeros[16] = {};
  bool signed_image = memcmp(Image + 16, kSignature, 4) == 0;
  // The order matters. Type 1 needs both the zero head and the signature, and type 4 is decided by
  // the head alone, so it wins over type 3 when the signature is present too. An image that
  // matches none of them is type 2, so an unknown image is not an error.
  if (memcmp(Image, kZeros, 16) == 0 && signed_image)
    *Type = 1;
  else if (memcmp(Image, kType4, 16) == 0)
    *Type = 4;
  else if (signed_image)
    *Type = 3;
  else
    *Type = 2;
  return NAL_SUCCESS;
}
