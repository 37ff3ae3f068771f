// A globally blank flash: neither the firmware nor the flash controller
// reaches it, so the module takes the flash's SPI lines and drives them bit
// by bit through the NAL's serial-flash wire.
#include "adapters/module7/ice_flash_bitbang.h"

#include <string.h>

#include "adapters/module7/ice_i.h"
#include "src/efi2/nalos.h"
#include "src/flash/nalflash.h"

namespace {

// Every transfer here is made on one pin register: the lines are requested, bits are shifted by
// the serial-flash helpers, and the lines are given back. _NalIceSetupBitBangWire stores the pin
// masks and the take and give-back callbacks in the adapter's FlashInfo, which the helpers work
// from, so it comes before the first access; size detection calls it itself. The whole-flash
// erase, write, read and verify first check for global blank mode, then ask for the flash size;
// the last three walk the flash in 32-byte blocks. A write erases first and programs the two
// blocks with the bank signatures at the end.
constexpr uint32_t kPinClock = 1u << 0;
constexpr uint32_t kPinChipSelect = 1u << 1;  // set: deselected
constexpr uint32_t kPinDataToChip = 1u << 2;
constexpr uint32_t kPinDataFromChip = 1u << 3;
constexpr uint8_t kPinDataFromChipShift = 3;
constexpr uint32_t kPinRequest = 1u << 4;
constexpr uint32_t kPinGrant = 1u << 5;
constexpr uint32_t kGrantPolls = 100;
constexpr uint32_t kGrantPollUs = 10;

constexpr uint32_t kSector = 4096;
constexpr uint8_t kSectorEraseOpcode = 0x20;
constexpr uint32_t kBlock = 32;
constexpr uint32_t kProgramPolls = 100;
constexpr uint32_t kProgramPollUs = 100;
constexpr uint8_t kSmallestCapacity = 12;  // 4 KiB
constexpr uint8_t kLargestCapacity = 24;   // 16 MiB
constexpr uint32_t kBank1 = 0x10000;

// The lines belong to the flash controller until software asks for them.
NAL_STATUS TakeLines(NAL_ADAPTER_HANDLE Handle) {
  // Chip select is set along with the request, so the flash stays deselected while the lines
  // change hands.
  NalWriteMacRegister32(Handle, NAL_ICE_SPI_PINS, kPinRequest | kPinChipSelect);
  // At most 100 polls with 10 microseconds between them, so about 1 ms before the request is given
  // up.
  for (uint32_t i = 0; i < kGrantPolls; i++) {
    uint32_t pins = 0;
    NalReadMacRegister32(Handle, NAL_ICE_SPI_PINS, &pins);
    if (pins & kPinGrant) return NAL_SUCCESS;
    NalDelayMicroseconds(kGrantPollUs);
  }
  // The request bit is dropped again, so that no request stays pending after the caller was told
  // it failed.
  NalWriteMacRegister32(Handle, NAL_ICE_SPI_PINS, kPinChipSelect);
  return NAL_RESOURCE_UNAVAILABLE;
}

// Writing chip select alone clears the request bit and leaves the flash deselected. The constant
// status is there to fit the AfterAccess callback.
NAL_STATUS GiveLinesBack(NAL_ADAPTER_HANDLE Handle) {
  NalWriteMacRegister32(Handle, NAL_ICE_SPI_PINS, kPinChipSelect);
  return NAL_SUCCESS;
}

// Guards the whole-flash operations. The block primitives and the size detection do not check the
// mode.
bool InGlobalBlankMode(NAL_ADAPTER_HANDLE Handle) {
  if (_NalIceGetFlashMode(Handle) == NAL_FLASH_MODE_GLOBAL_BLANK) return true;
  NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Not in global blank flash mode.\n");
  return false;
}

// Erased flash reads 0xFF and programming can only clear bits, so a piece of nothing but 0xFF
// needs no program command. A zero Size counts as erased.
bool Erased(const uint8_t *Data, uint32_t Size) {
  for (uint32_t i = 0; i < Size; i++)
    if (Data[i] != 0xFF) return false;
  return true;
}

// A block that holds a shadow-RAM bank's signature word: programmed after
// everything else, so that a write cut short never leaves a bank marked
// valid over partial contents.
bool HoldsBankSignature(uint32_t Offset) { return Offset == 0 || Offset == kBank1; }

NAL_STATUS ProgramBlock(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t Size, uint32_t Offset) {
  // Offset must be below Size, or the subtraction wraps. With Size 100 and Offset 96 the piece is
  // 4 bytes.
  const uint32_t piece = Size - Offset < kBlock ? Size - Offset : kBlock;
  if (Erased(Image + Offset, piece)) return NAL_SUCCESS;
  NAL_STATUS status = _NalIceBitBangProgram(Handle, Offset, Image + Offset, piece);
  if (status) NalDebugPrint(NAL_DEBUG_FLASH, "ERROR while programming the page at offset: 0x%X\n", Offset);
  return status;
}

// The flash size a whole-flash operation works on; `failure` is that
// operation's own words when the size cannot be had.
NAL_STATUS FlashSize(NAL_ADAPTER_HANDLE Handle, const char *failure, uint32_t *size) {
  NAL_STATUS status = NalGetFlashSize(Handle, size);
  if (status) NalDebugPrint(NAL_DEBUG_FLASH, "%s", failure);
  return status;
}

// The block at Offset of a flash of flash_size bytes (the last one may be
// short: *Piece says how long) into Data.
NAL_STATUS ReadBlock(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t flash_size, uint8_t *Data, uint32_t *Piece) {
  *Piece = flash_size - Offset < kBlock ? flash_size - Offset : kBlock;
  // Data needs room for 32 bytes unless the caller knows the piece is shorter. *Piece is already
  // set when the read fails.
  NAL_STATUS status = _NalIceBitBangRead(Handle, Offset, Data, *Piece);
  if (status) NalDebugPrint(NAL_DEBUG_FLASH, "ERROR while reading the page at offset: 0x%X\n", Offset);
  return status;
}

}  // namespace

// Fills in FlashInfo without touching the hardware. Control and data name the same register, and
// the shift of 3 brings the incoming bit, mask 1 << 3, down to bit 0.
void _NalIceSetupBitBangWire(NAL_ADAPTER_HANDLE Handle) {
  NAL_FLASH_INFO *flash = &_NalHandleToStructurePointer(Handle)->FlashInfo;
  flash->ControlRegister = NAL_ICE_SPI_PINS;
  flash->ClockMask = kPinClock;
  flash->ChipSelectMask = kPinChipSelect;
  flash->DataRegister = NAL_ICE_SPI_PINS;
  flash->DataOutMask = kPinDataToChip;
  flash->DataInMask = kPinDataFromChip;
  flash->DataInShift = kPinDataFromChipShift;
  flash->BeforeAccess = TakeLines;
  flash->AfterAccess = GiveLinesBack;
  flash->Part.SmallEraseSize = kSector;
  flash->Part.SectorEraseOpcode = kSectorEraseOpcode;
}

// The third identification byte is taken as a power of two: 0x18 is 24, and 1 << 24 is 16 MiB. A
// failed read, an implausible manufacturer or a capacity out of range gives 0.
uint32_t _NalIceBitBangDetectFlashSize(NAL_ADAPTER_HANDLE Handle) {
  _NalIceSetupBitBangWire(Handle);
  // The 0xFF start values make bytes that were not filled in look like a bus nobody answers on,
  // which is refused below.
  uint8_t manufacturer = 0xFF, device = 0xFF, capacity = 0xFF;
  if (_NalSerialFlashReadJedecId(Handle, &manufacturer, &device, &capacity)) return 0;
  NalDebugPrint(NAL_DEBUG_FLASH, "JEDEC ID: %02X %02X %02X\n", manufacturer, device, capacity);
  // All ones or all zeros is what a data line stuck high or low delivers.
  if (manufacturer == 0xFF || manufacturer == 0x00) return 0;
  if (capacity < kSmallestCapacity || capacity > kLargestCapacity) return 0;
  return 1u << capacity;
}

NAL_STATUS _NalIceBitBangEraseRange(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Size) {
  return _NalBitBangEraseFlashRegion(Handle, Offset, Size);
}

// The range must be erased beforehand: over old data the cleared bits stay cleared and the
// read-back reports NAL_FLASH_WRITE_FAILED. It must also lie inside one aligned 32-byte block: at
// Offset 0x1F0, 16 bytes fit and 17 are refused.
NAL_STATUS _NalIceBitBangProgram(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, const uint8_t *Data, uint32_t Size) {
  // One page program; a block never crosses a page.
  if (!Data || Size == 0 || Size > kBlock || (Offset % kBlock) + Size > kBlock) return NAL_INVALID_PARAMETER;
  NAL_STATUS status = _NalSerialFlashBeginAccess(Handle);
  if (status) return status;
  // A serial flash drops its write-enable latch after each program, so it has to be set again for
  // every block.
  _NalSerialFlashWriteEnable(Handle);
  _NalSerialFlashSetChipSelect(Handle, 0);
  // The first data byte goes out with the command and address, which is why the loop starts at 1.
  _NalBitBangStartPageProgram(Handle, Offset, Data[0]);
  for (uint32_t i = 1; i < Size; i++) _NalSerialFlashShiftOutByte(Handle, Data[i]);
  // Raising chip select is what makes the chip start programming, so the busy wait comes after it.
  _NalSerialFlashSetChipSelect(Handle, 1);
  const bool done = _NalSerialFlashWaitWhileBusy(Handle, kProgramPolls, kProgramPollUs);
  // Ended before the result is looked at, so that a timeout ends the access too.
  _NalSerialFlashEndAccess(Handle);
  if (!done) return NAL_FLASH_WRITE_FAILED;
  // The chip acknowledges what it did not program: only a read-back tells.
  uint8_t back[kBlock];
  status = _NalIceBitBangRead(Handle, Offset, back, Size);
  if (status) return status;
  return memcmp(back, Data, Size) == 0 ? NAL_SUCCESS : NAL_FLASH_WRITE_FAILED;
}

// Unlike a program, a read may start anywhere; just its length is limited. Every failure of the
// wire is reported as NAL_FLASH_READ_FAILED.
NAL_STATUS _NalIceBitBangRead(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t *Data, uint32_t Size) {
  if (!Data || Size == 0 || Size > kBlock) return NAL_INVALID_PARAMETER;
  return _NalBitBangReadFlashBuffer(Handle, Offset, Data, Size, nullptr) ? NAL_FLASH_READ_FAILED : NAL_SUCCESS;
}

NAL_STATUS _NalIceBitBangEraseFlashImage(NAL_ADAPTER_HANDLE Handle) {
  if (!InGlobalBlankMode(Handle)) return NAL_FEATURE_NOT_ENABLED_IN_HW;
  uint32_t size = 0;
  NAL_STATUS status = FlashSize(Handle, "ERROR: Get flash size failed.\n", &size);
  if (status) return status;
  status = _NalIceBitBangEraseRange(Handle, 0, size);
  if (status) {
    NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Could not erase the flash\n");
    return status;
  }
  NalDebugPrint(NAL_DEBUG_FLASH, "Flash erase done.\n");
  return NAL_SUCCESS;
}

// Mode, arguments, size and fit are all checked before the erase, so a refused call leaves the
// flash as it was.
NAL_STATUS _NalIceBitBangWriteFlashImage(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t Size,
                                         NAL_PROGRESS_CALLBACK Progress) {
  if (!InGlobalBlankMode(Handle)) return NAL_FEATURE_NOT_ENABLED_IN_HW;
  if (!Image || Size == 0) {
    NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Invalid parameter\n");
    return NAL_INVALID_PARAMETER;
  }
  uint32_t flash_size = 0;
  NAL_STATUS status = FlashSize(Handle, "ERROR: Failed to getting Flash Size\n", &flash_size);
  if (status) return status;
  // Nothing of an image that does not fit is written.
  if (Size > flash_size) return NAL_FLASH_TOO_SMALL;
  // The whole flash is erased, not just the length of the image. ProgramBlock depends on it: it
  // skips pieces of 0xFF and expects erased bytes under the others.
  status = NalEraseFlashImage(Handle);
  if (status) return status;
  if (Progress) Progress(0);
  for (uint32_t offset = 0; !status && offset < Size; offset += kBlock) {
    if (!HoldsBankSignature(offset)) status = ProgramBlock(Handle, Image, Size, offset);
    // The end of the block is capped at Size, so the last report is 100: with Size 100, offset 96
    // counts as 100 and not 128. Signature blocks count here as well, though they are programmed
    // after this loop.
    if (Progress) Progress((uint32_t)((uint64_t)(offset + kBlock < Size ? offset + kBlock : Size) * 100 / Size));
  }
  // Visits offset 0 and, if the image reaches past it, offset 0x10000. An earlier failure keeps
  // both from being programmed.
  for (uint32_t offset = 0; !status && offset <= kBank1 && offset < Size; offset += kBank1)
    status = ProgramBlock(Handle, Image, Size, offset);
  return status;
}

// *Size is the room in Buffer on entry and the flash size on success. When the room is too small
// it is set to the size needed, so the caller can allocate and call again; a failed read leaves it
// unchanged.
NAL_STATUS _NalIceBitBangReadFlashImage(NAL_ADAPTER_HANDLE Handle, uint8_t *Buffer, uint32_t *Size,
                                        NAL_PROGRESS_CALLBACK Progress) {
  if (!InGlobalBlankMode(Handle)) return NAL_FEATURE_NOT_ENABLED_IN_HW;
  if (!Buffer || !Size) {
    NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Invalid parameters\n");
    return NAL_INVALID_PARAMETER;
  }
  uint32_t flash_size = 0;
  NAL_STATUS status = FlashSize(Handle, "ERROR: Failed to getting Flash Size\n", &flash_size);
  if (status) return status;
  if (*Size < flash_size) {
    NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: The buffer is smaller than the flash size\n");
    *Size = flash_size;
    return NAL_NOT_ENOUGH_SPACE;
  }
  for (uint32_t offset = 0; offset < flash_size; offset += kBlock) {
    uint32_t piece = 0;
    if (ReadBlock(Handle, offset, flash_size, Buffer + offset, &piece)) return NAL_FLASH_READ_FAILED;
    if (Progress) Progress((uint32_t)((uint64_t)(offset + piece) * 100 / flash_size));
  }
  *Size = flash_size;
  return NAL_SUCCESS;
}

// Compares the whole flash, so Image must be at least that long; bytes of it past the flash size
// are ignored. FailedOffset may be null and is written on a mismatch alone, not on a read error or
// a short image.
NAL_STATUS _NalIceBitBangVerifyFlash(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t Size,
                                     uint32_t *FailedOffset, NAL_PROGRESS_CALLBACK Progress) {
  if (!InGlobalBlankMode(Handle)) return NAL_FEATURE_NOT_ENABLED_IN_HW;
  if (!Image) return NAL_INVALID_PARAMETER;
  uint32_t flash_size = 0;
  NAL_STATUS status = FlashSize(Handle, "ERROR: Get flash size failed.\n", &flash_size);
  if (status) return status;
  if (Size < flash_size) {
    NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: The buffer is smaller than the flash size\n");
    return NAL_FLASH_BAD_IMAGE;
  }
  for (uint32_t offset = 0; offset < flash_size; offset += kBlock) {
    uint32_t piece = 0;
    uint8_t block[kBlock];
    if (ReadBlock(Handle, offset, flash_size, block, &piece)) return NAL_FLASH_READ_FAILED;
    for (uint32_t i = 0; i < piece; i++) {
      if (block[i] == Image[offset + i]) continue;
      if (FailedOffset) *FailedOffset = offset + i;
      return NAL_FLASH_BAD_IMAGE;
    }
    if (Progress) Progress((uint32_t)((uint64_t)(offset + piece) * 100 / flash_size));
  }
  return NAL_SUCCESS;
}

// Flags has no effect here; the work is handed on to NalWriteFlashImage.
NAL_STATUS _NalIceBitBangWriteSharedFlashImageEx(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t Size,
                                                 uint32_t Flags, NAL_PROGRESS_CALLBACK Progress) {
  (void)Flags;
  if (!Image) {
    NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Invalid parameter\n");
    return NAL_INVALID_PARAMETER;
  }
  return NalWriteFlashImage(Handle, Image, Size, Progress);
}
