// The default bench's I350 (NIC 15) with an EEPROM whose 8 address bits
// cannot reach its 16384 words: a write to word 0x1700 would go out with 8
// address bits and land on another word (0x80, LAN 1's address). Every action
// that writes is refused by that cause before anything is written, and no
// word of the EEPROM changes; the refusal names the address width.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/family.h"
#include "tests/e2e/onegig_bench.h"
#include "tests/support/bench.h"

namespace e2e {
namespace {

using testsupport::ProcessResult;
using testsupport::TestBench;

constexpr uint32_t kGeometryWords = 16384;

TEST(OneGigEepromGeometry, AnAddressThatCannotReachTheSizeIsRefusedAndNoWordChanges) {
  TestBench bench(testsupport::Preset{"default"});
  std::filesystem::remove(bench.bench() / "i350-07.bin");
  SetModelKeys(bench, "i350", {{"eeprom_address_bits", 8}});
  bench.SimOk("make-images");
  const std::vector<uint16_t> before = bench.CommittedAfterPowerCycle(kDefaultI350, kGeometryWords);
  bench.WriteWorkFile("VPDInfo.txt",
                      "ID                                 : Korvanthel Network Adapter\n"
                      "Part Number       - Tag: PN  String: GEO-PN\n");
  for (const std::vector<std::string> &action :
       {std::vector<std::string>{"/NIC=15", "/PN=GEO-PN", "/PCB=G01", "/SN=GEO"},
        {"/NIC=15", "/C"},
        {"/NIC=16", "/I"}}) {
    SCOPED_TRACE(action[1]);
    const ProcessResult r = bench.Run(action);
    const std::string said = AfterList(r.out);
    EXPECT_EQ(r.exit_code, 1) << said << r.err;
    // The cause names the address width, and no write line comes before it:
    // nothing was written.
    EXPECT_EQ(WriteFailureCause(said), "EEPROM's 8-bit addresses cannot reach all of its words") << said;
    EXPECT_EQ(said.find("Error writing buffer"), std::string::npos) << said;
    EXPECT_EQ(said.find("could not be restored"), std::string::npos) << said;
    EXPECT_EQ(said.find("Updated"), std::string::npos) << said;
    EXPECT_EQ(bench.ControllerStats(kDefaultI350).value("nvm_words_written", uint64_t{0}), 0u);
    EXPECT_TRUE(bench.CommittedAfterPowerCycle(kDefaultI350, kGeometryWords) == before)
        << "a word of the EEPROM changed";
  }
}

}  // namespace
}  // namespace e2e
