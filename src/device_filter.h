// The device API: receive filters, VMDq and virtual functions.
// Each operation checks the handle, then calls the family's slot
// (NAL_NOT_IMPLEMENTED when the family left it empty).
#pragma once

#include "src/device_i.h"

// ---- Receive filters, VMDq and virtual functions ------------------------------------------
constexpr uint32_t NAL_RX_FILTER_ETHERTYPE = 0;
// Selects the tuple rows in NalGetRxFilterCount. The tuple configuration calls use it to size and
// bound their row copies.
constexpr uint32_t NAL_RX_FILTER_TUPLE = 1;
// Plays the same part for the flow-director rows, whose table is separate from the tuple one.
constexpr uint32_t NAL_RX_FILTER_FLOW_DIRECTOR = 2;
uint32_t NalGetReceiveAddressCount(NAL_ADAPTER_HANDLE Handle);
// Entry comes last here but before the buffer in NalGetReceiveAddress.
NAL_STATUS NalSetReceiveAddress(NAL_ADAPTER_HANDLE Handle, const uint8_t *MacAddress, uint32_t Entry);
NAL_STATUS NalGetReceiveAddress(NAL_ADAPTER_HANDLE Handle, uint32_t Entry, uint8_t *Buffer, uint64_t Argument1,
                                uint64_t Argument2);
bool NalIsAddressInRarTable(NAL_ADAPTER_HANDLE Handle, uint64_t MacAddress, uint32_t Argument);
NAL_STATUS NalSetAdapterMacAddress(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint8_t *MacAddress);
NAL_STATUS NalSetPromiscuousMode(NAL_ADAPTER_HANDLE Handle, uint32_t Flags);
NAL_STATUS NalSetStoreBadPacket(NAL_ADAPTER_HANDLE Handle, uint8_t Store);
bool NalIsVlanEnabled(NAL_ADAPTER_HANDLE Handle, uint32_t VlanId);
NAL_STATUS NalSetVlanFiltering(NAL_ADAPTER_HANDLE Handle, uint8_t Enable);
NAL_STATUS NalSetDoubleVlan(NAL_ADAPTER_HANDLE Handle, uint8_t Enable);
NAL_STATUS NalSetEtherTypeFilter(NAL_ADAPTER_HANDLE Handle, uint8_t Argument1, uint8_t Argument2, uint16_t EtherType,
                                 uint8_t Argument3);
// Ask this before a get call below to learn how many rows the caller's array must hold. 0 can also
// mean that the family gave no answer.
uint32_t NalGetRxFilterCount(NAL_ADAPTER_HANDLE Handle, uint32_t FilterType);
// The first call for an adapter needs CopyRows 1, which creates the row table. The caller keeps
// ownership of its rows, as they are copied.
NAL_STATUS NalSetTupleFilterConfiguration(NAL_ADAPTER_HANDLE Handle,
                                          const NAL_TUPLE_FILTER_CONFIGURATION *Configuration, uint8_t CopyRows);
// Set Configuration->Rows before the call, either to null or to an array large enough for the
// filter count. An uninitialised pointer would be written through.
NAL_STATUS NalGetTupleFilterConfiguration(NAL_ADAPTER_HANDLE Handle, NAL_TUPLE_FILTER_CONFIGURATION *Configuration);
// Follows the same CopyRows and ownership rules as the tuple call.
NAL_STATUS NalSetFlowDirectorConfiguration(NAL_ADAPTER_HANDLE Handle,
                                           const NAL_FLOW_DIRECTOR_CONFIGURATION *Configuration, uint8_t CopyRows);
NAL_STATUS NalGetFlowDirectorConfiguration(NAL_ADAPTER_HANDLE Handle, NAL_FLOW_DIRECTOR_CONFIGURATION *Configuration);
NAL_STATUS NalEnableVmdq(NAL_ADAPTER_HANDLE Handle, uint8_t Enable);
// Any of the three outputs may be null when its value isn't wanted. Without a family answer the
// others read 1.
NAL_STATUS NalGetVmdqCapabilities(NAL_ADAPTER_HANDLE Handle, uint32_t *PoolCount, uint32_t *QueuesPerPool,
                                  uint8_t *Flag);
// ClassCount is required even when disabling.
NAL_STATUS NalSetDceMode(NAL_ADAPTER_HANDLE Handle, uint8_t Enable, uint8_t *ClassCount);
NAL_STATUS NalEnableVirtualDevices(NAL_ADAPTER_HANDLE Handle, uint32_t Count, uint8_t Flag);
// Both Count and Locations are required, so a call with null Locations can't be used to ask for
// the count alone.
NAL_STATUS NalGetVirtualDeviceLocations(NAL_ADAPTER_HANDLE Handle, uint32_t *Count, NAL_DEVICE_LOCATION *Locations);
uint32_t NalGetNumOfSupportedVfs(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalEnableRxFcoeFiltering(NAL_ADAPTER_HANDLE Handle, uint8_t Enable);
NAL_STATUS NalSetFcoeLegacyMode(NAL_ADAPTER_HANDLE Handle, uint8_t Enable);
NAL_STATUS NalGetPepNumber(NAL_ADAPTER_HANDLE Handle, uint32_t *PepNumber);
NAL_STATUS NalConfigureVxlanUdpPort(NAL_ADAPTER_HANDLE Handle, uint16_t Port);
NAL_STATUS NalAddUdpTunnel(NAL_ADAPTER_HANDLE Handle, uint16_t Port, uint8_t Type, uint64_t Argument);
// Index names the tunnel to remove; a UDP port number is not accepted in its place.
NAL_STATUS NalDelUdpTunnel(NAL_ADAPTER_HANDLE Handle, uint8_t Index);
