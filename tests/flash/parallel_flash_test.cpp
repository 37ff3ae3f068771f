// The parallel flash paths against a byte-wide chip behind the flash window:
// identification, whole-image erase, program and verify with each command set
// the old controllers' chips use, an erase that is not needed, and a bit that
// will not change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tests/flash/flash_bench.h"

namespace {

using flash_test::FlashBench;
using flash_test::Pattern;

// One chip under test. id is the text the bench is built with, and expected_id is the number
// identification must return for it, so the two must agree. A page_size of 0 marks a chip without
// pages.
struct Chip {
  const char *name;
  const char *id;
  const char *commands;
  uint32_t page_size;
  uint16_t expected_id;
  uint32_t size;
};

constexpr Chip kCommandSet{"CommandSet", "31B9", "command", 0, 0x31B9, 0x8000};
constexpr Chip kPages{"Pages", "1FDC", "page", 64, 0x1FDC, 0x8000};
constexpr Chip kBytes{"Bytes", "1F03", "byte", 0, 0x1F03, 0x10000};

// Returns the bench even when it failed to build, with the switch to the parallel path left out,
// so each caller has to check ok() before using it.
std::unique_ptr<FlashBench> Bench(const Chip &chip, const nlohmann::json &faults = nlohmann::json::array()) {
  char size[16];
  // The bench takes its size as hexadecimal text: 0x8000 is passed as "0x8000". The longest 32-bit
  // value needs eleven characters with its terminator, which fits the buffer.
  snprintf(size, sizeof(size), "0x%X", chip.size);
  auto bench = std::make_unique<FlashBench>(FlashBench::Keys{{"flash_size", size},
                                                             {"parallel_id", chip.id},
                                                             {"parallel_commands", chip.commands},
                                                             {"page_size", chip.page_size != 0 ? chip.page_size : 128}},
                                            faults);
  if (bench->ok()) bench->UseParallel();
  return bench;
}

// Identification as the set-up of a controller with a parallel chip does it,
// storing what it found.
void Identify(FlashBench &bench, const Chip &chip) {
  uint32_t size = 0;
  uint16_t id = 0;
  // A failed ASSERT returns from this helper only. The id and size are then not stored, and the
  // calling test runs on.
  ASSERT_EQ(_NalGetFlashIdAndSize(bench.handle(), &size, &id), 0u);
  EXPECT_EQ(id, chip.expected_id);
  EXPECT_EQ(size, chip.size);
  bench.flash().FlashId = id;
  bench.flash().DetectedSize = size;
}

class ParallelFlash : public ::testing::TestWithParam<Chip> {};

TEST_P(ParallelFlash, IdentifiesErasesWritesAndVerifiesAWholeImage) {
  const Chip &chip = GetParam();
  auto bench = Bench(chip);
  ASSERT_TRUE(bench->ok()) << bench->error();
  // An older image the erase must clear.
  std::vector<uint8_t> &bytes = bench->chip().bytes();
  // Every third byte gets the low byte of its own offset, so offset 0x102 holds 0x02. Erasing
  // therefore has real work to do, from the first byte on.
  for (uint32_t i = 0; i < chip.size; i += 3) bytes[i] = static_cast<uint8_t>(i);
  // A copy is needed because bytes refers to the chip's live array and would follow any change to
  // it.
  const std::vector<uint8_t> old = bytes;
  Identify(*bench, chip);
  EXPECT_EQ(bytes, old) << "identification changes nothing";
  uint8_t first = 0;
  ASSERT_EQ(NalReadFlash8(bench->handle(), 0, &first), 0u);
  EXPECT_EQ(first, old[0]) << "the chip is back to reading its array";

  std::vector<uint8_t> image = Pattern(chip.size, 11);
  image[5] = 0xFF;  // erased bytes stay as the erase left them
  std::vector<uint32_t> progress;
  // The progress lambda captures nothing, so it reaches the vector through a static pointer. The
  // pointer is set again on each run because progress is a local of one chip's run.
  static std::vector<uint32_t> *sink;
  sink = &progress;
  ASSERT_EQ(_NalGenericWriteFlashImageEx(bench->handle(), image.data(), chip.size, 2,
                                         [](uint32_t percent) { sink->push_back(percent); }),
            0u);
  EXPECT_TRUE(bytes == image) << "the chip holds the image";
  ASSERT_FALSE(progress.empty());
  // A percentage may be reported twice but must not go down.
  for (size_t i = 1; i < progress.size(); i++) EXPECT_LE(progress[i - 1], progress[i]);

  // The start value is no offset in the image, so finding it unchanged shows that a verify that
  // passes does not touch the output.
  uint32_t failed = 0xFFFFFFFF;
  EXPECT_EQ(_NalVerifyFlashImage(bench->handle(), 0, image.data(), chip.size, &failed, nullptr), 0u);
  EXPECT_EQ(failed, 0xFFFFFFFFu);
  // Flips bit 4 in the chip behind the code's back. The image is unchanged, so verify must name
  // exactly this offset.
  bytes[0x321] ^= 0x10;
  EXPECT_EQ(_NalVerifyFlashImage(bench->handle(), 0, image.data(), chip.size, &failed, nullptr), NAL_FLASH_BAD_IMAGE);
  EXPECT_EQ(failed, 0x321u);
}

TEST_P(ParallelFlash, ABlankChipIsNotErasedAgain) {
  const Chip &chip = GetParam();
  auto bench = Bench(chip);
  ASSERT_TRUE(bench->ok()) << bench->error();
  Identify(*bench, chip);
  // Counted after Identify, so that any commands identification sends are part of the baseline and
  // not mistaken for an erase.
  const uint64_t commands = bench->controller().parallel_commands();
  EXPECT_EQ(_NalParallelFlashEraseImage(bench->handle()), 0u);
  EXPECT_EQ(bench->controller().parallel_commands(), commands);
  // Clears one bit in the very last byte. A blank check that stops short of the end would miss it
  // and send no erase.
  bench->chip().bytes()[chip.size - 1] = 0x7F;
  EXPECT_EQ(_NalParallelFlashEraseImage(bench->handle()), 0u);
  EXPECT_GT(bench->controller().parallel_commands(), commands);
  EXPECT_EQ(bench->chip().bytes()[chip.size - 1], 0xFF);
}

// The generator makes chip.name part of the test name, so names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(CommandSets, ParallelFlash, ::testing::Values(kCommandSet, kPages, kBytes),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ParallelFlashIdentification, AnUnknownChipHasNoSize) {
  const Chip unknown{"Unknown", "1234", "byte", 0, 0x1234, 0x8000};
  char size_key[16];
  snprintf(size_key, sizeof(size_key), "0x%X", unknown.size);
  FlashBench bench({{"flash_size", size_key}, {"parallel_id", unknown.id}}, nlohmann::json::array(), 0x80000);
  ASSERT_TRUE(bench.ok()) << bench.error();
  bench.UseParallel();
  // Starts at a value other than 0, so the 0 expected below must have been written by the call.
  uint32_t size = 99;
  uint16_t id = 0;
  // An id that is not recognized is no error: the call succeeds, returns the id with size 0, and
  // leaves a log message. A caller has to check the size as well as the status.
  ASSERT_EQ(_NalGetFlashIdAndSize(bench.handle(), &size, &id), 0u);
  EXPECT_EQ(id, 0x1234);
  EXPECT_EQ(size, 0u);
  const std::vector<std::string> log = bench.firmware().LogMessages();
  EXPECT_NE(std::find(log.begin(), log.end(), "Flash ID 0x1234 not recognized"), log.end());
  EXPECT_EQ(_NalGetFlashIdAndSize(bench.handle(), nullptr, &id), NAL_INVALID_PARAMETER);
  EXPECT_EQ(_NalGetFlashIdAndSize(bench.handle(), &size, nullptr), NAL_INVALID_PARAMETER);
}

TEST(ParallelFlashFaults, ABitThatNeverProgramsFailsTheWrite) {
  struct Case {
    Chip chip;
    NAL_STATUS expected;
  };
  for (const Case &c : {Case{kCommandSet, NAL_FLASH_WRITE_FAILED}, Case{kPages, NAL_FLASH_WRITE_FAILED},
                        Case{kBytes, NAL_FLASH_WRITE_FAILED}}) {
    SCOPED_TRACE(c.chip.name);
    // Bit 3 of byte 0x123 always reads 1, while the image below wants 0x00 there, so programming
    // can never reach the wanted value.
    auto bench =
        Bench(c.chip, nlohmann::json::array({{{"kind", "stuck-bit"}, {"offset", "0x123"}, {"bit", 3}, {"level", 1}}}));
    ASSERT_TRUE(bench->ok()) << bench->error();
    Identify(*bench, c.chip);
    std::vector<uint8_t> image(c.chip.size, 0xA5);
    image[0x123] = 0x00;
    EXPECT_EQ(_NalGenericWriteFlashImageEx(bench->handle(), image.data(), c.chip.size, 2, nullptr), c.expected);
    // 0x08 is bit 3 alone: the other seven bits did go to 0 before the write was reported as
    // failed.
    EXPECT_EQ(bench->chip().bytes()[0x123], 0x08);
  }
}

TEST(ParallelFlashFaults, ABitThatNeverErasesIsFoundByTheEraseVerifyOrTheImageVerify) {
  // The command set verifies every byte of its erase; the JEDEC chips report
  // their erase done, the writer leaves 0xFF bytes alone, and only the image
  // verify sees the bit.
  for (const Chip &chip : {kCommandSet, kBytes}) {
    SCOPED_TRACE(chip.name);
    // Bit 6 of byte 0x40 is held at 0, so the best an erase can reach there is 0xFF without 0x40,
    // which is 0xBF.
    auto bench =
        Bench(chip, nlohmann::json::array({{{"kind", "stuck-bit"}, {"offset", "0x40"}, {"bit", 6}, {"level", 0}}}));
    ASSERT_TRUE(bench->ok()) << bench->error();
    Identify(*bench, chip);
    std::vector<uint8_t> image(chip.size, 0x3C);
    image[0x40] = 0xFF;
    const NAL_STATUS written = _NalGenericWriteFlashImageEx(bench->handle(), image.data(), chip.size, 2, nullptr);
    uint32_t failed = 0;
    // The std::string makes this a comparison of text; two plain char pointers would compare
    // addresses.
    if (chip.commands == std::string("command")) {
      EXPECT_EQ(written, NAL_IO_FAILURE);
      // The neighbouring byte would hold 0x3C had programming begun.
      EXPECT_EQ(bench->chip().bytes()[0x41], 0xFF) << "nothing was programmed after the failed erase";
    } else {
      // The write succeeds although the chip differs from the image, so a separate verify is what
      // reveals the bad byte.
      EXPECT_EQ(written, 0u);
      EXPECT_EQ(_NalVerifyFlashImage(bench->handle(), 0, image.data(), chip.size, &failed, nullptr),
                NAL_FLASH_BAD_IMAGE);
      EXPECT_EQ(failed, 0x40u);
    }
    EXPECT_EQ(bench->chip().bytes()[0x40], 0xBF);
  }
}

}  // namespace
