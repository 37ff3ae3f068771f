// The allocations of one write of a new VPD over an old one fail in turn, on
// one controller of each family module (among the rows that opted in:
// `Family::allocations_proven`). For each: nothing crashes or is left
// allocated; the run ends in "Updated ..." with exit code 0 exactly when the
// committed NVM after a power cycle holds the new VPD whole (every field, the
// LAN count, every MAC address) with valid checksums; otherwise it exits 1,
// names the lack of memory or the step it broke, and the committed NVM is the
// one of before the run.
//
// Which allocations: every one, on a write of at most kEveryAllocation
// allocations (the X540: about 130, the I210: about 50). A larger write (the
// X710: about 360, the E810's ring transport: about 620) is mostly repeats (a buffer per ring entry, one table after
// another, the same adapter opened twice): there every allocation is tried whose size, with the sizes of the
// allocations just before and after it, no later allocation of the run repeats: each pattern once, at its last place,
// where its failure reaches the action. That is about an eighth of an E810 write's allocations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <tuple>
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
    if (f.allocations_proven &&
        std::find(std::begin(kOnePerModule), std::end(kOnePerModule), f.name) != std::end(kOnePerModule))
      for (uint32_t part = 0; part < kParts; ++part) sweeps.push_back({f, part});
  return sweeps;
}

constexpr size_t kEveryAllocation = 140;

// The allocations to fail (numbered from 1), by the rule at the top.
std::vector<uint64_t> Patterns(const json &stats) {
  const std::vector<uint64_t> sizes = stats.at("allocation_sizes").get<std::vector<uint64_t>>();
  std::vector<uint64_t> chosen;
  if (sizes.size() <= kEveryAllocation) {
    for (uint64_t n = 1; n <= sizes.size(); ++n) chosen.push_back(n);
    return chosen;
  }
  std::set<std::tuple<uint64_t, uint64_t, uint64_t>> seen;
  for (size_t i = sizes.size(); i-- > 0;) {
    const uint64_t before = i > 0 ? sizes[i - 1] : 0, after = i + 1 < sizes.size() ? sizes[i + 1] : 0;
    if (seen.insert({before, sizes[i], after}).second) chosen.push_back(i + 1);
  }
  std::reverse(chosen.begin(), chosen.end());
  return chosen;
}

bool Has(const std::string &text, const std::string &what) { return text.find(what) != std::string::npos; }

VpdValues Values(uint64_t n) {
  return {"PN-" + std::to_string(n), "B" + std::to_string(n % 100000), "S" + std::to_string(n)};
}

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
  const json stats = bench.Stats();
  const uint64_t total = AllocationCount(stats);
  const std::vector<uint64_t> chosen = Patterns(stats);
  ASSERT_EQ(chosen.size() > 0 ? chosen.back() : 0, total);
  std::vector<uint16_t> before = bench.CommittedAfterPowerCycle(location, f.nvm_words);
  ASSERT_EQ(VpdMismatch(f, before, Values(0)), "");

  for (size_t k = GetParam().part; k < chosen.size(); k += kParts) {
    const uint64_t nth = chosen[k];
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
    // The cause is the lack of memory ("Memory allocation failed", or the
    // adapter layer's own "Resource allocation failed"), or the bring-up step
    // it broke ("Admin Queue initialization failed"), never a missing NIC or
    // VPD; before the tool's own output starts, the start-up says it on the
    // error stream.
    EXPECT_TRUE(Has(said, "allocation failed") || Has(said, "initialization failed") ||
                (r.out.empty() && Has(r.err, "enough memory")))
        << r.out << r.err;
    EXPECT_FALSE(Has(r.out, "not found")) << r.out;
    EXPECT_TRUE(after == before) << "a failed write changed the committed NVM: " << VpdMismatch(f, after, values)
                                 << "\n"
                                 << said;
  }
}

INSTANTIATE_TEST_SUITE_P(Modules, AllocationFaults, testing::ValuesIn(Sweeps()),
                         [](const testing::TestParamInfo<Sweep> &info) {
                           return info.param.family.name + "Part" + std::to_string(info.param.part);
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(AllocationFaults);

}  // namespace
}  // namespace e2e
