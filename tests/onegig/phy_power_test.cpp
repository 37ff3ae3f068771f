// PHY power-down, low-power link-up, the link-record readers and the 82575's
// reset script of the 1-gigabit ports against the simulated PHYs and controller registers.
#include <cstring>

#include "adapters/module0/e1000_phy_regs.h"
#include "adapters/module0/e1000_regs.h"
#include "tests/onegig/port_harness.h"

namespace onegigtest {
namespace {

// By the hardware's bit numbers, not the product's names: PHY control bit 11
// powers the PHY down; PHY status bit 2 is the link; PHPM bit 0 is smart
// speed, bit 1 low-power link-up in D0, bit 2 in D3; the PHY's power
// management register 25 has D0 LPLU in bit 1 and D3 LPLU in bit 2, and its
// port configuration register 16 has smart speed in bit 7.
constexpr uint16_t kPhyPowerDown = 1u << 11;
constexpr uint16_t kPhyStatusLink = 1u << 2;
constexpr uint32_t kPhpmSpd = 1u << 0, kPhpmD0 = 1u << 1, kPhpmD3 = 1u << 2;
constexpr uint32_t kPhyPowerMgmt = 25, kPhyPortConfig = 16;
constexpr uint16_t kPmD0 = 1u << 1, kPmD3 = 1u << 2, kSmartSpeed = 1u << 7;

using OneGigPhyPower = OneGigPortTest;

// Powering down sets only the control's power-down bit and the PHY drops the
// link; powering up clears only that bit. The 82575-family power-down leaves
// the PHY up when manageability blocks its resets (MANC bit 18).
TEST_F(OneGigPhyPower, PowerDownAndUpFlipOnlyThePowerDownBit) {
  const struct {
    const char *model;
    bool blocked;
  } rows[] = {{"i350", false}, {"i210", false}, {"i350", true}};
  for (const auto &row : rows) {
    SCOPED_TRACE(std::string(row.model) + (row.blocked ? " blocked" : ""));
    json extra = {{"link_partner", "1g,100m,10m"}};
    if (row.blocked) extra["manageability"] = {{"manc", "0x40000"}};
    e1000_hw *hw = OpenPort(row.model, extra);
    ASSERT_NE(hw, nullptr);
    ASSERT_EQ(e1000_init_phy_params(hw), E1000_SUCCESS);
    hw->mac.autoneg = true;
    hw->phy.autoneg_advertised = E1000_ALL_SPEED_DUPLEX;
    ASSERT_EQ(e1000_setup_link(hw), E1000_SUCCESS);
    NalDelayMilliseconds(1000);
    (void)PhyRegister(PHY_STATUS);
    ASSERT_NE(PhyRegister(PHY_STATUS) & kPhyStatusLink, 0) << "the link is up before the power-down";
    const uint16_t before = PhyRegister(PHY_CONTROL);
    ASSERT_EQ(before & kPhyPowerDown, 0);

    if (row.blocked) {
      e1000_power_down_phy_copper_82575(hw);
      EXPECT_EQ(PhyRegister(PHY_CONTROL), before) << "a blocked PHY stays powered";
      Stop();
      continue;
    }
    e1000_power_down_phy_copper(hw);
    EXPECT_EQ(PhyRegister(PHY_CONTROL), before | kPhyPowerDown);
    (void)PhyRegister(PHY_STATUS);
    EXPECT_EQ(PhyRegister(PHY_STATUS) & kPhyStatusLink, 0) << "a powered-down PHY has no link";
    e1000_power_up_phy_copper(hw);
    EXPECT_EQ(PhyRegister(PHY_CONTROL) & ~kPhyPowerDown, before & ~kPhyPowerDown) << "the other bits stay";
    EXPECT_EQ(PhyRegister(PHY_CONTROL) & kPhyPowerDown, 0);
    Stop();
  }
}

// The 82580-style LPLU lives in the MAC's PHPM: entering a low-power state
// sets its bit and drops smart speed (D3 only when the advertisement allows a
// lower speed); leaving it clears the bit and sets smart speed as configured.
TEST_F(OneGigPhyPower, The82580LpluStatesAreKeptInPhpm) {
  const struct {
    bool d3, active;
    e1000_smart_speed smart;
    uint16_t advertised;
    uint32_t start, expected;
    // clang-format off
  } rows[] = {
      {false, true, e1000_smart_speed_default, E1000_ALL_SPEED_DUPLEX, kPhpmSpd, kPhpmD0},
      {false, false, e1000_smart_speed_on, E1000_ALL_SPEED_DUPLEX, kPhpmD0 | kPhpmD3, kPhpmD3 | kPhpmSpd},
      {false, false, e1000_smart_speed_off, E1000_ALL_SPEED_DUPLEX, kPhpmSpd | kPhpmD0, 0},
      {false, false, e1000_smart_speed_default, E1000_ALL_SPEED_DUPLEX, kPhpmSpd | kPhpmD0, kPhpmSpd},
      {true, true, e1000_smart_speed_default, E1000_ALL_SPEED_DUPLEX, kPhpmSpd, kPhpmD3},
      {true, true, e1000_smart_speed_default, E1000_ALL_NOT_GIG, kPhpmD0, kPhpmD0 | kPhpmD3},
      {true, true, e1000_smart_speed_default, E1000_ALL_10_SPEED, 0, kPhpmD3},
      {true, true, e1000_smart_speed_default, ADVERTISE_1000_FULL, kPhpmSpd, kPhpmSpd},
      {true, false, e1000_smart_speed_on, E1000_ALL_SPEED_DUPLEX, kPhpmD3 | kPhpmD0, kPhpmD0 | kPhpmSpd},
      {true, false, e1000_smart_speed_off, E1000_ALL_SPEED_DUPLEX, kPhpmD3 | kPhpmSpd, 0},
  };
  // clang-format on
  e1000_hw *hw = OpenPort("i350");
  ASSERT_NE(hw, nullptr);
  for (const auto &row : rows) {
    SCOPED_TRACE(std::string(row.d3 ? "D3" : "D0") + (row.active ? " on" : " off") + " start " +
                 std::to_string(row.start));
    ASSERT_EQ(NalWriteMacRegister32(handle_, E1000_PHPM, row.start), 0u);
    hw->phy.smart_speed = row.smart;
    hw->phy.autoneg_advertised = row.advertised;
    const int32_t ret =
        row.d3 ? e1000_set_d3_lplu_state_82580(hw, row.active) : e1000_set_d0_lplu_state_82580(hw, row.active);
    EXPECT_EQ(ret, E1000_SUCCESS);
    EXPECT_EQ(Register(E1000_PHPM) & (kPhpmSpd | kPhpmD0 | kPhpmD3), row.expected);
  }
}

// The PHY-register LPLU (82575's D0, the shared D3): the power-management
// register takes the state and the port configuration's smart speed follows.
TEST_F(OneGigPhyPower, ThePhyRegisterLpluStatesMoveSmartSpeed) {
  const struct {
    bool d3, active;
    e1000_smart_speed smart;
    uint16_t advertised;
    uint16_t pm, config, expected_pm, expected_config;
    // clang-format off
  } rows[] = {
      {false, true, e1000_smart_speed_default, E1000_ALL_SPEED_DUPLEX, 0, 0x60 | kSmartSpeed, kPmD0, 0x60},
      {false, false, e1000_smart_speed_on, E1000_ALL_SPEED_DUPLEX, kPmD0 | kPmD3, 0x60, kPmD3, 0x60 | kSmartSpeed},
      {false, false, e1000_smart_speed_off, E1000_ALL_SPEED_DUPLEX, kPmD0, 0x60 | kSmartSpeed, 0, 0x60},
      {false, false, e1000_smart_speed_default, E1000_ALL_SPEED_DUPLEX, kPmD0, kSmartSpeed, 0, kSmartSpeed},
      {true, true, e1000_smart_speed_default, E1000_ALL_SPEED_DUPLEX, kPmD0, 0x60 | kSmartSpeed, kPmD0 | kPmD3, 0x60},
      {true, true, e1000_smart_speed_default, ADVERTISE_1000_FULL, 0, kSmartSpeed, 0, kSmartSpeed},
      {true, false, e1000_smart_speed_on, E1000_ALL_SPEED_DUPLEX, kPmD0 | kPmD3, 0x60, kPmD0, 0x60 | kSmartSpeed},
      {true, false, e1000_smart_speed_default, E1000_ALL_SPEED_DUPLEX, kPmD3, kSmartSpeed, 0, kSmartSpeed},
  };
  // clang-format on
  e1000_hw *hw = OpenPort("i350");
  ASSERT_NE(hw, nullptr);
  ASSERT_EQ(e1000_init_phy_params(hw), E1000_SUCCESS);
  for (const auto &row : rows) {
    SCOPED_TRACE(std::string(row.d3 ? "D3" : "D0") + (row.active ? " on" : " off") + " pm " + std::to_string(row.pm));
    ASSERT_EQ(NalWritePhyRegister16(handle_, kPhyPowerMgmt, row.pm), 0u);
    ASSERT_EQ(NalWritePhyRegister16(handle_, kPhyPortConfig, row.config), 0u);
    hw->phy.smart_speed = row.smart;
    hw->phy.autoneg_advertised = row.advertised;
    const int32_t ret =
        row.d3 ? e1000_set_d3_lplu_state_generic(hw, row.active) : e1000_set_d0_lplu_state_82575(hw, row.active);
    EXPECT_EQ(ret, E1000_SUCCESS);
    EXPECT_EQ(PhyRegister(kPhyPowerMgmt), row.expected_pm);
    EXPECT_EQ(PhyRegister(kPhyPortConfig), row.expected_config);
  }
}

// The pause time set on the port reaches the transmit timer at the next link
// set-up, and the reader gives the timer's value; bad arguments are errors.
TEST_F(OneGigPhyPower, ThePauseTimeReachesTheTimerAndIsReadBack) {
  e1000_hw *hw = OpenPort("i350", {{"link_partner", "1g,pause"}});
  ASSERT_NE(hw, nullptr);
  ASSERT_EQ(e1000_init_phy_params(hw), E1000_SUCCESS);
  for (uint16_t value : {uint16_t{0x0680}, uint16_t{0xFFFF}, uint16_t{0x0001}}) {
    SCOPED_TRACE(value);
    ASSERT_EQ(_NalI8254xSetFlowControlPauseTime(handle_, value), 0u);
    ASSERT_EQ(e1000_setup_link(hw), E1000_SUCCESS);
    EXPECT_EQ(Register(E1000_FCTTV) & 0xFFFF, value);
    uint16_t read = 0;
    ASSERT_EQ(_NalI8254xGetFlowControlPauseTime(handle_, &read), 0u);
    EXPECT_EQ(read, value);
  }
  ASSERT_EQ(NalWriteMacRegister32(handle_, E1000_FCTTV, 0x1234), 0u);
  uint16_t read = 0;
  ASSERT_EQ(_NalI8254xGetFlowControlPauseTime(handle_, &read), 0u);
  EXPECT_EQ(read, 0x1234) << "the reader gives the timer, not the remembered value";
  EXPECT_NE(_NalI8254xGetFlowControlPauseTime(handle_, nullptr), 0u);
  EXPECT_EQ(_NalI8254xGetFlowControlPauseTime(0, &read), NAL_INVALID_ADAPTER_HANDLE);
  EXPECT_EQ(_NalI8254xSetFlowControlPauseTime(0, 1), NAL_INVALID_ADAPTER_HANDLE);
}

// A copper port's link record after open: its own size, autonegotiation of
// every copper speed (10/100 half and full, 1000 full), any flow control and
// duplex; the whole record is handed out.
TEST_F(OneGigPhyPower, ACopperPortsLinkSettingsAreHandedOutWhole) {
  for (const char *model : {"i350", "i210"}) {
    SCOPED_TRACE(model);
    ASSERT_NE(OpenPort(model), nullptr);
    NAL_LINK_SETTINGS settings;
    memset(&settings, 0xA5, sizeof settings);
    ASSERT_EQ(_NalI8254xGetLinkSettings(handle_, &settings), 0u);
    EXPECT_EQ(settings.StructureSize, 36u);
    EXPECT_EQ(settings.AutoNegotiate, 1);
    EXPECT_EQ(settings.AdvertisedSpeeds, 0x2Fu);
    EXPECT_EQ(settings.ForcedSpeed, 0u);
    EXPECT_EQ(settings.FlowControl, 0xFFFFu);
    EXPECT_EQ(settings.Duplex, 0xFFFFu);
    EXPECT_EQ(settings.MasterSlave, 0);
    for (uint8_t byte : settings.Reserved) EXPECT_EQ(byte, 0);
    EXPECT_NE(_NalI8254xGetLinkSettings(handle_, nullptr), 0u);
    EXPECT_EQ(_NalI8254xGetLinkSettings(0, &settings), NAL_INVALID_ADAPTER_HANDLE);
    Stop();
  }
}

// An 82575 reset with no EEPROM present runs the analog set-up script through
// the four 8-bit control registers (the model keeps each register's last
// address and byte: SerDes 0x23/0x15, GIO 0x2F/0x81, CCM 0x10/0x00, SCC
// 0x10/0x00); with an EEPROM, or on a later part, the registers stay as the
// reset left them.
TEST_F(OneGigPhyPower, An82575WithoutEepromRunsItsResetScript) {
  constexpr uint32_t kSerdes = 0x24, kGio = 0x5B44, kCcm = 0x5B48, kScc = 0x5B4C, kAddressData = 0xFFFF;
  const struct {
    uint16_t device;
    bool absent, script;
  } rows[] = {{0x10A7, true, true}, {0x10A7, false, false}, {kI350, true, false}};
  for (const auto &row : rows) {
    SCOPED_TRACE(std::to_string(row.device) + (row.absent ? " no EEPROM" : ""));
    Controller c;
    c.device = row.device;
    c.ports = 1;
    if (row.absent) c.faults = json::array({{{"kind", "eeprom-absent"}}});
    Boot(c);
    handle_ = Open(0);
    ASSERT_NE(handle_, 0u);
    e1000_hw *hw = _NalI8254xGetHw(handle_);
    ASSERT_NE(hw, nullptr);
    for (uint32_t reg : {kSerdes, kGio, kCcm, kScc}) ASSERT_EQ(NalWriteMacRegister32(handle_, reg, 0), 0u);
    (void)e1000_reset_hw(hw);
    // A later part's reset does not reach the script; asked directly, the
    // script still leaves a part other than the 82575 alone.
    if (row.device != 0x10A7) e1000_reset_init_script_82575(hw);
    const struct {
      uint32_t reg, expected;
    } regs[] = {{kSerdes, 0x2315}, {kGio, 0x2F81}, {kCcm, 0x1000}, {kScc, 0x1000}};
    for (const auto &r : regs)
      EXPECT_EQ(Register(r.reg) & kAddressData, row.script ? r.expected : 0u) << std::hex << r.reg;
    Stop();
  }
}

}  // namespace
}  // namespace onegigtest
