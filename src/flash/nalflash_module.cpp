// The flash-module operations of the device API (module sizes, places and
// reads, erases and image writes through the family's slots) and the generic
// combo-image write and NVM verify built on them.
#include <string.h>

#include "src/flash/nalflash.h"
#include "src/efi2/nalos.h"

namespace {

// Known modules are 0 to 35 and 37; 36 is refused.
constexpr uint32_t kLastModule = 35;
constexpr uint32_t kExtraModule = 37;
// Combo images are walked over modules 0 to 26 only, both when writing and when verifying.
constexpr uint32_t kLastComboModule = 26;
constexpr uint32_t kShadowRamModule = 0;
constexpr uint32_t kSkippableModule = 7;
constexpr uint32_t kSkippedVerifyModule = 21;
// 1 MiB; a smaller combo image is refused before anything is changed.
constexpr uint32_t kMinimumComboImage = 0x100000;
constexpr uint32_t kNvmTypeFlash = 2;
constexpr uint16_t kSmallSpansionFlash = 0x0120;
// 128 KiB, the exclusive end for region erases on the part named above.
constexpr uint64_t kSmallSpansionLimit = 0x20000;
constexpr uint32_t kFlagKeepConfiguration = 0x2;
constexpr uint32_t kFlagSkipModule7 = 0x4;

// The flash record as the family sees it, or the status that refuses it
// (NAL_INVALID_ADAPTER_HANDLE first, for a handle that is no open adapter's).
NAL_STATUS CurrentFlash(NAL_ADAPTER_HANDLE Handle, NAL_FLASH_INFO *Info) {
  // Cleared first, so a field that the family's slot leaves unset reads as zero and not as stack
  // contents.
  memset(Info, 0, sizeof(*Info));
  return NalGetFlashInfo(Handle, Info);
}

// Word buffer of an image's byte pairs, low byte first.
uint16_t *ToWords(const uint8_t *Bytes, uint32_t Size) {
  // The caller owns the result and must release it with NalFreeMemory. An odd last byte is not
  // copied. The two spare bytes keep the request above zero even when there are no words.
  uint32_t words = Size / 2;
  uint16_t *buffer = static_cast<uint16_t *>(NalAllocateMemory(words * sizeof(uint16_t) + 2, __FILE__, __LINE__));
  if (buffer != nullptr) {
    for (uint32_t i = 0; i < words; i++) {
      // The bytes 34 12 become the word 0x1234 on any host.
      buffer[i] = static_cast<uint16_t>(Bytes[2 * i] | Bytes[2 * i + 1] << 8);
    }
  }
  return buffer;
}

// A module's size or place, answered through the family's slot: the module
// must be one the NAL knows and the answer must have somewhere to go. The
// slot takes the module first, the inputs next and the answer last.
template <auto Slot, typename... Inputs>
NAL_STATUS CallModuleSlot(NAL_ADAPTER_HANDLE Handle, uint32_t Module, uint32_t *Answer, Inputs... In) {
  return _NalCallSlot<Slot>(Handle, Answer != nullptr && _NalIsFlashModuleIdValid(Module), Module, In..., Answer);
}

}  // namespace

bool _NalIsFlashModuleIdValid(uint32_t Module) { return Module <= kLastModule || Module == kExtraModule; }

// The ID is checked before the slot is asked, so a family only ever sees module numbers from the
// known set.
bool NalIsFlashModuleSupported(NAL_ADAPTER_HANDLE Handle, uint32_t Module) {
  return _NalIsFlashModuleIdValid(Module) &&
         _NalQuerySlot<&NAL_ADAPTER_FUNCTIONS::NalIsFlashModuleSupported>(false, Handle, Module);
}

bool NalIsFlashModuleSigned(NAL_ADAPTER_HANDLE Handle, uint32_t Module) {
  return _NalIsFlashModuleIdValid(Module) &&
         _NalQuerySlot<&NAL_ADAPTER_FUNCTIONS::NalIsFlashModuleSigned>(false, Handle, Module);
}

NAL_STATUS NalGetFlashModuleSize(NAL_ADAPTER_HANDLE Handle, uint32_t Module, uint32_t *Size) {
  return CallModuleSlot<&NAL_ADAPTER_FUNCTIONS::NalGetFlashModuleSize>(Handle, Module, Size);
}

// Size is handed to the helper ahead of the inputs but reaches the slot last, as Module, Image,
// ImageSize, Size.
NAL_STATUS NalGetFlashModuleSizeFromBuffer(NAL_ADAPTER_HANDLE Handle, uint32_t Module, const uint8_t *Image,
                                           uint32_t ImageSize, uint32_t *Size) {
  return CallModuleSlot<&NAL_ADAPTER_FUNCTIONS::NalGetFlashModuleSizeFromBuffer>(Handle, Module, Size, Image,
                                                                                 ImageSize);
}

// Finds a module inside an image held in memory. Only Image is checked here: the module number and
// both output pointers go to the slot as they are. The pointer is meant to lie inside Image, so it
// is good only as long as that buffer, and the combo write below checks its range before using it.
NAL_STATUS NalGetModuleFromComboImage(NAL_ADAPTER_HANDLE Handle, uint32_t Module, const uint8_t *Image,
                                      uint32_t ImageSize, uint8_t **ModulePointer, uint32_t *ModuleSize) {
  return _NalCallSlot<&NAL_ADAPTER_FUNCTIONS::NalGetModuleFromComboImage>(Handle, Image != nullptr, Module, Image,
                                                                          ImageSize, ModulePointer, ModuleSize);
}

NAL_STATUS NalGetFlashModulePointerOffset(NAL_ADAPTER_HANDLE Handle, uint32_t Module, uint32_t *Offset) {
  return CallModuleSlot<&NAL_ADAPTER_FUNCTIONS::NalGetFlashModulePointerOffset>(Handle, Module, Offset);
}

NAL_STATUS NalGetFlashModuleOffset(NAL_ADAPTER_HANDLE Handle, uint32_t Module, uint32_t *Offset) {
  return CallModuleSlot<&NAL_ADAPTER_FUNCTIONS::NalGetFlashModuleOffset>(Handle, Module, Offset);
}

// Unlike the two functions after it, this one demands a buffer with a nonzero size.
NAL_STATUS NalFindPfaSubmoduleOffsetInBuffer(NAL_ADAPTER_HANDLE Handle, uint16_t SubmoduleId, const uint16_t *Buffer,
                                             uint16_t BufferSize, uint32_t *Offset) {
  return _NalCallSlot<&NAL_ADAPTER_FUNCTIONS::NalFindPfaSubmoduleOffsetInBuffer>(
      Handle, Buffer != nullptr && Offset != nullptr && BufferSize != 0, SubmoduleId, Buffer, BufferSize, Offset);
}

// Only Output is checked. A null Image is passed on to the slot, and the same holds for the length
// query below.
NAL_STATUS NalFindPfaSubmoduleOffset(NAL_ADAPTER_HANDLE Handle, uint16_t SubmoduleId, const uint16_t *Image,
                                     uint32_t ImageSize, uint32_t *Output) {
  return _NalCallSlot<&NAL_ADAPTER_FUNCTIONS::NalFindPfaSubmoduleOffset>(Handle, Output != nullptr, SubmoduleId, Image,
                                                                         ImageSize, Output);
}

NAL_STATUS NalGetPfaSubmoduleLength(NAL_ADAPTER_HANDLE Handle, uint16_t SubmoduleId, const uint16_t *Image,
                                    uint32_t ImageSize, uint32_t *Output) {
  return _NalCallSlot<&NAL_ADAPTER_FUNCTIONS::NalGetPfaSubmoduleLength>(Handle, Output != nullptr, SubmoduleId, Image,
                                                                        ImageSize, Output);
}

// The checks run in a fixed order: handle, then module support, then the buffer. An unsupported
// module therefore gives NAL_WRONG_MODULE_FOR_DEVICE even when Buffer is null.
NAL_STATUS NalReadFlashModule(NAL_ADAPTER_HANDLE Handle, uint32_t Module, uint32_t Offset, uint8_t *Buffer,
                              uint32_t Size) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  if (!NalIsFlashModuleSupported(Handle, Module)) {
    NalDebugPrint(NAL_DEBUG_FLASH, "Error: FLASH Module %d is not supported by this device.\n",
                  static_cast<int32_t>(Module));
    return NAL_WRONG_MODULE_FOR_DEVICE;
  }
  return _NalCallSlot<&NAL_ADAPTER_FUNCTIONS::NalReadFlashModule>(Handle, Buffer != nullptr && Size != 0, Module,
                                                                  Offset, Buffer, Size);
}

// Also serves _NalSerialFlashEraseAll as the way to erase a part it cannot identify.
NAL_STATUS NalEraseFlashImage(NAL_ADAPTER_HANDLE Handle) {
  return _NalCallSlot<&NAL_ADAPTER_FUNCTIONS::NalEraseFlashImage>(Handle, true);
}

NAL_STATUS NalEraseFlashRegion(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Size) {
  NAL_FLASH_INFO info;
  NAL_STATUS status = CurrentFlash(Handle, &info);
  if (status != NAL_SUCCESS) {
    return status;
  }
  // That part only takes region erases inside its uniform low sectors.
  if (info.FlashId == kSmallSpansionFlash && static_cast<uint64_t>(Offset) + Size > kSmallSpansionLimit) {
    return NAL_FLASH_BAD_INDEX;
  }
  return _NalCallSlot<&NAL_ADAPTER_FUNCTIONS::NalEraseFlashRegion>(Handle, true, Offset, Size);
}

NAL_STATUS NalUpdateFlashModule(NAL_ADAPTER_HANDLE Handle, uint32_t Module, const uint8_t *Buffer, uint32_t Size) {
  NAL_FLASH_INFO info;
  NAL_STATUS status = CurrentFlash(Handle, &info);
  if (status != NAL_SUCCESS) {
    return status;
  }
  // This part is refused before the arguments are looked at, so a bad buffer still gives
  // NAL_FLASH_CHIP_NOT_SUPPORTED on it.
  if (info.FlashId == kSmallSpansionFlash) {
    return NAL_FLASH_CHIP_NOT_SUPPORTED;
  }
  if (Buffer == nullptr || Size == 0 || !_NalIsFlashModuleIdValid(Module)) {
    return NAL_INVALID_PARAMETER;
  }
  // The slot takes one more argument between the module and the buffer, which this call fixes at
  // 0.
  return _NalCallSlot<&NAL_ADAPTER_FUNCTIONS::NalUpdateFlashModule>(Handle, true, Module, 0u, Buffer, Size);
}

NAL_STATUS NalWriteFlashImage(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t Size,
                              NAL_PROGRESS_CALLBACK Progress) {
  return _NalCallSlot<&NAL_ADAPTER_FUNCTIONS::NalWriteFlashImage>(Handle, Image != nullptr, Image, Size, Progress);
}

// Size comes before Offset here, the reverse of NalEraseFlashRegion; both are uint32_t, so the
// compiler will not catch a swap.
NAL_STATUS NalWriteFlashRegion(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t Size, uint32_t Offset,
                               NAL_PROGRESS_CALLBACK Progress) {
  return _NalCallSlot<&NAL_ADAPTER_FUNCTIONS::NalWriteFlashRegion>(Handle, Image != nullptr, Image, Size, Offset,
                                                                   Progress);
}

// Flags are passed on unread; their meaning is up to the family's slot.
NAL_STATUS NalWriteFlashRegionEx(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t Size, uint32_t Offset,
                                 uint32_t Flags, NAL_PROGRESS_CALLBACK Progress) {
  return _NalCallSlot<&NAL_ADAPTER_FUNCTIONS::NalWriteFlashRegionEx>(Handle, Image != nullptr, Image, Size, Offset,
                                                                     Flags, Progress);
}

NAL_STATUS NalValidateImageForUpdate(NAL_ADAPTER_HANDLE Handle, uint32_t Argument, const uint8_t *Image,
                                     uint32_t ImageSize) {
  return _NalCallSlot<&NAL_ADAPTER_FUNCTIONS::NalValidateImageForUpdate>(Handle, Image != nullptr, Argument, Image,
                                                                         ImageSize);
}

bool NalIsOptInSupported(NAL_ADAPTER_HANDLE Handle) {
  return _NalQuerySlot<&NAL_ADAPTER_FUNCTIONS::NalIsOptInSupported>(false, Handle);
}

NAL_STATUS NalOemPostUpdate(NAL_ADAPTER_HANDLE Handle) {
  return _NalCallSlot<&NAL_ADAPTER_FUNCTIONS::NalOemPostUpdate>(Handle, true);
}

// ---------------------------------------------------------------------------
// Combo images
// ---------------------------------------------------------------------------

NAL_STATUS NalGenericWriteSharedFlashImageEx(NAL_ADAPTER_HANDLE Handle, uint8_t *Image, uint32_t Size, uint32_t Flags,
                                             NAL_PROGRESS_CALLBACK Progress) {
  // Writes every supported module of a combo image in turn. The image's checksums are updated
  // first, then each module is located in the image and sent to the shared EEPROM writer (module
  // 0) or to NalUpdateFlashModule (the rest). The first error ends the run, and modules already
  // written stay written.
  NalDebugPrint(NAL_DEBUG_ENTRY, "Entering NalGenericWriteSharedFlashImageEx. \n");
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  if (Image == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  const NAL_EEPROM_INFO &eeprom = _NalHandleToStructurePointer(Handle)->EepromInfo;
  // A device with a nonzero NVM size must keep it in flash for this path to apply; a size of zero
  // lets the write go ahead.
  if (eeprom.Size != 0 && eeprom.Type != kNvmTypeFlash) {
    return NAL_NOT_IMPLEMENTED;
  }
  uint32_t flashSize = 0;
  // The status is not needed: if flashSize stays 0, any Size that passes the minimum is larger
  // than it and is refused.
  NalGetFlashSize(Handle, &flashSize);
  if (Size < kMinimumComboImage || Size > flashSize) {
    return NAL_FLASH_BAD_IMAGE;
  }
  // The firmware checksums inside the caller's image are brought up to date
  // first, so what is written is what the firmware will accept.
  uint16_t *words = ToWords(Image, Size);
  if (words == nullptr) {
    return NAL_RESOURCE_ALLOCATION_FAILED;
  }
  // The length is given in words, hence Size / 2. On failure the caller's image has not been
  // changed yet.
  NAL_STATUS status = NalUpdateFirmwareChecksums(Handle, words, Size / 2);
  if (status != NAL_SUCCESS) {
    NalFreeMemory(words, __FILE__, __LINE__);
    return status;
  }
  // The corrected words go back into the caller's buffer, which is why Image is not const and
  // differs after the call. For an odd Size the last byte is left alone.
  for (uint32_t i = 0; i < Size / 2; i++) {
    Image[2 * i] = static_cast<uint8_t>(words[i]);
    Image[2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
  }
  NalFreeMemory(words, __FILE__, __LINE__);

  // Counted in a pass of its own so that the progress reports have a fixed total from the start.
  uint32_t accepted = 0;
  for (uint32_t module = 0; module <= kLastComboModule; module++) {
    accepted += NalIsFlashModuleSupported(Handle, module) ? 1 : 0;
  }
  uint32_t done = 0;
  bool entered = false;
  for (uint32_t module = 0; module <= kLastComboModule && status == NAL_SUCCESS; module++) {
    if (!NalIsFlashModuleSupported(Handle, module)) {
      continue;
    }
    entered = true;
    // Reported before the module is handled: with five modules the calls give 0 of 5 up to 4 of 5,
    // and the closing report below completes the run.
    _NalReportFlashProgress(Progress, done, accepted);
    done++;
    uint8_t *place = nullptr;
    uint32_t moduleSize = 0;
    // The module must lie wholly inside the image before it is read. place is compared with Image
    // first, so the difference is not negative when it is widened and added to the size in 64
    // bits.
    if (NalGetModuleFromComboImage(Handle, module, Image, Size, &place, &moduleSize) != NAL_SUCCESS ||
        place == nullptr || place < Image || static_cast<uint64_t>(place - Image) + moduleSize > Size) {
      status = NAL_FLASH_BAD_IMAGE;
      break;
    }
    if (module == kShadowRamModule) {
      // The shared EEPROM writer takes words, so this module is converted and its length halved.
      uint16_t *shadow = ToWords(place, moduleSize);
      if (shadow == nullptr) {
        status = NAL_RESOURCE_ALLOCATION_FAILED;
        break;
      }
      // The flag bit is turned into a plain 0 or 1. Whatever the writer's own error was, the
      // caller sees NAL_EEPROM_WRITE_FAILED.
      if (NalWriteSharedEepromImage(Handle, shadow, moduleSize / 2, (Flags & kFlagKeepConfiguration) ? 1 : 0, 1,
                                    nullptr) != NAL_SUCCESS) {
        status = NAL_EEPROM_WRITE_FAILED;
      }
      // Freed on both outcomes; the loop condition then stops the run if the write failed.
      NalFreeMemory(shadow, __FILE__, __LINE__);
    } else if (module == kSkippableModule && (Flags & kFlagSkipModule7)) {
      // The module has already been counted in done, so skipping it does not upset the progress
      // total.
      continue;
    } else {
      status = NalUpdateFlashModule(Handle, module, place, moduleSize);
    }
  }
  // The closing report also follows a failure, so Progress shows the end of the run and not its
  // success. It is left out when no module is supported.
  if (entered) {
    _NalReportFlashProgress(Progress, 1, 1);
  }
  return status;
}

// With Flags at 0 the keep-configuration argument is 0 and module 7 is written like the others.
NAL_STATUS _NalGenericWriteSharedFlashImage(NAL_ADAPTER_HANDLE Handle, uint8_t *Image, uint32_t Size,
                                            NAL_PROGRESS_CALLBACK Progress) {
  return NalGenericWriteSharedFlashImageEx(Handle, Image, Size, 0, Progress);
}

// Compares one module of a combo image with what the flash holds. *FailedOffset is relative to the
// module's start and is written only on a byte mismatch, so other errors leave it as it was.
NAL_STATUS _NalGenericVerifyNvmModule(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t Size, uint32_t Module,
                                      uint32_t *FailedOffset, NAL_PROGRESS_CALLBACK Progress) {
  static const char kName[] = "_NalGenericVerifyNvmModule";
  if (!NAL_IS_HANDLE_VALID(Handle) || Image == nullptr || FailedOffset == nullptr || Size == 0) {
    NalDebugPrint(NAL_DEBUG_FLASH, "%s: Error: Invalid parameter\n", kName);
    return NAL_INVALID_PARAMETER;
  }
  if (!NalIsFlashModuleSupported(Handle, Module)) {
    NalDebugPrint(NAL_DEBUG_FLASH, "%s: Error: Module %d is not supported\n", kName, static_cast<int32_t>(Module));
    return NAL_WRONG_MODULE_FOR_DEVICE;
  }
  uint32_t flashModuleSize = 0;
  NAL_STATUS status = NalGetFlashModuleSize(Handle, Module, &flashModuleSize);
  if (status != NAL_SUCCESS) {
    NalDebugPrint(NAL_DEBUG_FLASH, "Error: Unable to get module size\n");
    return status;
  }
  uint8_t *place = nullptr;
  uint32_t imageModuleSize = 0;
  status = NalGetModuleFromComboImage(Handle, Module, Image, Size, &place, &imageModuleSize);
  // An empty module keeps its own status because NalGenericVerifyNvm treats it as a warning and
  // carries on.
  if (status == NAL_FLASH_REGION_EMPTY) {
    NalDebugPrint(NAL_DEBUG_FLASH, "%s: Error 0x%X - Empty module %d pointer\n", kName, status,
                  static_cast<int32_t>(Module));
    return status;
  }
  if (status != NAL_SUCCESS || place == nullptr) {
    NalDebugPrint(NAL_DEBUG_FLASH, "%s: Error 0x%X - Problem getting module %d from combo image\n", kName, status,
                  static_cast<int32_t>(Module));
    // A lookup that succeeds but gives no pointer is turned into NAL_FLASH_BAD_IMAGE, so that the
    // caller does not see success.
    return status != NAL_SUCCESS ? status : NAL_FLASH_BAD_IMAGE;
  }
  // The image's module may be smaller than the one in flash. Only its own length is then read and
  // compared, and the rest of the flash module is not looked at.
  if (imageModuleSize > flashModuleSize) {
    NalDebugPrint(NAL_DEBUG_FLASH,
                  "%s: Error: Mismatch between sizes of module %d in flash (%d bytes) and file (%d bytes)\n", kName,
                  static_cast<int32_t>(Module), static_cast<int32_t>(flashModuleSize),
                  static_cast<int32_t>(imageModuleSize));
    return NAL_EEPROM_SIZE_INCORRECT;
  }
  // The extra byte keeps the request above zero for an empty module.
  uint8_t *fromFlash = static_cast<uint8_t *>(NalAllocateMemory(imageModuleSize + 1, __FILE__, __LINE__));
  if (fromFlash == nullptr) {
    NalDebugPrint(NAL_DEBUG_FLASH, "%s: Error: Unable to allocate ModuleBufferFromFlash memory\n", kName);
    return NAL_RESOURCE_ALLOCATION_FAILED;
  }
  // NalReadFlashModule does not accept a zero size, so an empty module skips the read and passes.
  status = imageModuleSize == 0 ? NAL_SUCCESS : NalReadFlashModule(Handle, Module, 0, fromFlash, imageModuleSize);
  if (status != NAL_SUCCESS) {
    NalDebugPrint(NAL_DEBUG_FLASH, "%s: Error 0x%X - read module %d failed\n", kName, status,
                  static_cast<int32_t>(Module));
  }
  // Progress is reported about every tenth: every 100 bytes for 1000 bytes. Below 10 bytes the
  // step becomes 1, which also avoids a division by zero in the loop.
  const uint32_t tenth = imageModuleSize / 10 != 0 ? imageModuleSize / 10 : 1;
  // A failed read leaves status set, so the loop does not run and control falls through to the
  // single release of the buffer.
  for (uint32_t i = 0; i < imageModuleSize && status == NAL_SUCCESS; i++) {
    if (i % tenth == 0) {
      _NalReportFlashProgress(Progress, i, imageModuleSize);
    }
    if (fromFlash[i] != place[i]) {
      *FailedOffset = i;
      status = NAL_FLASH_BAD_IMAGE;
      NalDebugPrint(NAL_DEBUG_FLASH, "%s: Error 0x%X - module %d verification failed on offset 0x%X\n", kName, status,
                    static_cast<int32_t>(Module), i);
    }
  }
  NalFreeMemory(fromFlash, __FILE__, __LINE__);
  return status;
}

// Verifies all supported combo modules except 0 and 21 against Image, stopping at the first real
// failure. The modules are collected first so that progress has a known total.
NAL_STATUS NalGenericVerifyNvm(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t Size, uint32_t *FailedModule,
                               uint32_t Unused, NAL_PROGRESS_CALLBACK Progress) {
  static const char kName[] = "NalGenericVerifyNvm";
  (void)Unused;
  // Module numbers start at 1 here, so 26 entries are enough for modules 1 to 26.
  uint32_t modules[kLastComboModule];
  uint32_t count = 0;
  for (uint32_t module = 1; module <= kLastComboModule; module++) {
    if (module != kSkippedVerifyModule && NalIsFlashModuleSupported(Handle, module)) {
      modules[count++] = module;
    }
  }
  for (uint32_t i = 0; i < count; i++) {
    uint32_t size = 0;
    // Only the status matters: a module whose size cannot be read ends the run before any
    // comparison. The size itself is fetched again inside the module check.
    NAL_STATUS status = NalGetFlashModuleSize(Handle, modules[i], &size);
    if (status != NAL_SUCCESS) {
      return status;
    }
    uint32_t failedOffset = 0;
    // The inner check gets no progress callback, so the caller sees one count of modules and not a
    // separate run for each. The failing offset stays local; only the module number is handed out.
    status = _NalGenericVerifyNvmModule(Handle, Image, Size, modules[i], &failedOffset, nullptr);
    _NalReportFlashProgress(Progress, i + 1, count);
    if (status == NAL_FLASH_REGION_EMPTY) {
      NalDebugPrint(NAL_DEBUG_FLASH, "%s: Warning 0x%X - Empty module %d pointer\n", kName, status,
                    static_cast<int32_t>(modules[i]));
      // A module that is absent from the image does not fail the verification.
      continue;
    }
    if (status != NAL_SUCCESS) {
      NalDebugPrint(NAL_DEBUG_FLASH, "%s: Error 0x%X - module %d verification failed\n", kName, status,
                    static_cast<int32_t>(modules[i]));
      if (FailedModule != nullptr) {
        *FailedModule = modules[i];
      }
      return status;
    }
  }
  return NAL_SUCCESS;
}
