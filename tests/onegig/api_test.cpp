// The shared code's protected-block wrappers: each reaches the family's NVM
// operation, and answers -3 when the family has none.
#include <gtest/gtest.h>

#include "adapters/module0/e1000_api.h"
#include "tests/onegig/harness.h"

namespace onegigtest {
namespace {

// Takes one protected block through the wrappers in order: found, sized, read, then written into
// an image, with each call relying on the block record filled so far. The same calls are then
// repeated with the operations removed, and the lookup once more on a second controller.
constexpr uint32_t kApiKindFirmware = 4096;
constexpr int32_t kApiNoOperation = -3;

using OneGigApi = OneGigTest;

TEST_F(OneGigApi, ProtectedBlockWrappersReachTheFamilyOrAnswerMinusThree) {
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  ASSERT_NE(h, 0u);
  // A signed firmware block of 0x400 >> 9 = 2 words at 0x200, named by word 0x3C.
  ASSERT_EQ(NalWriteEeprom16(h, 0x3C, 0x0200), 0u);
  ASSERT_EQ(NalWriteEeprom16(h, 0x200, 0x4C56), 0u);
  ASSERT_EQ(NalWriteEeprom16(h, 0x201, 0x0400), 0u);
  e1000_hw *hw = _NalI8254xGetHw(h);
  uint32_t count = 1;
  e1000_nvm_protected_block block{};
  ASSERT_EQ(e1000_get_protected_blocks(hw, &block, &count, kApiKindFirmware, nullptr, 0), 0);
  EXPECT_EQ(block.word, 0x3Cu);
  // Cleared so that the 2 checked below can only come from the size call.
  block.size = 0;
  ASSERT_EQ(e1000_get_protected_block_size(hw, &block, nullptr, 0), 0);
  EXPECT_EQ(block.size, 2u);
  uint16_t data[2] = {};
  block.data = data;
  ASSERT_EQ(e1000_read_protected_blocks(hw, &block, 1, nullptr, 0), 0);
  EXPECT_EQ(data[1], 0x0400);
  uint16_t image[0x240] = {};
  // The image carries its own pointer word, and the two words read above land at 0x200 and 0x201,
  // inside its 0x240 words.
  image[0x3C] = 0x0200;
  ASSERT_EQ(e1000_write_protected_blocks(hw, &block, 1, image, 0x240), 0);
  EXPECT_EQ(image[0x200], 0x4C56);
  EXPECT_EQ(image[0x201], 0x0400);

  // Done last on this controller, since the wrappers have nothing left to call afterwards.
  hw->nvm.ops.get_protected_block_size = nullptr;
  hw->nvm.ops.get_protected_blocks = nullptr;
  hw->nvm.ops.read_protected_blocks = nullptr;
  hw->nvm.ops.write_protected_blocks = nullptr;
  EXPECT_EQ(e1000_get_protected_blocks(hw, &block, &count, kApiKindFirmware, nullptr, 0), kApiNoOperation);
  EXPECT_EQ(e1000_get_protected_block_size(hw, &block, nullptr, 0), kApiNoOperation);
  EXPECT_EQ(e1000_read_protected_blocks(hw, &block, 1, nullptr, 0), kApiNoOperation);
  EXPECT_EQ(e1000_write_protected_blocks(hw, &block, 1, image, 0x240), kApiNoOperation);
  Stop();

  // The I210 family keeps no protected blocks.
  Controller i210;
  i210.model = "i210";
  i210.device = kI210;
  i210.ports = 1;
  Boot(i210);
  // The earlier handle belonged to the stopped controller, so a new one is needed.
  h = Open();
  ASSERT_NE(h, 0u);
  EXPECT_EQ(e1000_get_protected_blocks(_NalI8254xGetHw(h), nullptr, &count, kApiKindFirmware, nullptr, 0),
            kApiNoOperation);
}

}  // namespace
}  // namespace onegigtest
