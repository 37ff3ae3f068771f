// The X710 admin queue: ring set-up and teardown on the PF, Tools or VF
// register set, the send and receive algorithms, and the send wrapper that
// recovers from a critical firmware error on the Tools queue.
#pragma once

#include "adapters/module5/i40e_type.h"

i40e_status i40e_aq_bring_up(i40e_hw *hw);
i40e_status i40e_aq_take_down(i40e_hw *hw);

void i40e_aq_set_reg_offsets(i40e_hw *hw);
i40e_status i40e_aq_init_send_ring(i40e_hw *hw);
i40e_status i40e_aq_init_recv_ring(i40e_hw *hw);
i40e_status i40e_aq_free_send_ring(i40e_hw *hw);
i40e_status i40e_aq_free_recv_ring(i40e_hw *hw);
// Fresh indices for both rings and their registers programmed again; every
// receive descriptor is re-armed, since slots the firmware wrote but nobody
// consumed would otherwise keep their write-back contents.
void i40e_aq_reprogram_rings(i40e_hw *hw);

i40e_status i40e_aq_send(i40e_hw *hw, ice_aq_desc *desc, void *buffer, uint16_t size, i40e_asq_cmd_details *details);
i40e_status i40e_aq_send_with_recovery(i40e_hw *hw, ice_aq_desc *desc, void *buffer, uint16_t size,
                                       i40e_asq_cmd_details *details);
i40e_status i40e_aq_receive(i40e_hw *hw, i40e_arq_event_info *event, uint16_t *pending);
// Reclaims completed send descriptors; returns the number of free ones.
uint16_t i40e_clean_asq(i40e_hw *hw);
bool i40e_aq_send_done(i40e_hw *hw);
bool i40e_aq_send_ring_alive(i40e_hw *hw);
i40e_status i40e_aq_send_queue_shutdown(i40e_hw *hw, bool unloading);
void i40e_aq_dump_desc(i40e_hw *hw, uint32_t category, const ice_aq_desc *desc, const void *buffer, uint16_t size);
i40e_status i40e_aq_read_versions(i40e_hw *hw, uint16_t *fw_major, uint16_t *fw_minor, uint32_t *fw_build,
                                  uint16_t *api_major, uint16_t *api_minor, i40e_asq_cmd_details *cd);

// Whether the firmware's admin-queue API is major.minor or later.
inline bool i40e_aq_api_at_least(const i40e_hw *hw, uint16_t major, uint16_t minor) {
  return hw->aq.api_maj_ver > major || (hw->aq.api_maj_ver == major && hw->aq.api_min_ver >= minor);
}

// Whether the Tools send ring registers show a base that is not this queue's.
bool i40e_aq_tools_base_is_ours(i40e_hw *hw);
