// The three checksum rules on small hand-made images whose checksum words
// are known.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "sim/models/tengig/tengig_nvm.h"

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
  Image block_at_word15 = Generic4096();
  block_at_word15.Set(15, {0x0100}).Set(0x100, {2, 0x1111, 0x2222});
  Image block_past_end = Generic4096();
  block_past_end.Set(3, {0x0FFE}).Set(0xFFE, {2});
  struct Case {
    const char *name;
    const Image &image;
    int32_t generic, x540;
    // clang-format off
  } cases[] = {
      {"pointers erased", pointers_erased, 0xBAC6, 0xBAC6},
      {"block behind word 4", block_at_word4, 0x8687, 0xB9BA},
      {"block behind word 3", block_at_word3, 0x8687, 0x8687},
      {"firmware sections behind word 15", block_at_word15, 0xB9BA, 0xB9BA},
      {"block past the end", block_past_end, -1, 0xBABA - 0x0FFE},
  };
  // clang-format on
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
  Image f = b;
  f.Set(15, {0x0300}).Set(0x300, {2, 0x1111, 0x2222});
  EXPECT_EQ(ComputeChecksum(ChecksumRule::kX550, f.words.data(), 16384), (0x1878 - 0x0300) & 0xFFFF)
      << "only the pointer word itself counts";
  Image c = b;
  c.words[0x40] ^= 1;
  EXPECT_NE(ComputeChecksum(ChecksumRule::kX550, c.words.data(), 16384), 0x1878);
  EXPECT_EQ(ComputeChecksum(ChecksumRule::kX540, c.words.data(), 16384),
            ComputeChecksum(ChecksumRule::kX540, b.words.data(), 16384))
      << "word 0x40 lies outside the X540 rule";
}

// The factory images hold every pointer block of a real layout: the LAN
// blocks with the port addresses, the alternate address in the general
// block, the SAN blocks, the port table and firmware sections behind word
// 0x0F (in 2048-word units on an 82599 EEPROM of 4096 words), each section
// with a valid CRC-8; and their checksums hold by each rule.
TEST(FactoryImages, CarryEveryPointerBlockWithValidChecksums) {
  struct Case {
    ChecksumRule rule;
    uint16_t firmware_pointer;
    uint32_t lan0, lan1;
    // clang-format off
  } cases[] = {
      {ChecksumRule::kGeneric, 0x8001, 0x1B0, 0x1B8},
      {ChecksumRule::kX540, 0x0300, 0x262, 0x26A},
      {ChecksumRule::kX550, 0x0200, 0x181, 0x189},
  };
  // clang-format on
  for (const Case &c : cases) {
    for (bool swapped : {false, true}) {
      sim::tengig::FactoryParams p;
      p.rule = c.rule;
      p.mac_order_bit = swapped;
      const uint8_t mac[6] = {0x00, 0x1B, 0x21, 0xAB, 0x00, 0x10};
      std::copy(mac, mac + 6, p.mac);
      const std::vector<uint16_t> w = sim::tengig::BuildFactoryImage(p);
      const uint32_t n = static_cast<uint32_t>(w.size());
      EXPECT_EQ(w[15], c.firmware_pointer);
      EXPECT_TRUE(sim::tengig::ChecksumValid(c.rule, w.data(), n));
      EXPECT_TRUE(sim::tengig::SectionCrcsValid(c.rule, w.data(), n));
      const uint32_t port0 = swapped ? c.lan1 : c.lan0;
      EXPECT_EQ(sim::tengig::MacWordOffset(c.rule, w.data(), 0, n), port0);
      EXPECT_EQ(w[port0], 0x1B00);
      EXPECT_EQ(w[port0 + 1], 0xAB21);
      EXPECT_EQ(w[port0 + 2], 0x1000);
      const uint32_t port1 = swapped ? c.lan0 : c.lan1;
      EXPECT_EQ(w[port1 + 2], 0x1100);
      // The port table (word 0x37) lists both ports in order.
      EXPECT_EQ(w[w[0x37] + 2], 0x1000);
      EXPECT_EQ(w[w[0x37] + 5], 0x1100);
      // One changed word inside a section breaks its CRC.
      std::vector<uint16_t> broken = w;
      const uint32_t base = sim::tengig::FirmwareBase(w.data(), n);
      broken[c.rule == ChecksumRule::kX550 ? base + 0x21 : w[base] + 1] ^= 0x0100;
      EXPECT_FALSE(sim::tengig::SectionCrcsValid(c.rule, broken.data(), n));
    }
  }
}

}  // namespace
}  // namespace tengigtest
