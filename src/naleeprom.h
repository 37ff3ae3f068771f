// Generic EEPROM helpers of the NAL core that the 1-gigabit and 10-gigabit
// families share: word access to an NVM image in memory or to the device,
// the EEPROM size probe, and the CRC-8 and checksum protections of the
// manageability blocks, each computed, verified or rewritten.
//
// Offsets are 16-bit word offsets unless named byte offsets. An image
// argument of NULL means the device (NalReadEeprom16/NalWriteEeprom16).
#pragma once

#include <stdint.h>

#include "src/adapter_i.h"

// CRC-8 of the manageability blocks: polynomial 0x07, initial 0, no
// reflection, no final XOR; a word is fed low byte first.
uint8_t _NalGenericCrc8Byte(uint8_t Crc, uint8_t Byte);
uint8_t _NalGenericCrc8Word(uint8_t Crc, uint16_t Word);

NAL_STATUS _NalGenericReadEeprom16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, const uint16_t *Image,
                                   uint32_t ImageSize, uint16_t *Value);
NAL_STATUS _NalGenericWriteEeprom16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Image, uint32_t ImageSize,
                                    uint16_t Value);

// Finds the EEPROM's size in words by writing a marker into its last
// addressable word and looking for where the address wraps; the overwritten
// word is restored and the size stored in the record's NAL_EEPROM_INFO.
// NAL_EEPROM_WRITE_FAILED when the marker does not stick (size unchanged);
// a failed access ends the probe with its status after the restore.
NAL_STATUS _NalGenericDetectEepromSize(NAL_ADAPTER_HANDLE Handle, uint32_t *Size);

// Calculators.
NAL_STATUS _NalGenericCalculateAsf1Crc(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t ImageSize,
                                       uint32_t ByteOffset, uint8_t *Crc);
NAL_STATUS _NalGenericCalculateAsf2Checksum(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t ImageSize,
                                            uint16_t Pointer, uint16_t *Checksum);
NAL_STATUS _NalGenericCalculateManageabilityCrc(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t ImageSize,
                                                uint32_t PointerWord, uint8_t *Crc, uint16_t *Pointer);
NAL_STATUS _NalGenericCalculateManageabilityCrcWord(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image,
                                                    uint32_t ImageSize, uint32_t PointerWord, uint8_t *Crc,
                                                    uint16_t *Pointer);
NAL_STATUS _NalGenericCalculateFirmwareCrc(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t ImageSize,
                                           uint16_t Start, uint8_t *Crc, uint16_t *End);

// Verify (any flag but 1) or rewrite (flag 1) a stored protection.
constexpr uint8_t NAL_CHECKSUM_UPDATE = 1;
NAL_STATUS _NalGenericVerifyOrUpdateAsf1Crc(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageSize,
                                            uint16_t CrcWord, uint32_t ByteOffset, uint8_t Flag);
NAL_STATUS _NalGenericVerifyOrUpdateManageabilityCrc(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageSize,
                                                     uint32_t PointerWord, uint8_t Flag);
NAL_STATUS _NalGenericVerifyOrUpdateManageabilityCrcWord(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageSize,
                                                         uint32_t PointerWord, uint8_t Flag);
NAL_STATUS _NalGenericVerifyOrUpdateFirmwareCrc(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageSize,
                                                uint16_t Start, uint8_t Flag);
NAL_STATUS _NalGenericVerifyOrUpdateAsf2Checksum(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageSize,
                                                 uint32_t Unused1, uint32_t Unused2, uint8_t Flag);
