// Link set-up of the 1-gigabit family against the simulated PHYs, modules
// and partners: autonegotiation to the best common speed with the pause
// resolution, forced speed and duplex, the SFP module decides the media,
// SerDes links through the PCS, LEDs, and the PHY loopback.
#include "adapters/module0/e1000_phy_regs.h"
#include "adapters/module0/e1000_regs.h"
#include "tests/onegig/port_harness.h"

namespace onegigtest {
namespace {

// CTRL's pause enables by the controller's bit numbers (not the product's
// names for them): receive pause bit 27, transmit pause bit 28.
constexpr uint32_t kCtrlRxPause = 1u << 27;
constexpr uint32_t kCtrlTxPause = 1u << 28;

class OneGigLink : public OneGigPortTest {
 protected:
  // Autonegotiation of every speed with the requested flow control, the
  // partner's time to answer, then the link check.
  void Negotiate(e1000_hw *hw, e1000_fc_mode requested) {
    // An ASSERT that fails in this helper returns from the helper only; the calling test carries
    // on with its own checks. The set-up reads the autonegotiation, advertisement and pause
    // fields, so they are filled in before it runs.
    ASSERT_EQ(e1000_init_phy_params(hw), E1000_SUCCESS);
    hw->mac.autoneg = true;
    hw->phy.autoneg_advertised = E1000_ALL_SPEED_DUPLEX;
    hw->fc.requested_mode = requested;
    ASSERT_EQ(e1000_setup_link(hw), E1000_SUCCESS);
    NalDelayMilliseconds(1000);
    ASSERT_EQ(e1000_check_for_link(hw), E1000_SUCCESS);
  }
};

// Each row opens its own port and compares the driver's answer, its stored pause mode and the CTRL
// bits. In the third row the port offers both pause bits but the partner only asm-pause, so the
// port may obey pause frames and not send them: rx_pause. The last row gives none although both
// ends offer pause, because pause needs full duplex.
TEST_F(OneGigLink, CopperPortsNegotiateTheBestCommonSpeedAndResolvePause) {
  struct Case {
    const char *model;
    const char *partner;
    e1000_fc_mode requested;
    uint16_t speed, duplex;
    e1000_fc_mode resolved;
    // clang-format off
  } cases[] = {
      {"i350", "1g,100m,10m,pause,asm-pause", e1000_fc_full, 1000, FULL_DUPLEX, e1000_fc_full},
      {"i210", "1g,100m,10m,pause,asm-pause", e1000_fc_full, 1000, FULL_DUPLEX, e1000_fc_full},
      {"i350", "100m,10m,asm-pause", e1000_fc_full, 100, FULL_DUPLEX, e1000_fc_rx_pause},
      {"i210", "1g,pause,asm-pause", e1000_fc_tx_pause, 1000, FULL_DUPLEX, e1000_fc_tx_pause},
      {"i350", "10m,pause", e1000_fc_rx_pause, 10, FULL_DUPLEX, e1000_fc_rx_pause},
      {"i350", "1g,100m", e1000_fc_full, 1000, FULL_DUPLEX, e1000_fc_none},
      {"i210", "100m,half,pause,asm-pause", e1000_fc_full, 100, HALF_DUPLEX, e1000_fc_none},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + c.partner);
    e1000_hw *hw = OpenPort(c.model, {{"link_partner", c.partner}});
    ASSERT_NE(hw, nullptr);
    Negotiate(hw, c.requested);
    // The flag means the link is still to be looked for; the link check clears it on finding one.
    EXPECT_FALSE(hw->mac.get_link_status) << "the link was seen";
    uint16_t speed = 0, duplex = 0;
    ASSERT_EQ(e1000_get_speed_and_duplex(hw, &speed, &duplex), E1000_SUCCESS);
    EXPECT_EQ(speed, c.speed);
    EXPECT_EQ(duplex, c.duplex);
    EXPECT_EQ(hw->fc.current_mode, c.resolved);
    const uint32_t ctrl = Register(E1000_CTRL);
    EXPECT_EQ((ctrl & kCtrlRxPause) != 0, c.resolved == e1000_fc_full || c.resolved == e1000_fc_rx_pause);
    EXPECT_EQ((ctrl & kCtrlTxPause) != 0, c.resolved == e1000_fc_full || c.resolved == e1000_fc_tx_pause);
    EXPECT_EQ(Register(E1000_FCT), 0x8808u) << "the flow-control registers were set up";
    Stop();
  }
}

// A missing link is no error: the set-up and the link check inside Negotiate must still answer
// success, and only the flag left at true and the clear STATUS bit tell that nothing was found.
TEST_F(OneGigLink, NoLinkWithoutAPartnerLeavesTheLinkCheckWaiting) {
  e1000_hw *hw = OpenPort("i350", {{"link_partner", "none"}});
  ASSERT_NE(hw, nullptr);
  Negotiate(hw, e1000_fc_full);
  EXPECT_TRUE(hw->mac.get_link_status);
  EXPECT_EQ(Register(E1000_STATUS) & E1000_STATUS_LU, 0u);
}

// The third row asks for 100 Mb/s of a partner that speaks 1 Gb/s only: the PHY and CTRL are still
// written as forced, but the STATUS bits stay 0 because no link forms.
TEST_F(OneGigLink, ForcedSpeedAndDuplexAreWrittenToThePhyAndTheMac) {
  struct Case {
    const char *model;
    const char *partner;
    uint8_t forced;
    // Bit 13 selects 100 Mb/s and bit 8 full duplex, while bit 12, autonegotiation, stays clear:
    // 100F gives 0x2000 | 0x0100 = 0x2100, and 10H gives 0.
    uint16_t control;  // PHY register 0 after the set-up (no autonegotiation)
    uint32_t status;   // STATUS link, duplex, speed bits once forced
    // clang-format off
  } cases[] = {
      {"i350", "1g,100m,10m", E1000_FORCED_100F, 0x2100, E1000_STATUS_LU | E1000_STATUS_FD | E1000_STATUS_SPEED_100},
      {"i210", "1g,100m,10m", E1000_FORCED_10H, 0x0000, E1000_STATUS_LU},
      {"i350", "1g", E1000_FORCED_100H, 0x2000, 0},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.model);
    e1000_hw *hw = OpenPort(c.model, {{"link_partner", c.partner}});
    ASSERT_NE(hw, nullptr);
    ASSERT_EQ(e1000_init_phy_params(hw), E1000_SUCCESS);
    hw->mac.autoneg = false;
    hw->mac.forced_speed_duplex = c.forced;
    hw->fc.requested_mode = e1000_fc_full;
    ASSERT_EQ(e1000_setup_link(hw), E1000_SUCCESS);
    // The mask drops bit 15, the PHY's self-clearing reset bit, so a reset still under way does
    // not spoil the comparison.
    EXPECT_EQ(PhyRegister(PHY_CONTROL) & 0x7FFF, c.control);
    const uint32_t ctrl = Register(E1000_CTRL);
    EXPECT_EQ(ctrl & (E1000_CTRL_FRCSPD | E1000_CTRL_FRCDPX), E1000_CTRL_FRCSPD | E1000_CTRL_FRCDPX);
    EXPECT_EQ((ctrl & E1000_CTRL_FD) != 0, (c.forced & (E1000_FORCED_10F | E1000_FORCED_100F)) != 0);
    EXPECT_EQ(hw->fc.current_mode, e1000_fc_none) << "a forced link has no pause";
    NalDelayMilliseconds(100);
    // 0xC0 covers the two speed bits; 10 Mb/s leaves both clear, so the 10H row expects the link
    // bit alone.
    EXPECT_EQ(Register(E1000_STATUS) & (E1000_STATUS_LU | E1000_STATUS_FD | 0xC0), c.status);
    Stop();
  }
}

// The link mode a port is opened with is a starting point the module can override: serdes with a
// 1000base-t module turns into copper over SGMII, and the field goes from 3 to 2. With 100base-fx
// the media stays SerDes and the field 3, yet SGMII counts as active. With no module, or an
// unknown one, the starting mode stands.
TEST_F(OneGigLink, TheSfpModuleDecidesTheMedia) {
  struct Case {
    const char *link_mode;
    const char *module;
    e1000_media_type media;
    bool sgmii;
    uint32_t link_mode_after;  // CTRL_EXT bits 23:22
    // clang-format off
  } cases[] = {
      {"serdes", "1000base-sx", e1000_media_type_internal_serdes, false, 3},
      {"serdes", "1000base-t", e1000_media_type_copper, true, 2},
      {"serdes", "100base-fx", e1000_media_type_internal_serdes, true, 3},
      {"sgmii", "unknown", e1000_media_type_copper, true, 2},
      {"serdes", "none", e1000_media_type_internal_serdes, false, 3},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.link_mode) + " " + c.module);
    e1000_hw *hw = OpenPort("i350", {{"link_mode", c.link_mode}, {"module", c.module}});
    ASSERT_NE(hw, nullptr);
    EXPECT_EQ(hw->phy.media_type, c.media);
    EXPECT_EQ(e1000_sgmii_active_82575(hw), c.sgmii);
    EXPECT_EQ((Register(E1000_CTRL_EXT) & E1000_CTRL_EXT_LINK_MODE_MASK) >> E1000_CTRL_EXT_LINK_MODE_SHIFT,
              c.link_mode_after);
    Stop();
  }
}

TEST_F(OneGigLink, ASerdesPortLinksThroughThePcsAndResolvesPauseThere) {
  e1000_hw *hw =
      OpenPort("i350", {{"link_mode", "serdes"}, {"module", "1000base-sx"}, {"link_partner", "1g,pause,asm-pause"}});
  ASSERT_NE(hw, nullptr);
  Negotiate(hw, e1000_fc_full);
  uint16_t speed = 0, duplex = 0;
  ASSERT_EQ(e1000_get_speed_and_duplex(hw, &speed, &duplex), E1000_SUCCESS);
  EXPECT_EQ(speed, 1000);
  EXPECT_EQ(duplex, FULL_DUPLEX);
  EXPECT_TRUE(hw->mac.serdes_has_link);
  EXPECT_EQ(hw->fc.current_mode, e1000_fc_full);
  // The pause mode is worked out in software from both ends' PCS abilities; the force bit then
  // makes the hardware follow the CTRL pause bits checked next.
  EXPECT_EQ(Register(E1000_PCS_LCTL) & E1000_PCS_LCTL_FORCE_FCTRL, E1000_PCS_LCTL_FORCE_FCTRL);
  EXPECT_EQ(Register(E1000_CTRL) & (kCtrlRxPause | kCtrlTxPause), kCtrlRxPause | kCtrlTxPause);
}

TEST_F(OneGigLink, LedsFollowTheNvmLedWord) {
  e1000_hw *hw = OpenPort("i350", {{"registers", {{"0xE00", "0x07068302"}}}});
  ASSERT_NE(hw, nullptr);
  // LEDs 0-3 take settings 1, 1, 9, 8: LED 2 off in both modes, LED 3 off
  // in mode 1 and on in mode 2.
  ASSERT_EQ(NalWriteEeprom16(handle_, 0x04, 0x8911), 0u);
  // The init reads the NVM word just written and takes the current LEDCTL as the default, from
  // which it builds the two mode values; run before the write, it would miss the new settings.
  ASSERT_EQ(e1000_id_led_init(hw), E1000_SUCCESS);
  ASSERT_EQ(e1000_setup_led(hw), E1000_SUCCESS);
  // Mode 1, one byte per LED: setting 1 leaves LEDs 0 and 1 at 0x02 and 0x83, while LEDs 2 and 3
  // both become 0x0F, off.
  EXPECT_EQ(Register(E1000_LEDCTL), 0x0F0F8302u);
  ASSERT_EQ(e1000_led_on(hw), E1000_SUCCESS);
  EXPECT_EQ(Register(E1000_LEDCTL), 0x0E0F8302u);
  ASSERT_EQ(e1000_led_off(hw), E1000_SUCCESS);
  EXPECT_EQ(Register(E1000_LEDCTL), 0x0F0F8302u);
  ASSERT_EQ(e1000_blink_led(hw), E1000_SUCCESS);
  // LED 3's 0x0E with the blink bit 0x80 gives 0x8E; LED 2, at 0x0F, gets no blink bit.
  EXPECT_EQ(Register(E1000_LEDCTL), 0x8E0F8302u) << "only the LED that is on in mode 2 blinks";
  ASSERT_EQ(e1000_cleanup_led(hw), E1000_SUCCESS);
  EXPECT_EQ(Register(E1000_LEDCTL), 0x07068302u);
}

TEST_F(OneGigLink, PhyLoopbackBringsTheLinkUpWithoutAPartner) {
  e1000_hw *hw = OpenPort("i210", {{"link_partner", "none"}});
  ASSERT_NE(hw, nullptr);
  ASSERT_EQ(_NalI8254xInitPhyParams(handle_), 0u);
  // Autonegotiation is left out of the value, so speed and duplex are the ones written here, and
  // the loopback bit alone makes the link.
  ASSERT_EQ(NalWritePhyRegister16(handle_, PHY_CONTROL, MII_CR_LOOPBACK | MII_CR_FULL_DUPLEX | MII_CR_SPEED_1000), 0u);
  NalDelayMilliseconds(50);
  EXPECT_EQ(Register(E1000_STATUS) & (E1000_STATUS_LU | E1000_STATUS_FD | 0xC0),
            E1000_STATUS_LU | E1000_STATUS_FD | E1000_STATUS_SPEED_1000);
  // The same speed and duplex without loopback: after the second that a partner would get to
  // answer, the link must be gone.
  ASSERT_EQ(NalWritePhyRegister16(handle_, PHY_CONTROL, MII_CR_FULL_DUPLEX | MII_CR_SPEED_1000 | MII_CR_AUTO_NEG_EN),
            0u);
  NalDelayMilliseconds(1000);
  EXPECT_EQ(Register(E1000_STATUS) & E1000_STATUS_LU, 0u);
}

TEST_F(OneGigLink, CableLengthAndPolarityComeFromTheCable) {
  struct Case {
    const char *model;
    uint16_t cable;
  } cases[] = {{"i350", 37}, {"i210", 37}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.model);
    e1000_hw *hw = OpenPort(c.model, {{"cable_length", c.cable}, {"polarity_reversed", true}});
    ASSERT_NE(hw, nullptr);
    Negotiate(hw, e1000_fc_none);
    // The PHY information is valid only with the link up, and the shared code fills in cable
    // length and receiver status at 1000 Mb/s only, so negotiation comes first and has to end at
    // gigabit speed.
    ASSERT_EQ(hw->phy.ops.get_info(hw), E1000_SUCCESS);
    EXPECT_EQ(hw->phy.cable_length, c.cable);
    EXPECT_EQ(hw->phy.cable_polarity, e1000_rev_polarity_reversed);
    EXPECT_EQ(hw->phy.local_rx, e1000_1000t_rx_status_ok);
    Stop();
  }
}

// A SerDes port's link goes with its PCS: shut down, the PCS is disabled
// (and the optics' enable line raised) and the link drops; powered up, it
// comes back. A copper port's PCS and lines are left alone.
TEST_F(OneGigLink, ASerdesLinkShutsDownAndPowersUpWithItsPcs) {
  constexpr uint32_t kPcsConfig = 0x4200, kPcsEnable = 1u << 3, kCtrlExtSdp3 = 1u << 7;
  e1000_hw *hw =
      OpenPort("i350", {{"link_mode", "serdes"}, {"module", "1000base-sx"}, {"link_partner", "1g,pause,asm-pause"}});
  ASSERT_NE(hw, nullptr);
  Negotiate(hw, e1000_fc_full);
  ASSERT_TRUE(hw->mac.serdes_has_link);
  hw->mac.ops.shutdown_serdes(hw);
  EXPECT_EQ(Register(kPcsConfig) & kPcsEnable, 0u);
  EXPECT_NE(Register(E1000_CTRL_EXT) & kCtrlExtSdp3, 0u);
  // The earlier check cleared this flag when it found the link; raising it asks for a fresh look.
  hw->mac.get_link_status = true;
  ASSERT_EQ(e1000_check_for_link(hw), E1000_SUCCESS);
  EXPECT_FALSE(hw->mac.serdes_has_link);
  hw->mac.ops.power_up_serdes(hw);
  EXPECT_NE(Register(kPcsConfig) & kPcsEnable, 0u);
  EXPECT_EQ(Register(E1000_CTRL_EXT) & kCtrlExtSdp3, 0u);
  NalDelayMilliseconds(1000);
  hw->mac.get_link_status = true;
  ASSERT_EQ(e1000_check_for_link(hw), E1000_SUCCESS);
  EXPECT_TRUE(hw->mac.serdes_has_link);
  Stop();

  hw = OpenPort("i350");
  ASSERT_NE(hw, nullptr);
  // Whole registers are kept for the comparison, so on a copper port the shutdown may not change
  // any bit, not just the two named above.
  const uint32_t pcs = Register(kPcsConfig), ctrlExt = Register(E1000_CTRL_EXT);
  hw->mac.ops.shutdown_serdes(hw);
  EXPECT_EQ(Register(kPcsConfig), pcs);
  EXPECT_EQ(Register(E1000_CTRL_EXT), ctrlExt);
}

}  // namespace
}  // namespace onegigtest
