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

#include "src/adapter_i.h"

// The adapter's flash record, for a handle already checked.
inline NAL_FLASH_INFO &_NalFlashInfo(NAL_ADAPTER_HANDLE Handle) {
  return _NalHandleToStructurePointer(Handle)->FlashInfo;
}

// A long access through the window gives the flash ownership back every
// NAL_FLASH_OWNERSHIP_PERIOD_BYTES bytes, so that the firmware gets its turn:
// _NalRefreshFlashOwnership releases it, pauses, and takes it again through
// Take ("Lost flash access!" when that fails).
constexpr uint32_t NAL_FLASH_OWNERSHIP_PERIOD_BYTES = 4096;
NAL_STATUS _NalRefreshFlashOwnership(NAL_ADAPTER_HANDLE Handle, NAL_STATUS (*Take)(NAL_ADAPTER_HANDLE Handle));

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
constexpr uint8_t NAL_SPI_STATUS_BUSY = 0x01;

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

// Reads Count (up to 4) bytes from Offset with ReadByte and composes them,
// lowest address in the lowest byte.
NAL_STATUS _NalComposeFlashBytes(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Count, uint32_t *Value,
                                 NAL_STATUS (*ReadByte)(NAL_ADAPTER_HANDLE, uint32_t, uint8_t *));

// Calls a long operation's progress callback (when there is one) with the
// percentage of Total that Done makes.
void _NalReportFlashProgress(NAL_PROGRESS_CALLBACK Progress, uint64_t Done, uint64_t Total);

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

// ---- Bit-banged commands and data (framing: the caller holds chip select
// low only for the command; "Begin/EndAccess" are the family's hooks) -------
NAL_STATUS _NalSerialFlashBeginAccess(NAL_ADAPTER_HANDLE Handle);
void _NalSerialFlashEndAccess(NAL_ADAPTER_HANDLE Handle);
uint8_t _NalSerialFlashReadStatusRegister(NAL_ADAPTER_HANDLE Handle);
void _NalSerialFlashWriteEnable(NAL_ADAPTER_HANDLE Handle);
void _NalSerialFlashWriteDisable(NAL_ADAPTER_HANDLE Handle);
// Polls the status register (a delay before each read) until the part is not
// busy; false when it still is after Polls reads.
bool _NalSerialFlashWaitWhileBusy(NAL_ADAPTER_HANDLE Handle, uint32_t Polls, uint32_t DelayUs);
NAL_STATUS _NalBitBangReadFlash8(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t *Value);
NAL_STATUS _NalBitBangReadFlash16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Value);
NAL_STATUS _NalBitBangReadFlash32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value);
NAL_STATUS _NalBitBangReadFlashBuffer(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t *Buffer, uint32_t Size,
                                      NAL_PROGRESS_CALLBACK Progress);
NAL_STATUS _NalBitBangWriteFlash8(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t Value);
NAL_STATUS _NalBitBangWriteFlash16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t Value);
NAL_STATUS _NalBitBangWriteFlash32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Value);
// Opcode, address and first byte of a page program; chip select stays low.
void _NalBitBangStartPageProgram(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t FirstByte);
void _NalSstStartWordProgram(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t Word);
void _NalSstContinueWordProgram(NAL_ADAPTER_HANDLE Handle, uint16_t Word);

// ---- Memory window -----------------------------------------------------------
// An access of Width bytes at Offset lies wholly inside the flash (1 when
// not) and, when asked, at an offset the window serves (NAL_FLASH_BAD_INDEX: a dword
// at a multiple of 4, a word not across a dword).
NAL_STATUS _NalCheckFlashSpan(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Width, bool CheckAlignment);
NAL_STATUS _NalMemReadFlash32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value);
NAL_STATUS _NalMemReadFlash16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Value);
NAL_STATUS _NalMemReadFlash8(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t *Value);
NAL_STATUS _NalMemWriteFlash32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Value);
NAL_STATUS _NalMemWriteFlash16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t Value);
NAL_STATUS _NalMemWriteFlash8(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t Value);
NAL_STATUS _NalMemReadFlash32WithSemaphore(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value);
NAL_STATUS _NalMemReadFlash16WithSemaphore(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Value);
NAL_STATUS _NalMemReadFlash8WithSemaphore(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t *Value);
NAL_STATUS _NalMemWriteFlash32WithSemaphore(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Value);
NAL_STATUS _NalMemWriteFlash16WithSemaphore(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t Value);
NAL_STATUS _NalMemWriteFlash8WithSemaphore(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t Value);

// ---- Software-sequenced flash controller ---------------------------------------
NAL_STATUS _NalFlswWaitForReady(NAL_ADAPTER_HANDLE Handle, uint8_t *Flag);
NAL_STATUS _NalFlswIssueCommand(NAL_ADAPTER_HANDLE Handle, uint32_t Opcode, uint32_t Address);
NAL_STATUS _NalFlswSetByteCount(NAL_ADAPTER_HANDLE Handle, uint32_t Count);
NAL_STATUS _NalFlswWriteData(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Size, uint32_t Value);
NAL_STATUS _NalFlswWriteFlash8(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t Value);
NAL_STATUS _NalFlswWriteFlash16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t Value);
NAL_STATUS _NalFlswWriteFlash32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Value);
NAL_STATUS _NalFlswReadData(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Size, uint32_t *Value);
NAL_STATUS _NalFlswReadFlash8(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t *Value);
NAL_STATUS _NalFlswReadFlash16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Value);
NAL_STATUS _NalFlswReadFlash32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value);
// Dwords read from Offset on, with no bound but the sequencer's own: for a
// caller that knows the part's extent without an identified flash.
NAL_STATUS _NalFlswReadDwords(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Dwords, uint32_t *Buffer,
                              NAL_PROGRESS_CALLBACK Progress);
NAL_STATUS _NalFlswReadFlashData(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Size, uint32_t *Buffer,
                                 NAL_PROGRESS_CALLBACK Progress);
NAL_STATUS _NalFlswReadFlashImage(NAL_ADAPTER_HANDLE Handle, uint32_t *Buffer, uint32_t *Size,
                                  NAL_PROGRESS_CALLBACK Progress);
NAL_STATUS _NalFlswWriteFlashData(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Size, const uint8_t *Buffer,
                                  NAL_PROGRESS_CALLBACK Progress);
// Erases every 4 KiB sector that [Offset, Offset + Size) touches.
NAL_STATUS NalFlswEraseFlashRegion(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Size);
NAL_STATUS _NalFlswWriteFlashRegion(NAL_ADAPTER_HANDLE Handle, const uint8_t *Buffer, uint32_t Size, uint32_t Offset,
                                    NAL_PROGRESS_CALLBACK Progress);

// ---- Erase -------------------------------------------------------------------
// Erases every erase unit that overlaps [Offset, Offset + Size).
NAL_STATUS _NalSerialFlashEraseSectors(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Size);
NAL_STATUS _NalBitBangEraseFlashRegion(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Size);
NAL_STATUS _NalSerialFlashEraseAll(NAL_ADAPTER_HANDLE Handle, uint32_t Size);
// NAL_FLASH_ID_UNKNOWN for a part identification did not name.
NAL_STATUS _NalBitBangEraseFlashImage(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalReturnTimeoutError(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Size);

// ---- Parallel flash ------------------------------------------------------------
constexpr uint32_t NAL_PARALLEL_FLASH_GROUP_NONE = 0;    // a serial flash
constexpr uint32_t NAL_PARALLEL_FLASH_GROUP_VERIFY = 1;  // program/verify commands
constexpr uint32_t NAL_PARALLEL_FLASH_GROUP_PAGES = 2;   // JEDEC page program
constexpr uint32_t NAL_PARALLEL_FLASH_GROUP_BYTES = 3;   // JEDEC byte program
uint32_t _NalGetParallelFlashGroup(uint16_t FlashId);
bool _NalIsFlashProgrammed(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalParallelFlashWaitForToggle(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalParallelFlashEraseImage(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalParallelFlashEraseWithVerify(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalParallelFlashEraseJedec(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalParallelFlashWriteWithVerifyCommand(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t Size,
                                                   NAL_PROGRESS_CALLBACK Progress);
NAL_STATUS _NalParallelFlashWriteBytes(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t Size,
                                       NAL_PROGRESS_CALLBACK Progress);
NAL_STATUS _NalParallelFlashWritePages(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t Size,
                                       NAL_PROGRESS_CALLBACK Progress);

// ---- Image and region writes -----------------------------------------------------
NAL_STATUS _NalSerialFlashUsingBarsWriteImage(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t Size,
                                              uint32_t Offset, NAL_PROGRESS_CALLBACK Progress);
NAL_STATUS _NalFlashWriteImageBySlots(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t Size, uint32_t Offset,
                                      NAL_PROGRESS_CALLBACK Progress);
NAL_STATUS _NalAtmelSerialFlashWriteImage(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t Size,
                                          uint32_t Offset, NAL_PROGRESS_CALLBACK Progress);
NAL_STATUS _NalSstSerialFlashWriteImage(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t Size, uint32_t Offset,
                                        NAL_PROGRESS_CALLBACK Progress);
NAL_STATUS _NalSerialFlashWriteImage(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t Size, uint32_t Offset,
                                     NAL_PROGRESS_CALLBACK Progress);
// Flags bit 0: the flash is already erased; bit 1 must be set (the generic
// writer keeps nothing of the old contents).
NAL_STATUS _NalGenericWriteFlashImageEx(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t Size, uint32_t Flags,
                                        NAL_PROGRESS_CALLBACK Progress);
NAL_STATUS _NalGenericWriteFlashImage(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t Size,
                                      NAL_PROGRESS_CALLBACK Progress);
NAL_STATUS _NalGenericWriteFlashRegionEx(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t Size,
                                         uint32_t Offset, uint32_t Flags, NAL_PROGRESS_CALLBACK Progress);
NAL_STATUS _NalGenericWriteFlashRegion(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t Size, uint32_t Offset,
                                       NAL_PROGRESS_CALLBACK Progress);

// ---- Reads and compares --------------------------------------------------------------
NAL_STATUS NalMemReadFlashData(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Size, uint8_t *Buffer,
                               NAL_PROGRESS_CALLBACK Progress);
NAL_STATUS NalMemReadFlashImageWithSemaphore(NAL_ADAPTER_HANDLE Handle, uint8_t *Buffer, uint32_t *Size,
                                             NAL_PROGRESS_CALLBACK Progress);
NAL_STATUS _NalVerifyFlashImage(NAL_ADAPTER_HANDLE Handle, uint32_t Unused, const uint8_t *Image, uint32_t Size,
                                uint32_t *FailedOffset, NAL_PROGRESS_CALLBACK Progress);
NAL_STATUS _NalGenericVerifyFlash(NAL_ADAPTER_HANDLE Handle, uint32_t StartOffset, const uint8_t *Image, uint32_t Size,
                                  uint32_t *FailedOffset, NAL_PROGRESS_CALLBACK Progress);

// ---- Flash modules ----------------------------------------------------------------------
// Module IDs the device API accepts: 0-35 and 37.
bool _NalIsFlashModuleIdValid(uint32_t Module);
bool NalIsFlashModuleSupported(NAL_ADAPTER_HANDLE Handle, uint32_t Module);
bool NalIsFlashModuleSigned(NAL_ADAPTER_HANDLE Handle, uint32_t Module);
NAL_STATUS NalGetFlashModuleSize(NAL_ADAPTER_HANDLE Handle, uint32_t Module, uint32_t *Size);
NAL_STATUS NalGetFlashModuleSizeFromBuffer(NAL_ADAPTER_HANDLE Handle, uint32_t Module, const uint8_t *Image,
                                           uint32_t ImageSize, uint32_t *Size);
NAL_STATUS NalGetModuleFromComboImage(NAL_ADAPTER_HANDLE Handle, uint32_t Module, const uint8_t *Image,
                                      uint32_t ImageSize, uint8_t **ModulePointer, uint32_t *ModuleSize);
NAL_STATUS NalGetFlashModulePointerOffset(NAL_ADAPTER_HANDLE Handle, uint32_t Module, uint32_t *Offset);
NAL_STATUS NalGetFlashModuleOffset(NAL_ADAPTER_HANDLE Handle, uint32_t Module, uint32_t *Offset);
NAL_STATUS NalFindPfaSubmoduleOffsetInBuffer(NAL_ADAPTER_HANDLE Handle, uint16_t SubmoduleId, const uint16_t *Buffer,
                                             uint16_t BufferSize, uint32_t *Offset);
NAL_STATUS NalFindPfaSubmoduleOffset(NAL_ADAPTER_HANDLE Handle, uint16_t SubmoduleId, const uint16_t *Image,
                                     uint32_t ImageSize, uint32_t *Output);
NAL_STATUS NalGetPfaSubmoduleLength(NAL_ADAPTER_HANDLE Handle, uint16_t SubmoduleId, const uint16_t *Image,
                                    uint32_t ImageSize, uint32_t *Output);
NAL_STATUS NalReadFlashModule(NAL_ADAPTER_HANDLE Handle, uint32_t Module, uint32_t Offset, uint8_t *Buffer,
                              uint32_t Size);
NAL_STATUS NalEraseFlashImage(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalEraseFlashRegion(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Size);
NAL_STATUS NalUpdateFlashModule(NAL_ADAPTER_HANDLE Handle, uint32_t Module, const uint8_t *Buffer, uint32_t Size);
NAL_STATUS NalWriteFlashImage(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t Size,
                              NAL_PROGRESS_CALLBACK Progress);
NAL_STATUS NalWriteFlashRegion(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t Size, uint32_t Offset,
                               NAL_PROGRESS_CALLBACK Progress);
NAL_STATUS NalWriteFlashRegionEx(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t Size, uint32_t Offset,
                                 uint32_t Flags, NAL_PROGRESS_CALLBACK Progress);
NAL_STATUS NalValidateImageForUpdate(NAL_ADAPTER_HANDLE Handle, uint32_t Argument, const uint8_t *Image,
                                     uint32_t ImageSize);
bool NalIsOptInSupported(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalOemPostUpdate(NAL_ADAPTER_HANDLE Handle);
// Rewrites the firmware checksums inside Image before writing it module by
// module.
NAL_STATUS NalGenericWriteSharedFlashImageEx(NAL_ADAPTER_HANDLE Handle, uint8_t *Image, uint32_t Size, uint32_t Flags,
                                             NAL_PROGRESS_CALLBACK Progress);
NAL_STATUS _NalGenericWriteSharedFlashImage(NAL_ADAPTER_HANDLE Handle, uint8_t *Image, uint32_t Size,
                                            NAL_PROGRESS_CALLBACK Progress);
NAL_STATUS _NalGenericVerifyNvmModule(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t Size, uint32_t Module,
                                      uint32_t *FailedOffset, NAL_PROGRESS_CALLBACK Progress);
NAL_STATUS NalGenericVerifyNvm(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t Size, uint32_t *FailedModule,
                               uint32_t Unused, NAL_PROGRESS_CALLBACK Progress);
