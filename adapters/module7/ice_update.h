// NVM module updates of the E810: erase, module writes, activation, the
// firmware reset after it, image validation and the update-state queries.
#pragma once

#include <stdint.h>

#include "src/device_i.h"

// The reset a written NVM module needs before it runs (ice_hw::reset_type_required).
constexpr uint32_t NAL_ICE_RESET_NONE = 0;
constexpr uint32_t NAL_ICE_RESET_POR = 1;
constexpr uint32_t NAL_ICE_RESET_PERST = 2;

// Pending-update flags, ORed into the caller's value.
constexpr uint32_t NAL_ICE_PENDING_NVM = 0x80000;
constexpr uint32_t NAL_ICE_PENDING_OROM = 0x100000;
constexpr uint32_t NAL_ICE_PENDING_NETLIST = 0x200000;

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

// Fills the slots of the flash updates and of the flash programming for the
// adapter's flash mode and init flags (run at the end of the slot set-up).
void _NalIceSetupFlashUpdateFunctions(NAL_ADAPTER_HANDLE Handle, uint32_t FlashMode, NAL_INIT_FLAGS Flags);
