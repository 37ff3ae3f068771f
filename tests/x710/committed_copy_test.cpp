// The committed copy of the NVM words (NalReadCommittedEepromBuffer16) on the
// firmware road and on the blank road, against the model: the words the
// controller loads at its next power-on, never the shadow RAM's; and the
// checksum update whose proof read fails after the flash took the words,
// which names what failed and leaves the shadow RAM as the flash holds it.
#include <string>
#include <vector>

#include "tests/x710/harness.h"

namespace x710test {
namespace {

struct RoadCase {
  const char *name;
  json extra;
};

void PrintTo(const RoadCase &c, std::ostream *os) { *os << c.name; }

class CommittedCopyTest : public X710Test, public testing::WithParamInterface<RoadCase> {};

// A word written and not yet committed leaves the copy as it was; the commit
// brings it. A read that crosses a sector and one of the last word give what
// the model keeps, before the commit and after it (the blank road's commit
// moves the copy into the other bank).
TEST_P(CommittedCopyTest, HoldsTheWordsOnlyOnceCommitted) {
  ControllerLayout layout = X710Layout();
  layout.extra = GetParam().extra;
  Boot(layout);
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  const uint16_t oldArea = CommittedWord(kArea), oldCovered = CommittedWord(kCovered);
  const uint16_t newArea = static_cast<uint16_t>(oldArea ^ 0x5AA5), newCovered = static_cast<uint16_t>(oldCovered ^ 1);
  ASSERT_EQ(NalWriteEeprom16(h, kArea, newArea), 0u);
  ASSERT_EQ(NalWriteEeprom16(h, kCovered, newCovered), 0u);
  ASSERT_EQ(LiveWord(kArea), newArea);

  const struct {
    uint32_t offset, count;
  } reads[] = {{kArea, 1}, {kCovered, 1}, {0x3F, 1}, {0x800 - 3, 6}, {0x7FFF, 1}};
  for (bool committed : {false, true}) {
    SCOPED_TRACE(committed ? "after the commit" : "before the commit");
    if (committed) ASSERT_EQ(NalUpdateEepromChecksum(h), 0u);
    for (const auto &r : reads) {
      SCOPED_TRACE(r.offset);
      std::vector<uint16_t> got(r.count, 0x1234);
      ASSERT_EQ(NalReadCommittedEepromBuffer16(h, r.offset, r.count, got.data()), 0u);
      EXPECT_EQ(got, Words(r.offset, r.count, true));
    }
    uint16_t area = 0, covered = 0;
    ASSERT_EQ(NalReadCommittedEepromBuffer16(h, kArea, 1, &area), 0u);
    ASSERT_EQ(NalReadCommittedEepromBuffer16(h, kCovered, 1, &covered), 0u);
    EXPECT_EQ(area, committed ? newArea : oldArea);
    EXPECT_EQ(covered, committed ? newCovered : oldCovered);
  }
  // Words outside the shadow RAM, or none, are refused before any read.
  uint16_t word = 0;
  EXPECT_EQ(NalReadCommittedEepromBuffer16(h, 0x8000, 1, &word), NAL_INVALID_PARAMETER);
  EXPECT_EQ(NalReadCommittedEepromBuffer16(h, 0x7FFF, 2, &word), NAL_INVALID_PARAMETER);
  EXPECT_EQ(NalReadCommittedEepromBuffer16(h, 0, 0, &word), NAL_INVALID_PARAMETER);
}

// A controller that lost its power has no copy to give: the read fails,
// named for that, instead of words of all ones.
TEST_P(CommittedCopyTest, IsNotReadFromAControllerWithoutPower) {
  ControllerLayout layout = X710Layout();
  layout.extra = GetParam().extra;
  Boot(layout);
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  AddFault({{"kind", "power-loss"}, {"writes", 0}});
  // The write that meets the fault is lost, and the controller stops answering.
  EXPECT_NE(NalWriteEeprom16(h, kArea, 0x1111), 0u);
  uint16_t word = 0x5A5A;
  EXPECT_EQ(NalReadCommittedEepromBuffer16(h, kArea, 1, &word), NAL_REGISTERS_INACCESSIBLE);
  EXPECT_EQ(word, 0x5A5A);
}

// clang-format off
const RoadCase kRoads[] = {
    {"Firmware", json::object()},
    {"BlankThroughTheWindow", {{"nvm_blank", "no-firmware"}, {"registers", {{"0xBE484", "0x148"}}}}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Roads, CommittedCopyTest, testing::ValuesIn(kRoads),
                         [](const testing::TestParamInfo<RoadCase> &info) { return info.param.name; });

// A firmware read of the flash fails after the commit was issued: in the
// commit's own proof (its three reads: both banks' control words, then the
// page of the written word) or in a committed-copy read after it (again
// three). The checksum update fails only with the proof, naming what failed
// (the firmware's error, a command that never completes); the committed copy
// holds the new words, the shadow RAM is not set back behind the caller, and
// each committed-copy read gives either the words the flash holds or a
// failure, never anything else.
struct ProofFaultCase {
  const char *name;
  json fault;
  NAL_STATUS update;  // what the checksum update answers
  NAL_STATUS copy;    // what the committed-copy reads after it answer, in turn
  NAL_STATUS again;
};

void PrintTo(const ProofFaultCase &c, std::ostream *os) { *os << c.name; }

class FailedCommitProofTest : public X710Test, public testing::WithParamInterface<ProofFaultCase> {};

TEST_P(FailedCommitProofTest, NamesTheCauseAndLeavesTheWordsAsTheFlashHoldsThem) {
  const ProofFaultCase &c = GetParam();
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  ASSERT_NE(h, 0u);
  const uint16_t newArea = static_cast<uint16_t>(CommittedWord(kArea) ^ 0x5AA5);
  ASSERT_EQ(NalWriteEeprom16(h, kArea, newArea), 0u);
  AddFault(c.fault);
  EXPECT_EQ(NalUpdateEepromChecksum(h), c.update);
  EXPECT_TRUE(CommittedChecksumValid());
  EXPECT_EQ(CommittedWord(kArea), c.fault.value("kind", "") == "commit-changes" ? LiveWord(kArea) : newArea);
  EXPECT_EQ(FirstDifference(ShadowRam(false), ShadowRam(true)), "");
  for (NAL_STATUS expected : {c.copy, c.again}) {
    uint16_t word = 0x1234;
    EXPECT_EQ(NalReadCommittedEepromBuffer16(h, kArea, 1, &word), expected);
    EXPECT_EQ(word, expected == NAL_SUCCESS ? CommittedWord(kArea) : 0x1234);
  }
}

json ReadRefused(int retval, int after) {
  return {{"kind", "aq-error"}, {"opcode", "0x0701"}, {"retval", retval}, {"count", 1}, {"after", after}};
}
json ReadHangs(int after) { return {{"kind", "aq-hang"}, {"opcode", "0x0701"}, {"after", after}}; }

// clang-format off
const ProofFaultCase kProofFaults[] = {
    {"ProofFirstControlWordRefused", ReadRefused(5, 0), NAL_FLASH_READ_FAILED, NAL_SUCCESS, NAL_SUCCESS},
    {"ProofSecondControlWordRefused", ReadRefused(5, 1), NAL_FLASH_READ_FAILED, NAL_SUCCESS, NAL_SUCCESS},
    {"ProofPageRefused", ReadRefused(5, 2), NAL_FLASH_READ_FAILED, NAL_SUCCESS, NAL_SUCCESS},
    {"ProofPageBusy", ReadRefused(12, 2), NAL_FLASH_READ_FAILED, NAL_SUCCESS, NAL_SUCCESS},
    {"ProofPageNeverCompletes", ReadHangs(2), NAL_AQ_COMMAND_TIMEOUT, NAL_AQ_COMMAND_TIMEOUT,
     NAL_AQ_COMMAND_TIMEOUT},
    {"CopyControlWordRefused", ReadRefused(5, 3), NAL_SUCCESS, NAL_FLASH_READ_FAILED, NAL_SUCCESS},
    {"CopyPageRefused", ReadRefused(5, 5), NAL_SUCCESS, NAL_FLASH_READ_FAILED, NAL_SUCCESS},
    {"CopyNeverCompletes", ReadHangs(4), NAL_SUCCESS, NAL_AQ_COMMAND_TIMEOUT, NAL_AQ_COMMAND_TIMEOUT},
    {"CommitChangesAWrittenWord", {{"kind", "commit-changes"}, {"word", "0x40A"}}, NAL_FLASH_WRITE_FAILED,
     NAL_SUCCESS, NAL_SUCCESS},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Faults, FailedCommitProofTest, testing::ValuesIn(kProofFaults),
                         [](const testing::TestParamInfo<ProofFaultCase> &info) { return info.param.name; });

}  // namespace
}  // namespace x710test
