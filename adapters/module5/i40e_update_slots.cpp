// Which image, MAC-address, flash-image and update operations an X710's slots
// carry: the firmware's module updates while it runs the flash, the flash
// controller when the flash is blank or the firmware is in debug mode.
#include "adapters/module5/i40e_i.h"
#include "adapters/module5/i40e_image.h"
#include "src/flash/nalflash.h"

namespace {

// Returns a pointer into the adapter structure itself, so assignments through it take effect on
// the adapter at once.
NAL_ADAPTER_FUNCTIONS *Slots(NAL_ADAPTER_HANDLE Handle) { return &_NalHandleToStructurePointer(Handle)->Functions; }

}  // namespace

// Fills the image and MAC address slots. Only the write of a MAC address by index depends on
// FlashMode; the others are the same in every mode.
void _NalI40eSetupImageFunctions(NAL_ADAPTER_HANDLE Handle, uint32_t FlashMode) {
  NAL_ADAPTER_FUNCTIONS *f = Slots(Handle);
  f->NalIsEepromWordProtected = NalGenericSlot(_NalI40eIsEepromWordProtected);
  f->NalReadMacAddressFromEeprom = _NalI40eReadMacAddressFromEeprom;
  f->NalWriteMacAddressToEeprom = _NalI40eWriteMacAddressToEeprom;
  f->NalReadMacAddressByIndex = _NalI40eReadMacAddressByIndex;
  f->NalWriteMacAddressByIndex =
      FlashMode == NAL_FLASH_MODE_BLANK ? _NalI40eBlankFlashWriteMacAddressByIndex : _NalI40eWriteMacAddressByIndex;
  f->NalWriteEepromImage = _NalI40eWriteShadowRamImage;
  f->NalWriteSharedEepromImage = _NalI40eWriteSharedShadowRamImage;
  f->NalWriteEepromImageToBuffer = NalGenericSlot(_NalI40eWriteShadowRamImageToBuffer);
  f->NalWriteEepromImageKeepConfig = NalGenericSlot(_NalI40eWriteShadowRamImageKeepConfig);
}

// Installs the slots in layers: first those for any adapter, then those needing flash
// initialization, then the controller group and the firmware group. The groups overlap in debug
// mode, where the later assignment wins, so their order matters.
void _NalI40eSetupUpdateFunctions(NAL_ADAPTER_HANDLE Handle, uint32_t FlashMode) {
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  NAL_ADAPTER_FUNCTIONS *f = Slots(Handle);
  f->NalValidateImageForUpdate = _NalI40eValidateImageForUpdate;
  // Any nonzero initialization flag is enough here, unlike the next test, which asks for the flash
  // flag in particular.
  if (adapter->InitFlags) f->NalOemPostUpdate = _NalI40eOemPostUpdate;
  // Without flash initialization the remaining slots keep whatever they held before the call.
  if (!(adapter->InitFlags & NAL_INIT_FLAG_FLASH)) return;
  f->NalReadFlashImage = NalGenericSlot(_NalI40eReadFlashImage);
  f->NalVerifyFlash = NalGenericSlot(_NalGenericVerifyFlash);
  f->NalIsOptInSupported = _NalI40eIsOptInSupported;
  f->NalUpdateMinimalSecurityRevision = NalGenericSlot(_NalI40eUpdateMinimalSecurityRevision);
  const bool controller = FlashMode == NAL_FLASH_MODE_DEBUG || FlashMode == NAL_FLASH_MODE_BLANK;
  // An X722 never gets the controller group. In debug mode it still receives the firmware group
  // below, while in blank mode it receives neither.
  if (controller && adapter->MacType != NAL_MAC_TYPE_I40E_X722) {
    f->NalEraseFlashImage = _NalI40eEraseFlashImage;
    f->NalWriteFlashImage = _NalI40eWriteFlashImage;
    f->NalWriteFlashImageEx = NalGenericSlot(_NalI40eWriteFlashImageEx);
    f->NalWriteSharedFlashImageEx = _NalI40eWriteFlashImageEx;
    // Direct memory writes need a mapped flash address and are limited to blank mode; in debug
    // mode these three slots are left as they were.
    if (adapter->FlashInfo.MappedAddress && FlashMode == NAL_FLASH_MODE_BLANK) {
      f->NalWriteFlash32 = _NalI40eMemWriteFlash32;
      f->NalWriteFlash16 = _NalI40eMemWriteFlash16;
      f->NalWriteFlash8 = _NalI40eMemWriteFlash8;
    }
    f->NalEraseFlashRegion = _NalI40eEraseFlashRegion;
    f->NalWriteFlashRegion = _NalI40eWriteFlashRegion;
    f->NalWriteFlashRegionEx = _NalI40eWriteFlashRegionEx;
  }
  // Runs for debug mode as well as normal operation. In debug mode NalWriteSharedFlashImageEx, set
  // above to the controller version, is replaced here by the shared one; in blank mode the
  // controller version stays.
  if (FlashMode != NAL_FLASH_MODE_BLANK) {
    f->NalUpdateFlashModule = _NalI40eUpdateFlashModule;
    f->NalUpdateFlashModuleEx = NalGenericSlot(_NalI40eUpdateFlashModuleEx);
    f->NalWriteSharedFlashImageEx = _NalI40eWriteSharedFlashImageEx;
    f->NalVerifyNvm = NalGenericSlot(_NalI40eVerifyNvm);
    f->NalVerifyNvmModule = NalGenericSlot(_NalGenericVerifyNvmModule);
  }
}
