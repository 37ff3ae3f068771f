// The device API: DMA memory for an adapter.
// Each operation checks the handle, then calls the family's slot
// (NAL_NOT_IMPLEMENTED when the family left it empty).
#pragma once

#include "src/device_i.h"

// ---- DMA memory for an adapter ---------------------------------------------------------------
void *NalAllocateDeviceDmaMemory(NAL_ADAPTER_HANDLE Handle, uint32_t Size, uint32_t Alignment,
                                 uint64_t *PhysicalAddress, const char *File, uint32_t Line);
void NalFreeDeviceDmaMemory(NAL_ADAPTER_HANDLE Handle, void *Address, const char *File, uint32_t Line);
