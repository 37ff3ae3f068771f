// X710-family writes that meet a fault in one step: the answer the tool
// gives, judged on the committed NVM after a power cycle. A capability bit
// the firmware would not set is a warning after which the VPD goes in and is
// proven; a controller that lost its power is named for that on both roads;
// a version word that cannot be read fails the write; a failed write leaves
// the shadow RAM as the flash holds it.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/family.h"
#include "tests/support/bench.h"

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
  EXPECT_EQ(said, std::string("VPD_PCI_Cap enabling FAILED. Error : ") + c.warning + "\nUpdated new VPD structure for NIC1 to NIC" +
                      std::to_string(f.ports) + " of " + kNewValues.pn + "\n");
  const std::vector<uint16_t> nvm = bench.CommittedAfterPowerCycle(testsupport::Location(1), f.nvm_words);
  EXPECT_EQ(VpdMismatch(f, nvm, kNewValues), "");
  EXPECT_FALSE(f.capability_set(nvm));
  EXPECT_NE(bench.Sim("show").out.find("no volatile changes"), std::string::npos);
}

const CapabilityCase kCapabilityCases[] = {
    {"XXV710", {{"kind", "readonly"}, {"word", "0x3E7"}}, "Attempt to write RO word failed"},
    {"X710", {{"kind", "readonly"}, {"word", "0x3E7"}}, "Attempt to write RO word failed"},
};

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

const PowerLossCase kPowerLossCases[] = {
    {"X710", {0, 1, 49, 97, 98}},
    {"X710Blank", {0, 49, 99, 5000}},
};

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
    bench.SetMachine(f.machine(
        1, json::array({{{"kind", "aq-error"}, {"opcode", "0x0008"}, {"retval", 12}, {"count", refusals}}})));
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
  const json faults[] = {
      {{"kind", "readonly"}, {"word", "0x41B"}},
      {{"kind", "aq-error"}, {"opcode", "0x0703"}, {"retval", 5}, {"count", 3}},
      {{"kind", "event-error"}, {"opcode", "0x0703"}, {"retval", 5}},
  };
  for (bool old_vpd : {true, false}) {
    for (const json &fault : faults) {
      SCOPED_TRACE(fault.dump() + (old_vpd ? " over a VPD" : " on a fresh board"));
      testsupport::TestBench bench(f.machine(1, json::array()));
      if (old_vpd) ASSERT_EQ(bench.Run(FaultWriteArgs(kOldValues)).exit_code, 0);
      bench.PowerCycle();
      const std::vector<uint16_t> before = bench.Words(testsupport::Location(1), 0, f.nvm_words, true);
      bench.SetMachine(f.machine(1, json::array({fault})));
      const testsupport::ProcessResult w = bench.Run(FaultWriteArgs(kNewValues));
      const std::string said = AfterList(w.out);
      EXPECT_EQ(w.exit_code, 1) << said;
      EXPECT_EQ(said.find("could not be restored"), std::string::npos) << said;
      EXPECT_TRUE(bench.Words(testsupport::Location(1), 0, f.nvm_words, false) == before) << said;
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

}  // namespace
}  // namespace e2e
