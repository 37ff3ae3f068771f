// The three checksum rules on small hand-made images whose checksum words
// are known.
#include <gtest/gtest.h>

#include <vector>

#include "sim/models/tengig_nvm.h"

namespace tengigtest {
namespace {

using sim::tengig::ChecksumRule;
using sim::tengig::ComputeChecksum;

struct Image {
  std::vector<uint16_t> words;
  explicit Image(uint32_t size) : words(size, 0) {}
  Image &Set(uint32_t at, std::initializer_list<uint16_t> values) {
    for (uint16_t v : values) words[at++] = v;
    return *this;
  }
};

// Every pointer word 0: no block.
Image Generic4096() { return Image(4096); }

TEST(ChecksumRules, GenericAndX540) {
  Image pointers_erased(4096);
  for (uint32_t i = 3; i <= 14; ++i) pointers_erased.words[i] = 0xFFFF;
  Image block_at_word4 = Generic4096();
  block_at_word4.Set(4, {0x0100}).Set(0x100, {2, 0x1111, 0x2222});
  Image block_at_word3 = Generic4096();
  block_at_word3.Set(3, {0x0100}).Set(0x100, {2, 0x1111, 0x2222});
  Image block_past_end = Generic4096();
  block_past_end.Set(3, {0x0FFE}).Set(0xFFE, {2});
  struct Case {
    const char *name;
    const Image &image;
    int32_t generic, x540;
  } cases[] = {
      {"pointers erased", pointers_erased, 0xBAC6, 0xBAC6},
      {"block behind word 4", block_at_word4, 0x8687, 0xB9BA},
      {"block behind word 3", block_at_word3, 0x8687, 0x8687},
      {"block past the end", block_past_end, -1, 0xBABA - 0x0FFE},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(ComputeChecksum(ChecksumRule::kGeneric, c.image.words.data(), 4096), c.generic) << c.name;
    EXPECT_EQ(ComputeChecksum(ChecksumRule::kX540, c.image.words.data(), 4096), c.x540) << c.name;
  }
}

TEST(ChecksumRules, X550) {
  Image a(16384);
  a.Set(0x2F, {0x055B}).Set(2, {0xFFFF, 0xFFFF});
  for (uint32_t i = 6; i <= 14; ++i) a.words[i] = 0xFFFF;
  EXPECT_EQ(ComputeChecksum(ChecksumRule::kX550, a.words.data(), 16384), 0xB56A);
  Image b = a;
  b.Set(6, {0x0100}).Set(9, {0x0200}).Set(0x200, {3, 0x1122, 0x3344, 0x5566});
  for (uint32_t i = 0x100; i <= 0x123; ++i) b.words[i] = 1;
  b.words[0x124] = 0x7777;  // past the fixed block
  EXPECT_EQ(ComputeChecksum(ChecksumRule::kX550, b.words.data(), 16384), 0x1878);
  Image c = b;
  c.words[0x40] ^= 1;
  EXPECT_NE(ComputeChecksum(ChecksumRule::kX550, c.words.data(), 16384), 0x1878);
  EXPECT_EQ(ComputeChecksum(ChecksumRule::kX540, c.words.data(), 16384),
            ComputeChecksum(ChecksumRule::kX540, b.words.data(), 16384))
      << "word 0x40 lies outside the X540 rule";
}

}  // namespace
}  // namespace tengigtest
