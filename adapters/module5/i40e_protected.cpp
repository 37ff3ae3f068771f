// The device's protected blocks (the OEM block, the two configuration blocks,
// one configuration word and the manageability block) found through their
// pointer words, read and merged into the NVM or into a new image.
#include "adapters/module5/i40e_nvm.h"
#include "adapters/module5/i40e_osdep.h"

namespace {

constexpr uint32_t kTypeOem = 0x80;
constexpr uint32_t kTypeConfiguration = 0x40;
constexpr uint32_t kTypeManageability = 0x1000;
// An erased pointer word, meaning that the block does not exist.
constexpr uint16_t kNoBlock = 0xFFFF;
constexpr uint16_t kNoBlockSectors = 0x7FFF;

// clang-format off
constexpr i40e_protected_block kBuiltInBlocks[] = {
    {0x17, kTypeOem, 1, 0, 0, 0xFFFF, nullptr},
    {0x30, kTypeConfiguration, 1, 0, 0, 0xFFFF, nullptr},
    {0x31, kTypeConfiguration, 1, 0, 0, 0xFFFF, nullptr},
    {0x33, kTypeConfiguration, 0, 0, 1, 0xFFFF, nullptr},
    {0x37, kTypeManageability, 1, 0, 0, 0xFFFF, nullptr},
};
// clang-format on

i40e_status ImageOrNvmWord(i40e_hw *hw, uint32_t offset, const uint16_t *image, uint32_t image_words, uint16_t *word) {
  // With an image the word comes from there and the NVM is not touched; without one, image_words
  // is ignored.
  if (!image) return i40e_read_sr_word(hw, offset, word);
  if (offset >= image_words) return I40E_ERR_PARAM;
  *word = image[offset];
  return I40E_SUCCESS;
}

// The first word of a block (its pointer plus the extra offset, or its offset).
i40e_status BlockStart(i40e_hw *hw, const i40e_protected_block *block, const uint16_t *image, uint32_t image_words,
                       uint32_t *start) {
  // A block that is no pointer sits at its offset directly, and its extra offset is not applied.
  if (!block->is_pointer) {
    *start = block->offset;
    return I40E_SUCCESS;
  }
  uint16_t pointer = 0;
  i40e_status status = ImageOrNvmWord(hw, block->offset, image, image_words, &pointer);
  if (status) return status;
  // A missing block is reported as a configuration error, which the write path tells apart from a
  // failed read.
  if (pointer > 0xFFFE) return I40E_ERR_CONFIG;
  *start = (uint32_t)pointer + block->extra_offset;
  return I40E_SUCCESS;
}

}  // namespace

i40e_status i40e_get_protected_blocks(i40e_hw *hw, i40e_protected_block *blocks, uint16_t *count, uint32_t type_mask,
                                      const uint16_t *image, uint32_t image_words) {
  if (!count) return I40E_ERR_PARAM;
  return i40e_get_protected_blocks_from_table(hw, kBuiltInBlocks, sizeof kBuiltInBlocks / sizeof kBuiltInBlocks[0],
                                              blocks, count, type_mask, image, image_words);
}

// Copies the table entries that match the type mask and exist, and fills in their sizes. With null
// blocks it only counts, so a caller can size its array first. Otherwise *count must hold the
// capacity on entry; it is replaced by the number found only on success. The data pointers are
// copied from the table, and null ones must be set before a block is read or written.
i40e_status i40e_get_protected_blocks_from_table(i40e_hw *hw, const i40e_protected_block *table, uint16_t table_count,
                                                 i40e_protected_block *blocks, uint16_t *count, uint32_t type_mask,
                                                 const uint16_t *image, uint32_t image_words) {
  if (!table || !count) return I40E_ERR_PARAM;
  uint16_t found = 0;
  for (uint16_t i = 0; i < table_count; ++i) {
    if (!(table[i].type_mask & type_mask)) continue;
    if (table[i].is_pointer) {
      uint16_t pointer = 0;
      // Whether a block exists is decided by the NVM's pointer word even if an image is given; the
      // image serves for the size.
      i40e_status status = i40e_read_sr_word(hw, table[i].offset, &pointer);
      if (status) return status;
      if (pointer >= kNoBlock) continue;
    }
    if (blocks) {
      if (found >= *count) return I40E_ERR_BUF_TOO_SHORT;
      blocks[found] = table[i];
      i40e_status status = i40e_get_protected_block_size(hw, &blocks[found], image, image_words);
      if (status) return status;
    }
    ++found;
  }
  *count = found;
  return I40E_SUCCESS;
}

i40e_status i40e_get_protected_block_size(i40e_hw *hw, i40e_protected_block *block, const uint16_t *image,
                                          uint32_t image_words) {
  if (!block) return I40E_ERR_PARAM;
  // A size already known is kept, which is how the single configuration word, with no length word
  // of its own, gets through.
  if (block->size) return I40E_SUCCESS;
  uint16_t pointer = (uint16_t)block->offset;
  if (block->is_pointer) {
    i40e_status status = ImageOrNvmWord(hw, block->offset, image, image_words, &pointer);
    if (status) return status;
    // Both markers give size 0 and success: an absent block is not an error here.
    if (pointer > 0xFFFE || pointer == kNoBlockSectors) {
      block->size = 0;
      return I40E_SUCCESS;
    }
  }
  uint16_t head = 0;
  if (block->type_mask & (kTypeConfiguration | kTypeManageability)) {
    i40e_status status = ImageOrNvmWord(hw, pointer, image, image_words, &head);
    if (status) return status;
    // The length word does not count itself: 10 means 11 words in all.
    block->size = (uint32_t)head + 1;
  } else if (block->type_mask & kTypeOem) {
    i40e_status status = ImageOrNvmWord(hw, pointer, image, image_words, &head);
    if (status) return status;
    // Halved with rounding up: a length word of 5 gives 3 words, 4 gives 2.
    block->size = ((uint32_t)head + 1) >> 1;
  } else {
    return I40E_ERR_PARAM;
  }
  return I40E_SUCCESS;
}

i40e_status i40e_read_protected_block(i40e_hw *hw, i40e_protected_block *block, const uint16_t *image,
                                      uint32_t image_words) {
  if (!block || !block->data) return I40E_ERR_PARAM;
  uint32_t start = 0;
  i40e_status status = BlockStart(hw, block, image, image_words, &start);
  if (status) return status;
  if (image) {
    // Compared by subtraction, after start is known to lie within the image, so that start plus
    // size cannot wrap around.
    if (start > image_words || block->size > image_words - start) return I40E_ERR_PARAM;
    for (uint32_t i = 0; i < block->size; ++i) block->data[i] = image[start + i];
    return I40E_SUCCESS;
  }
  uint16_t words = (uint16_t)block->size;
  if (!words) return I40E_SUCCESS;
  return i40e_read_sr_buffer_locked(hw, start, &words, block->data);
}

i40e_status i40e_read_protected_blocks(i40e_hw *hw, i40e_protected_block *blocks, uint16_t count, const uint16_t *image,
                                       uint32_t image_words) {
  if (!blocks) return I40E_ERR_PARAM;
  // All buffers are checked before the first read, so a missing one fails the call with no block
  // filled.
  for (uint16_t i = 0; i < count; ++i)
    if (!blocks[i].data) return I40E_ERR_PARAM;
  for (uint16_t i = 0; i < count; ++i) {
    i40e_status status = i40e_read_protected_block(hw, &blocks[i], image, image_words);
    if (status) return status;
  }
  return I40E_SUCCESS;
}

// Merges a block's data word by word into the image if there is one, else into the NVM. The
// pointer is taken from the same target. A failure stops at that word and leaves the earlier ones
// written.
i40e_status i40e_write_protected_block(i40e_hw *hw, i40e_protected_block *block, uint16_t *image,
                                       uint32_t image_words) {
  if (!block || !block->data) return I40E_ERR_PARAM;
  uint32_t start = 0;
  i40e_status status = BlockStart(hw, block, image, image_words, &start);
  if (status == I40E_ERR_CONFIG) {
    i40e_debug(hw, I40E_DEBUG_PACKAGE, "%s: Error. Cannot merge record %d", "i40e_write_protected_block",
               block->offset);
    return status;
  }
  if (status) return status;
  for (uint32_t i = 0; i < block->size; ++i) {
    uint16_t current = 0;
    status = i40e_read_sr_word(hw, start + i, &current);
    if (status) return status;
    // Only bits in the mask are taken from the data, the rest keep the NVM's value even when the
    // target is an image. Current 0x1234, data 0xABCD and mask 0x00FF give 0x12CD; the built-in
    // blocks use 0xFFFF and replace the whole word.
    const uint16_t merged = (uint16_t)((current & ~block->word_mask) | (block->data[i] & block->word_mask));
    if (image) {
      if (start + i >= image_words) return I40E_ERR_PARAM;
      image[start + i] = merged;
    } else {
      status = __i40e_write_nvm_word(hw, start + i, merged);
      if (status) return status;
    }
  }
  return I40E_SUCCESS;
}

i40e_status i40e_write_protected_blocks(i40e_hw *hw, i40e_protected_block *blocks, uint16_t count, uint16_t *image,
                                        uint32_t image_words) {
  if (!blocks) return I40E_ERR_PARAM;
  // Checked up front so that a missing buffer is found before anything is changed; a later failure
  // does not undo blocks already written.
  for (uint16_t i = 0; i < count; ++i)
    if (!blocks[i].data) return I40E_ERR_PARAM;
  for (uint16_t i = 0; i < count; ++i) {
    i40e_status status = i40e_write_protected_block(hw, &blocks[i], image, image_words);
    if (status) return status;
  }
  return I40E_SUCCESS;
}
