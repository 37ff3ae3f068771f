// The default bench's I350 (NICs 15-18) and I210 (NIC 19) laid out without an
// I/O BAR (the register BAR and the MSI-X BAR only), its register BAR just
// large enough for the registers. With a register BAR that does not decode,
// the register window in configuration space is the only way to the
// registers, and it serves the open, the write and the proof of the write.
// With a live register BAR the flash window that would follow the registers
// lies outside it (the bus reaches the MSI-X BAR there, or nothing): the
// flash is read through the sequencer instead, and the write, run twice,
// changes no word of the NVM beyond its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/models/onegig/onegig_image.h"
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
  bool register_bar_dead;
};

class OneGigWindowOnly : public testing::TestWithParam<WindowOnlyCase> {};

TEST_P(OneGigWindowOnly, TheWindowServesTheOpenAndTheWriteIsProven) {
  const WindowOnlyCase &c = GetParam();
  TestBench bench(testsupport::Preset{"default"});
  SetModelKeys(bench, c.model,
               {{"bars", json::array({{{"index", 0}, {"type", "mem32"}, {"size", 131072}},
                                      {{"index", 3}, {"type", "mem32"}, {"size", 16384}}})}});
  if (c.register_bar_dead) bench.SimOk("fault", {*c.location, "register-bar-dead"});
  constexpr uint32_t kCheckedWords = 0x800;
  const std::vector<uint16_t> before = bench.ModelWords(*c.location, 0, kCheckedWords, true);
  // A second run reads back what the first committed: the words it starts
  // from are the board's, and it must prove its write on them again.
  for (int run = 0; run < (c.register_bar_dead ? 1 : 2); run++) {
    const ProcessResult w = bench.Run({"/NIC=" + c.nic, "/PN=WIN-PN", "/PCB=W01", "/SN=WIN"});
    const std::string said = AfterList(w.out);
    EXPECT_EQ(w.exit_code, 0) << run << said << w.err;
    EXPECT_NE(said.find(c.updated), std::string::npos) << run << said;
  }

  bench.PowerCycleModels();
  const std::vector<uint16_t> area = bench.ModelWords(*c.location, c.area, testsupport::kVpdImageWords, true);
  testsupport::DecodedVpd image = testsupport::DecodeVpd(testsupport::WordBytes(area, 0, testsupport::kVpdImageWords));
  EXPECT_TRUE(image.well_formed) << image.error;
  EXPECT_TRUE(image.checksum_ok);
  EXPECT_EQ(image.fields["PN"].substr(0, 6), "WIN-PN");
  EXPECT_EQ(image.fields["SN"].substr(0, 3), "WIN");
  const std::vector<uint16_t> nvm = bench.ModelWords(*c.location, 0, kCheckedWords, true);
  for (uint32_t start : sim::onegig::kI350Sections)
    if (start == 0 || std::string(c.model) == "i350")
      EXPECT_TRUE(sim::onegig::SectionValid(nvm.data(), start)) << start;
  // Beside the VPD area only the pointer word (to the area), the checksum
  // words and the capability bit may change.
  EXPECT_EQ(nvm[sim::onegig::kWordVpdPointer], c.area);
  for (uint32_t word = 0; word < kCheckedWords; word++) {
    if (word >= c.area && word < c.area + testsupport::kVpdImageWords) continue;
    if (word == sim::onegig::kWordVpdPointer) continue;
    if (word % sim::onegig::kSectionWords == sim::onegig::kChecksumWord) continue;
    const uint16_t mask = word == sim::onegig::kWordCapability ? 0xEFFF : 0xFFFF;
    EXPECT_EQ(nvm[word] & mask, before[word] & mask) << "word 0x" << std::hex << word;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, OneGigWindowOnly,
                         testing::Values(WindowOnlyCase{"I350", "i350", &kDefaultI350, "15", 0x1700,
                                                        "Updated new VPD structure for NIC15 to NIC18 of WIN-PN", true},
                                         WindowOnlyCase{"I210", "i210", &kDefaultI210, "19", 0x5F8,
                                                        "Updated new VPD structure updated for NIC19.", true},
                                         WindowOnlyCase{"I350LiveRegisterBar", "i350", &kDefaultI350, "15", 0x1700,
                                                        "Updated new VPD structure for NIC15 to NIC18 of WIN-PN",
                                                        false},
                                         WindowOnlyCase{"I210LiveRegisterBar", "i210", &kDefaultI210, "19", 0x5F8,
                                                        "Updated new VPD structure updated for NIC19.", false}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
