// The blocks a whole-image write keeps from the device: the per-MAC tables
// walked by class, the lengths each unit gives, reading them from the device
// and writing them into an image under their masks.
#include <gtest/gtest.h>

#include <vector>

#include "adapters/module3/ixgbe_api.h"
#include "tests/tengig/harness.h"

namespace tengigtest {
namespace {

constexpr uint32_t kLanAddresses = 0x1, kLanBlocks = 0x200, kAltSan = 0x400, kSigned = 0x1000, kSettings = 0x20;

class ProtectedBlocks : public TengigTest {
 protected:
  ixgbe_hw *Open82599() {
    NAL_ADAPTER_HANDLE h = BootLargeNvmAndOpen(k82599);
    EXPECT_NE(h, 0u);
    return h ? _NalIxgbeGetHw(h) : nullptr;
  }
  std::vector<ixgbe_nvm_protected_block> Blocks(ixgbe_hw *hw, uint32_t mask, std::vector<uint16_t> *image) {
    uint32_t count = 0;
    uint16_t *words = image ? image->data() : nullptr;
    const uint32_t size = image ? static_cast<uint32_t>(image->size()) : 0;
    EXPECT_EQ(ixgbe_get_protected_blocks(hw, nullptr, &count, mask, words, size), 0);
    std::vector<ixgbe_nvm_protected_block> blocks(count);
    EXPECT_EQ(ixgbe_get_protected_blocks(hw, blocks.data(), &count, mask, words, size), 0);
    return blocks;
  }
};

// The LAN address blocks (three words after each LAN pointer) and the LAN
// blocks whose length word gives their size (seven words plus the length
// word itself), read from the device.
TEST_F(ProtectedBlocks, LanBlocksOfThe82599FromTheDevice) {
  ixgbe_hw *hw = Open82599();
  ASSERT_NE(hw, nullptr);
  std::vector<ixgbe_nvm_protected_block> addresses = Blocks(hw, kLanAddresses, nullptr);
  ASSERT_EQ(addresses.size(), 2u);
  EXPECT_EQ(addresses[0].word_offset, 0x09u);
  EXPECT_EQ(addresses[1].word_offset, 0x0Au);
  std::vector<uint16_t> data[2] = {std::vector<uint16_t>(3), std::vector<uint16_t>(3)};
  addresses[0].data = data[0].data();
  addresses[1].data = data[1].data();
  ASSERT_EQ(ixgbe_read_protected_blocks(hw, addresses.data(), 2, nullptr, 0), 0);
  EXPECT_EQ(data[0], (std::vector<uint16_t>{0x1100, 0x3322, 0x5544}));
  EXPECT_EQ(data[1], (std::vector<uint16_t>{0x1100, 0x3322, 0x5644}));
  std::vector<ixgbe_nvm_protected_block> lan = Blocks(hw, kLanBlocks, nullptr);
  ASSERT_EQ(lan.size(), 2u);
  EXPECT_EQ(lan[0].length, 8u);
  EXPECT_EQ(lan[1].length, 8u);
}

// Blocks are taken by class; a pointer that reads 0xFFFF leaves its block
// out; a signed block counts only behind its signature, with its length in
// bits 9-15 of its second word; a table larger than the caller's array is
// refused.
TEST_F(ProtectedBlocks, TheTableWalkSkipsErasedPointersAndUnsignedBlocks) {
  ixgbe_hw *hw = Open82599();
  ASSERT_NE(hw, nullptr);
  std::vector<uint16_t> image = Words(0, 4096, true);
  EXPECT_EQ(Blocks(hw, kAltSan, &image).size(), 1u);
  image[0x27] = 0xFFFF;
  EXPECT_EQ(Blocks(hw, kAltSan, &image).size(), 0u) << "erased pointer";
  EXPECT_EQ(Blocks(hw, kSigned, &image).size(), 0u) << "no signature";
  image[0x20] = 0x400;
  image[0x400] = 0x4C56;
  image[0x401] = 3 << 9;
  std::vector<ixgbe_nvm_protected_block> signed_blocks = Blocks(hw, kSigned, &image);
  ASSERT_EQ(signed_blocks.size(), 1u);
  EXPECT_EQ(signed_blocks[0].length, 3u);
  ixgbe_nvm_protected_block one[1] = {};
  uint32_t capacity = 1;
  EXPECT_EQ(ixgbe_get_protected_blocks(hw, one, &capacity, kLanAddresses, image.data(), 4096), IXGBE_ERR_NO_SPACE);
  EXPECT_EQ(ixgbe_get_protected_blocks(hw, one, nullptr, kLanAddresses, image.data(), 4096),
            IXGBE_ERR_INVALID_ARGUMENT);
}

// The device's blocks written into a new image: inside each block's mask the
// device's bits, outside it the image's; the device itself is not written.
TEST_F(ProtectedBlocks, DeviceBlocksGoIntoANewImageUnderTheirMasks) {
  ixgbe_hw *hw = Open82599();
  ASSERT_NE(hw, nullptr);
  const std::vector<uint16_t> device = Words(0, 4096, true);
  std::vector<uint16_t> image(4096, 0xFFFF);
  for (uint32_t w : {0x06u, 0x09u, 0x0Au}) image[w] = device[w];
  std::vector<ixgbe_nvm_protected_block> blocks = Blocks(hw, kSettings | kLanAddresses, nullptr);
  ASSERT_EQ(blocks.size(), 4u) << "word 0x38, the alternate address and both LAN addresses";
  std::vector<std::vector<uint16_t>> data;
  for (auto &b : blocks) data.emplace_back(b.length);
  for (size_t i = 0; i < blocks.size(); ++i) blocks[i].data = data[i].data();
  ASSERT_EQ(ixgbe_read_protected_blocks(hw, blocks.data(), static_cast<uint32_t>(blocks.size()), nullptr, 0), 0);
  ASSERT_EQ(ixgbe_write_protected_blocks(hw, blocks.data(), static_cast<uint32_t>(blocks.size()), image.data(), 4096),
            0);
  EXPECT_EQ(image[0x38], (0xFFFF & ~0x0003) | (device[0x38] & 0x0003));
  for (uint32_t k = 0; k < 3; ++k) {
    EXPECT_EQ(image[0x1B0 + k], device[0x1B0 + k]) << "LAN 0 address";
    EXPECT_EQ(image[0x1B8 + k], device[0x1B8 + k]) << "LAN 1 address";
    EXPECT_EQ(image[device[0x06] + 17 + k], device[device[0x06] + 17 + k]) << "alternate address";
  }
  EXPECT_EQ(image[0x1B3], 0xFFFF) << "the rest of the LAN block is the image's";
  EXPECT_EQ(Words(0, 4096, true), device);
}

}  // namespace
}  // namespace tengigtest
