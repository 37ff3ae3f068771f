// The device API: admin and control queues.
// Each operation checks the handle, then calls the family's slot
// (NAL_NOT_IMPLEMENTED when the family left it empty).
#pragma once

#include "src/device_i.h"

// ---- Admin and control queues ---------------------------------------------------------
NAL_STATUS NalInitializeAdminQ(NAL_ADAPTER_HANDLE Handle, uint32_t RingLength);
NAL_STATUS NalShutdownAdminQ(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalSendAdminQCmd(NAL_ADAPTER_HANDLE Handle, void *Descriptor, uint32_t DescriptorSize, void *Data,
                            uint32_t DataSize, uint8_t WithCookie);
NAL_STATUS NalCleanAdminQ(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalReceiveAdminQCmd(NAL_ADAPTER_HANDLE Handle, void *Descriptor, uint32_t DescriptorSize, void *Data,
                               uint32_t DataSize, uint32_t *Pending);
NAL_STATUS NalInitializeControlQ(NAL_ADAPTER_HANDLE Handle, uint32_t QueueType, uint32_t RingLength);
NAL_STATUS NalShutdownControlQ(NAL_ADAPTER_HANDLE Handle, uint32_t QueueType);
NAL_STATUS NalSendControlQCmd(NAL_ADAPTER_HANDLE Handle, uint32_t QueueType, void *Descriptor, uint32_t DescriptorSize,
                              void *Data, uint32_t DataSize, uint8_t WithCookie);
NAL_STATUS NalCleanControlQ(NAL_ADAPTER_HANDLE Handle, uint32_t QueueType);
NAL_STATUS NalReceiveControlQCmd(NAL_ADAPTER_HANDLE Handle, uint32_t QueueType, void *Descriptor,
                                 uint32_t DescriptorSize, void *Data, uint32_t DataSize, uint32_t *Pending);
bool NalIsControlQSupported(NAL_ADAPTER_HANDLE Handle, uint32_t QueueType);
