// E810 commit and open end to end, on both Tools-queue transports: a write
// whose activate fails still commits through the fallback, a firmware
// critical error at open is retried rather than taken for a foreign owner of
// the Tools queue, and debug firmware (flash mode 1) commits and says so.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/family.h"
#include "tests/support/bench.h"
#include "tests/support/vpd_decode.h"

namespace e2e {
namespace {

using nlohmann::json;
using testsupport::ProcessResult;
using testsupport::TestBench;

using testsupport::kVpdImageWords;
const std::string kUpdated = "Updated new VPD structure for NIC1 to NIC2 of PN-NEW\n";

// The part number the committed image holds after a power cycle, with the
// image's checksum and the NVM checksum checked on the way.
std::string CommittedPartNumber(const Family &f, const TestBench &bench) {
  bench.PowerCycleModels();
  const std::vector<uint16_t> nvm = bench.ModelWords(testsupport::Location(1), 0, f.nvm_words, true);
  EXPECT_TRUE(f.checksum_valid(nvm));
  const uint32_t vpd = f.vpd_area(nvm);
  testsupport::DecodedVpd image = testsupport::DecodeVpd(testsupport::WordBytes(nvm, vpd, kVpdImageWords));
  EXPECT_TRUE(image.checksum_ok);
  const std::string pn = image.fields["PN"];
  return pn.substr(0, pn.find(' '));
}

struct CommitOpenCase {
  const char *name;
  const char *row;
  json faults;
  json extra;  // model keys of the bench
};

class E810CommitAndOpen : public testing::TestWithParam<CommitOpenCase> {};

TEST_P(E810CommitAndOpen, WriteCommitsAndReportsSuccess) {
  const CommitOpenCase &c = GetParam();
  const Family &f = FamilyRow(c.row);
  json machine = f.machine(1, c.faults);
  for (json &function : machine["functions"])
    for (auto &[key, value] : c.extra.items()) function[key] = value;
  TestBench bench(machine);
  const ProcessResult w = bench.Run({"/NIC=1", "/PN=PN-NEW", "/PCB=B02", "/SN=S2"});
  EXPECT_EQ(w.exit_code, 0) << w.out << w.err;
  EXPECT_NE(w.out.find(kUpdated), std::string::npos) << w.out;
  EXPECT_EQ(bench.Stats().at("leaks"), json::array());
  EXPECT_EQ(CommittedPartNumber(f, bench), "PN-NEW");
}

const json kDebugFirmware = {{"registers", {{"0x75750", 1}}}};

INSTANTIATE_TEST_SUITE_P(
    Cases, E810CommitAndOpen,
    testing::Values(
        // Write activate fails; the fallback's rewrite with the last-command flag commits.
        CommitOpenCase{"RingActivateRefused", "E810Ring",
                       json::array({{{"kind", "aq-error"}, {"opcode", "0x0707"}, {"retval", 5}}}), json::object()},
        CommitOpenCase{"RingActivateCompletesWithAnError", "E810Ring",
                       json::array({{{"kind", "event-error"}, {"opcode", "0x0707"}, {"retval", 5}}}), json::object()},
        CommitOpenCase{"CsrActivateRefused", "E810Csr",
                       json::array({{{"kind", "aq-error"}, {"opcode", "0x0707"}, {"retval", 5}}}), json::object()},
        // The firmware recovers after the admin queue was brought up twice:
        // the bring-up's retry runs instead of a foreign owner being assumed.
        CommitOpenCase{"RingCriticalErrorAtOpen", "E810Ring", json::array({{{"kind", "critical"}, {"count", 2}}}),
                       json::object()},
        // Debug firmware: flash reads go through the flash controller.
        CommitOpenCase{"RingDebugFirmware", "E810Ring", json::array(), kDebugFirmware},
        CommitOpenCase{"CsrDebugFirmware", "E810Csr", json::array(), kDebugFirmware}),
    [](const auto &info) { return std::string(info.param.name); });

// A critical error that stays (and on the CSR mailbox, which has no queue
// bring-up to retry, any critical error at open): the open fails with its own
// status, and the tool says so instead of "VPD area not found" or a foreign
// queue owner.
TEST(E810Open, LastingCriticalErrorIsReportedWithTheOpenStatus) {
  for (const char *row : {"E810Ring", "E810Csr"}) {
    SCOPED_TRACE(row);
    const Family &f = FamilyRow(row);
    TestBench bench(f.machine(1, json::array({{{"kind", "critical"}}})));
    const ProcessResult w = bench.Run({"/NIC=1", "/PN=PN-NEW"});
    EXPECT_EQ(w.exit_code, 1) << w.out;
    EXPECT_NE(w.out.find("Write VPD structure Failed. -Error : "), std::string::npos) << w.out;
    EXPECT_EQ(w.out.find("VPD area not found"), std::string::npos) << w.out;
    EXPECT_EQ(w.out.find("Updated"), std::string::npos) << w.out;
  }
}

}  // namespace
}  // namespace e2e
