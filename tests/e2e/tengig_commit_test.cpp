// The 10-gigabit controllers with a commit (X540, X550 and their variants),
// end to end, where a step after the VPD words were written goes wrong: a
// word the firmware refuses once the area went in (the pointer or the
// capability word), writes dropped from the checksum on, a commit the flash
// takes only in part or whose proof cannot read the flash, and firmware
// answers other than a refusal of the word. Each row is judged by the
// committed NVM after a power cycle and by a dump taken before it: the
// success line only with the new VPD committed whole; a failure with the old
// one whole (or, where the tool says it could not verify or restore it,
// either whole image); the dump showing what the board keeps unless the
// tool said it may not; and the same write run again without the fault
// completing it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/e2e/family.h"
#include "tests/support/bench.h"
#include "tests/support/vpd_decode.h"

namespace e2e {
namespace tengigcommit {
namespace {

using nlohmann::json;
using testsupport::ProcessResult;
using testsupport::TestBench;

constexpr uint32_t kCommitImageWords = testsupport::kVpdImageWords;

// What the committed NVM must hold after the row's write.
enum class Kept {
  kNew,     // the write succeeded: "Updated", exit 0, the new VPD whole
  kOld,     // the write failed and the NVM is as it was
  kEither,  // the write failed, the NVM holds the old or the new image whole
};

struct CommitRow {
  const char *name;
  const char *family;  // a row of family_tengig.cpp
  bool earlier_vpd;    // a VPD written before (else the factory NVM)
  json fault;          // in place during the write
  Kept kept;
  std::vector<std::string> causes;  // the failure's cause is one of these
  std::string says = "";            // a line the tool must say
  // A bit the flash can no longer hold (a cell stuck at 0): a word whose old
  // value has it set cannot be restored, so the NVM is as it was but for it.
  uint32_t stuck_word = 0;
  uint16_t stuck_mask = 0;
};

void PrintTo(const CommitRow &r, std::ostream *os) { *os << r.name; }

const std::string kWriteFailure = "EEPROM write failure";
const std::string kReadBack = "NVM read back differs from what was written";
const std::string kFlashWriteFailed = "Flash write failed";
const std::string kFlashReadFailed = "Flash read failed";
const std::string kNotVerified = "NVM could not be verified.";

const VpdValues kOldValues{"OLD-PN", "OLD1", "OLDSN"};
const VpdValues kNewValues{"NEWPN", "B1", "SN1"};

std::vector<std::string> WriteArgs(const VpdValues &v) {
  return {"/NIC=1", "/PN=" + v.pn, "/PCB=" + v.pcb, "/SN=" + v.sn};
}

json Fault(const char *kind) { return {{"kind", kind}}; }
json ReadOnly(uint32_t word) { return {{"kind", "readonly"}, {"word", word}}; }
json LostWrites(uint32_t writes) { return {{"kind", "lost-writes"}, {"writes", writes}}; }
// The flash byte under the checksum word's low byte (NVM word w at flash
// byte 2w) never changes.
const json kStuckChecksumLowByte = {{"kind", "stuck-byte"}, {"offset", 2 * 0x3F}};
// Bit 0 of the pointer word's flash cells reads 0 whatever is programmed.
const json kStuckPointerBit = {{"kind", "stuck-bit"}, {"offset", 2 * 0x2F}, {"bit", 0}, {"level", 0}};

// clang-format off
const CommitRow kRows[] = {
    // A word refused after the 97 area words went in: the area stays, and
    // the write completes where the refused word already holds its value
    // (the pointer) or is not needed for the VPD (the capability bit).
    {"X550PointerWordReadOnly", "X550", false, ReadOnly(0x2F), Kept::kNew, {}},
    {"X550CapabilityWordReadOnly", "X550", false, ReadOnly(0x118), Kept::kNew, {}, "VPD_PCI_Cap enabling FAILED"},
    {"X550PointerWordReadOnlyOverAnEarlierVpd", "X550", true, ReadOnly(0x2F), Kept::kNew, {}},
    {"X550FlashMode0PointerWordReadOnly", "X550FlashMode0", false, ReadOnly(0x2F), Kept::kNew, {}},
    // Every write after the area dropped, the commit included.
    {"X550WritesLostAfterTheArea", "X550", false, LostWrites(97), Kept::kOld,
     {kWriteFailure, kReadBack, kFlashWriteFailed}},
    {"X550WritesLostAfterThePointer", "X550", false, LostWrites(98), Kept::kOld,
     {kWriteFailure, kReadBack, kFlashWriteFailed}},
    {"X550WritesLostAfterTheAreaOverAnEarlierVpd", "X550", true, LostWrites(97), Kept::kOld,
     {kWriteFailure, kReadBack, kFlashWriteFailed}},
    // The commit reached the flash, which took it only in part: the old
    // image is committed again.
    {"X540ChecksumByteStuck", "X540", false, kStuckChecksumLowByte, Kept::kOld, {kFlashWriteFailed}},
    {"X540Rev0ChecksumByteStuck", "X540Rev0", false, kStuckChecksumLowByte, Kept::kOld, {kFlashWriteFailed}},
    {"X550ChecksumByteStuck", "X550", false, kStuckChecksumLowByte, Kept::kOld, {kFlashWriteFailed}},
    // The pointer word's old value has the stuck bit set: the flash cannot
    // take it back, and the tool says so.
    {"X550FlashMode0PointerBitStuck", "X550FlashMode0", false, kStuckPointerBit, Kept::kOld, {kFlashWriteFailed},
     "NVM could not be restored as it was.", 0x2F, 0x0001},
    // The commit reached the flash, and nothing reads the flash back.
    {"X550FlashBusy", "X550", true, Fault("fla-busy"), Kept::kEither, {kFlashReadFailed}, kNotVerified},
    {"X540FlashNeverGranted", "X540", true, Fault("fla-grant-withheld"), Kept::kEither, {kFlashReadFailed},
     kNotVerified},
    // Firmware answers that are no refusal of the word: a failed command,
    // whether or not the word went in.
    {"X550NoReplyHeader", "X550", true, Fault("no-reply-header"), Kept::kOld, {kWriteFailure}},
    {"X550WriteAnsweredRetry", "X550", true, {{"kind", "fw-status"}, {"command", "0x33"}, {"status", 0x80}},
     Kept::kOld, {kWriteFailure}},
};
// clang-format on

class CommitOutcome : public testing::TestWithParam<CommitRow> {};

TEST_P(CommitOutcome, IsWhatTheBoardKeeps) {
  const CommitRow &row = GetParam();
  const Family &f = FamilyRow(row.family);
  const std::string location = testsupport::Location(1);
  TestBench bench(f.machine(1, json::array()));
  if (row.earlier_vpd) {
    const ProcessResult w = bench.Run(WriteArgs(kOldValues));
    ASSERT_EQ(w.exit_code, 0) << w.out << w.err;
  }
  const std::vector<uint16_t> before = bench.CommittedAfterPowerCycle(location, f.nvm_words);

  bench.SetMachine(f.machine(1, json::array({row.fault})));
  const ProcessResult w = bench.Run(WriteArgs(kNewValues));
  const std::string said = AfterList(w.out);
  const bool updated = said.find("Updated new VPD structure") != std::string::npos;
  if (!row.says.empty()) EXPECT_NE(said.find(row.says), std::string::npos) << said;

  // The dump before the power cycle, the fault gone.
  bench.SetMachine(f.machine(1, json::array()));
  const ProcessResult d = bench.Run({"/NIC=1", "/D"});
  EXPECT_EQ(d.exit_code, 0) << d.out << d.err;
  const std::string dumped = bench.ReadWorkFile("VPDbin.bin");
  const std::vector<uint16_t> after = bench.CommittedAfterPowerCycle(location, f.nvm_words);
  const std::string mismatch = VpdMismatch(f, after, kNewValues);

  if (row.kept == Kept::kNew) {
    EXPECT_EQ(w.exit_code, 0) << said << w.err;
    EXPECT_TRUE(updated) << said;
    EXPECT_EQ(mismatch, "") << said;
  } else {
    EXPECT_EQ(w.exit_code, 1) << said << w.err;
    EXPECT_FALSE(updated) << said;
    const std::string cause = WriteFailureCause(said);
    EXPECT_NE(std::find(row.causes.begin(), row.causes.end(), cause), row.causes.end())
        << "the cause named is \"" << cause << "\"; the tool said:\n"
        << said;
    std::vector<uint16_t> kept = before;
    if (row.stuck_mask != 0) {
      ASSERT_NE(before[row.stuck_word] & row.stuck_mask, 0) << "the row's stuck bit is clear in the old NVM";
      kept[row.stuck_word] &= static_cast<uint16_t>(~row.stuck_mask);
    }
    if (row.kept == Kept::kOld) EXPECT_TRUE(after == kept) << "the NVM is not as it was; the tool said:\n" << said;
    if (row.kept == Kept::kEither)
      EXPECT_TRUE(after == before || mismatch.empty()) << "a mixture of two images; the tool said:\n" << said;
  }
  const bool hedged = said.find("could not be") != std::string::npos || said.find("may differ") != std::string::npos;
  if (!hedged) {
    const uint32_t vpd = f.vpd_area(after);
    EXPECT_EQ(dumped.substr(0, 2 * kCommitImageWords - 1),
              testsupport::WordBytes(after, vpd, kCommitImageWords).substr(0, 2 * kCommitImageWords - 1))
        << "a dump before the power cycle does not show what the board keeps; the tool said:\n"
        << said;
  }

  // The same write again, on a healthy board, completes it.
  const ProcessResult again = bench.Run(WriteArgs(kNewValues));
  EXPECT_EQ(again.exit_code, 0) << again.out << again.err;
  EXPECT_EQ(VpdMismatch(f, bench.CommittedAfterPowerCycle(location, f.nvm_words), kNewValues), "");
}

INSTANTIATE_TEST_SUITE_P(Tengig, CommitOutcome, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<CommitRow> &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tengigcommit
}  // namespace e2e
