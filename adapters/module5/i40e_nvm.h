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
i40e_status i40e_aq_read_nvm(i40e_hw *hw, uint8_t module, uint32_t byte_offset, uint16_t length, void *data, bool last,
                             i40e_asq_cmd_details *cd);
i40e_status i40e_aq_update_nvm(i40e_hw *hw, uint8_t module, uint32_t byte_offset, uint16_t length, void *data,
                               bool last, uint8_t preservation, i40e_asq_cmd_details *cd);

// The NVM command parameters: byte 16 command flags (0x01 last command), 17
// module pointer, 18-19 length in bytes, 20-23 byte offset.
void i40e_fill_nvm_params(ice_aq_desc *desc, uint8_t module, uint32_t byte_offset, uint16_t length, bool last);
i40e_status i40e_aq_erase_nvm(i40e_hw *hw, uint8_t module, uint32_t offset, uint16_t length, bool last,
                              i40e_asq_cmd_details *cd);
// Flags AND 0x60 go to byte 16 of an update command without data; none: -5.
i40e_status i40e_aq_rearrange_nvm(i40e_hw *hw, uint8_t flags, i40e_asq_cmd_details *cd);
i40e_status i40e_aq_read_nvm_cfg(i40e_hw *hw, uint8_t cmd_flags, uint32_t field_id, void *data, uint16_t size,
                                 uint16_t *element_count, i40e_asq_cmd_details *cd);
i40e_status i40e_aq_write_nvm_cfg(i40e_hw *hw, uint8_t cmd_flags, void *data, uint16_t size, uint16_t element_count,
                                  i40e_asq_cmd_details *cd);
i40e_status i40e_aq_nvm_progress(i40e_hw *hw, uint8_t *progress, i40e_asq_cmd_details *cd);
i40e_status i40e_aq_write_activate(i40e_hw *hw, uint8_t a, uint8_t b, uint32_t value, i40e_asq_cmd_details *cd);
// A refusal with return code 3 is -60 (not implemented).
i40e_status i40e_aq_nvm_cmd_0720(i40e_hw *hw, i40e_asq_cmd_details *cd);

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

// The record of the words the shadow RAM took since the last commit, which
// the commit must bring to the flash: reserved before an update is sent (-18
// when it cannot be allocated), so that a word the firmware took is never
// left out of it for want of memory; noted once the firmware took the update
// (a refused word changes nothing the commit must prove); forgotten once a
// commit was checked or the adapter is released.
i40e_status i40e_reserve_sr_record(i40e_hw *hw);
i40e_status i40e_note_sr_written(i40e_hw *hw, uint32_t offset, uint16_t count, const uint16_t *data);
void i40e_forget_sr_written(i40e_hw *hw);
bool i40e_sr_was_written(const i40e_hw *hw, uint32_t offset, uint16_t *value);

// The PBA string into a buffer of size bytes (NUL-terminated; empty on any
// failure).
i40e_status i40e_read_pba_string(i40e_hw *hw, uint8_t *buffer, uint32_t size);

i40e_status i40e_calc_nvm_checksum(i40e_hw *hw, uint16_t *checksum);
// The same sum read through the caller's sector buffer (I40E_SR_SECTOR_WORDS
// words): a caller that must not fail for want of memory once it has
// committed takes the buffer before.
i40e_status i40e_calc_nvm_checksum_in(i40e_hw *hw, uint16_t *sector, uint16_t *checksum);
i40e_status i40e_validate_nvm_checksum(i40e_hw *hw, uint16_t *checksum);
// Whether word i falls in the 512-word area that starts at the pointer; the
// area is taken in 32 bits, so a pointer of 0xFFFF excludes nothing below it.
bool i40e_sr_word_in_area(uint32_t i, uint16_t pointer);

// ---- Protected blocks: device words an NVM image must keep -------------------------------
// One block: at `offset`, or (is_pointer) at the word that `offset` holds plus
// `extra_offset`; `size` words (0 until computed) whose `word_mask` bits
// belong to the block; `data` the caller's words for reads and writes.
struct i40e_protected_block {
  uint32_t offset;
  uint32_t type_mask;
  uint32_t is_pointer;
  uint32_t extra_offset;
  uint32_t size;
  uint16_t word_mask;
  uint16_t *data;
};

// With `image` (shadow-RAM words), words come from and go to the image
// instead of the NVM. `count` is the capacity of `blocks` in, the blocks
// found out; without `blocks` only the matching records are counted.
i40e_status i40e_get_protected_blocks(i40e_hw *hw, i40e_protected_block *blocks, uint16_t *count, uint32_t type_mask,
                                      const uint16_t *image, uint32_t image_words);
i40e_status i40e_get_protected_blocks_from_table(i40e_hw *hw, const i40e_protected_block *table, uint16_t table_count,
                                                 i40e_protected_block *blocks, uint16_t *count, uint32_t type_mask,
                                                 const uint16_t *image, uint32_t image_words);
i40e_status i40e_get_protected_block_size(i40e_hw *hw, i40e_protected_block *block, const uint16_t *image,
                                          uint32_t image_words);
i40e_status i40e_read_protected_block(i40e_hw *hw, i40e_protected_block *block, const uint16_t *image,
                                      uint32_t image_words);
i40e_status i40e_read_protected_blocks(i40e_hw *hw, i40e_protected_block *blocks, uint16_t count, const uint16_t *image,
                                       uint32_t image_words);
i40e_status i40e_write_protected_block(i40e_hw *hw, i40e_protected_block *block, uint16_t *image, uint32_t image_words);
i40e_status i40e_write_protected_blocks(i40e_hw *hw, i40e_protected_block *blocks, uint16_t count, uint16_t *image,
                                        uint32_t image_words);
