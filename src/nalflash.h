// Flash identification and the primitives it rides on: the table of known
// flash parts, the serial (JEDEC and legacy) identification over a bit-banged
// SPI wire, the parallel identification, and the storing of what was found in
// the adapter's NAL_FLASH_INFO.
//
// The wire is two device registers that the family's flash set-up names in
// NAL_FLASH_INFO (clock and chip select in the control register, data out and
// data in in the data register) together with the hooks that take and give
// back the family's flash semaphore around every transaction.
#pragma once

#include <stdint.h>

#include "src/device_i.h"

constexpr uint32_t NAL_FLASH_PART_COUNT = 67;
extern const NAL_FLASH_PART NalFlashPartTable[NAL_FLASH_PART_COUNT];

// SPI opcodes of identification and status writes.
constexpr uint8_t NAL_SPI_READ_JEDEC_ID = 0x9F;
constexpr uint8_t NAL_SPI_READ_ID = 0x90;
constexpr uint8_t NAL_SPI_READ_ELECTRONIC_SIGNATURE = 0xAB;
constexpr uint8_t NAL_SPI_READ_ID_LEGACY = 0x15;
constexpr uint8_t NAL_SPI_WRITE_ENABLE = 0x06;
constexpr uint8_t NAL_SPI_WRITE_DISABLE = 0x04;
constexpr uint8_t NAL_SPI_ENABLE_WRITE_STATUS = 0x50;
constexpr uint8_t NAL_SPI_WRITE_STATUS = 0x01;
constexpr uint8_t NAL_SPI_READ_STATUS = 0x05;
constexpr uint8_t NAL_SPI_READ = 0x03;
constexpr uint8_t NAL_SPI_PAGE_PROGRAM = 0x02;
constexpr uint8_t NAL_SPI_STATUS_UNPROTECT = 0x02;
constexpr uint8_t NAL_SPI_STATUS_PROTECT = 0xBE;

// Looks the ID up in the part table. Not found: the ID becomes the generic
// 0xFDFD, the part is row 0 and the answer is false.
bool _NalFindFlashPartById(uint16_t *FlashId, const NAL_FLASH_PART **Part);

// What a JEDEC answer (manufacturer, first device byte, capacity byte) names:
// the matched row and the size it implies. False, with the generic row and a
// size of 0, when the table does not know the part.
bool _NalResolveJedecId(uint8_t Manufacturer, uint8_t Device, uint8_t Capacity, const NAL_FLASH_PART **Part,
                        uint32_t *DetectedSize);

// Stores the identified part: detected size, identified flag, FlashId and the
// part copy (its size the detected size). Clears the status register's write
// protection when the row asks for it and the family filled the
// NalWriteFlashStatusRegister slot. 1 for a NULL argument.
NAL_STATUS _NalStoreFlashInfo(NAL_ADAPTER_STRUCTURE *Adapter, const NAL_FLASH_PART *Part, uint32_t DetectedSize);

// Serial identification: JEDEC ID, then the legacy ID commands. 0, or
// NAL_FLASH_DOES_NOT_EXIST with FlashId 0xFDFD when no command named a known part.
NAL_STATUS _NalSerialFlashDetectAndIdFlash(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalSerialFlashReadJedecId(NAL_ADAPTER_HANDLE Handle, uint8_t *Manufacturer, uint8_t *Device,
                                      uint8_t *Capacity);
NAL_STATUS _NalSerialFlashReadLegacyId(NAL_ADAPTER_HANDLE Handle, uint16_t *FlashId, const NAL_FLASH_PART **Part);
NAL_STATUS _NalSerialFlashReadId16(NAL_ADAPTER_HANDLE Handle, uint8_t Opcode, bool WithAddress, uint16_t *FlashId);

// Parallel identification through the flash window.
NAL_STATUS _NalGetFlashIdAndSize(NAL_ADAPTER_HANDLE Handle, uint32_t *Size, uint16_t *FlashId);
uint32_t _NalGetParallelFlashSize(uint16_t FlashId);

// Wire level. Every pin change is a read-modify-write of its register; a clock
// edge is followed by 1 us.
void _NalSerialFlashRaiseClock(NAL_ADAPTER_HANDLE Handle);
void _NalSerialFlashLowerClock(NAL_ADAPTER_HANDLE Handle);
void _NalSerialFlashSetChipSelect(NAL_ADAPTER_HANDLE Handle, uint8_t Level);  // 0 selects the chip
void _NalSerialFlashSetDataOut(NAL_ADAPTER_HANDLE Handle, uint8_t Level);
uint8_t _NalSerialFlashReadDataIn(NAL_ADAPTER_HANDLE Handle);
void _NalSerialFlashShiftOutByte(NAL_ADAPTER_HANDLE Handle, uint8_t Byte);
NAL_STATUS _NalSerialFlashSendByte(NAL_ADAPTER_HANDLE Handle, uint8_t Byte);
void _NalSerialFlashShiftOutAddress(NAL_ADAPTER_HANDLE Handle, uint32_t Address);
// One byte in, MSB first: each bit is sampled, then one clock pulse makes the
// part present the next, so a byte costs eight pulses.
uint8_t _NalSerialFlashClockInByte(NAL_ADAPTER_HANDLE Handle);

// Frames a transaction: the before-access hook, chip select. False when the
// hook failed, in which case nothing was driven and no end is due.
bool _NalSerialFlashBeginTransaction(NAL_ADAPTER_HANDLE Handle);
void _NalSerialFlashEndTransaction(NAL_ADAPTER_HANDLE Handle);

// Write-status-enable (0x50 for an SST part of kind 1, else 0x06) as its own
// command, then write status with 0x02 (unprotect 1) or 0xBE. Families put it
// into the NalWriteFlashStatusRegister slot.
NAL_STATUS _NalSerialFlashWriteStatusRegister(NAL_ADAPTER_HANDLE Handle, uint8_t Unprotect);

// ---- Flash device API ------------------------------------------------------
NAL_STATUS NalReadFlash8(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t *Value);
NAL_STATUS NalReadFlash16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Value);
NAL_STATUS NalReadFlash32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value);
NAL_STATUS NalWriteFlash8(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t Value);
NAL_STATUS NalWriteFlash16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t Value);
NAL_STATUS NalWriteFlash32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Value);
NAL_STATUS NalFlashWriteEnable(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalFlashWriteDisable(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalGetFlashSize(NAL_ADAPTER_HANDLE Handle, uint32_t *Size);
NAL_STATUS NalGetFlashInfo(NAL_ADAPTER_HANDLE Handle, NAL_FLASH_INFO *FlashInfo);
NAL_STATUS _NalGetDetectedFlashSize(NAL_ADAPTER_HANDLE Handle, uint32_t *Size);
