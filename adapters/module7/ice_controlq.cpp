// Control queues: ring set-up and teardown, send, clean, receive, the Tools
// queue in CSRs and the dispatch of admin commands between the two.
#include "adapters/module7/ice_controlq.h"

#include <string.h>

#include "adapters/module7/ice_i.h"
#include "adapters/module7/ice_osdep.h"

namespace {

// A length register carries the entry count in its low ten bits, the enable flag in bit 31 and a
// critical-error flag in bit 30. StartRing writes count and enable together, ice_check_sq_alive
// compares both, and the send path looks at bit 30 after a timeout.
constexpr uint32_t kLenMask = 0x3FF;
constexpr uint32_t kLenEnable = 0x80000000u;
constexpr uint32_t kLenCritical = 0x40000000u;
constexpr uint32_t kHeadMask = 0x3FF;

// Register offsets of one queue, send half then receive half. The tables below fill it by
// position, with the high base register ahead of the low one, so a swapped pair would compile and
// program the wrong register.
struct QueueRegs {
  uint32_t sq_head, sq_tail, sq_len, sq_bah, sq_bal;
  uint32_t rq_head, rq_tail, rq_len, rq_bah, rq_bal;
};

constexpr QueueRegs kAdminRegs = {0x80300, 0x80400, 0x80200, 0x80100, 0x80000,
                                  0x80380, 0x80480, 0x80280, 0x80180, 0x80080};
constexpr QueueRegs kToolsRegs = {0x80340, 0x80440, 0x80240, 0x80140, 0x80040,
                                  0x803C0, 0x804C0, 0x802C0, 0x801C0, 0x800C0};
constexpr QueueRegs kType2Regs = {0x22E280, 0x22E300, 0x22E200, 0x22E180, 0x22E100,
                                  0x22E500, 0x22E580, 0x22E480, 0x22E400, 0x22E380};
constexpr QueueRegs kSidebandRegs = {0x22FD80, 0x22FE00, 0x22FD00, 0x22FC80, 0x22FC00,
                                     0x230000, 0x230080, 0x22FF80, 0x22FF00, 0x22FE80};
// These offsets are the Tools ones plus 4, and the next set's are the Tools ones plus 8. The three
// sets interleave in one register area, so a wrong digit lands on another queue's register.
constexpr QueueRegs kType6Regs = {0x80344, 0x80444, 0x80244, 0x80144, 0x80044,
                                  0x803C4, 0x804C4, 0x802C4, 0x801C4, 0x800C4};
constexpr QueueRegs kType7Regs = {0x80348, 0x80448, 0x80248, 0x80148, 0x80048,
                                  0x803C8, 0x804C8, 0x802C8, 0x801C8, 0x800C8};
constexpr QueueRegs kType8Regs = {0x2300CC, 0x2300D0, 0x2300C8, 0x2300C4, 0x2300C0,
                                  0x2300E0, 0x2300E4, 0x2300DC, 0x2300D8, 0x2300D4};
constexpr QueueRegs kType9Regs = {0x22E644, 0x22E648, 0x22E640, 0x22E63C, 0x22E638,
                                  0x22E658, 0x22E65C, 0x22E654, 0x22E650, 0x22E64C};

// Only records offsets and masks in the ring and touches no hardware. It has to run before
// StartRing, DisableRing or any send, since they all address the registers through these fields.
void SetRingRegs(ice_ctl_q_ring *ring, uint32_t head, uint32_t tail, uint32_t len, uint32_t bah, uint32_t bal) {
  ring->head = head;
  ring->tail = tail;
  ring->len = len;
  ring->bah = bah;
  ring->bal = bal;
  ring->len_mask = kLenMask;
  ring->len_ena_mask = kLenEnable;
  ring->len_crit_mask = kLenCritical;
  ring->head_mask = kHeadMask;
}

void SetQueueRegs(ice_ctl_q_info *cq, const QueueRegs &r) {
  SetRingRegs(&cq->sq, r.sq_head, r.sq_tail, r.sq_len, r.sq_bah, r.sq_bal);
  SetRingRegs(&cq->rq, r.rq_head, r.rq_tail, r.rq_len, r.rq_bah, r.rq_bal);
}

// The two halves of a DMA address, for the base register pair and for the address dwords of a
// descriptor: 0x123456000 splits into low 0x23456000 and high 0x1.
uint32_t Low32(uint64_t v) { return (uint32_t)v; }
uint32_t High32(uint64_t v) { return (uint32_t)(v >> 32); }

// The descriptor dump of send, receive and the CSR path; only with the
// descriptor bits of the hardware block's debug mask.
void DumpDescriptor(ice_hw *hw, const ice_aq_desc *desc, const void *buf, uint16_t buf_len) {
  // Either of the two bits in the mask is enough to turn the dump on.
  if ((hw->debug_mask & 0x6000000ull) == 0) return;
  ice_debug(hw, ICE_DBG_AQ_MSG, "CQ CMD: opcode 0x%04X, flags 0x%04X, datalen 0x%04X, retval 0x%04X\n", desc->opcode,
            desc->flags, desc->datalen, desc->retval);
  ice_debug(hw, ICE_DBG_AQ_MSG, "\tcookie (h,l) 0x%08X 0x%08X\n", desc->cookie_high, desc->cookie_low);
  ice_debug(hw, ICE_DBG_AQ_MSG, "\tparam (0,1)  0x%08X 0x%08X\n", ice_desc_u32(desc, 16), ice_desc_u32(desc, 20));
  ice_debug(hw, ICE_DBG_AQ_MSG, "\taddr (h,l)   0x%08X 0x%08X\n", ice_desc_u32(desc, 24), ice_desc_u32(desc, 28));
  if (buf && desc->datalen != 0 && (desc->flags & (ICE_AQ_FLAG_DD | ICE_AQ_FLAG_CMP | ICE_AQ_FLAG_RD))) {
    ice_debug(hw, ICE_DBG_AQ_MSG, "Buffer:\n");
    // The smaller length wins, so a datalen larger than the caller's buffer cannot make the dump
    // read beyond it.
    uint16_t n = desc->datalen < buf_len ? desc->datalen : buf_len;
    ice_debug_hexdump(hw, ICE_DBG_AQ_MSG, 16, 1, buf, n);
  }
}

// The cast comes before the addition, so index counts descriptors and not bytes. The index is not
// checked here; callers keep it below the ring's entry count.
ice_aq_desc *RingDesc(ice_ctl_q_ring *ring, uint16_t index) { return (ice_aq_desc *)ring->desc_buf.va + index; }

// Frees the data buffers of a ring, newest first, then the record array.
void FreeRingBuffers(ice_hw *hw, ice_ctl_q_ring *ring, int allocated) {
  // A null record array means nothing was allocated or it has already been freed, which makes a
  // repeated call harmless.
  if (!ring->dma_head) return;
  for (int i = allocated - 1; i >= 0; i--) {
    if (ring->r_bi[i].pa) ice_dma_free(hw, &ring->r_bi[i]);
  }
  // r_bi is an alias of dma_head, so there is one block to free and both pointers must be cleared.
  ice_free(hw, ring->dma_head);
  ring->dma_head = nullptr;
  ring->r_bi = nullptr;
}

// Takes one record array and one DMA buffer per entry. If entry 5 fails, i is 5 and the rollback
// frees buffers 4 down to 0, leaving the ring without buffer memory.
ice_status AllocRingBuffers(ice_hw *hw, ice_ctl_q_ring *ring, uint16_t entries, uint16_t buf_size) {
  ring->dma_head = (ice_dma_mem *)ice_calloc(hw, entries, sizeof(ice_dma_mem));
  if (!ring->dma_head) return ICE_ERR_NO_MEMORY;
  ring->r_bi = ring->dma_head;
  for (int i = 0; i < entries; i++) {
    if (!ice_dma_alloc(hw, &ring->r_bi[i], buf_size)) {
      FreeRingBuffers(hw, ring, i);
      return ICE_ERR_NO_MEMORY;
    }
  }
  return ICE_SUCCESS;
}

// Whether the hardware's base registers still point at this ring's memory.
bool RingRegistersOurs(ice_hw *hw, ice_ctl_q_ring *ring) {
  // Without memory or register offsets there is nothing to compare. A zero address would otherwise
  // match base registers that have been cleared.
  if (!ring->desc_buf.pa || !ring->bal) return false;
  return rd32(hw, ring->bal) == Low32(ring->desc_buf.pa) && rd32(hw, ring->bah) == High32(ring->desc_buf.pa);
}

// Stops the hardware from using a ring before its memory goes away. The Tools
// registers keep their base (another agent may own them next); every other
// register set is cleared completely.
void DisableRing(ice_hw *hw, ice_ctl_q_info *cq, ice_ctl_q_ring *ring) {
  // Tools handling applies to the admin queue alone; the other queues get the full clear even in
  // Tools mode.
  bool tools = hw->tools_queue_mode && cq == &hw->adminq;
  if (tools) {
    // Another address in the base registers means the ring there is not this one. Writing zeros
    // would stop someone else's queue, so the registers stay as they are.
    if (!RingRegistersOurs(hw, ring)) return;
    // The length goes first because it holds the enable bit: the queue is off before its tail and
    // head change.
    wr32(hw, ring->len, 0);
    wr32(hw, ring->tail, 0);
    wr32(hw, ring->head, 0);
    return;
  }
  wr32(hw, ring->head, 0);
  wr32(hw, ring->tail, 0);
  wr32(hw, ring->len, 0);
  wr32(hw, ring->bal, 0);
  wr32(hw, ring->bah, 0);
}

void FreeDescRing(ice_hw *hw, ice_ctl_q_ring *ring) {
  // Only send rings have command records; for a receive ring this pointer stays null.
  if (ring->cmd_buf) {
    ice_free(hw, ring->cmd_buf);
    ring->cmd_buf = nullptr;
  }
  ice_dma_free(hw, &ring->desc_buf);
}

// The descriptors, the send ring's command records (with_details), then a
// data buffer per descriptor; what was taken is given back on a failure.
ice_status AllocRing(ice_hw *hw, ice_ctl_q_ring *ring, uint16_t entries, uint16_t buf_size, bool with_details) {
  // Both indexes start at slot 0, matching the zero StartRing writes to head and tail. The count
  // is not set here, as the ring is not usable yet.
  ring->next_to_use = 0;
  ring->next_to_clean = 0;
  if (!ice_dma_alloc(hw, &ring->desc_buf, (uint32_t)entries * sizeof(ice_aq_desc))) return ICE_ERR_NO_MEMORY;
  if (with_details) {
    ring->cmd_buf = (ice_sq_cd *)ice_calloc(hw, entries, sizeof(ice_sq_cd));
    if (!ring->cmd_buf) {
      ice_dma_free(hw, &ring->desc_buf);
      return ICE_ERR_NO_MEMORY;
    }
  }
  ice_status status = AllocRingBuffers(hw, ring, entries, buf_size);
  // AllocRingBuffers has already given back its own buffers, so only the descriptors and command
  // records are left to free.
  if (status) FreeDescRing(hw, ring);
  return status;
}

// Stops the hardware using a ring, then frees its buffers and descriptors.
void ReleaseRing(ice_hw *hw, ice_ctl_q_info *cq, ice_ctl_q_ring *ring, uint16_t entries) {
  DisableRing(hw, cq, ring);
  FreeRingBuffers(hw, ring, entries);
  FreeDescRing(hw, ring);
}

// Hands an allocated ring to the hardware. A base that does not read back
// means the registers did not take: the ring, already handed over, is taken
// back before its memory goes.
ice_status StartRing(ice_hw *hw, ice_ctl_q_info *cq, ice_ctl_q_ring *ring, uint16_t entries) {
  wr32(hw, ring->head, 0);
  wr32(hw, ring->tail, 0);
  // Count and enable bit share one write: 64 entries give 0x80000040.
  wr32(hw, ring->len, entries | ring->len_ena_mask);
  wr32(hw, ring->bal, Low32(ring->desc_buf.pa));
  wr32(hw, ring->bah, High32(ring->desc_buf.pa));
  if (rd32(hw, ring->bal) == Low32(ring->desc_buf.pa)) return ICE_SUCCESS;
  // Everything the ring owned is freed here, so the init functions only pass the status on and
  // must not free again.
  ReleaseRing(hw, cq, ring, entries);
  return ICE_ERR_AQ_ERROR;
}

// A nonzero count is the mark of a running ring. It is saved for the buffer loop and cleared
// before the release, so a second shutdown returns ICE_ERR_NOT_READY and frees nothing twice.
ice_status ShutdownRing(ice_hw *hw, ice_ctl_q_info *cq, ice_ctl_q_ring *ring) {
  if (!ring->count) return ICE_ERR_NOT_READY;
  uint16_t entries = ring->count;
  ring->count = 0;
  ReleaseRing(hw, cq, ring, entries);
  return ICE_SUCCESS;
}

// Makes slot i ready to take an event: an empty descriptor that names the slot's buffer and its
// capacity. Used when the ring is set up and again after each event, because the hardware writes
// its result over the descriptor.
void PrefillReceiveDescriptor(ice_ctl_q_info *cq, uint16_t i) {
  ice_aq_desc *desc = RingDesc(&cq->rq, i);
  memset(desc, 0, sizeof(*desc));
  desc->flags = ICE_AQ_FLAG_BUF;
  if (cq->rq_buf_size > ICE_AQ_LG_BUF) desc->flags |= ICE_AQ_FLAG_LB;
  desc->datalen = (uint16_t)cq->rq.r_bi[i].size;
  ice_desc_set_u32(desc, 24, High32(cq->rq.r_bi[i].pa));
  ice_desc_set_u32(desc, 28, Low32(cq->rq.r_bi[i].pa));
}

}  // namespace

// Returns a queue embedded in hw, or null for an unknown type. Two admin types share one queue
// record and two sideband types share another, so shutting down by one type also takes down the
// queue opened under its twin.
ice_ctl_q_info *ice_get_ctlq_by_type(ice_hw *hw, uint32_t q_type) {
  switch (q_type) {
    case ICE_CTL_Q_ADMIN:
    case ICE_CTL_Q_ADMIN_PLAIN:
      return &hw->adminq;
    case ICE_CTL_Q_TYPE2:
      return &hw->ctlq2;
    case ICE_CTL_Q_SB:
    case ICE_CTL_Q_SB_ALT:
      return &hw->sbq;
    case ICE_CTL_Q_TYPE6:
      return &hw->ctlq6;
    case ICE_CTL_Q_TYPE7:
      return &hw->ctlq7;
    case ICE_CTL_Q_TYPE8:
      return &hw->ctlq8;
    case ICE_CTL_Q_TYPE9:
      return &hw->ctlq9;
    default:
      return nullptr;
  }
}

void ice_adminq_init_regs(ice_hw *hw) { SetQueueRegs(&hw->adminq, hw->tools_queue_mode ? kToolsRegs : kAdminRegs); }

void ice_sb_init_regs(ice_hw *hw) { SetQueueRegs(&hw->sbq, kSidebandRegs); }

void ice_ctlq_type2_init_regs(ice_hw *hw) { SetQueueRegs(&hw->ctlq2, kType2Regs); }

// Selects the register set for a queue type and writes nothing to the device. A ring has to be
// stopped through the same offsets it was started with, so the set must not change while the ring
// is up.
ice_status ice_ctl_q_init_regs(ice_hw *hw, uint32_t q_type) {
  switch (q_type) {
    case ICE_CTL_Q_ADMIN:
      ice_adminq_init_regs(hw);
      return ICE_SUCCESS;
    // Unlike ICE_CTL_Q_ADMIN, this type takes the plain admin registers even when tools_queue_mode
    // is set.
    case ICE_CTL_Q_ADMIN_PLAIN:
      SetQueueRegs(&hw->adminq, kAdminRegs);
      return ICE_SUCCESS;
    case ICE_CTL_Q_TYPE2:
      ice_ctlq_type2_init_regs(hw);
      return ICE_SUCCESS;
    case ICE_CTL_Q_SB:
    case ICE_CTL_Q_SB_ALT:
      ice_sb_init_regs(hw);
      return ICE_SUCCESS;
    case ICE_CTL_Q_TYPE6:
      SetQueueRegs(&hw->ctlq6, kType6Regs);
      return ICE_SUCCESS;
    case ICE_CTL_Q_TYPE7:
      SetQueueRegs(&hw->ctlq7, kType7Regs);
      return ICE_SUCCESS;
    case ICE_CTL_Q_TYPE8:
      SetQueueRegs(&hw->ctlq8, kType8Regs);
      return ICE_SUCCESS;
    case ICE_CTL_Q_TYPE9:
      SetQueueRegs(&hw->ctlq9, kType9Regs);
      return ICE_SUCCESS;
    default:
      return ICE_ERR_PARAM;
  }
}

// Expects the entry count and buffer size to be filled in and the register offsets to be set. A
// ring that is already up is refused, as allocating over it would lose its memory.
ice_status ice_init_sq(ice_hw *hw, ice_ctl_q_info *cq) {
  ice_debug(hw, ICE_DBG_TRACE, "%s\n", "ice_init_sq");
  if (cq->sq.count > 0) return ICE_ERR_NOT_READY;
  if (!cq->num_sq_entries || !cq->sq_buf_size) return ICE_ERR_CFG;
  ice_status status = AllocRing(hw, &cq->sq, cq->num_sq_entries, cq->sq_buf_size, true);
  if (status) return status;
  status = StartRing(hw, cq, &cq->sq, cq->num_sq_entries);
  if (status) return status;
  // Set last, because a nonzero count is what lets ice_ctlq_send_locked and ice_clean_sq use the
  // ring.
  cq->sq.count = cq->num_sq_entries;
  return ICE_SUCCESS;
}

ice_status ice_init_rq(ice_hw *hw, ice_ctl_q_info *cq) {
  ice_debug(hw, ICE_DBG_TRACE, "%s\n", "ice_init_rq");
  if (cq->rq.count > 0) return ICE_ERR_NOT_READY;
  if (!cq->num_rq_entries || !cq->rq_buf_size) return ICE_ERR_CFG;
  ice_status status = AllocRing(hw, &cq->rq, cq->num_rq_entries, cq->rq_buf_size, false);
  if (status) return status;
  // All descriptors must name their buffers before the ring is handed over and the tail lets the
  // hardware fill them.
  for (uint16_t i = 0; i < cq->num_rq_entries; i++) PrefillReceiveDescriptor(cq, i);
  status = StartRing(hw, cq, &cq->rq, cq->num_rq_entries);
  if (status) return status;
  // The tail gives the hardware all slots but one, for example 63 with 64 entries. The slot kept
  // back lets a full ring be told from an empty one, where head and tail meet.
  wr32(hw, cq->rq.tail, (uint32_t)(cq->num_rq_entries - 1));
  cq->rq.count = cq->num_rq_entries;
  return ICE_SUCCESS;
}

// Brings up both rings of a queue or neither. The sizes in the queue record must be set
// beforehand; the register offsets, the type and the command timeout are filled in here.
ice_status ice_init_ctrlq(ice_hw *hw, uint32_t q_type) {
  ice_debug(hw, ICE_DBG_TRACE, "%s\n", "ice_init_ctrlq");
  ice_ctl_q_info *cq = ice_get_ctlq_by_type(hw, q_type);
  if (!cq || ice_ctl_q_init_regs(hw, q_type) != ICE_SUCCESS) return ICE_ERR_PARAM;
  cq->qtype = q_type;
  if (!cq->num_rq_entries || !cq->num_sq_entries || !cq->rq_buf_size || !cq->sq_buf_size) return ICE_ERR_CFG;
  cq->sq_cmd_timeout = ICE_CTL_Q_SQ_CMD_TIMEOUT;

  ice_status status = ice_init_sq(hw, cq);
  if (status) return status;
  status = ice_init_rq(hw, cq);
  if (status) {
    // The receive ring has cleaned up after itself, so only the running send ring has to be
    // undone.
    ice_shutdown_sq(hw, cq);
    return status;
  }
  return ICE_SUCCESS;
}

// Uses the firmware version query as proof that the admin queue works, and records the versions on
// the way. On failure both rings are released without a shutdown command, since the queue has just
// failed to carry one.
ice_status ice_init_check_adminq(ice_hw *hw) {
  ice_debug(hw, ICE_DBG_TRACE, "%s\n", "ice_init_check_adminq");
  ice_status status = ice_aq_get_fw_version(hw, nullptr);
  if (status) {
    ice_shutdown_rq(hw, &hw->adminq);
    ice_shutdown_sq(hw, &hw->adminq);
  }
  return status;
}

// Starts the admin queue, then the sideband queue. Only a critical firmware error is retried: 11
// attempts with ten pauses of 100 ms between them, so one second of pauses at most. Should the
// sideband queue fail, its status is returned while the admin queue stays up.
ice_status ice_init_all_ctrlq(ice_hw *hw) {
  ice_debug(hw, ICE_DBG_TRACE, "%s\n", "ice_init_all_ctrlq");
  constexpr int kAttempts = 11;
  ice_status status = ICE_SUCCESS;
  for (int attempt = 0; attempt < kAttempts; attempt++) {
    status = ice_init_ctrlq(hw, ICE_CTL_Q_ADMIN);
    if (status) return status;
    status = ice_init_check_adminq(hw);
    if (status != ICE_ERR_AQ_FW_CRITICAL) break;
    // The last attempt returns before the pause, as nothing would follow it.
    if (attempt == kAttempts - 1) return status;
    ice_debug(hw, ICE_DBG_AQ_MSG, "Retry Admin Queue init due to FW critical error\n");
    // ice_init_check_adminq has already released both rings, so this finds their counts at zero
    // and sends no shutdown command.
    ice_shutdown_ctrlq(hw, ICE_CTL_Q_ADMIN);
    ice_msec_delay(hw, 100);
  }
  if (status) return status;
  return ice_init_ctrlq(hw, ICE_CTL_Q_SB);
}

ice_status ice_shutdown_sq(ice_hw *hw, ice_ctl_q_info *cq) {
  ice_debug(hw, ICE_DBG_TRACE, "%s\n", "ice_shutdown_sq");
  return ShutdownRing(hw, cq, &cq->sq);
}

ice_status ice_shutdown_rq(ice_hw *hw, ice_ctl_q_info *cq) {
  ice_debug(hw, ICE_DBG_TRACE, "%s\n", "ice_shutdown_rq");
  return ShutdownRing(hw, cq, &cq->rq);
}

// Checks that the hardware still holds the length StartRing wrote. With 64 entries the masked
// value must be 0x80000040; a register cleared by a reset reads 0 and one of all ones gives
// 0x800003FF, and both count as dead.
bool ice_check_sq_alive(ice_hw *hw, ice_ctl_q_info *cq) {
  if (!cq->sq.len || !cq->sq.len_mask || !cq->sq.len_ena_mask) return false;
  uint32_t v = rd32(hw, cq->sq.len) & (cq->sq.len_mask | cq->sq.len_ena_mask);
  return v == (cq->sq.len_ena_mask | cq->num_sq_entries);
}

void ice_shutdown_ctrlq(ice_hw *hw, uint32_t q_type) {
  ice_debug(hw, ICE_DBG_TRACE, "%s\n", "ice_shutdown_ctrlq");
  ice_ctl_q_info *cq = ice_get_ctlq_by_type(hw, q_type);
  if (!cq) return;
  bool announce = q_type == ICE_CTL_Q_ADMIN || q_type == ICE_CTL_Q_ADMIN_PLAIN || q_type == ICE_CTL_Q_TYPE6 ||
                  q_type == ICE_CTL_Q_TYPE7;
  // The firmware is told while the send ring still exists. Without the alive test, a queue lost in
  // a reset would hold the teardown up for the whole command timeout. The result is ignored
  // because the rings go either way.
  if (announce && cq->sq.count && ice_check_sq_alive(hw, cq)) ice_aq_queue_shutdown(hw, cq, true);
  ice_shutdown_sq(hw, cq);
  ice_shutdown_rq(hw, cq);
}

void ice_shutdown_all_ctrlq(ice_hw *hw) {
  ice_debug(hw, ICE_DBG_TRACE, "%s\n", "ice_shutdown_all_ctrlq");
  // In this mode all queues are left exactly as they are.
  if (hw->nvm_only_init) return;
  ice_shutdown_ctrlq(hw, ICE_CTL_Q_ADMIN);
  ice_shutdown_sq(hw, &hw->sbq);
  ice_shutdown_rq(hw, &hw->sbq);
}

// Reclaims the slots the hardware has finished with and returns how many are free. Zero means the
// ring is full or not set up.
uint16_t ice_clean_sq(ice_hw *hw, ice_ctl_q_info *cq) {
  ice_ctl_q_ring *sq = &cq->sq;
  if (!sq->count) return 0;
  uint16_t ntc = sq->next_to_clean;
  // A head outside the ring would never meet next_to_clean: at most one lap.
  for (uint16_t n = 0; n < sq->count; n++) {
    // The head is read again on each pass, so commands completing during the loop are reclaimed
    // too.
    uint32_t head = rd32(hw, sq->head);
    if (head == ntc) break;
    ice_debug(hw, ICE_DBG_AQ_MSG, "ntc %d head %d.\n", ntc, head);
    memset(RingDesc(sq, ntc), 0, sizeof(ice_aq_desc));
    memset(&sq->cmd_buf[ntc], 0, sizeof(ice_sq_cd));
    ntc++;
    if (ntc == sq->count) ntc = 0;
  }
  sq->next_to_clean = ntc;
  // One slot always stays unused, so that equal indexes mean empty. With 64 entries, both indexes
  // at 5 give 64 + 5 - 5 - 1 = 63 free; next_to_clean 10 and next_to_use 5 give 10 - 5 - 1 = 4.
  int free_count = (sq->next_to_clean > sq->next_to_use ? 0 : sq->count) + sq->next_to_clean - sq->next_to_use - 1;
  return (uint16_t)(free_count < 0 ? 0 : free_count);
}

// Sends one command and waits for it. The descriptor and data are copied into the next slot, the
// tail write starts the command, and the written-back descriptor and data return through desc and
// buf. When the firmware rejects a command, the result is ICE_ERR_AQ_ERROR with its code in
// sq_last_status. After a timeout desc and buf hold no reply.
ice_status ice_ctlq_send_locked(ice_hw *hw, ice_ctl_q_info *cq, ice_aq_desc *desc, void *buf, uint16_t buf_size,
                                ice_sq_cd *cd) {
  cq->sq_last_status = 0;
  if (!cq->sq.count) {
    ice_debug(hw, ICE_DBG_AQ_MSG, "Control Send queue not initialized.\n");
    return ICE_ERR_AQ_EMPTY;
  }
  if (buf) {
    if (!buf_size) return ICE_ERR_PARAM;
    // Each slot owns one DMA buffer of sq_buf_size bytes, so this bound keeps the copy below
    // inside it.
    if (buf_size > cq->sq_buf_size) {
      ice_debug(hw, ICE_DBG_AQ_MSG, "Invalid buffer size for Control Send queue: %d.\n", buf_size);
      return ICE_ERR_INVAL_SIZE;
    }
    desc->flags |= ICE_AQ_FLAG_BUF;
    if (buf_size > ICE_AQ_LG_BUF) desc->flags |= ICE_AQ_FLAG_LB;
  } else {
    buf_size = 0;
  }

  uint32_t head = rd32(hw, cq->sq.head);
  // A valid head names a slot. A device that no longer answers typically reads as all ones and is
  // caught here, before anything is queued.
  if (head >= cq->num_sq_entries) {
    ice_debug(hw, ICE_DBG_AQ_MSG, "head overrun at %d in the Control Send Queue ring\n", head);
    return ICE_ERR_AQ_FULL;
  }

  // The record is filled before the clean-up. ice_clean_sq wipes records only up to the head, and
  // with the head no further than next_to_use this one survives.
  ice_sq_cd *details = &cq->sq.cmd_buf[cq->sq.next_to_use];
  if (cd)
    *details = *cd;
  else
    memset(details, 0, sizeof(*details));

  if (ice_clean_sq(hw, cq) == 0) {
    ice_debug(hw, ICE_DBG_AQ_MSG, "Error: Control Send Queue is full.\n");
    return ICE_ERR_AQ_FULL;
  }

  uint16_t slot = cq->sq.next_to_use;
  ice_aq_desc *on_ring = RingDesc(&cq->sq, slot);
  memcpy(on_ring, desc, sizeof(*on_ring));
  ice_dma_mem *dma_buf = nullptr;
  if (buf) {
    dma_buf = &cq->sq.r_bi[slot];
    memcpy(dma_buf->va, buf, buf_size);
    // Length and address go into the ring's copy only, after the memcpy that would overwrite them.
    // They must be the slot's DMA address, as the device cannot use the caller's pointer.
    on_ring->datalen = buf_size;
    ice_desc_set_u32(on_ring, 24, High32(dma_buf->pa));
    ice_desc_set_u32(on_ring, 28, Low32(dma_buf->pa));
  }

  ice_debug(hw, ICE_DBG_AQ_MSG, "ATQ: Control Send queue desc and buffer:\n");
  DumpDescriptor(hw, on_ring, buf, buf_size);

  if (hw->slow_mode) ice_msec_delay(hw, 10);

  // The tail names the first slot not yet filled, so after slot 63 of 64 it becomes 0. Its write
  // hands the command over; descriptor and buffer must be complete by then.
  cq->sq.next_to_use++;
  if (cq->sq.next_to_use == cq->sq.count) cq->sq.next_to_use = 0;
  wr32(hw, cq->sq.tail, cq->sq.next_to_use);

  bool done = false;
  // The command is done once the head has caught up with next_to_use. The limit counts polls and
  // not time: each costs 10 microseconds, or 100 ms in slow mode.
  for (uint32_t polls = 0; polls < cq->sq_cmd_timeout; polls++) {
    if (rd32(hw, cq->sq.head) == cq->sq.next_to_use) {
      done = true;
      break;
    }
    if (hw->slow_mode)
      ice_msec_delay(hw, 100);
    else
      ice_usec_delay(hw, 10);
  }

  ice_status status = ICE_SUCCESS;
  if (done) {
    memcpy(desc, on_ring, sizeof(*desc));
    if (buf) {
      // On return datalen is the length of the reply. One longer than the caller's buffer is
      // reported as an error and not copied at all.
      uint16_t ret_len = on_ring->datalen;
      if (ret_len > buf_size) {
        ice_debug(hw, ICE_DBG_AQ_MSG, "Return len %d > than buf len %d\n", ret_len, buf_size);
        status = ICE_ERR_AQ_ERROR;
      } else {
        memcpy(buf, dma_buf->va, ret_len);
      }
    }
    uint16_t retval = on_ring->retval;
    if (retval) {
      ice_debug(hw, ICE_DBG_AQ_MSG, "Control Send Queue command 0x%04X completed with error 0x%X\n", on_ring->opcode,
                retval);
      // Only the low byte goes on to sq_last_status; the descriptor already copied back to the
      // caller keeps the full value.
      retval &= 0xFF;
    }
    if (!status && retval) status = ICE_ERR_AQ_ERROR;
    cq->sq_last_status = retval;

    ice_debug(hw, ICE_DBG_AQ_MSG, "ATQ: desc and buffer writeback:\n");
    DumpDescriptor(hw, on_ring, buf, buf_size);
    if (details->wb_desc) memcpy(details->wb_desc, on_ring, sizeof(*on_ring));
    return status;
  }

  // Tells a dead firmware from a slow one. ice_init_all_ctrlq retries on the critical status but
  // not on a timeout.
  if ((rd32(hw, cq->rq.len) & cq->rq.len_crit_mask) || (rd32(hw, cq->sq.len) & cq->sq.len_crit_mask)) {
    ice_debug(hw, ICE_DBG_AQ_MSG, "Critical FW error.\n");
    return ICE_ERR_AQ_FW_CRITICAL;
  }
  ice_debug(hw, ICE_DBG_AQ_MSG, "Control Send Queue Writeback timeout.\n");
  // The slot stays taken: next_to_use has moved on, and ice_clean_sq reclaims the slot only after
  // the head passes it.
  return ICE_ERR_AQ_TIMEOUT;
}

ice_status ice_ctlq_send(ice_hw *hw, ice_ctl_q_info *cq, ice_aq_desc *desc, void *buf, uint16_t buf_size,
                         ice_sq_cd *cd) {
  // The queue lock is a no-operation in a single UEFI thread.
  return ice_ctlq_send_locked(hw, cq, desc, buf, buf_size, cd);
}

ice_status ice_aq_ring_send(ice_hw *hw, ice_aq_desc *desc, void *buf, uint16_t buf_size, ice_sq_cd *cd) {
  return ice_ctlq_send(hw, &hw->adminq, desc, buf, buf_size, cd);
}

// Common entry for admin commands, which picks the mailbox or the ring. The cd details reach the
// ring path only; the mailbox takes none, so a wb_desc is not filled there.
ice_status ice_aq_submit(ice_hw *hw, ice_aq_desc *desc, void *buf, uint16_t buf_size, ice_sq_cd *cd) {
  // A size without a buffer would make the mailbox path refuse a command that has the buffer flag
  // set.
  if (!buf) buf_size = 0;
  // A base driver underneath never happens in this system, so the CSR
  // transport is chosen by where the Tools queue lives alone.
  if (hw->tools_queue_mode && hw->tools_queue_in_csrs) return ice_csr_send_cmd(hw, desc, buf, buf_size);
  return ice_aq_ring_send(hw, desc, buf, buf_size, cd);
}

namespace {

// The two polling phases of the mailbox are bounded by time: 100 s and 150 s.
constexpr uint64_t kCsrPhase1BudgetUs = 100000ull * 1000;
constexpr uint64_t kCsrPhase2BudgetUs = 150000ull * 1000;
constexpr uint64_t kCsrMinStepUs = 10;
constexpr uint64_t kCsrMaxStepUs = 1000;

// Polls the control register until the completion bit or the end of the
// request. Most commands finish in microseconds, some take tens of
// milliseconds: the step grows with the time already waited (a fiftieth of
// it, 10 microseconds to 1 millisecond), so the wait overshoots a command by
// about 2 % and a command that never ends costs one read per millisecond.
uint32_t CsrPoll(ice_hw *hw, uint32_t done_bit, uint64_t budget_us) {
  uint64_t waited = 0;
  for (;;) {
    uint32_t control = rd32(hw, ICE_CSR_CONTROL);
    // The register is read before the budget is tested, so even an expired wait gets a final look.
    // The caller has to examine the returned bits to learn which of the three conditions ended the
    // poll.
    if ((control & done_bit) || !(control & ICE_CSR_CTL_REQUEST) || waited >= budget_us) return control;
    // The step stays at 10 microseconds for the first 500, is 100 after 5 ms and reaches its 1 ms
    // ceiling after 50 ms.
    uint64_t step = waited / 50;
    if (step < kCsrMinStepUs) step = kCsrMinStepUs;
    if (step > kCsrMaxStepUs) step = kCsrMaxStepUs;
    ice_usec_delay(hw, (uint32_t)step);
    waited += step;
  }
}

// Copies the 8 dwords of a descriptor register block into desc.
void ReadDescriptorRegs(ice_hw *hw, uint32_t base, ice_aq_desc *desc) {
  uint32_t dw[8];
  for (int i = 0; i < 8; i++) dw[i] = rd32(hw, base + 4u * i);
  memcpy(desc, dw, sizeof(dw));
}

}  // namespace

// Runs one admin command through the register mailbox: take the Tools queue, stage data and
// descriptor, raise the request bit, poll, then read the reply back into desc and buf. It returns
// the same kinds of status as the ring path and also sets sq_last_status of the admin queue.
ice_status ice_csr_send_cmd(ice_hw *hw, ice_aq_desc *desc, void *buf, uint16_t buf_size) {
  NalDebugPrint(NAL_DEBUG_ENTRY, "Entering %s\n", "ice_csr_send_cmd");
  hw->adminq.sq_last_status = 0;

  NAL_STATUS nal = _NalIceAcquireToolsAq(hw->back);
  if (nal != 0) {
    NalDebugPrint(NAL_DEBUG_ERROR, "Unable to acquire Tools Q\n");
    NalDebugPrint(NAL_DEBUG_ERROR, "Error: CSR mechanism failed with NalStatus %x \n", nal);
    return ICE_ERR_AQ_ERROR;
  }

  ice_status status = ICE_SUCCESS;
  uint8_t *bounce = nullptr;
  uint32_t rounded = 0;
  // Kept aside because the reply overwrites desc, and the check below needs the opcode that was
  // sent.
  uint16_t opcode = desc->opcode;

  // A single-pass block: from here on each failure leaves by break, so the bounce buffer is freed
  // and the Tools queue released on all paths. A return in here would keep the queue held.
  do {
    if ((rd32(hw, ICE_CSR_ENABLE) & 1) == 0) {
      NalDebugPrint(NAL_DEBUG_ERROR, "CSR mechanism is not enabled \n");
      status = ICE_ERR_CSR_UNAVAILABLE;
      break;
    }
    // A request bit that is already set means the mailbox is still working on a command, whose
    // registers must not be overwritten.
    if (rd32(hw, ICE_CSR_CONTROL) & ICE_CSR_CTL_REQUEST) {
      status = ICE_ERR_IN_USE;
      break;
    }
    if (buf_size > ICE_CSR_MAX_BUF) {
      NalDebugPrint(NAL_DEBUG_ERROR, "BufferSize is too big \n");
      status = ICE_ERR_CSR_UNAVAILABLE;
      break;
    }
    if (buf) desc->flags |= ICE_AQ_FLAG_BUF;
    // The buffer flag without a buffer and without a size is a command that
    // carries no data: nothing is staged and nothing is copied back.
    if ((desc->flags & ICE_AQ_FLAG_BUF) && (buf || buf_size)) {
      if (!buf || buf_size == 0) {
        NalDebugPrint(NAL_DEBUG_ERROR, "Error: Invalid argument Buff or BufferSize \n");
        status = ICE_ERR_PARAM;
        break;
      }
      // The mailbox is accessed in dwords, so the size is rounded up to a multiple of 4: 5 becomes
      // 8, and 8 stays 8.
      rounded = ((uint32_t)buf_size + 3u) & ~3u;
      bounce = (uint8_t *)ice_malloc(hw, rounded);
      if (!bounce) {
        status = ICE_ERR_NO_MEMORY;
        break;
      }
      // Fills the padding after the caller's data, so the last dword written holds no stray heap
      // bytes; with 5 bytes of data, three bytes stay 0xFF.
      memset(bounce, 0xFF, rounded);
      memcpy(bounce, buf, buf_size);
      if (rounded > ICE_AQ_LG_BUF) desc->flags |= ICE_AQ_FLAG_LB;
      desc->datalen = buf_size;
      // Only a command whose buffer the firmware reads needs its data staged. Otherwise the buffer
      // just receives the reply.
      if (desc->flags & ICE_AQ_FLAG_RD) {
        for (uint32_t i = 0; i < rounded / 4; i++) {
          uint32_t dw;
          memcpy(&dw, bounce + 4 * i, 4);
          wr32(hw, ICE_CSR_DATA + 4 * i, dw);
        }
      }
    }

    DumpDescriptor(hw, desc, bounce, buf_size);
    uint32_t dw[8];
    memcpy(dw, desc, sizeof(dw));
    for (int i = 0; i < 8; i++) wr32(hw, ICE_CSR_CMD_DESC + 4u * i, dw[i]);

    uint32_t control = rd32(hw, ICE_CSR_CONTROL);
    // Clears both completion bits in the write that raises the request. A bit left from the
    // previous command would end CsrPoll at once. The descriptor and data must already be in
    // place.
    wr32(hw, ICE_CSR_CONTROL, (control & ~(ICE_CSR_CTL_DONE1 | ICE_CSR_CTL_DONE2)) | ICE_CSR_CTL_REQUEST);

    control = CsrPoll(hw, ICE_CSR_CTL_DONE1, kCsrPhase1BudgetUs);
    // The first completion bit with the request still pending means the command goes on into a
    // second phase; with the request gone it is finished.
    if ((control & ICE_CSR_CTL_DONE1) && (control & ICE_CSR_CTL_REQUEST))
      control = CsrPoll(hw, ICE_CSR_CTL_DONE2, kCsrPhase2BudgetUs);

    // Where the reply lies depends on the phase that ended the command: the response block after
    // the second, the command block itself after the first. Anything else, including a request
    // that ended without a completion bit, is reported as a timeout.
    if ((control & ICE_CSR_CTL_DONE2) && !(control & ICE_CSR_CTL_REQUEST)) {
      ReadDescriptorRegs(hw, ICE_CSR_RSP_DESC, desc);
    } else if ((control & ICE_CSR_CTL_DONE1) && !(control & ICE_CSR_CTL_REQUEST)) {
      ReadDescriptorRegs(hw, ICE_CSR_CMD_DESC, desc);
    } else {
      NalDebugPrint(NAL_DEBUG_ERROR, "Error: AQ 0x%X Command Timeout \n", opcode);
      status = ICE_ERR_AQ_TIMEOUT;
      break;
    }

    if (desc->opcode != opcode) {
      NalDebugPrint(NAL_DEBUG_ERROR, "Error: AQ cmd failed because of bad opcode was returned\n");
      status = ICE_ERR_AQ_ERROR;
      break;
    }
    if (desc->retval) {
      NalDebugPrint(NAL_DEBUG_ERROR, "Error: AQ cmd failed with error %x \n", desc->retval);
      // The whole return value is kept here, while the ring path keeps its low byte only. The
      // caller's buffer is not touched on this failure.
      hw->adminq.sq_last_status = desc->retval;
      status = ICE_ERR_AQ_ERROR;
      break;
    }

    if (opcode == ice_aqc_opc_nvm_write) {
      uint8_t pointer_word = 0;
      // Only a module whose pointer word is known can be the NVM module.
      if (_NalIceLookupNvmModulePointer(hw->back, &pointer_word) && ice_desc_u16(desc, 20) == pointer_word) {
        // Bit 0 of byte 19 in the reply selects the reset recorded in hw: 2 when set, 1 when
        // clear. Each matching write replaces the earlier value, so the last one counts.
        if (ice_desc_u8(desc, 19) & 1) {
          hw->reset_type_required = 2;
          NalDebugPrint(NAL_DEBUG_FLASH, "Required reset type: PERST\n");
        } else {
          hw->reset_type_required = 1;
          NalDebugPrint(NAL_DEBUG_FLASH, "Required reset type: POR\n");
        }
      }
    }

    if (bounce) {
      for (uint32_t i = 0; i < rounded / 4; i++) {
        uint32_t v = rd32(hw, ICE_CSR_DATA + 4 * i);
        memcpy(bounce + 4 * i, &v, 4);
      }
      // Whole dwords were read, but only buf_size bytes go back, so the rounding never writes past
      // the caller's buffer. The full size is copied whatever datalen the reply carries.
      memcpy(buf, bounce, buf_size);
      DumpDescriptor(hw, desc, bounce, buf_size);
    }
  } while (false);

  if (bounce) ice_free(hw, bounce);

  nal = _NalIceReleaseToolsAq(hw->back);
  if (nal != 0) {
    NalDebugPrint(NAL_DEBUG_ERROR, "Unable to release Tools Q\n");
    NalDebugPrint(NAL_DEBUG_ERROR, "Error: CSR mechanism failed with NalStatus %x \n", nal);
    // A failed release overrides even a successful command, so desc and buf may already hold a
    // valid reply when this error is returned.
    status = ICE_ERR_AQ_ERROR;
  }
  return status;
}

// Takes at most one event off the receive ring. The caller supplies msg_buf and buf_len; msg_len
// and the descriptor copy come back. ICE_ERR_AQ_NO_WORK means nothing was waiting.
ice_status ice_ctlq_receive(ice_hw *hw, ice_ctl_q_info *cq, ice_rq_event_info *event, uint16_t *pending) {
  memset(&event->desc, 0, sizeof(event->desc));
  ice_ctl_q_ring *rq = &cq->rq;
  // This return leaves pending unwritten, so a caller must look at the status before using it.
  if (!rq->count) {
    ice_debug(hw, ICE_DBG_AQ_MSG, "Control Receive queue not initialized.\n");
    return ICE_ERR_AQ_EMPTY;
  }

  ice_status status = ICE_SUCCESS;
  uint16_t ntc = rq->next_to_clean;
  uint16_t ntu = (uint16_t)(rd32(hw, rq->head) & rq->head_mask);
  if (ntu == ntc) {
    status = ICE_ERR_AQ_NO_WORK;
  } else if (ntu >= rq->count) {
    // A head beyond the ring cannot name a slot we own.
    status = ICE_ERR_AQ_NO_WORK;
  } else {
    ice_aq_desc *desc = RingDesc(rq, ntc);
    cq->rq_last_status = desc->retval;
    // An event flagged as an error is logged and still delivered with success; the caller finds
    // the flag and retval in event->desc.
    if (desc->flags & ICE_AQ_FLAG_ERR) {
      ice_debug(hw, ICE_DBG_AQ_MSG, "Control Receive Queue Event 0x%04X received with error 0x%X\n", desc->opcode,
                desc->retval);
    }
    // The copy has to precede PrefillReceiveDescriptor, which wipes the slot. It keeps the
    // firmware's own datalen, so comparing that with msg_len reveals a shortened message.
    memcpy(&event->desc, desc, sizeof(*desc));
    uint16_t len = desc->datalen;
    if (len > event->buf_len) len = event->buf_len;
    // Never copy past the slot's own buffer whatever the firmware claims.
    if (len > rq->r_bi[ntc].size) len = (uint16_t)rq->r_bi[ntc].size;
    event->msg_len = len;
    if (event->msg_buf && len) memcpy(event->msg_buf, rq->r_bi[ntc].va, len);

    ice_debug(hw, ICE_DBG_AQ_MSG, "ARQ: desc and buffer:\n");
    DumpDescriptor(hw, desc, event->msg_buf, event->buf_len);

    PrefillReceiveDescriptor(cq, ntc);
    // Returns the slot just emptied, and only after its descriptor is fresh again. With 64 entries
    // the tail starts at 63 and moves to 0 after the first event, which keeps the one-slot gap set
    // up by ice_init_rq.
    wr32(hw, rq->tail, ntc);
    rq->next_to_use = ntu;
    ntc++;
    if (ntc == cq->num_rq_entries) ntc = 0;
    rq->next_to_clean = ntc;
  }

  if (pending) {
    // The head is read once more, so events that arrived during the copy are counted.
    uint16_t head = (uint16_t)(rd32(hw, rq->head) & rq->head_mask);
    // The ring size is added when the head has wrapped behind next_to_clean: with 64 entries,
    // next_to_clean 62 and head 1 give 64 + 1 - 62 = 3 events waiting.
    int p = (rq->next_to_clean > head ? rq->count : 0) + head - rq->next_to_clean;
    *pending = (uint16_t)(p < 0 ? 0 : p);
  }
  return status;
}

// Reads firmware and API versions from bytes 20 to 31 of the reply. On failure the fields in hw
// keep their earlier values. ice_init_check_adminq relies on the status as its test of the queue.
ice_status ice_aq_get_fw_version(ice_hw *hw, ice_sq_cd *cd) {
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, ice_aqc_opc_get_ver);
  ice_status status = ice_aq_submit(hw, &desc, nullptr, 0, cd);
  if (!status) {
    hw->fw_build = ice_desc_u32(&desc, 20);
    hw->fw_branch = ice_desc_u8(&desc, 24);
    hw->fw_maj_ver = ice_desc_u8(&desc, 25);
    hw->fw_min_ver = ice_desc_u8(&desc, 26);
    hw->fw_patch = ice_desc_u8(&desc, 27);
    hw->api_branch = ice_desc_u8(&desc, 28);
    hw->api_maj_ver = ice_desc_u8(&desc, 29);
    hw->api_min_ver = ice_desc_u8(&desc, 30);
    hw->api_patch = ice_desc_u8(&desc, 31);
  }
  return status;
}

ice_status ice_aq_queue_shutdown(ice_hw *hw, ice_ctl_q_info *cq, bool unloading) {
  // In Tools mode no shutdown command is sent for any queue, and the caller still sees success.
  if (hw->tools_queue_mode) return ICE_SUCCESS;
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, ice_aqc_opc_q_shutdown);
  if (unloading) ice_desc_set_u8(&desc, 16, 1);
  // Goes straight to the ring of the queue passed in, because ice_aq_submit would address the
  // admin queue or the mailbox instead.
  return ice_ctlq_send(hw, cq, &desc, nullptr, 0, nullptr);
}

ice_status ice_sideband_reg_access_locked(ice_hw *hw, ice_sbq_msg *msg) {
  return ice_sideband_reg_access(hw, msg, false);
}

// Reads or writes one register of another device through the sideband queue. Opcode 0 is a read
// with a 12-byte message; anything else is a write, whose 4 data bytes make it 16. For a read the
// value comes back in msg->data.
ice_status ice_sideband_reg_access(ice_hw *hw, ice_sbq_msg *msg, bool lock) {
  uint8_t raw[16] = {};
  bool write = msg->opcode != 0;
  uint16_t len = write ? 16 : 12;
  raw[0] = msg->dest_dev;
  raw[2] = write ? 1 : 0;
  raw[3] = 0x40;
  raw[4] = 0x0F;
  // The low address part is stored low byte first: 0x1234 gives 0x34 in byte 6 and 0x12 in byte 7.
  raw[6] = (uint8_t)msg->msg_addr_low;
  raw[7] = (uint8_t)(msg->msg_addr_low >> 8);
  memcpy(raw + 8, &msg->msg_addr_high, 4);
  if (write) memcpy(raw + 12, &msg->data, 4);

  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, ice_aqc_opc_sbq_reg_access);
  // Needed for register reads as well: the request itself travels in the buffer, so the firmware
  // has to fetch it in both directions.
  desc.flags |= ICE_AQ_FLAG_RD;
  ice_desc_set_u16(&desc, 16, len);
  ice_status status = lock ? ice_ctlq_send(hw, &hw->sbq, &desc, raw, len, nullptr)
                           : ice_ctlq_send_locked(hw, &hw->sbq, &desc, raw, len, nullptr);
  // The reply has replaced the request in raw, and the value sits at bytes 4 to 7, not at 12 where
  // a write puts its data. On failure msg->data stays unchanged.
  if (!status && !write) memcpy(&msg->data, raw + 4, 4);
  return status;
}
