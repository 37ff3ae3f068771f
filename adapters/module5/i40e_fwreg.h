// Registers through the firmware: the debug register read and write, the
// receive-control register commands with their retry on a busy firmware, and
// the RSS control register written that way.
#pragma once

#include "adapters/module5/i40e_type.h"

i40e_status i40e_aq_debug_write_register(i40e_hw *hw, uint32_t reg, uint64_t value, i40e_asq_cmd_details *cd);
i40e_status i40e_aq_cmd_0206(i40e_hw *hw, uint32_t reg, uint32_t *value, i40e_asq_cmd_details *cd);
i40e_status i40e_aq_cmd_0207(i40e_hw *hw, uint32_t reg, uint32_t value, i40e_asq_cmd_details *cd);
uint32_t i40e_read_reg_via_fw(i40e_hw *hw, uint32_t reg);
void i40e_write_reg_via_fw(i40e_hw *hw, uint32_t reg, uint32_t value);

// Settings of the RSS control register: hash-table size code (at most 5), a
// further size code (at most 3) and two values (at most 10 and 9).
struct i40e_rss_ctl_settings {
  uint32_t hash_size;
  uint32_t lut_size;
  uint32_t first;
  uint32_t second;
};
i40e_status i40e_write_reg_1c0ac0(i40e_hw *hw, const i40e_rss_ctl_settings *settings);
