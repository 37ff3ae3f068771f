// Allocations that fail during a whole E810 write run, one run per failing
// allocation: the tool ends with its normal output or a failure message, the
// exit code says which (0 or 1), nothing crashes or is left allocated, and
// the committed NVM after a power cycle holds the VPD of before the run or
// the new one, with valid checksums.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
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

constexpr uint32_t kImageWords = 0x61;
// More allocations than this in one run (an E810 write asks for about 600)
// are sampled evenly, the first and the last always among them: three
// processes per sample keep the sweep within the suite's time.
constexpr uint64_t kMostRuns = 40;

const Family &Row(const std::string &name) {
  for (const Family &f : Families())
    if (f.name == name) return f;
  ADD_FAILURE() << "no family row " << name;
  return Families().front();
}

// The part number the committed image holds after a power cycle; "" when
// the NVM or the image is not whole.
std::string CommittedPartNumber(const Family &f, const TestBench &bench) {
  bench.PowerCycle();
  const std::vector<uint16_t> nvm = bench.Words(testsupport::Location(1), 0, f.nvm_words, true);
  if (!f.checksum_valid(nvm)) return "";
  const uint32_t vpd = f.vpd_area(nvm);
  if (vpd == 0 || vpd + kImageWords > nvm.size()) return "";
  testsupport::DecodedVpd image = testsupport::DecodeVpd(testsupport::WordBytes(nvm, vpd, kImageWords));
  if (!image.well_formed || !image.checksum_ok) return "";
  const std::string pn = image.fields["PN"];
  return pn.substr(0, pn.find(' '));
}

uint64_t Allocations(const json &stats) {
  const json &a = stats.at("allocations");
  return a.at("pool").get<uint64_t>() + a.at("dma").get<uint64_t>();
}

// 1..total, or kMostRuns of them spread evenly with both ends kept.
std::vector<uint64_t> Sweep(uint64_t total) {
  std::set<uint64_t> picked;
  if (total <= kMostRuns) {
    for (uint64_t n = 1; n <= total; ++n) picked.insert(n);
  } else {
    for (uint64_t i = 0; i < kMostRuns; ++i) picked.insert(1 + i * (total - 1) / (kMostRuns - 1));
  }
  return std::vector<uint64_t>(picked.begin(), picked.end());
}

bool Has(const std::string &text, const std::string &what) { return text.find(what) != std::string::npos; }

std::vector<std::string> Write(const std::string &pn) { return {"/NIC=1", "/PN=" + pn, "/PCB=B02", "/SN=S2"}; }

TEST(AllocationFaults, EveryFailedAllocationOfAnE810WriteEndsCleanly) {
  const Family &f = Row("E810Ring");
  const json clean = f.machine(1, json::array());
  TestBench bench(clean);

  // The run without a fault: how many allocations it asks for.
  ProcessResult r = bench.Run(Write("PN-0"));
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  const uint64_t total = Allocations(bench.Stats());
  ASSERT_GT(total, 0u);
  std::string committed = CommittedPartNumber(f, bench);
  ASSERT_EQ(committed, "PN-0");

  uint64_t failed_runs = 0;
  for (uint64_t nth : Sweep(total)) {
    SCOPED_TRACE("allocation " + std::to_string(nth) + " of " + std::to_string(total));
    json machine = clean;
    machine["faults"] = json::array({{{"kind", "alloc-fail"}, {"nth", nth}, {"memory", "any"}}});
    bench.SetMachine(machine);
    const std::string pn = "PN-" + std::to_string(nth);
    r = bench.Run(Write(pn));
    EXPECT_TRUE(r.exit_code == 0 || r.exit_code == 1) << r.exit_code << "\n" << r.out << r.err;
    EXPECT_FALSE(Has(r.err, "Sanitizer") || Has(r.err, "runtime error")) << r.err;
    const bool updated = Has(r.out, "Updated new VPD structure");
    EXPECT_EQ(updated, r.exit_code == 0) << r.out;
    if (r.exit_code == 1) {
      ++failed_runs;
      EXPECT_TRUE(Has(r.out + r.err, "rror") || Has(r.out, "ailed")) << "a failure names itself:\n" << r.out << r.err;
    }
    EXPECT_EQ(bench.Stats().at("leaks"), json::array()) << r.err;
    const std::string now = CommittedPartNumber(f, bench);
    if (updated) {
      EXPECT_EQ(now, pn);
    } else {
      EXPECT_TRUE(now == committed || now == pn) << "committed \"" << now << "\", before \"" << committed << "\"";
    }
    if (!now.empty()) committed = now;
  }
  EXPECT_GT(failed_runs, 0u) << "no allocation failure reached the tool";
}

}  // namespace
}  // namespace e2e
