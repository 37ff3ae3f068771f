// Preparing a firmware-driven update (the package data and the component
// table handed to the firmware before the image is written) and the
// comparison of every NVM module of the device with an image.
#include "adapters/module7/ice_i.h"
#include "adapters/module7/ice_nvm.h"
#include "adapters/module7/ice_update.h"
#include "src/flash/nalflash.h"

namespace {

constexpr uint32_t kMinImageSize = 0x7FF000;
constexpr uint32_t kMaxImageSize = 0x1000000;
constexpr uint32_t kFlagSkipValidation = 0x20;
constexpr uint32_t kFlagSkipOrom = 0x4;
constexpr uint32_t kFlagSkipNetlist = 0x800;
constexpr uint32_t kFlagFirmwareDrivenFlow = 0x400000;
constexpr uint32_t kValidateAll = 0xFFFFFFFFu;
constexpr uint32_t kValidateIncludeOrom = 0x40;
constexpr uint32_t kLastModule = 26;
// The firmware takes one admin buffer per command.
constexpr uint32_t kMaxCommandData = 4096;

// Transfer flags of the component table: the first of several, one in the
// middle, the last, and the only one (first and last at once).
constexpr uint8_t kTransferStart = 1;
constexpr uint8_t kTransferMiddle = 2;
constexpr uint8_t kTransferEnd = 4;
constexpr uint8_t kTransferStartAndEnd = 5;

bool Skipped(uint32_t component, uint32_t flags) {
  return (component == 0 && (flags & kFlagSkipOrom)) || (component == 1 && (flags & kFlagSkipNetlist));
}

// Sends the package data and then each component that goes to the firmware;
// the firmware's two answer bytes per component go back into the package.
NAL_STATUS SendPackage(NAL_ADAPTER_HANDLE Handle, ice_hw *hw, NAL_ICE_UPDATE_PACKAGE *Package, uint32_t Flags) {
  uint32_t to_send = 0;
  for (uint32_t i = 0; i < NAL_ICE_UPDATE_COMPONENTS; i++)
    if (Package->Components[i].Selected && !Skipped(i, Flags)) to_send++;
  NAL_STATUS status = _NalIceAcquireToolsAq(Handle);
  if (status) return status;
  if (ice_nvm_set_pkg_data(hw, false, Package->PackageData, (uint16_t)Package->PackageDataSize, nullptr)) {
    NalDebugPrint(NAL_DEBUG_FLASH, "Command 0x070A failed!\n");
    _NalIceReleaseToolsAq(Handle);
    return NAL_AQ_COMMAND_FAILED;
  }
  uint32_t sent = 0;
  for (uint32_t i = 0; i < NAL_ICE_UPDATE_COMPONENTS && !status; i++) {
    NAL_ICE_UPDATE_COMPONENT *c = &Package->Components[i];
    if (!c->Selected || Skipped(i, Flags)) continue;
    uint8_t transfer = to_send == 1          ? kTransferStartAndEnd
                       : sent == 0           ? kTransferStart
                       : sent + 1 == to_send ? kTransferEnd
                                             : kTransferMiddle;
    if (ice_nvm_pass_component_tbl(hw, c->Data, c->Size, transfer, &Package->Response[i][0], &Package->Response[i][1],
                                   nullptr)) {
      NalDebugPrint(NAL_DEBUG_FLASH, "Command 0x070B failed!\n");
      status = NAL_AQ_COMMAND_FAILED;
    }
    sent++;
  }
  _NalIceReleaseToolsAq(Handle);
  return status;
}

// What the caller's package must hold before anything is sent; every size is
// bounded by what one admin command carries.
NAL_STATUS CheckPackage(const NAL_ICE_UPDATE_PACKAGE *Package, uint32_t PackageSize) {
  if (!Package || PackageSize < sizeof(NAL_ICE_UPDATE_PACKAGE)) {
    NalDebugPrint(NAL_DEBUG_FLASH, "Buffer is NULL.\n");
    return NAL_INVALID_PARAMETER;
  }
  if (!Package->PackageData || Package->PackageDataSize == 0 || Package->PackageDataSize > kMaxCommandData) {
    NalDebugPrint(NAL_DEBUG_FLASH, "Buffer PackageData is NULL.\n");
    return NAL_INVALID_PARAMETER;
  }
  bool any = false;
  for (uint32_t i = 0; i < NAL_ICE_UPDATE_COMPONENTS; i++) {
    const NAL_ICE_UPDATE_COMPONENT *c = &Package->Components[i];
    if (!c->Selected) continue;
    any = true;
    if (!c->Data || c->Size == 0 || c->Size > kMaxCommandData) {
      NalDebugPrint(NAL_DEBUG_FLASH, "Buffer is NULL or empty for 0x070B module: %d.\n", i);
      return NAL_INVALID_PARAMETER;
    }
  }
  if (!any) {
    NalDebugPrint(NAL_DEBUG_FLASH, "No modules for update, while there should be.\n");
    return NAL_INVALID_PARAMETER;
  }
  return NAL_SUCCESS;
}

void Report(NAL_PROGRESS_CALLBACK Progress, uint32_t done, uint32_t total) {
  if (Progress && total) Progress(100 * done / total);
}

}  // namespace

NAL_STATUS _NalIcePrepareUpdate(NAL_ADAPTER_HANDLE Handle, NAL_ICE_UPDATE_PACKAGE *Package, uint32_t PackageSize,
                                const uint8_t *Image, uint32_t ImageSize, uint8_t CheckImage, uint32_t Flags) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw) return NAL_INVALID_PARAMETER;
  const uint32_t mode = _NalIceGetFlashMode(Handle);
  if (mode == NAL_FLASH_MODE_BLANK || mode == NAL_FLASH_MODE_GLOBAL_BLANK) {
    NalDebugPrint(NAL_DEBUG_FLASH, "Blank mode detected - skipping preupdate image checks.\n");
    return NAL_SUCCESS;
  }
  NAL_STATUS result = NAL_SUCCESS;
  if (CheckImage) {
    if (!Image || ImageSize < kMinImageSize || ImageSize > kMaxImageSize) {
      NalDebugPrint(NAL_DEBUG_FLASH, "Incorrect image size.\n");
      return NAL_FLASH_BAD_IMAGE;
    }
    if (!(Flags & kFlagSkipValidation)) {
      const uint32_t checks = (Flags & kFlagSkipOrom) ? kValidateAll & ~kValidateIncludeOrom : kValidateAll;
      result = _NalIceValidateImageForUpdate(Handle, checks, Image, ImageSize);
      // The update goes on; the caller learns that the image did not pass.
      if (result) NalDebugPrint(NAL_DEBUG_FLASH, "Image check failed but update will be continued anyway.\n");
    }
  }
  NAL_STATUS status = _NalIceCheckAndPerformRollback(Handle, Flags);
  if (status) return status;
  bool took = false;
  status = _NalIceTakeNvmOwnership(Handle, 1, &took);
  if (status) return status;
  if (!(Flags & kFlagFirmwareDrivenFlow) || !hw->dev_caps.common_cap.cap80_bit0) {
    NalDebugPrint(NAL_DEBUG_FLASH, "Flags or caps indicated that uniform flow (pDCR153) should not be called.\n");
  } else {
    status = CheckPackage(Package, PackageSize);
    if (!status) status = SendPackage(Handle, hw, Package, Flags);
    if (status) result = status;
  }
  _NalIceGiveNvmBack(Handle, &took);
  return result;
}

NAL_STATUS _NalIceVerifyNvm(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t ImageSize, uint32_t *FailedModule,
                            uint32_t *CompareResult, NAL_PROGRESS_CALLBACK Progress) {
  if (!Image || ImageSize == 0) return NAL_INVALID_PARAMETER;
  uint32_t modules[kLastModule];
  uint32_t count = 0;
  for (uint32_t module = 1; module <= kLastModule; module++)
    if (_NalIceIsFlashModuleSupported(Handle, module)) modules[count++] = module;
  NAL_STATUS status = _NalIceAcquireToolsAq(Handle);
  if (status) return status;
  for (uint32_t i = 0; i < count && !status; i++) {
    uint32_t offset = 0;
    status = _NalGenericVerifyNvmModule(Handle, Image, ImageSize, modules[i], &offset, nullptr);
    if (status) {
      NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: module %d verification failed 0x%X\n", modules[i], status);
      if (FailedModule) *FailedModule = modules[i];
      if (CompareResult) *CompareResult = offset;
    }
    Report(Progress, i + 1, count);
  }
  _NalIceReleaseToolsAq(Handle);
  return status;
}
