// NAL module 0: the NVM slots (size with lazy detection, word and buffer
// reads, word writes, checksum update, verify and calculate).
//
// The detection never writes to the NVM: the controllers this module opens
// take their NVM geometry from EECD, so a stored image that fails its
// checksum is reported and left for the checksum update to repair; it does
// not start trial writes that would land on words of the image.
#include <string.h>

#include "adapters/module0/e1000_api.h"
#include "adapters/module0/e1000_osdep.h"
#include "adapters/module0/e1000_regs.h"
#include "adapters/module0/i8254x_i.h"
#include "src/efi2/nalos.h"

namespace {

constexpr NAL_DEBUG_MASK kDetectMask = NAL_DEBUG_INIT;
constexpr NAL_DEBUG_MASK kDetectEntryMask = NAL_DEBUG_ENTRY | NAL_DEBUG_INIT;
constexpr NAL_DEBUG_MASK kStoredSettingsMask = NAL_DEBUG_ENTRY | NAL_DEBUG_NVM | NAL_DEBUG_INIT;
constexpr NAL_DEBUG_MASK kEmulatedMask = NAL_DEBUG_NVM | NAL_DEBUG_INIT;
constexpr NAL_DEBUG_MASK kNvmMask = NAL_DEBUG_NVM;
constexpr uint16_t kSpiPageWriteDelayMs = 10;
constexpr uint16_t kPage16BitAddress = 32;
constexpr uint16_t kPage8BitAddress = 8;
constexpr NAL_DEBUG_MASK kEecdTypeMask = NAL_DEBUG_RESET;
constexpr uint16_t kMicrowireOpcodeBits = 3;
constexpr uint16_t kMicrowireDelayUs = 50;
constexpr uint16_t kSpiOpcodeBits = 8;
constexpr uint16_t kSpiDelayUs = 1;
constexpr uint16_t kSpi16BitWords = 16384;
constexpr uint16_t kSmallWords = 256;
constexpr uint16_t kMicrowire6BitWords = 64;
constexpr uint32_t kWordSizeWord = 0x12;
constexpr uint32_t kMaxEepromWords = 32768;
constexpr uint32_t kEecdAddressSize8 = 1u << 15;
constexpr uint32_t kEecdAddressSize16 = 1u << 16;
// An iNVM word record names its word in 7 bits.
constexpr uint32_t kInvmRecordWordMax = 0x7F;

NAL_I8254X_ADAPTER_INTERFACE *Block(NAL_ADAPTER_STRUCTURE *adapter) {
  return (NAL_I8254X_ADAPTER_INTERFACE *)adapter->AdapterInterface;
}

// EECD bit 18 clears the I350's bit-banging error flags left by an earlier
// access.
void ClearBitBangErrors(e1000_hw *hw) {
  E1000_WRITE_REG(hw, E1000_EECD, E1000_READ_REG(hw, E1000_EECD) | E1000_EECD_ERROR_CLR);
}

bool IsI350Class(NAL_MAC_TYPE type) { return type >= NAL_MAC_TYPE_I350 && type <= NAL_MAC_TYPE_I354; }

void _NalI8254xCopyNvmInfo(NAL_ADAPTER_STRUCTURE *adapter) {
  e1000_hw *hw = &Block(adapter)->Hw;
  NAL_I8254X_NVM_STATE *state = &Block(adapter)->Nvm;
  switch (hw->nvm.type) {
    case e1000_nvm_eeprom_microwire:
      adapter->EepromInfo.Type = NAL_EEPROM_TYPE_MICROWIRE;
      break;
    case e1000_nvm_flash_hw:
      adapter->EepromInfo.Type = NAL_EEPROM_TYPE_FLASH;
      break;
    default:
      adapter->EepromInfo.Type = NAL_EEPROM_TYPE_SPI;
      break;
  }
  adapter->EepromInfo.Size = hw->nvm.word_size;
  state->AddressBits = hw->nvm.address_bits;
  state->PageSize = hw->nvm.page_size;
}

bool _NalI8254xIsChecksumValid(NAL_ADAPTER_STRUCTURE *adapter) {
  const NAL_ADAPTER_HANDLE handle = (NAL_ADAPTER_HANDLE)adapter;
  uint16_t calculated = 0;
  uint16_t stored = 0;
  if (_NalI8254xCalculateEepromChecksum(handle, &calculated) != NAL_SUCCESS) return false;
  if (NalReadEeprom16(handle, NVM_CHECKSUM_REG, &stored) != NAL_SUCCESS) return false;
  return calculated == stored;
}

bool _NalI8254xAreStoredSettingsWorkable(NAL_ADAPTER_STRUCTURE *adapter) {
  NalDebugPrint(kStoredSettingsMask, "Entering _NalI8254xAreStoredSettingsWorkable\n");
  e1000_hw *hw = &Block(adapter)->Hw;
  NAL_I8254X_NVM_STATE *state = &Block(adapter)->Nvm;
  if (adapter->MacType >= NAL_MAC_TYPE_82571 && adapter->MacType != NAL_MAC_TYPE_ICH_PCH_3 &&
      !(E1000_READ_REG(hw, E1000_EECD) & E1000_EECD_PRES)) {
    NalDebugPrint(kDetectMask, "HW does not believe EEPROM is present and valid. Flagging settings as unworkable.\n");
    return false;
  }
  _NalI8254xCopyNvmInfo(adapter);
  if (adapter->MacType < NAL_MAC_TYPE_82541) return true;
  NalDebugPrint(kDetectMask, "Verifying EEPROM checksum\n");
  bool valid = _NalI8254xIsChecksumValid(adapter);
  NalDebugPrint(kDetectMask, "Checksum is %s\n", valid ? "Correct" : "Incorrect");
  if (valid) return true;
  // The other address width once more: a part read with the wrong width
  // sums wrong words.
  const uint16_t bits = hw->nvm.address_bits, page = hw->nvm.page_size;
  hw->nvm.address_bits = bits == 8 ? 16 : 8;
  hw->nvm.page_size = bits == 8 ? kPage16BitAddress : kPage8BitAddress;
  state->AddressBits = hw->nvm.address_bits;
  state->PageSize = hw->nvm.page_size;
  valid = _NalI8254xIsChecksumValid(adapter);
  NalDebugPrint(kDetectMask, "Checksum is %s\n", valid ? "Correct" : "Incorrect");
  if (!valid) {
    // Neither width confirms the image: the width the device reports stays,
    // so later writes land where it says.
    hw->nvm.address_bits = state->AddressBits = bits;
    hw->nvm.page_size = state->PageSize = page;
  }
  return valid;
}

// A controller that stopped answering (its power lost) reads all ones in
// every register: its semaphores look held by the firmware, its done bits
// never come or come at once, and its words read back wrong or all ones.
bool ControllerGone(e1000_hw *hw) { return E1000_READ_REG(hw, E1000_STATUS) == 0xFFFFFFFFu; }

void WaitAfterNvmSlot() { NalDelayMicroseconds(NAL_I8254X_NVM_SLOT_DELAY_US); }

// NVM words as the I210's flash holds them (word w at byte 2w), through the
// path the registers are reached by. Whatever stops the read (the sequencer
// never ready, a window that cannot be mapped) is a failed flash read.
NAL_STATUS ReadFlashCopy(NAL_ADAPTER_STRUCTURE *adapter, uint32_t offset, uint32_t count, uint16_t *buffer) {
  const NAL_STATUS status = _NalI210ReadFlashWords(adapter, 2 * offset, count, buffer);
  if (status == NAL_SUCCESS) return NAL_SUCCESS;
  NalDebugPrint(kNvmMask, "Flash read of %u words from word 0x%04x failed (0x%08x)\n", count, offset, status);
  return NAL_FLASH_READ_FAILED;
}

// Words are the flash's committed copy only while the flash holds a valid
// first section: words read through a path that does not reach the part
// (zeros, all ones) or a section the update left broken are no copy, and
// would be the worst words to restore or to load into the shadow RAM.
NAL_STATUS CheckFlashCopyStructure(NAL_ADAPTER_STRUCTURE *adapter) {
  uint16_t section[NVM_CHECKSUM_REG + 1];
  const NAL_STATUS status = ReadFlashCopy(adapter, 0, NVM_CHECKSUM_REG + 1, section);
  if (status != NAL_SUCCESS) return status;
  uint16_t sum = 0;
  for (uint16_t word : section) sum = static_cast<uint16_t>(sum + word);
  if (sum == NVM_SUM) return NAL_SUCCESS;
  NalDebugPrint(kNvmMask, "The flash's first section sums to 0x%04x: it holds no committed copy\n", sum);
  return NAL_EEPROM_CHECKSUM_IS_INVALID;
}

// What the autoload of a flash-less part puts into its shadow RAM at power-on:
// the iNVM's word record for the word, and for a word without one what the
// iNVM word map gives it (the PCI IDs, the fixed defaults, all ones).
NAL_STATUS ReadInvmCopy(e1000_hw *hw, uint32_t offset, uint32_t count, uint16_t *buffer) {
  for (uint32_t i = 0; i < count; i++) {
    const uint32_t word = offset + i;
    if (word <= kInvmRecordWordMax &&
        e1000_read_invm_word_i210(hw, static_cast<uint8_t>(word), &buffer[i]) == E1000_SUCCESS)
      continue;
    const int32_t ret = e1000_read_invm_i210(hw, static_cast<uint16_t>(word), 1, &buffer[i]);
    if (ret != E1000_SUCCESS) return _NalI8254xNvmStatus(hw, ret, NAL_EEPROM_READ_FAILED);
  }
  return NAL_SUCCESS;
}

// The words a serial EEPROM's address reaches: an SPI part is addressed by
// byte (8 address bits and the ninth in the opcode: 512 bytes), a Microwire
// part by word. A part larger than that would take a word beyond the reach
// on a word inside it: the geometry is refused before anything is written.
NAL_STATUS CheckEepromReach(const e1000_hw *hw) {
  const e1000_nvm_info &nvm = hw->nvm;
  uint32_t reach = 0;
  if (nvm.type == e1000_nvm_eeprom_spi)
    reach = (1u << (nvm.address_bits + (nvm.address_bits == 8 ? 1 : 0))) / 2;
  else if (nvm.type == e1000_nvm_eeprom_microwire)
    reach = 1u << nvm.address_bits;
  else
    return NAL_SUCCESS;
  if (nvm.word_size <= reach) return NAL_SUCCESS;
  NalDebugPrint(kNvmMask, "A %u-word EEPROM with %u address bits: its address reaches %u words only; refused\n",
                (unsigned)nvm.word_size, (unsigned)nvm.address_bits, reach);
  // The status names the width, which is what the operator can check on the
  // board; any other width that falls short keeps the size status.
  if (nvm.address_bits == 8) return NAL_EEPROM_REACH_8BIT_ADDRESSES;
  if (nvm.address_bits == 6) return NAL_EEPROM_REACH_6BIT_ADDRESSES;
  return NAL_EEPROM_SIZE_INCORRECT;
}

// After the flash update the flash that backs the I210's shadow RAM (the
// copy that survives a power cycle) must hold every word written since the
// last proven update, as it was written, and a valid first section (the
// checksum word the update wrote): a commit the flash did not take (power
// lost, an update that never ran or was dropped) shows here and nowhere else.
// The written words are compared with what was meant, not with the shadow
// RAM, so a word the shadow RAM dropped shows as well, and the check reads
// nothing through EERD. The flash is read through the path the registers
// are reached by (its window in the register BAR, or the flash sequencer
// when the registers go through the configuration window or I/O ports).
NAL_STATUS VerifyFlashCommit(NAL_ADAPTER_STRUCTURE *adapter, e1000_hw *hw) {
  uint32_t words = hw->nvm.word_size;
  if (words > E1000_SHADOW_RAM_WORDS) words = E1000_SHADOW_RAM_WORDS;
  NAL_I8254X_NVM_STATE *state = &Block(adapter)->Nvm;
  // Only as far as the last word to prove.
  uint32_t span = NVM_CHECKSUM_REG + 1;
  for (uint32_t word = span; word < words; word++)
    if (state->WrittenSet[word / 8] & (1u << (word % 8))) span = word + 1;
  uint16_t flash[E1000_SHADOW_RAM_WORDS];
  // The update may well have reached the flash: a read-back that fails says
  // nothing either way, and is named for what it is.
  NAL_STATUS status = ReadFlashCopy(adapter, 0, span, flash);
  if (status != NAL_SUCCESS) {
    NalDebugPrint(kNvmMask, "The flash cannot be read back: the flash update is not proven\n");
    return status;
  }
  for (uint32_t word = 0; word < span && status == NAL_SUCCESS; word++) {
    if (!(state->WrittenSet[word / 8] & (1u << (word % 8)))) continue;
    if (flash[word] != state->Written[word]) {
      NalDebugPrint(kNvmMask, "Flash word 0x%04x holds 0x%04x, 0x%04x was written: the flash update did not land\n",
                    word, flash[word], state->Written[word]);
      status = NAL_NVM_UPDATE_FAILED;
    }
  }
  uint16_t sum = 0;
  for (uint32_t word = 0; word <= NVM_CHECKSUM_REG; word++) sum = static_cast<uint16_t>(sum + flash[word]);
  if (status == NAL_SUCCESS && sum != NVM_SUM) {
    NalDebugPrint(kNvmMask, "The flash's first section sums to 0x%04x: the flash update did not land\n", sum);
    status = NAL_NVM_UPDATE_FAILED;
  }
  // Proven words need no second look; unproven ones stay for the next update.
  if (status == NAL_SUCCESS) memset(state->WrittenSet, 0, sizeof state->WrittenSet);
  return status;
}

// Keeps what a write-word call put into the shadow RAM for the check after
// the next flash update.
void NoteWrittenWord(NAL_ADAPTER_STRUCTURE *adapter, uint32_t word, uint16_t value) {
  if (word >= E1000_SHADOW_RAM_WORDS) return;
  NAL_I8254X_NVM_STATE *state = &Block(adapter)->Nvm;
  state->Written[word] = value;
  state->WrittenSet[word / 8] |= static_cast<uint8_t>(1u << (word % 8));
}

}  // namespace

NAL_STATUS _NalI8254xControllerStatus(e1000_hw *hw, NAL_STATUS Failure) {
  // The cause is the controller, not what its registers seem to say.
  if (Failure == NAL_SUCCESS || !ControllerGone(hw)) return Failure;
  NalDebugPrint(kNvmMask, "The controller no longer answers (0x%08x met it)\n", Failure);
  return NAL_REGISTERS_INACCESSIBLE;
}

NAL_STATUS _NalI8254xNvmStatus(e1000_hw *hw, int32_t Result, NAL_STATUS Failure) {
  if (Result == E1000_SUCCESS) return NAL_SUCCESS;
  // The firmware keeps the NVM (the software/firmware semaphore): -13, or +13
  // from the I210's chunked routines.
  if (Result == E1000_ERR_SWFW_SYNC || Result == E1000_ERR_SWFW_SYNC_I210) Failure = NAL_RESOURCE_BUSY;
  return _NalI8254xControllerStatus(hw, Failure);
}

void _NalI8254xInitializeNvm(NAL_ADAPTER_STRUCTURE *Adapter) {
  e1000_hw *hw = &Block(Adapter)->Hw;
  e1000_init_nvm_params(hw);
  if (hw->mac.type >= e1000_ich_pch_7)
    E1000_WRITE_REG(hw, E1000_CTRL_EXT, E1000_READ_REG(hw, E1000_CTRL_EXT) & ~E1000_CTRL_EXT_SPD_BYPS);
  hw->nvm.semaphore_delay = 0;
}

void _NalI8254xDetectAndIdEeprom(NAL_ADAPTER_STRUCTURE *adapter, uint8_t IgnoreStoredSettings) {
  NalDebugPrint(kDetectEntryMask, "Entering _NalI8254xDetectAndIdEeprom\n");
  NAL_I8254X_NVM_STATE *state = &Block(adapter)->Nvm;
  e1000_hw *hw = &Block(adapter)->Hw;
  // Marked before the body runs: the checksum check below reads through the
  // read slot, whose size query must answer the size copied so far instead
  // of starting the detection again.
  state->DetectionDone = 1;
  _NalI8254xInitializeNvm(adapter);
  switch (hw->nvm.type) {
    case e1000_nvm_flash_hw:
    case e1000_nvm_flash_sw:
      state->Identified = 1;
      _NalI8254xCopyNvmInfo(adapter);
      adapter->EepromInfo.Type = NAL_EEPROM_TYPE_FLASH;
      e1000_validate_nvm_checksum(hw);
      NalDebugPrint(kEmulatedMask, "Detected emulated eeprom type.\n");
      break;
    case e1000_nvm_none:
      state->Identified = 0;
      adapter->EepromInfo.Type = NAL_EEPROM_TYPE_NONE;
      adapter->EepromInfo.Size = 0;
      break;
    default: {
      state->Identified = 1;
      const bool workable = !IgnoreStoredSettings && _NalI8254xAreStoredSettingsWorkable(adapter);
      if (!workable) {
        // The geometry stays the one EECD gave; nothing is written to find
        // another. An SPI part may still name its size in word 0x12.
        _NalI8254xCopyNvmInfo(adapter);
        NalDebugPrint(kDetectMask, "Stored EEPROM settings not confirmed; keeping the settings the device reports\n");
        if (adapter->EepromInfo.Type == NAL_EEPROM_TYPE_SPI) {
          NalDebugPrint(kDetectMask, "SPI EEPROM Detected\n");
          _NalI8254xGetSpiEepromSize(adapter);
        }
      }
      NalDebugPrint(kDetectMask, "EepromSize: %d\n", (int)adapter->EepromInfo.Size);
      break;
    }
  }
  // The SPI page-write delay is the EEPROM's write-cycle time on every path.
  hw->nvm.semaphore_delay = kSpiPageWriteDelayMs;
}

NAL_STATUS _NalI8254xGetEepromSize(NAL_ADAPTER_HANDLE Handle, uint32_t *Size) {
  if (!NAL_IS_HANDLE_VALID(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  if (!Size) return NAL_INVALID_PARAMETER;
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  NAL_I8254X_ADAPTER_INTERFACE *block = Block(adapter);
  if (!(adapter->InitFlags & NAL_INIT_FLAG_NVM) || !block) {
    *Size = 0;
    return NAL_SUCCESS;
  }
  if (!block->Nvm.DetectionDone) _NalI8254xDetectAndIdEeprom(adapter, 0);
  *Size = adapter->EepromInfo.Size;
  return NAL_SUCCESS;
}

NAL_STATUS _NalI8254xReadEeprom16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Value) {
  if (!NAL_IS_HANDLE_VALID(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  NAL_STATUS status = NAL_SUCCESS;
  uint32_t size = 0;
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!Value) {
    status = NAL_INVALID_PARAMETER;
  } else if ((status = _NalI8254xGetEepromSize(Handle, &size)) == NAL_SUCCESS) {
    if (Offset >= size || !hw) {
      status = NAL_EEPROM_BAD_INDEX;
    } else {
      if (IsI350Class(_NalHandleToStructurePointer(Handle)->MacType)) ClearBitBangErrors(hw);
      // EERD addresses the word itself; only a bit-banged read sends the
      // address bits.
      if (hw->nvm.ops.read == e1000_read_nvm_spi) status = CheckEepromReach(hw);
      if (status == NAL_SUCCESS)
        status = _NalI8254xNvmStatus(hw, e1000_read_nvm(hw, static_cast<uint16_t>(Offset), 1, Value),
                                     NAL_EEPROM_READ_FAILED);
      // A controller without power "completes" every read with all ones; a
      // word that reads so is data only while the controller answers.
      if (status == NAL_SUCCESS && *Value == 0xFFFF && ControllerGone(hw)) status = NAL_REGISTERS_INACCESSIBLE;
    }
  }
  WaitAfterNvmSlot();
  return status;
}

NAL_STATUS _NalI8254xReadEepromBuffer16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Count, uint16_t *Buffer) {
  if (!Buffer) return NAL_INVALID_PARAMETER;
  uint32_t size = 0;
  NAL_STATUS status = _NalI8254xGetEepromSize(Handle, &size);
  if (status != NAL_SUCCESS) return status;
  if (Offset >= size) return NAL_INVALID_PARAMETER;
  for (uint32_t i = 0; i < Count && Offset + i < size; i++) {
    status = _NalI8254xReadEeprom16(Handle, Offset + i, &Buffer[i]);
    if (status != NAL_SUCCESS) return status;
  }
  return NAL_SUCCESS;
}

NAL_STATUS _NalI8254xReadCommittedEepromBuffer16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Count,
                                                 uint16_t *Buffer) {
  if (!NAL_IS_HANDLE_VALID(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  if (!Buffer || Count == 0) return NAL_INVALID_PARAMETER;
  uint32_t size = 0;
  NAL_STATUS status = _NalI8254xGetEepromSize(Handle, &size);
  if (status != NAL_SUCCESS) return status;
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  // Every word asked for, or none: a copy cut short proves nothing.
  if (!hw || Offset >= size || Count > size - Offset) return NAL_EEPROM_BAD_INDEX;
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  if (hw->nvm.type == e1000_nvm_invm) {
    status = ReadInvmCopy(hw, Offset, Count, Buffer);
  } else if (hw->nvm.type == e1000_nvm_flash_hw && adapter->MacType >= NAL_MAC_TYPE_I210) {
    // The shadow RAM is what the next update would commit; the flash is
    // what a power cycle loads.
    status = ReadFlashCopy(adapter, Offset, Count, Buffer);
    if (status == NAL_SUCCESS && !ControllerGone(hw)) status = CheckFlashCopyStructure(adapter);
  } else {
    // An EEPROM is written in place: its words are their own committed copy.
    return _NalI8254xReadEepromBuffer16(Handle, Offset, Count, Buffer);
  }
  // A controller without power reads all ones through every path.
  if (status == NAL_SUCCESS && ControllerGone(hw)) status = NAL_REGISTERS_INACCESSIBLE;
  return _NalI8254xControllerStatus(hw, status);
}

NAL_STATUS _NalI8254xWriteEeprom16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t Value) {
  if (!NAL_IS_HANDLE_VALID(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  uint32_t size = 0;
  NAL_STATUS status = _NalI8254xGetEepromSize(Handle, &size);
  if (status != NAL_SUCCESS) return status;
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  // Bounds first: a write beyond the NVM touches nothing, not even EECD.
  if (Offset >= size || !hw) return NAL_EEPROM_BAD_INDEX;
  if (hw->nvm.type == e1000_nvm_invm) {
    // A part without flash has no writable NVM: its write operation stores
    // nothing, so the write cannot be reported as done.
    NalDebugPrint(kNvmMask, "Write to word 0x%04x refused: the NVM is one-time programmable\n", Offset);
    return NAL_NVM_ONE_TIME_PROGRAMMABLE;
  }
  status = CheckEepromReach(hw);
  if (status != NAL_SUCCESS) return status;
  if (_NalHandleToStructurePointer(Handle)->MacType == NAL_MAC_TYPE_I350) ClearBitBangErrors(hw);
  uint16_t word = Value;
  const int32_t ret = e1000_write_nvm(hw, static_cast<uint16_t>(Offset), 1, &word);
  // The serial EEPROM acknowledges nothing: a write it ignored (protected
  // word, power lost in the write cycle) shows only in the word read back.
  uint16_t readBack = 0;
  const int32_t readRet = e1000_read_nvm(hw, static_cast<uint16_t>(Offset), 1, &readBack);
  WaitAfterNvmSlot();
  if (ret != E1000_SUCCESS) return _NalI8254xNvmStatus(hw, ret, NAL_EEPROM_WRITE_FAILED);
  if (readRet != E1000_SUCCESS || readBack != Value) {
    NalDebugPrint(kNvmMask, "Word 0x%04x reads 0x%04x after writing 0x%04x\n", Offset, readBack, Value);
    return _NalI8254xControllerStatus(hw, NAL_EEPROM_WRITE_FAILED);
  }
  // Only a word the shadow RAM took is for the flash to hold after the next
  // update: a refused one (a read-only word whose failure the caller may go
  // past) stays as the flash has it.
  if (hw->nvm.type == e1000_nvm_flash_hw) NoteWrittenWord(_NalHandleToStructurePointer(Handle), Offset, Value);
  return NAL_SUCCESS;
}

NAL_STATUS _NalI8254xUpdateEepromChecksum(NAL_ADAPTER_HANDLE Handle) {
  if (!NAL_IS_HANDLE_VALID(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  uint32_t size = 0;
  NAL_STATUS status = _NalI8254xGetEepromSize(Handle, &size);
  if (status != NAL_SUCCESS) return status;
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw || size == 0) return NAL_EEPROM_WRITE_FAILED;
  if (hw->nvm.type == e1000_nvm_invm) {
    NalDebugPrint(kNvmMask, "Checksum update refused: the NVM is one-time programmable\n");
    return NAL_NVM_ONE_TIME_PROGRAMMABLE;
  }
  status = CheckEepromReach(hw);
  if (status != NAL_SUCCESS) return status;
  const bool flash_update =
      hw->nvm.type == e1000_nvm_flash_hw && _NalHandleToStructurePointer(Handle)->MacType >= NAL_MAC_TYPE_I210;
  const int32_t ret = e1000_update_nvm_checksum(hw);
  if (ret != E1000_SUCCESS) return _NalI8254xNvmStatus(hw, ret, NAL_EEPROM_WRITE_FAILED);
  // A controller that stopped answering (power lost during the update) reads
  // all ones through every path: its done bits, sums, shadow RAM and flash
  // would all agree, and prove nothing.
  if (ControllerGone(hw)) {
    NalDebugPrint(kNvmMask, "The controller no longer answers: the checksum update is not proven\n");
    return NAL_REGISTERS_INACCESSIBLE;
  }
  // The checksum words are written without an answer from the NVM (a serial
  // EEPROM ignores a protected word): only the sums read back prove them.
  const int32_t valid = e1000_validate_nvm_checksum(hw);
  if (valid != E1000_SUCCESS) {
    NalDebugPrint(kNvmMask, "The checksum words do not read back valid after the update\n");
    return _NalI8254xNvmStatus(hw, valid, NAL_EEPROM_WRITE_FAILED);
  }
  if (flash_update) return _NalI8254xControllerStatus(hw, VerifyFlashCommit(_NalHandleToStructurePointer(Handle), hw));
  return NAL_SUCCESS;
}

NAL_STATUS _NalI8254xVerifyEepromChecksum(NAL_ADAPTER_HANDLE Handle) {
  uint32_t size = 0;
  NAL_STATUS status = _NalI8254xGetEepromSize(Handle, &size);
  if (status != NAL_SUCCESS) return status;
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw || size == 0) return NAL_EEPROM_READ_FAILED;
  return _NalI8254xNvmStatus(hw, e1000_validate_nvm_checksum(hw), NAL_EEPROM_READ_FAILED);
}

NAL_STATUS _NalI8254xCalculateEepromChecksum(NAL_ADAPTER_HANDLE Handle, uint16_t *Checksum) {
  if (!NAL_IS_HANDLE_VALID(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  if (!Checksum) return NAL_INVALID_PARAMETER;
  uint16_t sum = 0;
  for (uint32_t i = 0; i < NVM_CHECKSUM_REG; i++) {
    uint16_t word = 0;
    // A word that cannot be read makes the checksum unknown, not a sum with
    // a hole in it.
    const NAL_STATUS status = NalReadEeprom16(Handle, i, &word);
    if (status != NAL_SUCCESS) return status;
    sum = static_cast<uint16_t>(sum + word);
  }
  *Checksum = static_cast<uint16_t>(NVM_SUM - sum);
  return NAL_SUCCESS;
}

NAL_STATUS _NalI8254xManuallyDetectEeprom(NAL_ADAPTER_HANDLE Handle) {
  if (!NAL_IS_HANDLE_VALID(Handle) || !Block(_NalHandleToStructurePointer(Handle))) return NAL_INVALID_ADAPTER_HANDLE;
  _NalI8254xDetectAndIdEeprom(_NalHandleToStructurePointer(Handle), 1);
  return NAL_SUCCESS;
}

uint8_t _NalI8254xIsEepromPresentBit(NAL_ADAPTER_HANDLE Handle) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw || _NalHandleToStructurePointer(Handle)->MacType != NAL_MAC_TYPE_82571) return 0;
  return (E1000_READ_REG(hw, E1000_EECD) & E1000_EECD_PRES) ? 1 : 0;
}

uint32_t _NalI8254xGetEepromKind(NAL_ADAPTER_HANDLE Handle) {
  if (!NAL_IS_HANDLE_VALID(Handle)) return 0;
  switch (_NalHandleToStructurePointer(Handle)->MacType) {
    case NAL_MAC_TYPE_82540:
    case NAL_MAC_TYPE_82540_2:
    case NAL_MAC_TYPE_82571_2:
    case NAL_MAC_TYPE_82574:
      return 1;
    case NAL_MAC_TYPE_82541:
    case NAL_MAC_TYPE_82541_2:
    case NAL_MAC_TYPE_82571:
    case NAL_MAC_TYPE_80003ES2LAN:
    case NAL_MAC_TYPE_82575:
    case NAL_MAC_TYPE_82576:
      return 2;
    default:
      return 0;
  }
}

NAL_STATUS _NalI8254xReadPartNumberString(NAL_ADAPTER_HANDLE Handle, char *Buffer, uint32_t *Size) {
  if (!NAL_IS_HANDLE_VALID(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  if (!Size) return NAL_INVALID_PARAMETER;
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  const NAL_MAC_TYPE type = _NalHandleToStructurePointer(Handle)->MacType;
  if (type == NAL_MAC_TYPE_I211 || (type == NAL_MAC_TYPE_I210 && hw->nvm.type == e1000_nvm_invm)) {
    // No part number is kept without a flash; the answer is always
    // terminated inside the caller's buffer.
    static constexpr char kNone[] = "N/A";
    if (Buffer && *Size > 0) {
      uint32_t n = 0;
      for (; n < *Size - 1 && kNone[n] != '\0'; n++) Buffer[n] = kNone[n];
      Buffer[n] = '\0';
    }
    return NAL_SUCCESS;
  }
  const int32_t ret = e1000_read_pba_string(hw, reinterpret_cast<uint8_t *>(Buffer), *Size);
  if (ret == E1000_SUCCESS) return NAL_SUCCESS;
  if (ret == E1000_ERR_NO_SPACE_LEGACY) {
    *Size = 11;
    return NAL_NOT_ENOUGH_SPACE;
  }
  return NAL_EEPROM_READ_FAILED;
}

void _NalI8254xUpdateEecdForEepromType(NAL_ADAPTER_STRUCTURE *Adapter) {
  const NAL_MAC_TYPE type = Adapter->MacType;
  // From the 82580 on, bits 15-17 are bit-banging error flags instead; the
  // hardware clears them only by its own clear bits (bit 18 on the I350, a
  // set bit 15 on the 82580, which is written here only while it reads
  // clear), so these writes leave the flags as they are.
  if (!((type >= NAL_MAC_TYPE_82571_2 && type <= NAL_MAC_TYPE_80003ES2LAN) || type >= NAL_MAC_TYPE_82575)) return;
  NalDebugPrint(kEecdTypeMask, "Updating the EECD register for EEPROM type\n");
  e1000_hw *hw = &Block(Adapter)->Hw;
  const uint32_t eecd = E1000_READ_REG(hw, E1000_EECD);
  const uint32_t width = eecd & (kEecdAddressSize8 | kEecdAddressSize16);
  if (width == kEecdAddressSize8 && hw->nvm.address_bits != 8)
    E1000_WRITE_REG(hw, E1000_EECD, (eecd & ~kEecdAddressSize8) | kEecdAddressSize16);
  else if (width == kEecdAddressSize16 && hw->nvm.address_bits != 16)
    E1000_WRITE_REG(hw, E1000_EECD, (eecd & ~kEecdAddressSize16) | kEecdAddressSize8);
}

void _NalI8254xSetEepromType(NAL_ADAPTER_STRUCTURE *Adapter, uint32_t Kind, uint16_t AddressBits) {
  e1000_hw *hw = &Block(Adapter)->Hw;
  NAL_I8254X_NVM_STATE *state = &Block(Adapter)->Nvm;
  if (Kind == NAL_EEPROM_TYPE_MICROWIRE) {
    NalDebugPrint(kNvmMask, "Setting Microwire %d bit address EEPROM\n", AddressBits);
    hw->nvm.type = e1000_nvm_eeprom_microwire;
    hw->nvm.opcode_bits = kMicrowireOpcodeBits;
    hw->nvm.delay_usec = kMicrowireDelayUs;
    hw->nvm.address_bits = AddressBits;
    hw->nvm.word_size = AddressBits == 6 ? kMicrowire6BitWords : kSmallWords;
    Adapter->EepromInfo.Type = NAL_EEPROM_TYPE_MICROWIRE;
  } else {
    NalDebugPrint(kNvmMask, "Setting SPI %d bit address EEPROM\n", AddressBits);
    hw->nvm.delay_usec = kSpiDelayUs;
    hw->nvm.type = e1000_nvm_eeprom_spi;
    hw->nvm.address_bits = AddressBits;
    Adapter->EepromInfo.Type = NAL_EEPROM_TYPE_SPI;
    _NalI8254xUpdateEecdForEepromType(Adapter);
    if (AddressBits == 16) {
      hw->nvm.page_size = kPage16BitAddress;
      hw->nvm.opcode_bits = kSpiOpcodeBits;
      hw->nvm.word_size = kSpi16BitWords;
    } else {
      hw->nvm.address_bits = 8;
      hw->nvm.page_size = kPage8BitAddress;
      hw->nvm.word_size = kSmallWords;
    }
  }
  Adapter->EepromInfo.Size = hw->nvm.word_size;
  state->AddressBits = hw->nvm.address_bits;
  state->PageSize = hw->nvm.page_size;
}

void _NalI8254xGetSpiEepromSize(NAL_ADAPTER_STRUCTURE *Adapter) {
  e1000_hw *hw = &Block(Adapter)->Hw;
  const NAL_MAC_TYPE type = Adapter->MacType;
  uint16_t word = 0;
  const bool read = e1000_read_nvm(hw, kWordSizeWord, 1, &word) == E1000_SUCCESS;
  const bool signature = ((word >> 14) & 3) == 1 && (word & 0xF) != 0;
  const bool named = read && ((type == NAL_MAC_TYPE_82571 && signature) ||
                              ((type == NAL_MAC_TYPE_80003ES2LAN || type == NAL_MAC_TYPE_82575 ||
                                type == NAL_MAC_TYPE_82576 || type >= NAL_MAC_TYPE_82580) &&
                               signature && (word & 0x10)));
  if (named) {
    const uint32_t field = (word >> 10) & 0xF;
    const uint32_t words = field + 6 >= 15 ? kMaxEepromWords : 1u << (field + 6);
    hw->nvm.word_size = static_cast<uint16_t>(words);
    NalDebugPrint(kEmulatedMask, "HEPSize different than 0000, took the EEPROM size from word 0x12\n");
  } else {
    // The probe that would find the size writes test words at the end of the
    // part; the size the device reports stays instead.
    NalDebugPrint(kDetectMask, "EEPROM size not named in word 0x12; keeping %d words\n", (int)hw->nvm.word_size);
  }
  Adapter->EepromInfo.Size = hw->nvm.word_size > kMaxEepromWords ? kMaxEepromWords : hw->nvm.word_size;
}
