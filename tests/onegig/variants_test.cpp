// The 82575, 82576 and 82580 on the serial-EEPROM board the I350 model
// serves: each opens as its own type and keeps its own checksum rule (one
// section before the 82580; the 82580 sets its compatibility bit and then
// keeps all four sections, as the I350 does).
#include <gtest/gtest.h>

#include <vector>

#include "tests/onegig/harness.h"

namespace onegigtest {
namespace {

constexpr uint32_t kVariantSections[] = {0x000, 0x080, 0x0C0, 0x100};
constexpr uint32_t kCompatibilityWord = 0x03;
constexpr uint16_t kCompatibilityBit = 0x8000;

struct Variant {
  const char *name;
  uint16_t device;
  NAL_MAC_TYPE type;
  uint32_t ports;
  uint32_t sections;  // sections the checksum update keeps valid
};
constexpr Variant kVariants[] = {
    {"82575", 0x10A7, 61, 2, 1},
    {"82576", 0x10C9, 62, 2, 1},
    {"82580", 0x150E, 64, 4, 4},
};

using OneGigVariants = OneGigTest;

TEST_F(OneGigVariants, EachTypeReadsWritesAndKeepsItsChecksums) {
  for (const Variant &v : kVariants) {
    SCOPED_TRACE(v.name);
    Controller c;
    c.device = v.device;
    c.ports = v.ports;
    Boot(c);
    NAL_ADAPTER_HANDLE h = Open();
    ASSERT_NE(h, 0u);
    EXPECT_EQ(NalGetMacType(h), v.type);
    uint16_t word = 0;
    ASSERT_EQ(NalReadEeprom16(h, 0x05, &word), 0u);
    EXPECT_EQ(word, CommittedWord(0x05));

    // A word in every section, so a section the update leaves alone shows.
    for (uint32_t start : kVariantSections) ASSERT_EQ(NalWriteEeprom16(h, start + 0x30, 0x1234), 0u);
    ASSERT_EQ(NalUpdateEepromChecksum(h), 0u);
    const std::vector<uint16_t> nvm = Words(0, 0x140, true);
    for (uint32_t s = 0; s < 4; ++s)
      EXPECT_EQ(Sum(nvm, kVariantSections[s], 64) == 0xBABA, s < v.sections) << "section " << kVariantSections[s];
    EXPECT_EQ((nvm[kCompatibilityWord] & kCompatibilityBit) != 0, v.sections == 4);
    EXPECT_EQ(NalVerifyEepromChecksum(h), 0u);
    Stop();
  }
}

}  // namespace
}  // namespace onegigtest
