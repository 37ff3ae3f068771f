// The PHY resets of the 1-gigabit ports against the simulated PHYs.
#include "adapters/module0/e1000_phy_regs.h"
#include "tests/onegig/port_harness.h"

namespace onegigtest {
namespace {

using OneGigPhyReset = OneGigPortTest;

// The SGMII PHY's reset: register 27 takes the SGMII mode with the reset
// bit, the change is committed, and an M88E1512 runs its start-up (its last
// writes land on pages 0xFF, 0xFB and 0x12, and page 0 is selected again);
// an M88E1543 behind MDIO has no start-up at this reset.
TEST_F(OneGigPhyReset, AnSgmiiPhyResetSetsItsModeAndStartsTheM88E1512) {
  constexpr uint32_t kPage = 22, kSgmiiMode = 27;
  const struct {
    json extra;
    bool startup;
    // clang-format off
  } rows[] = {
      {{{"link_mode", "sgmii"}, {"sgmii_phy", "m88e1512"}, {"sgmii_phy_address", 3}, {"module", "1000base-t"}}, true},
      {{{"link_mode", "sgmii"}, {"sgmii_mdio", true}, {"sgmii_phy", "m88e1543"}, {"sgmii_phy_address", 5}}, false},
  };
  // clang-format on
  for (const auto &row : rows) {
    SCOPED_TRACE(row.extra.dump());
    e1000_hw *hw = OpenPort("i350", row.extra);
    ASSERT_NE(hw, nullptr);
    ASSERT_EQ(_NalI8254xInitPhyParams(handle_), 0u);
    ASSERT_EQ(NalWritePhyRegister16Ex(handle_, 0x12, 20, 0x0000), 0u);
    ASSERT_EQ(hw->phy.ops.reset(hw), E1000_SUCCESS);
    uint16_t value = 0;
    ASSERT_EQ(NalReadPhyRegister16(handle_, kSgmiiMode, &value), 0u);
    EXPECT_EQ(value, 0x8084);
    ASSERT_EQ(NalReadPhyRegister16(handle_, kPage, &value), 0u);
    EXPECT_EQ(value, 0) << "page 0 is selected again";
    const struct {
      uint32_t page, reg;
      uint16_t value;
    } writes[] = {{0xFF, 16, 0x2159}, {0xFF, 17, 0xCC0C}, {0xFB, 7, 0x000D}, {0x12, 20, 0x8001}};
    for (const auto &w : writes) {
      ASSERT_EQ(NalReadPhyRegister16Ex(handle_, w.page, w.reg, &value), 0u);
      if (row.startup) EXPECT_EQ(value, w.value) << w.page << "/" << w.reg;
    }
    ASSERT_EQ(NalReadPhyRegister16Ex(handle_, 0x12, 20, &value), 0u);
    if (!row.startup) EXPECT_EQ(value, 0x0000);
    Stop();
  }
}

}  // namespace
}  // namespace onegigtest
