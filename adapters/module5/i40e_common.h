// The common part of the X710 hardware code the module's road uses: MAC type,
// shared-code initialisation, feature flags by firmware API, capability
// discovery and storage, the MAC address read, PF context and register reads
// through the firmware.
#pragma once

#include "adapters/module5/i40e_type.h"

i40e_status i40e_set_mac_type(i40e_hw *hw);
i40e_status i40e_init_shared_code(i40e_hw *hw);
void i40e_set_hw_flags(i40e_hw *hw);

i40e_status i40e_aq_list_caps(i40e_hw *hw, void *buffer, uint16_t size, uint16_t *data_size, uint16_t opcode,
                              i40e_asq_cmd_details *cd);
void i40e_store_caps(i40e_hw *hw, const void *buffer, uint32_t count, uint16_t opcode);

i40e_status i40e_aq_read_mac_addr_raw(i40e_hw *hw, uint16_t *flags, void *buffer, i40e_asq_cmd_details *cd);
i40e_status i40e_aq_read_mac_addr(i40e_hw *hw, uint8_t *mac);
i40e_status i40e_aq_set_pf_context(i40e_hw *hw, uint8_t pf_id, i40e_asq_cmd_details *cd);
i40e_status i40e_aq_debug_read_register(i40e_hw *hw, uint32_t reg, uint64_t *value, i40e_asq_cmd_details *cd);
i40e_status i40e_aq_nvm_update_in_process(i40e_hw *hw, bool start, i40e_asq_cmd_details *cd);
