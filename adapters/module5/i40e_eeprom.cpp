// The shadow RAM as the NAL's NVM slots see it: size, word and buffer reads
// under NVM ownership, word and buffer writes confirmed by their completion
// events (or straight through GLNVM_SRCTL on a blank NVM), the checksum word
// whose write commits the shadow RAM to flash, ETrack and version texts.
#include <stdio.h>
#include <string.h>

#include "adapters/module5/i40e_adminq.h"
#include "adapters/module5/i40e_i.h"
#include "adapters/module5/i40e_nvm.h"
#include "adapters/module5/i40e_osdep.h"
#include "adapters/module5/i40e_register.h"
#include "src/efi2/nalos.h"
#include "src/flash/nalflash.h"
#include "src/nalshadowram.h"

namespace {

constexpr NAL_DEBUG_MASK kEntryMask = NAL_DEBUG_ENTRY | NAL_DEBUG_NVM;
constexpr NAL_DEBUG_MASK kFailureMask = NAL_DEBUG_NVM;
constexpr uint32_t kEepromTypeShadowRam = 2;
constexpr uint32_t kSrctlWritePollUs = 10;
constexpr uint32_t kSrctlWriteLimitUs = 5000;
constexpr uint32_t kSrWriteMaxOffset = 0x7FFF;
constexpr uint32_t kChecksumByteOffset = I40E_SR_SW_CHECKSUM_WORD * 2;
constexpr uint16_t kMapVersionIndirect = 0xFAFA;
constexpr uint32_t kNotAnswering = 0xFFFFFFFFu;

void Entering(const char *name) { NalDebugPrint(kEntryMask, "Entering %s.\n", name); }

bool BlankMode(NAL_ADAPTER_HANDLE Handle) { return _NalI40eGetFlashMode(Handle) == NAL_FLASH_MODE_BLANK; }

// Polls GLNVM_SRCTL for its done bit every 10 us for at most 5000 us; all
// ones is a controller that stopped answering, never a done access.
bool WaitSrctlDone(i40e_hw *hw, uint32_t *value) {
  for (uint32_t waited = 0;; waited += kSrctlWritePollUs) {
    *value = rd32(hw, I40E_GLNVM_SRCTL);
    if (*value == kNotAnswering) return false;
    if (*value & I40E_SRCTL_DONE) return true;
    if (waited >= kSrctlWriteLimitUs) return false;
    i40e_usec_delay(hw, kSrctlWritePollUs);
  }
}

// One blank-mode word through the shadow-RAM control registers.
NAL_STATUS SrctlWriteWord(i40e_hw *hw, const char *who, uint32_t offset, uint16_t word) {
  if (i40e_reserve_sr_record(hw) != I40E_SUCCESS) return NAL_RESOURCE_ALLOCATION_FAILED;
  uint32_t control = 0;
  if (!WaitSrctlDone(hw, &control)) {
    NalDebugPrint(kFailureMask, "%s: Failed to write the Shadow RAM word (timeout) 0x%x\n", who, offset);
    return NAL_EEPROM_WRITE_FAILED;
  }
  wr32(hw, I40E_GLNVM_SRDATA, word);
  if (offset > kSrWriteMaxOffset) return NAL_EEPROM_WRITE_FAILED;
  wr32(hw, I40E_GLNVM_SRCTL,
       (control & I40E_SRCTL_KEEP) | (offset << I40E_SRCTL_ADDR_SHIFT) | I40E_SRCTL_WRITE | I40E_SRCTL_START);
  if (!WaitSrctlDone(hw, &control)) {
    NalDebugPrint(kFailureMask, "%s: Failed to write the Shadow RAM word (timeout) 0x%x\n", who, offset);
    return NAL_EEPROM_WRITE_FAILED;
  }
  // The done bit says the access ended, not that the word was kept (the
  // controller may have lost its power under it): only a read back tells.
  // The record is what the commit programs into the flash: a word goes in
  // once the shadow RAM holds it.
  uint16_t back = 0;
  if (i40e_read_nvm_word_srctl(hw, offset, &back) != I40E_SUCCESS || back != word) {
    NalDebugPrint(kFailureMask, "%s: Failed to write the Shadow RAM word 0x%x\n", who, offset);
    return NAL_EEPROM_WRITE_FAILED;
  }
  i40e_note_sr_written(hw, offset, 1, &word);
  return NAL_SUCCESS;
}

void DrainEvents(NAL_ADAPTER_HANDLE Handle) { _NalI40eWaitForAqEvent(Handle, 0, 0, nullptr, 0); }

// The firmware acknowledges an update it could not keep (the controller lost
// power under it) exactly as one it kept: only the shadow RAM read back tells.
// Through GLNVM_SRCTL on every MAC type: the firmware's NVM read gives the
// flash, which holds the words only after the commit. Each word read is what
// the next commit brings to the flash, so the commit's proof expects it: an
// update whose completion failed may have taken effect or not, and a caller
// that goes on after it (a capability bit it could not set) must not find
// the commit judged on a word the shadow RAM never took. `sent` is the
// update's own status, kept when it failed.
NAL_STATUS VerifyWritten(i40e_hw *hw, const char *who, uint32_t offset, const uint16_t *words, uint32_t count,
                         NAL_STATUS sent = NAL_SUCCESS) {
  NAL_STATUS status = sent;
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t value = 0;
    if (i40e_read_nvm_word_srctl(hw, offset + i, &value) != I40E_SUCCESS) {
      if (status == NAL_SUCCESS) status = NAL_EEPROM_WRITE_FAILED;
      break;
    }
    i40e_note_sr_written(hw, offset + i, 1, &value);
    if (value != words[i] && status == NAL_SUCCESS) {
      NalDebugPrint(kFailureMask, "%s: Failed to write the Shadow RAM word 0x%x\n", who, offset + i);
      status = NAL_EEPROM_WRITE_FAILED;
    }
  }
  return status;
}

// The size checks both buffer writes open with.
NAL_STATUS CheckBufferWrite(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Count) {
  uint32_t size = 0;
  if (NalGetEepromSize(Handle, &size) != NAL_SUCCESS) {
    NalDebugPrint(kFailureMask, "Error: Can not retrieve Eeprom size.\n");
    return NAL_EEPROM_SIZE_INCORRECT;
  }
  if (Count > size) {
    NalDebugPrint(kFailureMask, "Error: Buffer to write is bigger than Shadow RAM size.\n");
    return NAL_INVALID_PARAMETER;
  }
  if (Offset >= size || Count > size - Offset) {
    NalDebugPrint(kFailureMask, "Error: Offset is beyond Eeprom limit.\n");
    return NAL_EEPROM_BAD_INDEX;
  }
  return NAL_SUCCESS;
}

// Writes word 0x3F with the last-command flag (the commit) and waits for its
// completion; the caller holds write ownership.
NAL_STATUS WriteChecksumWord(NAL_ADAPTER_HANDLE Handle, i40e_hw *hw, uint16_t checksum, const char *sendFailure,
                             const char *waitFailure) {
  DrainEvents(Handle);
  uint16_t word = checksum;
  if (i40e_write_nvm_aq(hw, 0, I40E_SR_SW_CHECKSUM_WORD, 1, &word, true) != I40E_SUCCESS) {
    NalDebugPrint(kFailureMask, "%s", sendFailure);
    return hw->aq.asq_last_status == I40E_AQ_RC_EPERM ? NAL_WRITE_RO_WORD_FAILED : NAL_EEPROM_WRITE_FAILED;
  }
  NAL_STATUS status = _NalI40eWaitForNvmUpdateCompletion(Handle, 0, 0, kChecksumByteOffset, 2);
  if (status) NalDebugPrint(kFailureMask, "%s", waitFailure);
  return status;
}

}  // namespace

NAL_STATUS _NalI40eGetShadowRamSize(NAL_ADAPTER_HANDLE Handle, uint32_t *Words) {
  Entering("_NalI40eGetShadowRamSize");
  if (!Words) return NAL_INVALID_PARAMETER;
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (!(adapter->InitFlags & NAL_INIT_FLAG_NVM)) {
    *Words = 0;
    NalDebugPrint(kFailureMask,
                  "_NalI40eGetShadowRamSize: Access to the Shadow RAM (aka EEPROM) was not "
                  "initialized. Use the proper init level.\n");
    return NAL_SUCCESS;
  }
  *Words = hw->nvm.sr_size;
  adapter->EepromInfo.Size = hw->nvm.sr_size;
  adapter->EepromInfo.Type = kEepromTypeShadowRam;
  return NAL_SUCCESS;
}

static NAL_STATUS ReadWord(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Word) {
  Entering("_NalI40eReadShadowRam16");
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw || !Word) return NAL_INVALID_PARAMETER;
  if (Offset >= hw->nvm.sr_size) {
    NalDebugPrint(kFailureMask, "%s: Offset is beyond Shadow RAM limit.\n", "_NalI40eReadShadowRam16");
    return NAL_INVALID_PARAMETER;
  }
  NAL_STATUS status = NalAcquireFlashOwnership(Handle, NAL_FLASH_OWNERSHIP_READ);
  if (status) {
    NalDebugPrint(kFailureMask, "_NalI40eReadShadowRam16: Failed to acquire NVM ownership\n");
    return status;
  }
  i40e_status sc = i40e_read_sr_word(hw, Offset, Word);
  if (sc) NalDebugPrint(kFailureMask, "_NalI40eReadShadowRam16: Failed to read the Shadow RAM word 0x%x\n", Offset);
  NAL_STATUS released = NalReleaseFlashOwnership(Handle);
  return sc ? NAL_EEPROM_READ_FAILED : released;
}

// Whether Count words from Offset lie inside the shadow RAM (Count > 0; an
// NVM whose size cannot be read holds none).
bool _NalI40eIsNvmWordWindow(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Count) {
  uint32_t size = 0;
  NalGetEepromSize(Handle, &size);
  return Count != 0 && Offset < size && Count <= size - Offset;
}

static NAL_STATUS ReadBuffer(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Count, uint16_t *Buffer) {
  Entering("_NalI40eReadShadowRamBuffer16");
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (!Buffer || !_NalI40eIsNvmWordWindow(Handle, Offset, Count)) return NAL_INVALID_PARAMETER;
  NAL_STATUS status = NalAcquireFlashOwnership(Handle, NAL_FLASH_OWNERSHIP_READ);
  if (status) return status;
  uint16_t words = (uint16_t)Count;
  i40e_status sc = i40e_read_sr_buffer(hw, Offset, &words, Buffer);
  NAL_STATUS released = NalReleaseFlashOwnership(Handle);
  return sc ? NAL_EEPROM_READ_FAILED : released;
}

static NAL_STATUS WriteWord(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t Word) {
  static const char kWho[] = "_NalI40eWriteShadowRam16";
  Entering(kWho);
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (Offset >= hw->nvm.sr_size) {
    NalDebugPrint(kFailureMask, "%s: word offset \n", kWho);
    return NAL_INVALID_PARAMETER;
  }
  if (BlankMode(Handle)) {
    NalDebugPrint(kFailureMask, "%s: working in the blank NVM programming mode\n", kWho);
    return SrctlWriteWord(hw, kWho, Offset & kSrWriteMaxOffset, Word);
  }
  NalDebugPrint(kFailureMask, "%s: working in the non blank NVM programming mode\n", kWho);
  NAL_STATUS status = NalAcquireFlashOwnership(Handle, NAL_FLASH_OWNERSHIP_WRITE);
  if (status) {
    NalDebugPrint(kFailureMask, "%s: Failed to aquire NVM ownership\n", kWho);
    return status;
  }
  DrainEvents(Handle);
  if (__i40e_write_nvm_word(hw, Offset, Word) != I40E_SUCCESS) {
    if (hw->aq.asq_last_status == I40E_AQ_RC_EPERM) {
      NalDebugPrint(kFailureMask, "%s: Failed to write the Shadow RAM RO word 0x%x\n", kWho, Offset);
      status = NAL_WRITE_RO_WORD_FAILED;
    } else {
      NalDebugPrint(kFailureMask, "%s: Failed to write the Shadow RAM word 0x%x\n", kWho, Offset);
      status = NAL_EEPROM_WRITE_FAILED;
    }
  } else {
    status = _NalI40eWaitForNvmUpdateCompletion(Handle, 0, 0, Offset * 2, 2);
    status = VerifyWritten(hw, kWho, Offset, &Word, 1, status);
  }
  NalReleaseFlashOwnership(Handle);
  return status;
}

static NAL_STATUS WriteBuffer(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Count, const uint16_t *Buffer) {
  static const char kWho[] = "_NalI40eWriteShadowRamBuffer16";
  Entering(kWho);
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  NAL_STATUS status = CheckBufferWrite(Handle, Offset, Count);
  if (status) return status;
  status = _NalI40eWriteShadowRamWords(Handle, Offset, Count, Buffer, nullptr, false);
  NalDebugPrint(kEntryMask, "Exiting %s - status 0x%08X\n", kWho, status);
  return status;
}

NAL_STATUS _NalI40eWriteShadowRamWords(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Count,
                                       const uint16_t *Buffer, const uint16_t *Old, bool AcceptReadOnly) {
  static const char kWho[] = "_NalI40eWriteShadowRamBuffer16";
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw || (!Buffer && Count)) return NAL_INVALID_PARAMETER;
  NAL_STATUS status = NAL_SUCCESS;
  uint16_t *bounce = (uint16_t *)NAL_ALLOC(I40E_SR_SECTOR_WORDS * sizeof(uint16_t));
  if (!bounce) return NAL_RESOURCE_ALLOCATION_FAILED;
  for (uint32_t done = 0; done < Count && status == NAL_SUCCESS;) {
    uint32_t offset = Offset + done;
    // Chunks end at sector boundaries: the firmware takes no update that
    // spans two sectors, and a refused chunk would go word by word.
    const uint32_t room = I40E_SR_SECTOR_WORDS - offset % I40E_SR_SECTOR_WORDS;
    uint32_t words = Count - done < room ? Count - done : room;
    memcpy(bounce, Buffer + done, words * sizeof(uint16_t));
    status = NalAcquireFlashOwnership(Handle, NAL_FLASH_OWNERSHIP_WRITE);
    if (status) {
      NalDebugPrint(kFailureMask, "%s: Failed to acquire NVM ownership\n", kWho);
      break;
    }
    DrainEvents(Handle);
    if (i40e_write_nvm_aq(hw, 0, offset, (uint16_t)words, bounce, false) == I40E_SUCCESS) {
      status = _NalI40eWaitForNvmUpdateCompletion(Handle, 0, 0, offset * 2, (uint16_t)(words * 2));
      status = VerifyWritten(hw, kWho, offset, bounce, words, status);
      NalReleaseFlashOwnership(Handle);
    } else {
      // The firmware refused the chunk as a whole: word by word, so that only
      // the read-only words keep their values.
      // A read-only word that cannot take its value fails a buffer write:
      // the caller meant every word of it. An image keeps the device's
      // read-only words, and its words that the device already holds need
      // no write.
      NalReleaseFlashOwnership(Handle);
      for (uint32_t i = 0; i < words; ++i) {
        if (Old && Old[offset + i] == bounce[i]) continue;
        NAL_STATUS word = NalWriteEeprom16(Handle, offset + i, bounce[i]);
        if (word == NAL_WRITE_RO_WORD_FAILED && AcceptReadOnly) continue;
        if (word != NAL_SUCCESS) {
          status = word;
          break;
        }
      }
    }
    done += words;
  }
  NAL_FREE(bounce);
  return status;
}

static NAL_STATUS SrctlWriteBuffer(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Count, const uint16_t *Buffer) {
  static const char kWho[] = "_NalI40eSrRegWriteShadowRamBuffer16";
  Entering(kWho);
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  NAL_STATUS status = CheckBufferWrite(Handle, Offset, Count);
  if (status == NAL_SUCCESS && !Buffer && Count) status = NAL_INVALID_PARAMETER;
  for (uint32_t i = 0; status == NAL_SUCCESS && i < Count; ++i)
    status = SrctlWriteWord(hw, kWho, Offset + i, Buffer[i]);
  NalDebugPrint(kEntryMask, "Exiting %s - status 0x%08X\n", kWho, status);
  return status;
}

static NAL_STATUS UpdateChecksum(NAL_ADAPTER_HANDLE Handle) {
  Entering("_NalI40eUpdateShadowRamSwChecksum");
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  // The second sum is taken after the commit: its buffer is taken now, so
  // that a commit that landed is never reported failed for want of memory.
  uint16_t *sector = (uint16_t *)NAL_ALLOC(I40E_SR_SECTOR_WORDS * sizeof(uint16_t));
  if (!sector) return NAL_MEMORY_ALLOCATION_FAILED;
  NAL_STATUS status = NalAcquireFlashOwnership(Handle, NAL_FLASH_OWNERSHIP_WRITE);
  if (status) {
    NAL_FREE(sector);
    return status;
  }
  uint16_t checksum = 0, again = 0, held = 0;
  if (i40e_calc_nvm_checksum_in(hw, sector, &checksum) != I40E_SUCCESS) {
    status = NAL_EEPROM_WRITE_FAILED;
  } else {
    status = WriteChecksumWord(Handle, hw, checksum, "ERROR: Failed to update checksum\n",
                               "ERROR: Failed to update completion checksum\n");
  }
  if (status == NAL_SUCCESS) {
    if (i40e_calc_nvm_checksum_in(hw, sector, &again) != I40E_SUCCESS ||
        i40e_read_nvm_word_srctl(hw, I40E_SR_SW_CHECKSUM_WORD, &held) != I40E_SUCCESS) {
      status = NAL_EEPROM_WRITE_FAILED;
    } else if (again != checksum || held != again) {
      // The commit changed words the checksum covers, or the checksum word
      // itself: one more commit of the right value.
      status = WriteChecksumWord(Handle, hw, again, "ERROR: Failed to update recalculated checksum\n",
                                 "ERROR: Failed to update completion recalculate checksum\n");
    }
  }
  if (status == NAL_SUCCESS)
    status = VerifyWritten(hw, "_NalI40eUpdateShadowRamSwChecksum", I40E_SR_SW_CHECKSUM_WORD, &again, 1);
  if (status == NAL_SUCCESS) status = _NalI40eConfirmCommit(Handle);
  NalReleaseFlashOwnership(Handle);
  NAL_FREE(sector);
  return status;
}

// A step that failed on a controller that stopped answering (its registers
// read all ones: the power went) names that, not the step it hit: neither the
// firmware's queue nor the flash's banks are the cause then. A failed
// allocation stays what it is.
NAL_STATUS _NalI40eNameNvmFailure(NAL_ADAPTER_HANDLE Handle, NAL_STATUS Status) {
  if (Status == NAL_SUCCESS || Status == NAL_RESOURCE_ALLOCATION_FAILED || Status == NAL_MEMORY_ALLOCATION_FAILED)
    return Status;
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (hw && rd32(hw, I40E_CSR_PROBE_REGISTER) == kNotAnswering) return NAL_REGISTERS_INACCESSIBLE;
  // A flash refused for its banks' marks says which marks.
  return _NalNameShadowRamBankFailure(Handle, NalReadFlash16, Status);
}

NAL_STATUS _NalI40eReadShadowRam16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Word) {
  return _NalI40eNameNvmFailure(Handle, ReadWord(Handle, Offset, Word));
}

NAL_STATUS _NalI40eReadShadowRamBuffer16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Count, uint16_t *Buffer) {
  return _NalI40eNameNvmFailure(Handle, ReadBuffer(Handle, Offset, Count, Buffer));
}

NAL_STATUS _NalI40eWriteShadowRam16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t Word) {
  return _NalI40eNameNvmFailure(Handle, WriteWord(Handle, Offset, Word));
}

NAL_STATUS _NalI40eWriteShadowRamBuffer16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Count,
                                          const uint16_t *Buffer) {
  return _NalI40eNameNvmFailure(Handle, WriteBuffer(Handle, Offset, Count, Buffer));
}

NAL_STATUS _NalI40eSrRegWriteShadowRamBuffer16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Count,
                                               const uint16_t *Buffer) {
  return _NalI40eNameNvmFailure(Handle, SrctlWriteBuffer(Handle, Offset, Count, Buffer));
}

NAL_STATUS _NalI40eUpdateShadowRamSwChecksum(NAL_ADAPTER_HANDLE Handle) {
  return _NalI40eNameNvmFailure(Handle, UpdateChecksum(Handle));
}

NAL_STATUS _NalI40eCalculateShadowRamSwChecksum(NAL_ADAPTER_HANDLE Handle, uint16_t *Checksum) {
  Entering("_NalI40eCalculateShadowRamSwChecksum");
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw || !Checksum) return NAL_INVALID_PARAMETER;
  NAL_STATUS status = NalAcquireFlashOwnership(Handle, NAL_FLASH_OWNERSHIP_READ);
  if (status) return status;
  i40e_status sc = i40e_calc_nvm_checksum(hw, Checksum);
  NalReleaseFlashOwnership(Handle);
  return sc ? NAL_MNG_CHECKSUM_CALCULATION_FAILED : NAL_SUCCESS;
}

NAL_STATUS _NalI40eVerifyShadowRamSwChecksum(NAL_ADAPTER_HANDLE Handle) {
  Entering("_NalI40eVerifyShadowRamSwChecksum");
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  NAL_STATUS status = NalAcquireFlashOwnership(Handle, NAL_FLASH_OWNERSHIP_READ);
  if (status) return status;
  i40e_status sc = i40e_validate_nvm_checksum(hw, nullptr);
  NalReleaseFlashOwnership(Handle);
  return sc ? NAL_MNG_CHECKSUM_CALCULATION_FAILED : NAL_SUCCESS;
}

NAL_STATUS _NalI40eReadETrackId(NAL_ADAPTER_HANDLE Handle, uint32_t *Id) {
  Entering("_NalI40eReadETrackId");
  if (!Id) return NAL_INVALID_PARAMETER;
  uint16_t lo = 0, hi = 0;
  // A failed read is reported, not turned into an identifier of zeros.
  NAL_STATUS status = NalReadEeprom16(Handle, I40E_SR_NVM_EETRACK_LO, &lo);
  if (status == NAL_SUCCESS) status = NalReadEeprom16(Handle, I40E_SR_NVM_EETRACK_HI, &hi);
  if (status == NAL_SUCCESS) *Id = ((uint32_t)hi << 16) | lo;
  return status;
}

NAL_STATUS _NalI40eWriteETrackId(NAL_ADAPTER_HANDLE Handle, uint32_t Id) {
  Entering("_NalI40eWriteETrackId");
  NAL_STATUS status = NalWriteEeprom16(Handle, I40E_SR_NVM_EETRACK_LO, (uint16_t)Id);
  if (status == NAL_SUCCESS) status = NalWriteEeprom16(Handle, I40E_SR_NVM_EETRACK_HI, (uint16_t)(Id >> 16));
  if (status == NAL_SUCCESS) status = NalUpdateEepromChecksum(Handle);
  return status;
}

NAL_STATUS _NalI40eReadImageOrNvmWord(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Word, const uint16_t *Image,
                                      uint32_t ImageWords) {
  if (!Word) return NAL_INVALID_PARAMETER;
  if (Image) {
    if (Offset >= ImageWords) return NAL_EEPROM_BAD_INDEX;
    *Word = Image[Offset];
    return NAL_SUCCESS;
  }
  if (BlankMode(Handle)) {
    uint32_t bank = 0;
    NAL_STATUS status = _NalI40eGetShadowRamBankOffset(Handle, &bank);
    if (status) return status;
    return NalReadFlash16(Handle, bank + 2 * Offset, Word);
  }
  return NalReadEeprom16(Handle, Offset, Word);
}

NAL_STATUS _NalI40eGetNvmMapVersion(NAL_ADAPTER_HANDLE Handle, uint32_t *MapVersion, uint16_t *Word2B,
                                    const uint16_t *Image, uint32_t ImageWords) {
  NalDebugPrint(NAL_DEBUG_ENTRY, "Entering %s.\n", "_NalI40eGetNvmMapVersion");
  static const char kFailure[] = "ERROR: Failed to read recognize NVM map version\n";
  if (!MapVersion && !Word2B) {
    NalDebugPrint(NAL_DEBUG_FLASH, "ERROR %s: invalid input parameter\n", "_NalI40eGetNvmMapVersion");
    NalDebugPrint(NAL_DEBUG_FLASH, "%s", kFailure);
    return NAL_INVALID_PARAMETER;
  }
  uint16_t word = 0;
  NAL_STATUS status;
  if (MapVersion) {
    status = _NalI40eReadImageOrNvmWord(Handle, I40E_SR_NVM_MAP_VERSION, &word, Image, ImageWords);
    if (status) {
      NalDebugPrint(NAL_DEBUG_FLASH, "%s", kFailure);
      return status;
    }
    if (word == 0xFFFF) return NAL_FLASH_BAD_INDEX;
    if (word == kMapVersionIndirect) {
      uint16_t major = 0, minor = 0;
      status = _NalI40eReadImageOrNvmWord(Handle, 0x22, &major, Image, ImageWords);
      if (status == NAL_SUCCESS) status = _NalI40eReadImageOrNvmWord(Handle, 0x21, &minor, Image, ImageWords);
      if (status) {
        NalDebugPrint(NAL_DEBUG_FLASH, "%s", kFailure);
        return status;
      }
      *MapVersion = ((uint32_t)major << 12) | (minor & 0xFFu);
    } else {
      *MapVersion = word;
    }
  }
  if (Word2B) {
    status = _NalI40eReadImageOrNvmWord(Handle, 0x2B, &word, Image, ImageWords);
    if (status) {
      NalDebugPrint(NAL_DEBUG_FLASH, "%s", kFailure);
      return status;
    }
    *Word2B = word == 0xFFFF ? 0 : word;
  }
  return NAL_SUCCESS;
}

namespace {

NAL_STATUS VersionText(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t ImageWords, char *Text) {
  if (!Text) return NAL_INVALID_PARAMETER;
  uint16_t version = 0, map = 0;
  NAL_STATUS status = _NalI40eReadImageOrNvmWord(Handle, I40E_SR_NVM_DEV_STARTER_VERSION, &version, Image, ImageWords);
  if (status == NAL_SUCCESS)
    status = _NalI40eReadImageOrNvmWord(Handle, I40E_SR_NVM_MAP_VERSION, &map, Image, ImageWords);
  if (status == NAL_SUCCESS && map == kMapVersionIndirect) {
    uint16_t major = 0, minor = 0;
    status = _NalI40eReadImageOrNvmWord(Handle, 0x22, &major, Image, ImageWords);
    if (status == NAL_SUCCESS) status = _NalI40eReadImageOrNvmWord(Handle, 0x21, &minor, Image, ImageWords);
    map = (uint16_t)((major << 12) | (minor & 0xFF));
  }
  if (status) return status;
  snprintf(Text, 64, "%.1x.%02x MAP%.1x.%02x", version >> 12, version & 0xFF, map >> 12, map & 0xFF);
  return NAL_SUCCESS;
}

}  // namespace

NAL_STATUS _NalI40eGetNvmVersionString(NAL_ADAPTER_HANDLE Handle, char *Text) {
  Entering("_NalI40eGetNvmVersionString");
  return VersionText(Handle, nullptr, 0, Text);
}

NAL_STATUS _NalI40eGetImageNvmVersionString(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t ImageWords,
                                            char *Text) {
  Entering("_NalI40eGetImageNvmVersionString");
  if (!Image) return NAL_INVALID_PARAMETER;
  return VersionText(Handle, Image, ImageWords, Text);
}

NAL_STATUS _NalI40eReadPartNumberString(NAL_ADAPTER_HANDLE Handle, char *Buffer, uint32_t *Size) {
  Entering("_NalI40eReadPartNumberString");
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw || !Buffer || !Size || *Size == 0) return NAL_INVALID_PARAMETER;
  NAL_STATUS status = _NalI40eAcquireFlashOwnership(Handle, NAL_FLASH_OWNERSHIP_READ);
  if (status) return status;
  status = i40e_read_pba_string(hw, (uint8_t *)Buffer, *Size) ? NAL_EEPROM_READ_FAILED : NAL_SUCCESS;
  if (status) NalDebugPrint(kFailureMask, "ERROR: Failed to read Part Number string.\n");
  _NalI40eReleaseFlashOwnership(Handle);
  return status;
}
