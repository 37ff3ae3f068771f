// Generic device functions the families install in their slots or call:
// the register-read hook of their hardware code, the shared pool of
// transmit buffers, and small helpers for MAC addresses and EEPROM images.
#pragma once

#include <stdint.h>

#include "src/device_i.h"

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
