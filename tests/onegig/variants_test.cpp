// The 82575, 82576 and 82580 on the serial-EEPROM board the I350 model
// serves: each opens as its own type and keeps its own checksum rule (one
// section before the 82580; the 82580 sets its compatibility bit and then
// keeps all four sections, as the I350 does); what EECD bits 15-17 are on
// each (the address width the EEPROM type sets, or bit-bang error flags that
// only their own clear removes).
#include <gtest/gtest.h>

#include <vector>

#include "adapters/module0/e1000_hw.h"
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
// clang-format off
constexpr Variant kVariants[] = {
    {"82575", 0x10A7, 61, 2, 1},
    {"82576", 0x10C9, 62, 2, 1},
    {"82580", 0x150E, 64, 4, 4},
};
// clang-format on

using OneGigVariants = OneGigTest;

TEST_F(OneGigVariants, EachTypeReadsWritesAndKeepsItsChecksums) {
  for (const Variant &v : kVariants) {
    SCOPED_TRACE(v.name);
    Controller c;
    c.device = v.device;
    c.ports = v.ports;
    NAL_ADAPTER_HANDLE h = BootAndOpen(c);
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

// An EEPROM type set by hand: the shared code's NVM fields and the EECD
// width bits. On the 82575/82576 bits 15 (8 address bits) and 16 (16) follow
// the type; from the 82580 on the same bits are error flags, which the
// width update leaves set; the I210's read clear and are not written.
TEST_F(OneGigVariants, AnEepromTypeSetsItsFieldsAndTheWidthBitsWhereTheyAreWidthBits) {
  constexpr uint32_t kMicrowire = 0, kSpi = 1;
  struct Row {
    const char *name;
    uint16_t device;
    uint32_t part_bits;   // the EEPROM's address bits
    uint32_t error_mask;  // eecd-error flags at power-on (0: none)
    uint32_t kind;
    uint16_t bits;
    uint32_t eecd_after;  // EECD bits 17:15 afterwards
    uint32_t words;
    uint16_t address_bits, page;
  };
  // clang-format off
  constexpr Row kRows[] = {
      {"82576 8-bit part set to 16", 0x10C9, 8, 0, kSpi, 16, 0b010, 16384, 16, 32},
      {"82576 16-bit part set to 8", 0x10C9, 16, 0, kSpi, 8, 0b001, 256, 8, 8},
      {"82575 16-bit part kept", 0x10A7, 16, 0, kSpi, 16, 0b010, 16384, 16, 32},
      {"82576 Microwire leaves EECD", 0x10C9, 16, 0, kMicrowire, 6, 0b010, 64, 6, 0},
      {"82580 error flag stays", 0x150E, 16, 1, kSpi, 16, 0b001, 16384, 16, 32},
      {"I350 error flag stays", kI350, 16, 2, kSpi, 8, 0b010, 256, 8, 8},
      {"I210 nothing to change", kI210, 16, 0, kSpi, 16, 0b000, 16384, 16, 32},
  };
  // clang-format on
  for (const Row &row : kRows) {
    SCOPED_TRACE(row.name);
    Controller c;
    c.device = row.device;
    c.ports = 1;
    if (row.device == kI210) c.model = "i210";
    if (row.device != kI210) c.extra = {{"eeprom_address_bits", row.part_bits}};
    if (row.error_mask) c.faults = json::array({{{"kind", "eecd-error"}, {"mask", row.error_mask}}});
    NAL_ADAPTER_HANDLE h = BootAndOpen(c);
    ASSERT_NE(h, 0u);
    auto *adapter = reinterpret_cast<NAL_ADAPTER_STRUCTURE *>(h);
    _NalI8254xSetEepromType(adapter, row.kind, row.bits);
    uint32_t eecd = 0;
    ASSERT_EQ(NalReadMacRegister32(h, 0x10, &eecd), 0u);
    EXPECT_EQ((eecd >> 15) & 7, row.eecd_after);
    const e1000_hw &hw = *_NalI8254xGetHw(h);
    EXPECT_EQ(hw.nvm.word_size, row.words);
    EXPECT_EQ(hw.nvm.address_bits, row.address_bits);
    EXPECT_EQ(adapter->EepromInfo.Size, row.words);
    EXPECT_EQ(adapter->EepromInfo.Type, row.kind);
    if (row.kind == kSpi) {
      EXPECT_EQ(hw.nvm.type, e1000_nvm_eeprom_spi);
      EXPECT_EQ(hw.nvm.page_size, row.page);
      EXPECT_EQ(hw.nvm.delay_usec, 1u);
    } else {
      EXPECT_EQ(hw.nvm.type, e1000_nvm_eeprom_microwire);
      EXPECT_EQ(hw.nvm.opcode_bits, 3u);
      EXPECT_EQ(hw.nvm.delay_usec, 50u);
    }
    Stop();
  }
}

// A hardware reset brings the 82576's width bits back to its part's; the
// reset then sets them again for the type in use.
TEST_F(OneGigVariants, AHardwareResetKeepsTheWidthOfTheEepromTypeInUse) {
  Controller c;
  c.device = 0x10C9;
  c.ports = 1;
  c.extra = {{"eeprom_address_bits", 8}};
  NAL_ADAPTER_HANDLE h = BootAndOpen(c);
  ASSERT_NE(h, 0u);
  auto *adapter = reinterpret_cast<NAL_ADAPTER_STRUCTURE *>(h);
  _NalI8254xSetEepromType(adapter, 1, 16);
  ASSERT_TRUE(_NalI8254xPerformHardwareReset(adapter, false));
  uint32_t eecd = 0;
  ASSERT_EQ(NalReadMacRegister32(h, 0x10, &eecd), 0u);
  EXPECT_EQ((eecd >> 15) & 3, 0b10u);
}

// The bit-bang error flags each part has, left by an earlier access: the
// NVM acquire clears them its part's way (bit 18 on the I350, a set bit 15
// on the 82580) and the write goes in; the 82575/82576 have none.
TEST_F(OneGigVariants, EachPartClearsItsOwnErrorFlagsBeforeAWrite) {
  for (uint16_t device : {uint16_t{0x10C9}, uint16_t{0x150E}, kI350}) {
    SCOPED_TRACE(device);
    Controller c;
    c.device = device;
    c.ports = 1;
    c.faults = json::array({{{"kind", "eecd-error"}, {"mask", 7}}});
    NAL_ADAPTER_HANDLE h = BootAndOpen(c);
    ASSERT_NE(h, 0u);
    ASSERT_EQ(NalWriteEeprom16(h, 0x30, 0x1234), 0u);
    EXPECT_EQ(CommittedWord(0x30), 0x1234);
    uint32_t eecd = 0;
    ASSERT_EQ(NalReadMacRegister32(h, 0x10, &eecd), 0u);
    EXPECT_EQ((eecd >> 15) & 7, device == 0x10C9 ? 0b010u : 0u);  // the 82576 shows its width
    Stop();
  }
}

}  // namespace
}  // namespace onegigtest
