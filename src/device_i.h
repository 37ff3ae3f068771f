// The adapter record, its table of operation slots, the handle table and the
// device API that reaches a family module through those slots.
//
// Callers hold a NAL_ADAPTER_HANDLE, which is the record's address and is
// accepted only while it is listed in NalAdapterHandleTable. The family
// module's initialiser fills the slots it supports; an empty slot makes the
// matching device-API operation answer NAL_NOT_IMPLEMENTED.
#pragma once


#include "src/device_slots.h"

// The record of one opened adapter. The OS layer names it by its tag.
typedef struct NAL_ADAPTER_STRUCTURE {
  NAL_MAC_TYPE MacType;
  uint8_t StateFlag;
  uint8_t StoppedFlag;        // set by a family stop, cleared by its start
  uint64_t HandleTag;         // own address | NAL_ADAPTER_HANDLE_TAG
  NAL_INIT_FLAGS InitFlags;   // as given, without the forced-base-driver bit
  int32_t OsReserved;         // kept by the OS layer; -1 on UEFI
  uint64_t RegisterSetAddress;
  uint64_t RegisterSetPhysicalAddress;
  uint64_t MsixBarAddress;
  uint64_t MsixBarPhysicalAddress;
  uint16_t IoPortBase;
  NAL_OTP_INFO OtpInfo;
  NAL_FLASH_INFO FlashInfo;
  void *AdapterInterface;     // the family's hardware block, owned by the family module
  NAL_DEVICE_LOCATION Location;
  uint16_t VendorId;
  uint16_t DeviceId;
  uint16_t SubsystemVendorId;
  uint16_t SubsystemId;
  uint8_t RevisionId;
  uint8_t PciXFlag;
  NAL_LINK_SETTINGS LinkSettings;
  NAL_ADAPTER_OS_DATA *OsData;  // the OS layer's record of the adapter
  NAL_ADAPTER_FUNCTIONS Functions;
  NAL_EEPROM_INFO EepromInfo;
  uint32_t ResetDelay;        // milliseconds waited after every reset and link reset
  NAL_USER_CALLBACK ResetCallback;
  NAL_USER_CALLBACK StartCallback;
  NAL_USER_CALLBACK TransmitUnitCallback;
  NAL_USER_CALLBACK ReceiveUnitCallback;
  uint32_t MaxPacketSize;
  NAL_TRANSMIT_BUFFER_POOL TransmitBufferPool;
  uint32_t TransmitResourceMethod;
  uint32_t ReceiveResourceMethod;
  uint8_t TransmitOffloadParameters[36];
  uint32_t OffloadModesSupported;
  uint32_t OffloadModesEnabled;
  uint32_t TsoSetting;
  NAL_IPSEC_CONFIGURATION IpSecConfiguration;
  NAL_TUPLE_FILTER_CONFIGURATION TupleFilterConfiguration;
  uint32_t DiagnosticParameters[3];
  NAL_FLOW_DIRECTOR_CONFIGURATION FlowDirectorConfiguration;
  uint8_t TimesyncSettings[NAL_TIMESYNC_SETTINGS_SIZE];
  void *Context;              // the caller's record; never read by the NAL
  NAL_PCI_CSR_WINDOW PciCsrWindow;
  NAL_ADAPTER_PRIVATE_FUNCTIONS *PrivateFunctions;
  NAL_EXTERNAL_PHY_DATA ExternalPhy;
  uint8_t DriverMode;         // 1 when a driver holds the device's memory exclusively
  uint8_t SbIosfAccessFlag;   // side-band access, set by the 10-gigabit family
  uint8_t PhyInterfaceOwnershipHeld;
  uint32_t LoopbackMode;      // kept by the families' start paths
  uint32_t TupleFilterRowCount;    // rows allocated behind TupleFilterConfiguration.Rows
  uint32_t FlowDirectorRowCount;   // rows allocated behind FlowDirectorConfiguration.Rows
  uint32_t IpSecRowCount;          // rows allocated behind IpSecConfiguration.Rows
} NAL_ADAPTER_STRUCTURE;

// The process-wide table of open handles; 0 marks a free entry.
extern NAL_ADAPTER_HANDLE NalAdapterHandleTable[NAL_MAX_ADAPTERS];

// ---- Handle table and record (internal) ----------------------------------
NAL_STATUS _NalAllocateAdapterHandle(NAL_DEVICE_LOCATION Location, NAL_ADAPTER_STRUCTURE **Adapter);
void _NalClearAdapterFunctions(NAL_ADAPTER_STRUCTURE *Adapter);
uint64_t _NalMakeAdapterHandleTag(NAL_ADAPTER_STRUCTURE *Adapter);
bool _NalIsAdapterHandleValid(NAL_ADAPTER_HANDLE Handle, const char *File, uint32_t Line);
bool _NalCheckAdapterHandleTag(NAL_ADAPTER_HANDLE Handle, const char *File, uint32_t Line);
NAL_ADAPTER_STRUCTURE *_NalHandleToStructurePointer(NAL_ADAPTER_HANDLE Handle);
// Clears the handle table; the OS layer calls it at start-up.

#define NAL_IS_HANDLE_VALID(handle) _NalIsAdapterHandleValid((handle), __FILE__, __LINE__)
#define NAL_CHECK_HANDLE_TAG(handle) _NalCheckAdapterHandleTag((handle), __FILE__, __LINE__)

// ---- The device API's one shape ---------------------------------------------
// An operation of the device API is one line: _NalCallSlot checks the handle
// (BadHandle when it is not an open adapter's), then the arguments the
// operation needs (BadArguments), then calls the family's slot with the handle
// first (NAL_NOT_IMPLEMENTED when the family left it empty).
// _NalCallSlotAndReport does the same and hands the status of a call that got
// past the checks to Report (the wrappers that log); _NalQuerySlot serves the
// operations that answer a value, with Default for a bad handle or an empty slot.
template <auto Slot, NAL_STATUS BadHandle = NAL_INVALID_ADAPTER_HANDLE, NAL_STATUS BadArguments = NAL_INVALID_PARAMETER,
          typename... Args>
NAL_STATUS _NalCallSlot(NAL_ADAPTER_HANDLE Handle, bool ArgumentsGiven, Args... Arguments) {
  if (!NAL_IS_HANDLE_VALID(Handle)) return BadHandle;
  if (!ArgumentsGiven) return BadArguments;
  auto slot = _NalHandleToStructurePointer(Handle)->Functions.*Slot;
  return slot != nullptr ? slot(Handle, Arguments...) : NAL_NOT_IMPLEMENTED;
}

template <auto Slot, NAL_STATUS BadHandle = NAL_INVALID_ADAPTER_HANDLE, NAL_STATUS BadArguments = NAL_INVALID_PARAMETER,
          typename Report, typename... Args>
NAL_STATUS _NalCallSlotAndReport(NAL_ADAPTER_HANDLE Handle, bool ArgumentsGiven, Report Reporter, Args... Arguments) {
  if (!NAL_IS_HANDLE_VALID(Handle)) return BadHandle;
  if (!ArgumentsGiven) return BadArguments;
  NAL_STATUS status = _NalCallSlot<Slot>(Handle, true, Arguments...);
  Reporter(status);
  return status;
}

// _NalQuerySlotOr serves the queries whose answer for an empty slot differs
// from the one for a bad handle.
template <auto Slot, typename Result, typename... Args>
Result _NalQuerySlotOr(Result BadHandle, Result EmptySlot, NAL_ADAPTER_HANDLE Handle, Args... Arguments) {
  if (!NAL_IS_HANDLE_VALID(Handle)) return BadHandle;
  auto slot = _NalHandleToStructurePointer(Handle)->Functions.*Slot;
  return slot != nullptr ? slot(Handle, Arguments...) : EmptySlot;
}

template <auto Slot, typename Result, typename... Args>
Result _NalQuerySlot(Result Default, NAL_ADAPTER_HANDLE Handle, Args... Arguments) {
  return _NalQuerySlotOr<Slot>(Default, Default, Handle, Arguments...);
}

// Calls a user-registered callback, when there is one, with its context,
// logging Message under NAL_DEBUG_CALLBACK first.
void _NalCallUserCallback(const NAL_USER_CALLBACK &Callback, const char *Message);

// ---- Record accessors ------------------------------------------------------
NAL_MAC_TYPE NalGetMacType(NAL_ADAPTER_HANDLE Handle);
void *NalGetAdapterInterface(NAL_ADAPTER_HANDLE Handle);
void NalSetAdapterContext(NAL_ADAPTER_HANDLE Handle, void *Context);
NAL_STATUS NalGetAdapterDeviceIds(NAL_ADAPTER_HANDLE Handle, NAL_DEVICE_IDS *DeviceIds);
uint32_t NalGetResourceCalculationMethod(NAL_ADAPTER_HANDLE Handle, uint8_t Transmit);
NAL_STATUS NalSetDiagnosticParameters(NAL_ADAPTER_HANDLE Handle, const uint32_t *Parameters);
uint8_t _NalGetSbIosfAccessFlag(NAL_ADAPTER_HANDLE Handle);

// ---- Initialisation, release and lifecycle ----------------------------------
// Device may be NULL, a NAL_DEVICE or a PCI_DEVICE image. On every failure the
// handle written back is 0.
NAL_STATUS NalInitializeAdapter(NAL_DEVICE_LOCATION Location, void *Device, NAL_ADAPTER_HANDLE *Handle,
                                NAL_INIT_FLAGS InitFlags);
NAL_STATUS NalReleaseAdapter(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalStartAdapter(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalStopAdapter(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalResetAdapter(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalResetAdapterEx(NAL_ADAPTER_HANDLE Handle, uint32_t ResetType);
NAL_STATUS NalResetLink(NAL_ADAPTER_HANDLE Handle, uint64_t Argument1, uint64_t Argument2);
NAL_STATUS NalSetResetDelay(NAL_ADAPTER_HANDLE Handle, uint32_t Milliseconds);

// ---- NVM operations ------------------------------------------------------------
// Offsets and counts are in 16-bit words.
NAL_STATUS NalGetEepromSize(NAL_ADAPTER_HANDLE Handle, uint32_t *Size);
NAL_STATUS NalReadEeprom16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Value);
NAL_STATUS NalReadEepromBuffer16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Count, uint16_t *Buffer);
NAL_STATUS NalWriteEeprom16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t Value);
NAL_STATUS NalWriteEepromBuffer16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Count, const uint16_t *Buffer);
NAL_STATUS NalUpdateEepromChecksum(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalVerifyEepromChecksum(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalCalculateEepromChecksum(NAL_ADAPTER_HANDLE Handle, uint16_t *Checksum);
NAL_STATUS NalCalculateEepromSizeWord(NAL_ADAPTER_HANDLE Handle, uint16_t *Value);
NAL_STATUS NalUpdateEepromSizeWord(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageSize, uint8_t *Changed);
NAL_STATUS NalVerifyEepromSizeWord(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalWriteEepromImage(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t WordCount, uint8_t KeepFlag,
                               uint16_t *Output);
NAL_STATUS NalWriteSharedEepromImage(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t WordCount,
                                     uint8_t Flag1, uint8_t Flag2, uint16_t *Output);
NAL_STATUS NalReadETrackId(NAL_ADAPTER_HANDLE Handle, uint32_t *ETrackId);
NAL_STATUS NalUpdateFirmwareChecksums(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageSize);
NAL_STATUS NalVerifyFirmwareChecksums(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageSize);
NAL_STATUS NalReadAdapterMacAddress(NAL_ADAPTER_HANDLE Handle, uint8_t *MacAddress);
NAL_STATUS NalReadMacAddressByIndex(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint8_t *Buffer, uint32_t Size);
NAL_STATUS NalWriteMacAddressByIndex(NAL_ADAPTER_HANDLE Handle, uint32_t Index, const uint8_t *Buffer, uint32_t Size);
NAL_STATUS NalUpdateAllEepromChecksums(NAL_ADAPTER_HANDLE Handle);
NAL_EEPROM_INFO *NalGetEepromInfo(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalReadMacAddressFromEeprom(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint8_t *MacAddress);
NAL_STATUS NalWriteMacAddressToEeprom(NAL_ADAPTER_HANDLE Handle, uint32_t Index, const uint8_t *MacAddress);

// ---- Identity and registers ---------------------------------------------------
uint32_t NalGetModuleNumber(NAL_ADAPTER_HANDLE Handle);
uint32_t NalGetLanPort(NAL_ADAPTER_HANDLE Handle);
uint32_t NalGetMediaType(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalGetSupportedPhysicalLayer(NAL_ADAPTER_HANDLE Handle, uint64_t *Mask);
NAL_STATUS NalSetAdapterLed(NAL_ADAPTER_HANDLE Handle, bool On);
uint64_t NalGetRegisterSetAddress(NAL_ADAPTER_HANDLE Handle, uint64_t *PhysicalAddress);
NAL_STATUS NalReadMacRegister32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value);
NAL_STATUS NalReadMacRegister16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Value);
NAL_STATUS NalReadMacRegister8(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t *Value);
NAL_STATUS NalWriteMacRegister32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Value);
NAL_STATUS NalWriteMacRegister16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t Value);
NAL_STATUS NalWriteMacRegister8(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t Value);
NAL_STATUS NalReadIndirectRegister32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value);
NAL_STATUS NalWriteIndirectRegister32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Value);
uint32_t NalGetMsiXBarSize(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalReadMsiXBar32(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint32_t *Value);
NAL_STATUS NalWriteMsiXBar32(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint32_t Value);
NAL_STATUS NalReadSbIosfRegister(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Target, uint32_t *Value);
NAL_STATUS NalWriteSbIosfRegister(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Target, uint32_t Value);
NAL_STATUS NalReadAnalogRegister8(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint32_t Index, uint8_t *Value);
NAL_STATUS NalWriteAnalogRegister8(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint32_t Index, uint8_t Value);
bool NalIsPciCsrAccessSupported(NAL_ADAPTER_HANDLE Handle);

// The device API beyond the record and the NVM, one header per seam; kept
// here too so that a family module sees the whole API through one include.
#include "src/device_adminq.h"
#include "src/device_dma.h"
#include "src/device_filter.h"
#include "src/device_firmware.h"
#include "src/device_flash.h"
#include "src/device_link.h"
#include "src/device_offload.h"
#include "src/device_phy.h"
#include "src/device_phystore.h"
#include "src/device_power.h"
#include "src/device_queue.h"
#include "src/device_timesync.h"
#include "src/device_transmit.h"
