// Control queues of the E810: descriptor rings in DMA memory, the Tools queue
// in CSRs, and the dispatch of every admin command.
#pragma once

#include "adapters/module7/ice_type.h"

ice_status ice_init_all_ctrlq(ice_hw *hw);
ice_status ice_init_ctrlq(ice_hw *hw, uint32_t q_type);
ice_status ice_init_check_adminq(ice_hw *hw);
void ice_shutdown_ctrlq(ice_hw *hw, uint32_t q_type);
void ice_shutdown_all_ctrlq(ice_hw *hw);

ice_status ice_init_sq(ice_hw *hw, ice_ctl_q_info *cq);
ice_status ice_init_rq(ice_hw *hw, ice_ctl_q_info *cq);
ice_status ice_shutdown_sq(ice_hw *hw, ice_ctl_q_info *cq);
ice_status ice_shutdown_rq(ice_hw *hw, ice_ctl_q_info *cq);

void ice_adminq_init_regs(ice_hw *hw);
void ice_sb_init_regs(ice_hw *hw);
void ice_ctlq_type2_init_regs(ice_hw *hw);
ice_status ice_ctl_q_init_regs(ice_hw *hw, uint32_t q_type);

// The record of a queue type (1 and 4 admin, 3 and 5 sideband, ...); NULL for
// any other type.
ice_ctl_q_info *ice_get_ctlq_by_type(ice_hw *hw, uint32_t q_type);
// A send ring is alive while its length register shows it enabled with its
// entry count.
bool ice_check_sq_alive(ice_hw *hw, ice_ctl_q_info *cq);

ice_status ice_aq_submit(ice_hw *hw, ice_aq_desc *desc, void *buf, uint16_t buf_size, ice_sq_cd *cd);
ice_status ice_aq_ring_send(ice_hw *hw, ice_aq_desc *desc, void *buf, uint16_t buf_size, ice_sq_cd *cd);
ice_status ice_ctlq_send(ice_hw *hw, ice_ctl_q_info *cq, ice_aq_desc *desc, void *buf, uint16_t buf_size,
                         ice_sq_cd *cd);
ice_status ice_ctlq_send_locked(ice_hw *hw, ice_ctl_q_info *cq, ice_aq_desc *desc, void *buf, uint16_t buf_size,
                                ice_sq_cd *cd);
ice_status ice_csr_send_cmd(ice_hw *hw, ice_aq_desc *desc, void *buf, uint16_t buf_size);
ice_status ice_ctlq_receive(ice_hw *hw, ice_ctl_q_info *cq, ice_rq_event_info *event, uint16_t *pending);
// Reclaims completed send descriptors; returns the number of free ones.
uint16_t ice_clean_sq(ice_hw *hw, ice_ctl_q_info *cq);

ice_status ice_aq_get_fw_version(ice_hw *hw, ice_sq_cd *cd);
ice_status ice_aq_queue_shutdown(ice_hw *hw, ice_ctl_q_info *cq, bool unloading);

// A sideband message: 12 bytes for a read, 16 for a write.
struct ice_sbq_msg {
  uint8_t dest_dev;
  uint8_t opcode;  // 0 read, non-zero write
  uint16_t msg_addr_low;
  uint32_t msg_addr_high;
  uint32_t data;
};
ice_status ice_sideband_reg_access(ice_hw *hw, ice_sbq_msg *msg, bool lock);
ice_status ice_sideband_reg_access_locked(ice_hw *hw, ice_sbq_msg *msg);

// Register offsets of the Tools queue in CSRs.
constexpr uint32_t ICE_CSR_DATA = 0x81000;
constexpr uint32_t ICE_CSR_CMD_DESC = 0x82000;
constexpr uint32_t ICE_CSR_RSP_DESC = 0x82020;
constexpr uint32_t ICE_CSR_CONTROL = 0x82040;
constexpr uint32_t ICE_CSR_ENABLE = 0x82044;
constexpr uint32_t ICE_CSR_CTL_REQUEST = 0x2;
constexpr uint32_t ICE_CSR_CTL_DONE1 = 0x4;
constexpr uint32_t ICE_CSR_CTL_DONE2 = 0x8;
constexpr uint32_t ICE_CSR_MAX_BUF = 4096;
