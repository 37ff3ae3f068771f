// The adapter record, its table of operation slots and the handle table: what
// the core and the family modules share about an open adapter, and the one
// shape of the device API's operations over the slots. The tool never sees
// this header; it holds a NAL_ADAPTER_HANDLE and uses device_i.h.
//
// A NAL_ADAPTER_HANDLE is the record's address and is accepted only while it
// is listed in NalAdapterHandleTable. The family module's initialiser fills
// the slots it supports; an empty slot makes the matching device-API
// operation answer NAL_NOT_IMPLEMENTED.
#pragma once

#include "src/device_i.h"
#include "src/device_slots.h"
#include "src/efi2/nalos.h"

// The record of one opened adapter. The OS layer names it by its tag.
typedef struct NAL_ADAPTER_STRUCTURE {
  NAL_MAC_TYPE MacType;
  uint8_t StateFlag;
  uint8_t StoppedFlag;       // set by a family stop, cleared by its start
  uint64_t HandleTag;        // own address | NAL_ADAPTER_HANDLE_TAG
  NAL_INIT_FLAGS InitFlags;  // as given, without the forced-base-driver bit
  int32_t OsReserved;        // kept by the OS layer; -1 on UEFI
  uint64_t RegisterSetAddress;
  uint64_t RegisterSetPhysicalAddress;
  uint64_t MsixBarAddress;
  uint64_t MsixBarPhysicalAddress;
  uint16_t IoPortBase;
  NAL_OTP_INFO OtpInfo;
  NAL_FLASH_INFO FlashInfo;
  void *AdapterInterface;  // the family's hardware block, owned by the family module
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
  uint32_t ResetDelay;  // milliseconds waited after every reset and link reset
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
  void *Context;  // the caller's record; never read by the NAL
  NAL_PCI_CSR_WINDOW PciCsrWindow;
  NAL_ADAPTER_PRIVATE_FUNCTIONS *PrivateFunctions;
  NAL_EXTERNAL_PHY_DATA ExternalPhy;
  uint8_t DriverMode;        // 1 when a driver holds the device's memory exclusively
  uint8_t SbIosfAccessFlag;  // side-band access, set by the 10-gigabit family
  uint8_t PhyInterfaceOwnershipHeld;
  uint32_t LoopbackMode;          // kept by the families' start paths
  uint32_t TupleFilterRowCount;   // rows allocated behind TupleFilterConfiguration.Rows
  uint32_t FlowDirectorRowCount;  // rows allocated behind FlowDirectorConfiguration.Rows
  uint32_t IpSecRowCount;         // rows allocated behind IpSecConfiguration.Rows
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
// Copies the record's MAC type, location, register addresses and port base
// into its OS record (none: 0); NAL_INVALID_ADAPTER_HANDLE for a NULL handle.
NAL_STATUS _NalUpdateAdapterOs(NAL_ADAPTER_HANDLE Adapter);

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
// The side-band access flag the 10-gigabit family sets on the record.
uint8_t _NalGetSbIosfAccessFlag(NAL_ADAPTER_HANDLE Handle);

// Free the filter rows and the IPsec rows an adapter record holds; its
// release calls them.
void _NalFreeFilterConfigurations(NAL_ADAPTER_STRUCTURE *Adapter);
void _NalFreeIpSecConfiguration(NAL_ADAPTER_STRUCTURE *Adapter);

// Generic adapter operations that families install in their slots
// (src/naldevice_slots.cpp).
// The mapped register set of the adapter record, and its bus address.
uint64_t _NalGenericGetRegisterSetAddress(NAL_ADAPTER_HANDLE Handle, uint64_t *PhysicalAddress);
NAL_STATUS _NalGenericGetMsiCapability(NAL_ADAPTER_HANDLE Handle, uint32_t *CapabilityOffset, uint8_t *Present);
NAL_STATUS _NalGenericGetMsiXCapability(NAL_ADAPTER_HANDLE Handle, uint32_t *VectorMask, uint64_t *TableBarAddress,
                                        uint32_t *TableOffset, uint32_t *CapabilityOffset, uint8_t *Present);
NAL_STATUS _NalGenericReadMsiXBar32(NAL_ADAPTER_HANDLE Handle, uint32_t DwordIndex, uint32_t *Value);
NAL_STATUS _NalGenericWriteMsiXBar32(NAL_ADAPTER_HANDLE Handle, uint32_t DwordIndex, uint32_t Value);
NAL_STATUS _NalGenericReadPhyRegisterPage16(NAL_ADAPTER_HANDLE Handle, uint32_t Page, uint32_t Register,
                                            uint16_t *Value);
NAL_STATUS _NalGenericWritePhyRegisterPage16(NAL_ADAPTER_HANDLE Handle, uint32_t Page, uint32_t Register,
                                             uint16_t Value);
