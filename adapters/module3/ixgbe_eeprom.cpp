// NAL module 3's EEPROM slots: the NVM road of every 10-gigabit controller.
// Each operation bounds the request by the NVM size the NAL keeps, calls the
// shared code and turns its result into a NAL status. The first size query
// settles the EEPROM type, address width and size.
#include <string.h>

#include "adapters/module3/ixgbe_api.h"
#include "adapters/module3/ixgbe_i.h"
#include "src/module_i.h"
#include "src/naleeprom.h"
#include "src/flash/nalflash.h"
#include "src/flash/nalflash_slots.h"
#include "src/efi2/nalos.h"

namespace {

// A serial EEPROM with 8 address bits takes the ninth in the opcode: 512
// bytes.
constexpr uint32_t kEightBitAddressWords = 256;
constexpr uint32_t kSizeCodeShift = 8;
constexpr uint16_t kSizeCodeMask = 0x0F00;

void _NalIxgbeFillEepromInfo(NAL_ADAPTER_HANDLE Handle) {
  NalDebugPrint(NAL_DEBUG_ENTRY | NAL_DEBUG_NVM | NAL_DEBUG_INIT, "Entering _NalIxgbeFillEepromInfo\n");
  NAL_IXGBE_ADAPTER_INTERFACE *block = _NalIxgbeGetInterface(Handle);
  NAL_EEPROM_INFO *info = &_NalHandleToStructurePointer(Handle)->EepromInfo;
  ixgbe_hw *hw = &block->Hw;
  if (hw->eeprom.type == ixgbe_eeprom_spi || hw->eeprom.type == ixgbe_flash) {
    info->Type = hw->eeprom.type;
    info->Size = hw->eeprom.word_size;
    block->Eeprom.ReadAccess = 1;
    block->Eeprom.WriteAccess = 1;
  } else {
    info->Type = ixgbe_eeprom_none;
    info->Size = 0;
    block->Eeprom.ReadAccess = 0;
    block->Eeprom.WriteAccess = 0;
  }
  block->Eeprom.AddressBits = hw->eeprom.address_bits;
}

bool _NalIxgbeAreStoredSettingsWorkable(NAL_ADAPTER_HANDLE Handle) {
  NalDebugPrint(NAL_DEBUG_NVM, "Entering _NalIxgbeAreStoredSettingsWorkable\n");
  _NalIxgbeFillEepromInfo(Handle);
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  if (_NalIxgbeIsX550Family(_NalHandleToStructurePointer(Handle)->MacType) &&
      _NalHandleToStructurePointer(Handle)->EepromInfo.Type == ixgbe_flash)
    return true;
  NalDebugPrint(NAL_DEBUG_NVM, "Verifying EEPROM checksum\n");
  bool valid = ixgbe_validate_eeprom_checksum(hw, NULL) == IXGBE_SUCCESS;
  NalDebugPrint(NAL_DEBUG_NVM, "Checksum is %s\n", valid ? "Correct" : "Incorrect");
  if (valid) return true;
  uint16_t bits = hw->eeprom.address_bits == 8 ? 16 : 8;
  hw->eeprom.address_bits = bits;
  _NalIxgbeGetInterface(Handle)->Eeprom.AddressBits = bits;
  NalDebugPrint(NAL_DEBUG_NVM, "Verifying EEPROM checksum\n");
  valid = ixgbe_validate_eeprom_checksum(hw, NULL) == IXGBE_SUCCESS;
  NalDebugPrint(NAL_DEBUG_NVM, "Checksum is %s\n", valid ? "Correct" : "Incorrect");
  return valid;
}

// A geometry the NAL can use: a shadow RAM, or a serial EEPROM whose address
// width reaches every word of its size.
bool IsGeometryAddressable(const ixgbe_hw *hw) {
  if (hw->eeprom.type == ixgbe_flash) return true;
  if (hw->eeprom.type != ixgbe_eeprom_spi || hw->eeprom.word_size == 0) return false;
  return hw->eeprom.address_bits != 8 || hw->eeprom.word_size <= kEightBitAddressWords;
}

// No NVM, or one whose address width cannot reach its size: unknown, and
// nothing is read or written on a guess.
NAL_STATUS RefuseNvm(NAL_ADAPTER_HANDLE Handle) {
  NalDebugPrint(NAL_DEBUG_NVM, "Unable to detect EEPROM\n");
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  hw->eeprom.type = ixgbe_eeprom_none;
  hw->eeprom.word_size = 0;
  _NalIxgbeFillEepromInfo(Handle);
  return NAL_EEPROM_BAD_IMAGE;
}

// The 82599's EEPROM geometry is what EEC reports (present bit, size code,
// address width): nothing is written to find it, since a trial word lands on
// a word of the image whenever a guess is wrong. A checksum that holds only
// with the other address width names the width (reads only); one that holds
// with neither leaves EEC's width, and the image is left for the checksum
// update to repair.
void _NalIxgbeSetSharedCodeEepromSettings(NAL_ADAPTER_HANDLE Handle) {
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  NalDebugPrint(NAL_DEBUG_NVM, "Setting shared code EEPROM settings..\n");
  ixgbe_init_eeprom_params(hw);
  hw->eeprom.semaphore_delay = 0;
  if (hw->eeprom.type == ixgbe_eeprom_none) {
    NalDebugPrint(NAL_DEBUG_NVM, "Manually detecting EEPROM settings because EEPROM image and EEC is invalid\n");
    _NalIxgbeManuallyDetectEeprom(Handle);
    return;
  }
  NalDebugPrint(NAL_DEBUG_NVM, "Shared code settings seem to work - bypassing manual EEPROM detection.\n");
  _NalIxgbeFillEepromInfo(Handle);
  NalDebugPrint(NAL_DEBUG_NVM, "Validating EEPROM settings work\n");
  const uint16_t reported = hw->eeprom.address_bits;
  if (_NalIxgbeAreStoredSettingsWorkable(Handle)) {
    hw->eeprom.semaphore_delay = 10;
    return;
  }
  hw->eeprom.address_bits = reported;
  _NalIxgbeFillEepromInfo(Handle);
}

bool IsNvmEnabled(NAL_ADAPTER_HANDLE Handle) {
  return (_NalHandleToStructurePointer(Handle)->InitFlags & NAL_INIT_FLAG_NVM) != 0;
}

// The cause of a failed NVM step: a controller that stopped answering reads
// all ones in every register, whichever step met it first.
NAL_STATUS NamedFailure(NAL_ADAPTER_HANDLE Handle, NAL_STATUS Status) {
  if (Status == NAL_SUCCESS) return Status;
  uint32_t value = 0;
  if (NalReadMacRegister32(Handle, IXGBE_STATUS, &value) == NAL_SUCCESS && value != 0xFFFFFFFF) return Status;
  NalDebugPrint(NAL_DEBUG_FLASH_ERROR, "The controller no longer answers: STATUS reads 0x%X\n", value);
  return NAL_REGISTERS_INACCESSIBLE;
}

// A write the shared code failed: a word the firmware refused is named so.
NAL_STATUS WriteFailure(NAL_ADAPTER_HANDLE Handle, int32_t Status) {
  if (Status == IXGBE_ERR_EEPROM_PROTECTED_REGION) return NAL_WRITE_RO_WORD_FAILED;
  return NamedFailure(Handle, NAL_EEPROM_WRITE_FAILED);
}

// The buffer span must lie inside the NVM and fit the shared code's 16-bit
// offsets and counts, computed without wrap-around.
bool IsSpanValid(uint32_t Offset, uint32_t Count, uint32_t Size) {
  if (Count == 0 || Count > Size || Offset > Size - Count) return false;
  return Offset <= 0xFFFF && Count <= 0xFFFF;
}

// A write the NVM acknowledged but ignored, or one cut short by a power
// loss, shows only when the words are read back; a serial EEPROM has no
// commit that could keep the old words either.
bool IsWriteConfirmed(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Count, const uint16_t *Expected) {
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  uint16_t words[64];
  for (uint32_t done = 0; done < Count;) {
    uint32_t chunk = Count - done > 64 ? 64 : Count - done;
    if (ixgbe_read_eeprom_buffer(hw, (uint16_t)(Offset + done), (uint16_t)chunk, words) != IXGBE_SUCCESS) return false;
    for (uint32_t i = 0; i < chunk; i++) {
      if (words[i] != Expected[done + i]) {
        NalDebugPrint(NAL_DEBUG_NVM, "EEPROM word 0x%x reads 0x%x after writing 0x%x\n", Offset + done + i, words[i],
                      Expected[done + i]);
        return false;
      }
    }
    done += chunk;
  }
  return true;
}

// A shadow RAM reaches the flash only by a commit: what is written before
// it is noted, so that the commit can be proven on the flash.
bool HasCommit(NAL_ADAPTER_HANDLE Handle) {
  return _NalHandleToStructurePointer(Handle)->EepromInfo.Type == ixgbe_flash;
}

void NotePending(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Count) {
  if (!HasCommit(Handle)) return;
  NAL_IXGBE_PENDING_WORDS *p = &_NalIxgbeGetInterface(Handle)->Pending;
  for (uint32_t i = 0; i < p->Count; i++) {
    uint32_t first = p->First[i], end = first + p->Words[i];
    if (Offset <= end && Offset + Count >= first) {
      uint32_t newFirst = Offset < first ? Offset : first;
      uint32_t newEnd = Offset + Count > end ? Offset + Count : end;
      p->First[i] = newFirst;
      p->Words[i] = newEnd - newFirst;
      return;
    }
  }
  if (p->Count == NAL_IXGBE_PENDING_RANGES) {
    p->Overflow = true;
    return;
  }
  p->First[p->Count] = Offset;
  p->Words[p->Count++] = Count;
}

constexpr uint32_t kProofChunkWords = 64;

// The committed copy through the flash window of the register BAR, mapped
// for the reads only: where the flash slots are the firmware's (flash mode 0,
// the X550EM_a), the window is what software still reads the flash by.
NAL_STATUS ReadCommittedThroughWindow(NAL_ADAPTER_HANDLE Handle, uint32_t First, uint32_t Count, uint16_t *Words) {
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  NAL_FLASH_INFO *flash = &adapter->FlashInfo;
  uint32_t size = 0;
  NalGetFlashSize(Handle, &size);
  if (flash->PhysicalAddress == 0 || size < 2 * (First + Count)) {
    NalDebugPrint(NAL_DEBUG_FLASH_ERROR, "The committed NVM words 0x%x-0x%x cannot be read from the flash\n", First,
                  First + Count - 1);
    return NAL_FLASH_READ_FAILED;
  }
  const bool mapped = flash->MappedAddress != 0;
  if (!mapped && !_NalMapFlashWindow(adapter, size)) return NAL_FLASH_READ_FAILED;
  bool owned = false;
  NAL_STATUS status = NAL_SUCCESS;
  if (!flash->ReadOwnershipHeld && !flash->WriteOwnershipHeld) {
    status = NalAcquireFlashOwnership(Handle, NAL_FLASH_OWNERSHIP_READ);
    owned = status == NAL_SUCCESS;
    if (status == NAL_NOT_IMPLEMENTED) status = NAL_SUCCESS;
  }
  for (uint32_t i = 0; status == NAL_SUCCESS && i < Count; i++)
    status = _NalMemReadFlash16(Handle, 2 * (First + i), &Words[i]);
  if (owned) NalReleaseFlashOwnership(Handle);
  if (!mapped) _NalUnmapFlashWindow(adapter, size);
  return status == NAL_SUCCESS ? NAL_SUCCESS : NAL_FLASH_READ_FAILED;
}

// The committed copy of Count NVM words from First (word w at flash byte 2w),
// or the failure to read it: "Not Implemented" from the flash slots is no
// copy. Over the bit-banged wire one read command streams the whole run (a
// command per byte would clock the opcode and the address again for every
// byte), and a run the FLA grant never came for read nothing.
NAL_STATUS ReadCommittedWords(NAL_ADAPTER_HANDLE Handle, uint32_t First, uint32_t Count, uint16_t *Words) {
  for (uint32_t done = 0; done < Count;) {
    const uint32_t at = First + done;
    const uint32_t chunk = Count - done > kProofChunkWords ? kProofChunkWords : Count - done;
    if (_NalHandleToStructurePointer(Handle)->Functions.NalReadFlash8 == _NalBitBangReadFlash8) {
      NAL_IXGBE_ADAPTER_INTERFACE *block = _NalIxgbeGetInterface(Handle);
      uint8_t bytes[2 * kProofChunkWords];
      block->FlashGrantMissed = false;
      NAL_STATUS status = _NalBitBangReadFlashBuffer(Handle, 2 * at, bytes, 2 * chunk, nullptr);
      if (status == NAL_SUCCESS && block->FlashGrantMissed) {
        NalDebugPrint(NAL_DEBUG_FLASH_ERROR, "The flash was not granted for reading NVM words 0x%x-0x%x\n", at,
                      at + chunk - 1);
        status = NAL_FLASH_READ_FAILED;
      }
      if (status != NAL_SUCCESS) return status;
      for (uint32_t i = 0; i < chunk; i++) Words[done + i] = (uint16_t)(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    } else {
      for (uint32_t i = 0; i < chunk; i++) {
        NAL_STATUS status = NalReadFlash16(Handle, 2 * (at + i), &Words[done + i]);
        if (status == NAL_NOT_IMPLEMENTED || status == NAL_FLASH_DOES_NOT_EXIST)
          return ReadCommittedThroughWindow(Handle, at, Count - done, Words + done);
        if (status != NAL_SUCCESS) return status;
      }
    }
    done += chunk;
  }
  return NAL_SUCCESS;
}

// The checksum rule's source during the proof: the committed copy.
int32_t ReadCommittedForChecksum(ixgbe_hw *hw, uint16_t Offset, uint16_t Count, uint16_t *Words) {
  return ReadCommittedWords(hw->back, Offset, Count, Words) == NAL_SUCCESS ? IXGBE_SUCCESS : IXGBE_ERR_EEPROM;
}

// The committed checksum word against the family's rule run over the
// committed copy: a flash cell that kept an old bit under a word nobody wrote
// (a pointer) leaves an image the next power-up refuses.
NAL_STATUS VerifyCommittedChecksum(NAL_ADAPTER_HANDLE Handle) {
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  if (!hw->eeprom.ops.calc_checksum) return NAL_SUCCESS;
  hw->eeprom.checksum_source = ReadCommittedForChecksum;
  const int32_t checksum = hw->eeprom.ops.calc_checksum(hw);
  hw->eeprom.checksum_source = NULL;
  uint16_t stored = 0;
  NAL_STATUS status =
      checksum < 0 ? NAL_FLASH_READ_FAILED : ReadCommittedWords(Handle, IXGBE_EEPROM_CHECKSUM, 1, &stored);
  if (status != NAL_SUCCESS) return status;
  if (stored == (uint16_t)checksum) return NAL_SUCCESS;
  NalDebugPrint(NAL_DEBUG_FLASH_ERROR, "The committed NVM checksum is 0x%x where its words give 0x%x\n", stored,
                (uint16_t)checksum);
  return NAL_FLASH_WRITE_FAILED;
}

// After a commit the firmware or the EEC reported done: every word written
// since the last commit must read the same from the flash as from the shadow
// RAM, and the committed image's checksum must hold.
NAL_STATUS VerifyCommitted(NAL_ADAPTER_HANDLE Handle, NAL_IXGBE_PENDING_WORDS ranges) {
  if (ranges.Overflow) {
    ranges.Count = 1;
    ranges.First[0] = 0;
    ranges.Words[0] = _NalHandleToStructurePointer(Handle)->EepromInfo.Size;
  }
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  uint16_t shadow[kProofChunkWords], committed[kProofChunkWords];
  for (uint32_t r = 0; r < ranges.Count; r++) {
    for (uint32_t done = 0; done < ranges.Words[r];) {
      uint32_t at = ranges.First[r] + done;
      uint32_t chunk = ranges.Words[r] - done > kProofChunkWords ? kProofChunkWords : ranges.Words[r] - done;
      if (ixgbe_read_eeprom_buffer(hw, (uint16_t)at, (uint16_t)chunk, shadow) != IXGBE_SUCCESS)
        return NAL_EEPROM_READ_FAILED;
      NAL_STATUS status = ReadCommittedWords(Handle, at, chunk, committed);
      if (status != NAL_SUCCESS) return NAL_FLASH_READ_FAILED;
      for (uint32_t i = 0; i < chunk; i++) {
        if (committed[i] != shadow[i]) {
          NalDebugPrint(NAL_DEBUG_FLASH_ERROR, "NVM word 0x%x reads 0x%x from the flash after committing 0x%x\n",
                        at + i, committed[i], shadow[i]);
          return NAL_FLASH_WRITE_FAILED;
        }
      }
      done += chunk;
    }
  }
  return VerifyCommittedChecksum(Handle);
}

// A proven commit: nothing is written since.
void ForgetPending(NAL_ADAPTER_HANDLE Handle) {
  memset(&_NalIxgbeGetInterface(Handle)->Pending, 0, sizeof(NAL_IXGBE_PENDING_WORDS));
}

// The size the word accesses are bounded by. An NVM the detection refused
// (no EEPROM, or a geometry its address width cannot reach) is named so,
// rather than every offset being out of range.
NAL_STATUS SizeForAccess(NAL_ADAPTER_HANDLE Handle, uint32_t *Size) {
  NAL_STATUS status = _NalIxgbeGetEepromSize(Handle, Size);
  if (status != NAL_SUCCESS) return status;
  if (*Size == 0 && IsNvmEnabled(Handle) && _NalIxgbeGetHw(Handle)->eeprom.type == ixgbe_eeprom_none)
    return NAL_EEPROM_DOES_NOT_EXIST;
  return NAL_SUCCESS;
}

// A controller that stopped answering reads all ones in every register.
bool IsAnswering(NAL_ADAPTER_HANDLE Handle) {
  return NamedFailure(Handle, NAL_EEPROM_WRITE_FAILED) == NAL_EEPROM_WRITE_FAILED;
}

// The words a write call may change, as the shadow RAM holds them before it
// (on an NVM with a commit; an EEPROM keeps no other copy to go back to).
// Null with NAL_SUCCESS where nothing is kept. A copy that cannot be made
// starts no write: the write fails with nothing written.
NAL_STATUS KeepCallWords(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Count, uint16_t **Before) {
  *Before = nullptr;
  if (!HasCommit(Handle)) return NAL_SUCCESS;
  uint16_t *words = (uint16_t *)NAL_ALLOC(Count * sizeof(uint16_t));
  if (!words) return NAL_RESOURCE_ALLOCATION_FAILED;
  if (ixgbe_read_eeprom_buffer(_NalIxgbeGetHw(Handle), (uint16_t)Offset, (uint16_t)Count, words) != IXGBE_SUCCESS) {
    NAL_FREE(words);
    return NamedFailure(Handle, NAL_EEPROM_WRITE_FAILED);
  }
  *Before = words;
  return NAL_SUCCESS;
}

// The end of a write call with its status. A call that failed sets back its
// own words, and only those, to what they held before it: words earlier
// calls wrote were read back by their caller, who alone decides what becomes
// of them. A word the failed write changed all the same (a firmware answer
// lost after the word went in) is found by reading, not by the write's
// status. A controller that no longer answers is left as it is.
NAL_STATUS FinishCall(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Count, uint16_t *Before, NAL_STATUS Status) {
  const bool failed = Status != NAL_SUCCESS && Status != NAL_NOT_IMPLEMENTED;
  if (Before && failed && IsAnswering(Handle)) {
    ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
    uint16_t words[kProofChunkWords];
    for (uint32_t done = 0; done < Count;) {
      const uint32_t chunk = Count - done > kProofChunkWords ? kProofChunkWords : Count - done;
      if (ixgbe_read_eeprom_buffer(hw, (uint16_t)(Offset + done), (uint16_t)chunk, words) != IXGBE_SUCCESS) break;
      for (uint32_t i = 0; i < chunk; i++)
        if (words[i] != Before[done + i]) ixgbe_write_eeprom(hw, (uint16_t)(Offset + done + i), Before[done + i]);
      done += chunk;
    }
  }
  if (Before) NAL_FREE(Before);
  return Status;
}

}  // namespace

NAL_STATUS _NalIxgbeGetEepromSize(NAL_ADAPTER_HANDLE Handle, uint32_t *Size) {
  if (!Size) return NAL_INVALID_PARAMETER;
  NAL_IXGBE_ADAPTER_INTERFACE *block = _NalIxgbeGetInterface(Handle);
  if (!block) return NAL_INVALID_ADAPTER_HANDLE;
  if (!IsNvmEnabled(Handle)) {
    *Size = 0;
    return NAL_SUCCESS;
  }
  if (!block->Eeprom.Detected) {
    _NalIxgbeFillEepromInfo(Handle);
    uint32_t type = block->Hw.eeprom.type;
    if (type == ixgbe_eeprom_uninitialized || type == ixgbe_eeprom_none) _NalIxgbeSetSharedCodeEepromSettings(Handle);
    if (block->Hw.eeprom.type != ixgbe_eeprom_none && !IsGeometryAddressable(&block->Hw)) RefuseNvm(Handle);
    // Settled for the adapter's life: the type and size are not asked again.
    block->Eeprom.Detected = 1;
    _NalIxgbeFillEepromInfo(Handle);
  }
  *Size = _NalHandleToStructurePointer(Handle)->EepromInfo.Size;
  return NAL_SUCCESS;
}

NAL_STATUS _NalIxgbeManuallyDetectEeprom(NAL_ADAPTER_HANDLE Handle) {
  NalDebugPrint(NAL_DEBUG_NVM, "Entering _NalIxgbeManuallyDetectEeprom\n");
  NAL_IXGBE_ADAPTER_INTERFACE *block = _NalIxgbeGetInterface(Handle);
  if (!block) return NAL_INVALID_ADAPTER_HANDLE;
  ixgbe_hw *hw = &block->Hw;
  // The geometry EEC reports, asked afresh (reads only); settled for the
  // adapter's life either way.
  hw->eeprom.type = ixgbe_eeprom_uninitialized;
  ixgbe_init_eeprom_params(hw);
  block->Eeprom.Detected = 1;
  if (!IsGeometryAddressable(hw)) return RefuseNvm(Handle);
  const uint16_t reported = hw->eeprom.address_bits;
  if (!_NalIxgbeAreStoredSettingsWorkable(Handle)) hw->eeprom.address_bits = reported;
  if (!IsGeometryAddressable(hw)) return RefuseNvm(Handle);
  _NalIxgbeFillEepromInfo(Handle);
  return NAL_SUCCESS;
}

NAL_STATUS _NalIxgbeReadEeprom16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Value) {
  if (!Value) return NAL_INVALID_PARAMETER;
  uint32_t size = 0;
  NAL_STATUS status = SizeForAccess(Handle, &size);
  if (status != NAL_SUCCESS) return status;
  if (Offset >= size) return NAL_EEPROM_BAD_INDEX;
  if (ixgbe_read_eeprom(_NalIxgbeGetHw(Handle), (uint16_t)Offset, Value) != IXGBE_SUCCESS)
    return NamedFailure(Handle, NAL_EEPROM_READ_FAILED);
  return NAL_SUCCESS;
}

NAL_STATUS _NalIxgbeReadEepromBuffer16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Count, uint16_t *Buffer) {
  uint32_t size = 0;
  const NAL_STATUS sized = SizeForAccess(Handle, &size);
  if (sized == NAL_INVALID_ADAPTER_HANDLE || sized == NAL_EEPROM_DOES_NOT_EXIST) return sized;
  if (!Buffer || !IsSpanValid(Offset, Count, size)) return NAL_INVALID_PARAMETER;
  int32_t status = ixgbe_read_eeprom_buffer(_NalIxgbeGetHw(Handle), (uint16_t)Offset, (uint16_t)Count, Buffer);
  if (status == IXGBE_NOT_IMPLEMENTED) return NAL_NOT_IMPLEMENTED;
  return status == IXGBE_SUCCESS ? NAL_SUCCESS : NamedFailure(Handle, NAL_EEPROM_READ_FAILED);
}

NAL_STATUS _NalIxgbeWriteEeprom16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t Value) {
  uint32_t size = 0;
  NAL_STATUS status = SizeForAccess(Handle, &size);
  if (status != NAL_SUCCESS) return status;
  if (Offset >= size) return NAL_EEPROM_BAD_INDEX;
  uint16_t *before = nullptr;
  status = KeepCallWords(Handle, Offset, 1, &before);
  if (status != NAL_SUCCESS) return status;
  NotePending(Handle, Offset, 1);
  int32_t written = ixgbe_write_eeprom(_NalIxgbeGetHw(Handle), (uint16_t)Offset, Value);
  if (written != IXGBE_SUCCESS)
    status = WriteFailure(Handle, written);
  else if (!IsWriteConfirmed(Handle, Offset, 1, &Value))
    status = NamedFailure(Handle, NAL_EEPROM_WRITE_FAILED);
  return FinishCall(Handle, Offset, 1, before, status);
}

NAL_STATUS _NalIxgbeWriteEepromBuffer16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Count,
                                        const uint16_t *Buffer) {
  uint32_t size = 0;
  NAL_STATUS status = SizeForAccess(Handle, &size);
  if (status == NAL_INVALID_ADAPTER_HANDLE || status == NAL_EEPROM_DOES_NOT_EXIST) return status;
  if (!Buffer || !IsSpanValid(Offset, Count, size)) return NAL_INVALID_PARAMETER;
  uint16_t *before = nullptr;
  status = KeepCallWords(Handle, Offset, Count, &before);
  if (status != NAL_SUCCESS) return status;
  NotePending(Handle, Offset, Count);
  int32_t written =
      ixgbe_write_eeprom_buffer(_NalIxgbeGetHw(Handle), (uint16_t)Offset, (uint16_t)Count, (uint16_t *)Buffer);
  if (written == IXGBE_NOT_IMPLEMENTED)
    status = NAL_NOT_IMPLEMENTED;
  else if (written != IXGBE_SUCCESS)
    status = WriteFailure(Handle, written);
  else if (!IsWriteConfirmed(Handle, Offset, Count, Buffer))
    status = NamedFailure(Handle, NAL_EEPROM_WRITE_FAILED);
  return FinishCall(Handle, Offset, Count, before, status);
}

// Whatever the outcome, the shadow RAM is left as the caller made it: after
// a commit was asked for, what counts is the committed copy, which the
// caller reads through the committed-copy slot and mends itself. The words
// of a commit not proven stay noted for the next commit's proof.
NAL_STATUS _NalIxgbeUpdateEepromChecksum(NAL_ADAPTER_HANDLE Handle) {
  NalDebugPrint(NAL_DEBUG_ENTRY | NAL_DEBUG_NVM,
                "Entering _NalIxgbeUpdateEepromChecksum to update checksum in EEPROM\n");
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  uint32_t size = 0;
  _NalIxgbeGetEepromSize(Handle, &size);
  if (size == 0) return NAL_EEPROM_WRITE_FAILED;
  NotePending(Handle, IXGBE_EEPROM_CHECKSUM, 1);
  int32_t updated = ixgbe_update_eeprom_checksum(hw);
  if (updated != IXGBE_SUCCESS) return WriteFailure(Handle, updated);
  // Without a commit, only a checksum that validates proves the word went in;
  // with one, the flash must hold what the shadow RAM does.
  if (HasCommit(Handle)) {
    NAL_STATUS status = VerifyCommitted(Handle, _NalIxgbeGetInterface(Handle)->Pending);
    if (status != NAL_SUCCESS) return NamedFailure(Handle, status);
    ForgetPending(Handle);
    return NAL_SUCCESS;
  }
  if (ixgbe_validate_eeprom_checksum(hw, NULL) != IXGBE_SUCCESS) return NamedFailure(Handle, NAL_EEPROM_WRITE_FAILED);
  return NAL_SUCCESS;
}

// The words as the NVM keeps them across a power cycle: an EEPROM's own
// words, or a shadow RAM's committed copy read from the flash through the
// path that proves a commit, never the shadow RAM.
NAL_STATUS _NalIxgbeReadCommittedEepromBuffer16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Count,
                                                uint16_t *Buffer) {
  uint32_t size = 0;
  NAL_STATUS status = SizeForAccess(Handle, &size);
  if (status != NAL_SUCCESS) return status;
  if (!Buffer || !IsSpanValid(Offset, Count, size)) return NAL_INVALID_PARAMETER;
  if (HasCommit(Handle)) {
    status = ReadCommittedWords(Handle, Offset, Count, Buffer);
    if (status != NAL_SUCCESS) status = NAL_FLASH_READ_FAILED;
  } else {
    status = _NalIxgbeReadEepromBuffer16(Handle, Offset, Count, Buffer);
  }
  // A controller that stopped answering reads all ones, done bits and grant
  // included, whatever its NVM holds: no copy.
  if (!IsAnswering(Handle)) return NAL_REGISTERS_INACCESSIBLE;
  return status;
}

namespace {

// The checksum check of the two slots: no EEPROM, or a checksum that does
// not match, is `failure`. A mismatch still hands out the computed value.
NAL_STATUS ValidateChecksum(NAL_ADAPTER_HANDLE Handle, uint16_t *Checksum, NAL_STATUS failure) {
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  uint32_t size = 0;
  _NalIxgbeGetEepromSize(Handle, &size);
  if (size == 0) return failure;
  return ixgbe_validate_eeprom_checksum(hw, Checksum) == IXGBE_SUCCESS ? NAL_SUCCESS : failure;
}

// Word 0 as the image holds it when one is given, else as the device does.
NAL_STATUS ReadWord0(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, bool ImageGiven, uint16_t *Word) {
  if (ImageGiven) {
    *Word = Image[0];
    return NAL_SUCCESS;
  }
  return _NalIxgbeReadEeprom16(Handle, 0, Word);
}

}  // namespace

NAL_STATUS _NalIxgbeVerifyEepromChecksum(NAL_ADAPTER_HANDLE Handle) {
  return ValidateChecksum(Handle, NULL, NAL_EEPROM_READ_FAILED);
}

NAL_STATUS _NalIxgbeCalculateEepromChecksum(NAL_ADAPTER_HANDLE Handle, uint16_t *Checksum) {
  return ValidateChecksum(Handle, Checksum, NAL_EEPROM_BAD_IMAGE);
}

namespace {

// Word 0 with the size code of the part: log2(size in words) - 6 in bits
// 8-11; the other bits from the image when one is given, else the device.
NAL_STATUS _NalIxgbeCalculateSizeWord(NAL_ADAPTER_HANDLE Handle, uint16_t *Value, const uint16_t *Image,
                                      bool ImageGiven) {
  if (!Value) return NAL_INVALID_PARAMETER;
  uint32_t size = 0;
  NAL_STATUS status = _NalIxgbeGetEepromSize(Handle, &size);
  if (status != NAL_SUCCESS) return status;
  if (_NalHandleToStructurePointer(Handle)->EepromInfo.Type != ixgbe_eeprom_spi || size < 64)
    return NAL_EEPROM_SIZE_INCORRECT;
  uint16_t n = 0;
  while ((1u << (n + 1)) <= size) n++;
  uint16_t word0 = 0;
  status = ReadWord0(Handle, Image, ImageGiven, &word0);
  if (status != NAL_SUCCESS) return status;
  *Value = (uint16_t)(((n - 6) << kSizeCodeShift) | (word0 & ~kSizeCodeMask));
  return NAL_SUCCESS;
}

}  // namespace

NAL_STATUS _NalIxgbeCalculateEepromSizeWord(NAL_ADAPTER_HANDLE Handle, uint16_t *Value) {
  return _NalIxgbeCalculateSizeWord(Handle, Value, NULL, false);
}

NAL_STATUS _NalIxgbeVerifyEepromSizeWord(NAL_ADAPTER_HANDLE Handle) {
  NalDebugPrint(NAL_DEBUG_ENTRY | NAL_DEBUG_NVM,
                "Entering _NalIxgbeVerifyEepromSizeWord to verify the EEPROM size is set correctly in the EEPROM\n");
  uint32_t size = 0;
  _NalIxgbeGetEepromSize(Handle, &size);
  if (_NalHandleToStructurePointer(Handle)->EepromInfo.Type != ixgbe_eeprom_spi) return NAL_SUCCESS;
  uint16_t expected = 0, word0 = 0;
  NAL_STATUS status = _NalIxgbeCalculateEepromSizeWord(Handle, &expected);
  if (status != NAL_SUCCESS) return status;
  status = _NalIxgbeReadEeprom16(Handle, 0, &word0);
  if (status != NAL_SUCCESS) return status;
  return expected == word0 ? NAL_SUCCESS : NAL_EEPROM_SIZE_INCORRECT;
}

NAL_STATUS _NalIxgbeUpdateEepromSizeWord(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageSize,
                                         uint8_t *Changed) {
  NalDebugPrint(NAL_DEBUG_ENTRY | NAL_DEBUG_NVM,
                "Entering _NalIxgbeUpdateEepromSizeWord to update the EEPROM size in the EEPROM\n");
  if (Changed) *Changed = 0;
  uint32_t size = 0;
  _NalIxgbeGetEepromSize(Handle, &size);
  if (_NalHandleToStructurePointer(Handle)->EepromInfo.Type != ixgbe_eeprom_spi) return NAL_SUCCESS;
  const bool imageGiven = Image && ImageSize > 0;
  uint16_t expected = 0;
  NAL_STATUS status = _NalIxgbeCalculateSizeWord(Handle, &expected, Image, imageGiven);
  if (status != NAL_SUCCESS) return status;
  uint16_t current = 0;
  status = ReadWord0(Handle, Image, imageGiven, &current);
  if (status != NAL_SUCCESS) return status;
  if (current == expected) return NAL_SUCCESS;
  if (imageGiven)
    Image[0] = expected;
  else
    status = _NalIxgbeWriteEeprom16(Handle, 0, expected);
  if (status == NAL_SUCCESS && Changed) *Changed = 1;
  return status;
}
