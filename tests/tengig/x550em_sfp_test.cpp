// The X550EM SFP+ ports' link set-up through the operations the open
// installs: the X550EM_x board's CS4227 retimer equalised for the module
// (linear for a direct-attach cable) and the IXFI link, the X550EM_a's SFI
// link; an empty cage sets nothing up.
#include <gtest/gtest.h>

#include "tests/tengig/x550em_port.h"

namespace tengigtest {
namespace {

class X550EmSfp : public X550EmPortTest {
 protected:
  uint16_t Retimer(uint16_t reg) { return Ctl().retimer()->Register(reg); }
};

struct RetimerCase {
  const char *name;
  const char *module;
  uint32_t port;
  uint32_t speed;
  uint16_t host_speed;  // 0x1AAD
  uint16_t edc;         // 0x1AB0: 5 linear, 9 other
  uint32_t ixfi;
};
void PrintTo(const RetimerCase &c, std::ostream *os) { *os << c.name; }

class X550EmRetimer : public X550EmSfp, public ::testing::WithParamInterface<RetimerCase> {};

TEST_P(X550EmRetimer, EqualisesTheRetimerThenSetsIxfi) {
  const RetimerCase &c = GetParam();
  ixgbe_hw *hw = OpenPort(0x15AC, 0x30005, c.port, {{"module", c.module}});
  ASSERT_NE(hw, nullptr);
  ASSERT_EQ(hw->mac.ops.setup_mac_link, ixgbe_setup_mac_link_sfp_x550em);
  ASSERT_EQ(hw->mac.ops.setup_mac_link(hw, c.speed, false), 0);
  const uint16_t slice = c.port ? 0x1000 : 0;
  EXPECT_EQ(Retimer(0x12AD + slice), 0u);
  EXPECT_EQ(Retimer(0x12B0 + slice), 9u);
  EXPECT_EQ(Retimer(0x1AAD + slice), c.host_speed);
  EXPECT_EQ(Retimer(0x1AB0 + slice), c.edc);
  EXPECT_EQ(Retimer(0x1AB0 + (slice ^ 0x1000)), 0u) << "the other port's registers untouched";
  EXPECT_EQ(Sb(kSbLinkCtrl1) & 0x700u, c.ixfi);
  EXPECT_EQ(Restarts(), 1u);
  ExpectNothingHeld();
}

INSTANTIATE_TEST_SUITE_P(Modules, X550EmRetimer,
                         ::testing::Values(RetimerCase{"ShortReach", "sfp-sr", 0, kSpeed10G, 0, 9, 0x400},
                                           RetimerCase{"DirectAttach", "sfp-da", 0, kSpeed10G, 0, 5, 0x400},
                                           RetimerCase{"OneGigOnPort1", "sfp-1g-sx", 1, kSpeed1G, 0x8000, 9, 0x200}),
                         [](const ::testing::TestParamInfo<RetimerCase> &info) {
                           return std::string(info.param.name);
                         });

// With the internal PHY in charge only the line side's equalisation is set,
// after a KR set-up at the speed.
TEST_F(X550EmSfp, InternalPhyModeSetsKrAndTheLineSide) {
  ixgbe_hw *hw = OpenPort(0x15AC, 0x30005, 0, {{"module", "sfp-da"}});
  ASSERT_NE(hw, nullptr);
  hw->phy.nw_mng_if_sel |= 1u << 24;
  ASSERT_EQ(hw->mac.ops.setup_mac_link(hw, kSpeed10G, false), 0);
  EXPECT_EQ(Retimer(0x12B0), 5u);
  EXPECT_EQ(Retimer(0x1AB0), 0u);
  EXPECT_EQ(Sb(kSbLinkCtrl1), (1u << 29) | (1u << 18));
}

TEST_F(X550EmSfp, EmptyCageSetsNothingUp) {
  ixgbe_hw *hw = OpenPort(0x15AC, 0x30005, 0, {{"module", "none"}});
  ASSERT_NE(hw, nullptr);
  ASSERT_EQ(hw->mac.ops.setup_mac_link(hw, kSpeed10G, false), 0);
  EXPECT_EQ(Retimer(0x12B0), 0u);
  EXPECT_EQ(Extra("sideband_writes"), 0u);
  // The module set-up does report the empty cage.
  EXPECT_EQ(hw->mac.ops.setup_sfp(hw), -20);
}

TEST_F(X550EmSfp, ModuleSetUpChoosesTheLinkOperations) {
  ixgbe_hw *hw = OpenPort(0x15AC, 0x30005, 0, {{"module", "sfp-da"}});
  ASSERT_NE(hw, nullptr);
  hw->mac.ops.setup_mac_link = nullptr;
  ASSERT_EQ(hw->mac.ops.setup_sfp(hw), 0);
  EXPECT_EQ(hw->mac.ops.setup_mac_link, ixgbe_setup_mac_link_sfp_x550em);
  EXPECT_EQ(hw->phy.ops.reset, nullptr);
}

struct SfiCase {
  const char *name;
  const char *module;
  uint32_t speed;
  uint32_t flx;  // 0x5054 after the set-up (from 0)
};
void PrintTo(const SfiCase &c, std::ostream *os) { *os << c.name; }

class X550EmSfi : public X550EmSfp, public ::testing::WithParamInterface<SfiCase> {};

TEST_P(X550EmSfi, SetsEqualisationAndSpeedInTheInternalPhy) {
  const SfiCase &c = GetParam();
  ixgbe_hw *hw = OpenPort(0x15C4, 0x30006, 0, {{"module", c.module}});
  ASSERT_NE(hw, nullptr);
  ASSERT_EQ(hw->mac.ops.setup_mac_link, ixgbe_setup_mac_link_sfp_x550a);
  ASSERT_EQ(hw->mac.ops.setup_mac_link(hw, c.speed, false), 0);
  EXPECT_EQ(Sb(kSbFlx), c.flx);
  EXPECT_EQ(Restarts(), 2u) << "link control 1 and 0x5054";
  EXPECT_EQ(Commands("0x0B") > 0, true) << "through the firmware's sideband";
}

INSTANTIATE_TEST_SUITE_P(Modules, X550EmSfi,
                         ::testing::Values(SfiCase{"ShortReach", "sfp-sr", kSpeed10G, 0x30100000},
                                           SfiCase{"DirectAttach", "sfp-da", kSpeed10G, 0x30000000},
                                           SfiCase{"OneGig", "sfp-1g-sx", kSpeed1G, 0x20100000}),
                         [](const ::testing::TestParamInfo<SfiCase> &info) { return std::string(info.param.name); });

// Speeds the serial links do not carry, and IXFI where there is none.
TEST_F(X550EmSfp, UnservedSpeedsAreRefused) {
  ixgbe_hw *hw = OpenPort(0x15C4, 0x30006);
  ASSERT_NE(hw, nullptr);
  EXPECT_EQ(ixgbe_setup_sfi_x550a(hw, 0x400), -8);
  EXPECT_EQ(ixgbe_setup_ixfi_x550em(hw, kSpeed10G), -8) << "IXFI is the X550EM_x's";
  hw = OpenPort(0x15AC, 0x30005);
  ASSERT_NE(hw, nullptr);
  EXPECT_EQ(ixgbe_setup_ixfi_x550em(hw, 0x400), -8);
  EXPECT_EQ(Extra("sideband_writes"), 0u);
}

// The 0x15CE port's PHY, at the address its selection word names and
// reached under the PHY token, takes the module's equalisation in the
// port's register slice, after a KR set-up at the speed.
TEST_F(X550EmSfp, X550EmAPhySliceTakesTheEqualisation) {
  for (uint32_t port : {0u, 1u}) {
    SCOPED_TRACE(port);
    ixgbe_hw *hw = OpenPort(0x15CE, 0x30006, port, {{"module", "sfp-da"}});
    ASSERT_NE(hw, nullptr);
    ASSERT_EQ(hw->phy.addr, 31u);
    const uint32_t mine = 0x12B0 + (port << 12), other = 0x12B0 + ((port ^ 1) << 12);
    ASSERT_EQ(hw->phy.ops.write_reg(hw, mine, 0, 0xFFFF), 0);
    ASSERT_EQ(hw->mac.ops.setup_mac_link(hw, kSpeed10G, false), 0);
    uint16_t value = 0;
    ASSERT_EQ(hw->phy.ops.read_reg(hw, mine, 0, &value), 0);
    EXPECT_EQ(value, 0xFFF7u) << "bits 3:2 cleared, linear mode 5";
    ASSERT_EQ(hw->phy.ops.read_reg(hw, other, 0, &value), 0);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(Sb(kSbLinkCtrl1), (1u << 29) | (1u << 18));
    EXPECT_GT(Commands("0x0A"), 0u) << "the PHY token";
    ExpectNothingHeld();
    // An address of 0 in the selection word is no PHY.
    hw->phy.addr = 0;
    EXPECT_EQ(hw->mac.ops.setup_mac_link(hw, kSpeed10G, false), -17);
  }
}

}  // namespace
}  // namespace tengigtest
