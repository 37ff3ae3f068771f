// An X710 whose flash is blank (no valid shadow-RAM bank, no firmware keeping
// one): a VPD write fails with exit code 1 and never reports a change that a
// power cycle loses.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/bench.h"

namespace e2e {
namespace {

TEST(X710BlankNvm, AWriteNeverClaimsWhatAPowerCycleLoses) {
  testsupport::ControllerLayout layout;
  layout.model = "x710";
  layout.device = 0x1572;
  layout.subsystem = 0x0001;
  layout.revision = 0x02;
  layout.ports = 2;
  layout.mac = "001B21AB0010";
  layout.extra = {{"nvm_blank", true}};
  testsupport::TestBench bench(testsupport::Machine({testsupport::ControllerFunctions(layout)}));
  const testsupport::ProcessResult w = bench.Run({"/NIC=1", "/PN=BLANK-PN", "/PCB=A01", "/SN=BLANK"});
  const nlohmann::json stats = bench.Stats();
  EXPECT_EQ(stats.at("leaks"), nlohmann::json::array());
  EXPECT_LT(stats["virtual_microseconds"].get<uint64_t>(), 600ull * 1000 * 1000);
  bench.PowerCycle();
  const testsupport::ProcessResult show = bench.Sim("show");
  // A blank NVM holds no MAC addresses, so the write stops before it touches
  // the flash, and the flash stays as blank as it was.
  EXPECT_EQ(w.exit_code, 1) << w.out;
  EXPECT_NE(w.out.find("Error: MAC address of LAN1 not found in NVM of NIC1.\n"), std::string::npos) << w.out;
  EXPECT_EQ(w.out.find("Updated"), std::string::npos) << w.out;
  EXPECT_EQ(show.out.find("committed checksum valid"), std::string::npos) << show.out;
}

}  // namespace
}  // namespace e2e
