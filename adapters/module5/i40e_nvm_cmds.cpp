// The firmware's NVM commands beyond read and update: erase, rearrange, the
// configuration storage, progress, write activate and command 0x0720.
#include "adapters/module5/i40e_adminq.h"
#include "adapters/module5/i40e_nvm.h"
#include "adapters/module5/i40e_osdep.h"

namespace {

constexpr uint32_t kMaxNvmOffset = 0xFFFFFF;
constexpr uint8_t kRearrangeMask = 0x60;
constexpr uint8_t kCfgFullFieldId = 0x02;  // command flag: the field ID's upper half counts
constexpr uint16_t kNoRetval3 = 3;

// Sets the descriptor flags that go with a data buffer. RD is added only when the firmware takes
// its input from the buffer, as in a configuration write; a configuration read leaves it clear. A
// size equal to ICE_AQ_LG_BUF still counts as small, only a greater one sets LB.
void AddBufferFlags(ice_aq_desc *desc, uint16_t size, bool firmware_reads) {
  desc->flags |= ICE_AQ_FLAG_BUF;
  if (firmware_reads) desc->flags |= ICE_AQ_FLAG_RD;
  if (size > ICE_AQ_LG_BUF) desc->flags |= ICE_AQ_FLAG_LB;
}

}  // namespace

i40e_status i40e_aq_erase_nvm(i40e_hw *hw, uint8_t module, uint32_t offset, uint16_t length, bool last,
                              i40e_asq_cmd_details *cd) {
  // Offset 0xFFFFFF is the last one accepted; 0x1000000 is refused before a descriptor is built.
  if (offset > kMaxNvmOffset) return I40E_ERR_PARAM;
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, i40e_aqc_opc_nvm_erase);
  i40e_fill_nvm_params(&desc, module, offset, length, last);
  return i40e_aq_send_with_recovery(hw, &desc, nullptr, 0, cd);
}

i40e_status i40e_aq_rearrange_nvm(i40e_hw *hw, uint8_t flags, i40e_asq_cmd_details *cd) {
  // Bits outside the mask are dropped silently: 0x65 is sent as 0x60, while 0x1F leaves nothing
  // and is refused.
  flags &= kRearrangeMask;
  if (!flags) return I40E_ERR_PARAM;
  ice_aq_desc desc;
  // Rearranging has no opcode of its own here: it goes out as an update without buffer, offset or
  // length, and the flags in byte 16 set it apart.
  ice_fill_default_direct_desc(&desc, i40e_aqc_opc_nvm_update);
  ice_desc_set_u8(&desc, 16, flags);
  return i40e_aq_send_with_recovery(hw, &desc, nullptr, 0, cd);
}

i40e_status i40e_aq_read_nvm_cfg(i40e_hw *hw, uint8_t cmd_flags, uint32_t field_id, void *data, uint16_t size,
                                 uint16_t *element_count, i40e_asq_cmd_details *cd) {
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, i40e_aqc_opc_nvm_config_read);
  AddBufferFlags(&desc, size, false);
  ice_desc_set_u8(&desc, 16, cmd_flags);
  // Without the full-ID flag the upper half is cleared, so 0x12345 is sent as 0x2345.
  ice_desc_set_u32(&desc, 20, (cmd_flags & kCfgFullFieldId) ? field_id : (field_id & 0xFFFF));
  i40e_status status = i40e_aq_send_with_recovery(hw, &desc, data, size, cd);
  // The count comes from the descriptor as the send left it, so it is taken only after success; a
  // caller that doesn't need it may pass null.
  if (status == I40E_SUCCESS && element_count) *element_count = ice_desc_u16(&desc, 18);
  return status;
}

i40e_status i40e_aq_write_nvm_cfg(i40e_hw *hw, uint8_t cmd_flags, void *data, uint16_t size, uint16_t element_count,
                                  i40e_asq_cmd_details *cd) {
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, i40e_aqc_opc_nvm_config_write);
  AddBufferFlags(&desc, size, true);
  ice_desc_set_u8(&desc, 16, cmd_flags);
  // Same descriptor offset from which the configuration read takes its count, here filled in by
  // the caller.
  ice_desc_set_u16(&desc, 18, element_count);
  return i40e_aq_send_with_recovery(hw, &desc, data, size, cd);
}

i40e_status i40e_aq_nvm_progress(i40e_hw *hw, uint8_t *progress, i40e_asq_cmd_details *cd) {
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, i40e_aqc_opc_nvm_update_in_process);
  i40e_status status = i40e_aq_send_with_recovery(hw, &desc, nullptr, 0, cd);
  // On failure the caller's value stays as it was.
  if (status == I40E_SUCCESS && progress) *progress = ice_desc_u8(&desc, 16);
  return status;
}

i40e_status i40e_aq_write_activate(i40e_hw *hw, uint8_t a, uint8_t b, uint32_t value, i40e_asq_cmd_details *cd) {
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, i40e_aqc_opc_nvm_write_activate);
  ice_desc_set_u8(&desc, 16, a);
  ice_desc_set_u8(&desc, 17, b);
  ice_desc_set_u32(&desc, 20, value);
  return i40e_aq_send_with_recovery(hw, &desc, nullptr, 0, cd);
}

i40e_status i40e_aq_nvm_cmd_0720(i40e_hw *hw, i40e_asq_cmd_details *cd) {
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, i40e_aqc_opc_nvm_cmd_0720);
  i40e_status status = i40e_aq_send_with_recovery(hw, &desc, nullptr, 0, cd);
  // The last queue status belongs to the most recent command, so it must be looked at before
  // another one is sent. Only status 3 is translated; other failures pass through unchanged.
  if (status && hw->aq.asq_last_status == kNoRetval3) return I40E_ERR_NOT_IMPLEMENTED;
  return status;
}
