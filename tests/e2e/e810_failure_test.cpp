// E810 failures end to end, on both Tools-queue transports: a write that
// fails names the status of the step that failed (an activate that never
// completes leaves the queue busy, so the commit's fallback cannot read the
// MAC block's place; a controller that lost its power fails the step it
// met) and leaves the committed NVM as it was; a commit whose proof cannot be
// read is judged by the committed copy read again, and a busy answer to a
// read around the commit is asked again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/family.h"
#include "tests/support/bench.h"

namespace e2e {
namespace {

using nlohmann::json;
using testsupport::ProcessResult;
using testsupport::TestBench;

const std::vector<std::string> kOld = {"/NIC=1", "/PN=PN-OLD", "/PCB=A01", "/SN=S1"};
const std::vector<std::string> kNew = {"/NIC=1", "/PN=PN-NEW", "/PCB=B02", "/SN=S2"};

struct CauseCase {
  const char *name;
  const char *row;
  json fault;
  const char *cause;
};

void PrintTo(const CauseCase &c, std::ostream *os) { *os << c.name; }

class E810FailureCause : public testing::TestWithParam<CauseCase> {};

TEST_P(E810FailureCause, NamesTheCauseAndKeepsTheCommittedNvm) {
  const CauseCase &c = GetParam();
  const Family &f = FamilyRow(c.row);
  TestBench bench(f.machine(1, json::array()));
  const ProcessResult old = bench.Run(kOld);
  ASSERT_EQ(old.exit_code, 0) << old.out << old.err;
  const std::vector<uint16_t> before = bench.CommittedAfterPowerCycle(testsupport::Location(1), f.nvm_words);

  bench.SetMachine(f.machine(1, json::array({c.fault})));
  const ProcessResult w = bench.Run(kNew);
  EXPECT_EQ(w.exit_code, 1) << w.out << w.err;
  EXPECT_EQ(WriteFailureCause(AfterList(w.out)), c.cause) << w.out;
  bench.SetMachine(f.machine(1, json::array()));
  EXPECT_TRUE(bench.CommittedAfterPowerCycle(testsupport::Location(1), f.nvm_words) == before);
}

// power-loss 98: the pointer and the 97 image words go in, the commit is the
// write the power takes.
INSTANTIATE_TEST_SUITE_P(Cases, E810FailureCause,
                         testing::Values(CauseCase{"RingActivateHangs",
                                                   "E810Ring",
                                                   {{"kind", "aq-hang"}, {"opcode", "0x0707"}},
                                                   "Failed to read EEPROM or EEPROM image."},
                                         CauseCase{"CsrActivateHangs",
                                                   "E810Csr",
                                                   {{"kind", "aq-hang"}, {"opcode", "0x0707"}},
                                                   "Failed to read EEPROM or EEPROM image."},
                                         CauseCase{"RingPowerLostAtTheCommit",
                                                   "E810Ring",
                                                   {{"kind", "power-loss"}, {"writes", 98}},
                                                   "Resource is unavailable"},
                                         CauseCase{"CsrPowerLostAtTheCommit",
                                                   "E810Csr",
                                                   {{"kind", "power-loss"}, {"writes", 98}},
                                                   "Failed to read EEPROM or EEPROM image."},
                                         CauseCase{"CsrPowerLostInTheImage",
                                                   "E810Csr",
                                                   {{"kind", "power-loss"}, {"writes", 40}},
                                                   "EEPROM write failure"}),
                         [](const auto &info) { return std::string(info.param.name); });

// A failed write on an NVM that still takes writes: the words the write
// changed go back into the shadow RAM, so that before any power cycle the
// controller serves what is committed and a dump shows the old VPD, never a
// mix. A read-only word in the middle of the area (0x102B), and a commit that
// fails for good (activate refused, the fallback's word read-only).
struct RestoreCase {
  const char *name;
  const char *row;
  json faults;
};

void PrintTo(const RestoreCase &c, std::ostream *os) { *os << c.name; }

class E810FailedWriteRestore : public testing::TestWithParam<RestoreCase> {};

TEST_P(E810FailedWriteRestore, TheShadowRamEqualsTheCommittedCopy) {
  const RestoreCase &c = GetParam();
  const Family &f = FamilyRow(c.row);
  TestBench bench(f.machine(1, json::array()));
  ASSERT_EQ(bench.Run(kOld).exit_code, 0);
  const std::vector<uint16_t> before = bench.CommittedAfterPowerCycle(testsupport::Location(1), f.nvm_words);
  json faults = c.faults;
  for (json &fault : faults)
    if (fault.contains("word") && fault["word"] == "mac")
      fault["word"] = before.at(0x40) + 3;  // the MAC block's first data word
  bench.SetMachine(f.machine(1, faults));
  const ProcessResult w = bench.Run(kNew);
  EXPECT_EQ(w.exit_code, 1) << w.out << w.err;
  EXPECT_EQ(w.out.find("could not be restored"), std::string::npos) << w.out;
  bench.SetMachine(f.machine(1, json::array()));
  EXPECT_TRUE(bench.ModelWords(testsupport::Location(1), 0, f.nvm_words, false) ==
              bench.ModelWords(testsupport::Location(1), 0, f.nvm_words, true));
  const ProcessResult dump = bench.Run({"/NIC=1", "/D"});
  EXPECT_EQ(dump.exit_code, 0) << dump.out;
  EXPECT_NE(dump.out.find("PN-OLD"), std::string::npos) << dump.out;
  EXPECT_EQ(dump.out.find("damaged"), std::string::npos) << dump.out;
  EXPECT_TRUE(bench.CommittedAfterPowerCycle(testsupport::Location(1), f.nvm_words) == before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, E810FailedWriteRestore,
    testing::Values(
        RestoreCase{"RingReadOnlyAreaWord", "E810Ring", json::array({{{"kind", "readonly"}, {"word", 0x102B}}})},
        RestoreCase{"CsrReadOnlyAreaWord", "E810Csr", json::array({{{"kind", "readonly"}, {"word", 0x102B}}})},
        RestoreCase{"RingCommitFailsForGood", "E810Ring",
                    json::array({{{"kind", "event-error"}, {"opcode", "0x0707"}, {"retval", 5}},
                                 {{"kind", "readonly"}, {"word", "mac"}}})},
        RestoreCase{"CsrCommitFailsForGood", "E810Csr",
                    json::array({{{"kind", "aq-error"}, {"opcode", "0x0707"}, {"retval", 5}},
                                 {{"kind", "readonly"}, {"word", "mac"}}})}),
    [](const auto &info) { return std::string(info.param.name); });

// The NVM reads of an action on the bench, counted on runs without a fault,
// and the action's own writes and committed image. Each run starts from the
// old image committed, and the bench is left so.
class E810ActionReads {
 protected:
  static json Stats(const TestBench &bench) { return bench.ControllerStats(testsupport::Location(1)); }
  static uint64_t Commands(const json &stats, const char *opcode) {
    return stats.value("admin_commands", json::object()).value(opcode, uint64_t{0});
  }

  void Count(TestBench &bench, const Family &f, const std::vector<std::string> &action) {
    const std::string location = testsupport::Location(1);
    ASSERT_EQ(bench.Run(kOld).exit_code, 0);
    old_image = bench.CommittedAfterPowerCycle(location, f.nvm_words);

    // The action without a fault: the words it writes, the reads it makes,
    // and what it commits.
    const ProcessResult clean = bench.Run(action);
    ASSERT_EQ(clean.exit_code, 0) << clean.out;
    writes = Commands(Stats(bench), "0x0703");
    reads = Commands(Stats(bench), "0x0701");
    new_image = bench.CommittedAfterPowerCycle(location, f.nvm_words);
    ASSERT_EQ(bench.Run(kOld).exit_code, 0);
    ASSERT_TRUE(bench.CommittedAfterPowerCycle(location, f.nvm_words) == old_image);

    // The reads before the commit: the same action with the power gone at its
    // commit, whose statistics count only what was answered before.
    bench.SetMachine(f.machine(1, json::array({{{"kind", "power-loss"}, {"writes", writes}}})));
    EXPECT_EQ(bench.Run(action).exit_code, 1);
    reads_before_commit = Commands(Stats(bench), "0x0701");
    bench.SetMachine(f.machine(1, json::array()));
    bench.PowerCycleModels();
    ASSERT_TRUE(bench.CommittedAfterPowerCycle(location, f.nvm_words) == old_image);
  }

  // After an action that succeeded under a fault: nothing was written again
  // or set back, the shadow RAM equals the flash before the power cycle, a
  // dump then shows the new VPD, and the committed NVM after it is the image
  // the action commits without the fault.
  void ExpectNewImageKept(TestBench &bench, const Family &f, bool clear) {
    const std::string location = testsupport::Location(1);
    EXPECT_EQ(Commands(Stats(bench), "0x0703"), writes);
    bench.SetMachine(f.machine(1, json::array()));
    EXPECT_TRUE(bench.ModelWords(location, 0, f.nvm_words, false) == bench.ModelWords(location, 0, f.nvm_words, true))
        << "the shadow RAM differs from the flash before the power cycle";
    const ProcessResult dump = bench.Run({"/NIC=1", "/D"});
    EXPECT_EQ(dump.out.find("PN-OLD"), std::string::npos) << dump.out;
    if (!clear) EXPECT_NE(dump.out.find("PN-NEW"), std::string::npos) << dump.out;
    EXPECT_TRUE(bench.CommittedAfterPowerCycle(location, f.nvm_words) == new_image);
  }

  std::vector<uint16_t> old_image, new_image;
  uint64_t writes = 0, reads = 0, reads_before_commit = 0;
};

// The commit's proof read struck. The firmware took the words and committed
// them; the read that proves it fails once. What the tool reports is what
// the flash holds: the committed copy, read again, holds the new image in
// full, so the write (or the clear) succeeded; before the next power cycle
// the shadow RAM and a dump show the same as after it.
struct ProofCase {
  const char *name;
  const char *row;
  bool clear;
  // Which NVM read after the commit fails: 0 the proof's first (the valid
  // bank's mark), 3 its first read of the flash's pages (after both banks'
  // marks and the checksum word).
  uint64_t proof_read;
};

void PrintTo(const ProofCase &c, std::ostream *os) { *os << c.name; }

class E810ProofReadStruck : public testing::TestWithParam<ProofCase>, protected E810ActionReads {};

TEST_P(E810ProofReadStruck, TheCommittedCopyDecidesAndTheDumpAgreesWithIt) {
  const ProofCase &c = GetParam();
  const Family &f = FamilyRow(c.row);
  const std::vector<std::string> action = c.clear ? std::vector<std::string>{"/NIC=1", "/C"} : kNew;
  TestBench bench(f.machine(1, json::array()));
  ASSERT_NO_FATAL_FAILURE(Count(bench, f, action));

  bench.SetMachine(f.machine(1, json::array({{{"kind", "aq-error"},
                                              {"opcode", "0x0701"},
                                              {"retval", 5},
                                              {"count", 1},
                                              {"after", reads_before_commit + c.proof_read}}})));
  const ProcessResult struck = bench.Run(action);
  EXPECT_EQ(struck.exit_code, 0) << struck.out;
  const std::string success =
      c.clear ? "Cleared VPD structure for NIC1 to NIC2.\n" : "Updated new VPD structure for NIC1 to NIC2 of PN-NEW\n";
  EXPECT_NE(struck.out.find(success), std::string::npos) << struck.out;
  // The strike failed the commit's proof: the tool committed once more to
  // prove the words.
  EXPECT_EQ(Commands(Stats(bench), "0x0707"), 2u);
  ExpectNewImageKept(bench, f, c.clear);
}

INSTANTIATE_TEST_SUITE_P(Cases, E810ProofReadStruck,
                         testing::Values(ProofCase{"RingWriteFirstProofRead", "E810Ring", false, 0},
                                         ProofCase{"RingWritePageRead", "E810Ring", false, 3},
                                         ProofCase{"RingClearPageRead", "E810Ring", true, 3},
                                         ProofCase{"CsrWriteFirstProofRead", "E810Csr", false, 0},
                                         ProofCase{"CsrWritePageRead", "E810Csr", false, 3},
                                         ProofCase{"CsrClearPageRead", "E810Csr", true, 3}),
                         [](const auto &info) { return std::string(info.param.name); });

// The firmware answers busy to NVM reads around the commit: the read-back
// before the checksum update, the commit's own proof, and the tool's read of
// the committed copy after it. A busy read is asked again, so the write
// succeeds with one commit and nothing set back; nine busy answers in a row
// are still one read.
struct BusyCase {
  const char *name;
  const char *row;
  // The first read answered busy: counted from the commit's first read
  // (`from_end` false; negative: the reads before the commit) or back from
  // the action's last read.
  bool from_end;
  int64_t read;
  uint64_t busy_answers;
};

void PrintTo(const BusyCase &c, std::ostream *os) { *os << c.name; }

class E810BusyAroundTheCommit : public testing::TestWithParam<BusyCase>, protected E810ActionReads {};

TEST_P(E810BusyAroundTheCommit, IsAskedAgainAndTheWriteSucceeds) {
  const BusyCase &c = GetParam();
  const Family &f = FamilyRow(c.row);
  TestBench bench(f.machine(1, json::array()));
  ASSERT_NO_FATAL_FAILURE(Count(bench, f, kNew));
  const int64_t after =
      c.from_end ? static_cast<int64_t>(reads) - c.read : static_cast<int64_t>(reads_before_commit) + c.read;
  ASSERT_GE(after, 0);
  ASSERT_LT(after, static_cast<int64_t>(reads));

  bench.SetMachine(f.machine(1, json::array({{{"kind", "aq-error"},
                                              {"opcode", "0x0701"},
                                              {"retval", 12},
                                              {"count", c.busy_answers},
                                              {"after", after}}})));
  const ProcessResult w = bench.Run(kNew);
  EXPECT_EQ(w.exit_code, 0) << w.out;
  EXPECT_EQ(AfterList(w.out), "Updated new VPD structure for NIC1 to NIC2 of PN-NEW\n") << w.out;
  EXPECT_EQ(Commands(Stats(bench), "0x0707"), 1u);
  EXPECT_EQ(Commands(Stats(bench), "0x0701"), reads + c.busy_answers);
  ExpectNewImageKept(bench, f, false);
}

INSTANTIATE_TEST_SUITE_P(Cases, E810BusyAroundTheCommit,
                         testing::Values(BusyCase{"RingReadBackBeforeTheCommit", "E810Ring", false, -2, 1},
                                         BusyCase{"RingFirstProofRead", "E810Ring", false, 0, 1},
                                         BusyCase{"RingProofPageRead", "E810Ring", false, 3, 1},
                                         BusyCase{"RingProofPageReadNineTimes", "E810Ring", false, 3, 9},
                                         BusyCase{"RingCommittedCopyRead", "E810Ring", true, 2, 1},
                                         BusyCase{"CsrReadBackBeforeTheCommit", "E810Csr", false, -2, 1},
                                         BusyCase{"CsrFirstProofRead", "E810Csr", false, 0, 1},
                                         BusyCase{"CsrProofPageRead", "E810Csr", false, 3, 1},
                                         BusyCase{"CsrFirstProofReadNineTimes", "E810Csr", false, 0, 9},
                                         BusyCase{"CsrCommittedCopyBankMark", "E810Csr", true, 4, 1},
                                         BusyCase{"CsrCommittedCopyRead", "E810Csr", true, 2, 1}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
