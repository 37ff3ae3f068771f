// The X710 admin queue: two rings of 32-byte descriptors in DMA memory on one
// of three register sets, the firmware version check at bring-up, sending
// with a bounded poll, event reception, and the recovery from a critical
// firmware error on the Tools queue.
#include "adapters/module5/i40e_adminq.h"
#include "adapters/module5/i40e_boards.h"

#include <string.h>

#include "adapters/module5/i40e_common.h"
#include "adapters/module5/i40e_i.h"
#include "adapters/module5/i40e_nvm.h"
#include "adapters/module5/i40e_osdep.h"
#include "adapters/module5/i40e_register.h"
#include "src/flash/nalflash.h"

namespace {

// Carries commands to the firmware and events back through a send ring and a receive ring.
// i40e_aq_bring_up picks the registers, builds both rings with InitRing and asks for the firmware
// version before other commands go out; i40e_aq_take_down undoes this. i40e_aq_send reclaims
// finished slots with i40e_clean_asq, fills the next one and waits for it unless told not to,
// while i40e_aq_receive takes one event and re-arms its slot. i40e_aq_send_with_recovery wraps
// sending for the Tools queue. A ring's count is nonzero only while its memory exists, and the
// functions use it as their test for a live ring.
constexpr uint32_t kRingAlignment = 4096;
constexpr uint32_t kSendPollUs = 50;
// Counts attempts, not pauses: ten timeouts have nine pauses of 100 ms between them.
constexpr uint32_t kVersionRetries = 10;
constexpr uint32_t kVersionRetryMs = 100;
constexpr uint32_t kDoorbellDelayMs = 10;
// Each recovery starts with a 500 ms wait, so four of them add at least two seconds to a failing
// command.
constexpr uint32_t kMaxRecoveries = 4;
constexpr uint32_t kRecoveryWaitMs = 500;

// Buffers larger than ICE_AQ_LG_BUF need the large-buffer flag beside the buffer flag.
uint16_t ReceiveFlags(const i40e_hw *hw) {
  return (uint16_t)(ICE_AQ_FLAG_BUF | (hw->aq.arq_buf_size > ICE_AQ_LG_BUF ? ICE_AQ_FLAG_LB : 0));
}

// Rebuilds a receive descriptor from its buffer record, because the firmware overwrites the
// descriptor with each event. An address of 0x123456000 is stored as 0x1 at byte 24 and 0x23456000
// at byte 28.
void ArmReceiveSlot(i40e_hw *hw, uint16_t i) {
  ice_aq_desc *desc = &((ice_aq_desc *)hw->aq.arq.desc_buf.va)[i];
  const i40e_dma_mem *bi = &hw->aq.arq.r_bi[i];
  memset(desc, 0, sizeof(*desc));
  desc->flags = ReceiveFlags(hw);
  desc->datalen = (uint16_t)bi->size;
  ice_desc_set_u32(desc, 24, (uint32_t)(bi->pa >> 32));
  ice_desc_set_u32(desc, 28, (uint32_t)bi->pa);
}

// len, bah and bal cleared first, then head and tail, then the base and the
// enabled length; the base low half read back proves the registers took.
i40e_status ProgramRing(i40e_hw *hw, i40e_adminq_ring *ring, uint16_t entries, bool receive) {
  wr32(hw, ring->len, 0);
  wr32(hw, ring->bah, 0);
  wr32(hw, ring->bal, 0);
  wr32(hw, ring->head, 0);
  wr32(hw, ring->tail, 0);
  wr32(hw, ring->bal, (uint32_t)ring->desc_buf.pa);
  wr32(hw, ring->bah, (uint32_t)(ring->desc_buf.pa >> 32));
  // The enable bit goes in with the length only after the base address is complete, so the device
  // does not start on a half-written address.
  wr32(hw, ring->len, entries | I40E_AQ_LEN_ENABLE);
  // Head equal to tail means an empty ring, so the receive tail starts one slot behind the head in
  // ring order: 31 for 32 entries. The send ring keeps tail 0, as it has nothing to send yet.
  if (receive) wr32(hw, ring->tail, (uint32_t)(entries - 1));
  if (rd32(hw, ring->bal) != (uint32_t)ring->desc_buf.pa) return I40E_ERR_ADMIN_QUEUE_ERROR;
  return I40E_SUCCESS;
}

// The allocated argument lets a partly built ring be freed: when buffer 3 could not be allocated,
// AllocBuffers passes 3 and buffers 2, 1 and 0 are released. dma_head and r_bi name the same
// array, so it is freed once and both are cleared.
void FreeBuffers(i40e_hw *hw, i40e_adminq_ring *ring, uint16_t allocated) {
  if (ring->r_bi) {
    for (int i = (int)allocated - 1; i >= 0; --i) i40e_dma_free(hw, &ring->r_bi[i]);
  }
  i40e_mem_block array = {ring->dma_head, 0};
  i40e_mem_free(hw, &array);
  ring->dma_head = nullptr;
  ring->r_bi = nullptr;
}

void FreeDetails(i40e_hw *hw, i40e_adminq_ring *ring) {
  i40e_mem_block details = {ring->cmd_buf, 0};
  i40e_mem_free(hw, &details);
  ring->cmd_buf = nullptr;
}

i40e_status AllocBuffers(i40e_hw *hw, i40e_adminq_ring *ring, uint16_t entries, uint16_t buf_size) {
  i40e_mem_block array;
  i40e_status status = i40e_mem_alloc(hw, &array, (uint32_t)entries * sizeof(i40e_dma_mem));
  if (status) return status;
  ring->dma_head = (i40e_dma_mem *)array.va;
  ring->r_bi = ring->dma_head;
  for (uint16_t i = 0; i < entries; ++i) {
    status = i40e_dma_alloc(hw, &ring->r_bi[i], buf_size, kRingAlignment);
    if (status) {
      // Everything allocated here is undone before the error is returned, so InitRing has only its
      // own allocations left to release.
      FreeBuffers(hw, ring, i);
      return status;
    }
  }
  return I40E_SUCCESS;
}

// Builds memory first and programs the registers last. Each failure releases what was built before
// it and leaves count at 0, so the ring can be initialised again.
i40e_status InitRing(i40e_hw *hw, bool receive) {
  i40e_adminq_ring *ring = receive ? &hw->aq.arq : &hw->aq.asq;
  uint16_t entries = receive ? hw->aq.num_arq_entries : hw->aq.num_asq_entries;
  uint16_t buf_size = receive ? hw->aq.arq_buf_size : hw->aq.asq_buf_size;
  // A live ring is refused, since building over it would lose the memory the device is still
  // using.
  if (ring->count) return I40E_ERR_BUSY;
  if (entries == 0 || buf_size == 0) return I40E_ERR_CONFIG;
  ring->next_to_use = 0;
  ring->next_to_clean = 0;

  i40e_status status = i40e_dma_alloc(hw, &ring->desc_buf, (uint32_t)entries * sizeof(ice_aq_desc), kRingAlignment);
  if (status) return status;
  if (!receive) {
    i40e_mem_block details;
    // Only the send ring has a record per slot for callbacks and options; the receive ring has no
    // cmd_buf to free.
    status = i40e_mem_alloc(hw, &details, (uint32_t)entries * sizeof(i40e_asq_cmd_details));
    if (status) {
      i40e_dma_free(hw, &ring->desc_buf);
      return status;
    }
    ring->cmd_buf = (i40e_asq_cmd_details *)details.va;
  }
  status = AllocBuffers(hw, ring, entries, buf_size);
  if (status) {
    if (!receive) FreeDetails(hw, ring);
    i40e_dma_free(hw, &ring->desc_buf);
    return status;
  }
  ring->count = entries;  // ArmReceiveSlot reads the buffer records
  if (receive) {
    // Every receive slot must point to a buffer before the ring is enabled, as the firmware may
    // write an event at once.
    for (uint16_t i = 0; i < entries; ++i) ArmReceiveSlot(hw, i);
  }
  status = ProgramRing(hw, ring, entries, receive);
  if (status) {
    // Both rings give back their buffers, the receive ring too.
    ring->count = 0;
    FreeBuffers(hw, ring, entries);
    if (!receive) FreeDetails(hw, ring);
    i40e_dma_free(hw, &ring->desc_buf);
    return status;
  }
  return I40E_SUCCESS;
}

i40e_status FreeRing(i40e_hw *hw, bool receive) {
  i40e_adminq_ring *ring = receive ? &hw->aq.arq : &hw->aq.asq;
  // A ring that was never built, or was freed already, is reported as busy and left untouched, so
  // a second call frees nothing twice.
  if (ring->count == 0) return I40E_ERR_BUSY;
  // The device is told to drop the ring before its memory goes. On the Tools queue the registers
  // are left as they are and only the memory is released.
  if (!hw->aq.tools_queue) {
    wr32(hw, ring->head, 0);
    wr32(hw, ring->tail, 0);
    wr32(hw, ring->len, 0);
    wr32(hw, ring->bal, 0);
    wr32(hw, ring->bah, 0);
  }
  // The count is saved because it is cleared before the buffers are freed, and FreeBuffers needs
  // the number.
  uint16_t entries = ring->count;
  ring->count = 0;
  FreeBuffers(hw, ring, entries);
  if (!receive) FreeDetails(hw, ring);
  i40e_dma_free(hw, &ring->desc_buf);
  return I40E_SUCCESS;
}

void PrintVersionsDone(i40e_hw *hw) {
  i40e_debug(hw, I40E_DEBUG_INIT, "AQ: FW %d.%d API %d.%d build %u\n", hw->aq.fw_maj_ver, hw->aq.fw_min_ver,
             hw->aq.api_maj_ver, hw->aq.api_min_ver, hw->aq.fw_build);
}

// The NVM words bring-up keeps in the NVM information, read under the NVM
// resource; a refused resource only skips them.
void ReadNvmInformation(i40e_hw *hw) {
  if (i40e_acquire_nvm(hw, I40E_RESOURCE_READ) != I40E_SUCCESS) return;
  // The results of the reads are not checked; the zeros stand in for a word that a failed read
  // does not store.
  uint16_t version = 0, lo = 0, hi = 0, pointer = 0, oem_hi = 0, oem_lo = 0;
  i40e_read_sr_word(hw, I40E_SR_NVM_DEV_STARTER_VERSION, &version);
  i40e_read_sr_word(hw, I40E_SR_NVM_EETRACK_LO, &lo);
  i40e_read_sr_word(hw, I40E_SR_NVM_EETRACK_HI, &hi);
  hw->nvm.version = version;
  hw->nvm.eetrack = ((uint32_t)hi << 16) | lo;
  i40e_read_sr_word(hw, I40E_SR_BOOT_CONFIG_PTR, &pointer);
  // The OEM words have no fixed place: the pointer word is read first and they are found relative
  // to it. A pointer of 0x100 leads to words 0x183 and 0x184.
  i40e_read_sr_word(hw, (uint32_t)pointer + 131, &oem_hi);
  i40e_read_sr_word(hw, (uint32_t)pointer + 132, &oem_lo);
  hw->nvm.oem_ver = ((uint32_t)oem_hi << 16) | oem_lo;
  i40e_release_nvm(hw);
}

}  // namespace

// Must run before a ring is programmed, since the ring functions use the offsets stored here. A
// virtual function is tested first, so it keeps its own registers even when tools_queue is set.
void i40e_aq_set_reg_offsets(i40e_hw *hw) {
  const i40e_aq_reg_set *set = &I40E_PF_AQ_REGS;
  if (hw->mac_type == I40E_MAC_VF || hw->mac_type == I40E_MAC_X722_VF)
    set = &I40E_VF_AQ_REGS;
  else if (hw->aq.tools_queue)
    set = &I40E_TOOLS_AQ_REGS;
  i40e_adminq_ring *sq = &hw->aq.asq, *rq = &hw->aq.arq;
  sq->head = set->sq_head;
  sq->tail = set->sq_tail;
  sq->len = set->sq_len;
  sq->bah = set->sq_bah;
  sq->bal = set->sq_bal;
  rq->head = set->rq_head;
  rq->tail = set->rq_tail;
  rq->len = set->rq_len;
  rq->bah = set->rq_bah;
  rq->bal = set->rq_bal;
}

i40e_status i40e_aq_init_send_ring(i40e_hw *hw) { return InitRing(hw, false); }
i40e_status i40e_aq_init_recv_ring(i40e_hw *hw) { return InitRing(hw, true); }
i40e_status i40e_aq_free_send_ring(i40e_hw *hw) { return FreeRing(hw, false); }
i40e_status i40e_aq_free_recv_ring(i40e_hw *hw) { return FreeRing(hw, true); }

// Restarts both rings in the memory they already have, for use after a timeout or a firmware
// reset. Commands still in the send ring are lost, and clearing cmd_buf keeps their callbacks from
// running for later commands. A ring with count 0 is skipped.
void i40e_aq_reprogram_rings(i40e_hw *hw) {
  i40e_adminq_ring *sq = &hw->aq.asq, *rq = &hw->aq.arq;
  sq->next_to_use = sq->next_to_clean = 0;
  rq->next_to_use = rq->next_to_clean = 0;
  if (sq->count) {
    memset(sq->desc_buf.va, 0, sq->desc_buf.size);
    memset(sq->cmd_buf, 0, (size_t)sq->count * sizeof(i40e_asq_cmd_details));
    ProgramRing(hw, sq, sq->count, false);
  }
  if (rq->count) {
    for (uint16_t i = 0; i < rq->count; ++i) ArmReceiveSlot(hw, i);
    ProgramRing(hw, rq, rq->count, true);
  }
}

// The answer arrives in the descriptor itself, so no buffer is sent. Each output pointer may be
// null, and none is written on failure. Firmware 5.0 with API 1.1 is reported as 1.2, while
// firmware 4.1 stays at 1.1.
i40e_status i40e_aq_read_versions(i40e_hw *hw, uint16_t *fw_major, uint16_t *fw_minor, uint32_t *fw_build,
                                  uint16_t *api_major, uint16_t *api_minor, i40e_asq_cmd_details *cd) {
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, i40e_aqc_opc_get_version);
  i40e_status status = i40e_aq_send_with_recovery(hw, &desc, nullptr, 0, cd);
  if (status) return status;
  uint16_t fmaj = ice_desc_u16(&desc, 24), fmin = ice_desc_u16(&desc, 26);
  uint16_t amaj = ice_desc_u16(&desc, 28), amin = ice_desc_u16(&desc, 30);
  // Firmware 4.2 and later reports API 1.1 where it speaks 1.2.
  if (amaj == 1 && amin == 1 && (fmaj > 4 || (fmaj == 4 && fmin >= 2))) amin = 2;
  if (fw_major) *fw_major = fmaj;
  if (fw_minor) *fw_minor = fmin;
  if (fw_build) *fw_build = ice_desc_u32(&desc, 20);
  if (api_major) *api_major = amaj;
  if (api_minor) *api_minor = amin;
  return I40E_SUCCESS;
}

// The caller must have set the entry counts and buffer sizes. On any failure both rings are freed
// again, so i40e_aq_take_down is not needed after an error.
i40e_status i40e_aq_bring_up(i40e_hw *hw) {
  i40e_adminq_info *aq = &hw->aq;
  if (!aq->num_arq_entries || !aq->num_asq_entries || !aq->arq_buf_size || !aq->asq_buf_size) return I40E_ERR_CONFIG;
  i40e_aq_set_reg_offsets(hw);
  aq->asq_cmd_timeout = I40E_ASQ_CMD_TIMEOUT;
  // The timeout must be settled before the first command, as i40e_aq_send reads it for every wait.
  if (i40e_board_has(hw->device_id, I40E_BOARD_LONG_AQ_TIMEOUT)) aq->asq_cmd_timeout = I40E_ASQ_CMD_TIMEOUT_LONG;

  i40e_status status = i40e_aq_init_send_ring(hw);
  if (status) return status;
  status = i40e_aq_init_recv_ring(hw);
  if (status) {
    i40e_aq_free_send_ring(hw);
    return status;
  }

  uint32_t timeouts = 0;
  for (;;) {
    status = i40e_aq_read_versions(hw, &aq->fw_maj_ver, &aq->fw_min_ver, &aq->fw_build, &aq->api_maj_ver,
                                   &aq->api_min_ver, nullptr);
    // Only a timeout is tried again, because the firmware may still be starting; any other error
    // is an answer and ends the loop.
    if (status != I40E_ERR_ADMIN_QUEUE_TIMEOUT) break;
    if (++timeouts >= kVersionRetries) break;
    i40e_msec_delay(hw, kVersionRetryMs);
    // The timed-out command still occupies its slot, so the rings are restarted to bring both
    // sides back to index 0.
    i40e_aq_reprogram_rings(hw);
  }
  if (status) {
    i40e_aq_free_send_ring(hw);
    i40e_aq_free_recv_ring(hw);
    return status;
  }
  PrintVersionsDone(hw);
  i40e_set_hw_flags(hw);
  ReadNvmInformation(hw);

  // Major version 2 and above is refused unless the caller set accept_any_api; 1.x passes whatever
  // its minor number.
  if (aq->api_maj_ver >= 2 && !aq->accept_any_api) {
    i40e_aq_free_send_ring(hw);
    i40e_aq_free_recv_ring(hw);
    return I40E_ERR_FIRMWARE_API_VERSION;
  }
  // Drops an NVM resource left held from earlier use. The result is ignored, because having
  // nothing to release must not fail the bring-up.
  i40e_aq_release_resource(hw, I40E_NVM_RESOURCE_ID, 0, nullptr);
  memset(hw->nvmupd_state, 0, sizeof(hw->nvmupd_state));
  return I40E_SUCCESS;
}

i40e_status i40e_aq_take_down(i40e_hw *hw) {
  // The shutdown command needs a working send ring, so it goes out before the rings are freed and
  // only if the ring is enabled; otherwise it would wait for an answer that cannot come.
  if (!hw->aq.tools_queue && i40e_aq_send_ring_alive(hw)) i40e_aq_send_queue_shutdown(hw, true);
  i40e_aq_free_send_ring(hw);
  i40e_aq_free_recv_ring(hw);
  return I40E_SUCCESS;
}

bool i40e_aq_send_ring_alive(i40e_hw *hw) {
  // A zero offset means that the registers were never chosen, and reading it would hit an
  // unrelated register.
  if (!hw->aq.asq.len || !hw->aq.asq.count) return false;
  return (rd32(hw, hw->aq.asq.len) & I40E_AQ_LEN_ENABLE) != 0;
}

// The firmware moves head past each command it finishes, so head reaching next_to_use means that
// the newest one is done, and with it those before it.
bool i40e_aq_send_done(i40e_hw *hw) { return rd32(hw, hw->aq.asq.head) == hw->aq.asq.next_to_use; }

bool i40e_aq_tools_base_is_ours(i40e_hw *hw) {
  uint64_t base = ((uint64_t)rd32(hw, I40E_TOOLS_SQ_BAH) << 32) | rd32(hw, I40E_TOOLS_SQ_BAL);
  // The test for a nonzero address keeps cleared registers from matching a ring that was never
  // allocated.
  return hw->aq.asq.desc_buf.pa != 0 && base == hw->aq.asq.desc_buf.pa;
}

i40e_status i40e_aq_send_queue_shutdown(i40e_hw *hw, bool unloading) {
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, i40e_aqc_opc_queue_shutdown);
  // Byte 16 tells the firmware that the driver is unloading.
  if (unloading) ice_desc_set_u8(&desc, 16, 1);
  return i40e_aq_send_with_recovery(hw, &desc, nullptr, 0, nullptr);
}

void i40e_aq_dump_desc(i40e_hw *hw, uint32_t category, const ice_aq_desc *desc, const void *buffer, uint16_t size) {
  // Prints only for categories enabled in debug_mask; the buffer contents need their own bit as
  // well.
  uint32_t hit = category & hw->debug_mask;
  if (!hit || !desc) return;
  i40e_debug(hw, category & I40E_DEBUG_AQ_DESCRIPTOR,
             "AQ CMD: opcode 0x%04X, flags 0x%04X, datalen 0x%04X, retval 0x%04X\n", desc->opcode, desc->flags,
             desc->datalen, desc->retval);
  i40e_debug(hw, category & I40E_DEBUG_AQ_DESCRIPTOR, "\tcookie (h,l) 0x%08X 0x%08X\n", desc->cookie_high,
             desc->cookie_low);
  i40e_debug(hw, category & I40E_DEBUG_AQ_DESCRIPTOR, "\tparam (0,1)  0x%08X 0x%08X\n", ice_desc_u32(desc, 16),
             ice_desc_u32(desc, 20));
  i40e_debug(hw, category & I40E_DEBUG_AQ_DESCRIPTOR, "\taddr (h,l)   0x%08X 0x%08X\n", ice_desc_u32(desc, 24),
             ice_desc_u32(desc, 28));
  if (!buffer || !size || !desc->datalen || !(hit & I40E_DEBUG_AQ_DESC_BUFFER)) return;
  // Limited by the space the caller has as well as by the length in the descriptor, so a larger
  // datalen does not read past the buffer.
  uint16_t len = size < desc->datalen ? size : desc->datalen;
  const uint8_t *bytes = (const uint8_t *)buffer;
  i40e_debug(hw, category, "AQ CMD Buffer:\n");
  for (uint16_t row = 0; row < len; row += 16) {
    // The last row is padded with zeros: 20 bytes give a full row and a second with four bytes and
    // twelve zeros, which the dump does not mark as padding.
    uint8_t b[16] = {};
    for (uint16_t i = 0; i < 16 && row + i < len; ++i) b[i] = bytes[row + i];
    i40e_debug(hw, category,
               "\t0x%04X  %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X\n", row, b[0],
               b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  }
}

// Reclaims the slots the firmware has finished with and returns how many are free. The ring must
// be live, as count is a divisor here.
uint16_t i40e_clean_asq(i40e_hw *hw) {
  i40e_adminq_ring *sq = &hw->aq.asq;
  ice_aq_desc *ring = (ice_aq_desc *)sq->desc_buf.va;
  uint32_t head = rd32(hw, sq->head);
  while (head != sq->next_to_clean && sq->next_to_clean < sq->count) {
    i40e_debug(hw, I40E_DEBUG_AQ_MESSAGE, "ntc %d head %d.\n", sq->next_to_clean, head);
    i40e_asq_cmd_details *details = &sq->cmd_buf[sq->next_to_clean];
    if (details->callback) {
      // The callback gets a copy, so it sees the completed descriptor but cannot change the slot
      // that is cleared next.
      ice_aq_desc copy = ring[sq->next_to_clean];
      details->callback(hw, &copy);
    }
    memset(&ring[sq->next_to_clean], 0, sizeof(ice_aq_desc));
    memset(details, 0, sizeof(*details));
    if (++sq->next_to_clean == sq->count) sq->next_to_clean = 0;
    // Head is read again so that commands finished during a callback are reclaimed in the same
    // call.
    head = rd32(hw, sq->head);
  }
  // One slot stays empty so that a full ring is told from an empty one.
  uint16_t used = (uint16_t)((sq->next_to_use + sq->count - sq->next_to_clean) % sq->count);
  return (uint16_t)(sq->count - used - 1);
}

// Sends one command and, unless it is asynchronous, waits for the answer, which replaces the
// caller's descriptor and buffer. One caller at a time must use a queue, since next_to_use and the
// slot are not locked here.
i40e_status i40e_aq_send(i40e_hw *hw, ice_aq_desc *desc, void *buffer, uint16_t size, i40e_asq_cmd_details *details) {
  i40e_adminq_info *aq = &hw->aq;
  i40e_adminq_ring *sq = &aq->asq;
  aq->asq_last_status = 0;
  if (sq->count == 0) {
    i40e_debug(hw, I40E_DEBUG_AQ_MESSAGE, "AQTX: Admin queue not initialized.\n");
    return I40E_ERR_NOT_READY;
  }
  uint32_t head = rd32(hw, sq->head);
  // A device that no longer answers reads as all ones. Such a head would never equal
  // next_to_clean, and the loop in i40e_clean_asq would not end.
  if (head >= aq->num_asq_entries) {
    i40e_debug(hw, I40E_DEBUG_AQ_MESSAGE, "AQTX: head overrun at %d\n", head);
    return I40E_ERR_ADMIN_QUEUE_FULL;
  }
  // The slot's own record is used from here on, so the options outlive the caller's details when
  // the command completes later.
  i40e_asq_cmd_details *slot_details = &sq->cmd_buf[sq->next_to_use];
  if (details) {
    *slot_details = *details;
    if (details->cookie) {
      desc->cookie_high = (uint32_t)(details->cookie >> 32);
      desc->cookie_low = (uint32_t)details->cookie;
    }
  } else {
    // Without this the slot would keep the options and callback of whatever command used it
    // before.
    memset(slot_details, 0, sizeof(*slot_details));
  }
  // Bits are removed before others are added, so a flag named in both masks ends up set.
  desc->flags = (uint16_t)((desc->flags & ~slot_details->flags_dis) | slot_details->flags_ena);

  if (size > aq->asq_buf_size) {
    i40e_debug(hw, I40E_DEBUG_AQ_MESSAGE, "AQTX: Invalid buffer size: %d.\n", size);
    return I40E_ERR_INVALID_SIZE;
  }
  // A postponed command does not ring the doorbell, so waiting for it here could only time out.
  if (slot_details->postpone && !slot_details->async) {
    i40e_debug(hw, I40E_DEBUG_AQ_MESSAGE, "AQTX: Async flag not set along with postpone flag");
    return I40E_ERR_PARAM;
  }
  // This call also makes room: finished slots are given back here, and asynchronous callbacks run
  // from it.
  if (i40e_clean_asq(hw) == 0) {
    i40e_debug(hw, I40E_DEBUG_AQ_MESSAGE, "AQTX: Error queue is full.\n");
    return I40E_ERR_ADMIN_QUEUE_FULL;
  }

  uint16_t index = sq->next_to_use;
  ice_aq_desc *slot = &((ice_aq_desc *)sq->desc_buf.va)[index];
  *slot = *desc;
  const i40e_dma_mem *dma = &sq->r_bi[index];
  // The firmware reads the slot's DMA buffer, not the caller's memory. Without a buffer, datalen
  // and the address bytes stay as the caller built them.
  if (buffer) {
    memcpy(dma->va, buffer, size);
    slot->datalen = size;
    ice_desc_set_u32(slot, 24, (uint32_t)(dma->pa >> 32));
    ice_desc_set_u32(slot, 28, (uint32_t)dma->pa);
  }
  i40e_debug(hw, I40E_DEBUG_AQ_MESSAGE, "AQTX: desc and buffer:\n");
  i40e_aq_dump_desc(hw, I40E_DEBUG_AQ_COMMAND, slot, buffer, size);
  if (hw->long_timeouts) i40e_msec_delay(hw, kDoorbellDelayMs);

  if (++sq->next_to_use == sq->count) sq->next_to_use = 0;
  // Writing the tail hands the slot to the firmware, so descriptor and buffer must be complete by
  // now. Postponed commands wait until a later command writes a tail beyond them.
  if (!slot_details->postpone) wr32(hw, sq->tail, sq->next_to_use);

  bool done = false;
  if (!slot_details->async && !slot_details->postpone) {
    uint32_t elapsed = 0;
    // Completion is checked before the first delay, so a quick command costs no wait. The timeout
    // counts only the delays: 1000 us would allow 20 checks.
    do {
      if (i40e_aq_send_done(hw)) {
        done = true;
        break;
      }
      i40e_usec_delay(hw, kSendPollUs);
      elapsed += kSendPollUs;
    } while (elapsed < aq->asq_cmd_timeout);
  }

  i40e_status status = I40E_SUCCESS;
  if (done) {
    *desc = *slot;
    // The full size is copied back, so the caller's buffer must be writable even for commands that
    // only send data.
    if (buffer) memcpy(buffer, dma->va, size);
    uint32_t retval = desc->retval;
    if (retval) {
      i40e_debug(hw, I40E_DEBUG_AQ_MESSAGE, "AQTX: Command completed with error 0x%X.\n", retval);
      // Only the low byte decides the result: 0x0105 is logged whole and then treated as 0x05.
      retval &= 0xFF;
    }
    if (retval == I40E_AQ_RC_EBUSY)
      status = I40E_ERR_BUSY;
    else if (retval)
      status = I40E_ERR_ADMIN_QUEUE_ERROR;
    aq->asq_last_status = retval;
    i40e_debug(hw, I40E_DEBUG_AQ_MESSAGE, "AQTX: desc and buffer writeback:\n");
    i40e_aq_dump_desc(hw, I40E_DEBUG_AQ_COMMAND, desc, buffer, size);
    if (slot_details->wb_desc) *slot_details->wb_desc = *slot;
    return status;
  }
  // Success here means only that the command was queued; its result reaches the caller through the
  // callback when i40e_clean_asq finds it done.
  if (slot_details->async || slot_details->postpone) return I40E_SUCCESS;
  // A timeout and a critical error look the same to the poll, so the length register tells them
  // apart. The difference matters: bring-up repeats after a timeout, and only the critical error
  // starts a recovery.
  if (rd32(hw, sq->len) & I40E_AQ_LEN_CRITICAL) {
    i40e_debug(hw, I40E_DEBUG_AQ_MESSAGE, "AQTX: AQ Critical error.\n");
    return I40E_ERR_ADMIN_QUEUE_CRITICAL_ERROR;
  }
  i40e_debug(hw, I40E_DEBUG_AQ_MESSAGE, "AQTX: Writeback timeout.\n");
  return I40E_ERR_ADMIN_QUEUE_TIMEOUT;
}

// Takes at most one event, so callers drain the ring by calling again while pending is above zero.
// An event with the error flag is still copied out and its slot used up.
i40e_status i40e_aq_receive(i40e_hw *hw, i40e_arq_event_info *event, uint16_t *pending) {
  i40e_adminq_ring *rq = &hw->aq.arq;
  memset(&event->desc, 0, sizeof(event->desc));
  if (rq->count == 0) {
    i40e_debug(hw, I40E_DEBUG_AQ_MESSAGE, "AQRX: Admin queue not initialized.\n");
    return I40E_ERR_NOT_READY;
  }
  uint16_t ntu = (uint16_t)(rd32(hw, rq->head) & I40E_AQ_RQ_HEAD_MASK);
  i40e_status status = I40E_SUCCESS;
  // Equal indices mean that the firmware has written nothing new; the slot is left armed.
  if (ntu == rq->next_to_clean) {
    status = I40E_ERR_ADMIN_QUEUE_NO_WORK;
  } else if (ntu >= rq->count) {
    // A head beyond the ring is nothing the firmware could have written.
    status = I40E_ERR_ADMIN_QUEUE_ERROR;
  } else {
    uint16_t ntc = rq->next_to_clean;
    ice_aq_desc *slot = &((ice_aq_desc *)rq->desc_buf.va)[ntc];
    event->desc = *slot;
    hw->aq.arq_last_status = slot->retval;
    if (slot->flags & ICE_AQ_FLAG_ERR) {
      status = I40E_ERR_ADMIN_QUEUE_ERROR;
      i40e_debug(hw, I40E_DEBUG_AQ_MESSAGE, "AQRX: Event received with error 0x%X.\n", hw->aq.arq_last_status);
    }
    // The length is bounded by the ring's own buffer as well as the caller's.
    uint16_t len = slot->datalen;
    if (len > event->buf_len) len = event->buf_len;
    // Three limits apply: for a datalen of 600, a caller's buffer of 512 and a ring buffer of
    // 4096, 512 bytes are copied.
    if (len > rq->r_bi[ntc].size) len = (uint16_t)rq->r_bi[ntc].size;
    event->msg_len = len;
    if (event->msg_buf && len) memcpy(event->msg_buf, rq->r_bi[ntc].va, len);
    i40e_debug(hw, I40E_DEBUG_AQ_MESSAGE, "AQRX: desc and buffer:\n");
    i40e_aq_dump_desc(hw, I40E_DEBUG_AQ_COMMAND, &event->desc, event->msg_buf, event->buf_len);
    // Descriptor and data were copied out before this, because arming clears the slot. The tail
    // then returns it to the firmware.
    ArmReceiveSlot(hw, ntc);
    wr32(hw, rq->tail, ntc);
    rq->next_to_use = ntu;
    if (++ntc == rq->count) ntc = 0;
    rq->next_to_clean = ntc;
  }
  if (pending) {
    // Counts the events left after this one. With 32 entries, next_to_clean 30 and head 2, that is
    // 32 + 2 - 30 = 4.
    uint16_t ntc = rq->next_to_clean;
    *pending = (uint16_t)((ntc > ntu ? rq->count : 0) + ntu - ntc);
  }
  return status;
}

// Off the Tools queue this is a plain send. On it, a critical error leads to a wait for the
// firmware reset, a restart of the queue, a version command as a test and then the caller's
// command again, at most four times. Other errors go straight back to the caller.
i40e_status i40e_aq_send_with_recovery(i40e_hw *hw, ice_aq_desc *desc, void *buffer, uint16_t size,
                                       i40e_asq_cmd_details *details) {
  // The platform never reports a driverless mode here, so the command always
  // goes to this module's own queue.
  // The commands a recovery sends itself (PF context, NVM lock) are sent
  // once: a recovery does not start another inside it.
  if (!hw->aq.tools_queue || hw->aq_recovering) return i40e_aq_send(hw, desc, buffer, size, details);

  // The descriptor as the caller built it: a re-send starts from it again.
  ice_aq_desc original = *desc;
  uint16_t opcode = desc->opcode;
  i40e_status status = i40e_aq_send(hw, desc, buffer, size, details);
  // Every path from here leaves through the end of the function, where the flag is cleared; a
  // return inside the loop would switch recovery off for later commands.
  hw->aq_recovering = 1;
  for (uint32_t recoveries = 0; status == I40E_ERR_ADMIN_QUEUE_CRITICAL_ERROR && recoveries < kMaxRecoveries;
       ++recoveries) {
    i40e_msec_delay(hw, kRecoveryWaitMs);
    _NalI40eWaitForEmpReset(hw->back);
    if (hw->tools_aq_refs > 0) {
      // Only the final release disables the queue, so the count is brought to
      // one for the release and given back afterwards.
      int32_t saved = hw->tools_aq_refs;
      hw->tools_aq_refs = 1;
      _NalI40eReleaseToolsAq(hw->back);
      // The second argument is false only when the failed command was itself the PF context
      // command.
      NAL_STATUS taken = _NalI40eAcquireToolsAq(hw->back, opcode != i40e_aqc_opc_set_pf_context);
      if (taken != NAL_SUCCESS) {
        status = I40E_ERR_ADMIN_QUEUE_CRITICAL_ERROR;
        break;
      }
      hw->tools_aq_refs = saved;
    } else {
      // A length register with any of its top four bits set, together with a base that is not
      // ours, shows another user's ring there, which must not be overwritten.
      if (rd32(hw, I40E_TOOLS_SQ_LEN) > 0x0FFFFFFFu && !i40e_aq_tools_base_is_ours(hw)) {
        status = I40E_ERR_ADMIN_QUEUE_CRITICAL_ERROR;
        break;
      }
      i40e_aq_reprogram_rings(hw);
    }
    ice_aq_desc version;
    ice_fill_default_direct_desc(&version, i40e_aqc_opc_get_version);
    status = i40e_aq_send(hw, &version, nullptr, 0, nullptr);
    // The version command tells whether the queue works again. Another critical error uses up a
    // recovery and starts the next, while any other failure ends the attempts.
    if (status == I40E_ERR_ADMIN_QUEUE_CRITICAL_ERROR) continue;
    if (status) break;
    NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(hw->back);
    // The repeated request asks for the resource anew, so the flash ownership is released first
    // and not taken again here.
    if (opcode == i40e_aqc_opc_request_resource) {
      NalReleaseFlashOwnership(hw->back);
    } else if (adapter->FlashInfo.WriteOwnershipHeld || adapter->FlashInfo.ReadOwnershipHeld) {
      // The mode is noted before the release, since the held flags may not survive it. Write
      // ownership takes precedence when both are set.
      uint8_t mode = adapter->FlashInfo.WriteOwnershipHeld ? NAL_FLASH_OWNERSHIP_WRITE : NAL_FLASH_OWNERSHIP_READ;
      NalReleaseFlashOwnership(hw->back);
      NalAcquireFlashOwnership(hw->back, mode);
    }
    *desc = original;
    // The caller's buffer needs no saved copy: i40e_aq_send writes it back only on completion,
    // which a critical error never reached.
    status = i40e_aq_send(hw, desc, buffer, size, details);
  }
  hw->aq_recovering = 0;
  return status;
}
