// X710-family writes that meet a fault in one step: the answer the tool
// gives, judged on the committed NVM after a power cycle. A capability bit
// the firmware would not set is a warning after which the VPD goes in and is
// proven; a controller that lost its power is named for that on both roads;
// a version word that cannot be read fails the write; a failed write leaves
// the shadow RAM as the flash holds it; a commit whose proof cannot be read
// ends as the committed copy says.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/family.h"
#include "tests/support/bench.h"
#include "tests/support/vpd_decode.h"

namespace e2e {
namespace {

using nlohmann::json;

const VpdValues kOldValues = {"OLD-PN", "A00", "OLD-SN"};
const VpdValues kNewValues = {"NEW-PN", "B01", "NEW-SN"};

std::vector<std::string> FaultWriteArgs(const VpdValues &v) {
  return {"/NIC=1", "/PN=" + v.pn, "/PCB=" + v.pcb, "/SN=" + v.sn};
}

// The capability word refused (read-only): the warning, then the VPD
// committed and proven. (A refusal that is not a read-only word, an update
// refused once or a completion that reports failure, is taken the same way
// by the module's commit; its device tests hold those.)
struct CapabilityCase {
  const char *row;
  json fault;
  const char *warning;
};

void PrintTo(const CapabilityCase &c, std::ostream *os) { *os << c.row; }

class X710CapabilityRefused : public testing::TestWithParam<CapabilityCase> {};

TEST_P(X710CapabilityRefused, TheVpdGoesInAndIsProven) {
  const CapabilityCase &c = GetParam();
  const Family &f = FamilyRow(c.row);
  testsupport::TestBench bench(f.machine(1, json::array({c.fault})));
  const testsupport::ProcessResult w = bench.Run(FaultWriteArgs(kNewValues));
  const std::string said = AfterList(w.out);
  EXPECT_EQ(w.exit_code, 0) << said;
  EXPECT_EQ(said, std::string("VPD_PCI_Cap enabling FAILED. Error : ") + c.warning +
                      "\nUpdated new VPD structure for NIC1 to NIC" + std::to_string(f.ports) + " of " + kNewValues.pn +
                      "\n");
  const std::vector<uint16_t> nvm = bench.CommittedAfterPowerCycle(testsupport::Location(1), f.nvm_words);
  EXPECT_EQ(VpdMismatch(f, nvm, kNewValues), "");
  EXPECT_FALSE(f.capability_set(nvm));
  EXPECT_NE(bench.Sim("show").out.find("no volatile changes"), std::string::npos);
}

// clang-format off
const CapabilityCase kCapabilityCases[] = {
    {"XXV710", {{"kind", "readonly"}, {"word", "0x3E7"}}, "Attempt to write RO word failed"},
    {"X710", {{"kind", "readonly"}, {"word", "0x3E7"}}, "Attempt to write RO word failed"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(X710, X710CapabilityRefused, testing::ValuesIn(kCapabilityCases),
                         [](const testing::TestParamInfo<CapabilityCase> &info) { return info.param.row; });

// The power lost at the first word, in the image, at its last word, at the
// checksum word and at the commit: the cause named is the controller that
// stopped answering, on the firmware road and on the blank road (not the
// firmware's queue taken by another agent, not a bad bank index, not the
// step it met), and the old VPD is kept.
struct PowerLossCase {
  const char *row;
  std::vector<uint64_t> writes;
};

void PrintTo(const PowerLossCase &c, std::ostream *os) { *os << c.row; }

class X710PowerLoss : public testing::TestWithParam<PowerLossCase> {};

TEST_P(X710PowerLoss, IsNamedAndKeepsTheOldVpd) {
  const PowerLossCase &c = GetParam();
  const Family &f = FamilyRow(c.row);
  testsupport::TestBench bench(f.machine(1, json::array()));
  ASSERT_EQ(bench.Run(FaultWriteArgs(kOldValues)).exit_code, 0);
  const std::vector<uint16_t> before = bench.CommittedAfterPowerCycle(testsupport::Location(1), f.nvm_words);
  for (uint64_t writes : c.writes) {
    SCOPED_TRACE(writes);
    bench.SetMachine(f.machine(1, json::array({{{"kind", "power-loss"}, {"writes", writes}}})));
    const testsupport::ProcessResult w = bench.Run(FaultWriteArgs(kNewValues));
    const std::string said = AfterList(w.out);
    EXPECT_EQ(w.exit_code, 1) << said;
    EXPECT_EQ(WriteFailureCause(said), "Cannot access to registers") << said;
    bench.SetMachine(f.machine(1, json::array()));
    EXPECT_TRUE(bench.CommittedAfterPowerCycle(testsupport::Location(1), f.nvm_words) == before);
  }
}

// clang-format off
const PowerLossCase kPowerLossCases[] = {
    {"X710", {0, 1, 49, 97, 98}},
    {"X710Blank", {0, 49, 99, 5000}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(X710, X710PowerLoss, testing::ValuesIn(kPowerLossCases),
                         [](const testing::TestParamInfo<PowerLossCase> &info) { return info.param.row; });

// The NVM lock refused while the version words are read (the firmware busy
// for three requests, or five): the write fails with that status before any
// word is written, instead of putting a made-up version into the VPD.
TEST(X710VersionUnread, FailsTheWriteBeforeAnyWord) {
  const Family &f = FamilyRow("X710");
  for (int refusals : {3, 5}) {
    SCOPED_TRACE(refusals);
    testsupport::TestBench bench(f.machine(1, json::array()));
    ASSERT_EQ(bench.Run(FaultWriteArgs(kOldValues)).exit_code, 0);
    const std::vector<uint16_t> before = bench.CommittedAfterPowerCycle(testsupport::Location(1), f.nvm_words);
    bench.SetMachine(
        f.machine(1, json::array({{{"kind", "aq-error"}, {"opcode", "0x0008"}, {"retval", 12}, {"count", refusals}}})));
    const testsupport::ProcessResult w = bench.Run(FaultWriteArgs(kNewValues));
    const std::string said = AfterList(w.out);
    EXPECT_EQ(w.exit_code, 1) << said;
    EXPECT_EQ(WriteFailureCause(said), "Admin Queue command failed") << said;
    EXPECT_EQ(said.find("Updated"), std::string::npos) << said;
    EXPECT_EQ(bench.ControllerStats(testsupport::Location(1)).value("nvm_words_written", uint64_t{0}), 0u) << said;
    EXPECT_TRUE(bench.CommittedAfterPowerCycle(testsupport::Location(1), f.nvm_words) == before);
  }
}

// A write that fails part-way on a shadow RAM that still takes writes (a
// read-only word inside the image, updates refused from the third on, a
// completion that reports failure) leaves the shadow RAM equal to the
// committed copy: a dump before the next power cycle shows the VPD the board
// holds, never a mix of old and new. On a board with a VPD and on one
// without.
TEST(X710FailedWrite, LeavesTheShadowRamAsCommitted) {
  const Family &f = FamilyRow("X710");
  // clang-format off
  const json faults[] = {
      {{"kind", "readonly"}, {"word", "0x41B"}},
      {{"kind", "aq-error"}, {"opcode", "0x0703"}, {"retval", 5}, {"count", 3}},
      {{"kind", "event-error"}, {"opcode", "0x0703"}, {"retval", 5}},
  };
  // clang-format on
  for (bool old_vpd : {true, false}) {
    for (const json &fault : faults) {
      SCOPED_TRACE(fault.dump() + (old_vpd ? " over a VPD" : " on a fresh board"));
      testsupport::TestBench bench(f.machine(1, json::array()));
      if (old_vpd) ASSERT_EQ(bench.Run(FaultWriteArgs(kOldValues)).exit_code, 0);
      bench.PowerCycleModels();
      const std::vector<uint16_t> before = bench.ModelWords(testsupport::Location(1), 0, f.nvm_words, true);
      bench.SetMachine(f.machine(1, json::array({fault})));
      const testsupport::ProcessResult w = bench.Run(FaultWriteArgs(kNewValues));
      const std::string said = AfterList(w.out);
      EXPECT_EQ(w.exit_code, 1) << said;
      EXPECT_EQ(said.find("could not be restored"), std::string::npos) << said;
      EXPECT_TRUE(bench.ModelWords(testsupport::Location(1), 0, f.nvm_words, false) == before) << said;
      EXPECT_NE(bench.Sim("show").out.find("no volatile changes"), std::string::npos);
      bench.SetMachine(f.machine(1, json::array()));
      const testsupport::ProcessResult d = bench.Run({"/NIC=1", "/D"});
      const std::string info = bench.ReadWorkFile("VPDInfo.txt");
      if (old_vpd) {
        EXPECT_EQ(d.exit_code, 0) << d.out;
        EXPECT_NE(info.find(kOldValues.pn), std::string::npos) << info;
      }
      EXPECT_EQ(info.find(kNewValues.pn), std::string::npos) << info;
      EXPECT_TRUE(bench.CommittedAfterPowerCycle(testsupport::Location(1), f.nvm_words) == before);
    }
  }
}

// The default bench as a user meets it: a write on NIC 3 (the X710 at
// 0000:02:00.0) or a clear on NIC 7 (the XXV710 at 0000:03:00.0) over a VPD
// written before the last power cycle, with a firmware fault that strikes
// after the commit reached the flash: the proof read refused once, or answered
// busy once; the firmware changing a word of the VPD area or the pointer word
// during the commit; every NVM read never completing. The outcome is what
// the committed copy holds: the new image in full is a success, anything else
// a failure that puts the old image back and commits it again, or says that
// it could not be verified. A dump before the power cycle shows what the
// board keeps after it (unless the tool said it may not), and the same action
// run again without the fault completes.
struct CommitProofCase {
  const char *name;
  bool clear;
  std::vector<std::string> fault;  // tessaline-sim fault arguments after the location
  int exit_code;
  const char *said;  // a line the tool says after the list
  bool changed;      // the committed copy holds the action's image
};

void PrintTo(const CommitProofCase &c, std::ostream *os) { *os << c.name; }

class X710CommitProof : public testing::TestWithParam<CommitProofCase> {};

TEST_P(X710CommitProof, EndsAsTheCommittedCopySays) {
  const CommitProofCase &c = GetParam();
  // NIC 3 is the four-port X710 on bus 2, NIC 7 the two-port XXV710 on bus 3.
  const int nic = c.clear ? 7 : 3;
  const std::string location = testsupport::Location(c.clear ? 3 : 2);
  Family f = FamilyRow(c.clear ? "XXV710" : "X710");
  f.mac = c.clear ? "020000000300" : "020000000200";
  const std::string n = "/NIC=" + std::to_string(nic);
  const std::vector<std::string> action =
      c.clear ? std::vector<std::string>{n, "/C"}
              : std::vector<std::string>{n, "/PN=" + kNewValues.pn, "/PCB=" + kNewValues.pcb, "/SN=" + kNewValues.sn};

  testsupport::TestBench bench(testsupport::Preset{"default"});
  ASSERT_EQ(bench.Run({n, "/PN=" + kOldValues.pn, "/PCB=" + kOldValues.pcb, "/SN=" + kOldValues.sn}).exit_code, 0);
  const std::vector<uint16_t> before = bench.CommittedAfterPowerCycle(location, f.nvm_words);
  ASSERT_EQ(VpdMismatch(f, before, kOldValues), "");
  std::vector<std::string> fault = {location};
  fault.insert(fault.end(), c.fault.begin(), c.fault.end());
  bench.SimOk("fault", fault);
  const testsupport::ProcessResult run = bench.Run(action);
  const std::string said = AfterList(run.out);
  bench.SimOk("fault", {location, "clear"});
  EXPECT_EQ(run.exit_code, c.exit_code) << said;
  EXPECT_NE(said.find(c.said), std::string::npos) << said;

  const testsupport::ProcessResult dump = bench.Run({n, "/D"});
  ASSERT_EQ(dump.exit_code, 0) << dump.out;
  const std::string dumped = bench.ReadWorkFile("VPDbin.bin");
  const std::vector<uint16_t> after = bench.CommittedAfterPowerCycle(location, f.nvm_words);
  const uint32_t vpd = f.vpd_area(after);
  EXPECT_TRUE(f.checksum_valid(after));
  if (said.find("NVM contents may differ") == std::string::npos)
    EXPECT_EQ(
        dumped.substr(0, 2 * testsupport::kVpdImageWords - 1),
        testsupport::WordBytes(after, vpd, testsupport::kVpdImageWords).substr(0, 2 * testsupport::kVpdImageWords - 1))
        << "a dump before the power cycle shows what the board does not keep; the tool said:\n"
        << said;
  const bool cleared =
      after.at(f.vpd_pointer_word) == 0xFFFF && testsupport::WordBytes(after, vpd, testsupport::kVpdImageWords) ==
                                                    std::string(2 * testsupport::kVpdImageWords, '\xFF');
  const bool changed = c.clear ? cleared : VpdMismatch(f, after, kNewValues).empty();
  EXPECT_EQ(changed, c.changed) << said;
  if (!c.changed) EXPECT_TRUE(after == before) << "the old VPD is not kept; the tool said:\n" << said;

  const testsupport::ProcessResult again = bench.Run(action);
  EXPECT_EQ(again.exit_code, 0) << again.out;
  const std::vector<uint16_t> repaired = bench.CommittedAfterPowerCycle(location, f.nvm_words);
  if (c.clear)
    EXPECT_EQ(repaired.at(f.vpd_pointer_word), 0xFFFF);
  else
    EXPECT_EQ(VpdMismatch(f, repaired, kNewValues), "");
}

// clang-format off
const CommitProofCase kCommitProofCases[] = {
    {"WriteProofReadRefusedOnce", false, {"aq-error", "0x0701", "5", "1"}, 0,
     "Updated new VPD structure for NIC3 to NIC6 of NEW-PN\n", true},
    {"ClearProofReadBusyOnce", true, {"aq-error", "0x0701", "12", "1"}, 0, "Cleared VPD structure for NIC7 to NIC8.\n",
     true},
    {"FirmwareChangesAnAreaWord", false, {"commit-changes", "0x40A"}, 1,
     "Write VPD structure Failed. -Error : Flash write failed\n", false},
    {"FirmwareChangesThePointerWord", false, {"commit-changes", "0x2F"}, 1,
     "Write VPD structure Failed. -Error : Flash write failed\n", false},
    {"NvmReadsNeverComplete", false, {"aq-hang", "0x0701"}, 1,
     "Write VPD structure Failed. -Error : Admin Queue command timeout\nNVM could not be verified. -Error : Admin "
     "Queue command timeout\n",
     false},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(DefaultBench, X710CommitProof, testing::ValuesIn(kCommitProofCases),
                         [](const testing::TestParamInfo<CommitProofCase> &info) { return info.param.name; });

}  // namespace
}  // namespace e2e
