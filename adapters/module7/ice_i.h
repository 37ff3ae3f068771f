// NAL module 7, the E810 family: the operations the module installs in an
// adapter's slots and the helpers they share.
#pragma once

#include <stdint.h>

#include "adapters/module7/ice_type.h"
#include "src/adapter_i.h"
#include "src/nalshadowram.h"

constexpr NAL_MODULE_ID NAL_ICE_MODULE_NUMBER = 7;
constexpr NAL_MAC_TYPE NAL_MAC_TYPE_ICE_E810_A = 0x70001;  // hardware MAC types 1 and 3
constexpr NAL_MAC_TYPE NAL_MAC_TYPE_ICE_E810 = 0x70002;    // hardware MAC type 2

// The ice_hw block of an adapter (NULL for an invalid handle or no block).
ice_hw *_NalIceGetHw(NAL_ADAPTER_HANDLE Handle);

// ---- Initialisation, release and slots ----------------------------------------------
NAL_STATUS _NalIceInitializeAdapter(NAL_DEVICE_LOCATION *Location, NAL_DEVICE *Device, NAL_ADAPTER_HANDLE *Handle,
                                    NAL_INIT_FLAGS InitFlags);
NAL_STATUS _NalIceSetupFunctionMappings(NAL_ADAPTER_HANDLE Handle, NAL_INIT_FLAGS InitFlags);
NAL_STATUS _NalIceReleaseAdapter(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIceGetMemoryAddress(NAL_ADAPTER_HANDLE Handle, const NAL_DEVICE *Device, uint64_t *MappedAddress,
                                   uint64_t *PhysicalAddress);
bool _NalIceSetNalMacType(NAL_ADAPTER_HANDLE Handle);
NAL_MAC_TYPE _NalIceGetNalMacType(const NAL_DEVICE_IDS *Ids);
uint32_t _NalIceGetModuleNumber(NAL_ADAPTER_HANDLE Handle);
void _NalIceSetInternalFlags(NAL_ADAPTER_HANDLE Handle);

// ---- Start, stop, reset and transmit/receive set-up ------------------------------------
NAL_STATUS _NalIceStartAdapter(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIceStopAdapter(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIceResetAdapter(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIceResetAdapterEx(NAL_ADAPTER_HANDLE Handle, uint32_t ResetType);
NAL_STATUS _NalIceInitializeAdapterTxRx(NAL_ADAPTER_HANDLE Handle);
void _NalIceFreeTxRxRecords(ice_hw *hw);
// Descriptor rings, transmit and receive (with init flag bit 31).
NAL_STATUS _NalIceAllocateTransmitResources(NAL_ADAPTER_HANDLE Handle, uint32_t DescriptorCount, uint64_t Argument);
NAL_STATUS _NalIceAllocateReceiveResources(NAL_ADAPTER_HANDLE Handle, uint32_t DescriptorCount, uint64_t Argument);
NAL_STATUS _NalIceFreeTransmitResources(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIceFreeReceiveResources(NAL_ADAPTER_HANDLE Handle);
// The default VSI with the PF's transmit queues on traffic class 0.
NAL_STATUS _NalIceSetupDefaultVsi(NAL_ADAPTER_HANDLE Handle);
// Gives the allocated rings to the device: transmit queues through the
// firmware, receive queues through their contexts.
NAL_STATUS _NalIceSetupRings(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIceCleanupVsi(NAL_ADAPTER_HANDLE Handle);
// Frees whatever ring memory is left, without telling the device.
void _NalIceFreeRings(ice_hw *hw);
NAL_STATUS _NalIceTransmitData(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, void *Buffer, uint32_t Size,
                               void *DescriptorOptions);
NAL_STATUS _NalIceTransmitDataAndConfirm(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, void *Buffer, uint32_t Size,
                                         uint32_t Timeout, uint64_t Argument);
NAL_STATUS _NalIceGetTransmitResourceCount(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, uint32_t *Count);
NAL_STATUS _NalIceReceiveData(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, void *Buffer, uint32_t *Size,
                              uint64_t Argument);
NAL_STATUS _NalIceGetReceiveResourceCount(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, uint32_t *Count);
uint32_t _NalIceGetTxQueueCount(NAL_ADAPTER_HANDLE Handle);
uint32_t _NalIceGetRxQueueCount(NAL_ADAPTER_HANDLE Handle);
uint32_t _NalIceGetCurrentTxQueue(NAL_ADAPTER_HANDLE Handle);
uint32_t _NalIceGetCurrentRxQueue(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIceSetCurrentTxQueue(NAL_ADAPTER_HANDLE Handle, uint32_t Queue);
NAL_STATUS _NalIceSetCurrentRxQueue(NAL_ADAPTER_HANDLE Handle, uint32_t Queue);
bool _NalIceIsQueueEnabled(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, bool Transmit);
NAL_STATUS _NalIceSetPromiscuousMode(NAL_ADAPTER_HANDLE Handle, uint32_t Flags);
bool _NalIceSetLoopbackMode(NAL_ADAPTER_HANDLE Handle, uint32_t Mode);
NAL_STATUS _NalIceSetMacLoopback(NAL_ADAPTER_HANDLE Handle, bool Enable);

// ---- Link, PHY registers, I2C and the external PHY -------------------------------------
// Media types the module reports.
constexpr uint32_t NAL_ICE_MEDIA_COPPER = 0;
constexpr uint32_t NAL_ICE_MEDIA_FIBER = 1;
constexpr uint32_t NAL_ICE_MEDIA_DIRECT_ATTACH = 6;
constexpr uint32_t NAL_ICE_MEDIA_BACKPLANE = 7;
constexpr uint32_t NAL_ICE_MEDIA_NONE = 0xFFFF;

// The port record of the adapter's function (NULL before the ports exist).
ice_port_info *_NalIceGetPortInfo(ice_hw *hw);
bool _NalIceGetLinkStatus(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIceGetLinkState(NAL_ADAPTER_HANDLE Handle, void *LinkState);
bool _NalIceHasLinkStatusChanged(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIceGetLinkSettings(NAL_ADAPTER_HANDLE Handle, NAL_LINK_SETTINGS *LinkSettings);
NAL_STATUS _NalIceGetLinkCapabilities(NAL_ADAPTER_HANDLE Handle, void *Capabilities);
NAL_STATUS _NalIceResetLink(NAL_ADAPTER_HANDLE Handle, uint64_t Settings, uint64_t StateOut);
NAL_STATUS _NalIceGetLenientMode(NAL_ADAPTER_HANDLE Handle, bool *Lenient);
NAL_STATUS _NalIceConfigureLenientPhyTypes(NAL_ADAPTER_HANDLE Handle, const NAL_LINK_SETTINGS *Settings, uint64_t *Low,
                                           uint64_t *High, const uint8_t *MediaCaps);
NAL_STATUS _NalIceGetFecCapabilities(NAL_ADAPTER_HANDLE Handle, uint32_t *Capabilities);
NAL_STATUS _NalIceGetFecMode(NAL_ADAPTER_HANDLE Handle, uint32_t *Mode);
NAL_STATUS _NalIceSetFecMode(NAL_ADAPTER_HANDLE Handle, uint32_t Mode);
uint32_t _NalIceGetMediaType(NAL_ADAPTER_HANDLE Handle);
uint32_t _NalIceGetSfpType(NAL_ADAPTER_HANDLE Handle);
// The link-mode code and name of a current PHY type (*Name NULL: none).
uint32_t _NalIceLinkModeOf(uint64_t Low, uint64_t High, const char **Name);
uint32_t _NalIceGetLinkMode(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIceAcquirePhyInterface(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIceReleasePhyInterface(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIceReadPhyRegister16Ex(NAL_ADAPTER_HANDLE Handle, uint32_t Device, uint32_t Register, uint16_t *Value);
NAL_STATUS _NalIceWritePhyRegister16Ex(NAL_ADAPTER_HANDLE Handle, uint32_t Device, uint32_t Register, uint16_t Value);
NAL_STATUS _NalIceReadPhyRegister16(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint16_t *Value);
NAL_STATUS _NalIceWritePhyRegister16(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint16_t Value);
NAL_STATUS _NalIceGetPhyId(NAL_ADAPTER_HANDLE Handle, uint32_t *PhyId);
NAL_STATUS _NalIceReadI2CByte(NAL_ADAPTER_HANDLE Handle, uint8_t Device, uint8_t Register, uint8_t *Value);
NAL_STATUS _NalIceWriteI2CByte(NAL_ADAPTER_HANDLE Handle, uint8_t Device, uint8_t Register, uint8_t Value);
NAL_STATUS _NalIceReadI2CEeprom8(NAL_ADAPTER_HANDLE Handle, uint8_t Address, uint8_t *Value);
NAL_STATUS _NalIceWriteI2CEeprom8(NAL_ADAPTER_HANDLE Handle, uint8_t Address, uint8_t Value);
NAL_STATUS _NalIceGetTopologyHandle(NAL_ADAPTER_HANDLE Handle, uint8_t NodeType, uint8_t Index, uint8_t PortNumber,
                                    bool IdEeprom, uint8_t *NodePartNumber);
NAL_STATUS _NalIceDiscoverPhyHandle(NAL_ADAPTER_HANDLE Handle, uint8_t Wanted, uint8_t NodeType, bool IdEeprom);
bool _NalIceDetectIdEeprom(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIceWritePhyIdNvmImage(NAL_ADAPTER_HANDLE Handle, const uint8_t *Buffer, uint32_t Size,
                                     NAL_PROGRESS_CALLBACK Progress);
NAL_STATUS _NalIceReadPhyIdNvmImage(NAL_ADAPTER_HANDLE Handle, uint8_t *Buffer, uint32_t Size,
                                    NAL_PROGRESS_CALLBACK Progress);
// The PHY's flash is arbitrated through the NVM resource, asked on the Tools
// queue, with the PHY interface taken from the firmware's link management;
// all three are held on success, none on a failure (InterfaceFailure, if
// any, is logged when the interface is refused).
NAL_STATUS _NalIceTakePhyFlashAccess(NAL_ADAPTER_HANDLE Handle, const char *InterfaceFailure);
NAL_STATUS _NalIceAcquirePhyFlashOwnership(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIceReleasePhyFlashOwnership(NAL_ADAPTER_HANDLE Handle);
// The external PHY's own store: the Coppervale PHY's flash and the Parkvale
// PHY's EEPROM behind its UVL bridge (ice_i_phystore.cpp).
NAL_STATUS _NalIceDiscoverPhyNvmHandle(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIceUvlPrepareEepromAccess(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIceUvlReleaseEepromAccess(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIceUvlResetPhyEx(NAL_ADAPTER_HANDLE Handle, uint32_t Kind);
NAL_STATUS _NalIceUvlGetFirmwareVersionEx(NAL_ADAPTER_HANDLE Handle, uint32_t Component, uint32_t *Versions);
NAL_STATUS _NalIceUvlGetFirmwareVersionString(NAL_ADAPTER_HANDLE Handle, uint32_t Component, char *Text,
                                              uint32_t TextSize);
// The slots of the external PHY the link topology named (node part number
// '2' Coppervale, '1' Parkvale); none without one.
void _NalIceSetupExternalPhyFunctions(NAL_ADAPTER_HANDLE Handle);
// Initialisation's search of the external PHY's store, after the slots are
// set up for the PHY found; its result does not change the opening's.
void _NalIceDiscoverExternalPhyStore(NAL_ADAPTER_HANDLE Handle);

// ---- Tools queue, NVM ownership, admin and control queues -----------------------------
bool _NalIceIsToolsQInCsrs(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIceAcquireToolsAq(NAL_ADAPTER_HANDLE Handle);
// The same, and a refusal said in the log under Mask.
NAL_STATUS _NalIceAcquireToolsAqLogged(NAL_ADAPTER_HANDLE Handle, NAL_DEBUG_MASK Mask);
NAL_STATUS _NalIceReleaseToolsAq(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIceAcquireFlashOwnership(NAL_ADAPTER_HANDLE Handle, uint8_t Write);
NAL_STATUS _NalIceReleaseFlashOwnership(NAL_ADAPTER_HANDLE Handle);
// Whether another agent has the Tools send ring enabled on memory that is not
// this adapter's.
bool _NalIceIsToolsQueueForeign(ice_hw *hw);

// The NVM resource, taken for reading or writing unless this adapter holds it
// already (*Took says whether it was taken here), and given back only when
// it was taken here.
NAL_STATUS _NalIceTakeNvmOwnership(NAL_ADAPTER_HANDLE Handle, uint8_t Write, bool *Took);
void _NalIceGiveNvmBack(NAL_ADAPTER_HANDLE Handle, bool *Took);

// The NVM access frame around one NVM operation: the Tools queue, then the
// NVM resource unless the caller already holds it.
struct NAL_ICE_NVM_FRAME {
  bool TookOwnership;
};
NAL_STATUS _NalIceEnterNvmFrame(NAL_ADAPTER_HANDLE Handle, uint8_t Write, NAL_ICE_NVM_FRAME *Frame);
void _NalIceLeaveNvmFrame(NAL_ADAPTER_HANDLE Handle, NAL_ICE_NVM_FRAME *Frame);

// An NVM read the firmware answered busy (it serves another agent's NVM work
// for a moment) is asked again: ten attempts in all, 10 ms apart. Any other
// refusal ends the attempts. Both Tools-queue transports keep the firmware's
// last answer in the same place. `read()` is one attempt, zero its success;
// the last attempt's answer is the result.
bool _NalIceWaitAfterBusyRead(ice_hw *hw, uint32_t Attempt);
template <typename Read>
auto _NalIceReadRetryingBusy(ice_hw *hw, Read read) -> decltype(read()) {
  for (uint32_t attempt = 1;; attempt++) {
    const auto result = read();
    if (!result || !_NalIceWaitAfterBusyRead(hw, attempt)) return result;
  }
}

NAL_STATUS _NalIceInitializeAdminQ(NAL_ADAPTER_HANDLE Handle, uint32_t RingLength);
NAL_STATUS _NalIceShutdownAdminQ(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIceSendAdminQCmd(NAL_ADAPTER_HANDLE Handle, void *Descriptor, uint32_t DescriptorSize, void *Data,
                                uint32_t DataSize, uint8_t WithCookie);
NAL_STATUS _NalIceCleanAdminQ(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIceReceiveAdminQCmd(NAL_ADAPTER_HANDLE Handle, void *Descriptor, uint32_t DescriptorSize, void *Data,
                                   uint32_t DataSize, uint32_t *Pending);
NAL_STATUS _NalIceInitializeControlQ(NAL_ADAPTER_HANDLE Handle, uint32_t Kind, uint32_t RingLength);
NAL_STATUS _NalIceShutdownControlQ(NAL_ADAPTER_HANDLE Handle, uint32_t Kind);
NAL_STATUS _NalIceSendControlQCmd(NAL_ADAPTER_HANDLE Handle, uint32_t Kind, void *Descriptor, uint32_t DescriptorSize,
                                  void *Data, uint32_t DataSize, uint8_t WithCookie);
NAL_STATUS _NalIceCleanControlQ(NAL_ADAPTER_HANDLE Handle, uint32_t Kind);
NAL_STATUS _NalIceReceiveControlQCmd(NAL_ADAPTER_HANDLE Handle, uint32_t Kind, void *Descriptor,
                                     uint32_t DescriptorSize, void *Data, uint32_t DataSize, uint32_t *Pending);
bool _NalIceIsControlQSupported(NAL_ADAPTER_HANDLE Handle, uint32_t Kind);

// ---- Shadow RAM ------------------------------------------------------------------------
NAL_STATUS _NalIceGetShadowRamSize(NAL_ADAPTER_HANDLE Handle, uint32_t *Size);
NAL_STATUS _NalIceReadShadowRam16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Value);
NAL_STATUS _NalIceReadShadowRamBuffer16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Count, uint16_t *Buffer);
// The words as the flash keeps them across a power cycle: the valid bank's
// copy, read through the firmware as the commit's proof reads it.
NAL_STATUS _NalIceReadCommittedShadowRam(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Count, uint16_t *Buffer);
NAL_STATUS _NalIceWriteShadowRam16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t Value);
NAL_STATUS _NalIceCalculateShadowRamSwChecksum(NAL_ADAPTER_HANDLE Handle, uint16_t *Checksum);
NAL_STATUS _NalIceVerifyShadowRamSwChecksum(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIceUpdateShadowRamSwChecksum(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIceWriteActivate(NAL_ADAPTER_HANDLE Handle, uint32_t ActivationMask);
NAL_STATUS _NalIceDumpShadowRam(NAL_ADAPTER_HANDLE Handle);
// The command flags byte of the write-activate command for an activation mask.
uint8_t _NalIceGetActivationFlags(uint32_t ActivationMask);
NAL_STATUS _NalIceWriteSharedShadowRamImage(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t WordCount,
                                            uint8_t WriteAsIs, uint8_t Ignored, uint16_t *CompareImage);
NAL_STATUS _NalIceWriteEepromImage(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t WordCount,
                                   uint8_t WriteAsIs, uint16_t *CompareImage);
NAL_STATUS _NalIceReadETrackId(NAL_ADAPTER_HANDLE Handle, uint32_t *ETrackId);
NAL_STATUS _NalIceWriteETrackId(NAL_ADAPTER_HANDLE Handle, uint32_t ETrackId);
NAL_STATUS _NalIceReadPartNumberString(NAL_ADAPTER_HANDLE Handle, char *Buffer, uint32_t *Size);
NAL_STATUS _NalIceGetNvmVersionString(NAL_ADAPTER_HANDLE Handle, char *Text);
NAL_STATUS _NalIceGetFlashNvmVersionString(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t ImageWords,
                                           char *Text);
NAL_STATUS _NalIceGetNetlistVersionString(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t ImageSize,
                                          char *Text);
bool _NalIceIsEepromWordProtected(NAL_ADAPTER_HANDLE Handle, uint32_t Offset);
NAL_STATUS _NalIceSaveFactorySettings(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIceWaitForNvmUpdateCompletion(NAL_ADAPTER_HANDLE Handle, uint16_t ModuleId, uint32_t ByteOffset,
                                             uint16_t ByteLength, uint8_t *ResetRequired);
NAL_STATUS _NalIceWaitForEventCompletion(NAL_ADAPTER_HANDLE Handle, uint16_t Opcode);

// ---- MAC addresses and the preserved-field area ----------------------------------------
NAL_STATUS _NalIceReadSrWordEx(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Value, const uint16_t *Image,
                               uint32_t ImageWords);
NAL_STATUS _NalIceFindPfaSubmoduleOffsetInBuffer(NAL_ADAPTER_HANDLE Handle, uint16_t TlvId, const uint16_t *Pfa,
                                                 uint16_t PfaWords, uint32_t *DataIndex);
NAL_STATUS _NalIceGetPfaSubmoduleOffset(NAL_ADAPTER_HANDLE Handle, uint16_t TlvId, const uint16_t *Image,
                                        uint32_t ImageWords, uint32_t *Offset);
NAL_STATUS _NalIceGetPfaSubmoduleSize(NAL_ADAPTER_HANDLE Handle, uint16_t TlvId, const uint16_t *Image,
                                      uint32_t ImageWords, uint32_t *Length);
NAL_STATUS _NalIceReadPfa(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t ImageWords, uint32_t *PfaWords,
                          uint16_t *Pfa);
NAL_STATUS _NalIceGetPfaTlvIds(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t ImageWords, uint32_t *Count,
                               uint16_t *Ids);
NAL_STATUS _NalIceFindPfaSubmoduleInBuffer(NAL_ADAPTER_HANDLE Handle, uint16_t TlvId, const uint16_t *Pfa,
                                           uint32_t PfaWords, const uint16_t **Data, uint16_t *Length);
NAL_STATUS _NalIceGetMacAddressOffset(NAL_ADAPTER_HANDLE Handle, uint32_t Type, uint32_t Index, uint32_t *Offset,
                                      uint32_t *LastWordOffset, const uint16_t *Image, uint32_t ImageWords);
NAL_STATUS _NalIceReadMacAddressByIndex(NAL_ADAPTER_HANDLE Handle, uint32_t Type, uint8_t *MacAddress, uint32_t Index);
NAL_STATUS _NalIceWriteMacAddressByIndex(NAL_ADAPTER_HANDLE Handle, uint32_t Type, const uint8_t *MacAddress,
                                         uint32_t Index);
NAL_STATUS _NalIceReadMacAddressFromEeprom(NAL_ADAPTER_HANDLE Handle, uint32_t Type, uint8_t *MacAddress);
NAL_STATUS _NalIceWriteMacAddressToEeprom(NAL_ADAPTER_HANDLE Handle, uint32_t Type, const uint8_t *MacAddress);
NAL_STATUS _NalIceReadAdapterMacAddress(NAL_ADAPTER_HANDLE Handle, uint8_t *MacAddress);
// The E810 keeps one LAN address per function: the receive-address index is not used.
NAL_STATUS _NalIceSetAdapterMacAddress(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint8_t *MacAddress);
NAL_STATUS _NalIceReadAdapterMacAddressAq(NAL_ADAPTER_HANDLE Handle, uint8_t *MacAddress);
NAL_STATUS _NalIceSetAdapterMacAddressAq(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint8_t *MacAddress);
NAL_STATUS _NalIceWriteMacAddressToImageByIndex(NAL_ADAPTER_HANDLE Handle, uint32_t Type, uint32_t Index,
                                                uint16_t *Image, uint32_t ImageWords);
NAL_STATUS _NalIceWriteMacAddressToImage(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageWords);

// ---- Flash ------------------------------------------------------------------------------
uint32_t _NalIceGetFlashMode(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIceReadDebugFlashInfo(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIceStoreFlashAddress(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIceMapAndIdFlash(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIceDiscoverFlashSize(NAL_ADAPTER_HANDLE Handle, uint32_t *Size);
NAL_STATUS _NalIceGetFlashSize(NAL_ADAPTER_HANDLE Handle, uint32_t *Size);
// The words a VPD write changes in a shadow-RAM bank (_NalChooseShadowRamBank).
void _NalIceVpdWriteWords(const uint16_t *Bank, uint32_t BankOffset, NAL_SHADOW_RAM_WRITE_WORDS *Words);
NAL_STATUS _NalIceGetShadowRamValidBankOffset(NAL_ADAPTER_HANDLE Handle, uint32_t *Offset);
NAL_STATUS _NalIceGetShadowRamValidBankOffsetFromImage(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image,
                                                       uint32_t ImageSize, uint32_t *Offset);
bool _NalIceIsFlashModuleSupported(NAL_ADAPTER_HANDLE Handle, uint32_t Module);
bool _NalIceIsFlashModuleSigned(NAL_ADAPTER_HANDLE Handle, uint32_t Module);
NAL_STATUS _NalIceGetFlashModulePointerOffset(NAL_ADAPTER_HANDLE Handle, uint32_t Module, uint32_t *PointerWord);
NAL_STATUS _NalIceGetFlashModuleSize(NAL_ADAPTER_HANDLE Handle, uint32_t Module, uint32_t *Size);
NAL_STATUS _NalIceGetFlashModuleSizeFromBuffer(NAL_ADAPTER_HANDLE Handle, uint32_t Module, const uint8_t *Image,
                                               uint32_t ImageSize, uint32_t *Size);
NAL_STATUS _NalIceGetFlashModuleOffset(NAL_ADAPTER_HANDLE Handle, uint32_t Module, uint32_t *Offset);
NAL_STATUS _NalIceGetFlashModuleOffsetFromImage(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t ImageSize,
                                                uint32_t Module, uint32_t *Offset);
NAL_STATUS _NalIceGetModuleFromComboImage(NAL_ADAPTER_HANDLE Handle, uint32_t Module, const uint8_t *Image,
                                          uint32_t ImageSize, uint8_t **ModulePointer, uint32_t *ModuleSize);
NAL_STATUS _NalIceReadFlash8(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t *Value);
NAL_STATUS _NalIceReadFlash16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Value);
NAL_STATUS _NalIceReadFlash32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value);
NAL_STATUS _NalIceReadFlashModule(NAL_ADAPTER_HANDLE Handle, uint32_t Module, uint32_t Offset, uint8_t *Buffer,
                                  uint32_t Size);
NAL_STATUS _NalIceReadFlashImageByPages(NAL_ADAPTER_HANDLE Handle, uint8_t *Buffer, uint32_t *Size,
                                        NAL_PROGRESS_CALLBACK Progress);
NAL_STATUS _NalIceGetFlashImageType(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t ImageSize,
                                    uint32_t *Type);
// The pointer word of module 14 when the adapter's slot answers it; the CSR
// transport compares update commands with it.
bool _NalIceLookupNvmModulePointer(NAL_ADAPTER_HANDLE Handle, uint8_t *PointerWord);

// ---- Registers, firmware state and texts -----------------------------------------------
NAL_STATUS _NalIceReadMacRegister32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value);
NAL_STATUS _NalIceWriteMacRegister32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Value);
NAL_STATUS _NalIceGetFirmwareStatus(NAL_ADAPTER_HANDLE Handle, uint8_t *Status);
NAL_STATUS _NalIceGetFirmwareRecoveryMode(NAL_ADAPTER_HANDLE Handle, uint8_t *Code);
bool _NalIceIsRecoveryMode(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIceGetFirmwareVersion(NAL_ADAPTER_HANDLE Handle, char *Text);
NAL_STATUS _NalIceCheckFwApiSupport(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIceRefreshDeviceCapabilities(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIceGetFwLockdownSupport(NAL_ADAPTER_HANDLE Handle, uint8_t *Value);
NAL_STATUS _NalIceGetFwLockdownStatus(NAL_ADAPTER_HANDLE Handle, uint8_t *Value);
bool _NalIceIsSlowMode(NAL_ADAPTER_HANDLE Handle, uint32_t Flag);
uint8_t _NalIceGetPfNumber(NAL_ADAPTER_HANDLE Handle);
uint32_t _NalIceGetPfPortNumber(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIceReadSbIosfRegister(NAL_ADAPTER_HANDLE Handle, uint32_t Address, uint32_t Target, uint32_t *Value);
NAL_STATUS _NalIceWriteSbIosfRegister(NAL_ADAPTER_HANDLE Handle, uint32_t Address, uint32_t Target, uint32_t Value);
NAL_STATUS _NalIceSetInterrupts(NAL_ADAPTER_HANDLE Handle, bool Enable);
NAL_STATUS _NalIceGetAltRamSize(NAL_ADAPTER_HANDLE Handle, uint32_t *Size);
NAL_STATUS _NalIceReadAltRam32(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint32_t *Value);
NAL_STATUS _NalIceWriteAltRam32(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint32_t Value);
NAL_STATUS _NalIceReadNvmConfig(NAL_ADAPTER_HANDLE Handle, uint16_t FieldId, void *Buffer, uint32_t Size,
                                uint32_t *ElementCount);
NAL_STATUS _NalIceReadNvmConfigWithFlag(NAL_ADAPTER_HANDLE Handle, uint16_t FieldId, void *Buffer, uint32_t Size,
                                        uint32_t *ElementCount);
NAL_STATUS _NalIceWriteNvmConfig(NAL_ADAPTER_HANDLE Handle, void *Buffer, uint32_t Size, uint32_t ElementCount);
NAL_STATUS _NalIceWriteNvmConfigWithFlag(NAL_ADAPTER_HANDLE Handle, void *Buffer, uint32_t Size, uint32_t ElementCount);
NAL_STATUS _NalIceSetWakeUpFilter(NAL_ADAPTER_HANDLE Handle, uint32_t Mask);
NAL_STATUS _NalIceClearWakeUpStatus(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIceReadWakeUpStatus(NAL_ADAPTER_HANDLE Handle, uint32_t *Status);
NAL_STATUS _NalIceBlinkLeds(NAL_ADAPTER_HANDLE Handle, uint32_t Seconds);

// The DDP package information record: version (most significant level
// first), name and the package's 32-bit value.
struct NAL_ICE_DDP_PACKAGE_INFO {
  uint8_t Version[4];
  char Name[32];
  uint32_t Value;
};
static_assert(sizeof(NAL_ICE_DDP_PACKAGE_INFO) == 40, "DDP package information is 40 bytes");
NAL_STATUS _NalIceGetDdpPackageInfoFromBuffer(NAL_ADAPTER_HANDLE Handle, const uint8_t *Buffer, uint32_t Size,
                                              void *Info);
NAL_STATUS _NalIceWriteDdpPackage(NAL_ADAPTER_HANDLE Handle, const uint8_t *Package, uint32_t Size);
NAL_STATUS _NalIceReadDdpPackageSelected(NAL_ADAPTER_HANDLE Handle, uint8_t *Buffer, uint32_t Size);
NAL_STATUS _NalIceGetDdpPackageInfo(NAL_ADAPTER_HANDLE Handle, void *Info);
NAL_STATUS _NalIceTestDdpPackage(NAL_ADAPTER_HANDLE Handle, const uint8_t *Package, uint32_t Size);
const char *_NalIceGetStatusText(ice_status Status);
const char *_NalIceGetAqErrorText(uint32_t Code);
const char *_NalIceGetLastAqErrorText(ice_hw *hw);

// Calls through the adapter's own slots for the flash and PFA operations that
// the module reaches the way the device API would (an empty slot answers
// "Not Implemented").
#define NAL_ICE_SLOT_CALL(Handle, Slot, ...)                                         \
  (_NalHandleToStructurePointer(Handle)->Functions.Slot                              \
       ? _NalHandleToStructurePointer(Handle)->Functions.Slot((Handle), __VA_ARGS__) \
       : NAL_NOT_IMPLEMENTED)
inline NAL_STATUS _NalIceSlotReadFlash16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Value) {
  return NAL_ICE_SLOT_CALL(Handle, NalReadFlash16, Offset, Value);
}
inline NAL_STATUS _NalIceSlotGetFlashSize(NAL_ADAPTER_HANDLE Handle, uint32_t *Size) {
  return NAL_ICE_SLOT_CALL(Handle, NalGetFlashSize, Size);
}
inline NAL_STATUS _NalIceSlotGetFlashModuleSize(NAL_ADAPTER_HANDLE Handle, uint32_t Module, uint32_t *Size) {
  return NAL_ICE_SLOT_CALL(Handle, NalGetFlashModuleSize, Module, Size);
}
inline NAL_STATUS _NalIceSlotGetFlashModuleOffset(NAL_ADAPTER_HANDLE Handle, uint32_t Module, uint32_t *Offset) {
  return NAL_ICE_SLOT_CALL(Handle, NalGetFlashModuleOffset, Module, Offset);
}
inline NAL_STATUS _NalIceSlotFindPfaSubmoduleOffset(NAL_ADAPTER_HANDLE Handle, uint16_t TlvId, const uint16_t *Image,
                                                    uint32_t ImageWords, uint32_t *Offset) {
  return NAL_ICE_SLOT_CALL(Handle, NalFindPfaSubmoduleOffset, TlvId, Image, ImageWords, Offset);
}
inline NAL_STATUS _NalIceSlotFindPfaSubmoduleOffsetInBuffer(NAL_ADAPTER_HANDLE Handle, uint16_t TlvId,
                                                            const uint16_t *Pfa, uint16_t PfaWords,
                                                            uint32_t *DataIndex) {
  return NAL_ICE_SLOT_CALL(Handle, NalFindPfaSubmoduleOffsetInBuffer, TlvId, Pfa, PfaWords, DataIndex);
}
