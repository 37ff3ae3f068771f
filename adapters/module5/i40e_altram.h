// The firmware's alternate RAM (AltRAM): 2048 dwords the firmware keeps for
// the functions (configuration, the lock-down state in dword 27), written
// and read by dword pairs or blocks, and closed with configuration done.
#pragma once

#include "adapters/module5/i40e_type.h"

i40e_status i40e_aq_cmd_0900(i40e_hw *hw, uint32_t addr0, uint32_t value0, uint32_t addr1, uint32_t value1,
                             i40e_asq_cmd_details *cd);
i40e_status i40e_aq_cmd_0901(i40e_hw *hw, uint32_t addr, uint32_t count, void *buffer, i40e_asq_cmd_details *cd);
i40e_status i40e_aq_cmd_0902(i40e_hw *hw, uint32_t addr0, uint32_t *value0, uint32_t addr1, uint32_t *value1,
                             i40e_asq_cmd_details *cd);
i40e_status i40e_aq_cmd_0903(i40e_hw *hw, uint32_t addr, uint32_t count, void *buffer, i40e_asq_cmd_details *cd);
// Configuration done: `reset_needed` is bit 1 of the answer's byte 16.
i40e_status i40e_aq_cmd_0904(i40e_hw *hw, uint8_t flags, bool *reset_needed, i40e_asq_cmd_details *cd);
