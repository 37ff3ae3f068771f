// The family's flash access against the simulated controller: where the
// flash window is found and how it is sized to the part, reads through the
// window, and on a blank NVM the serial identification, bit-banged reads and
// the checksum rewritten in its flash sector.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "adapters/module5/i40e_register.h"
#include "src/flash/nalflash.h"
#include "sim/models/x710/x710_factory_image.h"
#include "tests/x710/harness.h"

namespace x710test {
namespace {

using FlashTest = X710Test;

const json kNoFirmware = "no-firmware";

// A strap of the flash BAR control, where the open finds the window and what
// it leaves in the register: a window larger than the 4 MiB part shrinks to
// it, a smaller one stays and bounds the flash.
struct WindowCase {
  const char *strap;
  uint32_t control, size;
};

class FlashWindowTest : public X710Test, public testing::WithParamInterface<WindowCase> {};

TEST_P(FlashWindowTest, TheOpenMapsTheWindowAndReadsThroughIt) {
  ControllerLayout layout = X710Layout();
  layout.extra = {{"registers", {{"0xBE484", GetParam().strap}}}};
  Boot(layout);
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  NAL_ADAPTER_STRUCTURE *adapter = (NAL_ADAPTER_STRUCTURE *)h;
  EXPECT_EQ(Reg(h, I40E_GLNVM_BAR_CTL), GetParam().control);
  EXPECT_EQ(adapter->FlashInfo.PhysicalAddress, adapter->RegisterSetPhysicalAddress + 0x400000);
  EXPECT_NE(adapter->FlashInfo.MappedAddress, 0u);
  EXPECT_EQ(adapter->FlashInfo.FlashSize, GetParam().size);
  EXPECT_EQ(adapter->FlashInfo.Part.FlashId, 0xC228);
  // Reads go through the window: the firmware is not asked.
  const uint64_t reads = Commands("0x0701");
  uint32_t size = 0;
  EXPECT_EQ(NalGetFlashSize(h, &size), 0u);
  EXPECT_EQ(size, GetParam().size);
  // Words of the bank at flash 0: the NVM version and port 1's address.
  uint16_t version = 0;
  EXPECT_EQ(NalReadFlash16(h, 2 * 0x18, &version), 0u);
  EXPECT_EQ(version, 0x6001);
  uint32_t mac = 0;
  uint8_t last = 0;
  EXPECT_EQ(NalReadFlash32(h, 2 * (0x229 + 4), &mac), 0u);
  EXPECT_EQ(NalReadFlash8(h, 2 * (0x229 + 4) + 5, &last), 0u);
  EXPECT_EQ(mac, 0xAA211B00u);
  EXPECT_EQ(last, 0xC1);
  EXPECT_EQ(Commands("0x0701"), reads);
  NalReleaseAdapter(h);
}

INSTANTIATE_TEST_SUITE_P(Straps, FlashWindowTest,
                         testing::Values(WindowCase{"0x148", 0x148, 0x200000},    // 2 MiB: smaller than the part
                                         WindowCase{"0x188", 0x188, 0x400000},    // already the part's size
                                         WindowCase{"0x1C8", 0x188, 0x400000}));  // 8 MiB at 8 MiB: shrunk, moved

TEST_F(FlashTest, AProtectedFlashIsNotMappedAndItsGettersSaySo) {
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  ASSERT_NE(h, 0u);
  NAL_ADAPTER_STRUCTURE *adapter = (NAL_ADAPTER_STRUCTURE *)h;
  EXPECT_EQ(adapter->FlashInfo.PhysicalAddress, 0u);
  EXPECT_EQ(adapter->FlashInfo.MappedAddress, 0u);
  // Without the window a read is the firmware's NVM read, one command a read.
  const uint64_t reads = Commands("0x0701");
  uint16_t version = 0;
  EXPECT_EQ(NalReadFlash16(h, 2 * 0x18, &version), 0u);
  EXPECT_EQ(version, 0x6001);
  EXPECT_EQ(Commands("0x0701"), reads + 1);
  uint32_t size = 0;
  uint16_t id = 0;
  NAL_FLASH_INFO info;
  EXPECT_EQ(NalGetFlashSize(h, &size), NAL_FLASH_DOES_NOT_EXIST);
  EXPECT_EQ(_NalI40eGetFlashId(h, &id), NAL_FLASH_NOT_MAPPED);
  EXPECT_EQ(_NalI40eGetFlashInfo(h, &info), NAL_FLASH_NOT_MAPPED);
  NalReleaseAdapter(h);
}

TEST_F(FlashTest, ABlankNvmIsIdentifiedAndReadOverTheSerialLines) {
  ControllerLayout layout = X710Layout();
  layout.extra = {{"nvm_blank", kNoFirmware}};
  Boot(layout);
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  NAL_ADAPTER_STRUCTURE *adapter = (NAL_ADAPTER_STRUCTURE *)h;
  EXPECT_EQ(_NalI40eGetFlashMode(h), NAL_FLASH_MODE_BLANK);
  EXPECT_EQ(adapter->FlashInfo.FlashId, 0xC228);  // from the part's JEDEC identification
  EXPECT_EQ(adapter->FlashInfo.DetectedSize, 0x400000u);
  // No window and no firmware: the words below come over the serial lines.
  EXPECT_EQ(adapter->FlashInfo.MappedAddress, 0u);
  uint16_t version = 0;
  EXPECT_EQ(NalReadFlash16(h, 2 * 0x18, &version), 0u);
  EXPECT_EQ(version, 0x6001);
  uint32_t word = 0;
  EXPECT_EQ(NalReadFlash32(h, 2 * 0x229, &word), 0u);
  EXPECT_EQ(word, 0xAA211B00u);
  // Each read gives the access back.
  EXPECT_EQ(Reg(h, I40E_GLNVM_FLA) & 0x30, 0u);
  EXPECT_EQ(ControllerStats().value("admin_commands", json::object()).size(), 0u);
  uint32_t bank = 1;
  EXPECT_EQ(_NalI40eGetShadowRamBankOffset(h, &bank), 0u);
  EXPECT_EQ(bank, 0u);
  NalReleaseAdapter(h);
}

// The blank road of a VPD write: words through the shadow-RAM registers stay
// in the volatile shadow RAM; the checksum update reads the bank (through the
// window), puts the words and the new checksum into a copy, programs it into
// the other bank, makes that one valid and only then the old one invalid.
TEST_F(FlashTest, OnABlankNvmTheChecksumUpdateCommitsTheWordsIntoTheOtherBank) {
  ControllerLayout layout = X710Layout();
  layout.extra = {{"nvm_blank", kNoFirmware}, {"registers", {{"0xBE484", "0x188"}}}};
  Boot(layout);
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  const uint16_t image[3] = {0x1182, 0x4B00, 0x726F};
  EXPECT_EQ(NalWriteEeprom16(h, 0x3E7, 0x0001), 0u);  // a word the checksum covers
  EXPECT_EQ(NalWriteEepromBuffer16(h, 0x40A, 3, image), 0u);
  EXPECT_EQ(CommittedWord(0x3E7), 0x0000);  // nothing in the flash yet
  EXPECT_EQ(NalUpdateEepromChecksum(h), 0u);
  uint32_t bank = 0;
  EXPECT_EQ(_NalI40eGetShadowRamBankOffset(h, &bank), 0u);
  EXPECT_EQ(bank, 0x10000u);
  uint16_t checksum = 0;
  EXPECT_EQ(NalReadEeprom16(h, 0x3F, &checksum), 0u);  // the volatile copy agrees
  NalReleaseAdapter(h);
  EXPECT_TRUE(CommittedChecksumValid());
  EXPECT_EQ(CommittedWord(0x3F), checksum);
  EXPECT_EQ(CommittedWord(0x3E7), 0x0001);
  EXPECT_EQ(CommittedWord(0x40B), 0x4B00);
  // The MAC chain and everything else of the bank are kept.
  EXPECT_EQ(CommittedWord(0x48), 0x0200);
  EXPECT_EQ(CommittedWord(0x229), 0x1B00);
  EXPECT_EQ(CommittedWord(0), 0x0040);
  EXPECT_EQ(CommittedWord(0x2000), sim::x710::factory::PatternWord(0x2000, 0x1572));
}

// A word the controller acknowledges but does not keep (its power is gone)
// is a failed write, not a success, named for what happened: the controller
// stopped answering. A read of it fails too, instead of giving 0xFFFF for
// every word.
TEST_F(FlashTest, OnABlankNvmALostWordIsAFailedWrite) {
  ControllerLayout layout = X710Layout();
  layout.extra = {{"nvm_blank", kNoFirmware}};
  layout.faults = json::array({{{"kind", "power-loss"}, {"writes", 1}}});
  Boot(layout);
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  const uint16_t image[2] = {0x1111, 0x2222};
  EXPECT_EQ(NalWriteEepromBuffer16(h, 0x40A, 2, image), NAL_REGISTERS_INACCESSIBLE);
  EXPECT_EQ(LiveWord(0x40A), 0x1111);
  EXPECT_EQ(LiveWord(0x40B), 0xFFFF);
  EXPECT_EQ(CommittedWord(0x40A), 0xFFFF);
  uint16_t word = 0x5A5A;
  EXPECT_EQ(NalReadEeprom16(h, 0x40A, &word), NAL_REGISTERS_INACCESSIBLE);
  uint16_t words[2] = {};
  EXPECT_EQ(NalReadEepromBuffer16(h, 0x40A, 2, words), NAL_REGISTERS_INACCESSIBLE);
  EXPECT_EQ(NalUpdateEepromChecksum(h), NAL_REGISTERS_INACCESSIBLE);
  NalReleaseAdapter(h);
}

// Both banks of a blank NVM marked valid, bank 1 a copy of bank 0 with the
// words of a row changed, or neither marked valid; the shadow RAM loads
// bank 0. Two banks one VPD write apart (its area, the area's pointer, the
// capability word, the checksum word) are what a bank switch cut between its
// two marks leaves: the next commit completes it into bank 1. Any other pair
// is refused, the flash as it was, and the refusal names the marks.
struct BankPairCase {
  const char *name;
  std::vector<std::pair<uint32_t, uint16_t>> bank1;  // words of bank 1 that differ from bank 0
  bool valid;                                        // both marked valid (else neither)
  NAL_STATUS commit;
};

class BankPairTest : public X710Test, public testing::WithParamInterface<BankPairCase> {};

TEST_P(BankPairTest, OnlyABankSwitchCutBetweenItsMarksIsCompleted) {
  const BankPairCase &row = GetParam();
  ControllerLayout layout = X710Layout();
  layout.extra = {{"nvm_blank", kNoFirmware}, {"registers", {{"0xBE484", "0x188"}}}};
  Boot(layout);
  const std::span<uint8_t> flash = Flash();
  std::copy(flash.begin(), flash.begin() + 0x10000, flash.begin() + 0x10000);
  for (const auto &[word, value] : row.bank1) {
    flash[0x10000 + 2 * word] = static_cast<uint8_t>(value);
    flash[0x10000 + 2 * word + 1] = static_cast<uint8_t>(value >> 8);
  }
  if (!row.valid) flash[0] = flash[0x10000] = 0x80;
  Ctl().PowerCycle();
  const std::vector<uint8_t> before = FlashCopy();
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  uint32_t bank = 7;
  EXPECT_EQ(_NalI40eGetShadowRamBankOffset(h, &bank), row.commit ? NAL_FLASH_BAD_INDEX : NAL_SUCCESS);
  ASSERT_EQ(NalWriteEeprom16(h, 0x40A, 0x5A5A), 0u);
  EXPECT_EQ(NalUpdateEepromChecksum(h), row.commit);
  NalReleaseAdapter(h);
  if (row.commit != NAL_SUCCESS) {
    EXPECT_TRUE(FlashCopy() == before) << "a refused commit changed the flash";
    return;
  }
  EXPECT_TRUE(Ctl().nvm().BankValid(1) && !Ctl().nvm().BankValid(0));
  Ctl().PowerCycle();
  EXPECT_TRUE(CommittedChecksumValid());
  EXPECT_EQ(CommittedWord(0x40A), 0x5A5A);
  // Bank 0 is the copy loaded: what only bank 1 held goes.
  for (const auto &[word, value] : row.bank1)
    if (word != 0x40A && word != 0x3F) EXPECT_EQ(CommittedWord(word), before[2 * word] | (before[2 * word + 1] << 8));
}

INSTANTIATE_TEST_SUITE_P(
    Marks, BankPairTest,
    testing::Values(
        BankPairCase{
            "OneWriteApart", {{0x40A, 0x1111}, {0x46A, 0x2222}, {0x3E7, 0x0001}, {0x3F, 0x1234}}, true, NAL_SUCCESS},
        BankPairCase{"TheSameWords", {}, true, NAL_SUCCESS},
        BankPairCase{"PastTheArea", {{0x40A, 0x1111}, {0x46B, 0x2222}}, true, NAL_SHADOW_RAM_BOTH_BANKS_VALID},
        BankPairCase{"ElsewhereInTheBank", {{0x2000, 0x0001}}, true, NAL_SHADOW_RAM_BOTH_BANKS_VALID},
        BankPairCase{"NeitherValid", {}, false, NAL_SHADOW_RAM_NO_VALID_BANK}),
    [](const testing::TestParamInfo<BankPairCase> &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace x710test
