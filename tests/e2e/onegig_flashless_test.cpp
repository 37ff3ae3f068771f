// An I210 without flash keeps only iNVM records, which are programmed once: a
// write or clear cannot be stored, so it fails at its first word and says
// why; a dump reads the VPD area through the iNVM word map, which has none of
// its words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/family.h"
#include "tests/support/bench.h"
#include "tests/support/vpd_decode.h"

namespace e2e {
namespace {

TEST(FlashLessI210, AWriteFailsSayingTheNvmIsOneTimeProgrammableAndADumpShowsTheUnmappedArea) {
  testsupport::ControllerLayout layout;
  layout.model = "i210";
  layout.device = 0x1533;
  layout.subsystem = 0x0001;
  layout.revision = 0x01;
  layout.mac = "A0369F100200";
  layout.extra = {{"flashless", true}};
  testsupport::TestBench bench(testsupport::Machine({testsupport::ControllerFunctions(layout)}));
  const std::string location = testsupport::Location(1);

  for (const std::vector<std::string> &args : {std::vector<std::string>{"/NIC=1", "/PN=PN-1", "/PCB=A01", "/SN=S1"},
                                               std::vector<std::string>{"/NIC=1", "/C"}}) {
    const testsupport::ProcessResult w = bench.Run(args);
    EXPECT_EQ(w.exit_code, 1) << w.out << w.err;
    const std::string said = AfterList(w.out);
    EXPECT_NE(said.find("Write VPD structure Failed. -Error : NVM is one-time programmable (iNVM): its words cannot "
                        "be written\n"),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("Updated"), std::string::npos) << said;
    EXPECT_EQ(said.find("Cleared"), std::string::npos) << said;
    EXPECT_EQ(bench.ControllerStats(location).value("nvm_words_written", uint64_t{0}), 0u);
  }

  const testsupport::ProcessResult d = bench.Run({"/NIC=1", "/D"});
  EXPECT_EQ(d.exit_code, 0) << d.out << d.err;
  EXPECT_EQ(bench.ReadWorkFile("VPDInfo.txt"), testsupport::kEmptyVpdInfo);
  EXPECT_EQ(bench.ReadWorkFile("VPDbin.bin"), std::string(195, '\xFF'));
}

}  // namespace
}  // namespace e2e
