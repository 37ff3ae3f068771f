// What particular NVM words mean to the 1-gigabit module, against the
// models: the LAN port of a function, the MAC addresses the NVM keeps, the
// version texts, the ETrack identifier and the firmware blocks' CRCs, which
// the model checks by its own rule.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sim/models/onegig/onegig_image.h"
#include "tests/onegig/harness.h"

namespace onegigtest {
namespace {

namespace model = sim::onegig;

using TextSlot = NAL_STATUS (*)(NAL_ADAPTER_HANDLE, char *);

NAL_ADAPTER_FUNCTIONS &NvmDataSlots(NAL_ADAPTER_HANDLE h) { return ((NAL_ADAPTER_STRUCTURE *)h)->Functions; }

// The factory header names its blocks; the block the header's word 5 names
// is one with its CRC in its first word.
constexpr uint32_t kHeader = model::kI350FirmwareHeader;
constexpr uint32_t kFirmwareWords = 0x500;

class OneGigNvmData : public OneGigTest {
 protected:
  std::vector<std::string> Stale() { return model::StaleFirmwareBlocks(Words(0, kFirmwareWords, true)); }
  uint32_t BlockData() { return CommittedWord(kHeader + 5) + 2u; }
};

TEST_F(OneGigNvmData, EachI350FunctionHasItsPortAndItsSectionsAddress) {
  Boot();
  for (uint32_t function = 0; function < 4; ++function) {
    SCOPED_TRACE(function);
    NAL_ADAPTER_HANDLE h = Open(function);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(NalGetLanPort(h), function);
    uint8_t mac[6] = {};
    ASSERT_EQ(NalReadMacAddressFromEeprom(h, 0, mac), 0u);
    const uint8_t expected[6] = {0xA0, 0x36, 0x9F, 0x10, 0x02, static_cast<uint8_t>(function)};
    EXPECT_EQ(std::memcmp(mac, expected, 6), 0);
    // The 82580 and later keep no alternate address.
    EXPECT_EQ(NalReadMacAddressFromEeprom(h, 2, mac), NAL_FEATURE_NOT_SUPPORTED);
    EXPECT_EQ(NalWriteMacAddressToEeprom(h, 2, mac), NAL_FEATURE_NOT_SUPPORTED);
    Close(h);
  }
}

// A written address goes to the port's section and, when word 0x37 names a
// table, to the function's entry there; the table is read by port.
TEST_F(OneGigNvmData, AnAddressWrittenGoesToTheSectionAndTheTable) {
  Boot();
  NAL_ADAPTER_HANDLE h = Open(2);
  ASSERT_NE(h, 0u);
  ASSERT_EQ(NalWriteEeprom16(h, 0x37, 0x0600), 0u);
  const uint8_t mac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x56};
  ASSERT_EQ(NalWriteMacAddressToEeprom(h, 0, mac), 0u);
  for (uint32_t base : {0x0C0u, 0x0606u}) {
    EXPECT_EQ(LiveWord(base), 0x1102) << base;
    EXPECT_EQ(LiveWord(base + 1), 0x3322) << base;
    EXPECT_EQ(LiveWord(base + 2), 0x5644) << base;
  }
  uint8_t back[6] = {};
  ASSERT_EQ(NalReadMacAddressFromEeprom(h, 6, back), 0u);
  EXPECT_EQ(std::memcmp(back, mac, 6), 0);
  // Port 0's section is untouched.
  EXPECT_EQ(LiveWord(0x00), 0x36A0);
}

TEST_F(OneGigNvmData, TheVersionTextAndTheETrackRoundTrip) {
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  ASSERT_NE(h, 0u);
  auto version = (TextSlot)NvmDataSlots(h).NalGetNvmVersionString;
  ASSERT_NE(version, nullptr);
  char text[64] = {};
  ASSERT_EQ(version(h, text), 0u);
  EXPECT_STREQ(text, "1.63");

  ASSERT_EQ(NalWriteEeprom16(h, 0x05, 0x1234), 0u);
  ASSERT_EQ(version(h, text), 0u);
  EXPECT_STREQ(text, "1.34");
  ASSERT_EQ(NalWriteEeprom16(h, 0x05, 0xFFFF), 0u);
  EXPECT_EQ(version(h, text), NAL_NOT_IMPLEMENTED);

  ASSERT_NE(NvmDataSlots(h).NalWriteETrackId, nullptr);
  ASSERT_EQ(NvmDataSlots(h).NalWriteETrackId(h, 0x80001234u), 0u);
  EXPECT_EQ(LiveWord(0x42), 0x1234);
  EXPECT_EQ(LiveWord(0x43), 0x8000);
  uint32_t etrack = 0;
  ASSERT_EQ(NalReadETrackId(h, &etrack), 0u);
  EXPECT_EQ(etrack, 0x80001234u);
}

// A half the NVM does not take is reported, and the high half follows only
// a low half that went in.
TEST_F(OneGigNvmData, AnETrackHalfTheNvmRefusesIsReported) {
  for (uint32_t word : {0x42u, 0x43u}) {
    SCOPED_TRACE(word);
    Controller c;
    c.faults = json::array({{{"kind", "readonly"}, {"word", word}}});
    NAL_ADAPTER_HANDLE h = BootAndOpen(c);
    ASSERT_NE(h, 0u);
    const uint16_t high = LiveWord(0x43);
    EXPECT_EQ(NvmDataSlots(h).NalWriteETrackId(h, 0x7FFF5678u), NAL_EEPROM_WRITE_FAILED);
    if (word == 0x42) EXPECT_EQ(LiveWord(0x43), high);
    if (word == 0x43) EXPECT_EQ(LiveWord(0x42), 0x5678);
    Close(h);
  }
}

TEST_F(OneGigNvmData, TheFactoryFirmwareBlocksVerifyAndAChangedOneIsFoundAndRepaired) {
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  ASSERT_NE(h, 0u);
  ASSERT_EQ(Stale(), std::vector<std::string>{});
  EXPECT_EQ(NalVerifyFirmwareChecksums(h, nullptr, 0), 0u);
  const uint64_t written = WordsWritten();
  ASSERT_EQ(NalUpdateFirmwareChecksums(h, nullptr, 0), 0u);
  EXPECT_EQ(WordsWritten(), written);  // nothing stale, nothing rewritten

  ASSERT_EQ(NalWriteEeprom16(h, BlockData(), 0x5A5A), 0u);
  ASSERT_EQ(Stale().size(), 1u);
  EXPECT_EQ(NalVerifyFirmwareChecksums(h, nullptr, 0), NAL_MNG_CHECKSUM_CALCULATION_FAILED2);
  ASSERT_EQ(NalUpdateFirmwareChecksums(h, nullptr, 0), 0u);
  EXPECT_EQ(Stale(), std::vector<std::string>{});
  EXPECT_EQ(NalVerifyFirmwareChecksums(h, nullptr, 0), 0u);
}

// Without a firmware header there is nothing to check or rewrite.
TEST_F(OneGigNvmData, ABlankFirmwareHeaderVerifiesAndUpdatesWithoutTouchingTheNvm) {
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  ASSERT_NE(h, 0u);
  ASSERT_EQ(NalWriteEeprom16(h, model::kWordFirmwareHeader, 0xFFFF), 0u);
  ASSERT_EQ(NalWriteEeprom16(h, BlockData(), 0x5A5A), 0u);
  const uint64_t written = WordsWritten();
  EXPECT_EQ(NalVerifyFirmwareChecksums(h, nullptr, 0), 0u);
  EXPECT_EQ(NalUpdateFirmwareChecksums(h, nullptr, 0), 0u);
  EXPECT_EQ(WordsWritten(), written);
}

// A whole-image write that changes a firmware block leaves its CRC valid by
// the model's rule, with the NVM checksums.
TEST_F(OneGigNvmData, AWholeImageWriteLeavesValidFirmwareBlocks) {
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  ASSERT_NE(h, 0u);
  const std::vector<uint16_t> before = Words(0, kFirmwareWords, true);
  std::vector<uint16_t> image = before;
  image[BlockData()] = 0x5A5A;
  image[0x20] = 0x4321;
  ASSERT_EQ(NalWriteEepromImage(h, image.data(), kFirmwareWords, 1, nullptr), 0u);
  EXPECT_EQ(CommittedWord(BlockData()), 0x5A5A);
  EXPECT_EQ(Stale(), std::vector<std::string>{});
  const std::vector<uint16_t> after = Words(0, kFirmwareWords, true);
  for (uint32_t start : model::kI350Sections) EXPECT_TRUE(model::SectionValid(after.data(), start)) << start;
}

// The block's CRC word cannot be rewritten: the image write says so instead
// of reporting success over a stale block.
TEST_F(OneGigNvmData, AnImageWhoseFirmwareCrcCannotBeWrittenFails) {
  Boot();
  const uint16_t block = CommittedWord(kHeader + 5);
  Controller c;
  c.faults = json::array({{{"kind", "readonly"}, {"word", block}}});
  NAL_ADAPTER_HANDLE h = BootAndOpen(c);
  ASSERT_NE(h, 0u);
  std::vector<uint16_t> image = Words(0, kFirmwareWords, true);
  image[block + 2u] = 0x5A5A;
  EXPECT_EQ(NalWriteEepromImage(h, image.data(), kFirmwareWords, 1, nullptr), NAL_MNG_CHECKSUM_CALCULATION_FAILED2);
  EXPECT_EQ(Stale().size(), 1u);
}

TEST_F(OneGigNvmData, AFlashLessI210ShowsItsInvmVersionAndNoNvmVersion) {
  Controller c;
  c.model = "i210";
  c.device = kI210;
  c.ports = 1;
  // The MAC records, then the version (major 0x12, minor 3) and image type 1
  // in the last rows the version scan reads.
  json invm = json::array();
  for (uint32_t i = 0; i < 64; ++i) invm.push_back(0);
  invm[0] = model::InvmWord(0, 0x36A0);
  invm[1] = model::InvmWord(1, 0x109F);
  invm[2] = model::InvmWord(2, 0x0002);
  invm[61] = (0x123u << 3) | (1u << 23);
  c.extra = {{"flashless", true}, {"invm", invm}};
  NAL_ADAPTER_HANDLE h = BootAndOpen(c);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(NvmDataSlots(h).NalGetNvmVersionString, nullptr);
  auto invmVersion = (TextSlot)NvmDataSlots(h).NalGetOromVersionString;
  ASSERT_NE(invmVersion, nullptr);
  char text[64] = {};
  ASSERT_EQ(invmVersion(h, text), 0u);
  EXPECT_STREQ(text, "12.3-1");
}

}  // namespace
}  // namespace onegigtest
