// Erase and programming of the parallel flash parts of old controllers,
// through the family's byte slots over the flash window: command bytes at
// fixed offsets, the toggle bit while busy, and read-back checks.
#include "src/flash/nalflash.h"
#include "src/efi2/nalos.h"

namespace {

// Offsets inside the flash window that the part watches for its unlock bytes. Writes there belong
// to a command and do not store data at those offsets.
constexpr uint32_t kCommandAddress1 = 0x5555;
constexpr uint32_t kCommandAddress2 = 0x2AAA;
constexpr uint8_t kUnlock1 = 0xAA, kUnlock2 = 0x55;
constexpr uint8_t kEraseSetup = 0x80, kChipErase = 0x10, kByteProgram = 0xA0;
// These commands go out without the unlock pair, which is why this group has its own erase and
// program routines.
constexpr uint8_t kGroupAErase = 0x20, kGroupAEraseVerify = 0xA0, kGroupAProgram = 0x40, kGroupAProgramVerify = 0xC0;
constexpr uint8_t kToggleBit = 0x40;

// Each ID holds the byte read at offset 0 in its high half and the byte at offset 1 in its low
// half, as _NalGetFlashIdAndSize builds it. The three lists share no ID, so the order in which
// they are searched does not matter.
constexpr uint16_t kGroupA[] = {0x012A, 0x2002, 0x31B4, 0x31B8, 0x31B9, 0x31BD, 0x89B4, 0x89BD};
constexpr uint16_t kGroupB[] = {0x1F35, 0x1FBA, 0x1FDC, 0xBF3D};
constexpr uint16_t kGroupC[] = {0x1F03, 0x1F05, 0x1F07, 0x1F13, 0x1F17, 0x1F3D,
                                0x2027, 0xBFB4, 0xBFD4, 0xBFD5, 0xBFD6, 0xBFD7};

template <size_t N>
bool Contains(const uint16_t (&Ids)[N], uint16_t Id) {
  for (uint16_t id : Ids) {
    if (id == Id) {
      return true;
    }
  }
  return false;
}

// The status of the read is dropped and callers judge by the byte alone. A read that stores
// nothing yields 0xFF, which looks like an erased cell.
uint8_t ReadByte(NAL_ADAPTER_HANDLE Handle, uint32_t Offset) {
  uint8_t value = 0xFF;
  NalReadFlash8(Handle, Offset, &value);
  return value;
}

// The three writes form one sequence and must stay in this order, with no other flash write
// between them.
void Unlock(NAL_ADAPTER_HANDLE Handle, uint8_t Command) {
  NalWriteFlash8(Handle, kCommandAddress1, kUnlock1);
  NalWriteFlash8(Handle, kCommandAddress2, kUnlock2);
  NalWriteFlash8(Handle, kCommandAddress1, Command);
}

uint32_t FlashBytes(NAL_ADAPTER_HANDLE Handle) {
  uint32_t size = 0;
  NalGetFlashSize(Handle, &size);
  return size;
}

}  // namespace

uint32_t _NalGetParallelFlashGroup(uint16_t FlashId) {
  if (Contains(kGroupA, FlashId)) {
    return NAL_PARALLEL_FLASH_GROUP_VERIFY;
  }
  if (Contains(kGroupB, FlashId)) {
    return NAL_PARALLEL_FLASH_GROUP_PAGES;
  }
  if (Contains(kGroupC, FlashId)) {
    return NAL_PARALLEL_FLASH_GROUP_BYTES;
  }
  // An ID can have a known size and still land here: 0xEF70 is in the size table of
  // _NalGetParallelFlashSize but in none of the lists.
  return NAL_PARALLEL_FLASH_GROUP_NONE;
}

// Stops at the first byte that is not 0xFF, so only a blank part costs a full read. A size of 0
// reads nothing and gives false.
bool _NalIsFlashProgrammed(NAL_ADAPTER_HANDLE Handle) {
  uint32_t size = FlashBytes(Handle);
  for (uint32_t i = 0; i < size; i++) {
    if (ReadByte(Handle, i) != 0xFF) {
      return true;
    }
  }
  return false;
}

// While the part is busy, bit 6 flips on each read, so two reads in a row differ there: 0x40 then
// 0x00 gives 0x40 and means busy, 0x5A twice gives 0 and means done. The pauses alone let one call
// last about 10 ms before it gives up. Success says the part is quiet, not that the data is right.
NAL_STATUS _NalParallelFlashWaitForToggle(NAL_ADAPTER_HANDLE Handle) {
  constexpr uint32_t kReads = 1000;
  constexpr uint32_t kReadPauseUs = 10;
  for (uint32_t i = 0; i < kReads; i++) {
    uint8_t first = ReadByte(Handle, 0);
    uint8_t second = ReadByte(Handle, 0);
    if (((first ^ second) & kToggleBit) == 0) {
      return NAL_SUCCESS;
    }
    NalDelayMicroseconds(kReadPauseUs);
  }
  return NAL_FLASH_WRITE_FAILED;
}

NAL_STATUS _NalParallelFlashEraseWithVerify(NAL_ADAPTER_HANDLE Handle) {
  constexpr uint32_t kPasses = 10;
  constexpr uint32_t kEraseMs = 20;
  constexpr uint32_t kVerifyUs = 10;
  uint32_t size = FlashBytes(Handle);
  // Starting as a failure lets the loop enter its first pass, and it is what remains when the
  // tenth pass still finds a byte that is not erased.
  NAL_STATUS status = NAL_IO_FAILURE;
  NalFlashWriteEnable(Handle);
  for (uint32_t pass = 0; pass < kPasses && status != NAL_SUCCESS; pass++) {
    NalWriteFlash8(Handle, 0, kGroupAErase);
    NalWriteFlash8(Handle, 0, kGroupAErase);
    NalDelayMilliseconds(kEraseMs);
    status = NAL_SUCCESS;
    for (uint32_t i = 0; i < size; i++) {
      // The verify command is written to the very offset being checked and repeated for each byte.
      // The first bad byte ends the scan, and the next pass erases the whole chip again and checks
      // from offset 0.
      NalWriteFlash8(Handle, i, kGroupAEraseVerify);
      NalDelayMicroseconds(kVerifyUs);
      if (ReadByte(Handle, i) != 0xFF) {
        status = NAL_IO_FAILURE;
        break;
      }
    }
  }
  NalFlashWriteDisable(Handle);
  return status;
}

NAL_STATUS _NalParallelFlashEraseJedec(NAL_ADAPTER_HANDLE Handle) {
  constexpr uint32_t kPolls = 100000;
  constexpr uint32_t kPollUs = 50;
  NalFlashWriteEnable(Handle);
  // Chip erase takes two full unlock sequences, six writes in all: AA, 55, 80, then AA, 55, 10.
  // The second one is what starts the erase.
  Unlock(Handle, kEraseSetup);
  Unlock(Handle, kChipErase);
  bool done = false;
  for (uint32_t i = 0; i < kPolls && !done; i++) {
    NalDelayMicroseconds(kPollUs);
    done = _NalParallelFlashWaitForToggle(Handle) == NAL_SUCCESS;
  }
  NalFlashWriteDisable(Handle);
  if (done) {
    return NAL_SUCCESS;
  }
  NalDebugPrint(NAL_DEBUG_FLASH, "Flash polling didnt work. Checking flash manually\n");
  // Running out of polls is not yet a failure. The contents decide, and one byte other than 0xFF
  // is enough to fail the erase.
  uint32_t size = FlashBytes(Handle);
  for (uint32_t i = 0; i < size; i++) {
    uint8_t value = ReadByte(Handle, i);
    if (value != 0xFF) {
      NalDebugPrint(NAL_DEBUG_FLASH, "Byte %d did not erase. Contains: %02x\n", static_cast<int>(i), value);
      return NAL_FLASH_WRITE_FAILED;
    }
  }
  return NAL_SUCCESS;
}

NAL_STATUS _NalParallelFlashEraseImage(NAL_ADAPTER_HANDLE Handle) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  // A blank part needs no erase, which saves the time and a wear cycle.
  if (!_NalIsFlashProgrammed(Handle)) {
    return NAL_SUCCESS;
  }
  uint16_t id = _NalHandleToStructurePointer(Handle)->FlashInfo.FlashId;
  if (_NalGetParallelFlashGroup(id) == NAL_PARALLEL_FLASH_GROUP_VERIFY) {
    return _NalParallelFlashEraseWithVerify(Handle);
  }
  // Every ID outside the verify group takes this path, including those in no group.
  return _NalParallelFlashEraseJedec(Handle);
}

NAL_STATUS _NalParallelFlashWriteWithVerifyCommand(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t Size,
                                                   NAL_PROGRESS_CALLBACK Progress) {
  // Each byte gets up to 25 rounds of program, verify command and read-back. Like the other two
  // writers, this one does not call NalFlashWriteEnable and leaves that to its caller.
  constexpr uint32_t kTries = 25;
  for (uint32_t i = 0; i < Size; i++) {
    if (i % 1024 == 0) {
      _NalReportFlashProgress(Progress, i, Size);
    }
    bool written = false;
    for (uint32_t attempt = 0; attempt < kTries && !written; attempt++) {
      NalWriteFlash8(Handle, 0, kGroupAProgram);
      NalWriteFlash8(Handle, i, Image[i]);
      NalDelayMicroseconds(20);
      NalWriteFlash8(Handle, 0, kGroupAProgramVerify);
      NalDelayMicroseconds(10);
      written = ReadByte(Handle, i) == Image[i];
    }
    if (!written) {
      return NAL_FLASH_WRITE_FAILED;
    }
  }
  return NAL_SUCCESS;
}

NAL_STATUS _NalParallelFlashWriteBytes(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t Size,
                                       NAL_PROGRESS_CALLBACK Progress) {
  constexpr uint32_t kToggleWaits = 200;
  constexpr uint32_t kReadBacks = 25;
  constexpr uint32_t kPauseUs = 50;
  for (uint32_t i = 0; i < Size; i++) {
    if (i % 1024 == 0) {
      _NalReportFlashProgress(Progress, i, Size);
    }
    // Programming can only clear bits, so a 0xFF byte needs no write as long as the part was
    // erased first. The progress report stands above this test so that long blank stretches still
    // report.
    if (Image[i] == 0xFF) {
      continue;
    }
    Unlock(Handle, kByteProgram);
    NalWriteFlash8(Handle, i, Image[i]);
    NalDelayMicroseconds(kPauseUs);
    // Running out of waits is not an error here; the read-back below decides whether the byte was
    // written.
    for (uint32_t w = 0; w < kToggleWaits && _NalParallelFlashWaitForToggle(Handle) != NAL_SUCCESS; w++) {
      NalDelayMicroseconds(kPauseUs);
    }
    bool written = false;
    for (uint32_t r = 0; r < kReadBacks && !written; r++) {
      written = ReadByte(Handle, i) == Image[i];
      if (!written) {
        NalDelayMicroseconds(kPauseUs);
      }
    }
    if (!written) {
      ReadByte(Handle, 0);
      return NAL_FLASH_WRITE_FAILED;
    }
  }
  // The reports in the loop stop short of the end: with a Size of 0x10000 the last one is 0xFC00.
  // This one brings the progress to full.
  _NalReportFlashProgress(Progress, 1, 1);
  ReadByte(Handle, 0);
  return NAL_SUCCESS;
}

NAL_STATUS _NalParallelFlashWritePages(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t Size,
                                       NAL_PROGRESS_CALLBACK Progress) {
  constexpr uint32_t kPasses = 10;
  constexpr uint32_t kToggleWaits = 100;
  uint16_t id = _NalHandleToStructurePointer(Handle)->FlashInfo.FlashId;
  // The part programs a whole page at once, so the size must match the chip: 256 or 64 bytes for
  // the two IDs named here, 128 for 0x1F35 and 0xBF3D.
  uint32_t page = id == 0x1FBA ? 256 : (id == 0x1FDC ? 64 : 128);
  for (uint32_t start = 0; start < Size; start += page) {
    // The last page may be short: a Size of 300 with 128-byte pages gives 0-127, 128-255 and
    // 256-299.
    uint32_t end = start + page < Size ? start + page : Size;
    if (start % 1024 == 0) {
      _NalReportFlashProgress(Progress, start, Size);
    }
    bool same = false;
    for (uint32_t pass = 0; pass < kPasses && !same; pass++) {
      // One unlock covers the whole page, whose bytes then follow without a pause. If any byte
      // reads back wrong, the entire page is sent again.
      Unlock(Handle, kByteProgram);
      NalDelayMicroseconds(10);
      for (uint32_t i = start; i < end; i++) {
        NalWriteFlash8(Handle, i, Image[i]);
      }
      NalDelayMicroseconds(50);
      for (uint32_t w = 0; w < kToggleWaits && _NalParallelFlashWaitForToggle(Handle) != NAL_SUCCESS; w++) {}
      same = true;
      for (uint32_t i = start; i < end && same; i++) {
        same = ReadByte(Handle, i) == Image[i];
      }
    }
    if (!same) {
      return NAL_FLASH_WRITE_FAILED;
    }
  }
  return NAL_SUCCESS;
}
