// Whole-image NVM work of the 1-gigabit module against the models: the size
// word of the I350's serial EEPROM, an image written to the device or into a
// buffer (the device's MAC addresses kept), and a flash-less I210's shadow
// RAM loaded through SRWR.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/onegig/harness.h"

namespace onegigtest {
namespace {

constexpr uint32_t kImageWords = 0x140;  // the four LAN sections
constexpr uint32_t kImageSections[] = {0x000, 0x080, 0x0C0, 0x100};
// Word 0x12 of the factory image (0) with bits 10-13 carrying the size of a
// 16384-word EEPROM: log2(16384) - 6 = 8.
constexpr uint16_t kI350SizeWord = 0x2000;

using ImageToBuffer = NAL_STATUS (*)(NAL_ADAPTER_HANDLE, uint16_t *, uint32_t, uint8_t, uint16_t *, uint32_t);
using ShadowRamImage = NAL_STATUS (*)(NAL_ADAPTER_HANDLE, const uint8_t *, uint32_t);

NAL_ADAPTER_FUNCTIONS &Slots(NAL_ADAPTER_HANDLE h) { return ((NAL_ADAPTER_STRUCTURE *)h)->Functions; }

class OneGigImage : public OneGigTest {
 protected:
  void SectionsValid() {
    const std::vector<uint16_t> nvm = Words(0, kImageWords, true);
    for (uint32_t start : kImageSections) EXPECT_EQ(Sum(nvm, start, 64), 0xBABA) << "section " << start;
  }
};

TEST_F(OneGigImage, TheI350SizeWordIsWrittenOnceAndAnImageTakesItInstead) {
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  ASSERT_NE(h, 0u);
  ASSERT_EQ(LiveWord(0x12), 0x0000);
  uint8_t changed = 0;
  ASSERT_EQ(NalUpdateEepromSizeWord(h, nullptr, 0, &changed), 0u);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(CommittedWord(0x12), kI350SizeWord);
  EXPECT_EQ(WordsWritten(), 1u);
  ASSERT_EQ(NalUpdateEepromSizeWord(h, nullptr, 0, &changed), 0u);
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(WordsWritten(), 1u);

  // An image holding the word takes the change; the EEPROM is not written.
  std::vector<uint16_t> image(0x20, 0x0000);
  ASSERT_EQ(NalUpdateEepromSizeWord(h, image.data(), static_cast<uint32_t>(image.size()), &changed), 0u);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(image[0x12], 0x2000);
  EXPECT_EQ(WordsWritten(), 1u);
}

TEST_F(OneGigImage, AFlashBackedNvmHasNoSizeWord) {
  Controller c;
  c.model = "i210";
  c.device = kI210;
  c.ports = 1;
  NAL_ADAPTER_HANDLE h = BootAndOpen(c);
  ASSERT_NE(h, 0u);
  const uint16_t before = LiveWord(0x12);
  uint8_t changed = 1;
  ASSERT_EQ(NalUpdateEepromSizeWord(h, nullptr, 0, &changed), 0u);
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(LiveWord(0x12), before);
  EXPECT_EQ(WordsWritten(), 0u);
}

struct ImageCase {
  const char *name;
  uint8_t keep;
  bool mac_from_image;  // the image's own address reaches the EEPROM
};

class OneGigImageWrite : public OneGigImage, public ::testing::WithParamInterface<ImageCase> {};

// Only the words that differ from the previous image are written, with the
// size word and every section's checksum; without the keep flag the device
// keeps its own MAC addresses.
TEST_P(OneGigImageWrite, OnlyChangedWordsAreWrittenAndTheChecksumsFollow) {
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  ASSERT_NE(h, 0u);
  const std::vector<uint16_t> before = Words(0, kImageWords, true);
  std::vector<uint16_t> image = before;
  image[0x00] = 0xA0A0;
  image[0x81] = 0x0B0B;
  image[0x20] = 0x1234;
  const std::vector<uint16_t> given = image;
  std::vector<uint16_t> previous = before;
  ASSERT_EQ(NalWriteEepromImage(h, image.data(), kImageWords, GetParam().keep, previous.data()), 0u);
  EXPECT_EQ(image, given);  // the caller's image is left as it was
  EXPECT_EQ(CommittedWord(0x20), 0x1234);
  EXPECT_EQ(CommittedWord(0x12), kI350SizeWord);
  const bool own = GetParam().mac_from_image;
  EXPECT_EQ(CommittedWord(0x00), own ? 0xA0A0 : before[0x00]);
  EXPECT_EQ(CommittedWord(0x81), own ? 0x0B0B : before[0x81]);
  SectionsValid();
  // The changed words (two more with the image's addresses) and the four
  // checksum words, each one page write.
  EXPECT_EQ(WordsWritten(), (own ? 4u : 2u) + 4u);
  EXPECT_EQ(Extra("spi_write_cycles"), WordsWritten());
}

INSTANTIATE_TEST_SUITE_P(OneGig, OneGigImageWrite,
                         ::testing::Values(ImageCase{"DeviceAddressesKept", 0, false},
                                           ImageCase{"ImageTakenAsItIs", 1, true}),
                         [](const ::testing::TestParamInfo<ImageCase> &info) { return info.param.name; });

TEST_F(OneGigImage, AnImageCopiedToABufferLeavesTheAddressesToTheBuffer) {
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  ASSERT_NE(h, 0u);
  auto copy = (ImageToBuffer)Slots(h).NalWriteEepromImageToBuffer;
  ASSERT_NE(copy, nullptr);
  const std::vector<uint16_t> nvm = Words(0, kImageWords, true);

  std::vector<uint16_t> image(kImageWords, 0x5555);
  image[0x37] = 0x0120;  // an alternate-address block at 0x120
  std::vector<uint16_t> buffer(kImageWords, 0xAAAA);
  ASSERT_EQ(copy(h, image.data(), kImageWords, 0, buffer.data(), kImageWords), 0u);
  for (uint32_t start : kImageSections) {
    for (uint32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(buffer[start + i], 0xAAAA) << start + i;         // left to the buffer
      EXPECT_EQ(image[start + i], nvm[start + i]) << start + i;  // merged from the device
    }
  }
  EXPECT_EQ(buffer[0x03], 0x5555);
  EXPECT_EQ(buffer[0x12], 0x6155);  // 0x5555 with the size field 8
  for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(buffer[0x120 + i], 0xFFFF) << 0x120 + i;
  EXPECT_EQ(buffer[0x12C], 0x5555);
  EXPECT_EQ(WordsWritten(), 0u);

  std::vector<uint16_t> kept(kImageWords, 0x5555);
  buffer.assign(kImageWords, 0xAAAA);
  ASSERT_EQ(copy(h, kept.data(), kImageWords, 1, buffer.data(), 0x20), 0u);
  EXPECT_EQ(buffer[0x00], 0x5555);
  EXPECT_EQ(buffer[0x12], 0x6155);
  EXPECT_EQ(buffer[0x1F], 0x5555);
  EXPECT_EQ(buffer[0x20], 0xAAAA);  // the shorter length bounds the copy
  EXPECT_EQ(kept[0x00], 0x5555);

  EXPECT_EQ(copy(h, nullptr, kImageWords, 0, buffer.data(), kImageWords), NAL_EEPROM_BAD_IMAGE);
  EXPECT_EQ(copy(h, image.data(), kImageWords, 0, nullptr, kImageWords), NAL_EEPROM_BAD_IMAGE);
}

Controller FlashLessI210(json faults = json::array()) {
  Controller c;
  c.model = "i210";
  c.device = kI210;
  c.ports = 1;
  c.extra = {{"flashless", true}};
  c.faults = std::move(faults);
  return c;
}

// Each word is written once, the image's first and the rest cleared after
// it, all under the NVM semaphore.
TEST_F(OneGigImage, AFlashLessShadowRamIsLoadedFromTheImageAndClearedBeyondIt) {
  Boot(FlashLessI210());
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  auto load = (ShadowRamImage)Slots(h).NalWriteShadowRamImageBySrwr;
  ASSERT_NE(load, nullptr);
  const uint8_t bytes[] = {0x11, 0x22, 0x33, 0x44};
  ASSERT_EQ(load(h, bytes, sizeof bytes), 0u);
  const std::vector<uint16_t> shadow = Words(0, 2048, false);
  EXPECT_EQ(shadow[0], 0x2211);
  EXPECT_EQ(shadow[1], 0x4433);
  for (uint32_t i = 2; i < shadow.size(); ++i) ASSERT_EQ(shadow[i], 0x0000) << i;
  EXPECT_EQ(WordsWritten(), 2048u);
  EXPECT_EQ(ControllerStats()["extra"].value("nvm_accesses_unheld", uint64_t{0}), 0u);

  // An odd byte count and an image beyond the shadow RAM are refused untouched.
  const std::vector<uint8_t> big(2 * 2048 + 2, 0x77);
  EXPECT_EQ(load(h, bytes, 3), NAL_INVALID_PARAMETER);
  EXPECT_EQ(load(h, big.data(), static_cast<uint32_t>(big.size())), NAL_INVALID_PARAMETER);
  EXPECT_EQ(WordsWritten(), 2048u);
}

TEST_F(OneGigImage, AShadowRamWriteThatNeverCompletesIsAFailedWrite) {
  Boot(FlashLessI210(json::array({{{"kind", "hang"}, {"register", "0x12018"}}})));
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  auto load = (ShadowRamImage)Slots(h).NalWriteShadowRamImageBySrwr;
  ASSERT_NE(load, nullptr);
  const uint8_t bytes[] = {0x11, 0x22};
  EXPECT_EQ(load(h, bytes, sizeof bytes), NAL_EEPROM_WRITE_FAILED);
}

// The firmware keeps the NVM: nothing is cleared or written.
TEST_F(OneGigImage, AShadowRamLoadWaitsForTheFirmwareAndWritesNothingWithoutTheNvm) {
  Boot(FlashLessI210(json::array({{{"kind", "busy"}, {"resource", "0x10000"}}})));
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  const std::vector<uint16_t> before = Words(0, 2048, false);
  auto load = (ShadowRamImage)Slots(h).NalWriteShadowRamImageBySrwr;
  ASSERT_NE(load, nullptr);
  const uint8_t bytes[] = {0x11, 0x22};
  EXPECT_EQ(load(h, bytes, sizeof bytes), NAL_RESOURCE_BUSY);
  EXPECT_EQ(WordsWritten(), 0u);
  EXPECT_EQ(Words(0, 2048, false), before);
}

TEST_F(OneGigImage, OnlyAFlashLessPartHasTheShadowRamImageSlot) {
  Controller i210;
  i210.model = "i210";
  i210.device = kI210;
  i210.ports = 1;
  i210.bus = 2;
  Boot({Controller(), i210});
  NAL_ADAPTER_HANDLE i350 = Open(0, 1);
  NAL_ADAPTER_HANDLE withFlash = Open(0, 2);
  ASSERT_NE(i350, 0u);
  ASSERT_NE(withFlash, 0u);
  EXPECT_EQ(Slots(i350).NalWriteShadowRamImageBySrwr, nullptr);
  EXPECT_EQ(Slots(withFlash).NalWriteShadowRamImageBySrwr, nullptr);
  EXPECT_NE(Slots(i350).NalWriteEepromImage, nullptr);
}

using KeepConfig = NAL_STATUS (*)(NAL_ADAPTER_HANDLE, uint16_t *, uint32_t, uint8_t, uint16_t *, uint32_t,
                                  e1000_nvm_protected_block *, uint32_t);
constexpr uint32_t kKindAddress = 0x1;
constexpr uint32_t kKindLed = 0x8;
constexpr uint32_t kKindOptionRom = 0x80;
constexpr uint32_t kKindFirmware = 0x1000;

// The device's addresses and LED bits go into the new image, which is then
// written whole; the new image's own bits outside a block's mask stay.
TEST_F(OneGigImage, AKeepConfigurationWriteCarriesTheDevicesBlocksIntoTheNewImage) {
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  ASSERT_NE(h, 0u);
  ASSERT_EQ(NalWriteEeprom16(h, 0x24, 0xFFFF), 0u);
  const std::vector<uint16_t> device = Words(0, kImageWords, true);
  std::vector<uint16_t> image = device;
  for (uint32_t start : kImageSections)
    for (uint32_t i = 0; i < 3; ++i) image[start + i] = 0x1111;
  image[0x20] = 0x4242;
  image[0x24] = 0x1234;
  auto keep = (KeepConfig)Slots(h).NalWriteEepromImageKeepConfig;
  ASSERT_NE(keep, nullptr);
  ASSERT_EQ(keep(h, image.data(), kImageWords, 1, nullptr, kKindAddress | kKindLed, nullptr, 0), 0u);
  for (uint32_t start : kImageSections) {
    for (uint32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(image[start + i], device[start + i]) << start + i;
      EXPECT_EQ(CommittedWord(start + i), device[start + i]) << start + i;
    }
  }
  EXPECT_EQ(CommittedWord(0x20), 0x4242);
  EXPECT_EQ(CommittedWord(0x24), 0x16B4);  // 0x1234 with the device's LED bits 0x0480
  SectionsValid();
}

TEST_F(OneGigImage, AKeepConfigurationWriteRefusesABlockOfAnotherSize) {
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  ASSERT_NE(h, 0u);
  // The device's option ROM: 4 words at 0x180 (length word 8 >> 1).
  ASSERT_EQ(NalWriteEeprom16(h, 0x3D, 0x0180), 0u);
  ASSERT_EQ(NalWriteEeprom16(h, 0x181, 0x0008), 0u);
  const uint64_t written = WordsWritten();
  std::vector<uint16_t> image(0x200, 0x0000);
  image[0x3D] = 0x0180;
  image[0x181] = 0x000C;  // 6 words in the new image
  auto keep = (KeepConfig)Slots(h).NalWriteEepromImageKeepConfig;
  EXPECT_EQ(keep(h, image.data(), 0x200, 1, nullptr, kKindOptionRom, nullptr, 0), NAL_EEPROM_MERGE_FAILED);
  EXPECT_EQ(WordsWritten(), written);
}

struct FirmwareBlockCase {
  const char *name;
  uint16_t first_word;
  uint32_t blocks;
};

class OneGigFirmwareBlock : public OneGigImage, public ::testing::WithParamInterface<FirmwareBlockCase> {};

// A firmware block counts only when it starts with its signature; its size
// comes from its length word, read from the NVM itself.
TEST_P(OneGigFirmwareBlock, IsKeptOnlyWithItsSignature) {
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  ASSERT_NE(h, 0u);
  ASSERT_EQ(NalWriteEeprom16(h, 0x3C, 0x0200), 0u);
  ASSERT_EQ(NalWriteEeprom16(h, 0x200, GetParam().first_word), 0u);
  ASSERT_EQ(NalWriteEeprom16(h, 0x201, 0x0400), 0u);
  e1000_hw *hw = _NalI8254xGetHw(h);
  ASSERT_NE(hw->nvm.ops.get_protected_blocks, nullptr);
  uint32_t count = 0;
  ASSERT_EQ(hw->nvm.ops.get_protected_blocks(hw, nullptr, &count, kKindFirmware, nullptr, 0), 0);
  EXPECT_EQ(count, GetParam().blocks);
  if (count == 0) return;
  e1000_nvm_protected_block block{};
  ASSERT_EQ(hw->nvm.ops.get_protected_blocks(hw, &block, &count, kKindFirmware, nullptr, 0), 0);
  EXPECT_EQ(block.word, 0x3Cu);
  EXPECT_EQ(block.size, 2u);  // 0x400 >> 9
  uint16_t data[2] = {};
  block.data = data;
  ASSERT_EQ(hw->nvm.ops.read_protected_blocks(hw, &block, 1, nullptr, 0), 0);
  EXPECT_EQ(data[0], 0x4C56);
  EXPECT_EQ(data[1], 0x0400);
  // A table too small for what was found.
  count = 0;
  EXPECT_EQ(hw->nvm.ops.get_protected_blocks(hw, &block, &count, kKindFirmware, nullptr, 0), -17);
}

INSTANTIATE_TEST_SUITE_P(OneGig, OneGigFirmwareBlock,
                         ::testing::Values(FirmwareBlockCase{"Signed", 0x4C56, 1},
                                           FirmwareBlockCase{"Unsigned", 0x4C55, 0}),
                         [](const ::testing::TestParamInfo<FirmwareBlockCase> &info) { return info.param.name; });

}  // namespace
}  // namespace onegigtest
