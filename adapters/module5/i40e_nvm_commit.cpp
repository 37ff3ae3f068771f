// The words sent to the shadow RAM since the last commit, and the check that
// a commit brought them to the flash: the firmware acknowledges a commit it
// could not carry out (the controller lost its power under it) exactly as one
// it carried out, so only the flash read back tells.
#include <string.h>

#include "adapters/module5/i40e_i.h"
#include "adapters/module5/i40e_nvm.h"
#include "adapters/module5/i40e_osdep.h"
#include "src/efi2/nalos.h"
#include "src/flash/nalflash.h"
#include "src/nalshadowram.h"

namespace {

constexpr uint32_t kRecordWords = 0x8000;  // the largest shadow RAM the record covers
constexpr uint16_t kPageBytes = I40E_SR_SECTOR_WORDS * 2;

uint16_t LittleEndian(const uint8_t *bytes) { return (uint16_t)(bytes[0] | (bytes[1] << 8)); }

}  // namespace

i40e_status i40e_reserve_sr_record(i40e_hw *hw) {
  if (!hw->sr_written_map) {
    hw->sr_written_map = (uint8_t *)NAL_ALLOC(kRecordWords / 8);
    hw->sr_written_values = (uint16_t *)NAL_ALLOC(kRecordWords * sizeof(uint16_t));
    hw->sr_confirm_page = (uint8_t *)NAL_ALLOC(kPageBytes);
    if (!hw->sr_written_map || !hw->sr_written_values || !hw->sr_confirm_page) {
      i40e_forget_sr_written(hw);
      return I40E_ERR_NO_MEMORY;
    }
    memset(hw->sr_written_map, 0, kRecordWords / 8);
  }
  return I40E_SUCCESS;
}

i40e_status i40e_note_sr_written(i40e_hw *hw, uint32_t offset, uint16_t count, const uint16_t *data) {
  if (!data || offset + count > kRecordWords) return I40E_ERR_PARAM;
  i40e_status status = i40e_reserve_sr_record(hw);
  if (status) return status;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t w = offset + i;
    hw->sr_written_map[w / 8] |= (uint8_t)(1u << (w % 8));
    hw->sr_written_values[w] = data[i];
  }
  return I40E_SUCCESS;
}

void i40e_forget_sr_written(i40e_hw *hw) {
  if (hw->sr_written_map) NAL_FREE(hw->sr_written_map);
  if (hw->sr_written_values) NAL_FREE(hw->sr_written_values);
  if (hw->sr_confirm_page) NAL_FREE(hw->sr_confirm_page);
  hw->sr_written_map = nullptr;
  hw->sr_written_values = nullptr;
  hw->sr_confirm_page = nullptr;
}

bool i40e_sr_was_written(const i40e_hw *hw, uint32_t offset, uint16_t *value) {
  if (!hw->sr_written_map || offset >= kRecordWords) return false;
  if (!((hw->sr_written_map[offset / 8] >> (offset % 8)) & 1)) return false;
  if (value) *value = hw->sr_written_values[offset];
  return true;
}

namespace {

// The status of a firmware read of the flash that failed: a command that never
// completed and a queue in critical error are named as such, not as the flash.
NAL_STATUS ReadFailure(i40e_status sc) {
  if (sc == I40E_ERR_ADMIN_QUEUE_TIMEOUT) return NAL_AQ_COMMAND_TIMEOUT;
  if (sc == I40E_ERR_ADMIN_QUEUE_CRITICAL_ERROR) return NAL_AQ_CRITICAL_ERROR;
  return NAL_FLASH_READ_FAILED;
}

// The offset of the committed bank, the one the controller loads, from both
// banks' control words read through the firmware's NVM read.
NAL_STATUS CommittedBank(i40e_hw *hw, uint32_t *bank) {
  uint8_t control[2][2];
  i40e_status sc = i40e_aq_read_nvm(hw, 0, 0, 2, control[0], false, nullptr);
  if (sc == I40E_SUCCESS) sc = i40e_aq_read_nvm(hw, 0, NAL_SHADOW_RAM_BANK1, 2, control[1], false, nullptr);
  if (sc) {
    NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Failed to read the committed bank control words\n");
    return ReadFailure(sc);
  }
  return _NalChooseShadowRamBank(LittleEndian(control[0]), LittleEndian(control[1]), nullptr, nullptr, nullptr, bank);
}

// `Words` words of the committed bank from word `First` on, inside one
// sector, as the flash holds them (low byte first) into `Bytes`.
NAL_STATUS ReadCommittedPiece(i40e_hw *hw, uint32_t Bank, uint32_t First, uint32_t Words, uint8_t *Bytes) {
  i40e_status sc = i40e_aq_read_nvm(hw, 0, Bank + First * 2, (uint16_t)(Words * 2), Bytes, true, nullptr);
  if (sc) {
    NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Failed to read the committed bank at 0x%x\n", Bank + First * 2);
    return ReadFailure(sc);
  }
  return NAL_SUCCESS;
}

}  // namespace

// Reads the committed bank through the firmware's NVM read and compares every
// word sent since the last commit; the caller holds NVM ownership. The
// record is forgotten either way: the next commit proves only its own words.
// A read that fails names its own cause; nothing is written here, whatever
// the outcome: what the flash holds is for the caller to judge.
NAL_STATUS _NalI40eConfirmCommit(NAL_ADAPTER_HANDLE Handle) {
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (!hw->sr_written_map) return NAL_SUCCESS;
  uint32_t bank = 0;
  NAL_STATUS status = CommittedBank(hw, &bank);
  uint8_t *page = hw->sr_confirm_page;
  for (uint32_t first = 0; status == NAL_SUCCESS && first < kRecordWords; first += I40E_SR_SECTOR_WORDS) {
    bool dirty = false;
    for (uint32_t w = first; !dirty && w < first + I40E_SR_SECTOR_WORDS; w += 8) dirty = hw->sr_written_map[w / 8];
    if (!dirty) continue;
    status = ReadCommittedPiece(hw, bank, first, I40E_SR_SECTOR_WORDS, page);
    for (uint32_t i = 0; status == NAL_SUCCESS && i < I40E_SR_SECTOR_WORDS; ++i) {
      uint16_t meant = 0;
      if (!i40e_sr_was_written(hw, first + i, &meant)) continue;
      uint16_t flash = LittleEndian(page + 2 * i);
      if (flash != meant) {
        NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Committed NVM word 0x%x holds 0x%04x, not 0x%04x\n", first + i, flash,
                      meant);
        status = NAL_FLASH_WRITE_FAILED;
      }
    }
  }
  i40e_forget_sr_written(hw);
  return status;
}

// The committed copy through the same read as the proof above, under read
// ownership: the words the controller loads at its next power-on, never the
// shadow RAM's.
static NAL_STATUS ReadCommittedBuffer(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Count, uint16_t *Buffer) {
  NalDebugPrint(NAL_DEBUG_ENTRY | NAL_DEBUG_NVM, "Entering %s.\n", "_NalI40eReadCommittedShadowRamBuffer16");
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (!Buffer || !_NalI40eIsNvmWordWindow(Handle, Offset, Count)) return NAL_INVALID_PARAMETER;
  NAL_STATUS status = NalAcquireFlashOwnership(Handle, NAL_FLASH_OWNERSHIP_READ);
  if (status) return status;
  uint32_t bank = 0;
  status = CommittedBank(hw, &bank);
  for (uint32_t done = 0; status == NAL_SUCCESS && done < Count;) {
    const uint32_t first = Offset + done;
    const uint32_t room = I40E_SR_SECTOR_WORDS - first % I40E_SR_SECTOR_WORDS;
    const uint32_t words = Count - done < room ? Count - done : room;
    // The bytes land in the caller's words and are put in host order there.
    uint8_t *bytes = (uint8_t *)(Buffer + done);
    status = ReadCommittedPiece(hw, bank, first, words, bytes);
    for (uint32_t i = 0; status == NAL_SUCCESS && i < words; ++i) Buffer[done + i] = LittleEndian(bytes + 2 * i);
    done += words;
  }
  NalReleaseFlashOwnership(Handle);
  return status;
}

NAL_STATUS _NalI40eReadCommittedShadowRamBuffer16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Count,
                                                  uint16_t *Buffer) {
  return _NalI40eNameNvmFailure(Handle, ReadCommittedBuffer(Handle, Offset, Count, Buffer));
}
