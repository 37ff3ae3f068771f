// The device API: transmit and receive.
// Each operation checks the handle, then calls the family's slot
// (NAL_NOT_IMPLEMENTED when the family left it empty).
#pragma once

#include "src/device_i.h"

// ---- Transmit and receive ------------------------------------------------------------------
// The plain operations use the current queue. A confirm timeout of 0 means 500.
NAL_STATUS NalTransmitData(NAL_ADAPTER_HANDLE Handle, void *Buffer, uint32_t Size, void *DescriptorOptions);
// Queue counts from 0 and must be below NalGetTxQueueCount. A queue beyond that gives
// NAL_INVALID_ADAPTER_HANDLE, the same answer as a bad handle.
NAL_STATUS NalTransmitDataOnQueue(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, void *Buffer, uint32_t Size,
                                  void *DescriptorOptions);
NAL_STATUS NalTransmitDataAndConfirm(NAL_ADAPTER_HANDLE Handle, void *Buffer, uint32_t Size, uint32_t Timeout,
                                     uint64_t Argument);
NAL_STATUS NalTransmitDataOnQueueAndConfirm(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, void *Buffer, uint32_t Size,
                                            uint32_t Timeout, uint64_t Argument);
// Buffer and Descriptor must both be non-null. Without a descriptor, use
// NalTransmitDataOnQueueAndConfirm.
NAL_STATUS NalTransmitDataAndDescriptorOnQueueAndConfirm(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, void *Buffer,
                                                         uint32_t Size, uint32_t Timeout, uint64_t Argument,
                                                         void *Descriptor);
NAL_STATUS NalTransmitDataAndDescriptorOnQueue(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, void *Buffer, uint32_t Size,
                                               uint64_t Argument, void *Descriptor);
NAL_STATUS NalTransmitDescriptorOnQueue(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, void *Descriptor);
NAL_STATUS NalReceiveData(NAL_ADAPTER_HANDLE Handle, void *Buffer, uint32_t *Size, uint64_t Argument);
// Here Queue is held against NalGetRxQueueCount, so a number that is valid for transmit need not
// be valid for receive.
NAL_STATUS NalReceiveDataOnQueue(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, void *Buffer, uint32_t *Size,
                                 uint64_t Argument);
NAL_STATUS NalReceiveDataAndDescriptor(NAL_ADAPTER_HANDLE Handle, void *Buffer, uint32_t *Size, uint64_t Argument,
                                       void *Descriptor);
// Buffer, Size and Descriptor are all required; leaving one out fails before the family is called.
NAL_STATUS NalReceiveDataAndDescriptorOnQueue(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, void *Buffer, uint32_t *Size,
                                              uint64_t Argument, void *Descriptor);
NAL_STATUS NalGetTransmitResourceCount(NAL_ADAPTER_HANDLE Handle, uint32_t *Count);
NAL_STATUS NalGetTransmitResourceCountOnQueue(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, uint32_t *Count);
NAL_STATUS NalGetReceiveResourceCount(NAL_ADAPTER_HANDLE Handle, uint32_t *Count);
// Answers NAL_INVALID_PARAMETER for an unknown queue, unlike NalGetTransmitResourceCountOnQueue,
// which answers NAL_INVALID_ADAPTER_HANDLE.
NAL_STATUS NalGetReceiveResourceCountOnQueue(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, uint32_t *Count);
// Reports no status. To learn whether packets are left, call NalGetReceiveResourceCountOnQueue
// afterwards.
void NalFlushReceiveQueue(NAL_ADAPTER_HANDLE Handle, uint32_t Queue);
// TotalSize must be a non-zero multiple of PacketSize, such as 6000 for four packets of 1500, and
// PacketSize may not exceed NalGetMaxPacketSize. Argument must be non-zero.
NAL_STATUS NalLoadPackets(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, void *Buffer, uint32_t TotalSize,
                          uint32_t PacketSize, uint64_t Argument);
NAL_STATUS NalLoadBlastPacket(NAL_ADAPTER_HANDLE Handle, void *Buffer, uint32_t Size);
// A null Buffer or an Argument3 of 0 gives NAL_INVALID_PARAMETER, as does an unknown queue.
NAL_STATUS NalTransmitPackets(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, void *Buffer, uint32_t Argument1,
                              uint32_t Argument2, uint64_t Argument3);
NAL_STATUS NalTransmitBlastOnQueue(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, uint64_t Argument);
// Calls into the family each time to refresh the value, so it is more than a read of a stored
// field. A null Size answers NAL_INVALID_ADAPTER_HANDLE.
NAL_STATUS NalGetMaxPacketSize(NAL_ADAPTER_HANDLE Handle, uint32_t *Size);
// Returns the size itself rather than a status, so a failure has no code of its own.
uint32_t NalGetFifoSize(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalReadFifo32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value);
NAL_STATUS NalWriteFifo32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Value);
uint32_t NalGetDescriptorCacheSize(NAL_ADAPTER_HANDLE Handle);
// Start and End are both outputs and both required.
NAL_STATUS NalGetDescriptorCacheRange(NAL_ADAPTER_HANDLE Handle, uint32_t Transmit, uint32_t *Start, uint32_t *End);
uint32_t NalGetHwStatFailures(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalGetAdapterStatistics(NAL_ADAPTER_HANDLE Handle, void *Buffer, uint32_t Size);
NAL_STATUS NalClearAdapterStatistics(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalUpdatePacketCounters(NAL_ADAPTER_HANDLE Handle, uint8_t Transmitted, uint8_t Received);
