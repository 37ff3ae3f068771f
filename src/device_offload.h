// The device API: offloads, MSI and MSI-X.
// Each operation checks the handle, then calls the family's slot
// (NAL_NOT_IMPLEMENTED when the family left it empty).
#pragma once

#include "src/device_i.h"

// ---- Offloads, MSI and MSI-X ---------------------------------------------------------------
constexpr uint32_t NAL_OFFLOAD_DCB = 0x100000;  // what NalSetDceMode turns on
uint32_t NalGetOffloadCapabilities(NAL_ADAPTER_HANDLE Handle);
uint32_t NalGetOffloadMode(NAL_ADAPTER_HANDLE Handle);
bool NalIsOffloadCapable(NAL_ADAPTER_HANDLE Handle, uint32_t Mask);
NAL_STATUS NalSetOffloadMode(NAL_ADAPTER_HANDLE Handle, uint32_t Modes);
NAL_STATUS NalSetTxOffloadParameters(NAL_ADAPTER_HANDLE Handle, uint64_t Parameters);
uint32_t NalGetMaxIpSecSaCount(NAL_ADAPTER_HANDLE Handle);
uint32_t NalGetMsixVectorMask(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalGetMsiXCapability(NAL_ADAPTER_HANDLE Handle, uint32_t *VectorMask, uint64_t *TableBarAddress,
                                uint32_t *TableOffset, uint32_t *CapabilityOffset, uint8_t *Present);
NAL_STATUS NalGetMsiCapability(NAL_ADAPTER_HANDLE Handle, uint32_t *CapabilityOffset, uint8_t *Present);
