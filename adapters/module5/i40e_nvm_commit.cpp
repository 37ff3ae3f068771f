// The words sent to the shadow RAM since the last commit, and the check that
// a commit brought them to the flash: the firmware acknowledges a commit it
// could not carry out (the controller lost its power under it) exactly as one
// it carried out, so only the flash read back tells.
#include <string.h>

#include "adapters/module5/i40e_i.h"
#include "adapters/module5/i40e_nvm.h"
#include "adapters/module5/i40e_osdep.h"
#include "src/efi2/nalos.h"
#include "src/nalflash.h"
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

// Reads the committed bank through the firmware's NVM read and compares every
// word sent since the last commit; the caller holds NVM ownership. The
// record is forgotten either way: the next commit proves only its own words.
NAL_STATUS _NalI40eConfirmCommit(NAL_ADAPTER_HANDLE Handle) {
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (!hw->sr_written_map) return NAL_SUCCESS;
  NAL_STATUS status = NAL_SUCCESS;
  uint8_t control[2][2];
  if (i40e_aq_read_nvm(hw, 0, 0, 2, control[0], false, nullptr) ||
      i40e_aq_read_nvm(hw, 0, NAL_SHADOW_RAM_BANK1, 2, control[1], false, nullptr)) {
    NalDebugPrint(0x80000, "ERROR: Failed to read the committed bank control words\n");
    status = NAL_FLASH_READ_FAILED;
  }
  uint32_t bank = 0;
  if (status == NAL_SUCCESS) {
    bool first = _NalIsShadowRamBankValid(LittleEndian(control[0])), second = _NalIsShadowRamBankValid(LittleEndian(control[1]));
    if (first == second) {
      NalDebugPrint(0x80000, "ERROR: both banks marked %s\n", first ? "valid" : "not valid");
      status = NAL_FLASH_WRITE_FAILED;
    }
    bank = first ? 0 : NAL_SHADOW_RAM_BANK1;
  }
  uint8_t *page = hw->sr_confirm_page;
  for (uint32_t first = 0; status == NAL_SUCCESS && first < kRecordWords; first += I40E_SR_SECTOR_WORDS) {
    bool dirty = false;
    for (uint32_t w = first; !dirty && w < first + I40E_SR_SECTOR_WORDS; w += 8) dirty = hw->sr_written_map[w / 8];
    if (!dirty) continue;
    if (i40e_aq_read_nvm(hw, 0, bank + first * 2, kPageBytes, page, true, nullptr)) {
      NalDebugPrint(0x80000, "ERROR: Failed to read the committed bank at 0x%x\n", bank + first * 2);
      status = NAL_FLASH_READ_FAILED;
      break;
    }
    for (uint32_t i = 0; i < I40E_SR_SECTOR_WORDS; ++i) {
      uint16_t meant = 0;
      if (!i40e_sr_was_written(hw, first + i, &meant)) continue;
      uint16_t flash = LittleEndian(page + 2 * i);
      if (flash != meant) {
        NalDebugPrint(0x80000, "ERROR: Committed NVM word 0x%x holds 0x%04x, not 0x%04x\n", first + i, flash,
                      meant);
        status = NAL_FLASH_WRITE_FAILED;
        break;
      }
    }
  }
  i40e_forget_sr_written(hw);
  return status;
}
