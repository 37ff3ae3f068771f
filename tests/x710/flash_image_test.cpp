// The flash of an X710 where no firmware guards it: byte writes through the
// flash window, the whole-flash erase and read, region writes, and MAC
// addresses of a blank NVM that reach the flash with the checksum update.
#include <algorithm>
#include <vector>

#include "adapters/module5/i40e_image.h"
#include "sim/models/x710/x710_factory_image.h"
#include "src/flash/nalflash.h"
#include "tests/x710/harness.h"

namespace x710test {
namespace {

namespace factory = sim::x710::factory;

class FlashImageTest : public X710Test {
 protected:
  NAL_ADAPTER_HANDLE BootBlank() {
    return BootAndOpen({{"nvm_blank", "no-firmware"}, {"registers", {{"0xBE484", "0x188"}}}});
  }
};

TEST_F(FlashImageTest, TheWindowWritesTheEraseClearsAndTheReadGivesTheWholeFlash) {
  NAL_ADAPTER_HANDLE h = BootBlank();
  ASSERT_NE(h, 0u);
  ASSERT_EQ(NalWriteFlash32(h, 0x300000, 0x44332211), 0u);
  ASSERT_EQ(NalWriteFlash16(h, 0x300004, 0x6655), 0u);
  const std::vector<uint8_t> written(Flash().begin() + 0x300000, Flash().begin() + 0x300006);
  EXPECT_EQ(written, (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44, 0x55, 0x66}));

  std::vector<uint32_t> whole(sim::x710::kFlashSize / 4);
  uint32_t size = 16;
  EXPECT_EQ(_NalI40eReadFlashImage(h, whole.data(), &size, nullptr), NAL_NOT_ENOUGH_SPACE);
  EXPECT_EQ(size, sim::x710::kFlashSize);
  ASSERT_EQ(_NalI40eReadFlashImage(h, whole.data(), &size, nullptr), 0u);
  EXPECT_TRUE(std::equal(Flash().begin(), Flash().end(), reinterpret_cast<const uint8_t *>(whole.data())));

  ASSERT_EQ(NalEraseFlashImage(h), 0u);
  EXPECT_TRUE(std::all_of(Flash().begin(), Flash().end(), [](uint8_t b) { return b == 0xFF; }));
}

// The whole flash programmed from an image; one larger than the part is
// refused before anything is erased (it would wrap round to the start).
TEST_F(FlashImageTest, TheWholeFlashTakesAnImageAndALargerOneIsRefused) {
  NAL_ADAPTER_HANDLE h = BootBlank();
  ASSERT_NE(h, 0u);
  std::vector<uint8_t> image = FlashCopy();
  for (uint32_t i = 0; i < 0x1000; ++i) image[0x300000 + i] = static_cast<uint8_t>(i);
  std::vector<uint8_t> larger(sim::x710::kFlashSize + 0x1000, 0x00);
  const std::vector<uint8_t> before = FlashCopy();
  EXPECT_EQ(_NalI40eWriteFlashImageEx(h, larger.data(), static_cast<uint32_t>(larger.size()), 0x02, nullptr),
            NAL_FLASH_BAD_IMAGE);
  EXPECT_TRUE(FlashCopy() == before);
  ASSERT_EQ(_NalI40eWriteFlashImageEx(h, image.data(), static_cast<uint32_t>(image.size()), 0x02, nullptr), 0u);
  EXPECT_TRUE(FlashCopy() == image);
}

TEST_F(FlashImageTest, ARegionIsErasedAndWrittenAndTheRestKept) {
  NAL_ADAPTER_HANDLE h = BootBlank();
  ASSERT_NE(h, 0u);
  const std::vector<uint8_t> before = FlashCopy();
  std::vector<uint8_t> data(0x2000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  ASSERT_EQ(NalWriteFlashRegion(h, data.data(), static_cast<uint32_t>(data.size()), 0x154000, nullptr), 0u);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), Flash().begin() + 0x154000));
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + 0x154000, Flash().begin()));
  EXPECT_TRUE(std::equal(before.begin() + 0x156000, before.end(), Flash().begin() + 0x156000));
}

// Verifying the flash against an image compares the flash's own bytes, from
// the start offset to the image's end, through whichever reader the open
// installed (here the flash window of a blank NVM).
void CheckVerifyFlash(NAL_ADAPTER_HANDLE h, std::vector<uint8_t> image, uint32_t start) {
  using VerifyFlash =
      NAL_STATUS (*)(NAL_ADAPTER_HANDLE, uint32_t, const uint8_t *, uint32_t, uint32_t *, NAL_PROGRESS_CALLBACK);
  VerifyFlash verify = reinterpret_cast<VerifyFlash>(((NAL_ADAPTER_STRUCTURE *)h)->Functions.NalVerifyFlash);
  ASSERT_NE(verify, nullptr);
  const uint32_t size = static_cast<uint32_t>(image.size());
  uint32_t failed = 0xFFFFFFFF;
  EXPECT_EQ(verify(h, start, image.data(), size, &failed, nullptr), 0u);
  // A difference below the start offset is not looked at; one above it is
  // named by its offset.
  image[start - 1] ^= 0x01;
  EXPECT_EQ(verify(h, start, image.data(), size, &failed, nullptr), 0u);
  image[start + 0x123] ^= 0x80;
  EXPECT_EQ(verify(h, start, image.data(), size, &failed, nullptr), NAL_FLASH_BAD_IMAGE);
  EXPECT_EQ(failed, start + 0x123);
  std::vector<uint8_t> larger(sim::x710::kFlashSize + 1, 0xFF);
  EXPECT_EQ(verify(h, 0, larger.data(), static_cast<uint32_t>(larger.size()), &failed, nullptr), NAL_FLASH_TOO_SMALL);
}

TEST_F(FlashImageTest, VerifyThroughTheFlashWindowNamesTheFirstDifferenceFromTheStartOffset) {
  NAL_ADAPTER_HANDLE h = BootBlank();
  ASSERT_NE(h, 0u);
  CheckVerifyFlash(h, FlashCopy(), sim::x710::kFlashSize - 0x400);
}

// A blank NVM's addresses by index go to the shadow RAM and reach the flash
// with the checksum update, which writes the other bank.
TEST_F(FlashImageTest, OnABlankNvmAddressesByIndexReachTheFlashWithTheChecksum) {
  NAL_ADAPTER_HANDLE h = BootBlank();
  ASSERT_NE(h, 0u);
  const uint8_t port[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
  const uint8_t lan[6] = {0x02, 0x66, 0x77, 0x88, 0x99, 0xAA};
  ASSERT_EQ(NalWriteMacAddressByIndex(h, 3, port, 1), 0u);
  ASSERT_EQ(NalWriteMacAddressByIndex(h, 4, lan, 1), 0u);
  EXPECT_EQ(CommittedWord(factory::kPortMacWords + 2), Words(factory::kPortMacWords + 2, 1, true)[0]);
  ASSERT_EQ(NalUpdateEepromChecksum(h), 0u);
  NalReleaseAdapter(h);
  EXPECT_EQ(CommittedWord(factory::kPortMacWords + 2), 0x1102);
  EXPECT_EQ(CommittedWord(factory::kPortMacThirdWords + 2), 0x5544);
  EXPECT_EQ(CommittedWord(factory::MacWord(1) + 1), 0x8877);
  EXPECT_TRUE(CommittedChecksumValid());
}

TEST_F(FlashImageTest, SectionPointersInAndOutsideTheShadowRam) {
  uint32_t sectors = 0;
  EXPECT_TRUE(_NalI40eBlankFlashIsSectionInShadowRam(0, 0x040A, &sectors));
  EXPECT_FALSE(_NalI40eBlankFlashIsSectionInShadowRam(0, 0x8150, &sectors));
  EXPECT_EQ(sectors, 0x150u);
  uint16_t base = 0;
  EXPECT_EQ(_NalI40eGetImmediateFieldBase(0, 3, &base), 0u);
  EXPECT_EQ(base, 60);
  EXPECT_EQ(_NalI40eGetImmediateFieldBase(0, 5, &base), 0u);
  EXPECT_EQ(base, 70);
  EXPECT_EQ(_NalI40eGetImmediateFieldBase(0, 4, &base), 1u);
}

// The X722's shadow RAM is read through the firmware's NVM read.
TEST_F(FlashImageTest, AnX722ReadsItsShadowRamThroughTheFirmware) {
  ControllerLayout layout = X710Layout();
  layout.device = 0x37D0;
  Boot(layout);
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  uint16_t word = 0;
  ASSERT_EQ(NalReadEeprom16(h, 0x18, &word), 0u);
  EXPECT_EQ(word, factory::kNvmVersion);
  std::vector<uint16_t> words(3000);
  ASSERT_EQ(NalReadEepromBuffer16(h, 2000, 3000, words.data()), 0u);
  EXPECT_EQ(words[0x1000 - 2000], factory::PatternWord(0x1000, 0x37D0));
  EXPECT_GT(Commands("0x0701"), 0u);
}

}  // namespace
}  // namespace x710test
