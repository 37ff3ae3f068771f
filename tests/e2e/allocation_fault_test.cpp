// Every allocation of one write of a new VPD over an old one fails in turn,
// on one controller of each family module (among the rows that opted in:
// `Family::allocations_proven`). For each: nothing crashes or is left allocated; the run
// ends in "Updated ..." with exit code 0 exactly when the committed NVM after
// a power cycle holds the new VPD whole (every field, the LAN count, every
// MAC address) with valid checksums; otherwise it exits 1, names the lack of
// memory, and the committed NVM is the one of before the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/e2e/family.h"
#include "tests/support/bench.h"

namespace e2e {
namespace {

using nlohmann::json;
using testsupport::ProcessResult;
using testsupport::TestBench;

// One controller per module: module 7, 5, 3 and 0; each has a commit, so a
// failed write keeps the old VPD.
const char *const kOnePerModule[] = {"E810Ring", "X710", "X540", "I210"};
// Each row's allocations are split over this many tests (each with its own
// bench), so that the suite's shards share them out.
constexpr uint32_t kParts = 3;

struct Sweep {
  Family family;
  uint32_t part;
};

void PrintTo(const Sweep &sweep, std::ostream *os) { *os << sweep.family.name << " part " << sweep.part; }

std::vector<Sweep> Sweeps() {
  std::vector<Sweep> sweeps;
  for (const Family &f : Families())
    if (f.allocations_proven && std::find(std::begin(kOnePerModule), std::end(kOnePerModule), f.name) != std::end(kOnePerModule))
      for (uint32_t part = 0; part < kParts; ++part) sweeps.push_back({f, part});
  return sweeps;
}

uint64_t Allocations(const json &stats) {
  const json &a = stats.at("allocations");
  return a.at("pool").get<uint64_t>() + a.at("dma").get<uint64_t>();
}

bool Has(const std::string &text, const std::string &what) { return text.find(what) != std::string::npos; }

VpdValues Values(uint64_t n) { return {"PN-" + std::to_string(n), "B" + std::to_string(n % 100000), "S" + std::to_string(n)}; }

std::vector<std::string> Write(const VpdValues &v) { return {"/NIC=1", "/PN=" + v.pn, "/PCB=" + v.pcb, "/SN=" + v.sn}; }

class AllocationFaults : public testing::TestWithParam<Sweep> {};

TEST_P(AllocationFaults, EveryFailedAllocationOfAWriteIsNamedAndKeepsTheVpd) {
  const Family &f = GetParam().family;
  const json clean = f.machine(1, json::array());
  TestBench bench(clean);
  const std::string location = testsupport::Location(1);

  // The old VPD, then the allocations a write of a VPD over it asks for.
  ASSERT_EQ(bench.Run(Write(Values(0))).exit_code, 0);
  ProcessResult r = bench.Run(Write(Values(0)));
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  const uint64_t total = Allocations(bench.Stats());
  ASSERT_GT(total, 0u);
  std::vector<uint16_t> before = bench.CommittedAfterPowerCycle(location, f.nvm_words);
  ASSERT_EQ(VpdMismatch(f, before, Values(0)), "");

  for (uint64_t nth = 1 + GetParam().part; nth <= total; nth += kParts) {
    SCOPED_TRACE("allocation " + std::to_string(nth) + " of " + std::to_string(total));
    json machine = clean;
    machine["faults"] = json::array({{{"kind", "alloc-fail"}, {"nth", nth}, {"memory", "any"}}});
    bench.SetMachine(machine);
    const VpdValues values = Values(nth);
    r = bench.Run(Write(values));
    EXPECT_FALSE(Has(r.err, "Sanitizer") || Has(r.err, "runtime error")) << r.err;
    EXPECT_EQ(bench.Stats().at("leaks"), json::array()) << r.err;
    bench.SetMachine(clean);
    const std::vector<uint16_t> after = bench.CommittedAfterPowerCycle(location, f.nvm_words);
    const std::string said = AfterList(r.out);
    if (Has(said, "Updated new VPD structure")) {
      EXPECT_EQ(r.exit_code, 0) << said;
      EXPECT_EQ(VpdMismatch(f, after, values), "") << said;
      before = after;
      continue;
    }
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    // The cause is the lack of memory, never a missing NIC or VPD; before the
    // tool's own output starts, the start-up says it on the error stream.
    EXPECT_TRUE(Has(r.out, "emory allocation failed") || (r.out.empty() && Has(r.err, "enough memory")))
        << r.out << r.err;
    EXPECT_FALSE(Has(r.out, "not found")) << r.out;
    EXPECT_TRUE(after == before) << "a failed write changed the committed NVM: " << VpdMismatch(f, after, values)
                                 << "\n" << said;
  }
}

// Until a row opts in to the whole sweep: a sample of the allocations of an
// E810 write ends cleanly (exit code 0 with the new VPD proven, or 1 with a
// failure message and a whole VPD, old or new), nothing crashes or leaks.
TEST(SampledAllocationFaults, AnE810WriteEndsCleanly) {
  const Family &f = FamilyRow("E810Ring");
  const json clean = f.machine(1, json::array());
  TestBench bench(clean);
  const std::string location = testsupport::Location(1);
  ProcessResult r = bench.Run(Write(Values(0)));
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  const uint64_t total = Allocations(bench.Stats());
  std::vector<uint16_t> before = bench.CommittedAfterPowerCycle(location, f.nvm_words);
  constexpr uint64_t kSamples = 40;
  for (uint64_t i = 0; i < kSamples; ++i) {
    const uint64_t nth = 1 + i * (total - 1) / (kSamples - 1);
    SCOPED_TRACE("allocation " + std::to_string(nth) + " of " + std::to_string(total));
    json machine = clean;
    machine["faults"] = json::array({{{"kind", "alloc-fail"}, {"nth", nth}, {"memory", "any"}}});
    bench.SetMachine(machine);
    const VpdValues values = Values(nth);
    r = bench.Run(Write(values));
    EXPECT_TRUE(r.exit_code == 0 || r.exit_code == 1) << r.exit_code << "\n" << r.out << r.err;
    EXPECT_FALSE(Has(r.err, "Sanitizer") || Has(r.err, "runtime error")) << r.err;
    EXPECT_EQ(bench.Stats().at("leaks"), json::array()) << r.err;
    bench.SetMachine(clean);
    const std::vector<uint16_t> after = bench.CommittedAfterPowerCycle(location, f.nvm_words);
    const bool updated = Has(r.out, "Updated new VPD structure");
    EXPECT_EQ(updated, r.exit_code == 0) << r.out;
    if (updated) {
      EXPECT_EQ(VpdMismatch(f, after, values), "");
    } else {
      EXPECT_TRUE(Has(r.out + r.err, "rror") || Has(r.out, "ailed")) << "a failure names itself:\n" << r.out << r.err;
      EXPECT_TRUE(after == before || VpdMismatch(f, after, values).empty()) << VpdMismatch(f, after, values);
    }
    before = after;
  }
}

INSTANTIATE_TEST_SUITE_P(Modules, AllocationFaults, testing::ValuesIn(Sweeps()),
                         [](const testing::TestParamInfo<Sweep> &info) {
                           return info.param.family.name + "Part" + std::to_string(info.param.part);
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(AllocationFaults);

}  // namespace
}  // namespace e2e
