// A globally blank flash (flash mode 5), which neither the firmware nor the
// flash controller reaches: the module drives the flash's SPI lines bit by
// bit to size, erase, program, read and verify it, and an image programmed
// that way serves after a power cycle.
#include <algorithm>
#include <vector>

#include "adapters/module7/ice_flash_bitbang.h"
#include "sim/models/e810/e810_controller.h"
#include "sim/models/e810/e810_factory_image.h"
#include "src/flash/nalflash.h"
#include "tests/e810/harness.h"

namespace e810test {
namespace {

constexpr uint32_t kFullFlash = 0x200000;
constexpr uint32_t kSmallFlash = 0x20000;  // a blank bench may be small: bit-banged reads are slow

std::vector<uint8_t> FactoryImage() { return FactoryFlashImage(kFullFlash); }
// The same image with the configuration words nothing reads left erased:
// bit by bit, their pattern would take the most of a programming.
std::vector<uint8_t> SparseFactoryImage() { return FactoryFlashImage(kFullFlash, 0x55, false); }

class FlashBitBangTest : public E810Test {
 protected:
  // A bench whose flash file is made afresh, erased throughout.
  NAL_ADAPTER_HANDLE BootBlank(uint32_t flash_size) {
    Stop();
    fs::remove(dir_ / "e810.bin");
    ControllerLayout layout = E810Layout();
    layout.extra = {{"flash_size", flash_size}, {"nvm_blank", true}};
    Boot(layout);
    return Open();
  }
  NAL_ADAPTER_FUNCTIONS &Slots(NAL_ADAPTER_HANDLE h) { return ((NAL_ADAPTER_STRUCTURE *)h)->Functions; }
  std::span<const uint8_t> FlashBytes() { return static_cast<sim::e810::Controller *>(Model())->nvm().flash(); }
  std::vector<uint8_t> FlashCopy() {
    const std::span<const uint8_t> flash = FlashBytes();
    return std::vector<uint8_t>(flash.begin(), flash.end());
  }
  NAL_STATUS Verify(NAL_ADAPTER_HANDLE h, const std::vector<uint8_t> &image, uint32_t *failed) {
    auto verify =
        (NAL_STATUS(*)(NAL_ADAPTER_HANDLE, const uint8_t *, uint32_t, uint32_t *, NAL_PROGRESS_CALLBACK))Slots(h)
            .NalVerifyFlash;
    return verify(h, image.data(), static_cast<uint32_t>(image.size()), failed, nullptr);
  }
  NAL_STATUS ReadImage(NAL_ADAPTER_HANDLE h, std::vector<uint8_t> *buffer, uint32_t *size) {
    auto read =
        (NAL_STATUS(*)(NAL_ADAPTER_HANDLE, uint8_t *, uint32_t *, NAL_PROGRESS_CALLBACK))Slots(h).NalReadFlashImage;
    return read(h, buffer->data(), size, nullptr);
  }
};

TEST_F(FlashBitBangTest, OutsideGlobalBlankModeEveryOperationIsRefused) {
  Boot();
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_EQ(NalGetFlashMode(h), NAL_FLASH_MODE_NORMAL);
  std::vector<uint8_t> image(64, 0);
  uint32_t size = 64, failed = 0;
  // clang-format off
  const NAL_STATUS results[] = {
      _NalIceBitBangEraseFlashImage(h),
      _NalIceBitBangWriteFlashImage(h, image.data(), 64, nullptr),
      _NalIceBitBangReadFlashImage(h, image.data(), &size, nullptr),
      _NalIceBitBangVerifyFlash(h, image.data(), 64, &failed, nullptr),
  };
  // clang-format on
  for (NAL_STATUS s : results) EXPECT_EQ(s, NAL_FEATURE_NOT_ENABLED_IN_HW);
}

// The chip's identification gives the size the whole-flash operations work
// on: a shared-image write programs the flash to its last byte and the erase
// leaves every byte of it erased, through the SPI lines alone.
TEST_F(FlashBitBangTest, TheChipsIdentificationSizesTheFlash) {
  for (uint32_t flash_size : {kSmallFlash, kFullFlash}) {
    SCOPED_TRACE(flash_size);
    NAL_ADAPTER_HANDLE h = BootBlank(flash_size);
    ASSERT_EQ(NalGetFlashMode(h), NAL_FLASH_MODE_GLOBAL_BLANK);
    uint32_t size = 0;
    EXPECT_EQ(NalGetFlashSize(h, &size), 0u);
    EXPECT_EQ(size, flash_size);
    std::vector<uint8_t> image(flash_size, 0xFF);
    for (uint32_t i = 0; i < 0x100; ++i) image[0x1000 + i] = static_cast<uint8_t>(i);
    image[flash_size - 2] = 0x12;
    image[flash_size - 1] = 0x34;
    ASSERT_EQ(Slots(h).NalWriteSharedFlashImageEx(h, image.data(), flash_size, 0, nullptr), 0u);
    EXPECT_TRUE(FlashCopy() == image);
    ASSERT_EQ(NalEraseFlashImage(h), 0u);
    EXPECT_TRUE(std::all_of(FlashBytes().begin(), FlashBytes().end(), [](uint8_t b) { return b == 0xFF; }));
    Stop();
  }
}

TEST_F(FlashBitBangTest, WriteThenVerifyAndReadTheWholeFlash) {
  NAL_ADAPTER_HANDLE h = BootBlank(kSmallFlash);
  std::vector<uint8_t> image(kSmallFlash, 0xFF);
  for (uint32_t i = 0; i < 0x400; ++i) image[0x800 + i] = static_cast<uint8_t>(i * 7);
  image[0] = 0x40;  // a bank signature, programmed last
  image[kSmallFlash - 1] = 0x00;
  ASSERT_EQ(NalWriteFlashImage(h, image.data(), kSmallFlash, nullptr), 0u);
  EXPECT_EQ(FlashCopy(), image);
  uint32_t failed = 0;
  EXPECT_EQ(Verify(h, image, &failed), 0u);
  std::vector<uint8_t> other = image;
  other[0x900] ^= 1;
  EXPECT_EQ(Verify(h, other, &failed), NAL_FLASH_BAD_IMAGE);
  EXPECT_EQ(failed, 0x900u);
  // A short image cannot be compared with the whole flash.
  other.resize(kSmallFlash - 1);
  EXPECT_EQ(Verify(h, other, &failed), NAL_FLASH_BAD_IMAGE);

  std::vector<uint8_t> back(kSmallFlash);
  uint32_t size = kSmallFlash - 1;
  EXPECT_EQ(ReadImage(h, &back, &size), NAL_NOT_ENOUGH_SPACE);
  EXPECT_EQ(size, kSmallFlash);
  ASSERT_EQ(ReadImage(h, &back, &size), 0u);
  EXPECT_EQ(back, image);

  // Nothing of an image larger than the flash is written.
  std::vector<uint8_t> big(kSmallFlash + 32, 0x00);
  EXPECT_EQ(NalWriteFlashImage(h, big.data(), static_cast<uint32_t>(big.size()), nullptr), NAL_FLASH_TOO_SMALL);
  EXPECT_EQ(FlashCopy(), image);
}

// The whole programming of a globally blank flash and a power cycle: the
// firmware starts from the image and serves it.
TEST_F(FlashBitBangTest, ProgrammedFlashServesAfterAPowerCycle) {
  NAL_ADAPTER_HANDLE h = BootBlank(kFullFlash);
  const std::vector<uint8_t> image = SparseFactoryImage();
  ASSERT_EQ(NalWriteFlashImage(h, image.data(), kFullFlash, nullptr), 0u);
  EXPECT_EQ(FlashCopy(), image);
  Model()->PowerCycle();
  Boot(layout_);
  h = Open();
  ASSERT_NE(h, 0u);
  EXPECT_EQ(NalGetFlashMode(h), NAL_FLASH_MODE_NORMAL);
  EXPECT_EQ(NalVerifyEepromChecksum(h), 0u);
}

// A program the chip does not carry out is found by the read-back and ends
// the write with a failure; no bank is marked valid afterwards.
TEST_F(FlashBitBangTest, AProgrammingCutShortIsAFailure) {
  NAL_ADAPTER_HANDLE h = BootBlank(kFullFlash);
  AddFault({{"kind", "spi-error"}, {"after", 2000}});
  const std::vector<uint8_t> image = FactoryImage();
  EXPECT_EQ(NalWriteFlashImage(h, image.data(), kFullFlash, nullptr), NAL_FLASH_WRITE_FAILED);
  static_cast<sim::e810::Controller *>(Model())->ClearFaults();
  Model()->PowerCycle();
  Boot(layout_);
  h = Open();
  ASSERT_NE(h, 0u);
  EXPECT_NE(NalGetFlashMode(h), NAL_FLASH_MODE_NORMAL);
  EXPECT_EQ(FlashBytes()[0], 0xFF);
  EXPECT_EQ(FlashBytes()[0x10000], 0xFF);
}

}  // namespace
}  // namespace e810test
