// The copy of the NVM words a power cycle keeps, read through the device API
// against the models: an I350's EEPROM words themselves; an I210's flash, not
// its shadow RAM, on every register path; a flash-less part's iNVM as its
// autoload gives it; and a copy that cannot be read answers why.
#include "sim/models/onegig/onegig_image.h"
#include "tests/onegig/harness.h"

namespace onegigtest {
namespace {

constexpr uint32_t kCopyShadowWords = 2048;
constexpr uint32_t kCopyVpdPointer = 0x2F;
constexpr uint32_t kCopyI350Area = 0x1700;

const json kCopyBarDead = {{"kind", "register-bar-dead"}};
const json kCopyWindowBroken = {{"kind", "config-read-error"}, {"offset", "0x9C"}};
const json kCopySequencerHang = {{"kind", "hang"}, {"register", "0x12048"}};

Controller CopyController(const std::string &model, json faults, json extra = json::object()) {
  Controller c;
  c.model = model;
  c.device = model == "i350" ? kI350 : kI210;
  c.ports = model == "i350" ? 2 : 1;
  c.faults = std::move(faults);
  c.extra = std::move(extra);
  return c;
}

std::vector<uint16_t> Committed(NAL_ADAPTER_HANDLE h, uint32_t offset, uint32_t count, NAL_STATUS *status) {
  std::vector<uint16_t> words(count, 0x5A5A);
  *status = NalReadCommittedEepromBuffer16(h, offset, count, words.data());
  return words;
}

class CommittedCopy : public OneGigTest {};

struct CopyPath {
  const char *name;
  std::string model;
  json faults;    // the register path: the BAR, the window, I/O ports
  uint32_t word;  // the word written
};

class CommittedCopyPaths : public CommittedCopy, public ::testing::WithParamInterface<CopyPath> {};

// A word written and not yet committed: the copy shows what the NVM keeps
// (the I210's flash the old word, the I350's EEPROM the new one); after the
// checksum update both hold the new word, and the whole copy is the model's.
TEST_P(CommittedCopyPaths, TheCopyIsWhatAPowerCycleKeeps) {
  const CopyPath &p = GetParam();
  Boot(CopyController(p.model, p.faults));
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  const uint16_t old_word = CommittedWord(p.word);
  const uint16_t new_word = static_cast<uint16_t>(old_word ^ 0x5AA5);
  ASSERT_EQ(NalWriteEeprom16(h, p.word, new_word), 0u);
  NAL_STATUS status = 0;
  const std::vector<uint16_t> before_commit = Committed(h, p.word, 1, &status);
  ASSERT_EQ(status, 0u);
  EXPECT_EQ(before_commit[0], CommittedWord(p.word));
  EXPECT_EQ(before_commit[0], p.model == "i210" ? old_word : new_word);

  ASSERT_EQ(NalUpdateEepromChecksum(h), 0u);
  EXPECT_EQ(Committed(h, p.word, 1, &status)[0], new_word);
  EXPECT_EQ(status, 0u);
  const std::vector<uint16_t> copy = Committed(h, 0, kCopyShadowWords, &status);
  ASSERT_EQ(status, 0u);
  Model()->PowerCycle();
  EXPECT_EQ(copy, Words(0, kCopyShadowWords, true));
}

INSTANTIATE_TEST_SUITE_P(OneGig, CommittedCopyPaths,
                         ::testing::Values(CopyPath{"I350", "i350", json::array(), kCopyI350Area},
                                           CopyPath{"I350Window", "i350", json::array({kCopyBarDead}), kCopyI350Area},
                                           CopyPath{"I210FlashWindow", "i210", json::array(), kCopyVpdPointer},
                                           CopyPath{"I210Sequencer", "i210", json::array({kCopyBarDead}),
                                                    kCopyVpdPointer},
                                           CopyPath{"I210SequencerByPorts", "i210",
                                                    json::array({kCopyBarDead, kCopyWindowBroken}), kCopyVpdPointer}),
                         [](const ::testing::TestParamInfo<CopyPath> &info) { return std::string(info.param.name); });

struct CopyFailure {
  const char *name;
  std::string model;
  json faults;
  NAL_STATUS status;
};

class CommittedCopyFailures : public CommittedCopy, public ::testing::WithParamInterface<CopyFailure> {};

// A copy that cannot be read is never words: its read's failure, and the
// caller's buffer is not taken for a copy.
TEST_P(CommittedCopyFailures, ACopyThatCannotBeReadAnswersWhy) {
  const CopyFailure &c = GetParam();
  Boot(CopyController(c.model, c.faults));
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  // A write first, so that a power fault strikes.
  NalWriteEeprom16(h, kCopyVpdPointer, static_cast<uint16_t>(CommittedWord(kCopyVpdPointer) ^ 0xFFFF));
  NAL_STATUS status = 0;
  Committed(h, 0, 0x40, &status);
  EXPECT_EQ(status, c.status);
}

INSTANTIATE_TEST_SUITE_P(
    OneGig, CommittedCopyFailures,
    ::testing::Values(
        // The flash sequencer never gets ready: nothing else reads the flash
        // while the register BAR is dead.
        CopyFailure{"I210SequencerHangs", "i210", json::array({kCopyBarDead, kCopySequencerHang}),
                    NAL_FLASH_READ_FAILED},
        CopyFailure{"I210SequencerHangsByPorts", "i210",
                    json::array({kCopyBarDead, kCopyWindowBroken, kCopySequencerHang}), NAL_FLASH_READ_FAILED},
        // The power went with the write: all ones is no copy.
        CopyFailure{"I210PowerGone", "i210", json::array({{{"kind", "power-loss"}, {"writes", 0}}}),
                    NAL_REGISTERS_INACCESSIBLE},
        CopyFailure{"I210PowerGoneThroughTheWindow", "i210",
                    json::array({kCopyBarDead, {{"kind", "power-loss"}, {"writes", 0}}}), NAL_REGISTERS_INACCESSIBLE},
        CopyFailure{"I350PowerGone", "i350", json::array({{{"kind", "power-loss"}, {"writes", 0}}}),
                    NAL_REGISTERS_INACCESSIBLE}),
    [](const ::testing::TestParamInfo<CopyFailure> &info) { return std::string(info.param.name); });

TEST_F(CommittedCopy, OnlyWholeCopiesInsideTheNvmAreRead) {
  Boot(CopyController("i210", json::array()));
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  uint16_t words[4] = {};
  EXPECT_EQ(NalReadCommittedEepromBuffer16(h, kCopyShadowWords - 2, 4, words), NAL_EEPROM_BAD_INDEX);
  EXPECT_EQ(NalReadCommittedEepromBuffer16(h, kCopyShadowWords, 1, words), NAL_EEPROM_BAD_INDEX);
  EXPECT_EQ(NalReadCommittedEepromBuffer16(h, 0, 0, words), NAL_INVALID_PARAMETER);
  EXPECT_EQ(NalReadCommittedEepromBuffer16(h, 0, 1, nullptr), NAL_INVALID_PARAMETER);
}

// A flash-less part keeps its iNVM: the copy is what its autoload puts into
// the shadow RAM at power-on, word records the read's word map leaves out
// (here the capability and VPD pointer words) among them.
TEST_F(CommittedCopy, AFlashLessPartsCopyIsWhatItsAutoloadLoads) {
  for (uint16_t device : {kI210, kI211}) {
    SCOPED_TRACE(device);
    uint16_t mac[3];
    const uint8_t address[6] = {0xA0, 0x36, 0x9F, 0x10, 0x02, 0x00};
    sim::onegig::MacWords(address, mac);
    json invm = json::array();
    for (uint32_t i = 0; i < 3; i++) invm.push_back(sim::onegig::InvmWord(i, mac[i]));
    invm.push_back(sim::onegig::InvmWord(0x0A, 0x1234));
    invm.push_back(sim::onegig::InvmWord(kCopyVpdPointer, 0x05F8));
    Controller c = CopyController("i210", json::array(), {{"flashless", true}, {"invm", invm}});
    c.device = device;
    Boot(c);
    NAL_ADAPTER_HANDLE h = Open();
    ASSERT_NE(h, 0u);
    NAL_STATUS status = 0;
    const std::vector<uint16_t> copy = Committed(h, 0, kCopyShadowWords, &status);
    ASSERT_EQ(status, 0u);
    EXPECT_EQ(copy[0x0A], 0x1234);
    EXPECT_EQ(copy[kCopyVpdPointer], 0x05F8);
    EXPECT_EQ(copy[0x0D], device);
    uint16_t mapped = 0;
    ASSERT_EQ(NalReadEeprom16(h, kCopyVpdPointer, &mapped), 0u);
    EXPECT_EQ(mapped, 0xFFFF) << "the word map shows no pointer word";
    Model()->PowerCycle();
    EXPECT_EQ(copy, Words(0, kCopyShadowWords, true));
  }
}

// Without its MAC records the autoload has no address for the part: the
// copy's read fails as the ordinary read of those words does.
TEST_F(CommittedCopy, AFlashLessPartWithoutMacRecordsHasNoCopyOfThem) {
  Boot(CopyController("i210", json::array({{{"kind", "invm-missing-mac"}}}), {{"flashless", true}}));
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  NAL_STATUS status = 0;
  Committed(h, 0, 3, &status);
  EXPECT_EQ(status, NAL_EEPROM_READ_FAILED);
  const std::vector<uint16_t> rest = Committed(h, 3, 0x40, &status);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(rest[0x0D - 3], kI210);
}

}  // namespace
}  // namespace onegigtest
