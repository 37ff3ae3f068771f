// The capability walk over a configuration image: found, absent, and lists
// that are malformed (circular, pointing into the header, 0xFF).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "src/efi2/nalos.h"

namespace {

// A 256-byte image with the capability-list bit and a chain of (offset, id)
// entries, each pointing at the next; the last points at `terminator`.
std::vector<uint8_t> Image(const std::vector<std::pair<uint8_t, uint8_t>> &chain, uint8_t terminator = 0) {
  std::vector<uint8_t> image(4096, 0);
  image[6] = 0x10;
  image[0x34] = chain.empty() ? terminator : chain[0].first;
  for (size_t i = 0; i < chain.size(); ++i) {
    image[chain[i].first] = chain[i].second;
    image[chain[i].first + 1] = i + 1 < chain.size() ? chain[i + 1].first : terminator;
  }
  return image;
}

TEST(NalFindPciCapability, FindsEachCapabilityOfAChain) {
  std::vector<uint8_t> image = Image({{0x40, 0x01}, {0x50, 0x05}, {0x70, 0x11}, {0xA0, 0x10}});
  struct Case {
    uint8_t id;
    uint32_t offset;
  };
  const Case cases[] = {{0x01, 0x40}, {0x05, 0x50}, {0x11, 0x70}, {0x10, 0xA0}};
  for (const Case &c : cases) {
    uint32_t offset = 0;
    uint8_t *found = _NalFindPciCapability(image.data(), c.id, &offset);
    ASSERT_NE(found, nullptr) << int(c.id);
    EXPECT_EQ(offset, c.offset);
    EXPECT_EQ(found, image.data() + c.offset);
  }
  EXPECT_EQ(_NalFindPciCapability(image.data(), 0x09, nullptr), nullptr);
}

TEST(NalFindPciCapability, NoListWithoutTheStatusBit) {
  std::vector<uint8_t> image = Image({{0x40, 0x05}});
  image[6] = 0x00;
  EXPECT_EQ(_NalFindPciCapability(image.data(), 0x05, nullptr), nullptr);
}

TEST(NalFindPciCapability, MalformedListsEnd) {
  struct Case {
    const char *name;
    std::vector<uint8_t> image;
  };
  std::vector<Case> cases;
  // Circular: 0x40 -> 0x50 -> 0x40 ..., the wanted ID is never there.
  cases.push_back({"circular", Image({{0x40, 0x01}, {0x50, 0x05}}, 0x40)});
  // Points at itself.
  cases.push_back({"self loop", Image({{0x40, 0x01}}, 0x40)});
  // Next pointer into the header.
  cases.push_back({"into the header", Image({{0x40, 0x01}}, 0x10)});
  // 0xFF ends the walk.
  cases.push_back({"0xFF", Image({{0x40, 0x01}}, 0xFF)});
  // First pointer below 0x40.
  cases.push_back({"first pointer in the header", Image({}, 0x20)});
  for (Case &c : cases) {
    EXPECT_EQ(_NalFindPciCapability(c.image.data(), 0x11, nullptr), nullptr) << c.name;
  }
}

TEST(NalFindPciCapability, PointerLowBitsAreIgnored) {
  std::vector<uint8_t> image = Image({{0x40, 0x01}, {0x60, 0x11}});
  image[0x41] = 0x63;  // reserved low bits set in the next pointer
  uint32_t offset = 0;
  ASSERT_NE(_NalFindPciCapability(image.data(), 0x11, &offset), nullptr);
  EXPECT_EQ(offset, 0x60u);
}

TEST(NalFindPciCapability, LongValidChainIsWalkedUpTo48Hops) {
  // 48 capabilities at 0x40, 0x44, ... : the last one is still found.
  std::vector<std::pair<uint8_t, uint8_t>> chain;
  for (int i = 0; i < 48; ++i) chain.push_back({static_cast<uint8_t>(0x40 + 4 * i), 0x01});
  chain.back().second = 0x11;
  std::vector<uint8_t> image = Image(chain);
  uint32_t offset = 0;
  ASSERT_NE(_NalFindPciCapability(image.data(), 0x11, &offset), nullptr);
  EXPECT_EQ(offset, 0x40u + 4u * 47u);
}

}  // namespace
