// Generic device functions the families install in their slots or call:
// the register-read hook of their hardware code, the shared pool of
// transmit buffers, descriptor helpers, the offload defaults with the IPsec
// rows, and small helpers for MAC addresses and EEPROM images.
#pragma once

#include <stdint.h>

#include "src/adapter_i.h"

// The register's value, or 0 when it cannot be read.
uint32_t _NalReadMacRegister32Value(NAL_ADAPTER_HANDLE Handle, uint32_t Offset);

// Copies the MAC and adds Index to its third byte; 1 for an index of 255 or
// more or a NULL argument.
NAL_STATUS _NalMakeIndexedMacAddress(const uint8_t *MacAddress, uint32_t Index, uint8_t *Output);

// Copies the smaller of the two images' words into Destination, from word 3
// on unless CopyMac is set (the destination keeps its MAC address). The
// source's size word is brought up to date first.
NAL_STATUS _NalCopyEepromImage(NAL_ADAPTER_STRUCTURE *Adapter, uint16_t *Source, uint32_t SourceWords, uint8_t CopyMac,
                               uint16_t *Destination, uint32_t DestinationWords);

// ---- Transmit-buffer pool -------------------------------------------------------
constexpr uint32_t NAL_NO_TRANSMIT_BUFFER = 0xFFFFFFFF;
NAL_STATUS _NalAllocateTransmitBuffers(NAL_ADAPTER_STRUCTURE *Adapter, uint32_t Count, uint32_t BufferSize,
                                       uint32_t Alignment);
uint32_t _NalAcquireTransmitBuffer(NAL_ADAPTER_STRUCTURE *Adapter, uint32_t Queue);
NAL_STATUS _NalAddTransmitBufferReference(NAL_ADAPTER_STRUCTURE *Adapter, uint32_t Index, uint32_t Queue);
NAL_STATUS _NalReleaseTransmitBuffer(NAL_ADAPTER_STRUCTURE *Adapter, uint32_t *Index, uint32_t Queue);
uint32_t _NalGetFreeTransmitBufferCount(NAL_ADAPTER_STRUCTURE *Adapter);
NAL_STATUS _NalResetTransmitBuffers(NAL_ADAPTER_STRUCTURE *Adapter);
NAL_STATUS _NalFreeTransmitBuffers(NAL_ADAPTER_STRUCTURE *Adapter);
// The smaller of the queue's free descriptors and the pool's free buffers.
NAL_STATUS _NalGetUsableTransmitBufferCount(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, uint32_t *Count);

// ---- Descriptors (types below 4 are 16 bytes, the others 32) --------------------
// The ring descriptor itself when InPlace is 1 and the platform's driver holds
// the ring, else a copy of it in LocalCopy.
void *_NalGetDescriptorForRead(void *RingDescriptor, void *LocalCopy, uint32_t Type, uint8_t InPlace);
// Copies Source into the ring and answers 0; answers 1 without copying when
// the ring is used in place.
uint8_t _NalPutDescriptor(void *RingDescriptor, const void *Source, uint32_t Type, uint8_t InPlace);
// Logs the descriptor's dwords in ascending order (mask 0x20).
void _NalPrintDescriptor(const void *Descriptor, uint32_t Type);

// ---- Offload defaults and IPsec ---------------------------------------------------
NAL_STATUS _NalSetTsoSetting(NAL_ADAPTER_HANDLE Handle, const uint32_t *Setting);
NAL_STATUS _NalSetDefaultTsoConfiguration(NAL_ADAPTER_HANDLE Handle);
// Stores Configuration in the adapter, its rows (as many as the adapter's
// table holds) copied into the adapter's own table, allocated on first use.
NAL_STATUS NalSetIpSecConfiguration(NAL_ADAPTER_HANDLE Handle, const NAL_IPSEC_CONFIGURATION *Configuration);
// Stores a configuration whose first row is a test association: the key
// pattern of the setting TESSALINE_IPSEC_TEST_ASSOCIATION ("PATTERN:SALT")
// repeated into the 16-byte key, and its salt. Without the setting nothing is
// stored and the answer is "Not Implemented"; an adapter without associations
// stores nothing and answers 0.
NAL_STATUS _NalSetDefaultIpSecConfiguration(NAL_ADAPTER_HANDLE Handle);
// Copies the current row out and returns its index.
uint8_t _NalGetCurrentIpSecRow(NAL_ADAPTER_HANDLE Handle, NAL_IPSEC_SA_ROW *Row);
// Makes row Index current and copies it out; 1 for an index past the table.
NAL_STATUS _NalSetCurrentIpSecRow(NAL_ADAPTER_HANDLE Handle, uint8_t Index, NAL_IPSEC_SA_ROW *Row);
uint32_t _NalGetUsedIpSecSaCount(NAL_ADAPTER_HANDLE Handle);
// Copies the adapter's 36-byte transmit-offload parameter block.
NAL_STATUS _NalGetTxOffloadParameters(NAL_ADAPTER_HANDLE Handle, uint8_t *Parameters);

// ---- Slot wrappers -------------------------------------------------------------------
NAL_STATUS _NalGetTransmitDescriptorCountOnQueue(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, uint32_t *Count);
NAL_STATUS _NalSetInterruptThrottling(NAL_ADAPTER_HANDLE Handle, uint32_t Vector, uint32_t Value);
NAL_STATUS _NalGetRssHwSpecs(NAL_ADAPTER_HANDLE Handle, uint32_t *First, uint32_t *Second);
uint32_t _NalGetRssRedirectionTableEntry(NAL_ADAPTER_HANDLE Handle, uint32_t Index);
NAL_STATUS _NalSetPacketBufferEcc(NAL_ADAPTER_HANDLE Handle, uint8_t Enable);
