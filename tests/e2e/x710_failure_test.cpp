// X710-family writes that meet a fault in one step: the answer the tool
// gives, judged on the committed NVM after a power cycle. A capability bit
// the firmware would not set is a warning after which the VPD goes in and is
// proven; a controller that lost its power is named for that on both roads.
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

// The capability word refused (read-only), or the first two updates refused
// once each (the capability word, then the image's first chunk, which goes
// in word by word): the warning, then the VPD committed and proven.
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
    {"X710", {{"kind", "aq-error"}, {"opcode", "0x0703"}, {"retval", 2}, {"count", 2}}, "EEPROM write failure"},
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

}  // namespace
}  // namespace e2e
