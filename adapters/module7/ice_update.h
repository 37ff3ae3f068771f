// NVM module updates of the E810: erase, module writes, activation, the
// firmware reset after it, image validation and the update-state queries.
#pragma once

#include <stdint.h>

#include "src/adapter_i.h"

// The reset a written NVM module needs before it runs (ice_hw::reset_type_required).
constexpr uint32_t NAL_ICE_RESET_NONE = 0;
constexpr uint32_t NAL_ICE_RESET_POR = 1;
constexpr uint32_t NAL_ICE_RESET_PERST = 2;

// Pending-update flags, ORed into the caller's value.
constexpr uint32_t NAL_ICE_PENDING_NVM = 0x200000;
constexpr uint32_t NAL_ICE_PENDING_OROM = 0x80000;
constexpr uint32_t NAL_ICE_PENDING_NETLIST = 0x100000;

// Debug firmware lets module writes reach the flash only while bit 0 is set.
constexpr uint32_t NAL_ICE_DEBUG_FLASH_WRITE_REG = 0xB6138;

NAL_STATUS _NalIceEraseFlashModuleFpa(NAL_ADAPTER_HANDLE Handle, uint32_t Module);
NAL_STATUS _NalIceWriteFlashModule(NAL_ADAPTER_HANDLE Handle, uint32_t Module, const uint8_t *Image, uint32_t *Size,
                                   uint32_t Flags);
NAL_STATUS _NalIceUpdateFlashModuleEx(NAL_ADAPTER_HANDLE Handle, uint32_t Module, uint32_t Offset,
                                      const uint8_t *Buffer, uint32_t *Size, uint32_t Flags);
NAL_STATUS _NalIceUpdateFlashModule(NAL_ADAPTER_HANDLE Handle, uint32_t Module, uint32_t Offset, const uint8_t *Buffer,
                                    uint32_t Size);
NAL_STATUS _NalIceWriteSharedFlashImageEx(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t ImageSize,
                                          uint32_t Flags, NAL_PROGRESS_CALLBACK Progress);
NAL_STATUS _NalIceActivateNewFirmware(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIceWaitForResetCompletion(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIceValidateImageForUpdate(NAL_ADAPTER_HANDLE Handle, uint32_t Checks, const uint8_t *Image,
                                         uint32_t ImageSize);
NAL_STATUS _NalIceApplyUpdateWorkaround(NAL_ADAPTER_HANDLE Handle, uint8_t *Module, uint32_t Size);
bool _NalIceIsOptInSupported(NAL_ADAPTER_HANDLE Handle);
// Whether the firmware is the early one the update workaround is for.
bool _NalIceIsEarlyFirmware(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIceUpdateMinimalSecurityRevision(NAL_ADAPTER_HANDLE Handle, uint32_t Mask);
NAL_STATUS _NalIceIsPendingUpdate(NAL_ADAPTER_HANDLE Handle, uint32_t *Flags);
NAL_STATUS _NalIceCheckAndPerformRollback(NAL_ADAPTER_HANDLE Handle, uint32_t Flags);
NAL_STATUS _NalIceIsEomDone(NAL_ADAPTER_HANDLE Handle, uint8_t *Done);

// The package of a firmware-driven update (at least 72 bytes): up to three
// components (option ROM, netlist, NVM), the package data, and the
// firmware's two answer bytes per component (response, response code).
constexpr uint32_t NAL_ICE_UPDATE_COMPONENTS = 3;
struct NAL_ICE_UPDATE_COMPONENT {
  uint8_t *Data;
  uint16_t Size;
  uint8_t Selected;
  uint8_t Reserved[5];
};
struct NAL_ICE_UPDATE_PACKAGE {
  NAL_ICE_UPDATE_COMPONENT Components[NAL_ICE_UPDATE_COMPONENTS];
  uint8_t *PackageData;
  uint32_t PackageDataSize;
  uint8_t Response[NAL_ICE_UPDATE_COMPONENTS][2];
  uint8_t Reserved[6];
};
static_assert(sizeof(NAL_ICE_UPDATE_PACKAGE) == 72, "the update package is 72 bytes");

NAL_STATUS _NalIcePrepareUpdate(NAL_ADAPTER_HANDLE Handle, NAL_ICE_UPDATE_PACKAGE *Package, uint32_t PackageSize,
                                const uint8_t *Image, uint32_t ImageSize, uint8_t CheckImage, uint32_t Flags);
// Compares every supported module 1-26 of the device with the image; the
// first that differs ends it (*FailedModule, and the offset in the module
// in *CompareResult).
NAL_STATUS _NalIceVerifyNvm(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t ImageSize, uint32_t *FailedModule,
                            uint32_t *CompareResult, NAL_PROGRESS_CALLBACK Progress);

// Fills the slots of the flash updates and of the flash programming for the
// adapter's flash mode and init flags (run at the end of the slot set-up).
void _NalIceSetupFlashUpdateFunctions(NAL_ADAPTER_HANDLE Handle, uint32_t FlashMode, NAL_INIT_FLAGS Flags);
