// Whole-NVM updates of the family's flat layouts: the NVM bank switch, the
// flat update module by module, and the transitions between the structured
// and the flat layouts.
#include <string.h>

#include "adapters/module5/i40e_i.h"
#include "adapters/module5/i40e_image.h"
#include "adapters/module5/i40e_nvm.h"
#include "src/efi2/nalos.h"
#include "src/flash/nalflash.h"

namespace {

constexpr NAL_DEBUG_MASK kEntryMask = NAL_DEBUG_ENTRY;
constexpr NAL_DEBUG_MASK kFlatMask = NAL_DEBUG_FLASH;
// Inclusive upper bound of the module loop and also the divisor for the progress percentage, so
// both change together.
constexpr uint32_t kFlatLastModule = 26;
constexpr uint32_t kModuleNvmBank = 14;
// Tested in word 0 of the EEPROM: set means the bank has to be switched, clear means the
// transition can go on.
constexpr uint16_t kSwitchBankBit = 0x0020;
constexpr uint8_t kRearrangeToStructured = 64;
constexpr uint32_t kFlagSkipFields = 0x02;
// Takes precedence over kFlagSkipFields, because PreservationFlags tests it first: flags of 0x42
// give kPreserveNone, not kPreservePartial.
constexpr uint32_t kFlagSkipPreservation = 0x40;
// ORed into the caller's flags for the structured write. The value includes 0x02, the same bit as
// kFlagSkipFields, so it must not be merged in before the field-carrying step has looked at the
// caller's own flags.
constexpr uint32_t kTransitionStructuredFlags = 0x8000000A;
// The module update's preservation flags: the firmware keeps all of the
// device's own fields, only part of them, or none.
constexpr uint32_t kPreserveFull = 0x06;
constexpr uint32_t kPreservePartial = 0x02;
constexpr uint32_t kPreserveNone = 0x00;

// The callback is optional; with a null pointer the update runs without reporting.
void Progress(NAL_PROGRESS_CALLBACK progress, uint32_t percent) {
  if (progress) progress(percent);
}

// What the firmware keeps of the device's fields while a flat image is
// written: nothing when the caller skips preservation (a recovery update),
// part of them when the caller does not carry the device's fields, else all.
uint32_t PreservationFlags(uint32_t Flags) {
  if (Flags & kFlagSkipPreservation) {
    NalDebugPrint(kFlatMask, "No preservation selected.\n");
    return kPreserveNone;
  }
  if (Flags & kFlagSkipFields) {
    NalDebugPrint(kFlatMask, "Partial preservation selected.\n");
    return kPreservePartial;
  }
  NalDebugPrint(kFlatMask, "Full preservation selected\n");
  return kPreserveFull;
}

}  // namespace

// Switches banks by reading the whole bank module and updating it with its own unchanged contents,
// then reads the control word again to see whether the switch happened. When the bit is already
// clear it returns success without writing, so calling it again after a successful switch does no
// harm.
NAL_STATUS _NalI40eSwitchNvmBank(NAL_ADAPTER_HANDLE Handle) {
  NalDebugPrint(kEntryMask, "Entering %s\n", "_NalI40eSwitchNvmBank");
  uint16_t control = 0;
  NAL_STATUS status = NalReadEeprom16(Handle, 0, &control);
  if (status) return status;
  if (!(control & kSwitchBankBit)) {
    NalDebugPrint(kFlatMask, "Correct NVM bank, we can procede with transition.\n");
    return NAL_SUCCESS;
  }
  NalDebugPrint(kFlatMask, "Switching NVM banks.\n");
  uint32_t size = 0;
  // The size comes from the device, so the buffer, the read and the write all cover exactly the
  // same range from offset 0.
  status = _NalI40eGetFlashModuleSize(Handle, kModuleNvmBank, &size);
  if (status) {
    NalDebugPrint(kFlatMask, "Can't read NVM bank size.\n");
    return status;
  }
  uint8_t *bank = (uint8_t *)NAL_ALLOC(size);
  if (!bank) {
    NalDebugPrint(kFlatMask, "Can't allocate memory for NVM bank.\n");
    return NAL_RESOURCE_ALLOCATION_FAILED;
  }
  // The update runs only if the read succeeded; otherwise a partly filled buffer would be written
  // over the bank. Either failure stays in status while control falls through to the free.
  status = _NalI40eReadFlashModule(Handle, kModuleNvmBank, 0, bank, size);
  if (status) {
    NalDebugPrint(kFlatMask, "Can't read NVM bank.\n");
  } else if ((status = _NalI40eUpdateFlashModule(Handle, kModuleNvmBank, 0, bank, size)) != NAL_SUCCESS) {
    NalDebugPrint(kFlatMask, "NVM bank update failed.\n");
  }
  // Released before status is examined, so the success path and both failure paths share this one
  // free.
  NAL_FREE(bank);
  if (status) return status;
  // A successful module update does not prove that the bank changed, so the word is read afresh
  // and a bit that is still set becomes a write failure.
  status = NalReadEeprom16(Handle, 0, &control);
  if (status) return status;
  if (control & kSwitchBankBit) {
    NalDebugPrint(kFlatMask, "NVM bank, is still incorrect, can't continue transition.\n");
    return NAL_FLASH_WRITE_FAILED;
  }
  NalDebugPrint(kFlatMask, "Correct NVM bank, switching bank succeeded.\n");
  return NAL_SUCCESS;
}

// Walks modules 1 to 26 in ascending order, finds each supported one in the combo image and hands
// it to the firmware's module update with one preservation setting for all. The first failure ends
// the loop and is returned; modules updated before it are not rolled back.
NAL_STATUS _NalI40eWriteFlatFlashImage(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t ImageBytes,
                                       uint32_t Flags, NAL_PROGRESS_CALLBACK ProgressCallback) {
  NalDebugPrint(kEntryMask, "Entering %s\n", "_NalI40eWriteFlatFlashImage");
  if (!Image) return NAL_INVALID_PARAMETER;
  const uint32_t preservation = PreservationFlags(Flags);
  NAL_STATUS status = NAL_SUCCESS;
  // The shadow RAM travels inside the NVM bank module of a flat layout.
  for (uint32_t m = 1; m <= kFlatLastModule && status == NAL_SUCCESS; ++m) {
    // Modules the device does not support are passed over without an error and without a progress
    // call.
    if (!_NalI40eIsFlashModuleSupported(Handle, m)) continue;
    NalDebugPrint(kFlatMask, "Updating module 0x%X.\n", m);
    uint8_t *place = nullptr;
    uint32_t bytes = 0;
    // A failed lookup skips the write, since place and bytes are then not usable, and it ends the
    // loop just as a failed write does.
    status = _NalI40eGetModuleFromComboImage(Handle, m, Image, ImageBytes, &place, &bytes);
    if (status == NAL_SUCCESS) status = _NalI40eUpdateFlashModuleEx(Handle, m, preservation, 0, place, bytes);
    if (status) NalDebugPrint(kFlatMask, "ERROR 0x%X: Failed updating module %d\n", status, m);
    // Integer percentage by module number, not by bytes: module 1 gives 3, module 13 gives 50 and
    // module 26 gives 100. It is also called for the module that failed, so a callback must not be
    // read as success.
    Progress(ProgressCallback, m * 100 / kFlatLastModule);
  }
  return status;
}

// Edits Image in place, so the caller must pass a writable buffer. With kFlagSkipFields set the
// image stays as supplied and the result is success.
NAL_STATUS _NalI40ePreserveFieldsInTransitionToStructured(NAL_ADAPTER_HANDLE Handle, uint8_t *Image,
                                                          uint32_t ImageBytes, uint32_t Flags) {
  NalDebugPrint(kEntryMask, "Entering %s\n", "_NalI40ePreserveFieldsInTransitionToStructured");
  if (Flags & kFlagSkipFields) return NAL_SUCCESS;
  NAL_STATUS status = _NalI40eCarryMacAddressesIntoComboImage(Handle, Image, ImageBytes);
  if (status)
    NalDebugPrint(kFlatMask, "%s: Can not update image to write", "_NalI40ePreserveFieldsInTransitionToStructured");
  return status;
}

NAL_STATUS _NalI40eTransitionToStructuredNvm(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t ImageBytes,
                                             uint32_t Flags, NAL_PROGRESS_CALLBACK ProgressCallback) {
  NalDebugPrint(kEntryMask, "Entering %s\n", "_NalI40eTransitionToStructuredNvm");
  if (!Image) return NAL_INVALID_PARAMETER;
  // Checked before the allocation and the rearrangement, so a refusal here leaves the flash layout
  // untouched.
  if (!_NalI40eIsTransitionFwLoaded(Handle)) {
    NalDebugPrint(kFlatMask, "Error. TFW is not loaded, transition can't be completed.\n");
    return NAL_NOT_SUPPORTED_IN_CURRENT_MODE;
  }
  // The caller's image is const, but the MAC addresses are patched into it, so the work is done on
  // a private copy that is freed on every path below.
  uint8_t *image = (uint8_t *)NAL_ALLOC(ImageBytes);
  if (!image) return NAL_RESOURCE_ALLOCATION_FAILED;
  memcpy(image, Image, ImageBytes);
  // The chain runs rearrangement, field carrying and image write in that order, each step only if
  // the one before succeeded. A failure after the first step returns with the rearrangement
  // already done.
  NAL_STATUS status = _NalI40eRearrangeNvm(Handle, kRearrangeToStructured);
  if (status) {
    NalDebugPrint(kFlatMask, "Flash rearrangement failed in transition to structured NVM.\n");
  } else if ((status = _NalI40ePreserveFieldsInTransitionToStructured(Handle, image, ImageBytes, Flags)) !=
             NAL_SUCCESS) {
    NalDebugPrint(kFlatMask, "Preservation faild in transition to structured NVM.\n");
  } else if ((status = _NalI40eWriteStructuredFlashImage(Handle, image, ImageBytes, Flags | kTransitionStructuredFlags,
                                                         ProgressCallback)) != NAL_SUCCESS) {
    NalDebugPrint(kFlatMask, "Structured to structured update failed during transition to structured NVM.\n");
  }
  NAL_FREE(image);
  return status;
}
