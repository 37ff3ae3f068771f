// Whole-image erase, write and verify of an SPI flash chip through each way a
// controller reaches it (the memory window, the bit-banged wire, the
// software-sequencing controller), a write that the power cuts short, and a
// verify that finds a difference.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/flash/flash_bench.h"

namespace {

using flash_test::FlashBench;
using flash_test::Pattern;

std::vector<uint8_t> ChipBytes(FlashBench &bench, uint32_t offset, uint32_t size) {
  const std::vector<uint8_t> &bytes = bench.chip().bytes();
  return std::vector<uint8_t>(bytes.begin() + offset, bytes.begin() + offset + size);
}

enum class Path { kWindow, kBitBang };

struct ImageCase {
  const char *name;
  const char *jedec;
  Path path;
  uint32_t expected_size;
};

class WholeImage : public ::testing::TestWithParam<ImageCase> {};

// Identify, erase and write a whole image, then compare it both ways: the
// chip's own bytes, and the NAL's verify reading back through the same path.
TEST_P(WholeImage, ErasesWritesAndVerifies) {
  const ImageCase &c = GetParam();
  FlashBench bench({{"flash_size", "0x10000"}, {"jedec", c.jedec}});
  ASSERT_TRUE(bench.ok()) << bench.error();
  if (c.path == Path::kWindow) {
    bench.UseWindow();
  } else {
    bench.UseBitBang();
  }
  // Leftovers of an older image that the erase must clear.
  for (uint32_t i = 0; i < 0x100; i++) bench.chip().bytes()[i] = 0x00;
  ASSERT_EQ(_NalSerialFlashDetectAndIdFlash(bench.handle()), 0u);
  ASSERT_EQ(bench.flash().DetectedSize, c.expected_size);

  std::vector<uint8_t> image = Pattern(c.expected_size, 7);
  std::vector<uint32_t> progress;
  static std::vector<uint32_t> *sink;
  sink = &progress;
  EXPECT_EQ(_NalGenericWriteFlashImageEx(bench.handle(), image.data(), c.expected_size, 2,
                                         [](uint32_t percent) { sink->push_back(percent); }),
            0u);
  EXPECT_EQ(ChipBytes(bench, 0, c.expected_size), image);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 100u);

  uint32_t failed = 0xFFFFFFFF;
  EXPECT_EQ(_NalVerifyFlashImage(bench.handle(), 0, image.data(), c.expected_size, &failed, nullptr), 0u);
  EXPECT_EQ(_NalGenericVerifyFlash(bench.handle(), 0, image.data(), c.expected_size, &failed, nullptr), 0u);
  EXPECT_EQ(failed, 0xFFFFFFFFu);
}

INSTANTIATE_TEST_SUITE_P(Paths, WholeImage,
                         ::testing::Values(ImageCase{"Window", "EF4010", Path::kWindow, 0x10000},
                                           ImageCase{"BitBang", "EF400D", Path::kBitBang, 0x2000}),
                         [](const auto &info) { return std::string(info.param.name); });

// A window smaller than the chip: what lies beyond it goes over the wire, and
// the whole-flash read and the verify take the rest from the wire as well.
TEST(WindowAndWire, ImageBeyondTheWindowIsWrittenAndReadOverTheWire) {
  FlashBench bench({{"flash_size", "0x10000"}, {"jedec", "EF4010"}, {"window_size", "0xF000"}});
  ASSERT_TRUE(bench.ok()) << bench.error();
  bench.UseWindow();
  ASSERT_EQ(_NalSerialFlashDetectAndIdFlash(bench.handle()), 0u);
  std::vector<uint8_t> image = Pattern(0x10000, 3);
  ASSERT_EQ(_NalGenericWriteFlashImageEx(bench.handle(), image.data(), 0x10000, 2, nullptr), 0u);
  EXPECT_EQ(ChipBytes(bench, 0, 0x10000), image);

  std::vector<uint8_t> back(0x10000, 0);
  ASSERT_EQ(NalMemReadFlashData(bench.handle(), 0, 0x10000, back.data(), nullptr), 0u);
  EXPECT_EQ(back, image);

  bench.chip().bytes()[0xF123] ^= 0x01;
  uint32_t failed = 0;
  EXPECT_EQ(_NalGenericVerifyFlash(bench.handle(), 0, image.data(), 0x10000, &failed, nullptr), NAL_FLASH_BAD_IMAGE);
  EXPECT_EQ(failed, 0xF123u);
}

// An SST part programs by auto-increment words; an odd offset and an odd
// length still land every byte where it belongs and touch nothing else.
TEST(SstWordProgram, RegionAtOddBoundsLandsExactly) {
  FlashBench bench({{"flash_size", "0x20000"}, {"jedec", ""}, {"legacy_id", "BF49"}, {"write_protected", true}});
  ASSERT_TRUE(bench.ok()) << bench.error();
  bench.UseBitBang();
  ASSERT_EQ(_NalSerialFlashDetectAndIdFlash(bench.handle()), 0u);
  ASSERT_EQ(bench.flash().FlashId, 0xBF49);
  // Identification cleared the protection the part powered up with.
  EXPECT_EQ(bench.chip().status() & sim::SpiFlashChip::kStatusProtectBits, 0);

  std::vector<uint8_t> image = Pattern(0x301, 11);
  bench.chip().bytes()[0x1000] = 0x5A;  // the byte before the region: a program of 0xFF keeps it
  ASSERT_EQ(_NalSstSerialFlashWriteImage(bench.handle(), image.data(), 0x301, 0x1001, nullptr), 0u);
  EXPECT_EQ(ChipBytes(bench, 0x1001, 0x301), image);
  EXPECT_EQ(bench.chip().bytes()[0x1000], 0x5A);
  EXPECT_EQ(bench.chip().bytes()[0x1302], 0xFF);
}

// Programs are lost after the first 100 bytes. The window writer reads every
// byte back and stops at the first lost one; the wire writer cannot see it,
// and the verify that follows reports the first byte that did not arrive.
TEST(WriteCutShort, WindowWriterStopsAndVerifyFindsTheGap) {
  const nlohmann::json faults = nlohmann::json::array({{{"kind", "lost-writes"}, {"writes", 100}}});
  {
    FlashBench bench({{"flash_size", "0x10000"}, {"jedec", "EF4010"}}, faults);
    ASSERT_TRUE(bench.ok()) << bench.error();
    bench.UseWindow();
    ASSERT_EQ(_NalSerialFlashDetectAndIdFlash(bench.handle()), 0u);
    std::vector<uint8_t> image(0x10000, 0x00);
    EXPECT_EQ(_NalGenericWriteFlashImageEx(bench.handle(), image.data(), 0x10000, 2, nullptr), NAL_FLASH_WRITE_FAILED);
    uint32_t failed = 0;
    EXPECT_EQ(_NalVerifyFlashImage(bench.handle(), 0, image.data(), 0x10000, &failed, nullptr), NAL_FLASH_BAD_IMAGE);
    EXPECT_EQ(failed, 100u);
  }
  {
    FlashBench bench({{"flash_size", "0x4000"}, {"jedec", "EF400E"}}, faults);
    ASSERT_TRUE(bench.ok()) << bench.error();
    bench.UseBitBang();
    ASSERT_EQ(_NalSerialFlashDetectAndIdFlash(bench.handle()), 0u);
    std::vector<uint8_t> image(0x4000, 0x00);
    _NalGenericWriteFlashImageEx(bench.handle(), image.data(), 0x4000, 2, nullptr);
    uint32_t failed = 0;
    EXPECT_EQ(_NalVerifyFlashImage(bench.handle(), 0, image.data(), 0x4000, &failed, nullptr), NAL_FLASH_BAD_IMAGE);
    EXPECT_EQ(failed, 100u);
  }
}

// A byte whose bits never program: 25 tries, then the failure with its
// offset; nothing after it is written.
TEST(WindowWriter, ByteThatNeverProgramsFailsAfterTwentyFiveTries) {
  FlashBench bench({{"flash_size", "0x10000"}, {"jedec", "EF4010"}},
                   nlohmann::json::array({{{"kind", "stuck-byte"}, {"offset", "0x1234"}}}), 0x80000);
  ASSERT_TRUE(bench.ok()) << bench.error();
  bench.UseWindow();
  ASSERT_EQ(_NalSerialFlashDetectAndIdFlash(bench.handle()), 0u);
  std::vector<uint8_t> image(0x2000, 0x00);
  EXPECT_EQ(_NalSerialFlashUsingBarsWriteImage(bench.handle(), image.data(), 0x2000, 0, nullptr),
            NAL_FLASH_WRITE_FAILED);
  EXPECT_EQ(bench.chip().bytes()[0x1233], 0x00);
  EXPECT_EQ(bench.chip().bytes()[0x1235], 0xFF);
  bool logged = false;
  for (const std::string &line : bench.firmware().LogMessages()) {
    logged |= line == "_NalSerialFlashUsingBarsWriteImage: Flash write failed for offset 0x1234";
  }
  EXPECT_TRUE(logged);
  // One ownership for the first 4096 bytes, a second after the refresh.
  EXPECT_EQ(bench.ownership_acquires(), 2);
}

// The software-sequencing controller: region erase, burst write with its
// trailing bytes, burst read of the whole flash.
TEST(Sequencer, RegionEraseWriteAndReadBack) {
  FlashBench bench({{"flash_size", "0x10000"}, {"jedec", "EF4010"}});
  ASSERT_TRUE(bench.ok()) << bench.error();
  ASSERT_EQ(_NalSerialFlashDetectAndIdFlash(bench.handle()), 0u);
  bench.UseSequencer();
  for (uint8_t &b : bench.chip().bytes()) b = 0x00;
  std::vector<uint8_t> image = Pattern(0x2003, 5);
  ASSERT_EQ(_NalFlswWriteFlashRegion(bench.handle(), image.data(), 0x2003, 0x3000, nullptr), 0u);
  EXPECT_EQ(ChipBytes(bench, 0x3000, 0x2003), image);
  // The sectors the region touched were erased; the rest of the last one is.
  EXPECT_EQ(bench.chip().bytes()[0x5003], 0xFF);
  EXPECT_EQ(bench.chip().bytes()[0x2FFF], 0x00);
  EXPECT_EQ(bench.chip().bytes()[0x6000], 0x00);

  std::vector<uint32_t> back(0x10000 / 4, 0);
  uint32_t size = 0x10000;
  ASSERT_EQ(_NalFlswReadFlashImage(bench.handle(), back.data(), &size, nullptr), 0u);
  const uint8_t *bytes = reinterpret_cast<const uint8_t *>(back.data());
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 0x10000), bench.chip().bytes());
}

}  // namespace
