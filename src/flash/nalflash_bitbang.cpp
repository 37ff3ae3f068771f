// Serial flash commands over the bit-banged wire: status, write enable and
// disable, reads, byte programs, page programs and the auto-increment word
// programs of SST parts.
#include "src/flash/nalflash.h"
#include "src/efi2/nalos.h"

namespace {

// Fixed wait after each word program, used instead of polling the status register.
constexpr uint32_t kSstWordProgramUs = 21;
// Number of bytes read between two progress calls.
constexpr uint32_t kReadProgressBytes = 50;

// One command of its own between chip select edges.
void SendCommand(NAL_ADAPTER_HANDLE Handle, uint8_t Opcode) {
  _NalSerialFlashSetChipSelect(Handle, 0);
  _NalSerialFlashShiftOutByte(Handle, Opcode);
  _NalSerialFlashSetChipSelect(Handle, 1);
}

// One command between chip select edges, inside the access hooks the family
// asked for; the command is not sent when the hooks refuse the wire.
template <typename Command>
NAL_STATUS OneTransaction(NAL_ADAPTER_HANDLE Handle, Command Send) {
  NAL_STATUS status = _NalSerialFlashBeginAccess(Handle);
  // A refused begin returns without the matching end, so the after hook runs only for an access
  // that was granted.
  if (status != NAL_SUCCESS) {
    return status;
  }
  _NalSerialFlashSetChipSelect(Handle, 0);
  Send();
  // Chip select must rise before the wire is given back, since that edge closes the command.
  _NalSerialFlashSetChipSelect(Handle, 1);
  _NalSerialFlashEndAccess(Handle);
  return NAL_SUCCESS;
}

}  // namespace

NAL_STATUS _NalSerialFlashBeginAccess(NAL_ADAPTER_HANDLE Handle) {
  NAL_FLASH_ACCESS_HOOK before = _NalFlashInfo(Handle).BeforeAccess;
  // A family without a hook needs no grant, so its access succeeds at once.
  return before != nullptr ? before(Handle) : NAL_SUCCESS;
}

void _NalSerialFlashEndAccess(NAL_ADAPTER_HANDLE Handle) {
  NAL_FLASH_ACCESS_HOOK after = _NalFlashInfo(Handle).AfterAccess;
  if (after != nullptr) {
    after(Handle);
  }
}

// Opcode and answer share one chip select period, because raising the line between them would
// abort the command. The access hooks are not run here, so the wire must already be held.
uint8_t _NalSerialFlashReadStatusRegister(NAL_ADAPTER_HANDLE Handle) {
  _NalSerialFlashSetChipSelect(Handle, 0);
  _NalSerialFlashShiftOutByte(Handle, NAL_SPI_READ_STATUS);
  uint8_t status = _NalSerialFlashClockInByte(Handle);
  _NalSerialFlashSetChipSelect(Handle, 1);
  return status;
}

void _NalSerialFlashWriteEnable(NAL_ADAPTER_HANDLE Handle) {
  // Two separate commands: a part that missed the first edge of a freshly
  // granted wire still sees a whole one.
  SendCommand(Handle, NAL_SPI_WRITE_ENABLE);
  SendCommand(Handle, NAL_SPI_WRITE_ENABLE);
}

// On SST parts this command also ends auto-increment programming.
void _NalSerialFlashWriteDisable(NAL_ADAPTER_HANDLE Handle) { SendCommand(Handle, NAL_SPI_WRITE_DISABLE); }

// Returns true once the busy bit clears and false when the polls run out. The delay comes before
// each poll, so even an idle part costs one delay; 10 polls of 100 us wait at least 1 ms before
// giving up. With zero polls the status is never read and the result is false.
bool _NalSerialFlashWaitWhileBusy(NAL_ADAPTER_HANDLE Handle, uint32_t Polls, uint32_t DelayUs) {
  for (uint32_t i = 0; i < Polls; i++) {
    NalDelayMicroseconds(DelayUs);
    if ((_NalSerialFlashReadStatusRegister(Handle) & NAL_SPI_STATUS_BUSY) == 0) {
      return true;
    }
  }
  return false;
}

NAL_STATUS _NalBitBangReadFlashBuffer(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t *Buffer, uint32_t Size,
                                      NAL_PROGRESS_CALLBACK Progress) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  if (Buffer == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  // The whole read is one transaction: the address goes out once and the part advances by itself
  // for each byte clocked in. A Size of 0 still sends the opcode and address, then succeeds
  // without touching the buffer.
  return OneTransaction(Handle, [&] {
    _NalSerialFlashShiftOutByte(Handle, NAL_SPI_READ);
    _NalSerialFlashShiftOutAddress(Handle, Offset);
    for (uint32_t i = 0; i < Size; i++) {
      Buffer[i] = _NalSerialFlashClockInByte(Handle);
      // The callback runs while the chip is selected and the access is held, so it must not start
      // another flash command.
      if (Progress != nullptr && (i + 1) % kReadProgressBytes == 0) {
        // The product is taken in 64 bits because 100 times a large count would overflow 32. For a
        // Size of 120, calls come at 50 and 100 bytes with 41 and 83 percent; 100 is reported only
        // when Size is a multiple of 50.
        Progress(static_cast<uint32_t>(static_cast<uint64_t>(i + 1) * 100 / Size));
      }
    }
  });
}

NAL_STATUS _NalBitBangReadFlash8(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t *Value) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  if (Value == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  return _NalBitBangReadFlashBuffer(Handle, Offset, Value, 1, nullptr);
}

NAL_STATUS _NalBitBangReadFlash16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Value) {
  // The null check comes first here, so a null pointer gives NAL_INVALID_PARAMETER even with a bad
  // handle, unlike the byte read.
  if (Value == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  // The bytes are composed in a 32-bit local and narrowed only on success, so a failed read leaves
  // the caller's word unchanged.
  uint32_t value = 0;
  NAL_STATUS status = _NalComposeFlashBytes(Handle, Offset, 2, &value, _NalBitBangReadFlash8);
  if (status == NAL_SUCCESS) {
    *Value = static_cast<uint16_t>(value);
  }
  return status;
}

NAL_STATUS _NalBitBangReadFlash32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value) {
  if (Value == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  return _NalComposeFlashBytes(Handle, Offset, 4, Value, _NalBitBangReadFlash8);
}

NAL_STATUS _NalBitBangWriteFlash8(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t Value) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  // The program command carries a single data byte, and the rising chip select that closes the
  // transaction is what makes the part begin programming.
  return OneTransaction(Handle, [&] { _NalBitBangStartPageProgram(Handle, Offset, Value); });
}

namespace {

// Programs Count bytes of Value, low byte first, each its own transaction.
NAL_STATUS WriteFlashBytes(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Value, uint32_t Count) {
  for (uint32_t i = 0; i < Count; i++) {
    NAL_STATUS status = _NalBitBangWriteFlash8(Handle, Offset + i, static_cast<uint8_t>(Value >> (8 * i)));
    if (status != NAL_SUCCESS) {
      return status;
    }
  }
  return NAL_SUCCESS;
}

}  // namespace

NAL_STATUS _NalBitBangWriteFlash16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t Value) {
  return WriteFlashBytes(Handle, Offset, Value, sizeof(Value));
}

NAL_STATUS _NalBitBangWriteFlash32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Value) {
  return WriteFlashBytes(Handle, Offset, Value, sizeof(Value));
}

// Leaves chip select alone: the caller must have lowered it, and may shift out further bytes of
// the same page before raising it to start the program.
void _NalBitBangStartPageProgram(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t FirstByte) {
  _NalSerialFlashShiftOutByte(Handle, NAL_SPI_PAGE_PROGRAM);
  _NalSerialFlashShiftOutAddress(Handle, Offset);
  _NalSerialFlashShiftOutByte(Handle, FirstByte);
}

// Opens an auto-increment run: this is the only command of the run that carries an address. The
// word goes out low byte first, so 0x1234 is sent as 0x34, then 0x12. The caller must already hold
// the wire, as no access hook is run.
void _NalSstStartWordProgram(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t Word) {
  _NalSerialFlashSetChipSelect(Handle, 0);
  // The opcode comes from the part's own entry, and the continuing words must use the same one.
  _NalSerialFlashShiftOutByte(Handle, _NalFlashInfo(Handle).Part.ProgramOpcode);
  _NalSerialFlashShiftOutAddress(Handle, Offset);
  _NalSerialFlashShiftOutByte(Handle, static_cast<uint8_t>(Word));
  _NalSerialFlashShiftOutByte(Handle, static_cast<uint8_t>(Word >> 8));
  _NalSerialFlashSetChipSelect(Handle, 1);
  // The part programs the word after chip select rises, so the next command has to wait out this
  // time.
  NalDelayMicroseconds(kSstWordProgramUs);
}

// Sends no address, since the part moves on by itself from the previous word. It is therefore
// valid only after _NalSstStartWordProgram, with the auto-increment run still open. A word started
// at 0x200 is followed by one at 0x202.
void _NalSstContinueWordProgram(NAL_ADAPTER_HANDLE Handle, uint16_t Word) {
  _NalSerialFlashSetChipSelect(Handle, 0);
  _NalSerialFlashShiftOutByte(Handle, _NalFlashInfo(Handle).Part.ProgramOpcode);
  _NalSerialFlashShiftOutByte(Handle, static_cast<uint8_t>(Word));
  _NalSerialFlashShiftOutByte(Handle, static_cast<uint8_t>(Word >> 8));
  _NalSerialFlashSetChipSelect(Handle, 1);
  NalDelayMicroseconds(kSstWordProgramUs);
}
