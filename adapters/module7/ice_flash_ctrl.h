// Flash reads through the flash controller's registers (blank flash, debug
// firmware).
#pragma once

#include "src/adapter_i.h"

// Reads Count bytes (4-64, a multiple of 4, inside one 64-byte block).
NAL_STATUS _NalIceFlashCtrlRead(NAL_ADAPTER_HANDLE Handle, uint32_t Address, uint32_t *Buffer, uint32_t Count);
NAL_STATUS _NalIceSpiReadFlash8(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t *Value);
NAL_STATUS _NalIceSpiReadFlash16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Value);
NAL_STATUS _NalIceSpiReadFlash32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value);

// Writes Count bytes (4-64, a multiple of 4, inside one 64-byte block) into
// erased flash.
NAL_STATUS _NalIceFlashCtrlWrite(NAL_ADAPTER_HANDLE Handle, uint32_t Address, const uint32_t *Buffer, uint32_t Count);
// Erases one 4 KiB sector.
NAL_STATUS _NalIceSpiEraseFlashSector(NAL_ADAPTER_HANDLE Handle, uint32_t Sector);
NAL_STATUS _NalIceSpiReadFlashSector(NAL_ADAPTER_HANDLE Handle, uint32_t Sector, uint8_t *Buffer, uint32_t *Size);
NAL_STATUS _NalIceSpiWriteFlashSector(NAL_ADAPTER_HANDLE Handle, uint32_t Sector, const uint8_t *Buffer, uint32_t Size);
NAL_STATUS _NalIceSpiGetFlashSize(NAL_ADAPTER_HANDLE Handle, uint32_t *Size);
NAL_STATUS _NalIceSpiEraseFlashImage(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIceSpiWriteFlashImage(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t Size,
                                     NAL_PROGRESS_CALLBACK Progress);
NAL_STATUS _NalIceSpiWriteFlashImageEx(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t Size, uint32_t Flags,
                                       NAL_PROGRESS_CALLBACK Progress);
NAL_STATUS _NalIceSpiGetShadowRamValidBankOffset(NAL_ADAPTER_HANDLE Handle, uint32_t *Offset);
// The committed shadow RAM of a blank flash: the valid bank's words, read
// through the flash controller (nothing else keeps a copy).
NAL_STATUS _NalIceSpiReadCommittedShadowRam(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Count,
                                            uint16_t *Buffer);
NAL_STATUS _NalIceSpiCalculateChecksum(NAL_ADAPTER_HANDLE Handle, uint16_t *Checksum);
NAL_STATUS _NalIceSpiUpdateChecksum(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIceSpiWriteMacAddressByIndex(NAL_ADAPTER_HANDLE Handle, uint32_t Type, const uint8_t *MacAddress,
                                            uint32_t Index);
NAL_STATUS _NalIceUpdateChecksumInBuffer(NAL_ADAPTER_HANDLE Handle, uint8_t *Image, uint32_t ImageSize);
