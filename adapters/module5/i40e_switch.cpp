/*
 * Builds admin-queue descriptors for the switch, VSI, filter and element commands and sends them
 * through i40e_aq_send_with_recovery, whose status goes back to the caller. Parameters are placed
 * by byte offset from 16 on, and answers are read from the same descriptor after the send, over
 * the request's own fields. Commands that share a layout go through one helper in the unnamed
 * namespace, with the opcode and flags telling them apart. ICE_AQ_FLAG_RD is added where the
 * buffer carries data to the firmware and left out where the firmware fills it. No state is kept
 * between calls.
 */
#include "adapters/module5/i40e_switch.h"

#include <string.h>

#include "adapters/module5/i40e_adminq.h"
#include "adapters/module5/i40e_osdep.h"

namespace {

constexpr uint16_t kOpGetSwitchConfig = 0x0200;
constexpr uint16_t kOpSetSwitchConfig = 0x0203;
constexpr uint16_t kOpAddVsi = 0x0210;
constexpr uint16_t kOpUpdateVsi = 0x0211;
constexpr uint16_t kOpGetVsi = 0x0212;
constexpr uint16_t kOpAddVeb = 0x0230;
constexpr uint16_t kOpGetVeb = 0x0232;
constexpr uint16_t kOpDeleteElement = 0x0243;
constexpr uint16_t kOpAddMacVlan = 0x0250;
constexpr uint16_t kOpRemoveMacVlan = 0x0251;
constexpr uint16_t kOpSetPromiscuous = 0x0254;
constexpr uint16_t kOpAddCloudFilters = 0x025C;
constexpr uint16_t kOpRemoveCloudFilters = 0x025D;
// Set in the SEID field of the MAC/VLAN and 0x0B02-0x0B05 commands to mark the SEID as present;
// the other commands send the bare number.
constexpr uint16_t kSeidValid = 0x8000;
constexpr uint16_t kMulticastEntry = 0x10;

// Gives only the flags that depend on the buffer's presence and size. The direction is left to the
// caller, which adds ICE_AQ_FLAG_RD when the firmware has to read the buffer.
uint16_t BufferFlags(uint16_t size) {
  return (uint16_t)(ICE_AQ_FLAG_BUF | (size > ICE_AQ_LG_BUF ? ICE_AQ_FLAG_LB : 0));
}

// Clears the whole answer first, so counts that a command does not report read as 0 and not as
// leftovers. The counts argument must not exceed 3, the size of the array; they come from bytes
// 18, 20 and 22. A null answer means the caller does not want one.
void TakeAnswer(const ice_aq_desc &desc, i40e_switch_answer *answer, unsigned counts) {
  if (!answer) return;
  memset(answer, 0, sizeof(*answer));
  answer->seid = ice_desc_u16(&desc, 16);
  for (unsigned i = 0; i < counts; ++i) answer->counts[i] = ice_desc_u16(&desc, 18 + 2 * i);
}

// The context must hold I40E_VSI_CONTEXT_SIZE bytes: an update sends them, a get overwrites them.
// On failure the answer is left as the caller had it, so it may be read only after I40E_SUCCESS.
i40e_status VsiContext(i40e_hw *hw, uint16_t opcode, uint16_t flags, uint16_t seid, void *context,
                       i40e_switch_answer *answer, unsigned counts, i40e_asq_cmd_details *cd) {
  if (!context) return I40E_ERR_PARAM;
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, opcode);
  desc.flags |= flags;
  ice_desc_set_u16(&desc, 16, seid);
  i40e_status status = i40e_aq_send_with_recovery(hw, &desc, context, I40E_VSI_CONTEXT_SIZE, cd);
  if (status == I40E_SUCCESS) TakeAnswer(desc, answer, counts);
  return status;
}

i40e_status MacVlan(i40e_hw *hw, uint16_t opcode, uint16_t seid, void *entries, uint16_t count, bool mark,
                    i40e_asq_cmd_details *cd) {
  if (!count || !entries || !seid) return I40E_ERR_PARAM;
  const uint32_t size = (uint32_t)count * I40E_MACVLAN_ENTRY_SIZE;
  // The descriptor's buffer length is 16 bits wide, so at most 4095 entries fit (4095 * 16 =
  // 65520); 4096 would come to 65536 and wrap to 0 in the casts below.
  if (size > 0xFFFF) return I40E_ERR_PARAM;
  uint8_t *e = (uint8_t *)entries;
  // Marking happens in the caller's own array, which therefore keeps the added flag after the
  // call. Marking the same entries again changes nothing.
  if (mark)
    for (uint16_t i = 0; i < count; ++i, e += I40E_MACVLAN_ENTRY_SIZE)
      if (e[0] & 1) {
        // Bit 0 of the first address byte is the Ethernet group bit, so broadcast addresses are
        // marked as well. The flags are little-endian at bytes 8-9: an address starting with 01
        // and flags 0x0001 is sent with 0x0011.
        uint16_t flags = (uint16_t)(e[8] | (e[9] << 8)) | kMulticastEntry;
        e[8] = (uint8_t)flags;
        e[9] = (uint8_t)(flags >> 8);
      }
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, opcode);
  desc.flags |= (uint16_t)(BufferFlags((uint16_t)size) | ICE_AQ_FLAG_RD);
  ice_desc_set_u16(&desc, 16, count);
  // For example, SEID 0x0186 is sent as 0x8186.
  ice_desc_set_u16(&desc, 18, (uint16_t)(seid | kSeidValid));
  ice_desc_set_u32(&desc, 20, 0);
  return i40e_aq_send_with_recovery(hw, &desc, entries, (uint16_t)size, cd);
}

// valid selects the bits the firmware is to change and flags gives their new values. A bit set in
// valid but clear in flags is switched off; bits outside valid stay as they are, which lets each
// caller handle its own mode alone.
i40e_status Promiscuous(i40e_hw *hw, uint16_t seid, uint16_t flags, uint16_t valid, i40e_asq_cmd_details *cd) {
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, kOpSetPromiscuous);
  ice_desc_set_u16(&desc, 16, flags);
  ice_desc_set_u16(&desc, 18, valid);
  ice_desc_set_u16(&desc, 20, seid);
  return i40e_aq_send_with_recovery(hw, &desc, nullptr, 0, cd);
}

i40e_status CloudFilters(i40e_hw *hw, uint16_t opcode, uint16_t seid, void *filters, uint8_t count,
                         i40e_asq_cmd_details *cd) {
  if (!count || !filters) return I40E_ERR_PARAM;
  // Cannot overflow: the largest count, 255, gives 8160 bytes.
  const uint16_t size = (uint16_t)(count * I40E_CLOUD_FILTER_SIZE);
  // The firmware takes a tenant-kind filter's ID a byte up; the caller's
  // filters stay as given, so sending them again sends the same filters.
  i40e_mem_block copy = {};
  // Allocated before anything is sent, so running out of memory leaves the firmware's filters
  // unchanged. From here on there is a single way out, past the free below.
  if (i40e_mem_alloc(hw, &copy, size)) return I40E_ERR_NO_MEMORY;
  uint8_t *sent = (uint8_t *)copy.va;
  memcpy(sent, filters, size);
  uint8_t *f = sent;
  for (uint8_t i = 0; i < count; ++i, f += I40E_CLOUD_FILTER_SIZE) {
    // Bits 12-9 hold the filter kind and must match as a whole: 0x0400 and 0x0401 qualify, 0x0600
    // does not.
    const uint16_t flags = (uint16_t)(f[22] | (f[23] << 8));
    if ((flags & 0x1E00) == 0x400) {
      // An ID of 0x001234 becomes 0x123400. The top byte is shifted out, so only 24-bit IDs
      // survive intact. memcpy is used because the caller's layout is plain bytes with no promised
      // alignment.
      uint32_t tenant = 0;
      memcpy(&tenant, f + 24, 4);
      tenant <<= 8;
      memcpy(f + 24, &tenant, 4);
    }
  }
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, opcode);
  desc.flags |= (uint16_t)(BufferFlags(size) | ICE_AQ_FLAG_RD);
  ice_desc_set_u8(&desc, 16, count);
  ice_desc_set_u16(&desc, 18, seid);
  // The status is held until the copy has been freed. Nothing the send leaves in the copy reaches
  // the caller's array.
  i40e_status status = i40e_aq_send_with_recovery(hw, &desc, sent, size, cd);
  i40e_mem_free(hw, &copy);
  return status;
}

}  // namespace

i40e_status i40e_aq_cmd_0200(i40e_hw *hw, void *buffer, uint16_t size, uint16_t *start_seid, i40e_asq_cmd_details *cd) {
  if (!buffer || !start_seid) return I40E_ERR_PARAM;
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, kOpGetSwitchConfig);
  // No ICE_AQ_FLAG_RD here, as the firmware writes the configuration into the buffer.
  desc.flags |= BufferFlags(size);
  ice_desc_set_u16(&desc, 16, *start_seid);
  i40e_status status = i40e_aq_send_with_recovery(hw, &desc, buffer, size, cd);
  *start_seid = ice_desc_u16(&desc, 16);
  return status;
}

i40e_status i40e_aq_cmd_0203(i40e_hw *hw, uint16_t bad_frame_vsi, bool a, bool b, bool c, i40e_asq_cmd_details *cd) {
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, kOpSetSwitchConfig);
  // The three switches are packed as bits 2, 1 and 0: a and c without b give 5.
  ice_desc_set_u8(&desc, 16, (uint8_t)((a ? 4 : 0) + (b ? 2 : 0) + (c ? 1 : 0)));
  ice_desc_set_u16(&desc, 18, bad_frame_vsi);
  return i40e_aq_send_with_recovery(hw, &desc, nullptr, 0, cd);
}

// Does not go through VsiContext because bytes 18-22 carry the connection, VF and flags too. The
// uplink at byte 16 is overwritten by the answer, where the same place holds the new VSI's SEID.
i40e_status i40e_aq_cmd_0210(i40e_hw *hw, uint16_t uplink, uint8_t connection, uint8_t vf_id, uint16_t flags,
                             void *context, i40e_switch_answer *answer, i40e_asq_cmd_details *cd) {
  if (!context) return I40E_ERR_PARAM;
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, kOpAddVsi);
  desc.flags |= (uint16_t)(ICE_AQ_FLAG_BUF | ICE_AQ_FLAG_RD);
  ice_desc_set_u16(&desc, 16, uplink);
  ice_desc_set_u8(&desc, 18, connection);
  ice_desc_set_u8(&desc, 20, vf_id);
  ice_desc_set_u16(&desc, 22, flags);
  i40e_status status = i40e_aq_send_with_recovery(hw, &desc, context, I40E_VSI_CONTEXT_SIZE, cd);
  if (status == I40E_SUCCESS) TakeAnswer(desc, answer, 3);
  return status;
}

i40e_status i40e_aq_cmd_0211(i40e_hw *hw, uint16_t seid, void *context, i40e_switch_answer *answer,
                             i40e_asq_cmd_details *cd) {
  // An update reports two counts, so the third in the answer reads 0.
  return VsiContext(hw, kOpUpdateVsi, ICE_AQ_FLAG_BUF | ICE_AQ_FLAG_RD, seid, context, answer, 2, cd);
}

i40e_status i40e_aq_cmd_0212(i40e_hw *hw, uint16_t seid, void *context, i40e_switch_answer *answer,
                             i40e_asq_cmd_details *cd) {
  // A get lets the firmware fill the context, hence no ICE_AQ_FLAG_RD.
  return VsiContext(hw, kOpGetVsi, ICE_AQ_FLAG_BUF, seid, context, answer, 3, cd);
}

i40e_status i40e_aq_cmd_0230(i40e_hw *hw, uint16_t uplink, uint16_t downlink, uint8_t enabled_tc, bool default_port,
                             bool statistics, uint16_t *veb_seid, i40e_asq_cmd_details *cd) {
  // Uplink and downlink are given together or not at all; with neither, the VEB is created
  // floating.
  if ((uplink && !downlink) || (!uplink && downlink)) return I40E_ERR_PARAM;
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, kOpAddVeb);
  // Bit 0 marks a floating VEB, exactly one of bits 1 and 2 is set by default_port, and bit 4
  // turns statistics off. A floating VEB without default port or statistics gives 0x15; a
  // connected one with both gives 2.
  uint16_t flags = uplink ? 0 : 1;
  flags |= default_port ? 2 : 4;
  if (!statistics) flags |= 0x10;
  ice_desc_set_u16(&desc, 16, uplink);
  ice_desc_set_u16(&desc, 18, downlink);
  ice_desc_set_u16(&desc, 20, flags);
  ice_desc_set_u8(&desc, 22, enabled_tc);
  i40e_status status = i40e_aq_send_with_recovery(hw, &desc, nullptr, 0, cd);
  if (status == I40E_SUCCESS && veb_seid) *veb_seid = ice_desc_u16(&desc, 24);
  return status;
}

// params may be null when only the status matters. It is filled on success alone and otherwise
// left untouched.
i40e_status i40e_aq_cmd_0232(i40e_hw *hw, uint16_t veb_seid, i40e_veb_params *params, i40e_asq_cmd_details *cd) {
  if (!veb_seid) return I40E_ERR_PARAM;
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, kOpGetVeb);
  ice_desc_set_u16(&desc, 16, veb_seid);
  i40e_status status = i40e_aq_send_with_recovery(hw, &desc, nullptr, 0, cd);
  if (status == I40E_SUCCESS && params) {
    params->switch_id = ice_desc_u16(&desc, 18);
    params->floating = ice_desc_u8(&desc, 20) & 1;
    params->statistic_index = ice_desc_u16(&desc, 22);
    params->used = ice_desc_u16(&desc, 24);
    params->free = ice_desc_u16(&desc, 26);
  }
  return status;
}

i40e_status i40e_aq_cmd_0243(i40e_hw *hw, uint16_t seid, i40e_asq_cmd_details *cd) {
  if (!seid) return I40E_ERR_PARAM;
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, kOpDeleteElement);
  ice_desc_set_u16(&desc, 16, seid);
  return i40e_aq_send_with_recovery(hw, &desc, nullptr, 0, cd);
}

i40e_status i40e_aq_cmd_0250(i40e_hw *hw, uint16_t seid, void *entries, uint16_t count, i40e_asq_cmd_details *cd) {
  // The true asks for multicast marking, so adding modifies the entries passed in.
  return MacVlan(hw, kOpAddMacVlan, seid, entries, count, true, cd);
}

i40e_status i40e_aq_cmd_0251(i40e_hw *hw, uint16_t seid, void *entries, uint16_t count, i40e_asq_cmd_details *cd) {
  // Removal sends the entries' flags exactly as given.
  return MacVlan(hw, kOpRemoveMacVlan, seid, entries, count, false, cd);
}

i40e_status i40e_aq_cmd_0254_v1(i40e_hw *hw, uint16_t seid, bool set, bool rx_only, i40e_asq_cmd_details *cd) {
  const bool api15 = i40e_aq_api_at_least(hw, 1, 5);
  // Bit 15, the receive-only choice, exists from API 1.5 on. There it is always part of valid, so
  // setting without rx_only sends 1 and clears an earlier receive-only setting, and set == false
  // clears both bits. On older firmware rx_only is ignored and just bit 0 is sent.
  uint16_t flags = set ? (rx_only && api15 ? 0x8001 : 1) : 0;
  return Promiscuous(hw, seid, flags, api15 ? 0x8001 : 1, cd);
}

i40e_status i40e_aq_cmd_0254_v2(i40e_hw *hw, uint16_t seid, bool set, i40e_asq_cmd_details *cd) {
  return Promiscuous(hw, seid, set ? 2 : 0, 2, cd);
}

i40e_status i40e_aq_cmd_0254_v4(i40e_hw *hw, uint16_t seid, bool set, i40e_asq_cmd_details *cd) {
  return Promiscuous(hw, seid, set ? 4 : 0, 4, cd);
}

i40e_status i40e_aq_cmd_025c(i40e_hw *hw, uint16_t seid, void *filters, uint8_t count, i40e_asq_cmd_details *cd) {
  return CloudFilters(hw, kOpAddCloudFilters, seid, filters, count, cd);
}

i40e_status i40e_aq_cmd_025d(i40e_hw *hw, uint16_t seid, void *filters, uint8_t count, i40e_asq_cmd_details *cd) {
  return CloudFilters(hw, kOpRemoveCloudFilters, seid, filters, count, cd);
}

i40e_status i40e_aq_cmd_0b02(i40e_hw *hw, uint16_t opcode, uint16_t seid, bool bit, void *buffer,
                             i40e_asq_cmd_details *cd) {
  // Narrower than the range check in i40e_aq_cmd_0b03: the odd opcodes are refused here because
  // their buffer size must come from the caller.
  if (opcode != 0x0B02 && opcode != 0x0B04) return I40E_ERR_PARAM;
  return i40e_aq_cmd_0b03(hw, opcode, seid, bit, buffer, 52, cd);
}

i40e_status i40e_aq_cmd_0b03(i40e_hw *hw, uint16_t opcode, uint16_t seid, bool bit, void *buffer, uint16_t size,
                             i40e_asq_cmd_details *cd) {
  // Accepts all four opcodes, including the two that arrive through i40e_aq_cmd_0b02. The buffer
  // must hold size bytes.
  if (!buffer || opcode < 0x0B02 || opcode > 0x0B05) return I40E_ERR_PARAM;
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, opcode);
  desc.flags |= (uint16_t)(ICE_AQ_FLAG_BUF | ICE_AQ_FLAG_RD);
  // Only the low ten bits of the SEID are sent: 0x0605 becomes 0x0205 and goes out as 0x8205.
  ice_desc_set_u16(&desc, 16, (uint16_t)((seid & 0x3FF) | kSeidValid));
  ice_desc_set_u8(&desc, 18, bit ? 1 : 0);
  return i40e_aq_send_with_recovery(hw, &desc, buffer, size, cd);
}

// The parameters are placed at bytes 16 and 21 without interpretation. The answer byte is stored
// only on success and only if the caller passed somewhere to put it.
i40e_status i40e_aq_cmd_0b00(i40e_hw *hw, uint16_t b16, uint8_t b21, uint8_t *answer18, i40e_asq_cmd_details *cd) {
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, 0x0B00);
  ice_desc_set_u16(&desc, 16, b16);
  ice_desc_set_u8(&desc, 21, b21);
  i40e_status status = i40e_aq_send_with_recovery(hw, &desc, nullptr, 0, cd);
  if (status == I40E_SUCCESS && answer18) *answer18 = ice_desc_u8(&desc, 18);
  return status;
}

i40e_status i40e_aq_cmd_0b01(i40e_hw *hw, uint16_t b18, i40e_asq_cmd_details *cd) {
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, 0x0B01);
  ice_desc_set_u16(&desc, 18, b18);
  return i40e_aq_send_with_recovery(hw, &desc, nullptr, 0, cd);
}
