// NAL module 5, the X710 family: the operations the module installs in an
// adapter's slots and the helpers they share.
#pragma once

#include <stdint.h>

#include "adapters/module5/i40e_type.h"
#include "src/adapter_i.h"

constexpr NAL_MODULE_ID NAL_I40E_MODULE_NUMBER = 5;
constexpr NAL_MAC_TYPE NAL_MAC_TYPE_I40E_X710 = 0x50001;  // X710, XL710, XXV710
constexpr NAL_MAC_TYPE NAL_MAC_TYPE_I40E_X722 = 0x50003;
constexpr NAL_MAC_TYPE NAL_MAC_TYPE_I40E_VF = 0x50064;

// Which controller of the family an open adapter is.
inline bool _NalI40eIsX710(NAL_ADAPTER_HANDLE Handle) {
  return _NalHandleToStructurePointer(Handle)->MacType == NAL_MAC_TYPE_I40E_X710;
}
inline bool _NalI40eIsX722(NAL_ADAPTER_HANDLE Handle) {
  return _NalHandleToStructurePointer(Handle)->MacType == NAL_MAC_TYPE_I40E_X722;
}

// The i40e_hw block of an adapter (NULL for an invalid handle or no block).
i40e_hw *_NalI40eGetHw(NAL_ADAPTER_HANDLE Handle);

// ---- Initialisation, release, slots and resets ----------------------------------------
NAL_STATUS _NalI40eSetupFunctionMappings(NAL_ADAPTER_HANDLE Handle, NAL_INIT_FLAGS InitFlags);
NAL_STATUS _NalI40eReleaseAdapter(NAL_ADAPTER_HANDLE Handle);
bool _NalI40eSetMacType(NAL_ADAPTER_HANDLE Handle);
// The NAL MAC type of a function's IDs (0: not this family's).
NAL_MAC_TYPE _NalI40eGetMacTypeFromIds(const NAL_DEVICE_IDS *Ids);
uint32_t _NalI40eGetModuleNumber(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalI40eReadAdapterMacAddress(NAL_ADAPTER_HANDLE Handle, uint8_t *MacAddress);
NAL_STATUS _NalI40eGetMaxPacketSize(NAL_ADAPTER_HANDLE Handle, uint32_t *Size);
NAL_STATUS _NalI40eInitializeAdminQAndCapabilities(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalI40eDiscoverCapabilities(NAL_ADAPTER_HANDLE Handle, bool Device);
NAL_STATUS _NalI40eCheckFwApiSupport(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalI40eStartAdapter(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalI40eStopAdapter(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalI40eResetAdapter(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalI40eResetAdapterEx(NAL_ADAPTER_HANDLE Handle, uint32_t ResetType);
NAL_STATUS _NalI40eWaitForEmpReset(NAL_ADAPTER_HANDLE Handle);

// ---- Registers and identity answers ----------------------------------------------------
NAL_STATUS _NalI40eDriverlessReadMacRegister32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value);
NAL_STATUS _NalI40eDriverlessWriteMacRegister32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Value);
// Register access through the firmware's debug commands (directly in the
// debug and blank flash modes).
NAL_STATUS _NalI40eAqReadMacRegister32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value);
NAL_STATUS _NalI40eAqWriteMacRegister32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Value);
uint32_t _NalI40eGetLanPort(NAL_ADAPTER_HANDLE Handle);
bool _NalI40eGetHwFlag(NAL_ADAPTER_HANDLE Handle, uint32_t Flag);
// An X710 whose firmware is 6.0 or later, which changed how the PHY and FEC
// are served.
bool _NalI40eIsX710Firmware6(NAL_ADAPTER_HANDLE Handle);
uint32_t _NalI40eGetMsiXBarSize(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalI40eGetAltRamSize(NAL_ADAPTER_HANDLE Handle, uint32_t *Size);

// ---- PHY registers, PHY address and identifier ----------------------------------------
uint32_t _NalI40eGetPhyAddress(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalI40eSetPhyAddress(NAL_ADAPTER_HANDLE Handle, uint32_t Address);
NAL_STATUS _NalI40eMdioReadPhyRegister16(NAL_ADAPTER_HANDLE Handle, uint32_t Device, uint32_t Register,
                                         uint16_t *Value);
NAL_STATUS _NalI40eMdioWritePhyRegister16(NAL_ADAPTER_HANDLE Handle, uint32_t Device, uint32_t Register,
                                          uint16_t Value);
NAL_STATUS _NalI40eReadPhyRegister16(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint16_t *Value);
NAL_STATUS _NalI40eWritePhyRegister16(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint16_t Value);
NAL_STATUS _NalI40eReadPhyRegister16Ex(NAL_ADAPTER_HANDLE Handle, uint32_t Device, uint32_t Register, uint16_t *Value);
NAL_STATUS _NalI40eWritePhyRegister16Ex(NAL_ADAPTER_HANDLE Handle, uint32_t Device, uint32_t Register, uint16_t Value);
NAL_STATUS _NalI40eReadPhyRegisterSafe16Ex(NAL_ADAPTER_HANDLE Handle, uint32_t Device, uint32_t Register,
                                           uint16_t *Value);
NAL_STATUS _NalI40eCortinaReadPhyRegister16(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint16_t *Value);
NAL_STATUS _NalI40eCortinaWritePhyRegister16(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint16_t Value);
NAL_STATUS _NalI40eCortinaReadPhyRegister16Ex(NAL_ADAPTER_HANDLE Handle, uint32_t Device, uint32_t Register,
                                              uint16_t *Value);
NAL_STATUS _NalI40eCortinaWritePhyRegister16Ex(NAL_ADAPTER_HANDLE Handle, uint32_t Device, uint32_t Register,
                                               uint16_t Value);
NAL_STATUS _NalI40eGetPhyId(NAL_ADAPTER_HANDLE Handle, uint32_t *PhyId);

// ---- Firmware queries and AltRAM -------------------------------------------------------
NAL_STATUS _NalI40eGetFirmwareStatus(NAL_ADAPTER_HANDLE Handle, uint8_t *Status);
NAL_STATUS _NalI40eGetFirmwareVersion(NAL_ADAPTER_HANDLE Handle, char *Text);
NAL_STATUS _NalI40eGetFirmwareRecoveryMode(NAL_ADAPTER_HANDLE Handle, uint8_t *Mode);
NAL_STATUS _NalI40eGetFwLockdownSupport(NAL_ADAPTER_HANDLE Handle, uint8_t *Supported);
NAL_STATUS _NalI40eGetFwLockdownStatus(NAL_ADAPTER_HANDLE Handle, uint8_t *Locked);
NAL_STATUS _NalI40eReadAltRam32(NAL_ADAPTER_HANDLE Handle, uint32_t Address, uint32_t *Value);
NAL_STATUS _NalI40eWriteAltRam32(NAL_ADAPTER_HANDLE Handle, uint32_t Address, uint32_t Value);
NAL_STATUS _NalI40eReadAltRam(NAL_ADAPTER_HANDLE Handle, uint32_t Address, uint32_t Count, uint32_t *Buffer);
NAL_STATUS _NalI40eWriteAltRam(NAL_ADAPTER_HANDLE Handle, uint32_t Address, uint32_t Count, const uint32_t *Buffer);
NAL_STATUS _NalI40eCloseAltRamConfiguration(NAL_ADAPTER_HANDLE Handle);

// ---- Link, loopback and LEDs -----------------------------------------------------------
NAL_STATUS _NalI40eGetLinkState(NAL_ADAPTER_HANDLE Handle, void *State);
NAL_STATUS _NalI40eGetLinkCapabilities(NAL_ADAPTER_HANDLE Handle, void *Capabilities);
uint32_t _NalI40eGetMediaType(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalI40eGetSupportedPhysicalLayer(NAL_ADAPTER_HANDLE Handle, uint64_t *Mask);
uint32_t _NalI40eGetLinkMode(NAL_ADAPTER_HANDLE Handle);
bool _NalI40eHasLinkStatusChanged(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalI40eGetLoopbackMode(NAL_ADAPTER_HANDLE Handle, uint32_t *Mode);
bool _NalI40eSetLoopbackMode(NAL_ADAPTER_HANDLE Handle, uint32_t Mode);
// MAC loopback by the register method (bit 15 of the port's MAC control).
void _NalI40eSetLoopbackModeMac(NAL_ADAPTER_HANDLE Handle, bool On);
NAL_STATUS _NalI40eSetPhyLoopbackBits(NAL_ADAPTER_HANDLE Handle, bool On);
NAL_STATUS _NalI40eGetSupportedLinkModes(NAL_ADAPTER_HANDLE Handle, uint32_t *Codes, uint32_t *Count);
NAL_STATUS _NalI40eSetLinkMode(NAL_ADAPTER_HANDLE Handle, uint32_t Code);
NAL_STATUS _NalI40eGetLinkSettings(NAL_ADAPTER_HANDLE Handle, NAL_LINK_SETTINGS *Settings);
// Settings: a NAL_LINK_SETTINGS record to store first, or 0 for the stored one.
NAL_STATUS _NalI40eResetLink(NAL_ADAPTER_HANDLE Handle, uint64_t Settings, uint64_t Unused);
NAL_STATUS _NalI40eGetFecCapabilities(NAL_ADAPTER_HANDLE Handle, uint32_t *Capabilities);
NAL_STATUS _NalI40eGetFecMode(NAL_ADAPTER_HANDLE Handle, uint32_t *Mode);
NAL_STATUS _NalI40eSetFecMode(NAL_ADAPTER_HANDLE Handle, uint32_t Mode);
// The external PHY's registers 7.0x11 and 7.0x8014.
NAL_STATUS _NalI40eGetAutonegDetails(NAL_ADAPTER_HANDLE Handle, uint16_t *Details);
NAL_STATUS _NalI40eSetLed(NAL_ADAPTER_HANDLE Handle, bool On);
NAL_STATUS _NalI40eBlinkLeds(NAL_ADAPTER_HANDLE Handle, uint32_t Seconds, uint32_t IntervalMs);
// ---- Switch: configuration, VSI parameters, switch loopback ---------------------------
NAL_STATUS _NalI40eGetSwitchConfiguration(NAL_ADAPTER_HANDLE Handle);
// A VSI's 128-byte context, read or written under the Tools queue.
NAL_STATUS _NalI40eGetVsiParameters(NAL_ADAPTER_HANDLE Handle, uint16_t Seid, uint8_t *Context);
NAL_STATUS _NalI40eUpdateVsiParameters(NAL_ADAPTER_HANDLE Handle, uint16_t Seid, uint8_t *Context);
NAL_STATUS _NalI40eSetLoopbackOnSwitch(NAL_ADAPTER_HANDLE Handle, bool Enable);
NAL_STATUS _NalI40eIsLoopbackOnSwitch(NAL_ADAPTER_HANDLE Handle, bool *On);
NAL_STATUS _NalI40eRemoveMacSaDaFilter(NAL_ADAPTER_HANDLE Handle);
// The main VSI's promiscuous modes: bit 0 unicast, 1 multicast, 2 broadcast.
NAL_STATUS _NalI40eSetPromiscuousMode(NAL_ADAPTER_HANDLE Handle, uint32_t Flags);

// ---- Offload modes, timesync, UDP tunnels, UVL ----------------------------------------
NAL_STATUS _NalI40eSetOffloadMode(NAL_ADAPTER_HANDLE Handle, uint32_t Mode);
NAL_STATUS _NalI40eSetTxOffloadParameters(NAL_ADAPTER_HANDLE Handle, uint64_t Parameters);
NAL_STATUS _NalI40eSetupTimesyncOffload(NAL_ADAPTER_HANDLE Handle, bool Configure, bool Enable);
NAL_STATUS _NalI40eGetSystemTime(NAL_ADAPTER_HANDLE Handle, uint64_t *Time);
NAL_STATUS _NalI40eGetTxTimestamp(NAL_ADAPTER_HANDLE Handle, uint64_t *Timestamp);
NAL_STATUS _NalI40eGetRxTimestamp(NAL_ADAPTER_HANDLE Handle, uint64_t *Timestamp);
NAL_STATUS _NalI40eClearTxTimestamp(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalI40eClearRxTimestamp(NAL_ADAPTER_HANDLE Handle);
// A signed offset in the system time's unit (two's complement).
NAL_STATUS _NalI40eAdjustSystemTime(NAL_ADAPTER_HANDLE Handle, uint64_t Adjustment);
NAL_STATUS _NalI40eAdjustTimeIncrement(NAL_ADAPTER_HANDLE Handle, uint64_t Divisor, uint64_t Amount);
NAL_STATUS _NalI40eSetTimesyncClockPeriod(NAL_ADAPTER_HANDLE Handle, const NAL_TIME_VALUE *Period);
// Index: 0, or where the entry's index goes (one byte).
NAL_STATUS _NalI40eAddUdpTunnel(NAL_ADAPTER_HANDLE Handle, uint16_t Port, uint8_t Type, uint64_t Index);
NAL_STATUS _NalI40eDelUdpTunnel(NAL_ADAPTER_HANDLE Handle, uint8_t Index);
bool _NalI40eIsUvlPhySupported(NAL_ADAPTER_HANDLE Handle);

// ---- NVM configuration elements ------------------------------------------------------
// Field ID 0 reads every element; Flag selects the commands' second form.
NAL_STATUS _NalI40eReadNvmConfig(NAL_ADAPTER_HANDLE Handle, uint16_t FieldId, void *Buffer, uint32_t Size,
                                 uint32_t *ElementCount, bool Flag);
NAL_STATUS _NalI40eWriteNvmConfig(NAL_ADAPTER_HANDLE Handle, void *Buffer, uint32_t Size, uint32_t ElementCount,
                                  bool Flag);
NAL_STATUS _NalI40eReadNvmConfigFlag0(NAL_ADAPTER_HANDLE Handle, uint16_t FieldId, void *Buffer, uint32_t Size,
                                      uint32_t *ElementCount);
NAL_STATUS _NalI40eReadNvmConfigFlag1(NAL_ADAPTER_HANDLE Handle, uint16_t FieldId, void *Buffer, uint32_t Size,
                                      uint32_t *ElementCount);
NAL_STATUS _NalI40eWriteNvmConfigFlag0(NAL_ADAPTER_HANDLE Handle, void *Buffer, uint32_t Size, uint32_t ElementCount);
NAL_STATUS _NalI40eWriteNvmConfigFlag1(NAL_ADAPTER_HANDLE Handle, void *Buffer, uint32_t Size, uint32_t ElementCount);

// ---- RSS, wake-up, FCoE and the offload slots' answers ---------------------------------
NAL_STATUS _NalI40eGetRssHwSpecs(NAL_ADAPTER_HANDLE Handle, uint32_t *Queues, uint32_t *TableSize);
uint32_t _NalI40eGetRssRedirectionTableEntry(NAL_ADAPTER_HANDLE Handle, uint32_t Index);
NAL_STATUS _NalI40eSetupRss(NAL_ADAPTER_HANDLE Handle, bool Enable);
NAL_STATUS _NalI40eSetWakeUpFilter(NAL_ADAPTER_HANDLE Handle, uint32_t Mask);
NAL_STATUS _NalI40eClearWakeUpStatus(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalI40eReadWakeUpStatus(NAL_ADAPTER_HANDLE Handle, uint32_t *Status);
NAL_STATUS _NalI40eEnableRxFcoeFiltering(NAL_ADAPTER_HANDLE Handle, uint8_t Enable);
NAL_STATUS _NalI40eSetDefaultOffloadModes(NAL_ADAPTER_HANDLE Handle);
bool _NalI40eIsFeatureSupportedFalse(NAL_ADAPTER_HANDLE Handle);
uint32_t _NalI40eGetFirstQueueIndex(NAL_ADAPTER_HANDLE Handle, uint32_t Queue);
NAL_STATUS _NalI40eCheckOverheating(NAL_ADAPTER_HANDLE Handle, uint8_t *Overheated);
uint32_t _NalI40eGetMsixVectorMask(NAL_ADAPTER_HANDLE Handle);
uint32_t _NalI40eGetRxFilterCount(NAL_ADAPTER_HANDLE Handle, uint32_t FilterType);
// The constant answers of the slot table: the ether-type filter and DCE
// mode are not served, the PHY flash ownership pair succeeds, and private
// entry 26 gives the size value the core asks for (52).
NAL_STATUS _NalI40eAnswerNotImplementedEtherType(NAL_ADAPTER_HANDLE Handle, uint8_t A, uint8_t B, uint16_t EtherType,
                                                 uint8_t C);
NAL_STATUS _NalI40eAnswerNotImplementedDce(NAL_ADAPTER_HANDLE Handle, uint8_t Enable, uint8_t *ClassCount);
NAL_STATUS _NalI40eAnswerSuccess(NAL_ADAPTER_HANDLE Handle);
uint32_t _NalI40eGetPrivateRecordSize(NAL_ADAPTER_HANDLE Handle);
constexpr uint32_t NAL_I40E_PRIVATE_SIZE_ENTRY = 26;
// The blink slots take seconds only: half-second steps.
NAL_STATUS _NalI40eBlinkLedsOneSecond(NAL_ADAPTER_HANDLE Handle, uint32_t Seconds);
NAL_STATUS _NalI40eBlinkPhyLed(NAL_ADAPTER_HANDLE Handle, uint32_t Seconds);

NAL_STATUS _NalI40eReadMacRegister32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value);
// Opens the configuration-space window and answers whether it reads sensibly.
bool _NalI40eIsCsrAccessViaPciIoAllowed(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalI40eWriteMacRegister32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Value);

// ---- Tools queue, NVM ownership, admin and control queues, waits ----------------------
NAL_STATUS _NalI40eAcquireToolsAq(NAL_ADAPTER_HANDLE Handle, bool SetPfContext);
NAL_STATUS _NalI40eReleaseToolsAq(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalI40eInitializeAdminQ(NAL_ADAPTER_HANDLE Handle, uint32_t Entries);
NAL_STATUS _NalI40eShutdownAdminQ(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalI40eSendAdminQCmd(NAL_ADAPTER_HANDLE Handle, void *Descriptor, uint32_t DescriptorSize, void *Data,
                                 uint32_t DataSize, uint8_t WithCookie);
NAL_STATUS _NalI40eCleanAdminQ(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalI40eReceiveAdminQCmd(NAL_ADAPTER_HANDLE Handle, void *Descriptor, uint32_t DescriptorSize, void *Data,
                                    uint32_t DataSize, uint32_t *Pending);
NAL_STATUS _NalI40eInitializeControlQ(NAL_ADAPTER_HANDLE Handle, uint32_t Kind, uint32_t Entries);
NAL_STATUS _NalI40eShutdownControlQ(NAL_ADAPTER_HANDLE Handle, uint32_t Kind);
NAL_STATUS _NalI40eSendControlQCmd(NAL_ADAPTER_HANDLE Handle, uint32_t Kind, void *Descriptor, uint32_t DescriptorSize,
                                   void *Data, uint32_t DataSize, uint8_t WithCookie);
NAL_STATUS _NalI40eCleanControlQ(NAL_ADAPTER_HANDLE Handle, uint32_t Kind);
NAL_STATUS _NalI40eReceiveControlQCmd(NAL_ADAPTER_HANDLE Handle, uint32_t Kind, void *Descriptor,
                                      uint32_t DescriptorSize, void *Data, uint32_t DataSize, uint32_t *Pending);
bool _NalI40eIsControlQSupported(NAL_ADAPTER_HANDLE Handle, uint32_t Kind);
NAL_STATUS _NalI40eAcquireFlashOwnership(NAL_ADAPTER_HANDLE Handle, uint8_t Write);
NAL_STATUS _NalI40eReleaseFlashOwnership(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalI40eWaitForAqEvent(NAL_ADAPTER_HANDLE Handle, uint16_t Opcode, uint32_t LimitMs, ice_aq_desc *Descriptor,
                                  uint32_t DescriptorSize);
NAL_STATUS _NalI40eWaitForNvmUpdateCompletion(NAL_ADAPTER_HANDLE Handle, uint32_t Kind, uint8_t Module,
                                              uint32_t ByteOffset, uint16_t ByteLength);
// The start and end of an NVM update flow (nested: only the outermost pair
// tells the firmware), and the slots that run them.
NAL_STATUS _NalI40eStartUpdateFlow(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalI40eEndUpdateFlow(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalI40ePrepareUpdate(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalI40eCompleteUpdate(NAL_ADAPTER_HANDLE Handle);

// ---- Shadow RAM ------------------------------------------------------------------------
NAL_STATUS _NalI40eGetShadowRamSize(NAL_ADAPTER_HANDLE Handle, uint32_t *Words);
// Whether Count words from Offset lie inside the shadow RAM (Count > 0).
bool _NalI40eIsNvmWordWindow(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Count);
NAL_STATUS _NalI40eReadShadowRam16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Word);
NAL_STATUS _NalI40eReadShadowRamBuffer16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Count, uint16_t *Buffer);
NAL_STATUS _NalI40eWriteShadowRam16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t Word);
NAL_STATUS _NalI40eWriteShadowRamBuffer16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Count,
                                          const uint16_t *Buffer);
// The chunked write under the buffer write: in sector-bounded chunks, word by
// word where the firmware refuses a chunk; words equal to `Old` (when given)
// are then left alone, and read-only words pass when `AcceptReadOnly`.
NAL_STATUS _NalI40eWriteShadowRamWords(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Count,
                                       const uint16_t *Buffer, const uint16_t *Old, bool AcceptReadOnly);
NAL_STATUS _NalI40eSrRegWriteShadowRamBuffer16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Count,
                                               const uint16_t *Buffer);
NAL_STATUS _NalI40eUpdateShadowRamSwChecksum(NAL_ADAPTER_HANDLE Handle);
// The status an NVM slot reports for a failed step: the step's own, or
// NAL_REGISTERS_INACCESSIBLE when the controller stopped answering.
NAL_STATUS _NalI40eNameNvmFailure(NAL_ADAPTER_HANDLE Handle, NAL_STATUS Status);
// After a commit: the words sent since the previous one, read back from the
// committed bank (NAL_FLASH_WRITE_FAILED when one differs); the caller holds ownership.
NAL_STATUS _NalI40eConfirmCommit(NAL_ADAPTER_HANDLE Handle);
// The committed copy of shadow-RAM words (NalReadCommittedEepromBuffer16):
// the bank the controller loads, through the firmware's NVM read, or on a
// blank NVM from the flash.
NAL_STATUS _NalI40eReadCommittedShadowRamBuffer16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Count,
                                                  uint16_t *Buffer);
NAL_STATUS _NalI40eBlankFlashReadCommittedBuffer16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Count,
                                                   uint16_t *Buffer);
NAL_STATUS _NalI40eCalculateShadowRamSwChecksum(NAL_ADAPTER_HANDLE Handle, uint16_t *Checksum);
NAL_STATUS _NalI40eVerifyShadowRamSwChecksum(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalI40eReadETrackId(NAL_ADAPTER_HANDLE Handle, uint32_t *Id);
NAL_STATUS _NalI40eWriteETrackId(NAL_ADAPTER_HANDLE Handle, uint32_t Id);
NAL_STATUS _NalI40eGetNvmVersionString(NAL_ADAPTER_HANDLE Handle, char *Text);
NAL_STATUS _NalI40eGetImageNvmVersionString(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t ImageWords,
                                            char *Text);
NAL_STATUS _NalI40eGetNvmMapVersion(NAL_ADAPTER_HANDLE Handle, uint32_t *MapVersion, uint16_t *Word2B,
                                    const uint16_t *Image, uint32_t ImageWords);
NAL_STATUS _NalI40eReadImageOrNvmWord(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Word, const uint16_t *Image,
                                      uint32_t ImageWords);
NAL_STATUS _NalI40eReadPartNumberString(NAL_ADAPTER_HANDLE Handle, char *Buffer, uint32_t *Size);

// ---- Flash ------------------------------------------------------------------------------
uint32_t _NalI40eGetFlashMode(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalI40eGetFlashInfo(NAL_ADAPTER_HANDLE Handle, NAL_FLASH_INFO *Info);
NAL_STATUS _NalI40eGetFlashId(NAL_ADAPTER_HANDLE Handle, uint16_t *Id);
NAL_STATUS _NalI40eGetFlashSize(NAL_ADAPTER_HANDLE Handle, uint32_t *Size);
NAL_STATUS _NalI40eStoreFlashAddress(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalI40eInitializeSerialFlashInterface(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalI40eMapAndIdFlash(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalI40eReadFlash32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value);
NAL_STATUS _NalI40eReadFlash16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Value);
NAL_STATUS _NalI40eReadFlash8(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t *Value);
NAL_STATUS _NalI40eMemReadFlash32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value);
NAL_STATUS _NalI40eMemReadFlash16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Value);
NAL_STATUS _NalI40eMemReadFlash8(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t *Value);
NAL_STATUS _NalI40eBitBangReadFlash32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value);
NAL_STATUS _NalI40eBitBangReadFlash16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Value);
NAL_STATUS _NalI40eBitBangReadFlash8(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t *Value);
NAL_STATUS _NalI40eEmpWriteFlash32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Value);
NAL_STATUS _NalI40eEmpWriteFlash16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t Value);
NAL_STATUS _NalI40eEmpWriteFlash8(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t Value);
NAL_STATUS _NalI40eReadFlashSector(NAL_ADAPTER_HANDLE Handle, uint32_t Sector, uint8_t *Buffer, uint32_t *Size);
NAL_STATUS _NalI40eEraseFlashSector(NAL_ADAPTER_HANDLE Handle, uint32_t Sector);
NAL_STATUS _NalI40eWriteFlashSector(NAL_ADAPTER_HANDLE Handle, uint32_t Sector, const uint8_t *Buffer, uint32_t Size);
bool _NalI40eIsFlashBusy(NAL_ADAPTER_HANDLE Handle, uint32_t LimitMs, uint32_t StepMs);
NAL_STATUS _NalI40eRequestFlashAccess(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalI40eReleaseFlashAccess(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalI40eBeginSerialFlashAccess(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalI40eEndSerialFlashAccess(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalI40eClearFlashProtection(NAL_ADAPTER_HANDLE Handle);
constexpr uint32_t NAL_I40E_FLASH_SECTOR_SIZE = 4096;

// ---- Flash modules ---------------------------------------------------------------------
NAL_STATUS _NalI40eIsFlatNvm(NAL_ADAPTER_HANDLE Handle, uint8_t *IsFlat, const uint8_t *Image, uint32_t ImageBytes);
NAL_STATUS _NalI40eGetFlashFwVersion(NAL_ADAPTER_HANDLE Handle, uint32_t *Version);
bool _NalI40eIsFlashModuleSupported(NAL_ADAPTER_HANDLE Handle, uint32_t Module);
bool _NalI40eIsFlashModuleSigned(NAL_ADAPTER_HANDLE Handle, uint32_t Module);
NAL_STATUS _NalI40eGetFlashModulePointerOffset(NAL_ADAPTER_HANDLE Handle, uint32_t Module, uint32_t *Word);
NAL_STATUS _NalI40eGetFlashModuleOffset(NAL_ADAPTER_HANDLE Handle, uint32_t Module, uint32_t *Offset);
NAL_STATUS _NalI40eGetFlashModuleSize(NAL_ADAPTER_HANDLE Handle, uint32_t Module, uint32_t *Size);
NAL_STATUS _NalI40eGetFlashModuleSizeFromBuffer(NAL_ADAPTER_HANDLE Handle, uint32_t Module, const uint8_t *Image,
                                                uint32_t ImageBytes, uint32_t *Size);
// The module whose pointer word addresses the erase of `Module`.
uint32_t _NalI40eGetFlashModuleContainer(NAL_ADAPTER_HANDLE Handle, uint32_t Module);
NAL_STATUS _NalI40eGetModuleFromComboImage(NAL_ADAPTER_HANDLE Handle, uint32_t Module, const uint8_t *Image,
                                           uint32_t ImageBytes, uint8_t **ModuleStart, uint32_t *ModuleBytes);
NAL_STATUS _NalI40eReadFlashModule(NAL_ADAPTER_HANDLE Handle, uint32_t Module, uint32_t Offset, uint8_t *Buffer,
                                   uint32_t Size);
const char *_NalI40eGetStatusText(int32_t Code);
NAL_STATUS _NalI40eEraseFlashModule(NAL_ADAPTER_HANDLE Handle, uint32_t Module);
NAL_STATUS _NalI40eWriteFlashModule(NAL_ADAPTER_HANDLE Handle, uint32_t Module, uint32_t Flags, const uint8_t *Data,
                                    uint32_t *Size);
// Writes `Size` bytes at `Offset` of a module (the rest of it kept) inside an
// update flow, and reads the module back.
NAL_STATUS _NalI40eUpdateFlashModuleEx(NAL_ADAPTER_HANDLE Handle, uint32_t Module, uint32_t Flags, uint32_t Offset,
                                       const uint8_t *Data, uint32_t Size);
NAL_STATUS _NalI40eUpdateFlashModule(NAL_ADAPTER_HANDLE Handle, uint32_t Module, uint32_t Offset, const uint8_t *Data,
                                     uint32_t Size);

// ---- Blank NVM -------------------------------------------------------------------------
NAL_STATUS _NalI40eGetShadowRamBankOffset(NAL_ADAPTER_HANDLE Handle, uint32_t *Offset);
NAL_STATUS _NalI40eBlankFlashGetSectionPointer(NAL_ADAPTER_HANDLE Handle, uint32_t Module, uint32_t *FlashOffset);
NAL_STATUS _NalI40eBlankFlashCalculateChecksum(NAL_ADAPTER_HANDLE Handle, uint16_t *Checksum);
NAL_STATUS _NalI40eBlankFlashUpdateChecksum(NAL_ADAPTER_HANDLE Handle);

// Runs `command` on the hardware block under the Tools queue (taken with "set
// PF context" and given back); its result in *result when asked.
template <typename F>
NAL_STATUS _NalI40eOnToolsAq(NAL_ADAPTER_HANDLE Handle, F command, i40e_status *result = nullptr) {
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw) return NAL_INVALID_PARAMETER;
  NAL_STATUS status = _NalI40eAcquireToolsAq(Handle, true);
  if (status) return status;
  const i40e_status sc = command(hw);
  if (result) *result = sc;
  _NalI40eReleaseToolsAq(Handle);
  return sc == I40E_SUCCESS ? NAL_SUCCESS : NAL_AQ_COMMAND_FAILED;
}
