// The X550 family's firmware slots against the simulated host-interface
// firmware, and the X550EM_a's feature-configuration block in the NVM and in
// an image.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "src/flash/nalflash.h"
#include "tests/tengig/harness.h"

namespace tengigtest {
namespace {

constexpr Kind kSlotsX550EmA = {"X550EmA", "x550", 0x15C4, 0x30006, 0x60000000u, 0x55B};

class X550Slots : public TengigTest {
 protected:
  NAL_ADAPTER_HANDLE BootAndOpen(const Kind &kind) { return BootLargeNvmAndOpen(kind); }
  static const NAL_ADAPTER_FUNCTIONS &Table(NAL_ADAPTER_HANDLE h) { return ((NAL_ADAPTER_STRUCTURE *)h)->Functions; }
  // The configuration and security-revision commands the firmware received.
  uint64_t HostCommands() { return Commands("0x3A") + Commands("0x3B"); }
};

// The simulated firmware knows neither query: the answers are the failures,
// never a made-up success.
TEST_F(X550Slots, FirmwareRefusalsAreFailures) {
  NAL_ADAPTER_HANDLE h = BootAndOpen(kX550);
  ASSERT_NE(h, 0u);
  EXPECT_FALSE(NalIsOptInSupported(h));
  auto update = (NAL_STATUS(*)(NAL_ADAPTER_HANDLE, uint32_t))Table(h).NalUpdateMinimalSecurityRevision;
  ASSERT_NE(update, nullptr);
  EXPECT_EQ(update(h, 0x100280), NAL_HOST_IF_COMMAND_FAILED);
  Close(h);
}

// Module masks are checked before anything reaches the firmware.
TEST_F(X550Slots, MinimalSecurityRevisionWantsExactlyTheSupportedModules) {
  NAL_ADAPTER_HANDLE h = BootAndOpen(kX550);
  ASSERT_NE(h, 0u);
  auto update = (NAL_STATUS(*)(NAL_ADAPTER_HANDLE, uint32_t))Table(h).NalUpdateMinimalSecurityRevision;
  const uint64_t before = HostCommands();
  EXPECT_EQ(update(h, 0x80), NAL_NOT_IMPLEMENTED);
  EXPECT_EQ(update(h, 0x100000), NAL_NOT_IMPLEMENTED);
  EXPECT_EQ(update(h, 0x100281), 1u);
  EXPECT_EQ(update(h, 0x1), 1u);
  EXPECT_EQ(HostCommands(), before);
  Close(h);
}

// The configuration data sits in the host-interface RAM after the 12-byte
// header: more than the RAM holds is refused before anything is written.
TEST_F(X550Slots, NvmConfigurationWriteStaysInsideTheFirmwareRam) {
  NAL_ADAPTER_HANDLE h = BootAndOpen(kSlotsX550EmA);
  ASSERT_NE(h, 0u);
  ASSERT_NE(Table(h).NalWriteNvmConfiguration, nullptr);
  EXPECT_EQ(Table(h).NalReadNvmConfiguration(h, 0, nullptr, 0, nullptr), NAL_NOT_IMPLEMENTED);
  std::vector<uint8_t> data(2048, 0x5A);
  const uint64_t before = HostCommands();
  EXPECT_EQ(Table(h).NalWriteNvmConfiguration(h, data.data(), 2048, 0), 1u);
  EXPECT_EQ(Table(h).NalWriteNvmConfigurationWithFlag(h, data.data(), 1781, 0), 1u);
  EXPECT_EQ(HostCommands(), before);
  // The simulated firmware does not take command 0x3A: a failed write.
  EXPECT_EQ(Table(h).NalWriteNvmConfigurationWithFlag(h, data.data(), 1780, 0), NAL_FLASH_WRITE_FAILED);
  Close(h);
}

// A feature-configuration block: word 0x49 points at it, its first word is
// its length in words, then (ID, value) pairs up to an ID of 0xFFFF.
std::vector<uint16_t> ImageWithBlock(uint16_t pointer, std::vector<uint16_t> block, uint32_t words = 0x200) {
  std::vector<uint16_t> image(words, 0);
  image[0x49] = pointer;
  for (size_t i = 0; i < block.size(); ++i) image[pointer + i] = block[i];
  return image;
}

TEST_F(X550Slots, ConfigurationBlockOfAnImage) {
  NAL_ADAPTER_HANDLE h = BootAndOpen(kSlotsX550EmA);
  ASSERT_NE(h, 0u);
  std::vector<uint16_t> image = ImageWithBlock(0x100, {6, 0x0001, 0x1111, 0x0A02, 0x2222, 0xFFFF, 0});
  uint32_t count = 0;
  EXPECT_EQ(_NalIxgbeReadNvmConfigFromBuffer(h, image.data(), 0x200, nullptr, &count), NAL_NOT_ENOUGH_SPACE);
  EXPECT_EQ(count, 3u);
  NAL_IXGBE_NVM_CONFIG_ENTRY entries[3] = {};
  EXPECT_EQ(_NalIxgbeReadNvmConfigFromBuffer(h, image.data(), 0x200, entries, &count), 0u);
  EXPECT_EQ(count, 2u) << "the walk stops at ID 0xFFFF";
  const uint8_t second[4] = {0x0A, 0x02, 0x22, 0x22};
  EXPECT_EQ(memcmp(&entries[1], second, 4), 0) << "ID and value big-endian";

  struct Bad {
    uint16_t pointer;
    std::vector<uint16_t> block;
    NAL_STATUS status;
  };
  // clang-format off
  const Bad bad[] = {
      {0x7FFF, {}, NAL_FEATURE_NOT_ENABLED_IN_HW},          // no block
      {0x100, {0}, NAL_FEATURE_NOT_ENABLED_IN_HW},          // an empty block
      {0x8001, {}, NAL_FLASH_BAD_IMAGE},          // in 4 KiB units: past this image
      {0x1FC, {8, 1, 2, 3}, NAL_FLASH_BAD_IMAGE}, // entries run past the image
  };
  // clang-format on
  for (const Bad &b : bad) {
    std::vector<uint16_t> broken =
        ImageWithBlock(b.pointer == 0x7FFF || b.pointer == 0x8001 ? 0x100 : b.pointer, b.block);
    broken[0x49] = b.pointer;
    uint32_t n = 4;
    NAL_IXGBE_NVM_CONFIG_ENTRY out[4];
    EXPECT_EQ(_NalIxgbeReadNvmConfigFromBuffer(h, broken.data(), 0x200, out, &n), b.status) << std::hex << b.pointer;
  }
  Close(h);
}

// An image write keeps the device's values for every ID both sides have.
TEST_F(X550Slots, PreservationCarriesTheDeviceValuesIntoTheImage) {
  NAL_ADAPTER_HANDLE h = BootAndOpen(kSlotsX550EmA);
  ASSERT_NE(h, 0u);
  const uint16_t deviceBlock[] = {4, 0x0002, 0xBEEF, 0x0003, 0x3333};
  ASSERT_EQ(NalWriteEeprom16(h, 0x49, 0x300), 0u);
  for (uint32_t i = 0; i < 5; ++i) ASSERT_EQ(NalWriteEeprom16(h, 0x300 + i, deviceBlock[i]), 0u);
  std::vector<uint16_t> image = ImageWithBlock(0x100, {4, 0x0001, 0x1111, 0x0002, 0x2222});
  ASSERT_EQ(_NalIxgbePreserveFeatureConfig(h, image.data(), 0x200), 0u);
  EXPECT_EQ(image[0x101], 0x0001);
  EXPECT_EQ(image[0x102], 0x1111) << "an ID the device lacks keeps the image's value";
  EXPECT_EQ(image[0x103], 0x0002);
  EXPECT_EQ(image[0x104], 0xBEEF);
  // Without a block in the image nothing is carried and the caller is told.
  std::vector<uint16_t> bare(0x200, 0);
  bare[0x49] = 0x7FFF;
  EXPECT_EQ(_NalIxgbePreserveFeatureConfig(h, bare.data(), 0x200), NAL_FEATURE_NOT_ENABLED_IN_HW);
  Close(h);
}

}  // namespace
}  // namespace tengigtest
