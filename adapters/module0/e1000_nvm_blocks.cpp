// Protected blocks of the 1-gigabit NVM: the device's own configuration
// (MAC addresses, LED and manageability words, option ROM, firmware blocks)
// found through a per-family table, read from the NVM or a current image and
// written into a new image or the NVM word by word under the block's mask.
#include "adapters/module0/e1000_api.h"
#include "adapters/module0/e1000_osdep.h"

namespace {

// Blocks are first selected from a table by kind, with pointers checked and missing sizes worked
// out; the caller then attaches a data buffer to each, reads them from one place and writes them
// to another. Each step takes an optional image: with one, words come from and go to that array,
// without one they go through hw->nvm.ops. Sizes, offsets and image lengths count 16-bit words.
// Pointers are resolved in the place being accessed, so a block can sit at different positions in
// the old and the new image.
constexpr uint32_t kKindAddress = 0x1;
// Each kind is a separate bit, so one mask can select several: 0x9 takes the address and LED
// blocks.
constexpr uint32_t kKindAltAddress = 0x2;
constexpr uint32_t kKindLed = 0x8;
constexpr uint32_t kKindManageability = 0x40;
constexpr uint32_t kKindOptionRom = 0x80;
constexpr uint32_t kKindPhy = 0x100;
constexpr uint32_t kKindFirmware = 0x1000;
constexpr uint16_t kFirmwareSignature = 0x4C56;
constexpr uint32_t kOptionRomSizeShift = 1;
constexpr uint32_t kFirmwareSizeShift = 9;
// For a 16-bit pointer only 0xFFFF lies above this limit, the same value as kPointerBlank.
constexpr uint32_t kPointerLimit = 0xFFFE;
constexpr uint16_t kPointerBlank = 0xFFFF;

// clang-format off
constexpr e1000_nvm_protected_block kBlocks82576[] = {
    {0x00, kKindAddress, 0, 0, 3, 0xFFFF, nullptr},     {0x14, kKindLed, 0, 0, 1, 0x0480, nullptr},
    {0x24, kKindLed, 0, 0, 1, 0x0480, nullptr},         {0x30, kKindManageability, 0, 0, 7, 0xFFFF, nullptr},
    {0x38, kKindManageability, 0, 0, 4, 0xFFFF, nullptr}, {0x37, kKindAltAddress, 1, 0, 3, 0xFFFF, nullptr},
    {0x3D, kKindOptionRom, 1, 0, 0, 0xFFFF, nullptr},   {0x14, kKindPhy, 0, 0, 1, 0x2000, nullptr},
    {0x24, kKindPhy, 0, 0, 1, 0x2000, nullptr},         {0x0F, kKindPhy, 0, 0, 1, 0x0700, nullptr},
    {0x3C, kKindFirmware, 1, 0, 0, 0xFFFF, nullptr},
};
// clang-format on

// clang-format off
constexpr e1000_nvm_protected_block kBlocks82580[] = {
    {0x000, kKindAddress, 0, 0, 3, 0xFFFF, nullptr},      {0x080, kKindAddress, 0, 0, 3, 0xFFFF, nullptr},
    {0x0C0, kKindAddress, 0, 0, 3, 0xFFFF, nullptr},      {0x100, kKindAddress, 0, 0, 3, 0xFFFF, nullptr},
    {0x024, kKindLed, 0, 0, 1, 0x0480, nullptr},          {0x0A4, kKindLed, 0, 0, 1, 0x0480, nullptr},
    {0x0E4, kKindLed, 0, 0, 1, 0x0480, nullptr},          {0x124, kKindLed, 0, 0, 1, 0x0480, nullptr},
    {0x030, kKindManageability, 0, 0, 7, 0xFFFF, nullptr}, {0x038, kKindManageability, 0, 0, 4, 0xFFFF, nullptr},
    {0x037, kKindAltAddress, 1, 0, 12, 0xFFFF, nullptr},  {0x03D, kKindOptionRom, 1, 0, 0, 0xFFFF, nullptr},
    {0x00F, kKindPhy, 0, 0, 1, 0x0720, nullptr},          {0x03C, kKindFirmware, 1, 0, 0, 0xFFFF, nullptr},
};
// clang-format on

// One word of the NVM, or of the image when one is given (then the word
// must lie inside it).
int32_t ReadWord(e1000_hw *hw, uint32_t word, uint16_t *image, uint32_t image_words, uint16_t *value) {
  if (image) {
    // Only image access is bounded here; for the NVM the range check is left to the installed read
    // function.
    if (word >= image_words) return E1000_ERR_INVALID_ARGUMENT;
    *value = image[word];
    return E1000_SUCCESS;
  }
  return hw->nvm.ops.read(hw, static_cast<uint16_t>(word), 1, value);
}

// Where the block's words start: its word, or for a pointer block the
// pointer plus its offset. A pointer above the limit names no block.
int32_t BlockStart(e1000_hw *hw, const e1000_nvm_protected_block *block, uint16_t *image, uint32_t image_words,
                   uint32_t *start, bool *none) {
  *none = false;
  if (!block->pointer) {
    *start = block->word;
    return E1000_SUCCESS;
  }
  uint16_t pointer = 0;
  const int32_t ret = ReadWord(hw, block->word, image, image_words, &pointer);
  if (ret) return ret;
  // `start` is not set in this case, so callers must look at `none` before using it.
  if (pointer > kPointerLimit) {
    *none = true;
    return E1000_SUCCESS;
  }
  *start = pointer + block->offset;
  return E1000_SUCCESS;
}

// Only firmware blocks are examined. A missing or wrong signature sets `skip` and is not an error;
// an error is returned only when a word cannot be read.
int32_t e1000_validate_protected_block(e1000_hw *hw, e1000_nvm_protected_block *block, uint16_t *image,
                                       uint32_t image_words, bool *skip) {
  *skip = false;
  if (block->kind != kKindFirmware) return E1000_SUCCESS;
  uint32_t start = 0;
  bool none = false;
  int32_t ret = BlockStart(hw, block, image, image_words, &start, &none);
  if (ret || none) {
    *skip = true;
    return ret;
  }
  uint16_t first = 0;
  ret = ReadWord(hw, start, image, image_words, &first);
  if (ret) return ret;
  *skip = first != kFirmwareSignature;
  return E1000_SUCCESS;
}

}  // namespace

// Fills in block->size when the table leaves it at 0, using the length word stored in the block
// itself.
int32_t e1000_get_protected_block_size_generic(e1000_hw *hw, e1000_nvm_protected_block *block, uint16_t *image,
                                               uint32_t image_words) {
  DEBUGFUNC("e1000_get_protected_block_size_generic");
  if (!block) return E1000_ERR_INVALID_ARGUMENT;
  // A size fixed by the table is kept, and nothing is read.
  if (block->size) return E1000_SUCCESS;
  uint32_t start = 0;
  bool none = false;
  int32_t ret = BlockStart(hw, block, image, image_words, &start, &none);
  if (ret) return ret;
  if (none) {
    // With no block to measure, the size stays 0 and a later read copies nothing.
    block->size = 0;
    return E1000_SUCCESS;
  }
  // The length word follows the block's first word. Without an image it is
  // read from the NVM, so that blocks of the device itself have a size.
  uint16_t length = 0;
  ret = ReadWord(hw, start + 1, image, image_words, &length);
  if (ret) return ret;
  // The two kinds scale their length word differently: 0x0100 gives 0x80 words for an option ROM,
  // while 0x2000 gives 0x10 words for firmware.
  if (block->kind == kKindOptionRom) {
    block->size = length >> kOptionRomSizeShift;
  } else if (block->kind == kKindFirmware) {
    block->size = length >> kFirmwareSizeShift;
  } else {
    // Other kinds have no rule for a length word, so a zero size in their table entry is an error.
    return E1000_ERR_INVALID_ARGUMENT;
  }
  return E1000_SUCCESS;
}

// With `blocks` null this only counts the matches, so a caller can size its array first. With an
// array, *count gives its capacity on entry and the number filled on return; after an error *count
// is unchanged.
int32_t e1000_get_protected_blocks_from_table(e1000_hw *hw, const e1000_nvm_protected_block *table,
                                              uint32_t table_length, e1000_nvm_protected_block *blocks, uint32_t *count,
                                              uint32_t kind_mask, uint16_t *image, uint32_t image_words) {
  DEBUGFUNC("e1000_get_protected_blocks_from_table");
  uint32_t kept = 0;
  for (uint32_t i = 0; i < table_length; i++) {
    if (!(table[i].kind & kind_mask)) continue;
    if (table[i].pointer) {
      uint16_t pointer = 0;
      const int32_t ret = ReadWord(hw, table[i].word, image, image_words, &pointer);
      if (ret) return ret;
      // Blank pointers are dropped here for pointer blocks of any kind, because
      // e1000_validate_protected_block looks at firmware only.
      if (pointer == kPointerBlank) continue;
    }
    // The table is constant, so the computed size goes into a copy.
    e1000_nvm_protected_block block = table[i];
    bool skip = false;
    int32_t ret = e1000_validate_protected_block(hw, &block, image, image_words, &skip);
    if (ret) return ret;
    if (skip) continue;
    if (blocks) {
      if (kept >= *count) return E1000_ERR_NO_SPACE;
      // The table's data pointer is null; saving the caller's pointer keeps the struct copy from
      // wiping it out.
      uint16_t *data = blocks[kept].data;
      ret = e1000_get_protected_block_size_generic(hw, &block, image, image_words);
      blocks[kept] = block;
      blocks[kept].data = data;
      if (ret) return ret;
    }
    kept++;
  }
  *count = kept;
  return E1000_SUCCESS;
}

// A null count is refused here because the table walk dereferences it unchecked.
int32_t e1000_get_protected_blocks_82576(e1000_hw *hw, e1000_nvm_protected_block *blocks, uint32_t *count,
                                         uint32_t kind_mask, uint16_t *image, uint32_t image_words) {
  DEBUGFUNC("e1000_get_protected_blocks_82576");
  if (!count) return E1000_ERR_INVALID_ARGUMENT;
  return e1000_get_protected_blocks_from_table(hw, kBlocks82576, sizeof(kBlocks82576) / sizeof(kBlocks82576[0]), blocks,
                                               count, kind_mask, image, image_words);
}

// The same walk over a table with four address blocks, at 0x000, 0x080, 0x0C0 and 0x100.
int32_t e1000_get_protected_blocks_82580(e1000_hw *hw, e1000_nvm_protected_block *blocks, uint32_t *count,
                                         uint32_t kind_mask, uint16_t *image, uint32_t image_words) {
  DEBUGFUNC("e1000_get_protected_blocks_82580");
  if (!count) return E1000_ERR_INVALID_ARGUMENT;
  return e1000_get_protected_blocks_from_table(hw, kBlocks82580, sizeof(kBlocks82580) / sizeof(kBlocks82580[0]), blocks,
                                               count, kind_mask, image, image_words);
}

// The caller owns block->data, which must have room for block->size words.
int32_t e1000_read_protected_block_generic(e1000_hw *hw, e1000_nvm_protected_block *block, uint16_t *image,
                                           uint32_t image_words) {
  DEBUGFUNC("e1000_read_protected_block_generic");
  if (!block || !block->data) return E1000_ERR_INVALID_ARGUMENT;
  uint32_t start = 0;
  bool none = false;
  int32_t ret = BlockStart(hw, block, image, image_words, &start, &none);
  if (ret) return ret;
  // A block that does not exist or has no size is a success with data left as it was, so the
  // caller should not take success as proof that data was filled.
  if (none || block->size == 0) return E1000_SUCCESS;
  if (!image)
    return hw->nvm.ops.read(hw, static_cast<uint16_t>(start), static_cast<uint16_t>(block->size), block->data);
  // The whole range is checked before the first copy, so a block that runs past the image leaves
  // data unchanged.
  if (start + block->size > image_words) return E1000_ERR_INVALID_ARGUMENT;
  for (uint32_t i = 0; i < block->size; i++) block->data[i] = image[start + i];
  return E1000_SUCCESS;
}

// Merges block->data into the image, or into the NVM when there is none. The checksum is not
// recalculated here, so changing a word it covers calls for a checksum update afterwards.
int32_t e1000_write_protected_block_generic(e1000_hw *hw, e1000_nvm_protected_block *block, uint16_t *image,
                                            uint32_t image_words) {
  DEBUGFUNC("e1000_write_protected_block_generic");
  if (!block || !block->data) return E1000_ERR_INVALID_ARGUMENT;
  uint32_t start = 0;
  bool none = false;
  int32_t ret = BlockStart(hw, block, image, image_words, &start, &none);
  if (ret) return ret;
  // Unlike reading, this is an error: the saved data has nowhere to go.
  if (none) {
    DEBUGOUT("Error. Cannot merge record %d", block->word);
    return E1000_ERR_NVM;
  }
  // Checked before the loop so that the image is never partly changed. NVM writes have no such
  // guarantee: a failure midway leaves the earlier words written.
  if (image && start + block->size > image_words) return E1000_ERR_INVALID_ARGUMENT;
  for (uint32_t i = 0; i < block->size; i++) {
    // The bits outside the block's mask stay those of the word being
    // written: the new image's own word, or the NVM's.
    uint16_t current = 0;
    ret = ReadWord(hw, start + i, image, image_words, &current);
    if (ret) return ret;
    // With mask 0x0480, current word 0x1234 and data 0xFFFF, the result is 0x16B4: only the two
    // masked bits come from the data.
    uint16_t merged = static_cast<uint16_t>((current & ~block->mask) | (block->data[i] & block->mask));
    if (image) {
      image[start + i] = merged;
    } else if ((ret = hw->nvm.ops.write(hw, static_cast<uint16_t>(start + i), 1, &merged)) != E1000_SUCCESS) {
      return ret;
    }
  }
  return E1000_SUCCESS;
}

namespace {

using BlockOperation = int32_t (*)(e1000_hw *, e1000_nvm_protected_block *, uint16_t *, uint32_t);

// Each block in turn; the first failure ends the walk.
int32_t EachBlock(e1000_hw *hw, e1000_nvm_protected_block *blocks, uint32_t count, uint16_t *image,
                  uint32_t image_words, BlockOperation operation) {
  // A null array is refused even when count is 0.
  if (!blocks) return E1000_ERR_INVALID_ARGUMENT;
  for (uint32_t i = 0; i < count; i++) {
    // Blocks handled before a failure keep their result; nothing is rolled back.
    const int32_t ret = operation(hw, &blocks[i], image, image_words);
    if (ret) return ret;
  }
  return E1000_SUCCESS;
}

}  // namespace

int32_t e1000_read_protected_blocks_generic(e1000_hw *hw, e1000_nvm_protected_block *blocks, uint32_t count,
                                            uint16_t *image, uint32_t image_words) {
  DEBUGFUNC("e1000_read_protected_blocks_generic");
  return EachBlock(hw, blocks, count, image, image_words, e1000_read_protected_block_generic);
}

// Blocks may share a word, as the LED and PHY entries at 0x14 of the 82576 do. Since each write
// merges into the word as it then stands, the second keeps the bits set by the first.
int32_t e1000_write_protected_blocks_generic(e1000_hw *hw, e1000_nvm_protected_block *blocks, uint32_t count,
                                             uint16_t *image, uint32_t image_words) {
  DEBUGFUNC("e1000_write_protected_blocks_generic");
  return EachBlock(hw, blocks, count, image, image_words, e1000_write_protected_block_generic);
}
