/*
 * Each function here fills a direct admin-queue descriptor, sends it through
 * i40e_aq_send_with_recovery and returns the status of that send. The pair commands carry
 * addresses and values inside the descriptor, from byte 16 on, and the read takes its answers from
 * that same descriptor after the send. The block commands share one helper, which puts only
 * address and count there and moves the data through the caller's buffer.
 */
#include "adapters/module5/i40e_altram.h"

#include "adapters/module5/i40e_adminq.h"
#include "adapters/module5/i40e_osdep.h"

namespace {

constexpr uint16_t kOpWrite = 0x0900;
constexpr uint16_t kOpWriteBlock = 0x0901;
constexpr uint16_t kOpRead = 0x0902;
constexpr uint16_t kOpReadBlock = 0x0903;
constexpr uint16_t kOpDone = 0x0904;
constexpr uint32_t kLargeEntries = 128;

i40e_status Block(i40e_hw *hw, uint16_t opcode, uint32_t addr, uint32_t count, void *buffer, i40e_asq_cmd_details *cd) {
  // The byte length must fit the 16-bit size argument: 16383 dwords give 65532 bytes, while 16384
  // would give 65536 and be cut to 0.
  if (!buffer || count == 0 || count > 0xFFFF / 4) return I40E_ERR_PARAM;
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, opcode);
  desc.flags |= ICE_AQ_FLAG_BUF;
  // RD tells the device to fetch the buffer from host memory, so only the write sets it; on a read
  // the device fills the buffer.
  if (opcode == kOpWriteBlock) desc.flags |= ICE_AQ_FLAG_RD;
  // Counts are in dwords, so 128 is 512 bytes; anything longer must be flagged as a large buffer.
  if (count > kLargeEntries) desc.flags |= ICE_AQ_FLAG_LB;
  ice_desc_set_u32(&desc, 16, addr);
  ice_desc_set_u32(&desc, 20, count);
  return i40e_aq_send_with_recovery(hw, &desc, buffer, (uint16_t)(count * 4), cd);
}

}  // namespace

i40e_status i40e_aq_cmd_0900(i40e_hw *hw, uint32_t addr0, uint32_t value0, uint32_t addr1, uint32_t value1,
                             i40e_asq_cmd_details *cd) {
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, kOpWrite);
  ice_desc_set_u32(&desc, 16, addr0);
  ice_desc_set_u32(&desc, 20, value0);
  ice_desc_set_u32(&desc, 24, addr1);
  ice_desc_set_u32(&desc, 28, value1);
  return i40e_aq_send_with_recovery(hw, &desc, nullptr, 0, cd);
}

i40e_status i40e_aq_cmd_0901(i40e_hw *hw, uint32_t addr, uint32_t count, void *buffer, i40e_asq_cmd_details *cd) {
  return Block(hw, kOpWriteBlock, addr, count, buffer, cd);
}

i40e_status i40e_aq_cmd_0902(i40e_hw *hw, uint32_t addr0, uint32_t *value0, uint32_t addr1, uint32_t *value1,
                             i40e_asq_cmd_details *cd) {
  // The first result is mandatory and the second optional, yet addr1 is sent even when value1 is
  // null.
  if (!value0) return I40E_ERR_PARAM;
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, kOpRead);
  ice_desc_set_u32(&desc, 16, addr0);
  ice_desc_set_u32(&desc, 24, addr1);
  i40e_status status = i40e_aq_send_with_recovery(hw, &desc, nullptr, 0, cd);
  // On failure both outputs keep their old contents.
  if (status == I40E_SUCCESS) {
    *value0 = ice_desc_u32(&desc, 20);
    if (value1) *value1 = ice_desc_u32(&desc, 28);
  }
  return status;
}

i40e_status i40e_aq_cmd_0903(i40e_hw *hw, uint32_t addr, uint32_t count, void *buffer, i40e_asq_cmd_details *cd) {
  return Block(hw, kOpReadBlock, addr, count, buffer, cd);
}

i40e_status i40e_aq_cmd_0904(i40e_hw *hw, uint8_t flags, bool *reset_needed, i40e_asq_cmd_details *cd) {
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, kOpDone);
  ice_desc_set_u8(&desc, 16, flags);
  i40e_status status = i40e_aq_send_with_recovery(hw, &desc, nullptr, 0, cd);
  // The answer reuses the byte that carried the request flags, so it is read only after success: 3
  // gives true, 1 gives false. After a failure the caller's flag is left as it was.
  if (status == I40E_SUCCESS && reset_needed) *reset_needed = (ice_desc_u8(&desc, 16) & 2) != 0;
  return status;
}
