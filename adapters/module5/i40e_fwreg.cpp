/*
 * Builds admin-queue commands that carry a register address and value, and puts a read and a write
 * helper on top of them that fall back to direct register access. The helpers try the firmware
 * first where it serves the commands, repeat while it answers "try again", and otherwise touch the
 * register themselves, so their callers see no error. The RSS control update uses both helpers for
 * a read-modify-write after it has checked its settings.
 */
#include "adapters/module5/i40e_fwreg.h"

#include "adapters/module5/i40e_adminq.h"
#include "adapters/module5/i40e_osdep.h"

namespace {

constexpr uint16_t kOpRxCtlRead = 0x0206;
constexpr uint16_t kOpRxCtlWrite = 0x0207;
constexpr uint16_t kOpDebugWrite = 0xFF04;
// Each "try again" answer is followed by a 1 ms delay, so a busy firmware costs about 6 ms before
// the direct access.
constexpr uint32_t kFwTries = 6;
constexpr uint32_t kRssCtl = 0x1C0AC0;
constexpr uint32_t kRssCtlKeep = 0xFFFE0000u;  // bits 31-17
constexpr uint32_t kHashLimitReg = 0xC20D0;

// The firmware serves these commands from API 1.5 on, and not on the X722.
bool UseFirmware(const i40e_hw *hw) {
  if (hw->mac_type == I40E_MAC_X722) return false;
  return i40e_aq_api_at_least(hw, 1, 5);
}

}  // namespace

// The 64-bit value is split with its high half at byte 24 and its low half at byte 28 of the
// descriptor.
i40e_status i40e_aq_debug_write_register(i40e_hw *hw, uint32_t reg, uint64_t value, i40e_asq_cmd_details *cd) {
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, kOpDebugWrite);
  ice_desc_set_u32(&desc, 20, reg);
  ice_desc_set_u32(&desc, 24, (uint32_t)(value >> 32));
  ice_desc_set_u32(&desc, 28, (uint32_t)value);
  return i40e_aq_send_with_recovery(hw, &desc, nullptr, 0, cd);
}

// The answer comes back in the same descriptor, at byte 28; *value is left alone when the command
// fails.
i40e_status i40e_aq_cmd_0206(i40e_hw *hw, uint32_t reg, uint32_t *value, i40e_asq_cmd_details *cd) {
  if (!value) return I40E_ERR_PARAM;
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, kOpRxCtlRead);
  ice_desc_set_u32(&desc, 20, reg);
  i40e_status status = i40e_aq_send_with_recovery(hw, &desc, nullptr, 0, cd);
  if (status == I40E_SUCCESS) *value = ice_desc_u32(&desc, 28);
  return status;
}

i40e_status i40e_aq_cmd_0207(i40e_hw *hw, uint32_t reg, uint32_t value, i40e_asq_cmd_details *cd) {
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, kOpRxCtlWrite);
  ice_desc_set_u32(&desc, 20, reg);
  ice_desc_set_u32(&desc, 28, value);
  return i40e_aq_send_with_recovery(hw, &desc, nullptr, 0, cd);
}

uint32_t i40e_read_reg_via_fw(i40e_hw *hw, uint32_t reg) {
  if (UseFirmware(hw)) {
    uint32_t value = 0;
    i40e_status status = I40E_SUCCESS;
    for (uint32_t i = 0; i < kFwTries; ++i) {
      status = i40e_aq_cmd_0206(hw, reg, &value, nullptr);
      if (status == I40E_SUCCESS) return value;
      // Only a "try again" answer is worth repeating; another error ends the loop and leads to the
      // direct read.
      if (hw->aq.asq_last_status != I40E_AQ_RC_EAGAIN) break;
      i40e_msec_delay(hw, 1);
    }
  }
  return rd32(hw, reg);
}

void i40e_write_reg_via_fw(i40e_hw *hw, uint32_t reg, uint32_t value) {
  if (UseFirmware(hw)) {
    for (uint32_t i = 0; i < kFwTries; ++i) {
      if (i40e_aq_cmd_0207(hw, reg, value, nullptr) == I40E_SUCCESS) return;
      if (hw->aq.asq_last_status != I40E_AQ_RC_EAGAIN) break;
      i40e_msec_delay(hw, 1);
    }
  }
  wr32(hw, reg, value);
}

i40e_status i40e_write_reg_1c0ac0(i40e_hw *hw, const i40e_rss_ctl_settings *settings) {
  if (!settings || settings->hash_size > 5 || settings->lut_size > 3 || settings->first > 10 || settings->second > 9)
    return I40E_ERR_PARAM;
  // With lut_size 1 and hash_size 2 this is 1024 + 4096 = 5120, which must fit the limit in the
  // low 16 bits of the register. A refusal here leaves the RSS control register unwritten.
  const uint32_t needed = (512u << settings->lut_size) + (1024u << settings->hash_size);
  if ((rd32(hw, kHashLimitReg) & 0xFFFF) < needed) return I40E_ERR_INVALID_SIZE;
  uint32_t value = i40e_read_reg_via_fw(hw, kRssCtl) & kRssCtlKeep;
  // The range checks keep each value inside its own bits. For hash_size 2, lut_size 1, first 4 and
  // second 3 the result is 2 + 8 + 128 + 3072 = 0xC8A, under the kept upper bits.
  value |= settings->hash_size | (settings->lut_size << 3) | (settings->first << 5) | (settings->second << 10);
  i40e_write_reg_via_fw(hw, kRssCtl, value);
  return I40E_SUCCESS;
}
