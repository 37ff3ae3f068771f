// Which flash-update and flash-programming operations an adapter's slots
// carry, by flash mode: the firmware's module updates while it runs the
// flash, the flash controller when the flash is blank or the firmware is in
// debug mode.
#include "adapters/module7/ice_flash_bitbang.h"
#include "adapters/module7/ice_flash_ctrl.h"
#include "adapters/module7/ice_i.h"
#include "adapters/module7/ice_update.h"
#include "src/flash/nalflash.h"

void _NalIceSetupFlashUpdateFunctions(NAL_ADAPTER_HANDLE Handle, uint32_t FlashMode, NAL_INIT_FLAGS Flags) {
  NAL_ADAPTER_FUNCTIONS *f = &_NalHandleToStructurePointer(Handle)->Functions;
  f->NalValidateImageForUpdate = _NalIceValidateImageForUpdate;
  f->NalIsOptInSupported = _NalIceIsOptInSupported;
  f->NalUpdateMinimalSecurityRevision = NalGenericSlot(_NalIceUpdateMinimalSecurityRevision);
  f->NalActivateNewFirmware = NalGenericSlot(_NalIceActivateNewFirmware);
  f->NalIsPendingUpdate = NalGenericSlot(_NalIceIsPendingUpdate);
  f->NalIsEomDone = NalGenericSlot(_NalIceIsEomDone);
  f->NalPrepareUpdate = NalGenericSlot(_NalIcePrepareUpdate);

  const bool through_controller = FlashMode == NAL_FLASH_MODE_BLANK || FlashMode == NAL_FLASH_MODE_DEBUG;
  if ((Flags & NAL_INIT_FLAG_NVM) && FlashMode == NAL_FLASH_MODE_BLANK) {
    // No firmware serves a blank flash: the checksum and the MAC addresses
    // go to the flash through its controller, and the flash is the only copy
    // there is to read back.
    f->NalUpdateEepromChecksum = _NalIceSpiUpdateChecksum;
    f->NalReadCommittedEepromBuffer16 = _NalIceSpiReadCommittedShadowRam;
    f->NalWriteMacAddressByIndex = _NalIceSpiWriteMacAddressByIndex;
    f->NalWriteSharedFlashImageEx = _NalIceSpiWriteFlashImageEx;
  }

  if (!(Flags & NAL_INIT_FLAG_FLASH)) return;
  if (FlashMode == NAL_FLASH_MODE_GLOBAL_BLANK) {
    _NalIceSetupBitBangWire(Handle);
    f->NalEraseFlashImage = _NalIceBitBangEraseFlashImage;
    f->NalWriteFlashImage = _NalIceBitBangWriteFlashImage;
    f->NalWriteSharedFlashImageEx = _NalIceBitBangWriteSharedFlashImageEx;
    f->NalReadFlashImage = NalGenericSlot(_NalIceBitBangReadFlashImage);
    f->NalVerifyFlash = NalGenericSlot(_NalIceBitBangVerifyFlash);
  }
  if (through_controller) {
    f->NalGetFlashSize = _NalIceSpiGetFlashSize;
    f->NalEraseFlashImage = _NalIceSpiEraseFlashImage;
    f->NalWriteFlashImage = _NalIceSpiWriteFlashImage;
    f->NalWriteFlashImageEx = NalGenericSlot(_NalIceSpiWriteFlashImageEx);
  }
  if (FlashMode == NAL_FLASH_MODE_NORMAL || FlashMode == NAL_FLASH_MODE_DEBUG) {
    f->NalUpdateFlashModule = _NalIceUpdateFlashModule;
    f->NalUpdateFlashModuleEx = NalGenericSlot(_NalIceUpdateFlashModuleEx);
    f->NalWriteSharedFlashImageEx = _NalIceWriteSharedFlashImageEx;
    f->NalVerifyNvm = NalGenericSlot(_NalIceVerifyNvm);
    f->NalVerifyNvmModule = NalGenericSlot(_NalGenericVerifyNvmModule);
  }
}
