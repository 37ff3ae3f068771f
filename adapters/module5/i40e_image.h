// NAL module 5: the MAC addresses of the shadow RAM, and the image writers
// that carry a device's own fields into a new shadow-RAM image.
#pragma once

#include <stdint.h>

#include "adapters/module5/i40e_i.h"

// One NVM configuration element as the firmware's configuration commands
// carry it: its ID and its 16-bit value.
struct i40e_nvm_cfg_element {
  uint16_t id;
  uint16_t value;
};

// The slots of the image writers and MAC addresses (NVM access), and of the
// flash images, module updates and update flows (by flash mode).
void _NalI40eSetupImageFunctions(NAL_ADAPTER_HANDLE Handle, uint32_t FlashMode);
void _NalI40eSetupUpdateFunctions(NAL_ADAPTER_HANDLE Handle, uint32_t FlashMode);

// ---- MAC addresses: types 0 and 4 LAN, 1 SAN, 2 manageability, 3 port, 5 PCIe serial --
NAL_STATUS _NalI40eGetMacAddressOffset(NAL_ADAPTER_HANDLE Handle, uint32_t Type, uint32_t Index, uint32_t *Offset,
                                       uint32_t *SecondOffset, const uint16_t *Image, uint32_t ImageWords);
NAL_STATUS _NalI40eReadMacAddressByIndex(NAL_ADAPTER_HANDLE Handle, uint32_t Type, uint8_t *Mac, uint32_t Index);
NAL_STATUS _NalI40eWriteMacAddressByIndex(NAL_ADAPTER_HANDLE Handle, uint32_t Type, const uint8_t *Mac, uint32_t Index);
NAL_STATUS _NalI40eWritePortMacAddress(NAL_ADAPTER_HANDLE Handle, const uint8_t *Mac, uint32_t Index, uint16_t *Image,
                                       uint32_t ImageWords);
NAL_STATUS _NalI40eReadMacAddressFromEeprom(NAL_ADAPTER_HANDLE Handle, uint32_t Type, uint8_t *Mac);
NAL_STATUS _NalI40eWriteMacAddressToEeprom(NAL_ADAPTER_HANDLE Handle, uint32_t Type, const uint8_t *Mac);
NAL_STATUS _NalI40eReadMacAddressFromConfig(NAL_ADAPTER_HANDLE Handle, uint32_t Type, uint8_t *Mac, uint32_t Index);
NAL_STATUS _NalI40eWriteMacAddressToConfig(NAL_ADAPTER_HANDLE Handle, uint32_t Type, const uint8_t *Mac,
                                           uint32_t Index);
// The configuration element that holds word `Word` (0-2) of address `Index`
// of type 3 or 5.
uint16_t _NalI40eConfigElementId(uint32_t Type, uint32_t Index, uint32_t Word);
// Both directions of the configuration elements (three per address).
NAL_STATUS _NalI40eMacAddressConfig(NAL_ADAPTER_HANDLE Handle, uint32_t Type, uint8_t *Mac, uint32_t Index, bool Write);
NAL_STATUS _NalI40eGetPfPortNum(NAL_ADAPTER_HANDLE Handle, uint32_t Pf, uint32_t *Value, const uint16_t *Image,
                                uint32_t ImageWords);
NAL_STATUS _NalI40eFindPfaSection(NAL_ADAPTER_HANDLE Handle, uint16_t Id, uint16_t *Pfa, uint16_t Words,
                                  uint16_t **Section, uint16_t *Length);
NAL_STATUS _NalI40eWriteImmediateField(NAL_ADAPTER_HANDLE Handle, uint16_t Field, uint16_t Value, uint16_t *Image,
                                       uint32_t ImageWords);
NAL_STATUS _NalI40eWriteMacAddressToImmediateField(NAL_ADAPTER_HANDLE Handle, uint32_t Type, const uint8_t *Mac,
                                                   uint32_t Index, uint16_t *Image, uint32_t ImageWords);
NAL_STATUS _NalI40eGetImmediateFieldBase(NAL_ADAPTER_HANDLE Handle, uint32_t Type, uint16_t *Base);
bool _NalI40eIsEepromWordProtected(NAL_ADAPTER_HANDLE Handle, uint32_t Word);

// ---- Carrying the device's own fields into an image, and the image writers -----------
NAL_STATUS _NalI40eWriteMacAddressToImageByIndex(NAL_ADAPTER_HANDLE Handle, uint32_t Type, uint32_t Index,
                                                 uint16_t *Image, uint32_t ImageWords);
NAL_STATUS _NalI40eWriteMacAddressToImage(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageWords);
NAL_STATUS _NalI40eWritePointersToImage(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageWords);
NAL_STATUS _NalI40eWriteSharedShadowRamImage(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t ImageWords,
                                             uint8_t SkipMacs, uint8_t SkipPointers, uint16_t *OldImage);
NAL_STATUS _NalI40eWriteShadowRamImage(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t ImageWords,
                                       uint8_t KeepMacs, uint16_t *Unused);
NAL_STATUS _NalI40eWriteShadowRamImageToBuffer(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t ImageWords,
                                               uint8_t SkipMacs, uint16_t *Out, uint32_t OutWords);
NAL_STATUS _NalI40eWriteShadowRamImageKeepConfig(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t ImageWords);
NAL_STATUS _NalI40ePreserveFeatureConfig(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageWords);

// ---- Blank NVM: MAC addresses and immediate fields in the flash ------------------------
bool _NalI40eBlankFlashIsSectionInShadowRam(NAL_ADAPTER_HANDLE Handle, uint16_t Pointer, uint32_t *SectorCount);
NAL_STATUS _NalI40eBlankFlashWriteImmediateField(NAL_ADAPTER_HANDLE Handle, uint16_t Field, uint16_t Value);
NAL_STATUS _NalI40eBlankFlashWriteMacAddressByIndex(NAL_ADAPTER_HANDLE Handle, uint32_t Type, const uint8_t *Mac,
                                                    uint32_t Index);

// ---- Flash images and regions (debug and blank flash modes) ---------------------------
NAL_STATUS _NalI40eMemWriteFlash8(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t Value);
NAL_STATUS _NalI40eMemWriteFlash16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t Value);
NAL_STATUS _NalI40eMemWriteFlash32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Value);
NAL_STATUS _NalI40eEraseFlashImage(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalI40eReadFlashImage(NAL_ADAPTER_HANDLE Handle, uint32_t *Buffer, uint32_t *Size,
                                  NAL_PROGRESS_CALLBACK Progress);
NAL_STATUS _NalI40eEraseFlashRegion(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Size);
NAL_STATUS _NalI40eWriteFlashRegionEx(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t Size, uint32_t Offset,
                                      uint32_t Flags, NAL_PROGRESS_CALLBACK Progress);
NAL_STATUS _NalI40eWriteFlashRegion(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t Size, uint32_t Offset,
                                    NAL_PROGRESS_CALLBACK Progress);

// ---- Image validation and update flows ----------------------------------------------
bool _NalI40eIsTransitionFwLoaded(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalI40eGetUpdateType(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t ImageBytes, uint32_t *Type);
bool _NalI40eIsAdaptiveNvmEnabled(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t ImageWords);
bool _NalI40eIsOptInSupported(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalI40eGetMinimalSecurityRevision(NAL_ADAPTER_HANDLE Handle, uint32_t Module, uint32_t *Revision);
NAL_STATUS _NalI40eUpdateMinimalSecurityRevision(NAL_ADAPTER_HANDLE Handle, uint32_t ModuleMask);
NAL_STATUS _NalI40eOemPostUpdate(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalI40eValidateImageForUpdate(NAL_ADAPTER_HANDLE Handle, uint32_t Flags, const uint8_t *Image,
                                          uint32_t ImageBytes);
NAL_STATUS _NalI40eWriteStructuredFlashImage(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t ImageBytes,
                                             uint32_t Flags, NAL_PROGRESS_CALLBACK Progress);
NAL_STATUS _NalI40eWriteSharedFlashImageEx(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t ImageBytes,
                                           uint32_t Flags, NAL_PROGRESS_CALLBACK Progress);
NAL_STATUS _NalI40eVerifyNvm(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t ImageBytes,
                             uint32_t *FailedModule, uint32_t *Detail, NAL_PROGRESS_CALLBACK Progress);
// The firmware reorders the flash's modules (flags 0x20 or 0x40): up to three
// attempts, each waiting for the firmware's completion.
NAL_STATUS _NalI40eRearrangeNvm(NAL_ADAPTER_HANDLE Handle, uint8_t Mode);
// The device's MAC addresses carried into the shadow-RAM bank of a combo
// image.
NAL_STATUS _NalI40eCarryMacAddressesIntoComboImage(NAL_ADAPTER_HANDLE Handle, uint8_t *Image, uint32_t ImageBytes);
// Flat layouts: the NVM bank module rewritten whole when bit 5 of the
// control word asks for the switch; the flat update module by module; the
// transitions between the structured and the flat layouts.
NAL_STATUS _NalI40eSwitchNvmBank(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalI40eWriteFlatFlashImage(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t ImageBytes,
                                       uint32_t Flags, NAL_PROGRESS_CALLBACK Progress);
NAL_STATUS _NalI40ePreserveFieldsInTransitionToStructured(NAL_ADAPTER_HANDLE Handle, uint8_t *Image,
                                                          uint32_t ImageBytes, uint32_t Flags);
// The device's own fields carried into the PFA of a device just rearranged
// to the flat layout, which is then written and committed.
NAL_STATUS _NalI40ePreserveFieldsInTransitionToFlat(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image,
                                                    uint32_t ImageBytes);
NAL_STATUS _NalI40eTransitionToFlatNvm(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t ImageBytes,
                                       uint32_t Flags, NAL_PROGRESS_CALLBACK Progress);
NAL_STATUS _NalI40eTransitionToStructuredNvm(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t ImageBytes,
                                             uint32_t Flags, NAL_PROGRESS_CALLBACK Progress);
// The whole flash programmed byte by byte (debug and blank flash modes).
NAL_STATUS _NalI40eWriteFlashImageEx(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t ImageBytes,
                                     uint32_t Flags, NAL_PROGRESS_CALLBACK Progress);
NAL_STATUS _NalI40eWriteFlashImage(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t ImageBytes,
                                   NAL_PROGRESS_CALLBACK Progress);
