// The NVM blocks an image update keeps from the device: how long each is,
// reading them from the device or an image, writing them into an image or
// the device under their masks, and the per-MAC tables of the blocks.
#include "adapters/module3/ixgbe_api.h"
#include "src/efi2/nalos.h"

namespace {

// Carries selected NVM words from one place to another, where a place is the device or, if image
// is not null, an image in memory. The table query can be called with null blocks to get a count,
// then again to fill records with their lengths. The caller next attaches a data buffer to the
// records, the read fills the buffers, and the write merges them into the target under each
// record's mask. Offsets, lengths and image sizes count 16-bit words. A pointer of 0xFFFF marks an
// absent block and is not an error.
constexpr uint32_t kUnitBytesHalved = 0x80;  // the length in the word after the start, in bytes
constexpr uint32_t kUnitLengthWord = 0x200;  // the start word holds the length less itself
constexpr uint32_t kUnitSigned = 0x1000;     // a signed block: length in bits 9-15 of its second word
constexpr uint16_t kBlockSignature = 0x4C56;
// Compared with 16-bit words, so a >= test matches 0xFFFF alone. As a start value it also marks a
// block that has no place.
constexpr uint32_t kEndOfPointers = 0xFFFF;

// One word of the image, or of the device without an image.
int32_t Word(ixgbe_hw *hw, uint32_t at, const uint16_t *image, uint32_t words, uint16_t *value) {
  // With an image the device is not touched, even when the offset is out of range. The limit is in
  // words, not bytes.
  if (image) {
    if (at >= words) return IXGBE_ERR_INVALID_ARGUMENT;
    *value = image[at];
    return IXGBE_SUCCESS;
  }
  // The device read takes a 16-bit offset; refusing larger ones keeps the cast from wrapping to
  // the start of the NVM.
  if (at > 0xFFFF || !hw->eeprom.ops.read) return IXGBE_ERR_INVALID_ARGUMENT;
  return hw->eeprom.ops.read(hw, (uint16_t)at, value);
}

// Where the block's words start: the pointed word plus the adjustment, or
// the word offset itself; kEndOfPointers when the pointer names no place.
int32_t BlockStart(ixgbe_hw *hw, const ixgbe_nvm_protected_block *block, const uint16_t *image, uint32_t words,
                   uint32_t *start) {
  if (!block->pointer) {
    *start = block->word_offset;
    return IXGBE_SUCCESS;
  }
  // For the row Block(0x06, 0x20, 1, 17, 3, 0xFFFF) with 0x0400 in word 0x06, the start is 0x0400
  // + 17 = 0x0411 and the block covers words 0x0411 to 0x0413.
  uint16_t p = 0;
  int32_t status = Word(hw, block->word_offset, image, words, &p);
  if (status != IXGBE_SUCCESS) return status;
  *start = p >= kEndOfPointers ? kEndOfPointers : p + block->pointer_adjustment;
  return IXGBE_SUCCESS;
}

// The block table walk of one MAC: the table is copied record by record, so
// the caller's records carry their own lengths and data.
int32_t FromTable(ixgbe_hw *hw, const ixgbe_nvm_protected_block *table, uint32_t entries,
                  ixgbe_nvm_protected_block *blocks, uint32_t *count, uint32_t mask, uint16_t *image,
                  uint32_t image_size) {
  if (!count) return IXGBE_ERR_INVALID_ARGUMENT;
  return ixgbe_get_protected_blocks_from_table(hw, table, entries, blocks, count, mask, image, image_size);
}

// A length of 0 means that the NVM itself stores the length, which the size routine can work out
// for types 0x80, 0x200 and 0x1000; a row of another type needs a fixed length. Data starts out
// null, so records taken from a table have no buffer until the caller supplies one.
constexpr ixgbe_nvm_protected_block Block(uint32_t offset, uint32_t type, uint8_t pointer, uint32_t added,
                                          uint32_t length, uint16_t mask) {
  return {offset, type, pointer, added, length, mask, nullptr};
}

// clang-format off
constexpr ixgbe_nvm_protected_block k82599Blocks[] = {
    Block(0x07, 0x8, 1, 1, 1, 0x0100),    Block(0x08, 0x8, 1, 1, 1, 0x0100),  Block(0x09, 0x1, 1, 1, 3, 0xFFFF),
    Block(0x0A, 0x1, 1, 1, 3, 0xFFFF),    Block(0x09, 0x200, 1, 0, 0, 0xFFFF), Block(0x0A, 0x200, 1, 0, 0, 0xFFFF),
    Block(0x17, 0x80, 1, 0, 0, 0xFFFF),   Block(0x28, 0x800, 1, 0, 6, 0xFFFF), Block(0x27, 0x400, 1, 0, 8, 0xFFFF),
    Block(0x30, 0x40, 0, 0, 7, 0xFFFF),   Block(0x37, 0x2, 1, 0, 6, 0xFFFF),   Block(0x38, 0x20, 0, 0, 1, 0x0003),
    Block(0x06, 0x100, 1, 7, 1, 0x2700),  Block(0x06, 0x20, 1, 17, 3, 0xFFFF), Block(0x20, 0x1000, 1, 0, 0, 0xFFFF),
};
// clang-format on

// clang-format off
constexpr ixgbe_nvm_protected_block kX540Blocks[] = {
    Block(0x07, 0x8, 1, 1, 1, 0x0100),   Block(0x08, 0x8, 1, 1, 1, 0x0100),   Block(0x09, 0x1, 1, 1, 3, 0xFFFF),
    Block(0x0A, 0x1, 1, 1, 3, 0xFFFF),   Block(0x09, 0x200, 1, 0, 0, 0xFFFF), Block(0x0A, 0x200, 1, 0, 0, 0xFFFF),
    Block(0x17, 0x80, 1, 0, 0, 0xFFFF),  Block(0x28, 0x800, 1, 0, 6, 0xFFFF), Block(0x27, 0x400, 1, 0, 8, 0xFFFF),
    Block(0x30, 0x40, 0, 0, 2, 0xFFFF),  Block(0x33, 0x40, 0, 0, 3, 0xFFFF),  Block(0x37, 0x2, 1, 0, 6, 0xFFFF),
    Block(0x38, 0x20, 0, 0, 1, 0x0003),  Block(0x06, 0x100, 1, 7, 1, 0x2000), Block(0x00, 0x100, 0, 0, 1, 0x0700),
    Block(0x04, 0x10, 0, 0, 1, 0xFFFF),  Block(0x0F, 0x10, 0, 0, 1, 0xFFFF),  Block(0x05, 0x10, 0, 0, 1, 0xFFFF),
    Block(0x06, 0x20, 1, 17, 3, 0xFFFF), Block(0x20, 0x1000, 1, 0, 0, 0xFFFF),
};
// clang-format on

// clang-format off
constexpr ixgbe_nvm_protected_block kX550Blocks[] = {
    Block(0x09, 0x1, 1, 1, 3, 0xFFFF),       Block(0x0A, 0x1, 1, 1, 3, 0xFFFF),
    Block(0x17, 0x80, 1, 0, 0, 0xFFFF),      Block(0x28, 0x400, 1, 0, 6, 0xFFFF),
    Block(0x27, 0x800, 1, 0, 9, 0xFFFF),     Block(0x30, 0x40, 0, 0, 7, 0xFFFF),
    Block(0x37, 0x2, 1, 0, 6, 0xFFFF),       Block(0x38, 0x20, 0, 0, 1, 0x01EF),
    Block(0x20, 0x1000, 1, 0, 0, 0xFFFF),    Block(0x01, 0x20, 0, 0, 1, 0x8F0A),
    Block(0x06, 0x4000, 1, 4, 4, 0xFFFF),    Block(0x06, 0x20, 1, 16, 2, 0xFFFF),
    Block(0x06, 0x20, 1, 28, 1, 0xFFFF),     Block(0x07, 0x8000, 1, 2, 1, 0x0008),
    Block(0x08, 0x8000, 1, 2, 1, 0x0008),    Block(0x09, 0x10000, 1, 4, 2, 0xFFFF),
    Block(0x0A, 0x10000, 1, 4, 2, 0xFFFF),   Block(0x09, 0x20000, 1, 6, 1, 0xFFFF),
    Block(0x0A, 0x20000, 1, 6, 1, 0xFFFF),   Block(0x10, 0x40000, 0, 0, 1, 0xFFFF),
    Block(0x2C, 0x80000, 0, 0, 1, 0xFFFF),   Block(0x2F, 0x100000, 1, 0, 512, 0xFFFF),
    Block(0x06, 0x200000, 1, 8, 1, 0x0001),  Block(0x06, 0x2000, 1, 10, 1, 0x0020),
    Block(0x06, 0x20, 1, 2, 1, 0xFFFF),      Block(0x06, 0x20, 1, 32, 1, 0xFFFF),
    Block(0x07, 0x8000, 1, 0, 2, 0xFFFF),    Block(0x08, 0x8000, 1, 0, 2, 0xFFFF),
    Block(0x09, 0x20, 1, 0, 1, 0xFFFF),      Block(0x0A, 0x20, 1, 0, 1, 0xFFFF),
    Block(0x25, 0x20, 0, 0, 2, 0xFFFF),
};
// clang-format on

template <uint32_t N>
constexpr uint32_t Entries(const ixgbe_nvm_protected_block (&)[N]) {
  // Takes the row count from the array's type, so a row added to a table is walked without a
  // second change.
  return N;
}

}  // namespace

int32_t ixgbe_get_protected_block_size_generic(ixgbe_hw *hw, ixgbe_nvm_protected_block *block, uint16_t *image,
                                               uint32_t image_size) {
  DEBUGFUNC("ixgbe_get_protected_block_size_generic");
  if (!block) return IXGBE_ERR_INVALID_ARGUMENT;
  // A length already set is taken as final and nothing is read. To measure a block again, for
  // another image say, its length must first be put back to 0.
  if (block->length) return IXGBE_SUCCESS;
  uint32_t p = 0;
  if (block->pointer) {
    uint16_t value = 0;
    int32_t status = Word(hw, block->word_offset, image, image_size, &value);
    if (status != IXGBE_SUCCESS) return IXGBE_ERR_INVALID_ARGUMENT;
    // An absent block has no words, which is a valid answer and not a failure.
    if (value >= kEndOfPointers) {
      block->length = 0;
      return IXGBE_SUCCESS;
    }
    // The pointer adjustment is not added here, so a row that leaves its length at 0 must have an
    // adjustment of 0 as well, as such rows in the three tables do.
    p = value;
  }
  uint16_t word = 0;
  switch (block->unit) {
    case kUnitBytesHalved:
      if (Word(hw, p + 1, image, image_size, &word) != IXGBE_SUCCESS) return IXGBE_ERR_INVALID_ARGUMENT;
      // Bytes become words and an odd count rounds down: 0x0021 gives 16 words.
      block->length = word >> 1;
      return IXGBE_SUCCESS;
    case kUnitLengthWord:
      if (Word(hw, p, image, image_size, &word) != IXGBE_SUCCESS) return IXGBE_ERR_INVALID_ARGUMENT;
      // The stored count leaves out the word that holds it, so a stored 5 gives 6 words. The
      // 32-bit sum lets 0xFFFF become 0x10000 and not 0.
      block->length = (uint32_t)word + 1;
      return IXGBE_SUCCESS;
    case kUnitSigned:
      if (Word(hw, p + 1, image, image_size, &word) != IXGBE_SUCCESS) return IXGBE_ERR_INVALID_ARGUMENT;
      // Seven bits hold the count, so a signed block has at most 127 words; 0x2E00 gives 23.
      block->length = word >> 9;
      return IXGBE_SUCCESS;
    default:
      return IXGBE_ERR_INVALID_ARGUMENT;
  }
}

namespace {

// What a block read or write does with one block, once its start is known.
typedef int32_t (*BlockStep)(ixgbe_hw *hw, ixgbe_nvm_protected_block *block, uint32_t index, uint32_t start,
                             uint16_t *image, uint32_t image_size);

// The block's words from the image, or from the device with the EEPROM
// read-buffer operation.
int32_t ReadStep(ixgbe_hw *hw, ixgbe_nvm_protected_block *block, uint32_t, uint32_t start, uint16_t *image,
                 uint32_t image_size) {
  // A length still at 0 reads as an empty block and succeeds, so lengths must be worked out before
  // the read or nothing is copied.
  if (start == kEndOfPointers || block->length == 0) return IXGBE_SUCCESS;
  if (image) {
    if (start + block->length > image_size) return IXGBE_ERR_INVALID_ARGUMENT;
    // Words are copied whole; the mask comes into play when they are written.
    for (uint32_t k = 0; k < block->length; k++) block->data[k] = image[start + k];
    return IXGBE_SUCCESS;
  }
  // The end may reach 0x10000, one past the last word, which keeps the cast of start + done within
  // 16 bits.
  if (start + block->length > 0x10000 || !hw->eeprom.ops.read_buffer) return IXGBE_ERR_INVALID_ARGUMENT;
  for (uint32_t done = 0; done < block->length;) {
    // Reads go out in pieces of at most 256 words. The 512-word X550 block takes two, and a block
    // of 0x250 words takes 0x100, 0x100 and 0x50.
    uint32_t chunk = block->length - done > 0x100 ? 0x100 : block->length - done;
    int32_t status = hw->eeprom.ops.read_buffer(hw, (uint16_t)(start + done), (uint16_t)chunk, block->data + done);
    if (status != IXGBE_SUCCESS) return status;
    done += chunk;
  }
  return IXGBE_SUCCESS;
}

// Each word keeps the bits outside the mask and takes the block's bits
// inside it; a word that does not change is not written.
int32_t WriteStep(ixgbe_hw *hw, ixgbe_nvm_protected_block *block, uint32_t index, uint32_t start, uint16_t *image,
                  uint32_t image_size) {
  // The target has no place for this block. It is logged and passed over with success, so that the
  // records after it are still merged.
  if (start == kEndOfPointers) {
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Cannot merge record %d\n", "ixgbe_write_protected_blocks_generic",
                  (int)index);
    return IXGBE_SUCCESS;
  }
  for (uint32_t k = 0; k < block->length; k++) {
    uint16_t current = 0;
    int32_t status = Word(hw, start + k, image, image_size, &current);
    if (status != IXGBE_SUCCESS) return status;
    // With mask 0x0100, a current word of 0x1234 and a saved word of 0xFFFF the result is 0x1334:
    // bit 8 alone comes from the saved block.
    uint16_t value = (uint16_t)((current & ~block->mask) | (block->data[k] & block->mask));
    if (value == current) continue;
    if (image) {
      image[start + k] = value;
      continue;
    }
    if (!hw->eeprom.ops.write) return IXGBE_NOT_IMPLEMENTED;
    // Word has already refused offsets above 0xFFFF on this path, so the cast loses nothing. If
    // the write fails, the words before it stay written.
    status = hw->eeprom.ops.write(hw, (uint16_t)(start + k), value);
    if (status != IXGBE_SUCCESS) return status;
  }
  return IXGBE_SUCCESS;
}

// The one loop of the block read and write: the read needs every block's
// data buffer, the write those of the blocks with words; each block's start
// is found, then its step runs.
int32_t ForEachBlock(ixgbe_hw *hw, ixgbe_nvm_protected_block *blocks, uint32_t count, uint16_t *image,
                     uint32_t image_size, BlockStep step) {
  if (!blocks && count) return IXGBE_ERR_INVALID_ARGUMENT;
  // Buffers are checked for the whole array before the first step runs, so a record without one is
  // refused while the target is still unchanged.
  for (uint32_t i = 0; i < count; i++)
    if (!blocks[i].data && (blocks[i].length || step == ReadStep)) return IXGBE_ERR_INVALID_ARGUMENT;
  for (uint32_t i = 0; i < count; i++) {
    uint32_t start = 0;
    // The pointer is followed anew in the place being read or written. A block saved from the
    // device therefore lands where the image's own pointer leads, which may be a different offset.
    int32_t status = BlockStart(hw, &blocks[i], image, image_size, &start);
    if (status == IXGBE_SUCCESS) status = step(hw, &blocks[i], i, start, image, image_size);
    if (status != IXGBE_SUCCESS) return status;
  }
  return IXGBE_SUCCESS;
}

}  // namespace

// The caller owns the data buffers, and each needs room for its record's length in words.
int32_t ixgbe_read_protected_blocks_generic(ixgbe_hw *hw, ixgbe_nvm_protected_block *blocks, uint32_t count,
                                            uint16_t *image, uint32_t image_size) {
  DEBUGFUNC("ixgbe_read_protected_blocks_generic");
  return ForEachBlock(hw, blocks, count, image, image_size, ReadStep);
}

// An image is changed in place. The number of words comes from the record, not from the block
// found in the target, and a failure leaves the blocks before it merged.
int32_t ixgbe_write_protected_blocks_generic(ixgbe_hw *hw, ixgbe_nvm_protected_block *blocks, uint32_t count,
                                             uint16_t *image, uint32_t image_size) {
  DEBUGFUNC("ixgbe_write_protected_blocks_generic");
  return ForEachBlock(hw, blocks, count, image, image_size, WriteStep);
}

// Blocks of other types pass without a read. For a signed block a failed read counts as not valid,
// so the table walk leaves the block out and goes on.
bool ixgbe_validate_protected_block(ixgbe_hw *hw, ixgbe_nvm_protected_block *block, uint16_t *image,
                                    uint32_t image_size) {
  if (block->unit != kUnitSigned) return true;
  uint32_t start = 0;
  if (BlockStart(hw, block, image, image_size, &start) != IXGBE_SUCCESS || start == kEndOfPointers) return false;
  uint16_t first = 0;
  if (Word(hw, start, image, image_size, &first) != IXGBE_SUCCESS) return false;
  return first == kBlockSignature;
}

int32_t ixgbe_get_protected_blocks_from_table(ixgbe_hw *hw, const ixgbe_nvm_protected_block *table, uint32_t entries,
                                              ixgbe_nvm_protected_block *blocks, uint32_t *count, uint32_t mask,
                                              uint16_t *image, uint32_t image_size) {
  DEBUGFUNC("ixgbe_get_protected_blocks_from_table");
  // count works both ways: on entry the capacity of blocks, on return the number found. With null
  // blocks the walk just counts and ignores the capacity. On an error count keeps its old value,
  // though blocks may already hold some records.
  if (!count) return IXGBE_ERR_INVALID_ARGUMENT;
  uint32_t found = 0;
  for (uint32_t i = 0; i < entries; i++) {
    ixgbe_nvm_protected_block entry = table[i];
    // The type doubles as a selection bit, so a mask of 0x240 takes the rows of types 0x200 and
    // 0x40.
    if (!(entry.unit & mask)) continue;
    if (entry.pointer) {
      uint16_t p = 0;
      int32_t status = Word(hw, entry.word_offset, image, image_size, &p);
      if (status != IXGBE_SUCCESS) return status;
      if (p == 0xFFFF) continue;
    }
    if (!ixgbe_validate_protected_block(hw, &entry, image, image_size)) continue;
    if (blocks) {
      if (found >= *count) return IXGBE_ERR_NO_SPACE;
      // Lengths are worked out just when records are filled, so a counting call can succeed where
      // the filling call then fails on a length it cannot read.
      int32_t status = ixgbe_get_protected_block_size_generic(hw, &entry, image, image_size);
      if (status != IXGBE_SUCCESS) return status;
      blocks[found] = entry;
    }
    found++;
  }
  *count = found;
  return IXGBE_SUCCESS;
}

int32_t ixgbe_get_protected_blocks_82599(ixgbe_hw *hw, ixgbe_nvm_protected_block *blocks, uint32_t *count,
                                         uint32_t mask, uint16_t *image, uint32_t image_size) {
  DEBUGFUNC("ixgbe_get_protected_blocks_82599");
  return FromTable(hw, k82599Blocks, Entries(k82599Blocks), blocks, count, mask, image, image_size);
}

// The rows differ from the 82599's even for the same mask. Type 0x40 is two records here, words
// 0x30 to 0x31 and 0x33 to 0x35, against one of seven words there, and type 0x10 has three rows
// here and none there. A count taken for one MAC does not fit another.
int32_t ixgbe_get_protected_blocks_X540(ixgbe_hw *hw, ixgbe_nvm_protected_block *blocks, uint32_t *count, uint32_t mask,
                                        uint16_t *image, uint32_t image_size) {
  DEBUGFUNC("ixgbe_get_protected_blocks_X540");
  return FromTable(hw, kX540Blocks, Entries(kX540Blocks), blocks, count, mask, image, image_size);
}

// Several rows can share one pointer word. Mask 0x20 selects nine rows, four of them through word
// 0x06; if that word reads 0xFFFF while words 0x09 and 0x0A hold pointers, five records are found.
int32_t ixgbe_get_protected_blocks_X550(ixgbe_hw *hw, ixgbe_nvm_protected_block *blocks, uint32_t *count, uint32_t mask,
                                        uint16_t *image, uint32_t image_size) {
  DEBUGFUNC("ixgbe_get_protected_blocks_X550");
  return FromTable(hw, kX550Blocks, Entries(kX550Blocks), blocks, count, mask, image, image_size);
}
