// Flash access through a software-sequenced flash controller: a
// control/status register that takes an opcode and an address, a byte-count
// register and a data register that carries the command's dwords.
#include "src/flash/nalflash.h"
#include "src/efi2/nalos.h"

namespace {

// The control register holds the address in bits 0-23 and the opcode in bits 24-27. Bit 28 reports
// acceptance, and bits 29-30 hold the state, which is ready when bit 30 is set and bit 29 is
// clear.
constexpr uint32_t kAddressMask = 0x00FFFFFF;
constexpr uint32_t kOpcodeMask = 0x0F000000;
constexpr uint32_t kOpRead = 0x0000000, kOpWrite = 0x1000000, kOpErase = 0x2000000;
constexpr uint32_t kAccepted = 0x10000000;
constexpr uint32_t kStateMask = 0x60000000, kStateReady = 0x40000000;
constexpr uint32_t kFlagMask = 0xA0000000, kFlagSet = 0x80000000;
// Ten million polls with 1 us between them give a wait of at least 10 s before a timeout.
constexpr uint32_t kReadyPolls = 10000000;
constexpr uint32_t kReadyPollUs = 1;
constexpr uint32_t kMaxCount = 4096;
// 1023 dwords are 4092 bytes, the largest whole-dword count below kMaxCount; 1024 dwords would
// make 4096, which _NalFlswSetByteCount refuses.
constexpr uint32_t kReadBurstDwords = 1023;
// A write burst is 64 dwords, or 256 bytes.
constexpr uint32_t kWriteBurstDwords = 64;
constexpr uint32_t kSectorBytes = 0x1000;
// An erase period is four 4 KiB sectors; the write ownership is held for one period at a time.
constexpr uint32_t kErasePeriodBytes = 0x4000;
constexpr uint32_t kErasePauseMs = 10;

// The read's status is dropped. Zero is the starting value, and a zero control register counts as
// neither ready nor accepted.
uint32_t ReadRegister(NAL_ADAPTER_HANDLE Handle, uint32_t Offset) {
  uint32_t value = 0;
  NalReadMacRegister32(Handle, Offset, &value);
  return value;
}

// The status is dropped here too. A size left at 0 makes the bounds checks below refuse every
// access of at least one byte.
uint32_t FlashBytes(NAL_ADAPTER_HANDLE Handle) {
  uint32_t size = 0;
  NalGetFlashSize(Handle, &size);
  return size;
}

// Write ownership for a sequence; a family without it goes on without.
NAL_STATUS TakeWriteOwnership(NAL_ADAPTER_HANDLE Handle) {
  NAL_STATUS status = NalAcquireFlashOwnership(Handle, NAL_FLASH_OWNERSHIP_WRITE);
  return status == NAL_NOT_IMPLEMENTED ? NAL_SUCCESS : status;
}

}  // namespace

// Polls the control register until the sequencer is ready. Every step of a transfer relies on this
// wait, both before a command and between data dwords. On a timeout Flag is left as it was.
NAL_STATUS _NalFlswWaitForReady(NAL_ADAPTER_HANDLE Handle, uint8_t *Flag) {
  for (uint32_t i = 0; i < kReadyPolls; i++) {
    uint32_t value = ReadRegister(Handle, _NalFlashInfo(Handle).SwSequencingControlRegister);
    if ((value & kStateMask) == kStateReady) {
      // Flag is optional. Bit 29 is already known to be clear at this point, so the flag in effect
      // follows bit 31.
      if (Flag != nullptr) {
        *Flag = (value & kFlagMask) == kFlagSet ? 1 : 0;
      }
      return NAL_SUCCESS;
    }
    NalDelayMicroseconds(kReadyPollUs);
  }
  return NAL_TIMEOUT_ERROR;
}

// Starts one command and reports only whether it was accepted, not whether it finished; callers
// follow it with _NalFlswWaitForReady. An erase at 0x3000 writes 0x02003000 to the control
// register.
NAL_STATUS _NalFlswIssueCommand(NAL_ADAPTER_HANDLE Handle, uint32_t Opcode, uint32_t Address) {
  // A stray bit in either argument would spill into the other field of the combined register
  // value, so addresses from 16 MiB up are refused.
  if ((Opcode & ~kOpcodeMask) != 0 || (Address & ~kAddressMask) != 0) {
    return NAL_INVALID_PARAMETER;
  }
  const uint32_t control = _NalFlashInfo(Handle).SwSequencingControlRegister;
  NalWriteMacRegister32(Handle, control, Opcode | Address);
  // Acceptance is read back from the same register straight after the write, before anything else
  // can be issued.
  if ((ReadRegister(Handle, control) & kAccepted) == 0) {
    NalDebugPrint(NAL_DEBUG_FLASH, "Hardware rejected opcode=%x, addr=%x\n", Opcode, Address);
    return NAL_INVALID_PARAMETER;
  }
  return NAL_SUCCESS;
}

// Sets the length of the next read or write command, so it has to come before
// _NalFlswIssueCommand. The largest count it takes is 4095.
NAL_STATUS _NalFlswSetByteCount(NAL_ADAPTER_HANDLE Handle, uint32_t Count) {
  if (Count >= kMaxCount) {
    return NAL_INVALID_PARAMETER;
  }
  NalWriteMacRegister32(Handle, _NalFlashInfo(Handle).SwSequencingCountRegister, Count);
  return NAL_SUCCESS;
}

namespace {

NAL_STATUS CheckData(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Size) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  // The sum is taken in 64 bits so an offset near 4 GiB cannot wrap past the check. An access
  // ending exactly at the flash size is allowed.
  if (static_cast<uint64_t>(Offset) + Size > FlashBytes(Handle)) {
    NalDebugPrint(NAL_DEBUG_FLASH, "Error: Trying to write beyond Flash Size");
    return NAL_INVALID_PARAMETER;
  }
  // A single access moves through one 32-bit data register, hence one to four bytes.
  return Size == 0 || Size > 4 ? NAL_INVALID_PARAMETER : NAL_SUCCESS;
}

// Before a sequence: the sequencer must have finished what came before.
NAL_STATUS WaitUntilReady(NAL_ADAPTER_HANDLE Handle) {
  NAL_STATUS status = _NalFlswWaitForReady(Handle, nullptr);
  if (status != NAL_SUCCESS) {
    NalDebugPrint(NAL_DEBUG_FLASH, "Flash not ready!\n");
  }
  return status;
}

// Byte count, then the command at Address, then the wait for the sequencer to
// take it: how every read and write sequence starts.
NAL_STATUS StartSequence(NAL_ADAPTER_HANDLE Handle, uint32_t Opcode, uint32_t Address, uint32_t Bytes) {
  NAL_STATUS status = _NalFlswSetByteCount(Handle, Bytes);
  if (status == NAL_SUCCESS) {
    status = _NalFlswIssueCommand(Handle, Opcode, Address);
  }
  // A refused count or command skips the wait, so the caller gets the refusal at once instead of a
  // long timeout.
  if (status == NAL_SUCCESS) {
    status = _NalFlswWaitForReady(Handle, nullptr);
  }
  return status;
}

// A narrow read: the low bytes of the dword the sequencer returns.
template <typename T>
NAL_STATUS ReadNarrow(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, T *Value) {
  uint32_t value = 0;
  // The null test comes first because _NalFlswReadData only ever sees the address of the local
  // dword. The caller's variable is written on success alone.
  NAL_STATUS status = Value == nullptr ? NAL_INVALID_PARAMETER : _NalFlswReadData(Handle, Offset, sizeof(T), &value);
  if (status == NAL_SUCCESS) {
    *Value = static_cast<T>(value);
  }
  return status;
}

}  // namespace

// Programs one to four bytes in a single sequence: wait for idle, take the ownership, send count
// and command, then supply the data. It does not erase, and flash programming can only clear bits,
// so the target must already be erased where bits have to be set.
NAL_STATUS _NalFlswWriteData(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Size, uint32_t Value) {
  NAL_STATUS status = CheckData(Handle, Offset, Size);
  if (status != NAL_SUCCESS) {
    return status;
  }
  status = _NalFlswWaitForReady(Handle, nullptr);
  if (status != NAL_SUCCESS) {
    return status;
  }
  // Writing without the ownership would race the firmware on the sequencer.
  status = TakeWriteOwnership(Handle);
  if (status != NAL_SUCCESS) {
    return status;
  }
  status = StartSequence(Handle, kOpWrite, Offset, Size);
  if (status == NAL_SUCCESS) {
    // The data goes in only after StartSequence has seen the sequencer ready for it. The second
    // wait keeps the ownership until the program has finished.
    NalWriteMacRegister32(Handle, _NalFlashInfo(Handle).SwSequencingDataRegister, Value);
    status = _NalFlswWaitForReady(Handle, nullptr);
  }
  // Reached on success and on failure once the ownership step has passed, so a failed command does
  // not leave the flash locked.
  NalReleaseFlashOwnership(Handle);
  return status;
}

// The three fixed-width writes zero-extend the value to a dword; the byte count tells the
// sequencer how much of it to program.
NAL_STATUS _NalFlswWriteFlash8(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t Value) {
  return _NalFlswWriteData(Handle, Offset, 1, Value);
}
NAL_STATUS _NalFlswWriteFlash16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t Value) {
  return _NalFlswWriteData(Handle, Offset, 2, Value);
}
NAL_STATUS _NalFlswWriteFlash32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Value) {
  return _NalFlswWriteData(Handle, Offset, 4, Value);
}

// Reads one to four bytes without taking ownership, unlike the write path. The whole data register
// is stored, so for a Size under 4 only the low bytes are meant; ReadNarrow cuts them out. Value
// is untouched on failure.
NAL_STATUS _NalFlswReadData(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Size, uint32_t *Value) {
  if (Value == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  NAL_STATUS status = CheckData(Handle, Offset, Size);
  if (status == NAL_SUCCESS) {
    status = _NalFlswWaitForReady(Handle, nullptr);
  }
  if (status == NAL_SUCCESS) {
    status = StartSequence(Handle, kOpRead, Offset, Size);
  }
  if (status == NAL_SUCCESS) {
    *Value = ReadRegister(Handle, _NalFlashInfo(Handle).SwSequencingDataRegister);
  }
  return status;
}

NAL_STATUS _NalFlswReadFlash8(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t *Value) {
  return ReadNarrow(Handle, Offset, Value);
}
NAL_STATUS _NalFlswReadFlash16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Value) {
  return ReadNarrow(Handle, Offset, Value);
}
// A full dword needs no narrowing, so it goes straight to _NalFlswReadData, which also makes the
// null check.
NAL_STATUS _NalFlswReadFlash32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value) {
  return _NalFlswReadData(Handle, Offset, 4, Value);
}

// Reads Dwords dwords in bursts of at most 1023. It does not compare the range with the flash
// size; callers do that first. For 2500 dwords the bursts are 1023, 1023 and 454, starting 0, 4092
// and 8184 bytes after Offset.
NAL_STATUS _NalFlswReadDwords(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Dwords, uint32_t *Buffer,
                              NAL_PROGRESS_CALLBACK Progress) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  if (Buffer == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  NAL_STATUS status = WaitUntilReady(Handle);
  if (status != NAL_SUCCESS) {
    return status;
  }
  for (uint32_t done = 0; done < Dwords;) {
    uint32_t burst = Dwords - done < kReadBurstDwords ? Dwords - done : kReadBurstDwords;
    status = _NalFlswSetByteCount(Handle, burst * 4);
    if (status == NAL_SUCCESS) {
      status = _NalFlswIssueCommand(Handle, kOpRead, Offset + done * 4);
    }
    // One command serves the whole burst, but each dword needs its own ready wait before the data
    // register is read. A failure ends the burst, and dwords already stored stay in Buffer.
    for (uint32_t i = 0; i < burst && status == NAL_SUCCESS; i++) {
      status = _NalFlswWaitForReady(Handle, nullptr);
      if (status == NAL_SUCCESS) {
        Buffer[done + i] = ReadRegister(Handle, _NalFlashInfo(Handle).SwSequencingDataRegister);
      }
    }
    if (status != NAL_SUCCESS) {
      return status;
    }
    done += burst;
    _NalReportFlashProgress(Progress, done, Dwords);
  }
  return NAL_SUCCESS;
}

NAL_STATUS _NalFlswReadFlashData(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Size, uint32_t *Buffer,
                                 NAL_PROGRESS_CALLBACK Progress) {
  NalDebugPrint(NAL_DEBUG_ENTRY, "Entering _NalFlswReadFlashData\n");
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  // Size must be a multiple of 4 because the data arrives, and is stored, in whole dwords.
  if (Buffer == nullptr || Size % 4 != 0 || static_cast<uint64_t>(Offset) + Size > FlashBytes(Handle)) {
    return NAL_INVALID_PARAMETER;
  }
  return _NalFlswReadDwords(Handle, Offset, Size / 4, Buffer, Progress);
}

NAL_STATUS _NalFlswReadFlashImage(NAL_ADAPTER_HANDLE Handle, uint32_t *Buffer, uint32_t *Size,
                                  NAL_PROGRESS_CALLBACK Progress) {
  NalDebugPrint(NAL_DEBUG_FLASH, "Entering _NalFlswReadFlashImage\n");
  if (Size == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  uint32_t flashSize = FlashBytes(Handle);
  // Works as a size query as well: a null Buffer or too small a *Size gets the needed size back
  // with NAL_NOT_ENOUGH_SPACE. On success *Size is not changed.
  if (Buffer == nullptr || *Size < flashSize) {
    *Size = flashSize;
    return NAL_NOT_ENOUGH_SPACE;
  }
  return _NalFlswReadFlashData(Handle, 0, flashSize, Buffer, Progress);
}

// Programs the whole dwords in bursts and the last one to three bytes singly, without erasing. A
// Size of 1030 gives four bursts of 64 dwords, one burst of a single dword, then two single bytes.
// An error stops the write and leaves what was programmed before it in place.
NAL_STATUS _NalFlswWriteFlashData(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Size, const uint8_t *Buffer,
                                  NAL_PROGRESS_CALLBACK Progress) {
  NalDebugPrint(NAL_DEBUG_ENTRY, "Entering _NalFlswWriteFlashData\n");
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  if (Buffer == nullptr || static_cast<uint64_t>(Offset) + Size > FlashBytes(Handle)) {
    return NAL_INVALID_PARAMETER;
  }
  NAL_STATUS status = WaitUntilReady(Handle);
  if (status != NAL_SUCCESS) {
    return status;
  }
  uint32_t done = 0;
  // done never exceeds Size, so the unsigned subtraction cannot wrap.
  while (Size - done >= 4) {
    uint32_t dwords = (Size - done) / 4;
    uint32_t burst = dwords < kWriteBurstDwords ? dwords : kWriteBurstDwords;
    status = StartSequence(Handle, kOpWrite, Offset + done, burst * 4);
    if (status == NAL_SUCCESS) {
      status = TakeWriteOwnership(Handle);
    }
    if (status != NAL_SUCCESS) {
      return status;
    }
    for (uint32_t i = 0; i < burst && status == NAL_SUCCESS; i++) {
      // The dword is built low byte first, so bytes 11 22 33 44 become 0x44332211 whatever the
      // host's byte order. Reading byte by byte also means Buffer needs no alignment.
      const uint8_t *bytes = Buffer + done + i * 4;
      uint32_t value = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                       static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
      NalWriteMacRegister32(Handle, _NalFlashInfo(Handle).SwSequencingDataRegister, value);
      // The sequencer must take each dword before the next one is written to the same data
      // register.
      status = _NalFlswWaitForReady(Handle, nullptr);
    }
    // Released before the status is looked at, so a failed burst gives the ownership back too.
    NalReleaseFlashOwnership(Handle);
    if (status != NAL_SUCCESS) {
      return status;
    }
    done += burst * 4;
    _NalReportFlashProgress(Progress, done, Size);
  }
  for (; done < Size; done++) {
    status = NalWriteFlash8(Handle, Offset + done, Buffer[done]);
    if (status != NAL_SUCCESS) {
      return status;
    }
  }
  // Reports completion as 1 of 1, which also covers the tail bytes, for which no progress is
  // reported.
  _NalReportFlashProgress(Progress, 1, 1);
  return NAL_SUCCESS;
}

NAL_STATUS NalFlswEraseFlashRegion(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Size) {
  NalDebugPrint(NAL_DEBUG_ENTRY, "Entering NalFlswEraseFlashRegion\n");
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  // Every sector the region touches, the last one included.
  const uint64_t start = Offset - Offset % kSectorBytes;
  // Rounds the end up to a sector boundary in 64 bits. Offset 0x1800 with Size 0x1000 gives
  // 0x37FF, cut to 0x3000, so the sectors at 0x1000 and 0x2000 are erased whole.
  const uint64_t end = (static_cast<uint64_t>(Offset) + Size + kSectorBytes - 1) / kSectorBytes * kSectorBytes;
  const uint32_t flashSize = FlashBytes(Handle);
  if (end > flashSize) {
    NalDebugPrint(NAL_DEBUG_FLASH, "Region offset: %08x + Region Size: %08x exceeded FlashSize: %08x\n", Offset, Size,
                  flashSize);
    return NAL_INVALID_PARAMETER;
  }
  NAL_STATUS status = WaitUntilReady(Handle);
  if (status != NAL_SUCCESS) {
    return status;
  }
  // Periods count from the first sector, not from a 16 KiB boundary. Ten sectors are erased as 4,
  // 4 and 2, with two pauses between them.
  for (uint64_t period = start; period < end; period += kErasePeriodBytes) {
    if (period != start) {
      // The pause falls while the ownership is released, which gives the firmware room to use the
      // flash during a long erase.
      NalDelayMilliseconds(kErasePauseMs);
    }
    status = TakeWriteOwnership(Handle);
    if (status != NAL_SUCCESS) {
      return status;
    }
    // The second bound ends the period and the first ends the region, so the last period may be
    // shorter.
    for (uint64_t sector = period; sector < end && sector < period + kErasePeriodBytes; sector += kSectorBytes) {
      if (_NalFlswIssueCommand(Handle, kOpErase, static_cast<uint32_t>(sector)) != NAL_SUCCESS) {
        NalDebugPrint(NAL_DEBUG_FLASH, "Cannot erase sector %08x\n", static_cast<uint32_t>(sector));
        status = NAL_INVALID_PARAMETER;
        break;
      }
      status = _NalFlswWaitForReady(Handle, nullptr);
      if (status != NAL_SUCCESS) {
        NalDebugPrint(NAL_DEBUG_FLASH, "Sector erase timed out for sector %08x\n", static_cast<uint32_t>(sector));
        break;
      }
    }
    // Both breaks above land here, so the ownership is returned before the error goes to the
    // caller.
    NalReleaseFlashOwnership(Handle);
    if (status != NAL_SUCCESS) {
      return status;
    }
  }
  return NAL_SUCCESS;
}

namespace {

// Reads the region back in chunks of 256 bytes and compares it byte by byte, stopping at the first
// difference. The caller has already checked that Offset + Size lies within the flash size, so the
// 32-bit end cannot wrap.
NAL_STATUS VerifyRegion(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Size, const uint8_t *Buffer) {
  constexpr uint32_t kChunkDwords = 64;
  uint32_t dwords[kChunkDwords];
  const uint32_t end = Offset + Size;
  // Reads start on a dword boundary and cover whole dwords. For Offset 0x1002 and Size 5, at is
  // 0x1000, end is 0x1007 and count is 2; of the 8 bytes read, bytes 2 to 6 are compared.
  for (uint32_t at = Offset & ~3u; at < end; at += 4 * kChunkDwords) {
    uint32_t count = (end - at + 3) / 4;
    if (count > kChunkDwords) count = kChunkDwords;
    const NAL_STATUS status = _NalFlswReadDwords(Handle, at, count, dwords, nullptr);
    if (status != NAL_SUCCESS) {
      NalDebugPrint(NAL_DEBUG_FLASH_ERROR, "Flash region cannot be read back\n");
      return status;
    }
    for (uint32_t byte = 0; byte < 4 * count; byte++) {
      const uint32_t offset = at + byte;
      // Bytes that share the first or last dword but lie outside the region have no counterpart in
      // Buffer.
      if (offset < Offset || offset >= end) continue;
      // Takes the bytes out low byte first, matching how _NalFlswWriteFlashData packed them.
      const uint8_t flash = static_cast<uint8_t>(dwords[byte / 4] >> (8 * (byte % 4)));
      if (flash != Buffer[offset - Offset]) {
        NalDebugPrint(NAL_DEBUG_FLASH_ERROR, "Flash byte 0x%x reads 0x%02x, 0x%02x was written\n", offset, flash,
                      Buffer[offset - Offset]);
        return NAL_FLASH_WRITE_FAILED;
      }
    }
  }
  return NAL_SUCCESS;
}

}  // namespace

// Erases, programs and then verifies a region. The erase works on whole sectors and nothing saves
// their other contents, so data sharing the first or last sector with the region is lost unless
// the caller includes it in Buffer.
NAL_STATUS _NalFlswWriteFlashRegion(NAL_ADAPTER_HANDLE Handle, const uint8_t *Buffer, uint32_t Size, uint32_t Offset,
                                    NAL_PROGRESS_CALLBACK Progress) {
  NalDebugPrint(NAL_DEBUG_ENTRY, "Entering _NalFlswWriteFlashRegion\n");
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  uint32_t flashSize = FlashBytes(Handle);
  if (flashSize == 0) {
    NalDebugPrint(NAL_DEBUG_FLASH_ERROR, "Flash size cannot be defined\n");
    return NAL_FLASH_BAD_IMAGE;
  }
  if (Buffer == nullptr || Size == 0 || static_cast<uint64_t>(Offset) + Size > flashSize) {
    NalDebugPrint(NAL_DEBUG_FLASH_ERROR, "Flash image doesn't fit flash device\n");
    return NAL_FLASH_BAD_IMAGE;
  }
  // This goes through the device API's erase, not directly to the sequencer's own, so its
  // flash-part restrictions apply here as well.
  NAL_STATUS status = NalEraseFlashRegion(Handle, Offset, Size);
  if (status != NAL_SUCCESS) {
    NalDebugPrint(NAL_DEBUG_FLASH_ERROR, "Flash region cannot be erased\n");
    return status;
  }
  // The offset comes first here and the buffer last, unlike this function's own parameters.
  status = _NalFlswWriteFlashData(Handle, Offset, Size, Buffer, Progress);
  if (status != NAL_SUCCESS) {
    NalDebugPrint(NAL_DEBUG_FLASH_ERROR, "Flash region cannot be written\n");
    return status;
  }
  // The sequencer acknowledges programs and erases the part dropped (a lost
  // erase leaves bits a program cannot set): only the bytes read back prove
  // the region.
  return VerifyRegion(Handle, Offset, Size, Buffer);
}
