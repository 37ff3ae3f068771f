// An X710 whose flash is blank (no valid shadow-RAM bank, no firmware keeping
// one): a VPD write either reaches the flash with a valid bank and checksum or
// fails with exit code 1; it never reports a change that a power cycle loses.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/bench.h"

namespace e2e {
namespace {

TEST(X710BlankNvm, AWriteNeverClaimsWhatAPowerCycleLoses) {
  testsupport::ControllerSpec spec;
  spec.model = "x710";
  spec.device = 0x1572;
  spec.subsystem = 0x0001;
  spec.revision = 0x02;
  spec.ports = 2;
  spec.mac = "001B21AB0010";
  spec.extra = {{"nvm_blank", true}};
  testsupport::TestBench bench(testsupport::Machine({testsupport::ControllerFunctions(spec)}));
  const testsupport::ProcessResult w = bench.Run({"/NIC=1", "/PN=BLANK-PN", "/PCB=A01", "/SN=BLANK"});
  const nlohmann::json stats = bench.Stats();
  EXPECT_EQ(stats.at("leaks"), nlohmann::json::array());
  EXPECT_LT(stats["virtual_microseconds"].get<uint64_t>(), 600ull * 1000 * 1000);
  bench.PowerCycle();
  const testsupport::ProcessResult show = bench.Sim("show");
  if (w.exit_code == 0) {
    EXPECT_NE(show.out.find("committed checksum valid"), std::string::npos) << show.out;
    EXPECT_EQ(show.out.find("blank"), std::string::npos) << show.out;
  } else {
    EXPECT_EQ(w.exit_code, 1) << w.out;
    // A blank NVM holds no MAC addresses, so the write stops before touching
    // it; a write that went on would fail on its checksum update instead.
    EXPECT_TRUE(w.out.find("Error: MAC address of LAN1 not found in NVM of NIC1.\n") != std::string::npos ||
                w.out.find("Write VPD structure Failed. -Error : ") != std::string::npos)
        << w.out;
    EXPECT_EQ(w.out.find("Updated"), std::string::npos) << w.out;
  }
}

}  // namespace
}  // namespace e2e
