// The words as the NVM keeps them across a power cycle
// (NalReadCommittedEepromBuffer16) in every access mode of the family: an
// 82599's EEPROM words themselves, an X540's or X550's committed flash copy,
// never their shadow RAM; and a copy that cannot be read (a dead controller,
// a flash that is never granted or stays busy) is a failure, never words.
#include <gtest/gtest.h>

#include "tests/tengig/harness.h"

namespace tengigtest {
namespace committedcopy {
namespace {

constexpr uint32_t kSizeCode = 6;  // 4096 words
constexpr uint32_t kSpan = 0x80;   // words read around the VPD's place

const json kRegisterBarDead = json::array({{{"kind", "register-bar-dead"}}});

// One way the family reaches its NVM: the controller, its board keys and
// revision, and the faults it has from power-on.
struct AccessMode {
  const char *name;
  Kind kind;
  json board = json::object();
  json faults = json::array();
  uint8_t revision = 1;
  bool has_commit = true;  // a shadow RAM that reaches the flash by a commit
};

void PrintTo(const AccessMode &m, std::ostream *os) { *os << m.name; }

ControllerLayout ModeLayout(const AccessMode &m) {
  ControllerLayout layout = TengigLayout(m.kind);
  layout.extra = m.board;
  layout.extra["nvm_size_code"] = kSizeCode;
  layout.faults = m.faults;
  layout.revision = m.revision;
  return layout;
}

// clang-format off
const AccessMode kModes[] = {
    {"K82599", k82599, json::object(), json::array(), 1, false},
    {"X540", kX540},
    {"X540Revision0", kX540, json::object(), json::array(), 0},
    {"X540RegisterWindow", kX540, {{"io_bar", false}}, kRegisterBarDead},
    {"X550", kX550},
    {"X550FlashModeZero", kX550, {{"flash_mode_zero", true}}},
    {"X550RegisterWindow", kX550, {{"io_bar", false}}, kRegisterBarDead},
};
// clang-format on

class CommittedCopy : public TengigTest, public ::testing::WithParamInterface<AccessMode> {
 protected:
  NAL_ADAPTER_HANDLE BootMode() {
    Boot(ModeLayout(GetParam()));
    NAL_ADAPTER_HANDLE h = Open();
    EXPECT_NE(h, 0u) << "port 0 did not open";
    return h;
  }
};

// A word written and not committed is not in the copy the board keeps (but
// on an EEPROM, where the write is the keeping); after the commit it is.
TEST_P(CommittedCopy, HoldsWhatAPowerCycleKeepsBeforeAndAfterTheCommit) {
  const AccessMode &m = GetParam();
  NAL_ADAPTER_HANDLE h = BootMode();
  ASSERT_NE(h, 0u);
  const uint32_t first = m.kind.vpd_offset - kSpan / 2;
  std::vector<uint16_t> span(kSpan);
  ASSERT_EQ(NalReadCommittedEepromBuffer16(h, first, kSpan, span.data()), 0u);
  EXPECT_EQ(span, Words(first, kSpan, true));

  const uint32_t at = m.kind.vpd_offset;
  const uint16_t old = CommittedWord(at);
  const uint16_t fresh = static_cast<uint16_t>(old ^ 0x5AA5);
  ASSERT_EQ(NalWriteEeprom16(h, at, fresh), 0u);
  uint16_t word = 0;
  ASSERT_EQ(NalReadCommittedEepromBuffer16(h, at, 1, &word), 0u);
  EXPECT_EQ(word, m.has_commit ? old : fresh) << std::hex << word;

  ASSERT_EQ(NalUpdateEepromChecksum(h), 0u);
  ASSERT_EQ(NalReadCommittedEepromBuffer16(h, first, kSpan, span.data()), 0u);
  EXPECT_EQ(span[at - first], fresh);
  EXPECT_EQ(span, Words(first, kSpan, true));
  uint16_t checksum = 0;
  ASSERT_EQ(NalReadCommittedEepromBuffer16(h, 0x3F, 1, &checksum), 0u);
  EXPECT_EQ(checksum, CommittedWord(0x3F));
}

// Past the NVM there is no copy to give.
TEST_P(CommittedCopy, RefusesASpanPastTheNvm) {
  NAL_ADAPTER_HANDLE h = BootMode();
  ASSERT_NE(h, 0u);
  const uint32_t words = 1u << (kSizeCode + 6);
  uint16_t buffer[2] = {};
  EXPECT_EQ(NalReadCommittedEepromBuffer16(h, words - 1, 2, buffer), NAL_INVALID_PARAMETER);
  EXPECT_EQ(NalReadCommittedEepromBuffer16(h, 0xFFFFFFFFu, 2, buffer), NAL_INVALID_PARAMETER);
  EXPECT_EQ(NalReadCommittedEepromBuffer16(h, words - 2, 2, buffer), 0u);
}

// A controller that lost its power reads all ones everywhere, grant and done
// bits included: that is no copy of its NVM.
TEST_P(CommittedCopy, ADeadControllerGivesNoCopy) {
  const AccessMode &m = GetParam();
  NAL_ADAPTER_HANDLE h = BootMode();
  ASSERT_NE(h, 0u);
  uint32_t size = 0;
  ASSERT_EQ(NalGetEepromSize(h, &size), 0u);
  AddFault({{"kind", "power-loss"}, {"writes", 0}});
  EXPECT_NE(NalWriteEeprom16(h, m.kind.vpd_offset, 0x1234), 0u);
  uint16_t words[4] = {};
  EXPECT_EQ(NalReadCommittedEepromBuffer16(h, m.kind.vpd_offset, 4, words), NAL_REGISTERS_INACCESSIBLE);
}

INSTANTIATE_TEST_SUITE_P(Modes, CommittedCopy, ::testing::ValuesIn(kModes),
                         [](const ::testing::TestParamInfo<AccessMode> &info) { return std::string(info.param.name); });

// A commit the flash took only in part (a byte or a bit that never programs):
// the copy is what the flash holds, cell for cell, and not the shadow RAM
// the commit was asked for.
struct PartialCommitCase {
  const char *name;
  AccessMode mode;
  json fault;
  uint32_t word;     // the NVM word the fault sits under
  uint32_t written;  // the word written before the commit
};

void PrintTo(const PartialCommitCase &c, std::ostream *os) { *os << c.name; }

// A word of the fixed area that every checksum rule of the family counts.
constexpr uint32_t kChecksummedWord = 0x30;

json StuckLowByte(uint32_t word) { return {{"kind", "stuck-byte"}, {"offset", 2 * word}}; }
json StuckBit0(uint32_t word) { return {{"kind", "stuck-bit"}, {"offset", 2 * word}, {"bit", 0}, {"level", 1}}; }

// clang-format off
const PartialCommitCase kPartialCommits[] = {
    {"X540ChecksumLowByte", {"X540", kX540}, StuckLowByte(0x3F), 0x3F, kChecksummedWord},
    {"X540Revision0AreaWord", {"X540Revision0", kX540, json::object(), json::array(), 0},
     StuckLowByte(kX540.vpd_offset), kX540.vpd_offset, kX540.vpd_offset},
    {"X550ChecksumLowByte", {"X550", kX550}, StuckLowByte(0x3F), 0x3F, kChecksummedWord},
    {"X550FlashModeZeroAreaBit", {"X550FlashModeZero", kX550, {{"flash_mode_zero", true}}}, StuckBit0(kX550.vpd_offset),
     kX550.vpd_offset, kX550.vpd_offset},
    {"X550RegisterWindowChecksumLowByte", {"X550RegisterWindow", kX550, {{"io_bar", false}}, kRegisterBarDead},
     StuckLowByte(0x3F), 0x3F, kChecksummedWord},
};
// clang-format on

class PartialCommit : public TengigTest, public ::testing::WithParamInterface<PartialCommitCase> {};

TEST_P(PartialCommit, TheCopyIsTheFlashsCellForCell) {
  const PartialCommitCase &c = GetParam();
  Boot(ModeLayout(c.mode));
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  const uint32_t at = c.mode.kind.vpd_offset;
  // A new low byte with bit 0 clear: a checksummed word changes the
  // checksum word's low byte with it, and a bit held at 1 keeps the old one.
  const uint16_t word = static_cast<uint16_t>((CommittedWord(c.written) ^ 0x005A) & ~1u);
  AddFault(c.fault);
  ASSERT_EQ(NalWriteEeprom16(h, c.written, word), 0u);
  EXPECT_EQ(NalUpdateEepromChecksum(h), NAL_FLASH_WRITE_FAILED);
  ASSERT_NE(CommittedWord(c.word), LiveWord(c.word)) << "the fault left the flash as the commit wanted it";
  std::vector<uint16_t> copy(kSpan);
  ASSERT_EQ(NalReadCommittedEepromBuffer16(h, 0, kSpan, copy.data()), 0u);
  EXPECT_EQ(copy, Words(0, kSpan, true));
  ASSERT_EQ(NalReadCommittedEepromBuffer16(h, at, kSpan, copy.data()), 0u);
  EXPECT_EQ(copy, Words(at, kSpan, true));
}

INSTANTIATE_TEST_SUITE_P(Faults, PartialCommit, ::testing::ValuesIn(kPartialCommits),
                         [](const ::testing::TestParamInfo<PartialCommitCase> &info) {
                           return std::string(info.param.name);
                         });

// Faults that strike the flash read of the copy after a commit went through:
// the copy is the flash's or none. A run of words the FLA grant never came
// for read nothing; a flash that stays busy is never read beside its owner.
struct UnreadableCase {
  const char *name;
  AccessMode mode;
  json fault;
};

void PrintTo(const UnreadableCase &c, std::ostream *os) { *os << c.name; }

const json kGrantWithheld = {{"kind", "fla-grant-withheld"}};
const json kFlashBusy = {{"kind", "fla-busy"}};

// clang-format off
const UnreadableCase kUnreadable[] = {
    {"X540GrantWithheld", {"X540", kX540}, kGrantWithheld},
    {"X540Revision0GrantWithheld", {"X540Revision0", kX540, json::object(), json::array(), 0}, kGrantWithheld},
    {"X540RegisterWindowGrantWithheld", {"X540RegisterWindow", kX540, {{"io_bar", false}}, kRegisterBarDead},
     kGrantWithheld},
    {"X550GrantWithheld", {"X550", kX550}, kGrantWithheld},
    {"X540FlashBusy", {"X540", kX540}, kFlashBusy},
    {"X550FlashBusy", {"X550", kX550}, kFlashBusy},
    {"X550FlashModeZeroFlashBusy", {"X550FlashModeZero", kX550, {{"flash_mode_zero", true}}}, kFlashBusy},
};
// clang-format on

class UnreadableCopy : public TengigTest, public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableCopy, IsAFailedFlashReadNeverWords) {
  const UnreadableCase &c = GetParam();
  Boot(ModeLayout(c.mode));
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  const uint32_t at = c.mode.kind.vpd_offset;
  const uint16_t fresh = static_cast<uint16_t>(CommittedWord(at) ^ 0x0FF0);
  ASSERT_EQ(NalWriteEeprom16(h, at, fresh), 0u);
  AddFault(c.fault);
  // The commit itself goes through; only its proof, which reads the flash,
  // cannot be made.
  EXPECT_EQ(NalUpdateEepromChecksum(h), NAL_FLASH_READ_FAILED);
  EXPECT_EQ(CommittedWord(at), fresh);
  std::vector<uint16_t> words(kSpan, 0x5A5A);
  EXPECT_EQ(NalReadCommittedEepromBuffer16(h, at, kSpan, words.data()), NAL_FLASH_READ_FAILED);
}

INSTANTIATE_TEST_SUITE_P(Faults, UnreadableCopy, ::testing::ValuesIn(kUnreadable),
                         [](const ::testing::TestParamInfo<UnreadableCase> &info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace committedcopy
}  // namespace tengigtest
