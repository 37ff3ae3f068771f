// The shared code's PF reset with its wait for a global reset, and the
// clean-up of interrupts and queues before one.
#pragma once

#include "adapters/module5/i40e_type.h"

i40e_status i40e_pf_reset(i40e_hw *hw);
i40e_status i40e_poll_globr(i40e_hw *hw, uint32_t retry_limit);
void i40e_clear_hw_regs(i40e_hw *hw);
