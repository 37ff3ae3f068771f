// The flash modules of the X710 family: which modules a device has and which
// are signed, where the shadow RAM's pointer words put them and how large they
// are, a module's place inside a combo image, module reads through the
// firmware, and the texts of the hardware code's result codes.
#include <string.h>

#include "adapters/module5/i40e_i.h"
#include "adapters/module5/i40e_nvm.h"
#include "src/efi2/nalos.h"
#include "src/flash/nalflash.h"
#include "src/nalshadowram.h"

namespace {

constexpr NAL_DEBUG_MASK kFlashMask = NAL_DEBUG_FLASH;
constexpr uint32_t kSectorBytes = 4096;
constexpr uint32_t kBankBytes = 0x10000;
// Set: the low 15 bits count 4 KiB sectors. Clear: the whole value counts 16-bit words.
constexpr uint16_t kSectorForm = 0x8000;
constexpr uint16_t kNoModule = 0xFFFF;
// An empty pointer with the sector bit clear; 0xFFFF is the empty pointer with it set.
constexpr uint16_t kNoModuleSectors = 0x7FFF;
constexpr uint16_t kFlatLayoutBit = 0x1000;
constexpr uint16_t kSwitchBankBit = 0x0020;
// Works as a marker only while no real pointer word is 0xFF; the highest in use is 0x57.
constexpr uint32_t kNoPointer = 0xFF;
constexpr uint32_t kModuleShadowRam = 0;
constexpr uint32_t kModuleEmpSettings = 7;
constexpr uint32_t kModuleAltBank = 14;
constexpr uint32_t kModuleFirmware = 20;
constexpr uint32_t kModuleReadOnlyUpdate = 37;
constexpr uint32_t kSmallModuleBytes = 8192;
constexpr uint32_t kFirmwareBytes = 0x122000;
constexpr uint32_t kFirmwareBytesX722 = 0x138000;
constexpr uint32_t kFirmwareVersionOffset = 968;
// Versions compare as major << 16 | minor, so this is major 4, minor 0x16.
constexpr uint32_t kAnvmFirmwareVersion = 0x40016;
constexpr uint32_t kReadOnlyUpdateFirmwareVersion = 0x60000;
constexpr uint32_t kBusyRetryMs = 50;
// Budget for each piece of a read, not for the whole read.
constexpr uint32_t kBusyLimitMs = 8000;

bool IsDevice(NAL_ADAPTER_HANDLE Handle, uint16_t a, uint16_t b) {
  uint16_t id = _NalHandleToStructurePointer(Handle)->DeviceId;
  return id == a || id == b;
}

// Devices whose option-ROM module sits behind word 0x52 and container 33.
bool HasSecondOptionRom(NAL_ADAPTER_HANDLE Handle) { return IsDevice(Handle, 0x15FF, 0x101F); }

// Built byte by byte, so neither the host's byte order nor an odd address matters.
uint16_t LittleEndian(const uint8_t *bytes) { return (uint16_t)(bytes[0] | (bytes[1] << 8)); }

bool AnvmImage(NAL_ADAPTER_HANDLE Handle) {
  i40e_hw *hw = _NalI40eGetHw(Handle);
  return hw && hw->anvm_image;
}

// A control word that can't be read counts as not flat, so callers get a layout and no error.
bool Flat(NAL_ADAPTER_HANDLE Handle) {
  uint8_t flat = 0;
  return _NalI40eIsFlatNvm(Handle, &flat, nullptr, 0) == NAL_SUCCESS && flat;
}

// A pointer word's module offset in bytes (sector or word form), or false
// when the word names no module.
bool PointerOffset(uint16_t value, uint32_t *offset) {
  // Both empty values must go first, or they would decode as real offsets. Otherwise 0x8010 gives
  // 0x10 << 12 = 0x10000, and 0x0800 gives 0x800 * 2 = 0x1000.
  if (value == kNoModule || value == kNoModuleSectors) return false;
  *offset = (value & kSectorForm) ? (uint32_t)(value & 0x7FFF) << 12 : (uint32_t)value * 2;
  return true;
}

// Reads a size word that counts 4 KiB sectors, from the image copy if there is one, else from the
// device. A word of 0x20 gives 0x20000 bytes. On failure *size keeps its old value.
NAL_STATUS SizeWord(NAL_ADAPTER_HANDLE Handle, uint32_t word, const uint16_t *image, uint32_t imageWords,
                    uint32_t *size) {
  uint16_t value = 0;
  NAL_STATUS status;
  if (image) {
    if (word >= imageWords) return NAL_INVALID_PARAMETER;
    value = image[word];
    status = NAL_SUCCESS;
  } else {
    status = NalReadEeprom16(Handle, word, &value);
  }
  if (status == NAL_SUCCESS) *size = (uint32_t)value * kSectorBytes;
  return status;
}

// The 8 KiB modules, which all live in one container module (30): their
// size and their container are one fact about the same set.
constexpr uint32_t kSmallModuleContainer = 30;
constexpr bool IsSmallModule(uint32_t Module) {
  switch (Module) {
    case 1:
    case 2:
    case 3:
    case 5:
    case 6:
    case 10:
    case 11:
    case 16:
    case 17:
    case 18:
    case 19:
    case 37:
      return true;
    default:
      return false;
  }
}

uint32_t FirmwareImageBytes(NAL_ADAPTER_HANDLE Handle) {
  return _NalI40eIsX722(Handle) ? kFirmwareBytesX722 : kFirmwareBytes;
}

// The size of a module; `image` (shadow-RAM words) replaces the device's size
// words of modules 14 and 29-33 when given.
NAL_STATUS ModuleSize(NAL_ADAPTER_HANDLE Handle, uint32_t Module, const uint16_t *image, uint32_t imageWords,
                      uint32_t *Size) {
  if (!Size) return NAL_INVALID_PARAMETER;
  // Both flags describe the device, even when an image is given; the image supplies size words
  // only.
  bool flat = Flat(Handle), anvm = AnvmImage(Handle);
  if (IsSmallModule(Module)) {
    *Size = kSmallModuleBytes;
    return NAL_SUCCESS;
  }
  switch (Module) {
    case 0:
      *Size = kBankBytes;
      return NAL_SUCCESS;
    case 12:
      *Size = 0x20000;
      return NAL_SUCCESS;
    case 9:
      *Size = HasSecondOptionRom(Handle) ? 0x40000 : 0x20000;
      return NAL_SUCCESS;
    case 8:
    case 20:
      *Size = FirmwareImageBytes(Handle);
      return NAL_SUCCESS;
    // The two layout flags choose the source: a fixed size when only anvm is set, a size word when
    // only flat is set, and the firmware size when they agree.
    case 7:
      if (!flat && anvm) {
        *Size = 614400;
        return NAL_SUCCESS;
      }
      if (flat && !anvm) return SizeWord(Handle, 0x45, nullptr, 0, Size);
      *Size = FirmwareImageBytes(Handle);
      return NAL_SUCCESS;
    case 14:
      if (!flat && anvm) {
        *Size = 0x1F9000;
        return NAL_SUCCESS;
      }
      return SizeWord(Handle, 0x43, image, imageWords, Size);
    case 29:
      return SizeWord(Handle, 0x41, image, imageWords, Size);
    case 30:
      return SizeWord(Handle, 0x47, image, imageWords, Size);
    case 31:
      return SizeWord(Handle, 0x45, image, imageWords, Size);
    case 32:
      return SizeWord(Handle, 0x43, image, imageWords, Size);
    case 33:
      return SizeWord(Handle, 0x51, image, imageWords, Size);
    default:
      return NAL_INVALID_PARAMETER;
  }
}

// The valid shadow-RAM bank of a flash image (0 or 0x10000), or false.
bool ImageBank(const uint8_t *image, uint32_t bytes, uint32_t *bank) {
  // Each bank is judged by its control word alone, and the first wins if both are valid. A valid
  // bank may still be cut short by the image's end, so callers must check the length before
  // reading further words.
  bool first = bytes >= 2 && _NalIsShadowRamBankValid(LittleEndian(image));
  bool second =
      bytes >= NAL_SHADOW_RAM_BANK1 + 2 && _NalIsShadowRamBankValid(LittleEndian(image + NAL_SHADOW_RAM_BANK1));
  if (!first && !second) return false;
  *bank = first ? 0 : NAL_SHADOW_RAM_BANK1;
  return true;
}

}  // namespace

// Takes the layout bit from the control word of the image's valid bank, or from the device's word
// 0 when Image is null. *IsFlat is cleared first, so it reads 0 after a failure.
NAL_STATUS _NalI40eIsFlatNvm(NAL_ADAPTER_HANDLE Handle, uint8_t *IsFlat, const uint8_t *Image, uint32_t ImageBytes) {
  if (!IsFlat) return NAL_INVALID_PARAMETER;
  *IsFlat = 0;
  // X710 devices are reported as not flat without reading any word, even when an image is given.
  if (_NalI40eIsX710(Handle)) return NAL_SUCCESS;
  uint16_t word0 = 0;
  if (Image) {
    uint32_t bank = 0;
    if (!ImageBank(Image, ImageBytes, &bank)) {
      NalDebugPrint(kFlashMask, "Error: Both SR basic banks are invalid.\n");
      return NAL_FLASH_BAD_IMAGE;
    }
    word0 = LittleEndian(Image + bank);
  } else if (NalReadEeprom16(Handle, 0, &word0) != NAL_SUCCESS) {
    NalDebugPrint(kFlashMask, "Error: Can't read NVM control word from device.\n");
    return NAL_EEPROM_READ_FAILED;
  }
  *IsFlat = (word0 & kFlatLayoutBit) ? 1 : 0;
  return NAL_SUCCESS;
}

// Gives major << 16 | minor. _NalI40eIsFlashModuleSupported calls this for modules 12 and 37, and
// this reads module 20, which runs the support check again. The support answer for module 20 must
// therefore never depend on the firmware version, or the two would recurse without end.
NAL_STATUS _NalI40eGetFlashFwVersion(NAL_ADAPTER_HANDLE Handle, uint32_t *Version) {
  if (!Version) return NAL_INVALID_PARAMETER;
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  // A flat device reports the version held in the admin queue state; module 20 isn't supported
  // there unless anvm is set, so the flash read below could be refused.
  if (Flat(Handle)) {
    *Version = (uint32_t)hw->aq.fw_maj_ver << 16 | hw->aq.fw_min_ver;
    return NAL_SUCCESS;
  }
  uint8_t bytes[4] = {};
  // Major comes first, then minor, both little-endian: bytes 06 00 01 00 give 0x60001.
  NAL_STATUS status = _NalI40eReadFlashModule(Handle, kModuleFirmware, kFirmwareVersionOffset, bytes, sizeof bytes);
  if (status) {
    NalDebugPrint(kFlashMask, "Can't read flash module.\n");
    return status;
  }
  *Version = (uint32_t)LittleEndian(bytes) << 16 | LittleEndian(bytes + 2);
  NalDebugPrint(kFlashMask, "FW version from flash: 0x%X.\n", *Version);
  return NAL_SUCCESS;
}

// When exactly one of the two layout flags is set, a short fixed list decides. When they agree,
// the switch decides by device family, device ID, map version or firmware version, so a query may
// read the device.
bool _NalI40eIsFlashModuleSupported(NAL_ADAPTER_HANDLE Handle, uint32_t Module) {
  bool flat = Flat(Handle), anvm = AnvmImage(Handle);
  if (flat && !anvm) return Module == 0 || Module == 7 || Module == 14;
  if (!flat && anvm) return Module == 0 || Module == 7 || Module == 14 || Module == 20 || Module == 29;
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  uint32_t map = 0, version = 0;
  switch (Module) {
    case 0:
    case 3:
    case 5:
    case 6:
    case 7:
    case 20:
    case 29:
    case 30:
    case 31:
    case 32:
      return true;
    case 1:
    case 2:
      return _NalI40eIsX710(Handle);
    case 8:
    case 10:
      return _NalI40eIsX722(Handle);
    case 9:
      return IsDevice(Handle, 0x158A, 0x158B) || HasSecondOptionRom(Handle);
    case 11:
      if (_NalI40eIsX710(Handle)) return true;
      if (!_NalI40eIsX722(Handle) || _NalI40eGetNvmMapVersion(Handle, &map, nullptr, nullptr, 0)) return false;
      // Each revision has its own lowest map version; a revision other than 0 or 1 doesn't have
      // the module.
      return (adapter->RevisionId == 0 && map >= 0x1035) || (adapter->RevisionId == 1 && map >= 0x1025);
    case 12:
      if (_NalI40eIsX722(Handle)) return true;
      // A version that can't be read is treated like one that is too old: the module is left out
      // with a warning.
      if (_NalI40eGetFlashFwVersion(Handle, &version) == NAL_SUCCESS && version >= kAnvmFirmwareVersion) return true;
      NalDebugPrint(kFlashMask, "WARNING: FW do not support ANVM images skipping Metadata module update.\n");
      return false;
    case 16:
    case 17:
    case 18:
    case 19:
      return _NalI40eIsX722(Handle) && _NalI40eGetNvmMapVersion(Handle, &map, nullptr, nullptr, 0) == NAL_SUCCESS &&
             map >= 0x1088;
    case 33:
      return HasSecondOptionRom(Handle);
    case 37:
      return _NalI40eIsX710(Handle) && _NalI40eGetFlashFwVersion(Handle, &version) == NAL_SUCCESS &&
             version >= kReadOnlyUpdateFirmwareVersion;
    default:
      return false;
  }
}

// False means either unsigned or not supported on this device. The family tests come before the
// support query, which may have to read the device.
bool _NalI40eIsFlashModuleSigned(NAL_ADAPTER_HANDLE Handle, uint32_t Module) {
  switch (Module) {
    case 1:
    case 2:
      if (!_NalI40eIsX710(Handle)) return false;
      break;
    case 16:
    case 17:
    case 18:
    case 19:
      if (!_NalI40eIsX722(Handle)) return false;
      break;
    case 7:
    case 8:
    case 14:
    case 20:
    case 37:
      break;
    default:
      return false;
  }
  return _NalI40eIsFlashModuleSupported(Handle, Module);
}

// Gives the index of the shadow RAM word that holds the module's pointer, not the pointer itself;
// the byte position is twice the index. Module 0 has no pointer and ends in NAL_INVALID_PARAMETER.
NAL_STATUS _NalI40eGetFlashModulePointerOffset(NAL_ADAPTER_HANDLE Handle, uint32_t Module, uint32_t *Word) {
  if (!Word) return NAL_INVALID_PARAMETER;
  if (!_NalI40eIsFlashModuleSupported(Handle, Module)) return NAL_INVALID_PARAMETER;
  uint32_t word = kNoPointer;
  switch (Module) {
    case 1:
      word = 0x03;
      break;
    case 2:
    // Modules 2 and 16 can share this word because their support checks ask for different
    // families.
    case 16:
      word = 0x04;
      break;
    case 3:
      word = 0x09;
      break;
    case 5:
      word = 0x0E;
      break;
    case 6:
      word = 0x0F;
      break;
    case 7:
      // Must agree with _NalI40eGetFlashModuleContainer: word 0x44 goes with module 7 standing
      // alone, word 0x05 with module 7 inside container 29.
      word = Flat(Handle) != AnvmImage(Handle) ? 0x44 : 0x05;
      break;
    case 8:
      word = 0x0C;
      break;
    case 9:
      word = HasSecondOptionRom(Handle) ? 0x52 : 0x4F;
      break;
    case 10:
      // Module 11 takes word 0x3D where it exists, so module 10 then has its pointer in 0x53.
      word = _NalI40eIsFlashModuleSupported(Handle, 11) ? 0x53 : 0x3D;
      break;
    case 11:
      word = 0x3D;
      break;
    case 12:
      word = 0x4D;
      break;
    case 14:
      word = 0x42;
      break;
    case 17:
      word = 0x54;
      break;
    case 18:
      word = 0x56;
      break;
    case 19:
      word = 0x57;
      break;
    case 20:
      word = 0x0B;
      break;
    case 29:
      word = 0x40;
      break;
    case 30:
      word = 0x46;
      break;
    case 31:
      word = 0x44;
      break;
    case 32:
      word = 0x42;
      break;
    case 33:
      word = 0x50;
      break;
    default:
      break;
  }
  if (word == kNoPointer) return NAL_INVALID_PARAMETER;
  *Word = word;
  return NAL_SUCCESS;
}

NAL_STATUS _NalI40eGetFlashModuleOffset(NAL_ADAPTER_HANDLE Handle, uint32_t Module, uint32_t *Offset) {
  if (!Offset) return NAL_INVALID_PARAMETER;
  if (Module == kModuleShadowRam) {
    uint16_t first = 0, second = 0;
    if (NalReadFlash16(Handle, 0, &first) != NAL_SUCCESS) {
      NalDebugPrint(kFlashMask, "%s: ERROR - failed to read first basic bank control word\n",
                    "_NalI40eGetFlashModuleOffset");
      return NAL_FLASH_READ_FAILED;
    }
    // Both control words are read before either is judged, so a failed second read is an error
    // even if the first bank is valid.
    if (NalReadFlash16(Handle, NAL_SHADOW_RAM_BANK1, &second) != NAL_SUCCESS) {
      NalDebugPrint(kFlashMask, "%s: ERROR - failed to read second basic bank control word\n",
                    "_NalI40eGetFlashModuleOffset");
      return NAL_FLASH_READ_FAILED;
    }
    if (_NalIsShadowRamBankValid(first))
      *Offset = 0;
    else if (_NalIsShadowRamBankValid(second))
      *Offset = NAL_SHADOW_RAM_BANK1;
    return NAL_SUCCESS;
  }
  uint32_t word = 0;
  NAL_STATUS status = _NalI40eGetFlashModulePointerOffset(Handle, Module, &word);
  if (status) return status;
  uint16_t value = 0;
  status = NalReadEeprom16(Handle, word, &value);
  if (status) return status;
  // The empty value 0xFFFF also has the sector bit set and needs its own test. A pointer of 0x8123
  // gives 0x123000.
  if ((value & kSectorForm) && value != kNoModule) *Offset = (uint32_t)(value & 0x7FFF) << 12;
  return NAL_SUCCESS;
}

NAL_STATUS _NalI40eGetFlashModuleSize(NAL_ADAPTER_HANDLE Handle, uint32_t Module, uint32_t *Size) {
  return ModuleSize(Handle, Module, nullptr, 0, Size);
}

// Same rules as the device query, but the size words come from the image, read as little-endian
// words from its start. An odd last byte is ignored.
NAL_STATUS _NalI40eGetFlashModuleSizeFromBuffer(NAL_ADAPTER_HANDLE Handle, uint32_t Module, const uint8_t *Image,
                                                uint32_t ImageBytes, uint32_t *Size) {
  if (!Image) return NAL_INVALID_PARAMETER;
  uint32_t words = ImageBytes / 2;
  // The extra word keeps the request above zero bytes for an empty image, so a null result always
  // means that the allocation failed.
  uint16_t *image = (uint16_t *)NAL_ALLOC(words * sizeof(uint16_t) + sizeof(uint16_t));
  if (!image) return NAL_RESOURCE_ALLOCATION_FAILED;
  for (uint32_t i = 0; i < words; ++i) image[i] = LittleEndian(Image + 2 * i);
  NAL_STATUS status = ModuleSize(Handle, Module, image, words, Size);
  NAL_FREE(image);
  return status;
}

// A module that isn't packed into another one is its own container, so the answer equals Module.
uint32_t _NalI40eGetFlashModuleContainer(NAL_ADAPTER_HANDLE Handle, uint32_t Module) {
  if (IsSmallModule(Module)) return kSmallModuleContainer;
  switch (Module) {
    case 12:
      return 31;
    case 14:
      return 14;
    case 7:
      return Flat(Handle) != AnvmImage(Handle) ? 7 : 29;
    case 8:
    case 20:
      return 29;
    case 9:
      return HasSecondOptionRom(Handle) ? 33 : 31;
    default:
      return Module;
  }
}

// Finds the valid bank, follows the module's pointer word in it and checks that the whole module
// lies inside the image. *ModuleStart points into the caller's buffer: nothing is copied, and it
// must not be freed or used after Image is gone.
NAL_STATUS _NalI40eGetModuleFromComboImage(NAL_ADAPTER_HANDLE Handle, uint32_t Module, const uint8_t *Image,
                                           uint32_t ImageBytes, uint8_t **ModuleStart, uint32_t *ModuleBytes) {
  NalDebugPrint(NAL_DEBUG_ENTRY, "Entering %s\n", "_NalI40eGetModuleFromComboImage");
  if (!Image || !ModuleStart || !ModuleBytes) return NAL_INVALID_PARAMETER;
  if (!_NalI40eIsFlashModuleSupported(Handle, Module)) return NAL_INVALID_PARAMETER;
  if (Module == kModuleReadOnlyUpdate) {
    NalDebugPrint(kFlashMask, "Error: Read of RO Update Module from combo image not supported\n");
    return NAL_NOT_SUPPORTED_IN_CURRENT_MODE;
  }
  uint32_t bank = 0;
  if (!ImageBank(Image, ImageBytes, &bank)) {
    NalDebugPrint(kFlashMask, "Error: Both SR basic banks are invalid. Status: %x\n", NAL_FLASH_BAD_IMAGE);
    return NAL_FLASH_BAD_IMAGE;
  }
  const uint16_t word0 = LittleEndian(Image + bank);
  uint32_t offset = bank, size = 0;
  NAL_STATUS status = NalGetFlashModuleSize(Handle, Module, &size);
  if (status) return status;
  if (Module != kModuleShadowRam) {
    uint32_t word = 0;
    status = _NalI40eGetFlashModulePointerOffset(Handle, Module, &word);
    if (status) return status;
    // The pointer word itself must lie inside the image. In the second bank, word 0x42 sits at
    // 0x10000 + 0x84, so the image needs at least 0x10086 bytes.
    if (bank + 2 * word + 2 > ImageBytes) return NAL_FLASH_BAD_IMAGE;
    // This replaces the bank offset: a module pointer counts from the start of the image, not from
    // the bank that holds it.
    if (!PointerOffset(LittleEndian(Image + bank + 2 * word), &offset)) {
      NalDebugPrint(kFlashMask, "Error: Invalid module pointer. Status: %x\n", NAL_FLASH_BAD_INDEX);
      return NAL_FLASH_BAD_INDEX;
    }
    if (offset >= ImageBytes) {
      NalDebugPrint(kFlashMask, "Error: Module offset exceeds buffer size. Status: %x\n", NAL_INVALID_PARAMETER);
      return NAL_INVALID_PARAMETER;
    }
    // The layout here comes from the image's own control word, as the image may differ from what
    // the device holds.
    bool flatImage = !_NalI40eIsX710(Handle) && (word0 & kFlatLayoutBit);
    // With the bit set, the module in use is the second of two equal areas, one size further on: a
    // pointer to 0x100000 with size 0x80000 gives 0x180000. Module 7 has this second area only
    // when the image is flat and its pointer isn't word 0x05.
    if ((word0 & kSwitchBankBit) &&
        (Module == kModuleAltBank || (Module == kModuleEmpSettings && flatImage && word != 0x05)))
      offset += size;
  }
  // A module whose length runs past the image's end would be read (and
  // written to the flash) from beyond the caller's buffer.
  if (offset > ImageBytes || size > ImageBytes - offset) {
    NalDebugPrint(kFlashMask, "Error: Module %d runs past the end of the image. Status: %x\n", Module,
                  NAL_FLASH_BAD_IMAGE);
    return NAL_FLASH_BAD_IMAGE;
  }
  *ModuleStart = (uint8_t *)Image + offset;
  *ModuleBytes = size;
  return NAL_SUCCESS;
}

// Reads through the admin queue in pieces that stay within one 4 KiB sector, holding the tools
// queue for the whole read but flash ownership only for each attempt. Offset counts from the
// module's start.
NAL_STATUS _NalI40eReadFlashModule(NAL_ADAPTER_HANDLE Handle, uint32_t Module, uint32_t Offset, uint8_t *Buffer,
                                   uint32_t Size) {
  static const char kFailed[] = "Error: _NalI40eReadFlashModule returned %x\n";
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw || !Buffer) return NAL_INVALID_PARAMETER;
  if (!_NalI40eIsFlashModuleSupported(Handle, Module)) return NAL_INVALID_PARAMETER;
  if (Module == kModuleReadOnlyUpdate) {
    NalDebugPrint(kFlashMask, "Error: Read of RO Update Module from Flash not supported.\n");
    return NAL_NOT_SUPPORTED_IN_CURRENT_MODE;
  }
  uint32_t moduleSize = 0, pointer = 0, base = 0;
  NAL_STATUS status = _NalI40eGetFlashModuleSize(Handle, Module, &moduleSize);
  // The shadow RAM is read with pointer 0 and the valid bank's offset as base. Other modules keep
  // base 0 and pass their pointer word, which the firmware uses to find the module.
  if (status == NAL_SUCCESS && Module == kModuleShadowRam) status = _NalI40eGetFlashModuleOffset(Handle, 0, &base);
  if (status == NAL_SUCCESS && Module != kModuleShadowRam)
    status = _NalI40eGetFlashModulePointerOffset(Handle, Module, &pointer);
  if (status) {
    NalDebugPrint(kFlashMask, kFailed, status);
    return status;
  }
  // An offset at or past the module's end is not an error: nothing is read and Buffer stays as it
  // was.
  if (Offset >= moduleSize) return NAL_SUCCESS;
  // Offset is below moduleSize here, so the subtraction can't wrap as Offset + Size could.
  if (Size > moduleSize - Offset) {
    NalDebugPrint(kFlashMask, "Error: Requested Offset+BufferSize overlaps module size.\n");
    return NAL_INVALID_PARAMETER;
  }
  // From here on, errors must leave the loop by break and not return, so that the queue is
  // released below.
  status = _NalI40eAcquireToolsAq(Handle, true);
  if (status) {
    NalDebugPrint(kFlashMask, kFailed, status);
    return status;
  }
  // After a failure, the pieces that were never requested read as 0xFF, like erased flash.
  memset(Buffer, 0xFF, Size);
  for (uint32_t done = 0; done < Size && status == NAL_SUCCESS;) {
    uint32_t at = base + Offset + done;
    // The first piece runs only to the next sector boundary. With base 0, Offset 0xFF0 and Size
    // 0x1020, the pieces are 0x10, 0x1000 and 0x10 bytes. No piece exceeds 4096, so it fits the
    // 16-bit length.
    uint32_t piece = kSectorBytes - at % kSectorBytes;
    if (piece > Size - done) piece = Size - done;
    // Tells the firmware which command ends the sequence; it must be set on the final piece only.
    bool last = done + piece == Size;
    for (uint32_t waited = 0;; waited += kBusyRetryMs) {
      // Taken anew for each attempt and released before the delay, so others can use the flash
      // while this read waits.
      if (NalAcquireFlashOwnership(Handle, NAL_FLASH_OWNERSHIP_READ) != NAL_SUCCESS) {
        status = NAL_RESOURCE_UNAVAILABLE;
        break;
      }
      i40e_status sc = i40e_aq_read_nvm(hw, (uint8_t)pointer, at, (uint16_t)piece, Buffer + done, last, nullptr);
      NalReleaseFlashOwnership(Handle);
      if (sc == I40E_SUCCESS) break;
      // Busy shows up either as the call's own result or as a queue error with EBUSY as the
      // firmware's last status. Only these two are retried.
      bool busy =
          sc == I40E_ERR_BUSY || (sc == I40E_ERR_ADMIN_QUEUE_ERROR && hw->aq.asq_last_status == I40E_AQ_RC_EBUSY);
      // Only the delays are counted, not the time spent in the commands. A device that stays busy
      // gets 161 attempts with 160 delays of 50 ms between them.
      if (!busy || waited >= kBusyLimitMs) {
        if (busy) NalDebugPrint(kFlashMask, "Device was busy for %d ms.\n", waited);
        status = NAL_FLASH_READ_FAILED;
        break;
      }
      NalDelayMilliseconds(kBusyRetryMs);
    }
    // This also runs after a failed piece; the loop then ends because status is no longer
    // NAL_SUCCESS.
    done += piece;
  }
  _NalI40eReleaseToolsAq(Handle);
  if (status) NalDebugPrint(kFlashMask, kFailed, status);
  return status;
}

// Returns string literals and never null, so the result can go straight into a message and must
// not be freed. Codes without a case share the default text.
const char *_NalI40eGetStatusText(int32_t Code) {
  switch (Code) {
    case 0:
      return "Success";
    case -1:
      return "NVM Error";
    case -2:
      return "NVM Checksum error";
    case -4:
      return "Wrong configuration";
    case -5:
      return "Invalid Parameter";
    case -11:
      return "Device not supported";
    case -15:
      return "Reset failed";
    case -18:
      return "No memory";
    case -19:
      return "Bad pointer";
    case -26:
      return "Invalid size";
    case -37:
      return "Timeout";
    case -53:
      return "Admin Queue error";
    case -54:
      return "Admin Queue timeout";
    case -55:
      return "Buffer is too short";
    case -56:
      return "Admin Queue is full";
    case -57:
      return "Admin Queue no work";
    case -59:
      return "NVM Blank mode";
    case -60:
      return "Not implemented";
    case -63:
      return "Not ready";
    case -64:
      return "Not supported";
    case -65:
      return "Wrong FW API ver";
    default:
      return "Unknown Status returned";
  }
}
