// The X550EM_x copper port (0x15AD) with its external 10GBASE-T PHY, through
// the operations the open installs: the PHY's latched link state behind the
// MAC's link check, the IXFI link the PHY's speed needs, the PHY's alarms
// (link change, over-temperature, device fault), its start after a reset and
// the low-power link.
#include <gtest/gtest.h>

#include "tests/tengig/x550em_port.h"

namespace tengigtest {
namespace {

constexpr uint32_t kCopperAutoneg = 7, kCopperVendor = 30;
constexpr uint32_t kIxfiLinkupCtrl = 0x4B00, kTxffe4 = 0x4634, kTxffe5 = 0x4638, kTxCoeff = 0x5520;

class X550EmCopper : public X550EmPortTest {
 protected:
  ixgbe_hw *OpenCopper(uint32_t port = 0, json faults = json::array()) {
    ixgbe_hw *hw = OpenPort(0x15AD, 0x30005, port, json::object(), std::move(faults));
    if (hw) EXPECT_EQ(hw->phy.type, 7u);
    return hw;
  }
  sim::tengig::CopperPhy &Phy() { return *Port().copper_phy(); }
  // The IXFI block as a set-up leaves it, starting from all ones.
  void FillIxfi() {
    for (uint32_t reg : {kSbLinkCtrl1, kIxfiLinkupCtrl, kTxffe4, kTxffe5, kTxCoeff})
      SetSb(reg, 0xFFFFFFFF & ~(1u << 31));
  }
  void ExpectIxfi(uint32_t speed_field) {
    EXPECT_EQ(Sb(kSbLinkCtrl1), (0x7FFFFFFFu & 0xDFFFF8FF) | speed_field);
    EXPECT_EQ(Sb(kTxffe4), 0x7FFFFFFFu & ~0x18040u);
    EXPECT_EQ(Sb(kTxffe5), 0x7FFFFFFFu & ~0x18040u);
    EXPECT_EQ(Sb(kTxCoeff), 0xFFFFFFFFu);
    EXPECT_EQ(Restarts(), 1u);
  }
};

TEST_F(X550EmCopper, LinkCheckNeedsTheMacAndThePhy) {
  ixgbe_hw *hw = OpenCopper();
  ASSERT_NE(hw, nullptr);
  ASSERT_EQ(hw->mac.ops.check_link, ixgbe_check_link_t_X550em);
  uint32_t speed = 0;
  bool up = false;
  ASSERT_EQ(hw->mac.ops.check_link(hw, &speed, &up, false), 0);
  EXPECT_TRUE(up);
  EXPECT_EQ(speed, kSpeed10G);
  // A drop that is over by now still reads low once: the second read counts.
  Phy().SetLink(false, true);
  Phy().SetLink(true, true);
  bool phy_up = false;
  ASSERT_EQ(ixgbe_ext_phy_t_x550em_get_link(hw, &phy_up), 0);
  EXPECT_TRUE(phy_up);
  Phy().SetLink(false, true);
  ASSERT_EQ(hw->mac.ops.check_link(hw, &speed, &up, false), 0);
  EXPECT_FALSE(up) << "the MAC sees a link, the PHY does not";
  Phy().SetLink(true, true);
  Port().WriteRegister(0x42A4, 0);
  ASSERT_EQ(hw->mac.ops.check_link(hw, &speed, &up, false), 0);
  EXPECT_FALSE(up);
}

struct SpeedCase {
  const char *name;
  uint32_t requested;
  uint32_t ixfi_field;
};
void PrintTo(const SpeedCase &c, std::ostream *os) { *os << c.name; }

class X550EmCopperSpeed : public X550EmCopper, public ::testing::WithParamInterface<SpeedCase> {};

// The MAC side follows the PHY's speed over IXFI: 10 Gb/s when it is asked
// for, else 1 Gb/s; then the PHY advertises what was asked.
TEST_P(X550EmCopperSpeed, MacLinkSetUpSetsIxfiThenThePhy) {
  ixgbe_hw *hw = OpenCopper(1);
  ASSERT_NE(hw, nullptr);
  ASSERT_EQ(hw->mac.ops.setup_link, ixgbe_setup_mac_link_t_X550em);
  FillIxfi();
  ASSERT_EQ(hw->mac.ops.setup_link(hw, GetParam().requested, false), 0);
  ExpectIxfi(GetParam().ixfi_field);
  EXPECT_EQ(Sb(kIxfiLinkupCtrl), 0x7FFFFFFFu);
  EXPECT_EQ(hw->phy.autoneg_advertised, GetParam().requested);
  EXPECT_EQ(Ctl().sideband()->Get(0, kSbLinkCtrl1), 0u) << "port 0's copy untouched";
  ExpectNothingHeld();
}

INSTANTIATE_TEST_SUITE_P(Speeds, X550EmCopperSpeed,
                         ::testing::Values(SpeedCase{"TenGig", kSpeed10G, 0x400},
                                           SpeedCase{"TenAndOneGig", kSpeed10G | kSpeed1G, 0x400},
                                           SpeedCase{"OneGig", kSpeed1G, 0x200}),
                         [](const ::testing::TestParamInfo<SpeedCase> &info) { return std::string(info.param.name); });

TEST_F(X550EmCopper, InternalPhyModeSkipsIxfi) {
  ixgbe_hw *hw = OpenCopper();
  ASSERT_NE(hw, nullptr);
  hw->phy.nw_mng_if_sel |= 1u << 24;
  ASSERT_EQ(hw->mac.ops.setup_link(hw, kSpeed10G, false), 0);
  EXPECT_EQ(Sb(kSbLinkCtrl1), 0u);
  EXPECT_EQ(Extra("sideband_writes"), 0u);
  EXPECT_EQ(hw->phy.autoneg_advertised, kSpeed10G);
  // The internal link then is a KR link at 10 and 1 Gb/s.
  ASSERT_EQ(hw->phy.ops.setup_internal_link(hw), 0);
  EXPECT_EQ(Sb(kSbLinkCtrl1), (1u << 29) | (1u << 18) | (1u << 16));
}

// The internal link follows the speed the PHY linked at.
TEST_F(X550EmCopper, InternalLinkFollowsThePhysSpeed) {
  ixgbe_hw *hw = OpenCopper();
  ASSERT_NE(hw, nullptr);
  FillIxfi();
  Phy().SetLink(true, false);
  ASSERT_EQ(hw->phy.ops.setup_internal_link(hw), 0);
  ExpectIxfi(0x200);
  // Without a link there is nothing to follow.
  Phy().SetLink(false, true);
  SetSb(kSbLinkCtrl1, 0x1234);
  ASSERT_EQ(hw->phy.ops.setup_internal_link(hw), 0);
  EXPECT_EQ(Sb(kSbLinkCtrl1), 0x1234u);
}

TEST_F(X550EmCopper, LinkChangeAlarmRedoesTheInternalLink) {
  ixgbe_hw *hw = OpenCopper();
  ASSERT_NE(hw, nullptr);
  ASSERT_EQ(hw->phy.ops.handle_lasi, ixgbe_handle_lasi_ext_t_x550em);
  bool lsc = true;
  ASSERT_EQ(ixgbe_get_lasi_ext_t_x550em(hw, &lsc), 0);
  EXPECT_FALSE(lsc) << "nothing pending after the open";
  Phy().SetLink(false, true);
  Phy().SetLink(true, false);
  ASSERT_EQ(hw->phy.ops.handle_lasi(hw), 0);
  EXPECT_EQ(Sb(kSbLinkCtrl1) & 0x700u, 0x200u) << "IXFI at the new speed";
  // The read cleared the alarm: a second look finds nothing.
  const uint64_t writes = Extra("sideband_writes");
  ASSERT_EQ(hw->phy.ops.handle_lasi(hw), 0);
  EXPECT_EQ(Extra("sideband_writes"), writes);
}

TEST_F(X550EmCopper, EnablingAlarmsUnmasksLinkTemperatureAndFault) {
  ixgbe_hw *hw = OpenCopper();
  ASSERT_NE(hw, nullptr);
  ASSERT_EQ(ixgbe_enable_lasi_ext_t_x550em(hw), 0);
  EXPECT_EQ(Phy().Peek(kCopperAutoneg, 0xD401), 0x1u);
  EXPECT_EQ(Phy().Peek(kCopperVendor, 0xD400), 0x4010u);
  EXPECT_EQ(Phy().Peek(kCopperVendor, 0xFF01), 0x1004u);
  EXPECT_EQ(Phy().Peek(kCopperVendor, 0xFF00), 0x1u);
}

struct AlarmCase {
  const char *name;
  const char *fault;
};
void PrintTo(const AlarmCase &c, std::ostream *os) { *os << c.name; }

class X550EmCopperAlarm : public X550EmCopper, public ::testing::WithParamInterface<AlarmCase> {};

// A PHY too hot, or one that stopped itself for it, is reported as an
// over-temperature and its alarms are not enabled.
TEST_P(X550EmCopperAlarm, OverTemperatureIsReported) {
  ixgbe_hw *hw = OpenCopper();
  ASSERT_NE(hw, nullptr);
  AddFault({{"kind", GetParam().fault}});
  bool lsc = true;
  EXPECT_EQ(ixgbe_get_lasi_ext_t_x550em(hw, &lsc), -26);
  EXPECT_FALSE(lsc);
  EXPECT_EQ(ixgbe_enable_lasi_ext_t_x550em(hw), -26);
  EXPECT_EQ(Phy().Peek(kCopperVendor, 0xFF00), 0u);
  EXPECT_EQ(hw->phy.ops.handle_lasi(hw), -26);
  ExpectNothingHeld();
}

INSTANTIATE_TEST_SUITE_P(Alarms, X550EmCopperAlarm,
                         ::testing::Values(AlarmCase{"HighTemperature", "phy-overtemp"},
                                           AlarmCase{"DeviceFault", "phy-device-fault"}),
                         [](const ::testing::TestParamInfo<AlarmCase> &info) { return std::string(info.param.name); });

// Out of power-on the PHY holds its start until software lets it go; a PHY
// still resetting is left alone.
TEST_F(X550EmCopper, ExternalPhyStartClearsThePowerUpStall) {
  ixgbe_hw *hw = OpenCopper(0, json::array({{{"kind", "phy-reset-stuck"}}}));
  ASSERT_NE(hw, nullptr);
  ASSERT_EQ(Phy().Peek(kCopperVendor, 0xC479), 0x8000u);
  ASSERT_EQ(ixgbe_init_ext_t_x550em(hw), 0);
  EXPECT_EQ(Phy().Peek(kCopperVendor, 0xC479), 0u);
  ASSERT_EQ(hw->phy.ops.write_reg(hw, 0, 4, 0x8000), 0);
  ASSERT_EQ(hw->phy.ops.write_reg(hw, 0xC479, kCopperVendor, 0x8001), 0);
  ASSERT_EQ(ixgbe_init_ext_t_x550em(hw), 0);
  EXPECT_EQ(Phy().Peek(kCopperVendor, 0xC479), 0x8001u);
}

// The low-power link: the speed both ends can keep with the least power, or
// the PHY down when the NVM, the management firmware or the link do not ask
// for one.
struct LpluCase {
  const char *name;
  bool link;
  uint16_t word38;
  bool management;
  uint16_t partner;  // device 7 0xE820
  uint32_t port;
  bool ten_gig_now;
  uint32_t setup_speed;  // 0: no link set-up
};
void PrintTo(const LpluCase &c, std::ostream *os) { *os << c.name; }

// clang-format off
constexpr LpluCase kLpluCases[] = {
    {"PartnerOffersOneGig", true, 0x8, true, 0x8000, 0, true, kSpeed1G},
    {"AlreadyAtOneGig", true, 0x8, true, 0x8000, 0, false, 0},
    {"TenGigAllowed", true, 0x8, true, 0, 0, false, kSpeed10G},
    {"AlreadyAtTenGig", true, 0x8, true, 0, 0, true, 0},
    {"TenGigRefusedForPort0", true, 0x48, true, 0, 0, true, 0},
    {"TenGigRefusedForPort1", true, 0x108, true, 0, 1, false, 0},
    {"NoLink", false, 0x8, true, 0x8000, 0, true, 0},
    {"NvmSaysNo", true, 0x0, true, 0x8000, 0, true, 0},
    {"NoManagementFirmware", true, 0x8, false, 0x8000, 0, true, 0},
};
// clang-format on

class X550EmLplu : public X550EmCopper, public ::testing::WithParamInterface<LpluCase> {};

TEST_P(X550EmLplu, ChoosesTheLowPowerSpeed) {
  const LpluCase &c = GetParam();
  ixgbe_hw *hw = OpenCopper(c.port);
  ASSERT_NE(hw, nullptr);
  ASSERT_EQ(hw->phy.ops.enter_lplu, ixgbe_enter_lplu_t_x550em);
  ASSERT_EQ(NalWriteEeprom16(handle_, 0x38, c.word38), 0u);
  Ctl().set_fwsm(0x8000u | (c.management ? 0x4u : 0));
  ASSERT_EQ(hw->phy.ops.write_reg(hw, 0xE820, kCopperAutoneg, c.partner), 0);
  Phy().SetLink(c.link, c.ten_gig_now);
  hw->phy.autoneg_advertised = kSpeed10G | kSpeed1G;
  FillIxfi();
  ASSERT_EQ(hw->phy.ops.enter_lplu(hw), 0);
  EXPECT_EQ(hw->eeprom.ctrl_word_3, c.word38);
  EXPECT_EQ(hw->phy.autoneg_advertised, kSpeed10G | kSpeed1G) << "advertised speeds kept";
  if (c.setup_speed)
    EXPECT_EQ(Sb(kSbLinkCtrl1) & 0x700u, c.setup_speed == kSpeed1G ? 0x200u : 0x400u);
  else
    EXPECT_EQ(Restarts(), 0u) << "no link set-up";
}

INSTANTIATE_TEST_SUITE_P(Cases, X550EmLplu, ::testing::ValuesIn(kLpluCases),
                         [](const ::testing::TestParamInfo<LpluCase> &info) { return std::string(info.param.name); });

// A board whose firmware owns the low-power link gets no such operation, and
// a call made anyway changes nothing.
TEST_F(X550EmCopper, FirmwareOwnedLowPowerLink) {
  ixgbe_hw *hw = OpenCopper();
  ASSERT_NE(hw, nullptr);
  Port().WriteRegister(0x11158, 0x40);
  Ctl().set_fwsm(0x8004);
  hw->phy.ops.enter_lplu = nullptr;
  ASSERT_EQ(hw->phy.ops.init(hw), 0);
  EXPECT_EQ(hw->phy.ops.enter_lplu, nullptr);
  FillIxfi();
  EXPECT_EQ(ixgbe_enter_lplu_t_x550em(hw), 0);
  EXPECT_EQ(Restarts(), 0u);
}

}  // namespace
}  // namespace tengigtest
