// The device API: queues and resources.
// Each operation checks the handle, then calls the family's slot
// (NAL_NOT_IMPLEMENTED when the family left it empty).
#pragma once

#include "src/device_i.h"

// ---- Queues and resources ------------------------------------------------------------------
// Operations on a queue of the caller's choice refuse a queue at or beyond the
// queue count with the answer they give for a bad handle.
uint32_t NalGetTxQueueCount(NAL_ADAPTER_HANDLE Handle);
uint32_t NalGetRxQueueCount(NAL_ADAPTER_HANDLE Handle);
uint32_t NalGetCurrentTxQueue(NAL_ADAPTER_HANDLE Handle);
uint32_t NalGetCurrentRxQueue(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalSetCurrentTxQueue(NAL_ADAPTER_HANDLE Handle, uint32_t Queue);
NAL_STATUS NalSetCurrentRxQueue(NAL_ADAPTER_HANDLE Handle, uint32_t Queue);
bool NalIsQueueEnabled(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, bool Transmit);
NAL_STATUS NalDisableRxQueue(NAL_ADAPTER_HANDLE Handle, uint32_t Queue);
NAL_STATUS NalAllocateTransmitResources(NAL_ADAPTER_HANDLE Handle, uint32_t DescriptorCount, uint64_t Argument);
NAL_STATUS NalAllocateReceiveResources(NAL_ADAPTER_HANDLE Handle, uint32_t DescriptorCount, uint64_t Argument);
NAL_STATUS NalFreeTransmitResources(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalFreeReceiveResources(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalFreeReceiveResourcesPerQueue(NAL_ADAPTER_HANDLE Handle, uint32_t Queue);
NAL_STATUS NalAllocateReceiveResourcesPerQueue(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, uint32_t DescriptorCount);
NAL_STATUS NalSetTransmitUnit(NAL_ADAPTER_HANDLE Handle, bool Enable);
NAL_STATUS NalSetReceiveUnit(NAL_ADAPTER_HANDLE Handle, bool Enable);
NAL_STATUS NalSetInterrupts(NAL_ADAPTER_HANDLE Handle, bool Enable);
NAL_STATUS NalSetRxDescriptorType(NAL_ADAPTER_HANDLE Handle, uint32_t Type);
NAL_STATUS NalSetTxDescriptorType(NAL_ADAPTER_HANDLE Handle, uint32_t Type);
uint32_t NalGetRxDescriptorType(NAL_ADAPTER_HANDLE Handle);
uint32_t NalGetTxDescriptorType(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalGetTransmitDescriptorCount(NAL_ADAPTER_HANDLE Handle, uint32_t *Count);
uint32_t NalGetTxMode(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalSetTxMode(NAL_ADAPTER_HANDLE Handle, uint32_t Mode);
