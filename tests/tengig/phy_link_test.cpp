// The copper PHY operations against the 82599 copper port's TNX PHY model:
// the open installs the TNX link operations, the advertisement follows the
// requested speeds, the link check reads the PHY's status, the PHY reset
// waits for the reset bit (and gives up on one that stays), the firmware
// version, power and over-temperature answers; and the generic advertise
// and restart.
#include <gtest/gtest.h>

#include "adapters/module3/ixgbe_api.h"
#include "sim/models/tengig/tengig_controller.h"
#include "tests/tengig/harness.h"

namespace tengigtest {
namespace {

// Boots a simulated controller with a copper port, opens port 0 and drives the shared code's
// hardware structure directly, through its operation pointers or the generic functions. Results
// are checked from two sides: registers read back through the driver's own read operation, and the
// PHY model's counters of resets and autonegotiation restarts. Faults handed to OpenCopper are
// already active during the open, while AddFault acts only from the moment it is called. Each test
// boots its own model, so register writes do not carry over.
constexpr Kind kCopper = {"Copper", "82599", 0x151C, 0x30002, 0x20000000u, 0x248};
constexpr uint32_t kPhyLink10G = 0x80, kPhyLink1G = 0x20, kPhyLink100M = 0x8;

class PhyLink : public TengigTest {
 protected:
  // Returns nullptr when the open fails, so callers assert on the result before using it. The
  // check in here is an EXPECT because gtest's ASSERT macros work only in functions that return
  // void.
  ixgbe_hw *OpenCopper(const char *partner = "10g,1g", json faults = json::array()) {
    ControllerLayout layout = TengigLayout(kCopper);
    layout.extra = {{"nvm_size_code", 6}, {"link_partner", partner}};
    layout.faults = std::move(faults);
    Boot(layout);
    NAL_ADAPTER_HANDLE h = Open(0);
    EXPECT_NE(h, 0u);
    return h ? const_cast<ixgbe_hw *>(_NalIxgbeGetHw(h)) : nullptr;
  }
  sim::tengig::Controller &Ctl() { return *static_cast<sim::tengig::Controller *>(Model()); }
  // Takes the device before the register, the reverse of read_reg and write_reg, which take the
  // register first.
  uint16_t PhyReg(ixgbe_hw *hw, uint32_t device, uint32_t reg) {
    uint16_t value = 0;
    EXPECT_EQ(hw->phy.ops.read_reg(hw, reg, device, &value), 0);
    return value;
  }
};

TEST_F(PhyLink, TheOpenInstallsTheTnxOperations) {
  ixgbe_hw *hw = OpenCopper();
  ASSERT_NE(hw, nullptr);
  EXPECT_EQ(hw->phy.type, ixgbe_phy_tn);
  EXPECT_EQ(hw->mac.ops.flap_tx_laser, nullptr) << "no laser on copper";
  uint16_t version = 0;
  ASSERT_EQ(hw->phy.ops.get_firmware_version(hw, &version), 0);
  EXPECT_EQ(version, 0x0107);
  EXPECT_EQ(hw->mac.ops.get_supported_physical_layer(hw), 0x1u | 0x2u | 0x4u) << "10GBASE-T, 1000BASE-T, 100BASE-TX";
}

struct AdvertiseCase {
  const char *name;
  uint32_t speeds;
  const char *partner;
  bool link_up;
  // Checked even when no link is expected: with 10 Gb/s asked for and a 1 Gb/s partner the link is
  // down, yet the reported speed is still 0x80.
  uint32_t link_speed;
};
void PrintTo(const AdvertiseCase &c, std::ostream *os) { *os << c.name; }

// clang-format off
const AdvertiseCase kAdvertiseCases[] = {
    {"AllSpeedsLinkAt10G", kPhyLink10G | kPhyLink1G | kPhyLink100M, "10g,1g", true, kPhyLink10G},
    {"GigabitPartner", kPhyLink10G | kPhyLink1G, "1g", true, kPhyLink1G},
    {"NoCommonSpeed", kPhyLink10G, "1g", false, kPhyLink10G},
};
// clang-format on

class Advertise : public PhyLink, public ::testing::WithParamInterface<AdvertiseCase> {};

// The TNX set-up only adds advertisements; a fresh PHY advertises
// everything, so a reset first leaves just what is asked for.
TEST_P(Advertise, CopperLinkSetupAdvertisesAndRestarts) {
  const AdvertiseCase &c = GetParam();
  ixgbe_hw *hw = OpenCopper(c.partner);
  ASSERT_NE(hw, nullptr);
  // Clear the defaults the set-up would keep.
  for (uint32_t reg : {0x20u, 0x17u, 0x10u, 0xC400u}) ASSERT_EQ(hw->phy.ops.write_reg(hw, reg, 7, 0), 0);
  // Sampled after the clearing writes, so the difference counts only what setup_link causes:
  // exactly one restart.
  const uint64_t restarts = Ctl().function(0).copper_phy()->an_restarts();
  ASSERT_EQ(hw->mac.ops.setup_link(hw, c.speeds, false), 0);
  EXPECT_EQ(Ctl().function(0).copper_phy()->an_restarts(), restarts + 1);
  // Each speed has its own register and bit. For GigabitPartner the speeds are 0xA0, so 0x1000 and
  // 0x4000 must be set and 0x100 must stay clear.
  EXPECT_EQ(PhyReg(hw, 7, 0x20) & 0x1000, (c.speeds & kPhyLink10G) ? 0x1000 : 0);
  EXPECT_EQ(PhyReg(hw, 7, 0x17) & 0x4000, (c.speeds & kPhyLink1G) ? 0x4000 : 0);
  EXPECT_EQ(PhyReg(hw, 7, 0x10) & 0x100, (c.speeds & kPhyLink100M) ? 0x100 : 0);
  uint32_t speed = 0;
  bool up = false;
  ASSERT_EQ(hw->phy.ops.check_link(hw, &speed, &up), 0);
  EXPECT_EQ(up, c.link_up);
  EXPECT_EQ(speed, c.link_speed);
}

INSTANTIATE_TEST_SUITE_P(Cases, Advertise, ::testing::ValuesIn(kAdvertiseCases),
                         [](const ::testing::TestParamInfo<AdvertiseCase> &info) {
                           return std::string(info.param.name);
                         });

// The generic set-up takes its speeds from autoneg_advertised, not from an argument, and also
// clears the bits of speeds left out. The second round asks for the complement of the first, so
// each bit is seen to change both ways.
TEST_F(PhyLink, GenericSetupSetsAndClearsEachAdvertisement) {
  ixgbe_hw *hw = OpenCopper();
  ASSERT_NE(hw, nullptr);
  hw->phy.autoneg_advertised = kPhyLink1G;
  ASSERT_EQ(ixgbe_setup_phy_link_generic(hw), 0);
  EXPECT_EQ(PhyReg(hw, 7, 0x20) & 0x1000, 0);
  EXPECT_EQ(PhyReg(hw, 7, 0xC400) & 0x8C00, 0x8000) << "1 Gb/s only; no 5/2.5 Gb/s below the X550";
  EXPECT_EQ(PhyReg(hw, 7, 0x10) & 0x180, 0);
  hw->phy.autoneg_advertised = kPhyLink10G | kPhyLink100M;
  ASSERT_EQ(ixgbe_setup_phy_link_generic(hw), 0);
  EXPECT_EQ(PhyReg(hw, 7, 0x20) & 0x1000, 0x1000);
  EXPECT_EQ(PhyReg(hw, 7, 0xC400) & 0x8000, 0);
  EXPECT_EQ(PhyReg(hw, 7, 0x10) & 0x180, 0x100);
  // The firmware's veto keeps autonegotiation from restarting.
  Ctl().function(0).WriteRegister(0x42D0, 1);
  const uint64_t restarts = Ctl().function(0).copper_phy()->an_restarts();
  ASSERT_EQ(ixgbe_setup_phy_link_generic(hw), 0);
  EXPECT_EQ(Ctl().function(0).copper_phy()->an_restarts(), restarts);
}

TEST_F(PhyLink, AnMdioThatNeverCompletesIsReportedAndNothingIsWritten) {
  ixgbe_hw *hw = OpenCopper();
  ASSERT_NE(hw, nullptr);
  hw->phy.autoneg_advertised = kPhyLink10G;
  // Added after the open, which needs working MDIO transfers.
  AddFault({{"kind", "mdio-busy"}});
  EXPECT_EQ(ixgbe_setup_phy_link_generic(hw), -3);
  // The fault has to go first, or the read-back itself would fail. A 10 Gb/s-only set-up would
  // have cleared 0x8000, so finding it still set shows that no write got through.
  Model()->ClearFaults();
  EXPECT_EQ(PhyReg(hw, 7, 0xC400), 0x8000) << "left as it was";
}

TEST_F(PhyLink, ResetWaitsForTheResetBit) {
  ixgbe_hw *hw = OpenCopper();
  ASSERT_NE(hw, nullptr);
  // Clears the default advertisement, so that its return at the end can only come from the reset.
  ASSERT_EQ(hw->phy.ops.write_reg(hw, 0x20, 7, 0), 0);
  const uint64_t start = Now();
  ASSERT_EQ(ixgbe_reset_phy_generic(hw), 0);
  EXPECT_GE(Now() - start, sim::tengig::kPhyTnx.reset_us);
  EXPECT_LT(Now() - start, 3 * sim::tengig::kPhyTnx.reset_us);
  EXPECT_EQ(Ctl().function(0).copper_phy()->resets(), 1u);
  EXPECT_EQ(PhyReg(hw, 7, 0x20), 0x1000) << "defaults back";
}

// The lower bound of 3,000,000 us over thirty polls means 100 ms a poll; the upper bound leaves
// room for less than ten more.
TEST_F(PhyLink, ResetThatNeverCompletesGivesUpAfterThirtyPolls) {
  ixgbe_hw *hw = OpenCopper("10g,1g", json::array({{{"kind", "phy-reset-stuck"}}}));
  ASSERT_NE(hw, nullptr);
  const uint64_t start = Now();
  EXPECT_EQ(ixgbe_reset_phy_generic(hw), -15);
  EXPECT_GE(Now() - start, 3000000u);
  EXPECT_LT(Now() - start, 4000000u);
}

// Three steps on one PHY: overheating alone skips the reset but still answers 0, reset_if_overtemp
// lets it through, and the veto in register 0x42D0 stops it even with that flag set. As success is
// returned each time, only the model's reset counter tells the cases apart.
TEST_F(PhyLink, OverheatedOrVetoedPhyIsNotReset) {
  ixgbe_hw *hw = OpenCopper("10g,1g", json::array({{{"kind", "phy-overtemp"}}}));
  ASSERT_NE(hw, nullptr);
  EXPECT_EQ(ixgbe_tn_check_overtemp(hw), -26);
  EXPECT_EQ(ixgbe_reset_phy_generic(hw), 0);
  EXPECT_EQ(Ctl().function(0).copper_phy()->resets(), 0u);
  hw->phy.reset_if_overtemp = true;
  ASSERT_EQ(ixgbe_reset_phy_generic(hw), 0);
  EXPECT_EQ(Ctl().function(0).copper_phy()->resets(), 1u);
  Ctl().function(0).WriteRegister(0x42D0, 1);
  ASSERT_EQ(ixgbe_reset_phy_generic(hw), 0);
  EXPECT_EQ(Ctl().function(0).copper_phy()->resets(), 1u) << "vetoed";
}

// Power off sets bit 0x800 of register 0 in device 30, and power on must clear it again.
TEST_F(PhyLink, PowerDownSetsTheLowPowerBit) {
  ixgbe_hw *hw = OpenCopper();
  ASSERT_NE(hw, nullptr);
  ASSERT_EQ(ixgbe_set_copper_phy_power(hw, false), 0);
  EXPECT_EQ(PhyReg(hw, 30, 0) & 0x800, 0x800);
  ASSERT_EQ(ixgbe_set_copper_phy_power(hw, true), 0);
  EXPECT_EQ(PhyReg(hw, 30, 0) & 0x800, 0);
}

}  // namespace
}  // namespace tengigtest
