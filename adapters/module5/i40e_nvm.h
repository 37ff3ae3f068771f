// The X710 NVM layer: shadow-RAM size and blank test, the firmware's NVM
// resource lock, shadow-RAM reads through GLNVM_SRCTL or the admin queue,
// update commands with their limits, and the software checksum.
#pragma once

#include "adapters/module5/i40e_type.h"

i40e_status i40e_init_nvm(i40e_hw *hw);
i40e_status i40e_acquire_nvm(i40e_hw *hw, uint16_t access);
void i40e_release_nvm(i40e_hw *hw);

i40e_status i40e_aq_request_resource(i40e_hw *hw, uint16_t resource, uint16_t access, uint8_t number,
                                     uint64_t *time_left, i40e_asq_cmd_details *cd);
i40e_status i40e_aq_release_resource(i40e_hw *hw, uint16_t resource, uint8_t number, i40e_asq_cmd_details *cd);
i40e_status i40e_aq_read_nvm(i40e_hw *hw, uint8_t module, uint32_t byte_offset, uint16_t length, void *data,
                             bool last, i40e_asq_cmd_details *cd);
i40e_status i40e_aq_update_nvm(i40e_hw *hw, uint8_t module, uint32_t byte_offset, uint16_t length, void *data,
                               bool last, uint8_t preservation, i40e_asq_cmd_details *cd);

i40e_status i40e_read_sr_word(i40e_hw *hw, uint32_t offset, uint16_t *word);
i40e_status i40e_read_sr_buffer(i40e_hw *hw, uint32_t offset, uint16_t *count, uint16_t *data);
i40e_status i40e_read_sr_buffer_locked(i40e_hw *hw, uint32_t offset, uint16_t *count, uint16_t *data);
i40e_status i40e_poll_sr_srctl_done_bit(i40e_hw *hw);
i40e_status i40e_read_nvm_word_srctl(i40e_hw *hw, uint32_t offset, uint16_t *word);
i40e_status i40e_read_nvm_buffer_srctl(i40e_hw *hw, uint32_t offset, uint16_t *count, uint16_t *data);
i40e_status i40e_read_nvm_aq(i40e_hw *hw, uint8_t module, uint32_t offset, uint16_t count, void *data, bool last);
i40e_status i40e_read_nvm_word_aq(i40e_hw *hw, uint32_t offset, uint16_t *word);
i40e_status i40e_read_nvm_buffer_aq(i40e_hw *hw, uint32_t offset, uint16_t *count, uint16_t *data);

i40e_status i40e_write_nvm_aq(i40e_hw *hw, uint8_t module, uint32_t offset, uint16_t count, void *data, bool last);
i40e_status __i40e_write_nvm_word(i40e_hw *hw, uint32_t offset, uint16_t word);

// The PBA string into a buffer of size bytes (NUL-terminated; empty on any
// failure).
i40e_status i40e_read_pba_string(i40e_hw *hw, uint8_t *buffer, uint32_t size);

i40e_status i40e_calc_nvm_checksum(i40e_hw *hw, uint16_t *checksum);
i40e_status i40e_validate_nvm_checksum(i40e_hw *hw, uint16_t *checksum);
// Whether word i falls in the 512-word area that starts at the pointer; the
// area is taken in 32 bits, so a pointer of 0xFFFF excludes nothing below it.
bool i40e_sr_word_in_area(uint32_t i, uint16_t pointer);
