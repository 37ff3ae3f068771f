// Transmit-queue commands, resource allocation and the receive-queue context
// that the transmit/receive set-up writes into the hardware.
#include <string.h>

#include "adapters/module7/ice_aq_cmds.h"
#include "adapters/module7/ice_controlq.h"
#include "adapters/module7/ice_osdep.h"
#include "adapters/module7/ice_sched.h"
#include "adapters/module7/ice_switch.h"

namespace {

// Builds the firmware commands that add and remove transmit queues, and packs receive-queue
// contexts into registers. The lower functions check a caller's buffer and submit it; the VSI
// functions on top of them keep the scheduler tree and the per-traffic-class queue contexts in
// step with the firmware. ice_cfg_vsi_lan must run first, because it creates the VSI node and the
// context array that ice_ena_vsi_txq looks up. ice_dis_vsi_txq then finds queues by the TEIDs that
// enabling recorded.
constexpr uint8_t kMaxTxqGroups = 127;
constexpr uint16_t kTxqGroupHeader = 8;
constexpr uint16_t kTxqEntrySize = 48;
// This is the source offset of the last field in the table below, not a byte of the packed
// context; the field lands at bit 201.
constexpr uint8_t kRxqCtxValidByte = 42;

// Receive-queue context fields: source offset and size in the record, width
// in bits and the LSB position in the 32-byte hardware context.
// clang-format off
constexpr ice_ctx_ele kRxqCtxTable[] = {
    {0, 2, 13, 0},    {2, 2, 8, 13},    {8, 8, 57, 32},   {16, 2, 13, 89},  {18, 2, 7, 102},
    {20, 2, 5, 109},  {22, 1, 2, 114},  {23, 1, 1, 116},  {24, 1, 1, 117},  {25, 1, 1, 119},
    {26, 1, 4, 120},  {27, 1, 2, 124},  {28, 1, 1, 127},  {32, 4, 14, 174}, {36, 1, 1, 193},
    {37, 1, 1, 194},  {38, 1, 1, 195},  {39, 1, 1, 196},  {40, 2, 3, 198},  {42, 1, 1, 201},
    {0, 0, 0, 0},
};
// clang-format on

uint32_t RxqCtxRegister(uint32_t dword, uint32_t queue) {
  // Registers are grouped by dword: neighbouring queues are 4 bytes apart, and the next dword of
  // the same queue is one stride further.
  return ICE_QRX_CONTEXT_BASE + dword * ICE_QRX_CONTEXT_STRIDE + queue * 4;
}

}  // namespace

ice_status ice_aq_alloc_free_res(ice_hw *hw, uint16_t count, void *buf, uint16_t size, uint16_t opcode, ice_sq_cd *cd) {
  // Each resource needs at least two bytes of buffer, so a count of 4 needs 8.
  if (!buf || size < 2u * count) return ICE_ERR_PARAM;
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, opcode);
  // The flag tells the firmware that the buffer holds data for it to read.
  desc.flags |= ICE_AQ_FLAG_RD;
  ice_desc_set_u16(&desc, 16, count);
  return ice_aq_submit(hw, &desc, buf, size, cd);
}

// Accepts a buffer of variable-length groups and checks its layout before the firmware sees it.
ice_status ice_aq_add_lan_txq(ice_hw *hw, uint8_t groups, void *buf, uint16_t size, ice_sq_cd *cd) {
  if (!buf || groups > kMaxTxqGroups) return ICE_ERR_PARAM;
  // The groups' own queue counts must account for the buffer exactly.
  const uint8_t *p = (const uint8_t *)buf;
  uint32_t sum = 0;
  for (uint8_t g = 0; g < groups; g++) {
    // The header must fit before the queue count at its byte 4 is read.
    if (sum + kTxqGroupHeader > size) return ICE_ERR_PARAM;
    // A group takes 8 bytes plus 48 per queue: groups of 1 and 2 queues take 56 + 104 = 160 bytes,
    // and size must then be 160.
    sum += kTxqGroupHeader + kTxqEntrySize * (uint32_t)p[sum + 4];
  }
  if (sum != size) return ICE_ERR_PARAM;
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, ice_aqc_opc_add_txqs);
  desc.flags |= ICE_AQ_FLAG_RD;
  ice_desc_set_u8(&desc, 16, groups);
  return ice_aq_submit(hw, &desc, buf, size, cd);
}

ice_status ice_aq_dis_lan_txq(ice_hw *hw, uint8_t groups, void *buf, uint16_t size, uint8_t rst_src, uint16_t vmvf_num,
                              ice_sq_cd *cd) {
  // The buffer may be missing only when a reset source is given; the command then names no single
  // queues.
  if ((!buf && rst_src == 0) || groups > kMaxTxqGroups) return ICE_ERR_PARAM;
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, ice_aqc_opc_dis_txqs);
  ice_desc_set_u8(&desc, 17, groups);
  uint16_t vmvf = 0x1400;
  uint8_t cmd = 0x08;
  if (rst_src == 1) {
    // The low ten bits of the base value are zero, so the addition fills them without a carry:
    // number 5 gives 0x1405.
    vmvf = (uint16_t)(vmvf + (vmvf_num & 0x3FF));
    cmd |= 1;
  }
  ice_desc_set_u16(&desc, 18, vmvf);
  ice_desc_set_u8(&desc, 16, cmd);
  // Kept for the failure message only; it does not go into the command.
  uint16_t first_q = 0;
  if (buf) {
    desc.flags |= ICE_AQ_FLAG_RD;
    const uint8_t *p = (const uint8_t *)buf;
    uint32_t sum = 0;
    for (uint8_t g = 0; g < groups; g++) {
      if (sum + 6 > size) return ICE_ERR_PARAM;
      uint32_t n = p[sum + 4];
      if (g == 0 && n) first_q = (uint16_t)(p[sum + 6] | (p[sum + 7] << 8));
      // A group is a 6-byte header plus 2 bytes per queue, padded to a multiple of 4. One queue
      // takes 8 bytes, two take 10 + 2 = 12, and three take 12 with no padding.
      sum += (n + 3) * 2 + ((n % 2) == 0 ? 2 : 0);
    }
    if (sum != size) return ICE_ERR_PARAM;
  }
  ice_status status = ice_aq_submit(hw, &desc, buf, buf ? size : 0, cd);
  if (status) {
    if (buf)
      ice_debug(hw, ICE_DBG_SCHED, "disable queue %d failed %d\n", first_q, hw->adminq.sq_last_status);
    else
      ice_debug(hw, ICE_DBG_SCHED, "VM%d disable failed %d\n", vmvf_num, hw->adminq.sq_last_status);
  }
  return status;
}

// Copies each field from its place in the record to its bit position in the packed context. A row
// with width 0 ends the table, so each table needs one.
ice_status ice_pack_ctx_fields(ice_hw *hw, const uint8_t *record, uint8_t *packed, const ice_ctx_ele *table) {
  for (int f = 0; table[f].width; f++) {
    const ice_ctx_ele &e = table[f];
    // A field wider than its source is skipped and the rest are still packed, while an unsupported
    // source size below ends the whole call.
    if (e.width > 8u * e.size_of) {
      ice_debug(hw, ICE_DBG_QCTX, "Field %d width of %d bits larger than size of %d byte(s) ... skipping write\n", f,
                e.width, e.size_of);
      continue;
    }
    if (e.size_of != 1 && e.size_of != 2 && e.size_of != 4 && e.size_of != 8) return ICE_ERR_INVAL_SIZE;
    uint64_t value = 0;
    memcpy(&value, record + e.offset, e.size_of);  // little-endian host, as the record is
    // A shift by 64 is undefined in C++, so a full-width field bypasses the mask.
    if (e.width < 64) value &= (1ull << e.width) - 1;
    // Merge bit by bit at the field's position: fields share bytes.
    for (uint32_t b = 0; b < e.width; b++) {
      // The table's second field, 8 bits at position 13, covers bits 13 to 20: the top three bits
      // of byte 1 and the low five of byte 2. Bits outside the field keep their value.
      uint32_t pos = e.lsb + b;
      uint8_t mask = (uint8_t)(1u << (pos % 8));
      if ((value >> b) & 1)
        packed[pos / 8] |= mask;
      else
        packed[pos / 8] &= (uint8_t)~mask;
    }
  }
  return ICE_SUCCESS;
}

// Writes into the caller's record as well: the valid byte is set there before packing. The queue
// number is checked before the first register write, so a bad one changes no hardware.
ice_status ice_write_rxq_ctx(ice_hw *hw, uint8_t *ctx, uint32_t queue) {
  if (!ctx) return ICE_ERR_BAD_PTR;
  ctx[kRxqCtxValidByte] = 1;
  uint8_t packed[ICE_RXQ_CTX_SIZE] = {};
  ice_status status = ice_pack_ctx_fields(hw, ctx, packed, kRxqCtxTable);
  if (status) return status;
  if (queue >= ICE_MAX_RXQ) return ICE_ERR_PARAM;
  for (uint32_t i = 0; i < ICE_RXQ_CTX_SIZE / 4; i++) {
    // The bytes are joined lowest first, so 78 56 34 12 becomes 0x12345678.
    uint32_t dword = (uint32_t)packed[4 * i] | (uint32_t)packed[4 * i + 1] << 8 | (uint32_t)packed[4 * i + 2] << 16 |
                     (uint32_t)packed[4 * i + 3] << 24;
    wr32(hw, RxqCtxRegister(i, queue), dword);
    ice_debug(hw, ICE_DBG_QCTX, "qrxdata[%d]: %08X\n", i, dword);
  }
  return ICE_SUCCESS;
}

ice_status ice_clear_rxq_context(ice_hw *hw, uint32_t queue) {
  if (queue >= ICE_MAX_RXQ) return ICE_ERR_PARAM;
  for (uint32_t i = 0; i < ICE_RXQ_CTX_SIZE / 4; i++) wr32(hw, RxqCtxRegister(i, queue), 0);
  return ICE_SUCCESS;
}

// Finds the position of the n-th set bit of ena_lports, counting from 0. With 0b1010, n = 0 gives
// 1 and n = 1 gives 3; n = 2 gives -1.
int ice_lport_to_port_index(ice_hw *hw, uint32_t n) {
  if (n >= hw->num_port_records_allocated) return -1;
  uint32_t seen = 0;
  for (int bit = 0; bit < ICE_MAX_PORTS; bit++) {
    if (!(hw->ena_lports & (1u << bit))) continue;
    if (seen++ == n) return bit;
  }
  return -1;
}

// ---- VSI transmit queues ------------------------------------------------------------------

namespace {

// Both offsets include the 8-byte group header, so 41 is byte 33 of the queue entry and 12 is its
// byte 4.
constexpr uint16_t kTxqValidSectionsByte = 41;  // of a one-queue group buffer
constexpr uint16_t kTxqTeidByte = 12;

// Stores the lowest byte first on any host: 0x1234 in two bytes becomes 34 12.
void PutLe(uint8_t *p, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; i++) p[i] = (uint8_t)(v >> (8 * i));
}

// Grows the TC's queue-context array to `new_numqs` entries, keeping the old
// ones; new entries hold no queue.
ice_status AllocLanQueueContexts(ice_hw *hw, ice_vsi_ctx *vsi, uint8_t tc, uint16_t new_numqs) {
  // The array never shrinks; a smaller or equal request leaves it alone.
  if (new_numqs <= vsi->num_lan_q_entries[tc]) return ICE_SUCCESS;
  ice_q_ctx *q = (ice_q_ctx *)ice_calloc(hw, new_numqs, sizeof(ice_q_ctx));
  // The old array is still in place here, so running out of memory loses no queue context.
  if (!q) return ICE_ERR_NO_MEMORY;
  memset(q, 0, (size_t)new_numqs * sizeof(ice_q_ctx));
  // All entries are marked unused first, then the copy overwrites the front: growing from 4 to 8
  // keeps 0 to 3 and leaves 4 to 7 unused.
  for (uint16_t i = 0; i < new_numqs; i++) q[i].q_handle = ICE_INVAL_Q_HANDLE;
  if (vsi->lan_q_ctx[tc]) {
    memcpy(q, vsi->lan_q_ctx[tc], (size_t)vsi->num_lan_q_entries[tc] * sizeof(ice_q_ctx));
    ice_free(hw, vsi->lan_q_ctx[tc]);
  }
  vsi->lan_q_ctx[tc] = q;
  vsi->num_lan_q_entries[tc] = new_numqs;
  return ICE_SUCCESS;
}

}  // namespace

// Fills only the base, length, function and VSI fields; the rest of the context stays zero. Base
// and length are cut to 57 and 13 bits, so larger values lose their high bits.
void ice_pack_txq_ctx(const ice_tlan_ctx *ctx, uint8_t *packed) {
  memset(packed, 0, ICE_TXQ_CTX_SIZE);
  PutLe(packed, ctx->base & ((1ull << 57) - 1), 8);
  PutLe(packed + 8, ctx->qlen & 0x1FFF, 2);
  packed[10] = ctx->pf_num;
  PutLe(packed + 11, ctx->vsi_num, 2);
}

// The pointer leads into the array that AllocLanQueueContexts replaces when it grows, so it must
// not be kept across ice_cfg_vsi_lan.
ice_q_ctx *ice_get_lan_q_ctx(ice_hw *hw, uint16_t vsi_handle, uint8_t tc, uint16_t q_handle) {
  ice_vsi_ctx *vsi = ice_get_vsi_ctx(hw, vsi_handle);
  if (!vsi || tc >= ICE_MAX_TRAFFIC_CLASS || q_handle >= vsi->num_lan_q_entries[tc]) return nullptr;
  return &vsi->lan_q_ctx[tc][q_handle];
}

// Gives the VSI a scheduler node and room for queue contexts in each requested traffic class. It
// stops at the first failure, and classes already handled keep their set-up. Classes without a
// node in the tree are skipped.
ice_status ice_cfg_vsi_lan(ice_port_info *pi, uint16_t vsi_handle, uint8_t tc_bitmap, const uint16_t *max_lanqs) {
  if (!pi || !max_lanqs) return ICE_ERR_PARAM;
  ice_hw *hw = pi->hw;
  ice_vsi_ctx *vsi = ice_get_vsi_ctx(hw, vsi_handle);
  if (!vsi) return ICE_ERR_PARAM;
  ice_status status = ICE_SUCCESS;
  for (uint8_t tc = 0; tc < ICE_MAX_TRAFFIC_CLASS && !status; tc++) {
    ice_sched_node *tc_node = ice_sched_get_tc_node(pi, tc);
    if (!tc_node) continue;
    if (!(tc_bitmap & (1u << tc))) {
      vsi->max_lanq[tc] = 0;  // the TC's queues stay as they are, no new ones
      continue;
    }
    // The VSI's node under the traffic class carries its queues.
    if (!vsi->vsi_node[tc]) {
      // The new element is reported by TEID only, so its node is looked up under the traffic class
      // afterwards.
      uint32_t teid = 0;
      status = ice_sched_add_elems(pi, tc_node, hw->sw_entry_point_layer, 1, &teid);
      if (status) break;
      vsi->vsi_node[tc] = ice_sched_find_node_by_teid(tc_node, teid);
    }
    status = AllocLanQueueContexts(hw, vsi, tc, max_lanqs[tc]);
    // The new limit is recorded only once the array is large enough for it.
    if (!status) vsi->max_lanq[tc] = max_lanqs[tc];
  }
  return status;
}

// Enables one queue through the firmware, then records it in software. The caller's buffer is
// changed: the parent TEID and valid sections go in before the command, and the queue's TEID is
// read back from it afterwards.
ice_status ice_ena_vsi_txq(ice_port_info *pi, uint16_t vsi_handle, uint8_t tc, uint16_t q_handle, uint8_t num_qgrps,
                           uint8_t *buf, uint16_t buf_size, ice_sq_cd *cd) {
  if (!pi || !buf) return ICE_ERR_PARAM;
  if (!pi->sched_ready) return ICE_ERR_CFG;
  // The size is checked before anything is written into the buffer.
  if (buf_size < ICE_TXQ_GRP_HDR_SIZE + ICE_TXQ_ENTRY_SIZE) return ICE_ERR_PARAM;
  // Byte 4 is the group's queue count; the fixed offsets used below fit only a single group with
  // one queue.
  if (num_qgrps > 1 || buf[4] > 1) return ICE_ERR_MAX_LIMIT;
  ice_hw *hw = pi->hw;
  if (!ice_is_vsi_valid(hw, vsi_handle)) return ICE_ERR_PARAM;
  ice_q_ctx *q_ctx = ice_get_lan_q_ctx(hw, vsi_handle, tc, q_handle);
  if (!q_ctx) {
    ice_debug(hw, ICE_DBG_SCHED, "Enaq: invalid queue handle %d\n", q_handle);
    return ICE_ERR_PARAM;
  }
  ice_sched_node *parent = tc < ICE_MAX_TRAFFIC_CLASS ? ice_get_vsi_ctx(hw, vsi_handle)->vsi_node[tc] : nullptr;
  // The node is missing when ice_cfg_vsi_lan has not set up this traffic class for the VSI.
  if (!parent) return ICE_ERR_PARAM;
  PutLe(buf, ice_sched_node_teid(parent), 4);
  buf[kTxqValidSectionsByte] = 1;
  ice_status status = ice_aq_add_lan_txq(hw, num_qgrps, buf, buf_size, cd);
  if (status) {
    ice_debug(hw, ICE_DBG_SCHED, "enable queue %d failed %d\n", buf[8] | (buf[9] << 8), hw->adminq.sq_last_status);
    return status;
  }
  uint32_t teid = (uint32_t)buf[kTxqTeidByte] | (uint32_t)buf[kTxqTeidByte + 1] << 8 |
                  (uint32_t)buf[kTxqTeidByte + 2] << 16 | (uint32_t)buf[kTxqTeidByte + 3] << 24;
  // Reached only after the firmware accepted the queue. The stored handle marks the entry as in
  // use, and ice_dis_vsi_txq compares against it.
  q_ctx->q_handle = q_handle;
  q_ctx->q_teid = teid;
  // The queue's node joins the tree at the last layer.
  uint8_t info[ICE_SCHED_ELEM_SIZE] = {};
  // The element starts with the parent's TEID, then its own, then the type.
  PutLe(info, ice_sched_node_teid(parent), 4);
  PutLe(info + 4, teid, 4);
  info[8] = ICE_AQC_ELEM_TYPE_LEAF;
  // Layers count from 0, so 9 layers put the queue at layer 8. A count of 0 stays 0 rather than
  // wrapping to 255.
  uint8_t layer = hw->num_tx_sched_layers ? (uint8_t)(hw->num_tx_sched_layers - 1) : 0;
  return ice_sched_add_node(pi, layer, info);
}

// Disables the listed queues one command at a time and drops each from the tree and the contexts.
// Entries that match no live queue are skipped, and the first failing command ends the loop.
ice_status ice_dis_vsi_txq(ice_port_info *pi, uint16_t vsi_handle, uint8_t tc, uint8_t num_queues,
                           const uint16_t *q_handles, const uint16_t *q_ids, const uint32_t *q_teids, uint8_t rst_src,
                           uint16_t vmvf_num, ice_sq_cd *cd) {
  if (!pi) return ICE_ERR_PARAM;
  if (!pi->sched_ready) return ICE_ERR_CFG;
  ice_hw *hw = pi->hw;
  if (!num_queues) {
    // An empty list makes sense only with a reset source, where the command goes out without a
    // buffer.
    if (rst_src) return ice_aq_dis_lan_txq(hw, 0, nullptr, 0, rst_src, vmvf_num, cd);
    return ICE_ERR_CFG;
  }
  if (!q_handles || !q_ids || !q_teids) return ICE_ERR_PARAM;
  // Stays the result when no entry led to a command; otherwise the last command's status is
  // returned.
  ice_status status = ICE_ERR_DOES_NOT_EXIST;
  for (uint8_t i = 0; i < num_queues; i++) {
    ice_sched_node *node = ice_sched_find_node_by_teid(pi->root, q_teids[i]);
    if (!node || !node->parent) continue;
    ice_q_ctx *q_ctx = ice_get_lan_q_ctx(hw, vsi_handle, tc, q_handles[i]);
    if (!q_ctx) {
      ice_debug(hw, ICE_DBG_SCHED, "invalid queue handle%d\n", q_handles[i]);
      continue;
    }
    // A queue disabled earlier holds ICE_INVAL_Q_HANDLE here, so listing it again does not send a
    // second command.
    if (q_ctx->q_handle != q_handles[i]) {
      ice_debug(hw, ICE_DBG_SCHED, "Err:handles %d %d\n", q_ctx->q_handle, q_handles[i]);
      continue;
    }
    // One group of one queue: parent TEID, count 1, the queue number.
    uint8_t group[8] = {};
    PutLe(group, ice_sched_node_teid(node->parent), 4);
    group[4] = 1;
    PutLe(group + 6, q_ids[i], 2);
    status = ice_aq_dis_lan_txq(hw, 1, group, sizeof(group), rst_src, vmvf_num, cd);
    if (status) break;
    // The node and handle are released only after the firmware let the queue go, so a failed
    // disable leaves the software state matching the hardware.
    ice_free_sched_node(pi, node);
    q_ctx->q_handle = ICE_INVAL_Q_HANDLE;
  }
  return status;
}
