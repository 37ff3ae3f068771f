// The device's protected blocks against the model's factory layout: words
// 0x30, 0x31 and 0x37 point to blocks whose first word is their length less
// one, word 0x33 is a one-word block, word 0x17 points to the OEM block.
#include <vector>

#include "adapters/module5/i40e_nvm.h"
#include "sim/models/x710/x710_factory_image.h"
#include "tests/x710/harness.h"

namespace x710test {
namespace {

namespace factory = sim::x710::factory;

class ProtectedBlocksTest : public X710OpenTest {
 protected:
  // Runs `body` under NVM write ownership.
  template <typename F>
  void Owned(F body) {
    ASSERT_EQ(NalAcquireFlashOwnership(h_, 1), 0u);
    body();
    NalReleaseFlashOwnership(h_);
  }
};

struct CountCase {
  uint32_t mask;
  uint16_t count;
};

TEST_F(ProtectedBlocksTest, BlocksByTypeWithTheirSizes) {
  Owned([&] {
    for (const CountCase &c :
         {CountCase{0x40, 3}, CountCase{0x1000, 1}, CountCase{0x80, 1}, CountCase{0x11C0, 5}, CountCase{0x2, 0}}) {
      uint16_t count = 0;
      EXPECT_EQ(i40e_get_protected_blocks(hw_, nullptr, &count, c.mask, nullptr, 0), I40E_SUCCESS);
      EXPECT_EQ(count, c.count) << c.mask;
    }
    i40e_protected_block blocks[5] = {};
    uint16_t count = 5;
    ASSERT_EQ(i40e_get_protected_blocks(hw_, blocks, &count, 0x11C0, nullptr, 0), I40E_SUCCESS);
    ASSERT_EQ(count, 5);
    const uint32_t offsets[] = {0x17, 0x30, 0x31, 0x33, 0x37};
    // The OEM block's first word is 0: (0 + 1) >> 1 words.
    const uint32_t sizes[] = {0, 4, 2, 1, 3};
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(blocks[i].offset, offsets[i]);
      EXPECT_EQ(blocks[i].size, sizes[i]) << offsets[i];
    }
    count = 2;  // three configuration blocks do not fit
    EXPECT_EQ(i40e_get_protected_blocks(hw_, blocks, &count, 0x40, nullptr, 0), I40E_ERR_BUF_TOO_SHORT);
    EXPECT_EQ(i40e_get_protected_blocks(hw_, blocks, nullptr, 0x40, nullptr, 0), I40E_ERR_PARAM);
  });
}

TEST_F(ProtectedBlocksTest, AnErasedPointerHasNoBlockAndASectorPointerAnEmptyOne) {
  ASSERT_EQ(NalWriteEeprom16(h_, 0x37, 0xFFFF), 0u);
  ASSERT_EQ(NalWriteEeprom16(h_, 0x31, 0x7FFF), 0u);
  Owned([&] {
    i40e_protected_block blocks[4] = {};
    uint16_t count = 4;
    ASSERT_EQ(i40e_get_protected_blocks(hw_, blocks, &count, 0x1040, nullptr, 0), I40E_SUCCESS);
    ASSERT_EQ(count, 3);  // 0x37 left out
    EXPECT_EQ(blocks[1].offset, 0x31u);
    EXPECT_EQ(blocks[1].size, 0u);
  });
}

// The device's configuration blocks carried into a new image: read from the
// NVM, merged into the image where the image's own pointers put them.
TEST_F(ProtectedBlocksTest, DeviceBlocksGoIntoAnImage) {
  std::vector<uint16_t> image = ShadowRam(true);
  for (uint32_t w = 0x600; w < 0x604; ++w) image[w] = 0;
  image[0x33] = 0;
  Owned([&] {
    i40e_protected_block blocks[3] = {};
    uint16_t count = 3;
    ASSERT_EQ(i40e_get_protected_blocks(hw_, blocks, &count, 0x40, nullptr, 0), I40E_SUCCESS);
    std::vector<uint16_t> data[3];
    for (int i = 0; i < 3; ++i) {
      data[i].assign(blocks[i].size, 0);
      blocks[i].data = data[i].data();
    }
    ASSERT_EQ(i40e_read_protected_blocks(hw_, blocks, count, nullptr, 0), I40E_SUCCESS);
    EXPECT_EQ(data[0], (std::vector<uint16_t>{3, 0xB001, 0xB002, 0xB003}));
    EXPECT_EQ(data[2], (std::vector<uint16_t>{factory::kWord33}));
    ASSERT_EQ(i40e_write_protected_blocks(hw_, blocks, count, image.data(), static_cast<uint32_t>(image.size())),
              I40E_SUCCESS);
  });
  EXPECT_EQ(image[0x600], 3);
  EXPECT_EQ(image[0x603], 0xB003);
  EXPECT_EQ(image[0x33], factory::kWord33);
  // A block read from an image that ends inside it is refused.
  i40e_protected_block block = {0x30, 0x40, 1, 0, 4, 0xFFFF, nullptr};
  uint16_t words[4] = {};
  block.data = words;
  EXPECT_EQ(i40e_read_protected_block(hw_, &block, image.data(), 0x602), I40E_ERR_PARAM);
}

// Only the block's bits of each word change.
TEST_F(ProtectedBlocksTest, AWriteMergesByTheWordMask) {
  uint16_t value = 0x5A5A;
  i40e_protected_block block = {0x33, 0x40, 0, 0, 1, 0x00FF, &value};
  Owned([&] { EXPECT_EQ(i40e_write_protected_block(hw_, &block, nullptr, 0), I40E_SUCCESS); });
  EXPECT_EQ(LiveWord(0x33), (factory::kWord33 & 0xFF00) | 0x5A);
  i40e_protected_block erased = {0x37, 0x1000, 1, 0, 3, 0xFFFF, &value};
  ASSERT_EQ(NalWriteEeprom16(h_, 0x37, 0xFFFF), 0u);
  Owned([&] { EXPECT_EQ(i40e_write_protected_block(hw_, &erased, nullptr, 0), I40E_ERR_CONFIG); });
}

}  // namespace
}  // namespace x710test
