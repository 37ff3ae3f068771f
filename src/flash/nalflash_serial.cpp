// Serial flash identification over the bit-banged SPI wire, the storing of
// the identified part, the status-register write that unprotects it, and the
// parallel identification through the flash window.
#include <string.h>

#include "src/flash/nalflash.h"
#include "src/efi2/nalos.h"

namespace {

constexpr NAL_DEBUG_MASK kMaskInitEntry = 0x10200;

// Waited after each clock edge, so a bit takes at least 2 microseconds and a byte at least 16.
constexpr uint32_t kClockHalfPeriodUs = 1;
constexpr uint32_t kUnprotectSettleMs = 10;
constexpr uint32_t kParallelIdSettleUs = 10;
constexpr uint8_t kAtmelManufacturer = 0x1F;
constexpr uint16_t kNumonyxM25pFamily = 0x2020;
constexpr uint16_t kNumonyxM25peFamily = 0x2080;
constexpr uint16_t kNumonyxM25pe16 = 0x20FB;

// Reads the register first so that its other bits survive. The clock and chip select share one
// register, and changing one must not disturb the other.
void SetBits(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint32_t Mask, bool Set) {
  uint32_t value = 0;
  NalReadMacRegister32(Handle, Register, &value);
  value = Set ? (value | Mask) : (value & ~Mask);
  NalWriteMacRegister32(Handle, Register, value);
}

}  // namespace

// ---------------------------------------------------------------------------
// Wire level
// ---------------------------------------------------------------------------

void _NalSerialFlashRaiseClock(NAL_ADAPTER_HANDLE Handle) {
  SetBits(Handle, _NalFlashInfo(Handle).ControlRegister, _NalFlashInfo(Handle).ClockMask, true);
  NalDelayMicroseconds(kClockHalfPeriodUs);
}

void _NalSerialFlashLowerClock(NAL_ADAPTER_HANDLE Handle) {
  SetBits(Handle, _NalFlashInfo(Handle).ControlRegister, _NalFlashInfo(Handle).ClockMask, false);
  NalDelayMicroseconds(kClockHalfPeriodUs);
}

// The select line is active low: 0 starts a command and 1 ends it.
void _NalSerialFlashSetChipSelect(NAL_ADAPTER_HANDLE Handle, uint8_t Level) {
  SetBits(Handle, _NalFlashInfo(Handle).ControlRegister, _NalFlashInfo(Handle).ChipSelectMask, Level != 0);
}

void _NalSerialFlashSetDataOut(NAL_ADAPTER_HANDLE Handle, uint8_t Level) {
  SetBits(Handle, _NalFlashInfo(Handle).DataRegister, _NalFlashInfo(Handle).DataOutMask, Level != 0);
}

uint8_t _NalSerialFlashReadDataIn(NAL_ADAPTER_HANDLE Handle) {
  uint32_t value = 0;
  NalReadMacRegister32(Handle, _NalFlashInfo(Handle).DataRegister, &value);
  return static_cast<uint8_t>((value & _NalFlashInfo(Handle).DataInMask) >> _NalFlashInfo(Handle).DataInShift);
}

// Sends the highest bit first, so 0x06 goes out as 0, 0, 0, 0, 0, 1, 1, 0. The data line is set
// while the clock is low and holds still over the rising edge. The clock is left low, which
// _NalSerialFlashClockInByte counts on when it samples before its first pulse.
void _NalSerialFlashShiftOutByte(NAL_ADAPTER_HANDLE Handle, uint8_t Byte) {
  for (int bit = 7; bit >= 0; bit--) {
    _NalSerialFlashSetDataOut(Handle, (Byte >> bit) & 1);
    _NalSerialFlashRaiseClock(Handle);
    _NalSerialFlashLowerClock(Handle);
  }
}

// Touches neither the chip select nor the semaphore, so the caller must already be inside a
// transaction for the byte to reach the part as a command.
NAL_STATUS _NalSerialFlashSendByte(NAL_ADAPTER_HANDLE Handle, uint8_t Byte) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  _NalSerialFlashShiftOutByte(Handle, Byte);
  return NAL_SUCCESS;
}

// Sends a 24-bit address with the top byte first: 0x012345 goes out as 01, 23, 45. Bits above 23
// are dropped.
void _NalSerialFlashShiftOutAddress(NAL_ADAPTER_HANDLE Handle, uint32_t Address) {
  _NalSerialFlashShiftOutByte(Handle, static_cast<uint8_t>(Address >> 16));
  _NalSerialFlashShiftOutByte(Handle, static_cast<uint8_t>(Address >> 8));
  _NalSerialFlashShiftOutByte(Handle, static_cast<uint8_t>(Address));
}

uint8_t _NalSerialFlashClockInByte(NAL_ADAPTER_HANDLE Handle) {
  // The part presents a bit after the falling edge that ends the previous one
  // (the last bit of the command for the first), so each bit is sampled first
  // and then clocked past: eight pulses per byte keep the bytes aligned.
  uint8_t byte = 0;
  for (int bit = 0; bit < 8; bit++) {
    byte = static_cast<uint8_t>((byte << 1) | (_NalSerialFlashReadDataIn(Handle) & 1));
    _NalSerialFlashRaiseClock(Handle);
    _NalSerialFlashLowerClock(Handle);
  }
  return byte;
}

bool _NalSerialFlashBeginTransaction(NAL_ADAPTER_HANDLE Handle) {
  // Without the family's semaphore the firmware may be driving the same wire.
  if (_NalSerialFlashBeginAccess(Handle) != NAL_SUCCESS) {
    // The chip select has not been touched at this point, so a caller that gets false must not
    // call _NalSerialFlashEndTransaction. After true it must, on every path.
    return false;
  }
  _NalSerialFlashSetChipSelect(Handle, 0);
  return true;
}

void _NalSerialFlashEndTransaction(NAL_ADAPTER_HANDLE Handle) {
  // The part is deselected before access is given up, so that the next user of the wire does not
  // start in the middle of this command.
  _NalSerialFlashSetChipSelect(Handle, 1);
  _NalSerialFlashEndAccess(Handle);
}

// ---------------------------------------------------------------------------
// Part look-up and ID parsing
// ---------------------------------------------------------------------------

bool _NalFindFlashPartById(uint16_t *FlashId, const NAL_FLASH_PART **Part) {
  // FlashId is both input and output: a miss overwrites it with the generic ID and points Part at
  // row 0 of the table. Callers that still need the ID they read must keep a copy, and must go by
  // the return value rather than by Part being set.
  if (FlashId == nullptr) {
    return false;
  }
  NalDebugPrint(NAL_DEBUG_FLASH, "Trying to find FlashID: 0x%04x\n", *FlashId);
  for (uint32_t i = 0; i < NAL_FLASH_PART_COUNT; i++) {
    if (NalFlashPartTable[i].FlashId == *FlashId) {
      if (Part != nullptr) {
        *Part = &NalFlashPartTable[i];
      }
      return true;
    }
  }
  NalDebugPrint(NAL_DEBUG_FLASH, "Flash ID not found, assuming generic flash\n");
  *FlashId = NAL_FLASH_ID_GENERIC;
  if (Part != nullptr) {
    *Part = &NalFlashPartTable[0];
  }
  return false;
}

bool _NalResolveJedecId(uint8_t Manufacturer, uint8_t Device, uint8_t Capacity, const NAL_FLASH_PART **Part,
                        uint32_t *DetectedSize) {
  // The manufacturer goes in the high byte: 0x20 and 0x20 make 0x2020.
  uint16_t id = static_cast<uint16_t>(Manufacturer << 8 | Device);
  const NAL_FLASH_PART *part = nullptr;
  bool found = _NalFindFlashPartById(&id, &part);
  if (found && id == kNumonyxM25pFamily) {
    // The family row is refined by the capacity byte.
    uint16_t refined = id;
    // Capacity codes outside 0x10 to 0x17 keep the family row.
    if (Capacity == 0x10) {
      refined = 0x20FC;
    } else if (Capacity == 0x11) {
      refined = 0x20FD;
    } else if (Capacity >= 0x12 && Capacity <= 0x17) {
      refined = 0x20FE;
    }
    if (refined != id) {
      id = refined;
      // The result is taken anew because this lookup can miss too. That would turn id into the
      // generic ID and leave the size at 0.
      found = _NalFindFlashPartById(&id, &part);
    }
  }
  // This cannot follow a refinement above, since none of those results is 0x2080, so an ID is
  // refined at most once.
  if (found && id == kNumonyxM25peFamily && Capacity == 0x15) {
    id = kNumonyxM25pe16;
    found = _NalFindFlashPartById(&id, &part);
  }
  uint32_t size = 0;
  if (found) {
    // A size in the table wins over the capacity byte. Otherwise Atmel codes count units of 128
    // KiB, so 4 gives 0x80000, while other makers give a power of two, so 0x14 gives 1 << 20, or 1
    // MiB. Codes of 32 and up would shift past the width of the integer and leave the size at 0.
    if (part->Size != 0) {
      size = part->Size;
    } else if (Manufacturer == kAtmelManufacturer) {
      size = static_cast<uint32_t>(Capacity) << 17;
    } else if (Capacity < 32) {
      size = 1u << Capacity;
    }
  }
  if (Part != nullptr) {
    *Part = part;
  }
  if (DetectedSize != nullptr) {
    *DetectedSize = size;
  }
  return found;
}

// ---------------------------------------------------------------------------
// Identification
// ---------------------------------------------------------------------------

NAL_STATUS _NalSerialFlashReadJedecId(NAL_ADAPTER_HANDLE Handle, uint8_t *Manufacturer, uint8_t *Device,
                                      uint8_t *Capacity) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  if (Manufacturer == nullptr || Device == nullptr || Capacity == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  *Manufacturer = *Device = *Capacity = 0xFF;
  // The outputs were set to 0xFF before this, so a caller that finds the wire taken sees no stale
  // ID.
  if (!_NalSerialFlashBeginTransaction(Handle)) {
    return NAL_RESOURCE_UNAVAILABLE;
  }
  // The command and the three reads share one transaction, because raising the chip select would
  // end the part's answer. Success only means the bytes were clocked in; _NalResolveJedecId
  // decides whether they name a part.
  _NalSerialFlashShiftOutByte(Handle, NAL_SPI_READ_JEDEC_ID);
  *Manufacturer = _NalSerialFlashClockInByte(Handle);
  *Device = _NalSerialFlashClockInByte(Handle);
  *Capacity = _NalSerialFlashClockInByte(Handle);
  _NalSerialFlashEndTransaction(Handle);
  return NAL_SUCCESS;
}

NAL_STATUS _NalSerialFlashReadId16(NAL_ADAPTER_HANDLE Handle, uint8_t Opcode, bool WithAddress, uint16_t *FlashId) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  if (FlashId == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  *FlashId = 0xFFFF;
  if (!_NalSerialFlashBeginTransaction(Handle)) {
    return NAL_RESOURCE_UNAVAILABLE;
  }
  _NalSerialFlashShiftOutByte(Handle, Opcode);
  // Some ID commands expect three address bytes before the part answers. Leaving them out would
  // take the answer too early, and sending them to a command without an address would skip past
  // it.
  if (WithAddress) {
    _NalSerialFlashShiftOutAddress(Handle, 0);
  }
  uint8_t high = _NalSerialFlashClockInByte(Handle);
  uint8_t low = _NalSerialFlashClockInByte(Handle);
  _NalSerialFlashEndTransaction(Handle);
  *FlashId = static_cast<uint16_t>(high << 8 | low);
  return NAL_SUCCESS;
}

NAL_STATUS _NalSerialFlashReadLegacyId(NAL_ADAPTER_HANDLE Handle, uint16_t *FlashId, const NAL_FLASH_PART **Part) {
  struct LegacyCommand {
    uint8_t Opcode;
    bool WithAddress;
  };
  // clang-format off
  static constexpr LegacyCommand kCommands[] = {
      {NAL_SPI_READ_ID, true},
      {NAL_SPI_READ_ELECTRONIC_SIGNATURE, true},
      {NAL_SPI_READ_ID_LEGACY, false},
  };
  // clang-format on
  for (const LegacyCommand &command : kCommands) {
    // Set afresh for each command, since a failed lookup replaces it with the generic ID.
    uint16_t id = 0xFFFF;
    // A failed read does not end the search; the next command is still tried. The first ID found
    // in the table wins, so the order of kCommands matters.
    if (_NalSerialFlashReadId16(Handle, command.Opcode, command.WithAddress, &id) != NAL_SUCCESS) {
      continue;
    }
    if (_NalFindFlashPartById(&id, Part)) {
      *FlashId = id;
      return NAL_SUCCESS;
    }
  }
  *FlashId = NAL_FLASH_ID_GENERIC;
  return NAL_FLASH_DOES_NOT_EXIST;
}

NAL_STATUS _NalSerialFlashDetectAndIdFlash(NAL_ADAPTER_HANDLE Handle) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  const NAL_FLASH_PART *part = nullptr;
  uint32_t size = 0;
  uint8_t manufacturer = 0xFF, device = 0xFF, capacity = 0xFF;
  bool found = false;
  if (_NalSerialFlashReadJedecId(Handle, &manufacturer, &device, &capacity) == NAL_SUCCESS) {
    found = _NalResolveJedecId(manufacturer, device, capacity, &part, &size);
  }
  // The older commands are tried both when the JEDEC read failed and when its ID is not in the
  // table.
  if (!found) {
    uint16_t id = 0;
    found = _NalSerialFlashReadLegacyId(Handle, &id, &part) == NAL_SUCCESS;
    // These commands return no capacity byte, so the size can only come from the table row. The
    // test of found also guards the pointer, which is still null if no read succeeded.
    size = found ? part->Size : 0;
  }
  if (!found) {
    // Only the two IDs are reset here; the remaining fields of FlashInfo keep what they held.
    adapter->FlashInfo.FlashId = NAL_FLASH_ID_GENERIC;
    adapter->FlashInfo.Part.FlashId = NAL_FLASH_ID_GENERIC;
    return NAL_FLASH_DOES_NOT_EXIST;
  }
  _NalStoreFlashInfo(adapter, part, size);
  return NAL_SUCCESS;
}

NAL_STATUS _NalStoreFlashInfo(NAL_ADAPTER_STRUCTURE *Adapter, const NAL_FLASH_PART *Part, uint32_t DetectedSize) {
  if (Adapter == nullptr || Part == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  NAL_FLASH_INFO &flash = Adapter->FlashInfo;
  flash.DetectedSize = DetectedSize;
  flash.Identified = 1;
  flash.FlashId = Part->FlashId;
  // The row is copied so that the detected size can replace the table's without changing the
  // shared table. The copy must also come before the status register write below, which reads
  // Part.Kind to pick its enable command.
  flash.Part = *Part;
  flash.Part.Size = DetectedSize;
  // The generic row stands for a part nobody knows: writing its status
  // register with a guessed opcode could just as well protect it.
  if (Part->Unprotect == 1 && Part->FlashId != NAL_FLASH_ID_GENERIC &&
      Adapter->Functions.NalWriteFlashStatusRegister != nullptr) {
    NAL_ADAPTER_HANDLE handle = static_cast<NAL_ADAPTER_HANDLE>(reinterpret_cast<uintptr_t>(Adapter));
    // A failed unprotect does not fail the identification: the part stays stored and the function
    // still returns success. The pause is needed only when a write was actually started.
    if (Adapter->Functions.NalWriteFlashStatusRegister(handle, 1) == NAL_SUCCESS) {
      NalDelayMilliseconds(kUnprotectSettleMs);
    }
  }
  return NAL_SUCCESS;
}

// Only the value 1 unprotects; any other value, 2 included, writes the protect status. The part
// must have been stored first, since its kind selects the enable command.
NAL_STATUS _NalSerialFlashWriteStatusRegister(NAL_ADAPTER_HANDLE Handle, uint8_t Unprotect) {
  NalDebugPrint(kMaskInitEntry, "Entering _NalSerialFlashWriteStatusRegister - writing status register\n");
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  NAL_FLASH_INFO &flash = _NalFlashInfo(Handle);
  uint8_t enable = flash.Part.Kind == NAL_FLASH_PART_KIND_SST ? NAL_SPI_ENABLE_WRITE_STATUS : NAL_SPI_WRITE_ENABLE;
  // One hold of the semaphore covers both commands; the enable would be lost
  // if the firmware ran a command of its own in between.
  NAL_FLASH_ACCESS_HOOK before = flash.BeforeAccess;
  NAL_FLASH_ACCESS_HOOK after = flash.AfterAccess;
  // Without a hook the commands run directly. If the first hook fails, nothing has been sent and
  // the second hook is not called.
  if (before != nullptr) {
    NAL_STATUS status = before(Handle);
    if (status != NAL_SUCCESS) {
      return status;
    }
  }
  _NalSerialFlashSetChipSelect(Handle, 0);
  _NalSerialFlashShiftOutByte(Handle, enable);
  // The part acts on the enable only when the chip select rises, so the two commands must not be
  // merged into one selection.
  _NalSerialFlashSetChipSelect(Handle, 1);
  _NalSerialFlashSetChipSelect(Handle, 0);
  _NalSerialFlashShiftOutByte(Handle, NAL_SPI_WRITE_STATUS);
  _NalSerialFlashShiftOutByte(Handle, Unprotect == 1 ? NAL_SPI_STATUS_UNPROTECT : NAL_SPI_STATUS_PROTECT);
  // This rise starts the write inside the part. Nothing here waits for it to finish;
  // _NalStoreFlashInfo does so with its own pause.
  _NalSerialFlashSetChipSelect(Handle, 1);
  if (after != nullptr) {
    after(Handle);
  }
  return NAL_SUCCESS;
}

// ---------------------------------------------------------------------------
// Parallel identification
// ---------------------------------------------------------------------------

uint32_t _NalGetParallelFlashSize(uint16_t FlashId) {
  // Sizes are in bytes, from 0x8000 for 32 KiB upward. Each ID in the group lists of
  // nalflash_parallel.cpp has a row here, so a new part needs an entry in both places.
  struct SizeRow {
    uint16_t Id;
    uint32_t Size;
  };
  // clang-format off
  static constexpr SizeRow kSizes[] = {
      {0x1FDC, 0x8000},  {0x31B9, 0x8000},  {0x1F03, 0x10000}, {0x1F3D, 0x10000}, {0x2002, 0x10000},
      {0x2027, 0x10000}, {0x31B8, 0x10000}, {0xBF3D, 0x10000}, {0xBFB4, 0x10000}, {0xBFD4, 0x10000},
      {0x1F05, 0x20000}, {0x1F17, 0x20000}, {0x1F35, 0x20000}, {0x31B4, 0x20000}, {0x89B4, 0x20000},
      {0xBFD5, 0x20000}, {0x012A, 0x40000}, {0x1F07, 0x40000}, {0x1FBA, 0x40000}, {0x31BD, 0x40000},
      {0x89BD, 0x40000}, {0xBFD6, 0x40000}, {0x1F13, 0x80000}, {0xBFD7, 0x80000}, {0xEF70, 0xFA0000},
  };
  // clang-format on
  for (const SizeRow &row : kSizes) {
    if (row.Id == FlashId) {
      return row.Size;
    }
  }
  NalDebugPrint(NAL_DEBUG_FLASH, "Flash ID 0x%04x not recognized\n", FlashId);
  // Zero stands for an unknown part, and callers have to test for it.
  return 0;
}

NAL_STATUS _NalGetFlashIdAndSize(NAL_ADAPTER_HANDLE Handle, uint32_t *Size, uint16_t *FlashId) {
  if (Size == nullptr || FlashId == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  NalDebugPrint(kMaskInitEntry, "Entering _NalGetFlashIdAndSize - Issuing Parallel Flash ID Command\n");
  NalFlashWriteEnable(Handle);
  // After this sequence, reads at offsets 0 and 1 return the ID instead of the stored data. For
  // example, 0xBF and 0xD5 make 0xBFD5, which the size table lists as 0x20000 bytes.
  NalWriteFlash8(Handle, 0x5555, 0xAA);
  NalWriteFlash8(Handle, 0x2AAA, 0x55);
  NalWriteFlash8(Handle, 0x5555, 0x90);
  NalDelayMicroseconds(kParallelIdSettleUs);
  uint8_t high = 0;
  uint8_t low = 0;
  NalReadFlash8(Handle, 0, &high);
  NalReadFlash8(Handle, 1, &low);
  *FlashId = static_cast<uint16_t>(high << 8 | low);
  // Leaves ID mode. Without it, later reads at the start of the flash would still return the ID
  // bytes. It must come before writes are disabled, as it consists of writes itself.
  NalWriteFlash8(Handle, 0x5555, 0xAA);
  NalWriteFlash8(Handle, 0x2AAA, 0x55);
  NalWriteFlash8(Handle, 0x5555, 0xF0);
  NalDelayMicroseconds(kParallelIdSettleUs);
  NalFlashWriteDisable(Handle);
  *Size = _NalGetParallelFlashSize(*FlashId);
  // Success is returned for an unknown ID as well; only a Size of 0 tells the caller so.
  return NAL_SUCCESS;
}
