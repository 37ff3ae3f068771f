// The X710 flash: its mode, the mapping and identification run at
// initialisation, the readers the slots take (admin queue, memory window or
// bit-banged wire), the flash-controller byte writes and the 4 KiB sector
// primitives a blank NVM is programmed with.
#include <string.h>

#include "adapters/module5/i40e_i.h"
#include "adapters/module5/i40e_nvm.h"
#include "adapters/module5/i40e_osdep.h"
#include "adapters/module5/i40e_register.h"
#include "src/efi2/nalos.h"
#include "src/flash/nalflash.h"
#include "src/flash/nalflash_slots.h"

namespace {

constexpr NAL_DEBUG_MASK kFlashMask = NAL_DEBUG_FLASH | NAL_DEBUG_INIT;
constexpr NAL_DEBUG_MASK kFailureMask = NAL_DEBUG_FLASH;
// Offsets from the start of the adapter's register space at which the flash window can begin.
// _NalI40eStoreFlashAddress picks one of them from the window control register.
constexpr uint32_t kFlashWindowLow = 0x400000;
constexpr uint32_t kFlashWindowHigh = 0x800000;
// Ten polls of 10 us each, so a request for the wire gives up after about 100 us.
constexpr uint32_t kGrantPolls = 10;
constexpr uint32_t kGrantPollUs = 10;
// Waiting for the controller to accept a byte takes at most about 500 us (100 x 5), and waiting
// for the byte to finish at most about 4 ms (200 x 20).
constexpr uint32_t kProgramReadyPolls = 100;
constexpr uint32_t kProgramReadyPollUs = 5;
constexpr uint32_t kProgramDonePolls = 200;
constexpr uint32_t kProgramDonePollUs = 20;
// An erase is given about 2 s (200 x 10 ms), far longer than a byte write.
constexpr uint32_t kSectorErasePolls = 200;
constexpr uint32_t kSectorErasePollMs = 10;
constexpr uint32_t kBusyLimitMs = 500;
constexpr uint32_t kBusyStepMs = 10;
// Selects bits 2 to 5 and bit 7 of the status byte. A status of 0x03 therefore passes as
// unprotected, while 0x1C does not.
constexpr uint8_t kProtectionBits = 0xBC;
constexpr uint32_t kUnprotectSettleMs = 15;
// Keeps the 24 address bits that the serial read command and the byte-program command can carry.
// Higher bits are dropped, so 0x1000010 addresses 0x000010.
constexpr uint32_t kByteOffsetMask = 0xFFFFFF;

// The status of the register read is not passed on. The value starts at 0, so that is what the
// caller sees if the read stores nothing.
uint32_t ReadReg(NAL_ADAPTER_HANDLE Handle, uint32_t reg) {
  uint32_t value = 0;
  _NalI40eReadMacRegister32(Handle, reg, &value);
  return value;
}

void WriteReg(NAL_ADAPTER_HANDLE Handle, uint32_t reg, uint32_t value) {
  _NalI40eWriteMacRegister32(Handle, reg, value);
}

// Both addresses must be non-zero. The physical one is 0 when the window is not exposed, and the
// mapped one stays 0 until _NalI40eMapAndIdFlash succeeds in mapping it, which it can skip while
// still returning success.
bool FlashAvailable(NAL_ADAPTER_HANDLE Handle) {
  return _NalHandleToStructurePointer(Handle)->FlashInfo.PhysicalAddress &&
         _NalHandleToStructurePointer(Handle)->FlashInfo.MappedAddress;
}

// The admin-queue reader: under read ownership unless the adapter holds it.
NAL_STATUS AqRead(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, void *Value, uint16_t Bytes) {
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw || !Value) return NAL_INVALID_PARAMETER;
  // Records whether this call took the ownership itself, so that a caller already holding it for a
  // longer sequence does not lose it after the first read.
  bool took = false;
  if (!_NalHandleToStructurePointer(Handle)->FlashInfo.ReadOwnershipHeld) {
    NAL_STATUS status = NalAcquireFlashOwnership(Handle, NAL_FLASH_OWNERSHIP_READ);
    if (status) return status;
    took = true;
  }
  // Module pointer 0 makes Offset count from the start of the flash, and the true argument marks
  // this as the last command of the request. The bytes land directly in the caller's variable, so
  // the 16 and 32-bit readers rely on a little-endian host.
  i40e_status sc = i40e_aq_read_nvm(hw, 0, Offset, Bytes, Value, true, nullptr);
  if (took) NalReleaseFlashOwnership(Handle);
  // A critical queue error keeps its own code, so callers can tell a broken admin queue from an
  // ordinary failed read.
  if (sc == I40E_ERR_ADMIN_QUEUE_CRITICAL_ERROR) return NAL_AQ_CRITICAL_ERROR;
  return sc ? NAL_FLASH_READ_FAILED : NAL_SUCCESS;
}

NAL_STATUS MemRead(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t *Bytes, uint32_t Count) {
  if (!FlashAvailable(Handle)) return NAL_FLASH_NOT_MAPPED;
  // Zeros select the default wait, so a busy flash can hold this call for about half a second
  // before it fails. The check is made once, ahead of the whole run of bytes.
  if (_NalI40eIsFlashBusy(Handle, 0, 0)) {
    NalDebugPrint(kFailureMask, "FLASH mem-mapped read failed - it seems the FLASH is busy.\n");
    return NAL_FLASH_READ_FAILED;
  }
  uint64_t base = _NalHandleToStructurePointer(Handle)->FlashInfo.MappedAddress;
  // Reads go byte by byte, so Offset needs no alignment. The caller must keep Offset + Count
  // within the mapped size.
  for (uint32_t i = 0; i < Count; ++i) Bytes[i] = NalReadMappedMemory8(Handle, base + Offset + i);
  return NAL_SUCCESS;
}

// A serial read (opcode 0x03, 24-bit address) of Count bytes over the wire,
// between the access hooks.
NAL_STATUS BitBangRead(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t *Bytes, uint32_t Count) {
  if (!_NalSerialFlashBeginTransaction(Handle)) {
    NalDebugPrint(kFailureMask, "FLASH bit banging read failed - FLASH access was not granted.\n");
    return NAL_FLASH_READ_FAILED;
  }
  // The order is fixed by the serial protocol: opcode, then address, then data. The part advances
  // its address after each byte, so one command covers all Count bytes.
  _NalSerialFlashShiftOutByte(Handle, NAL_SPI_READ);
  _NalSerialFlashShiftOutAddress(Handle, Offset & kByteOffsetMask);
  for (uint32_t i = 0; i < Count; ++i) Bytes[i] = _NalSerialFlashClockInByte(Handle);
  _NalSerialFlashEndTransaction(Handle);
  return NAL_SUCCESS;
}

// Starts at the highest byte and shifts it up as lower ones arrive: bytes 44 33 22 11 give
// 0x11223344. The result holds 32 bits, so n must not exceed 4.
uint32_t LittleEndian(const uint8_t *b, uint32_t n) {
  uint32_t v = 0;
  for (uint32_t i = n; i-- > 0;) v = (v << 8) | b[i];
  return v;
}

// A value of sizeof(T) bytes, least significant first, read through one of
// the byte paths; *Value is left alone when the read fails.
template <typename T>
NAL_STATUS ReadValue(NAL_STATUS (*Read)(NAL_ADAPTER_HANDLE, uint32_t, uint8_t *, uint32_t), NAL_ADAPTER_HANDLE Handle,
                     uint32_t Offset, T *Value) {
  // The bytes are collected in a local buffer first, which is what keeps a read that fails halfway
  // from leaving a partial value with the caller.
  uint8_t b[sizeof(T)];
  NAL_STATUS status = Read(Handle, Offset, b, sizeof(T));
  if (status == NAL_SUCCESS) *Value = (T)LittleEndian(b, sizeof(T));
  return status;
}

// Writes a value's bytes least significant first, stopping at the first
// failure; an X710 clears the part's protection first.
NAL_STATUS WriteBytes(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Value, uint32_t Bytes) {
  if (_NalHandleToStructurePointer(Handle)->MacType == NAL_MAC_TYPE_I40E_X710) _NalI40eClearFlashProtection(Handle);
  for (uint32_t i = 0; i < Bytes; ++i) {
    // Writing 0x11223344 at 0x100 puts 0x44 at 0x100, 0x33 at 0x101, and so on. A failure at byte
    // i leaves the bytes before it already programmed.
    NAL_STATUS status = _NalI40eEmpWriteFlash8(Handle, Offset + i, (uint8_t)(Value >> (8 * i)));
    if (status) return status;
  }
  return NAL_SUCCESS;
}

}  // namespace

// Blank takes precedence over debug. A handle without a hardware structure counts as normal, the
// mode in which _NalI40eRequestFlashAccess refuses to hand out the wire.
uint32_t _NalI40eGetFlashMode(NAL_ADAPTER_HANDLE Handle) {
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw) return NAL_FLASH_MODE_NORMAL;
  if (hw->nvm.blank_nvm_mode) return NAL_FLASH_MODE_BLANK;
  return hw->fw_debug ? NAL_FLASH_MODE_DEBUG : NAL_FLASH_MODE_NORMAL;
}

NAL_STATUS _NalI40eGetFlashInfo(NAL_ADAPTER_HANDLE Handle, NAL_FLASH_INFO *Info) {
  if (!Info) return NAL_INVALID_PARAMETER;
  if (!FlashAvailable(Handle)) return NAL_FLASH_NOT_MAPPED;
  *Info = _NalHandleToStructurePointer(Handle)->FlashInfo;
  return NAL_SUCCESS;
}

NAL_STATUS _NalI40eGetFlashId(NAL_ADAPTER_HANDLE Handle, uint16_t *Id) {
  if (!Id) return NAL_INVALID_PARAMETER;
  if (!FlashAvailable(Handle)) return NAL_FLASH_NOT_MAPPED;
  *Id = _NalHandleToStructurePointer(Handle)->FlashInfo.FlashId;
  return NAL_SUCCESS;
}

// An unavailable flash is reported here as NAL_FLASH_DOES_NOT_EXIST, while the info and ID getters
// return NAL_FLASH_NOT_MAPPED for the same condition.
NAL_STATUS _NalI40eGetFlashSize(NAL_ADAPTER_HANDLE Handle, uint32_t *Size) {
  if (!Size) return NAL_INVALID_PARAMETER;
  if (!FlashAvailable(Handle)) return NAL_FLASH_DOES_NOT_EXIST;
  *Size = _NalHandleToStructurePointer(Handle)->FlashInfo.FlashSize;
  return NAL_SUCCESS;
}

// Works out the physical address from the window control register but maps nothing. It must run
// before _NalI40eMapAndIdFlash, which takes a zero address to mean there is nothing to map, and
// again whenever the window code changes. It returns success in protected mode too.
NAL_STATUS _NalI40eStoreFlashAddress(NAL_ADAPTER_HANDLE Handle) {
  NalDebugPrint(kFlashMask, "Entering: %s\n", "_NalI40eStoreFlashAddress");
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  uint32_t control = ReadReg(Handle, I40E_GLNVM_BAR_CTL);
  if (control & I40E_BAR_CTL_EXPOSED) {
    uint32_t code = (control & I40E_BAR_CTL_CODE_MASK) >> I40E_BAR_CTL_CODE_SHIFT;
    // The upper position applies for size code 7, or when bits 4 and 5 of the register read 2.
    // With code 5 and those bits at 0, the window starts at the register base + 0x400000.
    bool high = code == 7 || ((control >> 4) & 3) == 2;
    adapter->FlashInfo.PhysicalAddress =
        adapter->RegisterSetPhysicalAddress + (high ? kFlashWindowHigh : kFlashWindowLow);
    NalDebugPrint(kFlashMask, "Flash Physical Address: %08X'%08X\n",
                  (uint32_t)(adapter->FlashInfo.PhysicalAddress >> 32), (uint32_t)adapter->FlashInfo.PhysicalAddress);
  } else {
    NalDebugPrint(kFlashMask,
                  "Flash Physical Address: 00000000'00000000 - we are in Protected Flash mode and Flash "
                  "is not exposed via BAR0/1.\n");
    adapter->FlashInfo.PhysicalAddress = 0;
  }
  return NAL_SUCCESS;
}

// Describes the wire to the generic serial flash routines: clock, chip select and both data lines
// are bits of one register, so control and data name the same address. It has to run before
// anything uses the wire, including the blank-mode identification in _NalI40eMapAndIdFlash.
NAL_STATUS _NalI40eInitializeSerialFlashInterface(NAL_ADAPTER_HANDLE Handle) {
  NAL_FLASH_INFO *flash = &_NalHandleToStructurePointer(Handle)->FlashInfo;
  flash->ControlRegister = I40E_GLNVM_FLA;
  flash->ClockMask = I40E_FLA_CLOCK;
  flash->ChipSelectMask = I40E_FLA_CHIP_SELECT;
  flash->DataRegister = I40E_GLNVM_FLA;
  flash->DataOutMask = I40E_FLA_DATA_OUT;
  flash->DataInMask = I40E_FLA_DATA_IN;
  flash->DataInShift = I40E_FLA_DATA_IN_SHIFT;
  flash->BeforeAccess = _NalI40eBeginSerialFlashAccess;
  flash->AfterAccess = _NalI40eEndSerialFlashAccess;
  return NAL_SUCCESS;
}

// Identifies the part, settles FlashSize against the window, then maps it. Success does not
// promise a mapping: a window that is unexposed or not fully decoded also returns success with
// MappedAddress still 0, and the memory readers then report NAL_FLASH_NOT_MAPPED. Once mapped,
// further calls return at once.
NAL_STATUS _NalI40eMapAndIdFlash(NAL_ADAPTER_HANDLE Handle) {
  NalDebugPrint(kFlashMask, "Entering: %s\n", "_NalI40eMapAndIdFlash");
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  NAL_FLASH_INFO *flash = &adapter->FlashInfo;
  if (flash->MappedAddress) return NAL_SUCCESS;
  uint32_t mode = _NalI40eGetFlashMode(Handle);
  uint32_t control = ReadReg(Handle, I40E_GLNVM_BAR_CTL);
  // The window doubles with each code: code 5 gives 0x10000 << 5 = 0x200000, and code 7 gives
  // 0x800000.
  uint32_t window = 0x10000u << ((control & I40E_BAR_CTL_CODE_MASK) >> I40E_BAR_CTL_CODE_SHIFT);

  if (adapter->MacType == NAL_MAC_TYPE_I40E_X722) {
    // The X722's own size discovery is not served: its window stands in.
    flash->FlashId = NAL_FLASH_ID_40G_PROTECTED;
    flash->Part.FlashId = NAL_FLASH_ID_40G_PROTECTED;
    NalDebugPrint(kFlashMask, "Flash ID: 0x%04X Size: 0x%08X; read using SPI controller.\n", flash->FlashId,
                  flash->DetectedSize);
  } else if (mode == NAL_FLASH_MODE_BLANK) {
    // A blank NVM leaves the wire open to the driver, so the part is asked for its ID directly
    // instead of through the FLASHID register.
    _NalSerialFlashDetectAndIdFlash(Handle);
    flash->FlashSize = flash->DetectedSize;
    NalDebugPrint(kFlashMask, "Flash ID: 0x%04X Size: 0x%08X; read using the serial interface.\n", flash->FlashId,
                  flash->DetectedSize);
  } else {
    uint32_t id = ReadReg(Handle, I40E_GLNVM_FLASHID);
    // The register holds the two ID bytes in the opposite order to the part table, so they are
    // swapped: a low half of 0x1234 becomes 0x3412.
    uint16_t part_id = (uint16_t)(((id & 0xFF) << 8) | ((id >> 8) & 0xFF));
    // The lookup gets its own copy because it takes a pointer. part_id must stay as read for the
    // assignment and the message below.
    uint16_t lookup = part_id;
    const NAL_FLASH_PART *part = nullptr;
    if (_NalFindFlashPartById(&lookup, &part) && part) {
      flash->Part = *part;
      flash->DetectedSize = part->Size;
      flash->FlashSize = part->Size;
      flash->Identified = 1;
    }
    // FlashId carries the general protected ID, while Part.FlashId keeps the one read from the
    // chip. The second assignment must follow the table copy above, which overwrites the whole of
    // Part.
    flash->FlashId = NAL_FLASH_ID_40G_PROTECTED;
    flash->Part.FlashId = part_id;
    NalDebugPrint(kFlashMask, "Flash ID: 0x%04X (0x%04X) Size: 0x%08X; read using FLASHID register.\n", flash->FlashId,
                  part_id, flash->DetectedSize);
  }

  // FlashSize must not exceed what the window can reach. A 0x1000000 part behind a 0x800000 window
  // keeps its DetectedSize but gets a FlashSize of 0x800000. An unknown size takes the window for
  // both, which also keeps it out of the shrinking step below.
  if (flash->DetectedSize == 0 || flash->DetectedSize > window) {
    if (flash->DetectedSize == 0) flash->DetectedSize = window;
    flash->FlashSize = window;
    NalDebugPrint(kFlashMask,
                  "Physical Flash size is larger than NVM setting or we could not read the real Flash "
                  "size - setting flash size to 0x%08X (Flash BAR size).\n",
                  window);
  }
  if (flash->PhysicalAddress == 0) {
    NalDebugPrint(kFlashMask, "Flash was not mapped, as it is not exposed on BAR0/1.\n");
    return NAL_SUCCESS;
  }
  // Here the part is smaller than its window, so the window is shrunk to match. Only the three
  // listed sizes have a code; for another size the register stays as it was and mapping goes on
  // with the FlashSize already set.
  if (adapter->MacType == NAL_MAC_TYPE_I40E_X710 && flash->DetectedSize < window) {
    uint32_t code = 0;
    switch (flash->DetectedSize) {
      case 0x200000:
        code = 0x140;
        break;
      case 0x400000:
        code = 0x180;
        break;
      case 0x800000:
        code = 0x1C0;
        break;
      default:
        break;
    }
    if (code) {
      // Only the size code is replaced; the other bits keep the values read at the start.
      WriteReg(Handle, I40E_GLNVM_BAR_CTL, (control & ~I40E_BAR_CTL_CODE_MASK) | code);
      NalDebugPrint(kFlashMask,
                    "Physical Flash size (0x%08X) is smaller than BAR Flash size (0x%08X). Align BAR "
                    "flash size to physical flash size to avoid MMIO flash access issues.\n",
                    flash->DetectedSize, window);
      flash->FlashSize = flash->DetectedSize;
      // The start of the window depends on the code, so the address is worked out again before
      // mapping. Shrinking from 0x800000 leaves code 7, which can move the start from + 0x800000
      // to + 0x400000.
      _NalI40eStoreFlashAddress(Handle);
    } else {
      NalDebugPrint(kFlashMask, "Incorrect flash size.\n");
    }
  }
  if (!_NalFlashWindowCovered(adapter, flash->FlashSize)) {
    NalDebugPrint(kFlashMask, "Flash was not mapped, as BAR0 does not decode all of its window.\n");
    return NAL_SUCCESS;
  }
  void *va = nullptr;
  // A copy is passed because the mapping call takes the size by pointer; FlashSize itself stays as
  // settled above.
  uint32_t size = flash->FlashSize;
  NAL_STATUS status = NalMapPhysicalAddress(&va, flash->PhysicalAddress, &size);
  if (status == NAL_SUCCESS) {
    flash->MappedAddress = (uint64_t)(uintptr_t)va;
    NalDebugPrint(kFlashMask, "Flash was mapped.\n");
  } else {
    NalDebugPrint(kFlashMask, "ERROR: Flash mapping failed.\n");
  }
  return status;
}

// Polls until the flash is idle and returns true only if it is still busy once the limit is
// reached. A zero limit or step selects the default, 500 ms or 10 ms. The register is read before
// the limit is tested, so there is at least one read; the defaults give up to 51 reads with 50
// delays between them.
bool _NalI40eIsFlashBusy(NAL_ADAPTER_HANDLE Handle, uint32_t LimitMs, uint32_t StepMs) {
  i40e_hw *hw = _NalI40eGetHw(Handle);
  uint32_t limit = LimitMs ? LimitMs : kBusyLimitMs;
  uint32_t step = StepMs ? StepMs : kBusyStepMs;
  for (uint32_t waited = 0;; waited += step) {
    bool busy;
    if (_NalHandleToStructurePointer(Handle)->MacType > NAL_MAC_TYPE_I40E_X710) {
      busy = (ReadReg(Handle, I40E_GLNVM_FLASH_STATUS_X722) & 0x80000000u) != 0;
    } else {
      uint32_t fla = ReadReg(Handle, I40E_GLNVM_FLA);
      uint32_t all = I40E_FLA_BUSY | I40E_FLA_REQUEST | I40E_FLA_GRANT;
      // All three bits must be set to count as busy. A busy bit without both request and grant
      // reads as idle here.
      busy = (fla & all) == all;
    }
    if (!busy) return false;
    if (waited >= limit) return true;
    i40e_msec_delay(hw, step);
  }
}

// Sets the request bit, leaving the rest of the register alone, and polls for the grant. In normal
// mode it refuses without touching the register, so the bit-banged path serves only the blank and
// debug modes.
NAL_STATUS _NalI40eRequestFlashAccess(NAL_ADAPTER_HANDLE Handle) {
  if (_NalI40eGetFlashMode(Handle) == NAL_FLASH_MODE_NORMAL) return NAL_RESOURCE_UNAVAILABLE;
  i40e_hw *hw = _NalI40eGetHw(Handle);
  WriteReg(Handle, I40E_GLNVM_FLA, ReadReg(Handle, I40E_GLNVM_FLA) | I40E_FLA_REQUEST);
  for (uint32_t i = 0; i < kGrantPolls; ++i) {
    if (ReadReg(Handle, I40E_GLNVM_FLA) & I40E_FLA_GRANT) return NAL_SUCCESS;
    i40e_usec_delay(hw, kGrantPollUs);
  }
  return NAL_RESOURCE_UNAVAILABLE;
}

NAL_STATUS _NalI40eReleaseFlashAccess(NAL_ADAPTER_HANDLE Handle) {
  if (_NalI40eGetFlashMode(Handle) == NAL_FLASH_MODE_NORMAL) return NAL_RESOURCE_UNAVAILABLE;
  WriteReg(Handle, I40E_GLNVM_FLA, ReadReg(Handle, I40E_GLNVM_FLA) & ~I40E_FLA_REQUEST);
  return NAL_SUCCESS;
}

NAL_STATUS _NalI40eBeginSerialFlashAccess(NAL_ADAPTER_HANDLE Handle) {
  NAL_STATUS status = _NalI40eRequestFlashAccess(Handle);
  if (status) return status;
  // Read again after the grant so that the request bit is written back set; losing it would give
  // up the wire just obtained. Clock and data out start low, ready for the first bit.
  uint32_t fla = ReadReg(Handle, I40E_GLNVM_FLA);
  fla = (fla | I40E_FLA_CHIP_SELECT) & ~(I40E_FLA_DATA_OUT | I40E_FLA_CLOCK);
  WriteReg(Handle, I40E_GLNVM_FLA, fla);
  return NAL_SUCCESS;
}

NAL_STATUS _NalI40eEndSerialFlashAccess(NAL_ADAPTER_HANDLE Handle) { return _NalI40eReleaseFlashAccess(Handle); }

// Reads the status register over the wire and rewrites it only when a protection bit is set, so an
// unprotected part is spared the status write and the 15 ms wait. It needs the wire, and so fails
// in normal mode.
NAL_STATUS _NalI40eClearFlashProtection(NAL_ADAPTER_HANDLE Handle) {
  if (!_NalSerialFlashBeginTransaction(Handle)) return NAL_RESOURCE_UNAVAILABLE;
  _NalSerialFlashShiftOutByte(Handle, NAL_SPI_READ_STATUS);
  uint8_t status = _NalSerialFlashClockInByte(Handle);
  // The status read must be closed before the write below, since the part takes a new opcode only
  // at the start of a transaction.
  _NalSerialFlashEndTransaction(Handle);
  if (status & kProtectionBits) {
    _NalSerialFlashWriteStatusRegister(Handle, 1);
    i40e_msec_delay(_NalI40eGetHw(Handle), kUnprotectSettleMs);
  }
  return NAL_SUCCESS;
}

NAL_STATUS _NalI40eReadFlash32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value) {
  return AqRead(Handle, Offset, Value, 4);
}
NAL_STATUS _NalI40eReadFlash16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Value) {
  return AqRead(Handle, Offset, Value, 2);
}
NAL_STATUS _NalI40eReadFlash8(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t *Value) {
  return AqRead(Handle, Offset, Value, 1);
}

NAL_STATUS _NalI40eMemReadFlash32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value) {
  return ReadValue(MemRead, Handle, Offset, Value);
}
NAL_STATUS _NalI40eMemReadFlash16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Value) {
  return ReadValue(MemRead, Handle, Offset, Value);
}
NAL_STATUS _NalI40eMemReadFlash8(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t *Value) {
  return ReadValue(MemRead, Handle, Offset, Value);
}

NAL_STATUS _NalI40eBitBangReadFlash32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value) {
  return ReadValue(BitBangRead, Handle, Offset, Value);
}
NAL_STATUS _NalI40eBitBangReadFlash16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Value) {
  return ReadValue(BitBangRead, Handle, Offset, Value);
}
NAL_STATUS _NalI40eBitBangReadFlash8(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t *Value) {
  return ReadValue(BitBangRead, Handle, Offset, Value);
}

// Programs one byte through the flash controller in three steps: wait until it is ready, issue the
// command, wait until it is ready again. It neither erases nor clears protection; the 16 and
// 32-bit writers and the sector erase do the latter for an X710.
NAL_STATUS _NalI40eEmpWriteFlash8(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t Value) {
  i40e_hw *hw = _NalI40eGetHw(Handle);
  bool ready = false;
  for (uint32_t i = 0; i < kProgramReadyPolls && !ready; ++i) {
    uint32_t control = ReadReg(Handle, I40E_GLNVM_PROG_CTL);
    // Ready alone is not enough before a command: both busy bits must be clear as well. The wait
    // after the command looks at the ready bit only.
    ready = !(control & (I40E_PROG_BUSY1 | I40E_PROG_BUSY2)) && (control & I40E_PROG_READY);
    if (!ready) i40e_usec_delay(hw, kProgramReadyPollUs);
  }
  if (!ready) {
    NalDebugPrint(NAL_DEBUG_FLASH_ERROR, "%s: ERROR 0x%X - failed to write flash at offset: 0x%X\n",
                  "_NalI40eEmpWriteFlash8", NAL_RESOURCE_UNAVAILABLE, Offset);
    return NAL_RESOURCE_UNAVAILABLE;
  }
  // The data must be in place first, because the write to the control register is what starts the
  // programming.
  WriteReg(Handle, I40E_GLNVM_PROG_DATA, Value);
  WriteReg(Handle, I40E_GLNVM_PROG_CTL, (Offset & kByteOffsetMask) | I40E_PROG_BYTE_COMMAND);
  for (uint32_t i = 0; i < kProgramDonePolls; ++i) {
    if (ReadReg(Handle, I40E_GLNVM_PROG_CTL) & I40E_PROG_READY) return NAL_SUCCESS;
    i40e_usec_delay(hw, kProgramDonePollUs);
  }
  NalDebugPrint(NAL_DEBUG_FLASH_ERROR, "%s: ERROR 0x%X - failed to write flash at offset: 0x%X\n",
                "_NalI40eEmpWriteFlash8", NAL_FLASH_WRITE_FAILED, Offset);
  return NAL_FLASH_WRITE_FAILED;
}

NAL_STATUS _NalI40eEmpWriteFlash16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t Value) {
  return WriteBytes(Handle, Offset, Value, 2);
}

NAL_STATUS _NalI40eEmpWriteFlash32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Value) {
  return WriteBytes(Handle, Offset, Value, 4);
}

// Size is both input and output: the room in Buffer going in, the bytes read coming out. After a
// failed read Buffer may be partly filled and *Size is unchanged.
NAL_STATUS _NalI40eReadFlashSector(NAL_ADAPTER_HANDLE Handle, uint32_t Sector, uint8_t *Buffer, uint32_t *Size) {
  if (!Buffer || !Size) {
    NalDebugPrint(kFailureMask, "_NalI40eReadFlashSector error: Invalid argument\n");
    return NAL_INVALID_PARAMETER;
  }
  if (*Size < NAL_I40E_FLASH_SECTOR_SIZE) {
    NalDebugPrint(kFailureMask, "_NalI40eReadFlashSector error: buffer too small\n");
    return NAL_FLASH_READ_FAILED;
  }
  // Sectors are numbered from the start of the flash: sector 3 begins at 0x3000.
  uint32_t base = Sector * NAL_I40E_FLASH_SECTOR_SIZE;
  for (uint32_t i = 0; i < NAL_I40E_FLASH_SECTOR_SIZE; ++i) {
    NAL_STATUS status = NalReadFlash8(Handle, base + i, &Buffer[i]);
    if (status) {
      NalDebugPrint(kFailureMask, "_NalI40eReadFlashSector error: flash read failed");
      return status;
    }
  }
  *Size = NAL_I40E_FLASH_SECTOR_SIZE;
  return NAL_SUCCESS;
}

// Erases one 4 KiB sector, given by number and not by byte offset. The flash must be idle and, on
// an X710, cleared of protection before the command goes out.
NAL_STATUS _NalI40eEraseFlashSector(NAL_ADAPTER_HANDLE Handle, uint32_t Sector) {
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (_NalI40eIsFlashBusy(Handle, 0, 0)) {
    NalDebugPrint(kFailureMask,
                  "Flash is busy (or you are in the normal programming mode)and is not clearing. "
                  "Erase did not succeed.\n");
    return NAL_FLASH_WRITE_FAILED;
  }
  if (_NalHandleToStructurePointer(Handle)->MacType == NAL_MAC_TYPE_I40E_X710) _NalI40eClearFlashProtection(Handle);
  // The erase flag is defined relative to the sector field, so it is merged with the number first
  // and both are shifted together. This replaces the whole register instead of merging with its
  // current bits.
  WriteReg(Handle, I40E_GLNVM_FLA, (Sector | I40E_FLA_SECTOR_ERASE) << I40E_FLA_SECTOR_SHIFT);
  for (uint32_t i = 0; i < kSectorErasePolls; ++i) {
    // Watches the busy bit by itself. _NalI40eIsFlashBusy would not do here, as outside the X722
    // it also wants request and grant set and could report idle while the erase is running.
    if (!(ReadReg(Handle, I40E_GLNVM_FLA) & I40E_FLA_BUSY)) return NAL_SUCCESS;
    i40e_msec_delay(hw, kSectorErasePollMs);
  }
  return NAL_FLASH_WRITE_FAILED;
}

// Replaces a whole sector: erase, then program byte by byte. The erase is needed because
// programming flash can only turn 1 bits into 0. Bytes of Buffer beyond the first 4096 are
// ignored.
NAL_STATUS _NalI40eWriteFlashSector(NAL_ADAPTER_HANDLE Handle, uint32_t Sector, const uint8_t *Buffer, uint32_t Size) {
  // Checked before the erase, so a bad argument cannot cost the sector its contents.
  if (!Buffer || Size < NAL_I40E_FLASH_SECTOR_SIZE) {
    NalDebugPrint(kFailureMask, "_NalI40eWriteFlashSector: InvalidParameter\n");
    return NAL_INVALID_PARAMETER;
  }
  NAL_STATUS status = _NalI40eEraseFlashSector(Handle, Sector);
  if (status) {
    NalDebugPrint(kFailureMask, "_NalI40eWriteFlashSector: error erasing sector: 0x%X\n", Sector);
    return status;
  }
  uint32_t base = Sector * NAL_I40E_FLASH_SECTOR_SIZE;
  for (uint32_t i = 0; i < NAL_I40E_FLASH_SECTOR_SIZE; ++i) {
    // The erase has already cleared an X710's protection, so single-byte writes are enough here. A
    // failure leaves the sector erased and programmed only up to byte i; the old contents are
    // gone.
    status = NalWriteFlash8(Handle, base + i, Buffer[i]);
    if (status) {
      NalDebugPrint(kFailureMask, "_NalI40eWriteFlashSector: error writing sector: 0x%X, byte: 0x%X\n", Sector, i);
      return status;
    }
  }
  return NAL_SUCCESS;
}
