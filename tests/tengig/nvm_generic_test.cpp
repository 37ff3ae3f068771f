// The generic NVM pieces of the shared code against the simulated
// controllers: the NVM version words, and the page size of the 82599's SPI
// EEPROM found before a long bit-banged write.
#include <gtest/gtest.h>

#include <cstring>

#include "adapters/module3/ixgbe_api.h"
#include "sim/models/tengig/tengig_controller.h"
#include "tests/tengig/harness.h"

namespace tengigtest {
namespace {

ControllerLayout Layout(const Kind &kind, json extra = json::object()) {
  ControllerLayout layout = TengigLayout(kind);
  layout.extra = std::move(extra);
  layout.extra["nvm_size_code"] = 6;  // 4096 words
  return layout;
}

// ---- NVM version -----------------------------------------------------------------------

struct VersionCase {
  const char *name;
  Kind kind;
  std::vector<std::pair<uint16_t, uint16_t>> words;  // written before the read
  ixgbe_nvm_version expected;
};

class NvmVersion : public TengigTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(NvmVersion, ReadsTheVersionWords) {
  const VersionCase &c = GetParam();
  Boot(Layout(c.kind));
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  for (auto [word, value] : c.words) ASSERT_EQ(NalWriteEeprom16(h, word, value), 0u) << word;
  ixgbe_nvm_version v;
  std::memset(&v, 0x5A, sizeof(v));  // the read starts from a zeroed record
  ixgbe_get_nvm_version(_NalIxgbeGetHw(h), &v);
  const ixgbe_nvm_version &e = c.expected;
  EXPECT_EQ(v.etk_id, e.etk_id);
  EXPECT_EQ(v.nvm_major, e.nvm_major);
  EXPECT_EQ(v.nvm_minor, e.nvm_minor);
  EXPECT_EQ(v.nvm_id, e.nvm_id);
  EXPECT_EQ(v.nvm2_major, e.nvm2_major);
  EXPECT_EQ(v.nvm2_minor, e.nvm2_minor);
  EXPECT_EQ(v.nvm2_id, e.nvm2_id);
  EXPECT_EQ(v.oem_major, e.oem_major);
  EXPECT_EQ(v.oem_minor, e.oem_minor);
  EXPECT_EQ(v.oem_release, e.oem_release);
  EXPECT_EQ(v.or_valid, e.or_valid);
  EXPECT_EQ(v.or_major, e.or_major);
  EXPECT_EQ(v.or_build, e.or_build);
  EXPECT_EQ(v.or_patch, e.or_patch);
  // The PHY firmware version comes from the PHY's own operation; a port
  // without one reads as 0xFFFF.
  ixgbe_hw *hw = _NalIxgbeGetHw(h);
  uint16_t phy = 0xFFFF;
  if (!hw->phy.ops.get_firmware_version || hw->phy.ops.get_firmware_version(hw, &phy) != 0) phy = 0xFFFF;
  EXPECT_EQ(v.phy_fw_maj, phy >> 8);
  EXPECT_EQ(v.phy_fw_min, phy & 0xFF);
}

ixgbe_nvm_version Version(uint32_t etk, uint8_t major, uint16_t minor, uint8_t id, uint8_t major2, uint16_t minor2,
                          uint8_t id2, uint8_t oem_major, uint8_t oem_minor, uint16_t oem_release, bool or_valid,
                          uint8_t or_major, uint16_t or_build, uint8_t or_patch) {
  ixgbe_nvm_version v = {};
  v.etk_id = etk;
  v.nvm_major = major;
  v.nvm_minor = minor;
  v.nvm_id = id;
  v.nvm2_major = major2;
  v.nvm2_minor = minor2;
  v.nvm2_id = id2;
  v.oem_major = oem_major;
  v.oem_minor = oem_minor;
  v.oem_release = oem_release;
  v.or_valid = or_valid;
  v.or_major = or_major;
  v.or_build = or_build;
  v.or_patch = or_patch;
  return v;
}

INSTANTIATE_TEST_SUITE_P(Words, NvmVersion,
                         ::testing::Values(
                             // Word 0x2E above 0x7FFF is the high half; the option block at 0x200
                             // (words 0x283 and 0x284) splits into major, build and patch.
                             VersionCase{"X540Everything",
                                         kX540,
                                         {{0x18, 0x4A25},
                                          {0x19, 0x3107},
                                          {0x29, 0x2005},
                                          {0x2A, 0x0777},
                                          {0x2D, 0x1234},
                                          {0x2E, 0x8001},
                                          {0x17, 0x0200},
                                          {0x283, 0x0102},
                                          {0x284, 0x0304}},
                                         Version(0x80011234, 4, 0xA2, 5, 3, 0x10, 7, 2, 5, 0x0777, true, 1, 0x0203, 4)},
                             // Below 0x8000 the halves are the other way round; no option block
                             // when both of its words are 0.
                             VersionCase{"X550SwappedEtrackEmptyOption",
                                         kX550,
                                         {{0x18, 0},
                                          {0x19, 0},
                                          {0x29, 0},
                                          {0x2A, 0},
                                          {0x2D, 0x8000},
                                          {0x2E, 0x0005},
                                          {0x17, 0x0200},
                                          {0x283, 0},
                                          {0x284, 0}},
                                         Version(0x80000005, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, 0, 0, 0)},
                             // The 82599 has no image version words; an erased option word makes
                             // the block invalid.
                             VersionCase{"K82599NoImageVersion",
                                         k82599,
                                         {{0x18, 0x4A25},
                                          {0x2A, 0},
                                          {0x2D, 0x0001},
                                          {0x2E, 0x0002},
                                          {0x29, 0xF00F},
                                          {0x17, 0x0300},
                                          {0x383, 0x0102},
                                          {0x384, 0xFFFF}},
                                         Version(0x00010002, 0, 0, 0, 0, 0, 0, 0xF, 0xF, 0, false, 0, 0, 0)}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- SPI page size -----------------------------------------------------------------------

struct PageCase {
  const char *name;
  uint32_t page_bytes;  // of the part
  uint32_t offset, words;
  uint16_t detected;  // page size in words afterwards (0: one word per command)
  uint64_t cycles;    // write cycles of the part, the probe's included
};

class PageSize : public TengigTest, public ::testing::WithParamInterface<PageCase> {};

TEST_P(PageSize, ALongWriteFindsThePageAndWritesWholePages) {
  const PageCase &c = GetParam();
  Boot(Layout(k82599, {{"page_bytes", c.page_bytes}}));
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  uint32_t size = 0;
  ASSERT_EQ(NalGetEepromSize(h, &size), 0u);
  std::vector<uint16_t> data(c.words);
  for (uint32_t i = 0; i < c.words; ++i) data[i] = static_cast<uint16_t>(0xC000 + 3 * i);
  const std::vector<uint16_t> before = Words(0, 4096, true);
  const uint64_t cycles = Extra("spi_write_cycles");
  ASSERT_EQ(NalWriteEepromBuffer16(h, c.offset, c.words, data.data()), 0u);
  EXPECT_EQ(_NalIxgbeGetHw(h)->eeprom.word_page_size, c.detected);
  EXPECT_EQ(Extra("spi_write_cycles") - cycles, c.cycles);
  std::vector<uint16_t> expected = before;
  std::copy(data.begin(), data.end(), expected.begin() + c.offset);
  EXPECT_EQ(Words(0, 4096, true), expected) << "the probe's words are all overwritten, nothing else changed";
}

INSTANTIATE_TEST_SUITE_P(Parts, PageSize,
                         ::testing::Values(PageCase{"SixteenWordPage", 32, 0x400, 200, 16, 1 + 13},
                                           // The probe goes to 0x480, inside the span: the
                                           // part's page at 0x400 keeps its first five words.
                                           // 20 pages, one of them split where the second
                                           // 256-word piece starts (0x505).
                                           PageCase{"UnalignedStart", 32, 0x405, 300, 16, 1 + 21},
                                           PageCase{"UnalignedSpanTooShortForTheProbe", 32, 0x405, 200, 0, 200},
                                           PageCase{"LargestPage", 256, 0x400, 200, 128, 1 + 2},
                                           PageCase{"ShortWriteNeedsNoProbe", 32, 0x400, 128, 0, 128}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tengigtest

namespace tengigtest {
namespace {

// ---- the serial EEPROM's size word ---------------------------------------------------------

class SizeWord : public TengigTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(SizeWord, CarriesTheSizeCodeAndIsRepairedInTheDeviceOrInAnImage) {
  const uint32_t code = GetParam();  // log2(words) - 6
  ControllerLayout layout = TengigLayout(k82599);
  layout.extra = {{"nvm_size_code", code}};
  Boot(layout);
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  ASSERT_EQ(NalWriteEeprom16(h, 0, 0xA35C), 0u);  // size code 3: wrong for every part here
  uint16_t word = 0;
  ASSERT_EQ(NalCalculateEepromSizeWord(h, &word), 0u);
  const uint16_t repaired = static_cast<uint16_t>(0xA05C | code << 8);
  EXPECT_EQ(word, repaired);
  EXPECT_EQ(NalVerifyEepromSizeWord(h), NAL_EEPROM_SIZE_INCORRECT);

  uint16_t image[4] = {0x1234, 1, 2, 3};
  uint8_t changed = 0;
  ASSERT_EQ(NalUpdateEepromSizeWord(h, image, 4, &changed), 0u);
  EXPECT_EQ(image[0], static_cast<uint16_t>(0x1034 | code << 8));
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(LiveWord(0), 0xA35C) << "an image update leaves the device alone";

  ASSERT_EQ(NalUpdateEepromSizeWord(h, nullptr, 0, &changed), 0u);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(LiveWord(0), repaired);
  EXPECT_EQ(NalVerifyEepromSizeWord(h), 0u);
  ASSERT_EQ(NalUpdateEepromSizeWord(h, nullptr, 0, &changed), 0u);
  EXPECT_EQ(changed, 0) << "nothing left to repair";
}

INSTANTIATE_TEST_SUITE_P(Codes, SizeWord, ::testing::Values(4u, 6u, 9u),
                         [](const auto &info) { return "Code" + std::to_string(info.param); });

TEST_F(TengigTest, TheSizeWordBelongsToTheSerialEepromOnly) {
  ControllerLayout layout = TengigLayout(kX540);
  Boot(layout);
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  uint16_t word = 0;
  EXPECT_EQ(NalCalculateEepromSizeWord(h, &word), NAL_EEPROM_SIZE_INCORRECT);
  EXPECT_EQ(NalVerifyEepromSizeWord(h), NAL_NOT_IMPLEMENTED);
  EXPECT_EQ(NalUpdateEepromSizeWord(h, nullptr, 0, nullptr), NAL_NOT_IMPLEMENTED);
}

}  // namespace
}  // namespace tengigtest
