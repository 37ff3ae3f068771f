// Controllers of the 10-gigabit, X710 and E810 families laid out with a
// register BAR that holds the registers and ends there: the flash window the
// family would place behind the registers lies outside every BAR it has (the
// bus reaches the next BAR there, or nothing). The tool must not take what
// answers there for the flash: a write is proven through the path the family
// has besides the window, the committed NVM after a power cycle holds it and
// a dump before the power cycle agrees; or the write fails naming its cause
// and the NVM keeps what it held.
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

constexpr uint32_t kShownImageWords = 0x40;  // the VPD area a dump shows, from its start

json Mem64(int index, uint64_t size) { return {{"index", index}, {"type", "mem64"}, {"size", size}}; }

struct ShortBarCase {
  const char *name;
  const char *family;  // the row of the family table
  json bars;           // every function's BARs: the register BAR just the registers
  json keys;           // other keys every function takes
  bool proven;         // the family writes through another path; else it fails, named
};

class FlashWindowOutsideBar : public testing::TestWithParam<ShortBarCase> {};

TEST_P(FlashWindowOutsideBar, NothingPastTheBarIsTakenForTheFlash) {
  const ShortBarCase &c = GetParam();
  const Family &f = FamilyRow(c.family);
  json machine = f.machine(1, json::array());
  for (json &function : machine["functions"]) {
    function["bars"] = c.bars;
    for (const auto &[key, value] : c.keys.items()) function[key] = value;
  }
  TestBench bench(machine);
  const std::string location = machine["functions"][0]["location"];
  const std::vector<uint16_t> before = bench.ModelWords(location, 0, f.nvm_words, true);
  const VpdValues values{"BAR-PN", "B01", "BARSN"};

  const ProcessResult w = bench.Run({"/NIC=1", "/PN=" + values.pn, "/PCB=" + values.pcb, "/SN=" + values.sn});
  const std::string said = AfterList(w.out);
  if (!c.proven) {
    EXPECT_EQ(w.exit_code, 1) << said << w.err;
    EXPECT_EQ(said.find("Updated new VPD structure"), std::string::npos) << said;
    EXPECT_NE(WriteFailureCause(said), "") << said;
    // What the controller reads now is the board's, or the tool said it may not be.
    if (bench.ModelWords(location, 0, f.nvm_words, false) != before)
      EXPECT_NE(said.find("NVM contents may differ after the next power cycle."), std::string::npos) << said;
    bench.PowerCycleModels();
    EXPECT_EQ(bench.ModelWords(location, 0, f.nvm_words, true), before) << "the NVM changed";
    return;
  }
  EXPECT_EQ(w.exit_code, 0) << said << w.err;
  EXPECT_NE(said.find("Updated new VPD structure"), std::string::npos) << said;
  const ProcessResult d = bench.Run({"/NIC=1", "/D"});
  ASSERT_EQ(d.exit_code, 0) << d.out << d.err;
  const std::string dump = bench.ReadWorkFile("VPDbin.bin");

  bench.PowerCycleModels();
  const std::vector<uint16_t> after = bench.ModelWords(location, 0, f.nvm_words, true);
  EXPECT_EQ(VpdMismatch(f, after, values), "");
  const uint32_t area = f.vpd_area(after);
  ASSERT_LE(area + kShownImageWords, after.size());
  EXPECT_EQ(dump.substr(0, 2 * kShownImageWords), testsupport::WordBytes(after, area, kShownImageWords));
  // A second write starts from what the first committed, read back through
  // the same path, and must prove itself on it again.
  const VpdValues again{"BAR-PN2", "B02", "BARSN2"};
  const ProcessResult w2 = bench.Run({"/NIC=1", "/PN=" + again.pn, "/PCB=" + again.pcb, "/SN=" + again.sn});
  EXPECT_EQ(w2.exit_code, 0) << w2.out << w2.err;
  bench.PowerCycleModels();
  EXPECT_EQ(VpdMismatch(f, bench.ModelWords(location, 0, f.nvm_words, true), again), "");
}

// The 10-gigabit register space is 128 KiB, the X710's 4 MiB and the E810's
// 16 MiB (where its exposed flash would start); each keeps its MSI-X BAR.
const json kTengigBars = json::array({Mem64(0, 0x20000), Mem64(4, 0x4000)});

INSTANTIATE_TEST_SUITE_P(
    Cases, FlashWindowOutsideBar,
    testing::Values(
        ShortBarCase{"K82599", "K82599", kTengigBars, json::object(), true},
        ShortBarCase{"X540", "X540", kTengigBars, json::object(), true},
        ShortBarCase{"X550", "X550", kTengigBars, json::object(), true},
        // The firmware keeps this X550's flash: the window is the only way to its
        // committed copy, so the write cannot be proven and must fail.
        ShortBarCase{"X550FlashMode0", "X550FlashMode0", kTengigBars, json::object(), false},
        ShortBarCase{"X710", "X710", json::array({Mem64(0, 0x400000), Mem64(3, 0x8000)}), json::object(), true},
        ShortBarCase{"E810", "E810Ring", json::array({Mem64(0, 0x1000000)}), json{{"flash_exposed", true}}, true}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
