// Whole-NVM updates of the X710 family: an image checked against the device
// (module sizes, signed headers, security revisions), the update type, the
// structured update module by module with the device's own fields carried
// into the new shadow RAM, the OEM post-update step, the minimal security
// revision, and the verification of the flash against an image.
#include <string.h>

#include "adapters/module5/i40e_fwreg.h"
#include "adapters/module5/i40e_i.h"
#include "adapters/module5/i40e_image.h"
#include "adapters/module5/i40e_nvm.h"
#include "adapters/module5/i40e_osdep.h"
#include "adapters/module5/i40e_register.h"
#include "src/efi2/nalos.h"
#include "src/flash/nalflash.h"

namespace {

constexpr NAL_DEBUG_MASK kEntryMask = NAL_DEBUG_ENTRY;
constexpr NAL_DEBUG_MASK kUpdateMask = NAL_DEBUG_FLASH;
// Module loops stop at this number inclusive. It also sizes the list in _NalI40eVerifyNvm, which
// holds modules 1 to 26 and so fits exactly.
constexpr uint32_t kLastComboModule = 26;
constexpr uint32_t kModuleShadowRam = 0;
constexpr uint32_t kModuleEmpSettings = 7;
constexpr uint32_t kModuleMetadata = 12;
constexpr uint32_t kModuleFirmware = 20;
constexpr uint32_t kModuleReadOnlyUpdate = 37;
constexpr uint32_t kHeaderSizeOffset = 24;
constexpr uint32_t kHeaderSecurityRevisionOffset = 32;
constexpr uint32_t kHeaderModuleIdOffset = 60;
constexpr uint32_t kHeaderKeyOffset = 128;
// The longest field in kHeaderChecks, and therefore also the size of the stack buffer in
// CompareHeader. A longer field in the table needs a larger buffer there.
constexpr uint32_t kHeaderKeyBytes = 260;
constexpr uint32_t kHeaderDeviceIdOffset = 644;
constexpr uint32_t kCheckSecurityRevision = 0x01;
constexpr uint32_t kSkipConfigSizes = 0x02;
constexpr uint32_t kCheckModuleId = 0x04;
constexpr uint32_t kCheckModuleSize = 0x08;
constexpr uint32_t kCheckDeviceId = 0x10;
constexpr uint32_t kCheckKey = 0x20;
// The bits add up to 0x3D. kSkipConfigSizes (0x02) is left out because it works the other way
// round: setting it would turn the module size comparison off.
constexpr uint32_t kAllChecks = kCheckSecurityRevision | kCheckModuleId | kCheckModuleSize | kCheckDeviceId | kCheckKey;
// The same bit value as kCheckKey, but in a different flag word: this one belongs to the caller's
// update flags, kCheckKey to the flags of _NalI40eValidateImageForUpdate. The two words must not
// be passed one for the other.
constexpr uint32_t kFlagSkipValidation = 0x20;
constexpr uint32_t kFlagSkipEmpSettings = 0x04;
constexpr uint32_t kRecoveryFlags = 0x8000004A;
constexpr uint32_t kMinImageBytes = 0x400000;
// One bit per module number: 0x2 + 0x4 + 0x80 + 0x100000.
constexpr uint32_t kRevisionModules = 0x100086;  // modules 1, 2, 7 and 20
constexpr uint32_t kUpdateFlat = 1;
constexpr uint32_t kUpdateStructured = 2;
constexpr uint32_t kUpdateToFlat = 3;
constexpr uint32_t kUpdateToStructured = 4;
constexpr uint32_t kWordTransitionFw = 16;  // bit 15: the transition firmware heads for the structured layout
constexpr uint16_t kSwitchBanksFirst = 0x8000;
constexpr uint32_t kProgressBankSwitched = 5;
constexpr uint32_t kDebugResetDelay = 31;
constexpr uint32_t kBlankCheckBytes = 10;
constexpr uint32_t kEraseAttempts = 10;
constexpr uint32_t kProgressEveryBytes = 10000;
// The value of I40E_ERR_NOT_IMPLEMENTED, which _NalI40eOemPostUpdate accepts as success.
constexpr int32_t kNotImplemented = -60;
constexpr uint32_t kRearrangeAttempts = 3;
constexpr uint32_t kRearrangePollMs = 100;
// Each attempt polls at most 180000 / 100 = 1800 times. Only the poll intervals are counted, so
// the time spent on the progress queries between them comes on top.
constexpr uint32_t kRearrangeLimitMs = 180000;
constexpr uint32_t kRearrangeRetryMs = 2000;
constexpr uint8_t kRearrangeToFlat = 0x20;
constexpr uint16_t kFlatLayoutBit = 0x1000;  // control word (word 0): the flat layout

// A null callback is allowed throughout the update code, and this is where it is caught.
void Progress(NAL_PROGRESS_CALLBACK progress, uint32_t percent) {
  if (progress) progress(percent);
}

// Built byte by byte, so the address needs no alignment: 78 56 34 12 gives 0x12345678. The top
// byte is widened first because shifting it by 24 as a signed int could run into the sign bit.
uint32_t Le32(const uint8_t *b) { return (uint32_t)b[0] | b[1] << 8 | b[2] << 16 | (uint32_t)b[3] << 24; }

// The image's and the flash's bytes of a signed module's header field.
NAL_STATUS CompareHeader(NAL_ADAPTER_HANDLE Handle, uint32_t module, const uint8_t *place, uint32_t placeBytes,
                         uint32_t offset, uint32_t bytes, const char *readText, const char *mismatchText) {
  uint8_t flash[kHeaderKeyBytes];
  // The field must end inside the module before either side is looked at: the key needs 128 + 260
  // = 388 bytes. A shorter module fails as a bad image without a flash read, and that failure is
  // reported through readText.
  NAL_STATUS status = offset + bytes <= placeBytes ? _NalI40eReadFlashModule(Handle, module, offset, flash, bytes)
                                                   : NAL_FLASH_BAD_IMAGE;
  if (status) {
    // The text is used as the format itself, so every text in kHeaderChecks must take exactly the
    // status and then the module number.
    NalDebugPrint(kUpdateMask, readText, status, module);
    return status;
  }
  if (memcmp(flash, place + offset, bytes) != 0) {
    NalDebugPrint(kUpdateMask, mismatchText, NAL_FLASH_BAD_IMAGE, module);
    return NAL_FLASH_BAD_IMAGE;
  }
  return NAL_SUCCESS;
}

// The revision in the image's header is compared with the minimum kept on the device, not with the
// revision of the module now in flash. Equality passes: with a minimum of 5, an image at 5 is
// accepted and one at 4 gives NAL_LOWER_SECURITY_REVISION. Where a minimum applies, failing to
// read it refuses the image too.
NAL_STATUS CheckSecurityRevision(NAL_ADAPTER_HANDLE Handle, uint32_t module, const uint8_t *place,
                                 uint32_t placeBytes) {
  // Without opt-in support no minimum is consulted, so any revision passes.
  if (!_NalI40eIsOptInSupported(Handle)) return NAL_SUCCESS;
  uint32_t minimal = 0;
  NAL_STATUS status = _NalI40eGetMinimalSecurityRevision(Handle, module, &minimal);
  if (status) {
    NalDebugPrint(kUpdateMask, "ERROR 0x%X: Could not read module %d Minimal Security Revision\n", status, module);
    return status;
  }
  if (kHeaderSecurityRevisionOffset + 4 > placeBytes) {
    NalDebugPrint(kUpdateMask, "ERROR 0x%X: Could not read module %d Security Revision\n", NAL_FLASH_BAD_IMAGE, module);
    return NAL_FLASH_BAD_IMAGE;
  }
  if (Le32(place + kHeaderSecurityRevisionOffset) < minimal) {
    NalDebugPrint(kUpdateMask, "ERROR 0x%X: Module %d has Security Revision lower than one in running NVM\n",
                  NAL_LOWER_SECURITY_REVISION, module);
    return NAL_LOWER_SECURITY_REVISION;
  }
  return NAL_SUCCESS;
}

// The shadow-RAM module of an image as words, with the device's own fields
// carried into it (the caller frees it).
NAL_STATUS CarryShadowRamModule(NAL_ADAPTER_HANDLE Handle, const uint8_t *place, uint32_t bytes, uint16_t **carried) {
  // An odd last byte is dropped.
  const uint32_t words = bytes / 2;
  uint16_t *image = (uint16_t *)NAL_ALLOC(words * sizeof(uint16_t));
  if (!image) return NAL_RESOURCE_ALLOCATION_FAILED;
  // The image is little-endian bytes at an arbitrary address. Assembling the words into a separate
  // buffer avoids an unaligned access and leaves the caller's constant image as it was.
  for (uint32_t i = 0; i < words; ++i) image[i] = (uint16_t)(place[2 * i] | place[2 * i + 1] << 8);
  NAL_STATUS status = _NalI40eWriteMacAddressToImage(Handle, image, words);
  if (status) {
    NalDebugPrint(kUpdateMask, "ERROR: Can not update image to write");
  } else {
    status = _NalI40ePreserveFeatureConfig(Handle, image, words);
    if (status == NAL_FEATURE_NOT_ENABLED_IN_HW) status = NAL_SUCCESS;  // nothing to keep
    if (status) NalDebugPrint(kUpdateMask, "ERROR: Can not update image to write (preserve Feature Configuration)");
  }
  // On failure the buffer is freed here and *carried stays unwritten, so the caller owns a buffer
  // only after success.
  if (status) {
    NAL_FREE(image);
    return status;
  }
  *carried = image;
  return NAL_SUCCESS;
}

// Whether the structured update writes module m of this image: the metadata
// module only where the image has adaptive NVM (the image's layout is what
// gets written, whatever the device runs now), the EMP settings unless left
// out by the caller.
bool WritesModule(NAL_ADAPTER_HANDLE Handle, uint32_t m, bool anvm, uint32_t Flags) {
  // Both PrepareStructuredUpdate and the write loop ask this function, which keeps the set of
  // modules checked equal to the set written. A new exception belongs here, not in one of the
  // loops.
  if (!_NalI40eIsFlashModuleSupported(Handle, m)) return false;
  if (m == kModuleMetadata && !anvm) return false;
  return !(m == kModuleEmpSettings && (Flags & kFlagSkipEmpSettings));
}

// Everything that can refuse a structured update, before its first module
// is written: each module it writes must be found in the image, at the size
// of the device's, and the device's fields must carry into the new shadow
// RAM. A
// refusal met half-way would leave the flash part old and part new.
NAL_STATUS PrepareStructuredUpdate(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t ImageBytes, uint32_t Flags,
                                   bool anvm, uint16_t **shadowRam, uint32_t *shadowRamWords) {
  for (uint32_t m = 0; m <= kLastComboModule; ++m) {
    if (!WritesModule(Handle, m, anvm, Flags)) continue;
    uint8_t *place = nullptr;
    uint32_t bytes = 0;
    // The module's place in the image, at the size the device's module has.
    NAL_STATUS status = _NalI40eGetModuleFromComboImage(Handle, m, Image, ImageBytes, &place, &bytes);
    if (status) {
      NalDebugPrint(kUpdateMask, "ERROR 0x%X: Cannot get module %d from image\n", status, m);
      return status;
    }
    // Module 0 is the first one visited, so the carried buffer already exists when a later module
    // is refused. The caller must therefore free *shadowRam after an error as well.
    if (m == kModuleShadowRam) {
      status = CarryShadowRamModule(Handle, place, bytes, shadowRam);
      if (status) return status;
      *shadowRamWords = bytes / 2;
    }
  }
  return NAL_SUCCESS;
}

// The checks of a signed module's header, in the order they run: a field
// the image and the flash must hold alike, or (no texts) the security
// revision, which has its own rule.
struct HeaderCheck {
  // The bit in the validation flags that turns this check on.
  uint32_t flag;
  uint32_t offset;
  // At most kHeaderKeyBytes, the size of the buffer CompareHeader reads into.
  uint32_t bytes;
  // Null selects CheckSecurityRevision instead of the byte comparison.
  const char *readText;
  const char *mismatchText;
};

// clang-format off
constexpr HeaderCheck kHeaderChecks[] = {
    {kCheckModuleId, kHeaderModuleIdOffset, 4, "ERROR 0x%X: Could not read LAD ModuleID for module %d\n",
     "ERROR 0x%X: LAD ModuleID for module %d do not match\n"},
    {kCheckModuleSize, kHeaderSizeOffset, 4, "ERROR 0x%X: Could not read Module Size for module %d\n",
     "ERROR 0x%X: Module Size for module %d do not match\n"},
    {kCheckSecurityRevision, kHeaderSecurityRevisionOffset, 4, nullptr, nullptr},
    {kCheckDeviceId, kHeaderDeviceIdOffset, 2, "ERROR 0x%X: Could not read DeviceID for module %d\n",
     "ERROR 0x%X: Device ID for module %d do not match\n"},
    {kCheckKey, kHeaderKeyOffset, kHeaderKeyBytes, "ERROR 0x%X: Could not read module %d RSA Private Key\n",
     "ERROR 0x%X: RSA Private Key for module %d do not match\n"},
};
// clang-format on

}  // namespace

// The firmware API must be 1.10 or later. The minor number counts only when the major is 1: 1.9 is
// refused, 1.10 and 2.0 are accepted. A missing hardware block answers false before any field is
// read.
bool _NalI40eIsOptInSupported(NAL_ADAPTER_HANDLE Handle) {
  i40e_hw *hw = _NalI40eGetHw(Handle);
  bool supported =
      hw && _NalI40eIsX710(Handle) && (hw->aq.api_maj_ver > 1 || (hw->aq.api_maj_ver == 1 && hw->aq.api_min_ver >= 10));
  NalDebugPrint(kUpdateMask, "%s return %s \n", "_NalI40eIsOptInSupported", supported ? "TRUE" : "FALSE");
  return supported;
}

// Each minimum takes two shadow-RAM words, the high half first: module 1 uses 0x60 and 0x61, and
// the values 0x0001 and 0x0002 there give 0x00010002. *Revision is written only once both words
// have been read.
NAL_STATUS _NalI40eGetMinimalSecurityRevision(NAL_ADAPTER_HANDLE Handle, uint32_t Module, uint32_t *Revision) {
  if (!Revision) return NAL_INVALID_PARAMETER;
  // Zero stands for a module without a minimum, which the test after the switch turns into an
  // error.
  uint32_t word = 0;
  switch (Module) {
    case 1:
      word = 0x60;
      break;
    case 2:
      word = 0x62;
      break;
    case 7:
      word = 0x64;
      break;
    case 20:
      word = 0x66;
      break;
    default:
      break;
  }
  if (!word || !_NalI40eIsFlashModuleSigned(Handle, Module)) {
    NalDebugPrint(kUpdateMask, "ERROR: Failed to get minimal valid revision, wrong module.\n");
    return NAL_NOT_SUPPORTED_IN_CURRENT_MODE;
  }
  uint16_t high = 0, low = 0;
  if (NalReadEeprom16(Handle, word, &high) != NAL_SUCCESS || NalReadEeprom16(Handle, word + 1, &low) != NAL_SUCCESS) {
    NalDebugPrint(kUpdateMask, "ERROR: Failed to get minimal rollback version \n");
    return NAL_EEPROM_READ_FAILED;
  }
  *Revision = (uint32_t)high << 16 | low;
  return NAL_SUCCESS;
}

NAL_STATUS _NalI40eUpdateMinimalSecurityRevision(NAL_ADAPTER_HANDLE Handle, uint32_t ModuleMask) {
  NalDebugPrint(kEntryMask, "Entering %s\n", "_NalI40eUpdateMinimalSecurityRevision");
  // Bits are module numbers. A bit outside 1, 2, 7 and 20 is an invalid parameter, while a valid
  // but partial mask such as 0x86, which lacks module 20, passes here and is turned away by the
  // next test.
  if (ModuleMask & ~kRevisionModules) {
    NalDebugPrint(kUpdateMask, "Modules passed to function as an argument are not supported \n");
    return NAL_INVALID_PARAMETER;
  }
  if (ModuleMask != kRevisionModules) {
    NalDebugPrint(kUpdateMask, "No all supported Modules are selected. Single module update not implemented.\n");
    return NAL_NOT_IMPLEMENTED;
  }
  if (NalAcquireFlashOwnership(Handle, NAL_FLASH_OWNERSHIP_WRITE) != NAL_SUCCESS) {
    NalDebugPrint(kUpdateMask, "ERROR: Failed to acquire flash ownership\n");
    return NAL_RESOURCE_UNAVAILABLE;
  }
  // The firmware command that raises the minimal revisions has no opcode or
  // parameters this module knows: nothing is sent and nothing is claimed.
  NalReleaseFlashOwnership(Handle);
  NalDebugPrint(kUpdateMask, "%s return error: %s \n", "_NalI40eUpdateMinimalSecurityRevision",
                NalGetStatusCodeDescription(NAL_NOT_IMPLEMENTED));
  return NAL_NOT_IMPLEMENTED;
}

// Two results come back: sc is the firmware code of the command, status the outcome of running it
// on the Tools queue. Firmware that does not implement the command counts as success, because a
// device without this step has nothing to do.
NAL_STATUS _NalI40eOemPostUpdate(NAL_ADAPTER_HANDLE Handle) {
  i40e_status sc = I40E_SUCCESS;
  NAL_STATUS status = _NalI40eOnToolsAq(
      Handle, [](i40e_hw *hw) { return i40e_aq_nvm_cmd_0720(hw, nullptr); }, &sc);
  if (status == NAL_SUCCESS || sc == (i40e_status)kNotImplemented) return NAL_SUCCESS;
  // When the command itself reports success but status does not, the failure lies in the queue
  // handling and is passed on unchanged. Otherwise the firmware's code is folded into one NAL
  // error.
  return sc == I40E_SUCCESS ? status : NAL_AQ_COMMAND_FAILED;
}

bool _NalI40eIsTransitionFwLoaded(NAL_ADAPTER_HANDLE Handle) {
  // Only flat layouts have a transition firmware. No answer of the progress
  // query is read as showing one loaded, so none is ever taken as loaded and
  // the flat-to-structured update is refused.
  (void)Handle;
  NalDebugPrint(kUpdateMask, "Transition FW is not availavle.\n");
  return false;
}

// An X710 is settled at once as structured. For the others the layouts of image and device decide:
// a flat image gives type 1 on a flat device and 3 on a structured one, a structured image gives 4
// on a flat device and 2 on a structured one. *Type is not written when a layout cannot be
// determined.
NAL_STATUS _NalI40eGetUpdateType(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t ImageBytes, uint32_t *Type) {
  if (!Type) return NAL_INVALID_PARAMETER;
  if (_NalI40eIsX710(Handle)) {
    NalDebugPrint(kUpdateMask, "Structured NVM detected. Transition is not required.\n");
    *Type = kUpdateStructured;
    return NAL_SUCCESS;
  }
  uint8_t imageFlat = 0, deviceFlat = 0;
  NAL_STATUS status = Image ? _NalI40eIsFlatNvm(Handle, &imageFlat, Image, ImageBytes) : NAL_SUCCESS;
  if (status == NAL_SUCCESS) status = _NalI40eIsFlatNvm(Handle, &deviceFlat, nullptr, 0);
  if (status) return status;
  // Without an image the device's layout stands for both sides, so the two cannot differ and no
  // change of layout is asked for.
  if (!Image) imageFlat = deviceFlat;
  const bool transition = _NalI40eIsTransitionFwLoaded(Handle);
  if (imageFlat && !deviceFlat) {
    NalDebugPrint(kUpdateMask, "Transition from structured to flat is required.\n");
    *Type = kUpdateToFlat;
  } else if (imageFlat && deviceFlat) {
    *Type = kUpdateFlat;
    if (transition) {
      uint8_t *bank = nullptr;
      uint32_t bankBytes = 0;
      status = _NalI40eGetModuleFromComboImage(Handle, kModuleShadowRam, Image, ImageBytes, &bank, &bankBytes);
      if (status) return status;
      if (bankBytes > 2 * kWordTransitionFw + 1 && (bank[2 * kWordTransitionFw + 1] & 0x80)) {
        NalDebugPrint(kUpdateMask, "TFW to structured NVM is running, can't perform regular flat update.\n");
        return NAL_FLASH_BAD_IMAGE;
      }
      NalDebugPrint(kUpdateMask, "Transition from structured to flat is required - continure breaked update.\n");
      *Type = kUpdateToFlat;
    }
  } else if (!imageFlat && deviceFlat) {
    NalDebugPrint(kUpdateMask, "Transition from flat to structured is required.\n");
    *Type = kUpdateToStructured;
  } else if (transition) {
    NalDebugPrint(kUpdateMask, "Transition from flat to structured is required - continure breaked update.\n");
    *Type = kUpdateToStructured;
  } else {
    *Type = kUpdateStructured;
  }
  return NAL_SUCCESS;
}

// All three words must be set, and one unset word is enough for false. A word that cannot be read
// also gives false, so callers cannot tell a read error from a missing feature. _NalI40eVerifyNvm
// passes a null image to ask about the flash.
bool _NalI40eIsAdaptiveNvmEnabled(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t ImageWords) {
  static const uint32_t kWords[] = {0x49, 0x4D, 0x4E};
  for (uint32_t word : kWords) {
    uint16_t value = 0;
    if (_NalI40eReadImageOrNvmWord(Handle, word, &value, Image, ImageWords) != NAL_SUCCESS) return false;
    // Bit 15 is masked off, so both 0x7FFF and 0xFFFF count as unset. A value such as 0x8123
    // leaves 0x0123 and counts as set, and so does zero.
    if ((value & 0x7FFF) == 0x7FFF) return false;
  }
  return true;
}

// Two passes, ended by the first failure. The first compares the module sizes recorded for the
// device and the image, the second runs the header checks on the signed modules up to 26. Module 0
// is in neither pass. Nothing is written to the device.
NAL_STATUS _NalI40eValidateImageForUpdate(NAL_ADAPTER_HANDLE Handle, uint32_t Flags, const uint8_t *Image,
                                          uint32_t ImageBytes) {
  NalDebugPrint(kEntryMask, "Entering %s\n", "_NalI40eValidateImageForUpdate");
  if (!Image) return NAL_INVALID_PARAMETER;
  NAL_STATUS status;
  // The one flag here that removes a check; the other bits each add one.
  if (!(Flags & kSkipConfigSizes)) {
    // The read-only update module has no pointer word and no size word.
    for (uint32_t m = 1; m < kModuleReadOnlyUpdate; ++m) {
      if (m == 31 || m == 32 || !_NalI40eIsFlashModuleSupported(Handle, m)) continue;
      uint32_t word = 0, device = 0, image = 0;
      status = _NalI40eGetFlashModulePointerOffset(Handle, m, &word);
      if (status) {
        NalDebugPrint(kUpdateMask, "ERROR 0x%X: Cannot get FPA module %d pointer offset\n", status, m);
        return status;
      }
      uint8_t *bank = nullptr;
      uint32_t bankBytes = 0;
      status = _NalI40eGetModuleFromComboImage(Handle, kModuleShadowRam, Image, ImageBytes, &bank, &bankBytes);
      if (status == NAL_SUCCESS) status = _NalI40eGetFlashModuleSize(Handle, m, &device);
      // The image's size comes from the shadow RAM inside the image, the device's from the device,
      // so this compares what the two layouts declare.
      if (status == NAL_SUCCESS) status = _NalI40eGetFlashModuleSizeFromBuffer(Handle, m, bank, bankBytes, &image);
      if (status) {
        NalDebugPrint(kUpdateMask, "ERROR 0x%X: Cannot get FPA module %d size\n", status, m);
        return status;
      }
      // The sizes must be equal; a smaller module in the image is refused just like a larger one.
      if (device != image) {
        NalDebugPrint(kUpdateMask, "ERROR 0x%X: FPA Module %d size mismatch\n", NAL_FLASH_BAD_IMAGE, m);
        return NAL_FLASH_BAD_IMAGE;
      }
    }
  }
  for (uint32_t m = 1; m <= kLastComboModule; ++m) {
    if (!_NalI40eIsFlashModuleSupported(Handle, m) || !_NalI40eIsFlashModuleSigned(Handle, m)) continue;
    uint8_t *place = nullptr;
    uint32_t bytes = 0;
    status = _NalI40eGetModuleFromComboImage(Handle, m, Image, ImageBytes, &place, &bytes);
    if (status) {
      NalDebugPrint(kUpdateMask, "ERROR 0x%X: Cannot get module %d from image\n", status, m);
      return status;
    }
    // The table's order is the order of the checks, so it decides which error is returned when
    // several fields differ.
    for (const HeaderCheck &check : kHeaderChecks) {
      if (!(Flags & check.flag)) continue;
      status = check.readText ? CompareHeader(Handle, m, place, bytes, check.offset, check.bytes, check.readText,
                                              check.mismatchText)
                              : CheckSecurityRevision(Handle, m, place, bytes);
      if (status) return status;
    }
  }
  return NAL_SUCCESS;
}

// The order matters: validation and preparation come first and may refuse without having written
// anything, then the update flow is opened, the modules are written in ascending order, the OEM
// step runs and the flow is closed. The shadow RAM, module 0, is therefore the first module
// written.
NAL_STATUS _NalI40eWriteStructuredFlashImage(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t ImageBytes,
                                             uint32_t Flags, NAL_PROGRESS_CALLBACK ProgressCallback) {
  NalDebugPrint(kEntryMask, "Entering %s\n", "_NalI40eWriteStructuredFlashImage");
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw || !Image) return NAL_INVALID_PARAMETER;
  NAL_STATUS status = NAL_SUCCESS;
  // Header validation is left out when anvm_image is set or the caller passes flag 0x20. The
  // preparation further down runs in either case.
  if (!hw->anvm_image && !(Flags & kFlagSkipValidation)) {
    status = _NalI40eValidateImageForUpdate(Handle, kAllChecks, Image, ImageBytes);
    if (status) return status;
  }
  uint8_t *bank = nullptr;
  uint32_t bankBytes = 0;
  // The metadata module goes with the image's adaptive NVM, not the
  // device's: a device that has it, given an image without, would otherwise
  // look for a module the image does not hold.
  const bool anvm =
      _NalI40eGetModuleFromComboImage(Handle, kModuleShadowRam, Image, ImageBytes, &bank, &bankBytes) == NAL_SUCCESS &&
      _NalI40eIsAdaptiveNvmEnabled(Handle, (const uint16_t *)bank, bankBytes / 2);
  uint16_t *shadowRam = nullptr;
  uint32_t shadowRamWords = 0;
  // Preparation precedes the start of the flow, so a refusal there leaves no flow to be ended.
  status = PrepareStructuredUpdate(Handle, Image, ImageBytes, Flags, anvm, &shadowRam, &shadowRamWords);
  if (status == NAL_SUCCESS) status = _NalI40eStartUpdateFlow(Handle);
  // Covers a failed preparation and a failed start. The buffer can exist in both cases, and
  // _NalI40eEndUpdateFlow is not called because no flow was opened.
  if (status) {
    if (shadowRam) NAL_FREE(shadowRam);
    return status;
  }
  for (uint32_t m = 0; m <= kLastComboModule && status == NAL_SUCCESS; ++m) {
    if (!_NalI40eIsFlashModuleSupported(Handle, m)) continue;
    NalDebugPrint(kUpdateMask, "Updating module 0x%X.\n", m);
    if (m == kModuleMetadata && !anvm)
      NalDebugPrint(kUpdateMask, "WARNING: None-ANVM image skipping Metadata module update.\n");
    if (!WritesModule(Handle, m, anvm, Flags)) continue;
    uint8_t *place = nullptr;
    uint32_t bytes = 0;
    if (m == kModuleShadowRam) {
      // Written from the prepared copy and not from the image; the image's own shadow RAM would
      // replace the device's addresses and feature settings.
      status = NalWriteEepromImage(Handle, shadowRam, shadowRamWords, 0, nullptr);
    } else {
      status = _NalI40eGetModuleFromComboImage(Handle, m, Image, ImageBytes, &place, &bytes);
      if (status == NAL_SUCCESS) status = NalUpdateFlashModule(Handle, m, place, bytes);
    }
    if (status) NalDebugPrint(kUpdateMask, "ERROR 0x%X: Failed updating module %d\n", status, m);
    // Counted by module number over 27 modules: module 0 reports 3, module 13 reports 51 and
    // module 26 reports 100. Skipped modules report nothing, and a module that failed is still
    // reported.
    Progress(ProgressCallback, (m + 1) * 100 / (kLastComboModule + 1));
  }
  if (shadowRam) NAL_FREE(shadowRam);
  // Runs only after every module has been written, and not on an X722.
  if (status == NAL_SUCCESS && _NalHandleToStructurePointer(Handle)->MacType != NAL_MAC_TYPE_I40E_X722) {
    status = _NalI40eOemPostUpdate(Handle);
    if (status == NAL_NOT_IMPLEMENTED) {
      NalDebugPrint(kUpdateMask, "OEM post update is not implemented.\n");
      status = NAL_SUCCESS;
    } else if (status) {
      NalDebugPrint(kUpdateMask, "ERROR: Can't run OEM post update flow\n");
    }
  }
  // The flow is closed even after a failed module, so that it is not left open. A failure to close
  // becomes the result only when nothing failed before it; the earlier error says more.
  if (_NalI40eEndUpdateFlow(Handle) != NAL_SUCCESS) {
    NalDebugPrint(kUpdateMask, "Failed to end update step.\n");
    if (status == NAL_SUCCESS) status = NAL_NVM_UPDATE_FAILED;
  }
  return status;
}

NAL_STATUS _NalI40eWriteSharedFlashImageEx(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t ImageBytes,
                                           uint32_t Flags, NAL_PROGRESS_CALLBACK ProgressCallback) {
  NalDebugPrint(kEntryMask, "Entering %s\n", "_NalI40eWriteSharedFlashImageEx");
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw || !Image) return NAL_INVALID_PARAMETER;
  // 0x400000 bytes is 4 MiB; an image of exactly that size passes.
  if (ImageBytes < kMinImageBytes) {
    NalDebugPrint(kUpdateMask, "Incorrect image size (image to small).\n");
    return NAL_FLASH_BAD_IMAGE;
  }
  // From here on every path runs to the end of the function, where the queue is released. A return
  // added in between would leave the queue held and the reset register changed.
  if (_NalI40eAcquireToolsAq(Handle, true) != NAL_SUCCESS) {
    NalDebugPrint(kUpdateMask, "Can't acquire tool AQ.\n");
    return NAL_RESOURCE_UNAVAILABLE;
  }
  // Read before it is overwritten, because the old value is put back once the update has finished,
  // whether it succeeded or not.
  const uint32_t resetDelay = rd32(hw, I40E_GLGEN_RSTCTL);
  i40e_write_reg_via_fw(hw, I40E_GLGEN_RSTCTL, kDebugResetDelay);
  uint32_t type = 0;
  uint8_t recovery = 0;
  NAL_STATUS status = _NalI40eGetUpdateType(Handle, Image, ImageBytes, &type);
  if (status) {
    NalDebugPrint(kUpdateMask, "Can't retrieve required update type.\n");
  } else if ((status = _NalI40eGetFirmwareRecoveryMode(Handle, &recovery)) != NAL_SUCCESS) {
    NalDebugPrint(kUpdateMask, "Can't get reocovery mode type.\n");
  } else {
    if (recovery) {
      NalDebugPrint(kUpdateMask,
                    "Recovery mode detected, skipping preservation, preserved fields could be "
                    "corrupted.\n");
      Flags |= kRecoveryFlags;
    }
    // Each supported case sets anvm_image before calling its writer, since the writers read it:
    // the structured one skips header validation when it is set.
    switch (type) {
      case kUpdateStructured:
        hw->anvm_image = 0;
        status = _NalI40eWriteStructuredFlashImage(Handle, Image, ImageBytes, Flags, ProgressCallback);
        break;
      case kUpdateFlat: {
        hw->anvm_image = 0;
        uint8_t *bank = nullptr;
        uint32_t bankBytes = 0;
        status = _NalI40eGetModuleFromComboImage(Handle, kModuleShadowRam, Image, ImageBytes, &bank, &bankBytes);
        // Word 0 of the image's shadow RAM, low byte first: bytes 00 80 make 0x8000, which asks
        // for the bank switch. The length test keeps a bank of fewer than two bytes from being
        // read.
        if (status == NAL_SUCCESS && bankBytes >= 2 && ((bank[0] | bank[1] << 8) & kSwitchBanksFirst)) {
          status = _NalI40eSwitchNvmBank(Handle);
          if (status)
            NalDebugPrint(kUpdateMask, "Error: can't switch NVM banks for transition to structured.\n");
          else
            Progress(ProgressCallback, kProgressBankSwitched);
        }
        // A failed lookup of the shadow RAM or a failed bank switch ends the update before the
        // flat image is touched.
        if (status == NAL_SUCCESS)
          status = _NalI40eWriteFlatFlashImage(Handle, Image, ImageBytes, Flags, ProgressCallback);
        break;
      }
      case kUpdateToFlat:
        // _NalI40eTransitionToFlatNvm clears this flag around its own flat write and puts it back
        // afterwards.
        hw->anvm_image = 1;
        status = _NalI40eTransitionToFlatNvm(Handle, Image, ImageBytes, Flags, ProgressCallback);
        break;
      case kUpdateToStructured:
        hw->anvm_image = 1;
        status = _NalI40eTransitionToStructuredNvm(Handle, Image, ImageBytes, Flags, ProgressCallback);
        break;
      default:
        NalDebugPrint(kUpdateMask, "Not supported update type.\n");
        status = NAL_NOT_IMPLEMENTED;
        break;
    }
  }
  // The setup is undone in reverse order: the register is restored while the Tools queue is still
  // held, and only then is the queue released.
  hw->anvm_image = 0;
  i40e_write_reg_via_fw(hw, I40E_GLGEN_RSTCTL, resetDelay);
  _NalI40eReleaseToolsAq(Handle);
  return status;
}

// Stops at the first module that differs. *FailedModule and *Detail are written only when a
// module's comparison fails, not when the queue, the map version or the adaptive-NVM test is the
// cause, so they mean nothing after those errors. Detail may be null.
NAL_STATUS _NalI40eVerifyNvm(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t ImageBytes,
                             uint32_t *FailedModule, uint32_t *Detail, NAL_PROGRESS_CALLBACK ProgressCallback) {
  static const char kWho[] = "_NalI40eVerifyNvm";
  if (!Image || !FailedModule) return NAL_INVALID_PARAMETER;
  if (_NalI40eAcquireToolsAq(Handle, true) != NAL_SUCCESS) {
    NalDebugPrint(kUpdateMask, "%s: Error: Unable to acquire admin queue \n", kWho);
    return NAL_RESOURCE_UNAVAILABLE;
  }
  uint32_t map = 0;
  NAL_STATUS status = _NalI40eGetNvmMapVersion(Handle, &map, nullptr, nullptr, 0);
  if (status) NalDebugPrint(kUpdateMask, "ERROR: Failed to get NVM map version\n");
  uint8_t *bank = nullptr;
  uint32_t bankBytes = 0;
  if (status == NAL_SUCCESS) {
    status = _NalI40eGetModuleFromComboImage(Handle, kModuleShadowRam, Image, ImageBytes, &bank, &bankBytes);
    if (status) NalDebugPrint(kUpdateMask, "ERROR 0x%X: Cannot get ShadowRAM module from image\n", status);
  }
  // The modules are collected before they are compared so that the progress has a total to divide
  // by. Module 0 is not among them: a structured update puts the device's own fields there, so it
  // need not match the image.
  uint32_t modules[kLastComboModule], count = 0;
  for (uint32_t m = 1; m <= kLastComboModule && status == NAL_SUCCESS; ++m) {
    // Modules 5 and 6 are compared from map version 0x2011 on and for 0x1016 alone among the older
    // ones. With 0x2010 both are left out.
    if ((m == 5 || m == 6) && map < 0x2011 && map != 0x1016) continue;
    if (_NalI40eIsFlashModuleSupported(Handle, m)) modules[count++] = m;
  }
  for (uint32_t i = 0; i < count && status == NAL_SUCCESS; ++i) {
    const uint32_t m = modules[i];
    if (m == kModuleMetadata) {
      const uint16_t *srImage = (const uint16_t *)bank;  // little-endian words, as the host keeps them
      uint32_t imageMap = 0;
      if (_NalI40eGetNvmMapVersion(Handle, &imageMap, nullptr, srImage, bankBytes / 2) != NAL_SUCCESS) {
        NalDebugPrint(kUpdateMask, "ERROR 0x%X: Failed to get NVM map version\n", NAL_EEPROM_READ_FAILED);
        status = NAL_EEPROM_READ_FAILED;
        break;
      }
      const bool inImage = _NalI40eIsAdaptiveNvmEnabled(Handle, srImage, bankBytes / 2);
      // The flash is asked only when the image's map version is above 0x2023. For older maps the
      // image's answer is taken for both, so the mismatch error below cannot occur.
      const bool inFlash = imageMap > 0x2023 ? _NalI40eIsAdaptiveNvmEnabled(Handle, nullptr, 0) : inImage;
      // With adaptive NVM on neither side there is no metadata to compare, which is not an error.
      if (!inImage && !inFlash) continue;
      if (inImage != inFlash) {
        NalDebugPrint(kUpdateMask, "%s: Error 0x%X - Adaptive NVM is not supported in both Image and Flash\n", kWho,
                      NAL_FLASH_BAD_IMAGE);
        status = NAL_FLASH_BAD_IMAGE;
        break;
      }
    }
    uint32_t offset = 0;
    status = _NalGenericVerifyNvmModule(Handle, Image, ImageBytes, m, &offset, nullptr);
    if (status) {
      *FailedModule = m;
      if (Detail) *Detail = offset;
      NalDebugPrint(kUpdateMask, "%s: Error 0x%X - module %d verification failed\n", kWho, status, m);
    }
    Progress(ProgressCallback, (i + 1) * 100 / count);
  }
  _NalI40eReleaseToolsAq(Handle);
  return status;
}

// Changes the caller's image in place, so _NalI40eWriteFlashImageEx passes its private copy. The
// addresses are placed in a word buffer first and copied back as bytes afterwards.
NAL_STATUS _NalI40eCarryMacAddressesIntoComboImage(NAL_ADAPTER_HANDLE Handle, uint8_t *Image, uint32_t ImageBytes) {
  uint8_t *bank = nullptr;
  uint32_t bankBytes = 0;
  NAL_STATUS status = _NalI40eGetModuleFromComboImage(Handle, kModuleShadowRam, Image, ImageBytes, &bank, &bankBytes);
  if (status) {
    NalDebugPrint(kUpdateMask, "ERROR: Problem geting SR module pointer\n");
    return status;
  }
  const uint32_t words = bankBytes / 2;
  uint16_t *sr = (uint16_t *)NAL_ALLOC(words * sizeof(uint16_t));
  if (!sr) return NAL_RESOURCE_ALLOCATION_FAILED;
  for (uint32_t i = 0; i < words; ++i) sr[i] = (uint16_t)(bank[2 * i] | bank[2 * i + 1] << 8);
  status = _NalI40eWriteMacAddressToImage(Handle, sr, words);
  // The copy back is skipped after an error, so a half-filled shadow RAM does not reach the image.
  for (uint32_t i = 0; i < words && status == NAL_SUCCESS; ++i) {
    bank[2 * i] = (uint8_t)sr[i];
    bank[2 * i + 1] = (uint8_t)(sr[i] >> 8);
  }
  NAL_FREE(sr);
  return status;
}

// Writes the image over the flash from offset 0 byte by byte, without the module-wise update flow.
// The steps depend on each other: the device's addresses must be read before the erase, and the
// checksum can be renewed only after the last byte is in.
NAL_STATUS _NalI40eWriteFlashImageEx(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t ImageBytes,
                                     uint32_t Flags, NAL_PROGRESS_CALLBACK ProgressCallback) {
  NalDebugPrint(kEntryMask, "Entering %s\n", "_NalI40eWriteFlashImageEx");
  if (!Image) return NAL_INVALID_PARAMETER;
  uint32_t flashSize = 0;
  NAL_STATUS status = NalGetFlashSize(Handle, &flashSize);
  if (status) return status;
  // An image larger than the part would wrap round to its start.
  if (ImageBytes > flashSize) {
    NalDebugPrint(kUpdateMask, "ERROR: Image (0x%X bytes) is larger than the flash (0x%X bytes)\n", ImageBytes,
                  flashSize);
    return NAL_FLASH_BAD_IMAGE;
  }
  uint8_t head[kBlankCheckBytes];
  bool blank = true;
  for (uint32_t i = 0; i < kBlankCheckBytes && status == NAL_SUCCESS; ++i) {
    status = NalReadFlash8(Handle, i, &head[i]);
    // Ten bytes of 0xFF at the start are taken to mean an empty part, which has no addresses worth
    // carrying.
    blank = blank && head[i] == 0xFF;
  }
  if (status) return status;
  // The addresses are carried into a copy, because the caller's image is constant.
  uint8_t *image = (uint8_t *)NAL_ALLOC(ImageBytes);
  if (!image) return NAL_RESOURCE_ALLOCATION_FAILED;
  memcpy(image, Image, ImageBytes);
  // Flag 0x02 turns the carrying off here, and with it the checksum step at the end.
  const bool carry = !blank && !(Flags & kSkipConfigSizes);
  if (carry && (status = _NalI40eCarryMacAddressesIntoComboImage(Handle, image, ImageBytes)) != NAL_SUCCESS)
    NalDebugPrint(kUpdateMask, "ERROR: Can not update image to write");
  if (status == NAL_SUCCESS && _NalI40eIsX710(Handle)) _NalI40eClearFlashProtection(Handle);
  if (status == NAL_SUCCESS && !(Flags & 0x01)) {
    // Starting from a failure lets the loop run at all. It ends at the first successful erase or
    // after ten attempts, with the last error kept.
    status = NAL_FLASH_ERASE_FAILED;
    for (uint32_t attempt = 0; attempt < kEraseAttempts && status; ++attempt) status = _NalI40eEraseFlashImage(Handle);
    if (status)
      NalDebugPrint(kUpdateMask, "ERROR: Flash erase failed\n");
    else
      NalDelayMicroseconds(100);
  }
  for (uint32_t i = 0; i < ImageBytes && status == NAL_SUCCESS; ++i) {
    // Erased flash already reads 0xFF, so such bytes need no write. This relies on the erase
    // above; with flag 0x01 the erase is skipped, and the part must be erased beforehand for these
    // bytes to come out right.
    if (image[i] != 0xFF) status = _NalI40eEmpWriteFlash8(Handle, i, image[i]);
    // The product is taken in 64 bits because i * 100 exceeds 32 bits once i passes 42949672.
    // Since i stays below ImageBytes, the last value reported is below 100.
    if (i % kProgressEveryBytes == 0) Progress(ProgressCallback, (uint32_t)((uint64_t)i * 100 / ImageBytes));
  }
  // Carrying addresses changed shadow-RAM words that the image's checksum was made for. An image
  // written unchanged keeps its own checksum.
  if (status == NAL_SUCCESS && carry) {
    status = _NalI40eBlankFlashUpdateChecksum(Handle);
    if (status) NalDebugPrint(kUpdateMask, "ERROR: Failed to update checksum\n");
  }
  NAL_FREE(image);
  return status;
}

// Up to three attempts, each taking and releasing the flash ownership itself. An attempt counts as
// successful only when the completion event has arrived and the control word shows the requested
// layout.
NAL_STATUS _NalI40eRearrangeNvm(NAL_ADAPTER_HANDLE Handle, uint8_t Mode) {
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  NAL_STATUS status = NAL_FLASH_WRITE_FAILED;
  // The count drops before the body runs, so inside the loop left is 2, 1 and 0, the number of
  // attempts still to come.
  for (uint32_t left = kRearrangeAttempts; left-- > 0;) {
    status = NalAcquireFlashOwnership(Handle, NAL_FLASH_OWNERSHIP_WRITE);
    if (status) {
      NalDebugPrint(kUpdateMask, "Can't acquire flash ownership for write.\n");
    } else {
      _NalI40eWaitForAqEvent(Handle, 0, 0, nullptr, 0);
      if (i40e_aq_rearrange_nvm(hw, Mode, nullptr) != I40E_SUCCESS) {
        NalDebugPrint(kUpdateMask, "Error during execution of rearrangement command.\n");
        NalDebugPrint(kUpdateMask, "%s\n", _NalI40eGetStatusText(I40E_ERR_ADMIN_QUEUE_ERROR));
        status = NAL_FLASH_WRITE_FAILED;
      } else {
        // A timeout is the state in which polling goes on. Any other result of the wait, success
        // or error, ends it.
        status = NAL_AQ_COMMAND_TIMEOUT;
        for (uint32_t waited = 0; waited < kRearrangeLimitMs && status == NAL_AQ_COMMAND_TIMEOUT;
             waited += kRearrangePollMs) {
          status = _NalI40eWaitForAqEvent(Handle, i40e_aqc_opc_nvm_update, kRearrangePollMs, nullptr, 0);
          if (status != NAL_AQ_COMMAND_TIMEOUT) break;
          uint8_t progress = 0;
          // The progress is only for the debug output; a failed query does not end the wait.
          if (i40e_aq_nvm_progress(hw, &progress, nullptr) == I40E_SUCCESS)
            NalDebugPrint(kUpdateMask, "Flash rearrangemet progress: %d%%.\n", progress);
          else
            NalDebugPrint(kUpdateMask, "Can't read rearrangemet progress.\n");
        }
        // A timeout after the full limit and an error from the wait are reported alike.
        if (status) status = NAL_FLASH_WRITE_FAILED;
      }
      // Finished only when the control word shows the layout asked for: a
      // completion the firmware sends for a rearrangement it never carried
      // out is not taken for one.
      uint16_t control = 0;
      // Both bits are reduced to true or false because they sit at different places: mode 0x20
      // needs 0x1000 set in the control word, a mode without 0x20 needs it clear. A control word
      // that cannot be read counts as unchanged.
      if (status == NAL_SUCCESS && (i40e_read_sr_word(hw, 0, &control) != I40E_SUCCESS ||
                                    ((control & kFlatLayoutBit) != 0) != ((Mode & kRearrangeToFlat) != 0))) {
        NalDebugPrint(kUpdateMask, "The NVM layout did not change.\n");
        status = NAL_FLASH_WRITE_FAILED;
      }
      // Released before the pause between attempts, so the flash is not held while waiting. The
      // next attempt must acquire it again.
      NalReleaseFlashOwnership(Handle);
    }
    if (status == NAL_SUCCESS) {
      NalDebugPrint(kUpdateMask, "Flash rearrangement finished successfully.\n");
      return NAL_SUCCESS;
    }
    NalDebugPrint(kUpdateMask, "Flash rearrangement failed, %d attempts left.\n", left);
    // No pause follows the last attempt, as nothing is left to wait for.
    if (left) NalDelayMilliseconds(kRearrangeRetryMs);
  }
  // The error of the last attempt: the ownership error when the flash could not be acquired,
  // otherwise NAL_FLASH_WRITE_FAILED.
  return status;
}

// Flags of 0 select the full sequence: the erase is done, and on a part that is not blank the
// device's addresses are carried over and the checksum renewed.
NAL_STATUS _NalI40eWriteFlashImage(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t ImageBytes,
                                   NAL_PROGRESS_CALLBACK ProgressCallback) {
  return _NalI40eWriteFlashImageEx(Handle, Image, ImageBytes, 0, ProgressCallback);
}
