// The default bench's I350 (NICs 15-18) and I210 (NIC 19) laid out without an
// I/O BAR (the register BAR and the MSI-X BAR only) and with a register BAR
// that does not decode: the register window in configuration space is the
// only way to the registers, and it serves the open, the write and the proof
// of the write.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/models/onegig_image.h"
#include "tests/e2e/family.h"
#include "tests/e2e/onegig_bench.h"
#include "tests/support/bench.h"
#include "tests/support/vpd_decode.h"

namespace e2e {
namespace {

using nlohmann::json;
using testsupport::ProcessResult;
using testsupport::TestBench;

struct WindowOnlyCase {
  const char *name;
  const char *model;
  const std::string *location;
  std::string nic;
  uint32_t area;
  std::string updated;  // the success line
};

class OneGigWindowOnly : public testing::TestWithParam<WindowOnlyCase> {};

TEST_P(OneGigWindowOnly, TheWindowServesTheOpenAndTheWriteIsProven) {
  const WindowOnlyCase &c = GetParam();
  TestBench bench(testsupport::Preset{"default"});
  SetModelKeys(bench, c.model,
               {{"bars", json::array({{{"index", 0}, {"type", "mem32"}, {"size", 131072}},
                                      {{"index", 3}, {"type", "mem32"}, {"size", 16384}}})}});
  bench.SimOk("fault", {*c.location, "register-bar-dead"});
  const ProcessResult w = bench.Run({"/NIC=" + c.nic, "/PN=WIN-PN", "/PCB=W01", "/SN=WIN"});
  const std::string said = AfterList(w.out);
  EXPECT_EQ(w.exit_code, 0) << said << w.err;
  EXPECT_NE(said.find(c.updated), std::string::npos) << said;

  bench.PowerCycleModels();
  const std::vector<uint16_t> area = bench.ModelWords(*c.location, c.area, testsupport::kVpdImageWords, true);
  testsupport::DecodedVpd image = testsupport::DecodeVpd(testsupport::WordBytes(area, 0, testsupport::kVpdImageWords));
  EXPECT_TRUE(image.well_formed) << image.error;
  EXPECT_TRUE(image.checksum_ok);
  EXPECT_EQ(image.fields["PN"].substr(0, 6), "WIN-PN");
  EXPECT_EQ(image.fields["SN"].substr(0, 3), "WIN");
  const std::vector<uint16_t> nvm = bench.ModelWords(*c.location, 0, 0x140, true);
  for (uint32_t start : sim::onegig::kI350Sections)
    if (start == 0 || std::string(c.model) == "i350") EXPECT_TRUE(sim::onegig::SectionValid(nvm.data(), start)) << start;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OneGigWindowOnly,
    testing::Values(WindowOnlyCase{"I350", "i350", &kDefaultI350, "15", 0x1700,
                                   "Updated new VPD structure for NIC15 to NIC18 of WIN-PN"},
                    WindowOnlyCase{"I210", "i210", &kDefaultI210, "19", 0x5F8,
                                   "Updated new VPD structure updated for NIC19."}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
