// The 82575 family's MAC side of the link: resets and hardware
// initialisation, copper and SerDes/SGMII link set-up and checks, PCS speed
// and duplex, the media swap and the SFP module probe, SerDes power, the
// MAC address, collision distance and counters, EEE, the I350 VLAN table and
// the thermal sensors.
#include "adapters/module0/e1000_api.h"
#include "adapters/module0/e1000_osdep.h"
#include "adapters/module0/e1000_phy_regs.h"
#include "adapters/module0/e1000_regs.h"

namespace {

// With 100 ms after each failed try, an empty cage costs about 300 ms before the probe gives up.
constexpr uint32_t kSfpIdentifierTries = 3;
constexpr uint8_t E1000_SFF_IDENTIFIER_OFFSET = 0x00;
constexpr uint8_t E1000_SFF_IDENTIFIER_SFF = 0x02;
constexpr uint8_t E1000_SFF_IDENTIFIER_SFP = 0x03;
constexpr uint8_t E1000_SFF_ETH_FLAGS_OFFSET = 0x06;
constexpr uint8_t E1000_SFF_1000BASESX = 0x01, E1000_SFF_1000BASELX = 0x02, E1000_SFF_1000BASET = 0x08,
                  E1000_SFF_100BASEFX = 0x20;
constexpr uint32_t E1000_VFTA_I350_WRITES = 10;
constexpr uint32_t E1000_IPCNFG_EEE_1G_AN = 1u << 3;
constexpr uint32_t E1000_IPCNFG_EEE_100M_AN = 1u << 2;
constexpr uint32_t E1000_EEER_TX_LPI_EN = 1u << 16;
constexpr uint32_t E1000_EEER_RX_LPI_EN = 1u << 17;
constexpr uint32_t E1000_EEER_LPI_FC = 1u << 18;
constexpr uint32_t E1000_EEE_SU_LPI_CLK_STP = 1u << 23;
constexpr int32_t E1000_NOT_IMPLEMENTED_THERMAL = E1000_NOT_IMPLEMENTED;
// Indexed by a two-bit field of the NVM sensor words. The mask 0x3 and the four entries belong
// together, which is why no further range check is made.
constexpr uint8_t kSensorI2cAddress[] = {0x00, 0x01, 0x23, 0x2A};
constexpr uint32_t E1000_THMJT_TEMP = 0xFF;

// Interrupts masked, receive and transmit off, before the MAC is reset.
void QuiesceBeforeReset(e1000_hw *hw) {
  DEBUGOUT("Masking off all interrupts\n");
  E1000_WRITE_REG(hw, E1000_IMC, 0xFFFFFFFF);
  E1000_WRITE_REG(hw, E1000_RCTL, 0);
  // Writing this one bit alone clears the rest of the register, the transmit enable included.
  E1000_WRITE_REG(hw, E1000_TCTL, E1000_TCTL_PSP);
  // Pushes the posted writes out to the device, so that the wait below starts with the traffic
  // really stopped.
  E1000_WRITE_FLUSH(hw);
  msec_delay(10);
}

// The NVM's sensor block: its word offset (0: none) and its header, whose
// bits 3-5 must be clear.
int32_t ReadSensorBlock(e1000_hw *hw, uint16_t *offset, uint16_t *header) {
  // A zero offset with success means there is no block, and the header is then left untouched.
  // Callers must test both the result and the offset before using the header.
  int32_t ret = hw->nvm.ops.read(hw, NVM_ETS_CFG, 1, offset);
  if (ret) return ret;
  // An erased NVM word reads as all ones and is folded into the "none" value.
  if (*offset == 0xFFFF) *offset = 0;
  if (!*offset) return E1000_SUCCESS;
  ret = hw->nvm.ops.read(hw, *offset, 1, header);
  if (ret) return ret;
  // A header of 0x0043 has bits 3-5 clear and passes, giving 3 sensors and a threshold delta of 1.
  // A header of 0x0008 has bit 3 set and is refused.
  return ((*header >> 3) & 0x7) != 0 ? E1000_NOT_IMPLEMENTED_THERMAL : E1000_SUCCESS;
}

}  // namespace

// ---- PCS, link-up information, link check ------------------------------------------

int32_t e1000_get_pcs_speed_and_duplex_82575(e1000_hw *hw, uint16_t *speed, uint16_t *duplex) {
  DEBUGFUNC("e1000_get_pcs_speed_and_duplex_82575");
  // Link, speed and duplex are all taken from this one read, so they belong to the same moment. A
  // link that is down is not an error: the outputs become 0 and the call still succeeds.
  const uint32_t pcs = E1000_READ_REG(hw, E1000_PCS_LSTAT);
  if (pcs & E1000_PCS_LSTS_LINK_OK) {
    hw->mac.serdes_has_link = true;
    *speed = (pcs & E1000_PCS_LSTS_SPEED_1000) ? SPEED_1000 : (pcs & E1000_PCS_LSTS_SPEED_100) ? SPEED_100 : SPEED_10;
    *duplex = (pcs & E1000_PCS_LSTS_DUPLEX_FULL) ? FULL_DUPLEX : HALF_DUPLEX;
    if (hw->mac.type == e1000_i354) {
      const uint32_t status = E1000_READ_REG(hw, E1000_STATUS);
      // The 2.5 Gb/s part reports its rate in STATUS rather than in the PCS bits. The result is
      // replaced only when the SKU bit is set and the override bit is clear.
      if ((status & E1000_STATUS_2P5_SKU) && !(status & E1000_STATUS_2P5_SKU_OVER)) {
        *speed = SPEED_2500;
        *duplex = FULL_DUPLEX;
        DEBUGOUT("2500 Mbs, ");
        DEBUGOUT("Full Duplex\n");
      }
    }
  } else {
    hw->mac.serdes_has_link = false;
    *speed = 0;
    *duplex = 0;
  }
  return E1000_SUCCESS;
}

int32_t e1000_get_link_up_info_82575(e1000_hw *hw, uint16_t *speed, uint16_t *duplex) {
  DEBUGFUNC("e1000_get_link_up_info_82575");
  // Any media other than copper, the unknown one included, is answered from the PCS.
  if (hw->phy.media_type != e1000_media_type_copper) return e1000_get_pcs_speed_and_duplex_82575(hw, speed, duplex);
  return e1000_get_speed_and_duplex_copper_generic(hw, speed, duplex);
}

int32_t e1000_check_for_link_82575(e1000_hw *hw) {
  DEBUGFUNC("e1000_check_for_link_82575");
  if (hw->phy.media_type == e1000_media_type_copper) return e1000_check_for_copper_link_generic(hw);
  uint16_t speed = 0, duplex = 0;
  // What counts here is the link state the PCS read leaves in serdes_has_link.
  e1000_get_pcs_speed_and_duplex_82575(hw, &speed, &duplex);
  // The flag means that the link still needs checking, hence the inversion: it stays true until
  // the PCS reports a link.
  hw->mac.get_link_status = !hw->mac.serdes_has_link;
  return e1000_link_up_fc(hw);
}

// Looks for a link on PHY page 0 (port 1) and page 1 (port 2), notes a change of port, then runs
// the ordinary link check. Page 0 is selected again at the end of a successful run, as other PHY
// code expects.
int32_t e1000_check_for_link_media_swap(e1000_hw *hw) {
  DEBUGFUNC("e1000_check_for_link_media_swap");
  e1000_phy_info *phy = &hw->phy;
  uint16_t data = 0;
  int32_t ret = phy->ops.write_reg(hw, E1000_M88E1543_PAGE_ADDR, 0);
  if (ret) return ret;
  ret = phy->ops.read_reg(hw, PHY_STATUS, &data);
  if (ret) return ret;
  uint8_t port = (data & MII_SR_LINK_STATUS) ? 1 : 0;
  ret = phy->ops.write_reg(hw, E1000_M88E1543_PAGE_ADDR, 1);
  if (ret) return ret;
  ret = phy->ops.read_reg(hw, PHY_STATUS, &data);
  if (ret) return ret;
  // Page 1 is looked at last and overrides page 0, so port 2 wins when both show a link.
  if (data & MII_SR_LINK_STATUS) port = 2;
  // With no link on either page, port is 0 and the remembered port stays, so a mere loss of link
  // is not a media change. If media_port is 1 and page 1 has the link, it becomes 2 and the flag
  // is raised. This function never lowers the flag.
  if (port && hw->dev_spec.media_port != port) {
    hw->dev_spec.media_port = port;
    hw->dev_spec.media_changed = true;
  }
  // For port 1 the page goes back to 0 before the check, so that PHY reads made by the check see
  // that page. Otherwise the check runs with page 1 still selected.
  if (port == 1) {
    ret = phy->ops.write_reg(hw, E1000_M88E1543_PAGE_ADDR, 0);
    if (ret) return ret;
    ret = e1000_check_for_link_82575(hw);
  } else {
    ret = e1000_check_for_link_82575(hw);
    if (ret) return ret;
    ret = phy->ops.write_reg(hw, E1000_M88E1543_PAGE_ADDR, 0);
  }
  return ret;
}

// ---- media: link mode and the SFP module --------------------------------------------------

int32_t e1000_set_sfp_media_type_82575(e1000_hw *hw) {
  DEBUGFUNC("e1000_set_sfp_media_type_82575");
  e1000_dev_spec_82575 *dev_spec = &hw->dev_spec;
  // Kept to restore the register after the probe.
  const uint32_t ctrl_ext = E1000_READ_REG(hw, E1000_CTRL_EXT);
  // The module is reached over I2C, which has to be enabled for the probe. SDP3 is driven low as
  // in e1000_power_up_serdes_link_82575, so the module is powered while it is read.
  E1000_WRITE_REG(hw, E1000_CTRL_EXT, (ctrl_ext & ~E1000_CTRL_EXT_SDP3_DATA) | E1000_CTRL_EXT_I2C_ENA);
  E1000_WRITE_FLUSH(hw);
  uint8_t identifier = 0;
  int32_t ret = E1000_ERR_PHY;
  for (uint32_t i = 0; i < kSfpIdentifierTries; i++) {
    ret = e1000_read_sfp_data_byte(hw, E1000_SFF_IDENTIFIER_OFFSET, &identifier);
    if (ret == E1000_SUCCESS) break;
    msec_delay(100);
  }
  // Skipped when the identifier could not be read, so eth_flags then keeps its earlier value.
  if (ret == E1000_SUCCESS) ret = e1000_read_sfp_data_byte(hw, E1000_SFF_ETH_FLAGS_OFFSET, &dev_spec->eth_flags);
  if (ret == E1000_SUCCESS) {
    const uint8_t flags = dev_spec->eth_flags;
    // Stays unknown when the identifier or the flags match nothing below, which the caller takes
    // as a sign to fall back although the result is success.
    hw->phy.media_type = e1000_media_type_unknown;
    if (identifier == E1000_SFF_IDENTIFIER_SFP || identifier == E1000_SFF_IDENTIFIER_SFF) {
      dev_spec->module_plugged = true;
      // The order matters when several flags are set: the gigabit fibre types win over 100BASE-FX,
      // and that over 1000BASE-T.
      if (flags & (E1000_SFF_1000BASESX | E1000_SFF_1000BASELX)) {
        hw->phy.media_type = e1000_media_type_internal_serdes;
      } else if (flags & E1000_SFF_100BASEFX) {
        // 100BASE-FX is the one case where SerDes media and SGMII go together.
        dev_spec->sgmii_active = true;
        hw->phy.media_type = e1000_media_type_internal_serdes;
      } else if (flags & E1000_SFF_1000BASET) {
        dev_spec->sgmii_active = true;
        hw->phy.media_type = e1000_media_type_copper;
      } else {
        DEBUGOUT("PHY module has not been recognized\n");
      }
    }
  }
  // Runs after failures too. I2C enable returns to what it was before the probe, but SDP3 stays
  // low.
  E1000_WRITE_REG(hw, E1000_CTRL_EXT, ctrl_ext & ~E1000_CTRL_EXT_SDP3_DATA);
  return ret;
}

// Decides media_type and sgmii_active from the link mode in CTRL_EXT. GMII, KX and SGMII with MDIO
// are settled by the register alone; the remaining cases need the module probe, which may in turn
// rewrite the link mode.
int32_t e1000_get_media_type_82575(e1000_hw *hw) {
  e1000_dev_spec_82575 *dev_spec = &hw->dev_spec;
  // Both flags are only ever set further on, so they are cleared first to drop what an earlier
  // module left behind.
  dev_spec->sgmii_active = false;
  dev_spec->module_plugged = false;
  uint32_t ctrl_ext = E1000_READ_REG(hw, E1000_CTRL_EXT);
  const uint32_t link_mode = (ctrl_ext & E1000_CTRL_EXT_LINK_MODE_MASK) >> E1000_CTRL_EXT_LINK_MODE_SHIFT;
  switch (link_mode) {
    case E1000_CTRL_EXT_LINK_MODE_GMII:
      hw->phy.media_type = e1000_media_type_copper;
      return E1000_SUCCESS;
    case E1000_CTRL_EXT_LINK_MODE_1000BASE_KX:
      hw->phy.media_type = e1000_media_type_internal_serdes;
      return E1000_SUCCESS;
    case E1000_CTRL_EXT_LINK_MODE_SGMII:
      if (e1000_sgmii_uses_mdio_82575(hw)) {
        hw->phy.media_type = e1000_media_type_copper;
        dev_spec->sgmii_active = true;
        return E1000_SUCCESS;
      }
      break;
    default:
      break;
  }
  // SerDes, or SGMII without MDIO: the module in the cage decides.
  const int32_t ret = e1000_set_sfp_media_type_82575(hw);
  // A failed probe and an unrecognised module share the fallback to the configured link mode:
  // SGMII is taken as copper, the rest as SerDes. The return value still tells them apart, since
  // an unrecognised module gives success.
  if (ret != E1000_SUCCESS || hw->phy.media_type == e1000_media_type_unknown) {
    hw->phy.media_type = e1000_media_type_internal_serdes;
    if (link_mode == E1000_CTRL_EXT_LINK_MODE_SGMII) {
      hw->phy.media_type = e1000_media_type_copper;
      dev_spec->sgmii_active = true;
    }
    return ret;
  }
  // For 100BASE-FX the link mode is left as it was found.
  if (dev_spec->eth_flags & E1000_SFF_100BASEFX) return E1000_SUCCESS;
  // Read again because the probe has written the register since. The link mode is then made to fit
  // the module: SGMII for copper, PCIe SerDes otherwise.
  ctrl_ext = E1000_READ_REG(hw, E1000_CTRL_EXT) & ~E1000_CTRL_EXT_LINK_MODE_MASK;
  ctrl_ext |= (hw->phy.media_type == e1000_media_type_copper ? E1000_CTRL_EXT_LINK_MODE_SGMII
                                                             : E1000_CTRL_EXT_LINK_MODE_PCIE_SERDES)
              << E1000_CTRL_EXT_LINK_MODE_SHIFT;
  E1000_WRITE_REG(hw, E1000_CTRL_EXT, ctrl_ext);
  return E1000_SUCCESS;
}

// ---- reset and initialisation ------------------------------------------------------------

void e1000_reset_init_script_82575(e1000_hw *hw) {
  DEBUGFUNC("e1000_reset_init_script_82575");
  // Other types return without a write, so the reset path need not test the type itself.
  if (hw->mac.type != e1000_82575) return;
  DEBUGOUT("Running reset init script for 82575\n");
  // One write of a data byte to an address behind a control register; the table is applied from
  // top to bottom.
  struct Step {
    uint32_t reg;
    uint8_t address, data;
  };
  // clang-format off
  static constexpr Step kSteps[] = {
      {E1000_SCTL, 0x00, 0x0C},   {E1000_SCTL, 0x01, 0x78},   {E1000_SCTL, 0x1B, 0x23},   {E1000_SCTL, 0x23, 0x15},
      {E1000_CCMCTL, 0x14, 0x00}, {E1000_CCMCTL, 0x10, 0x00}, {E1000_GIOCTL, 0x00, 0xEC}, {E1000_GIOCTL, 0x61, 0xDF},
      {E1000_GIOCTL, 0x34, 0x05}, {E1000_GIOCTL, 0x2F, 0x81}, {E1000_SCCTL, 0x02, 0x47},  {E1000_SCCTL, 0x14, 0x00},
      {E1000_SCCTL, 0x10, 0x00},
  };
  // clang-format on
  for (const Step &step : kSteps) e1000_write_8bit_ctrl_reg_generic(hw, step.reg, step.address, step.data);
}

int32_t e1000_read_mac_addr_82575(e1000_hw *hw) {
  DEBUGFUNC("e1000_read_mac_addr_82575");
  // Must come before the address is read, as it puts an alternate address from the NVM in place if
  // there is one. An error here leaves the stored address as it was.
  const int32_t ret = e1000_check_alt_mac_addr_generic(hw);
  if (ret) return ret;
  return e1000_read_mac_addr_generic(hw);
}

void e1000_config_collision_dist_82575(e1000_hw *hw) {
  DEBUGFUNC("e1000_config_collision_dist_82575");
  uint32_t tipg = E1000_READ_REG(hw, E1000_TIPG);
  // Clears bits 16-19, then sets bits 10-15; the others keep their value. 0x000A0008 becomes
  // 0x0000FC08.
  tipg &= ~(0xFu << 16);
  tipg |= 0xFC00;
  E1000_WRITE_REG(hw, E1000_TIPG, tipg);
  E1000_WRITE_FLUSH(hw);
}

// The statistics registers clear when read, so the values are thrown away on purpose and the reads
// must not be removed. The loop bounds are inclusive: 0x405C to 0x4070 in steps of 4 is six
// registers.
void e1000_clear_hw_cntrs_82575(e1000_hw *hw) {
  DEBUGFUNC("e1000_clear_hw_cntrs_82575");
  e1000_clear_hw_cntrs_base_generic(hw);
  for (uint32_t reg = 0x405C; reg <= 0x4070; reg += 4) (void)E1000_READ_REG(hw, reg);
  for (uint32_t reg = 0x40D8; reg <= 0x40EC; reg += 4) (void)E1000_READ_REG(hw, reg);
  static constexpr uint32_t kSingles[] = {0x4004, 0x400C, 0x4034, 0x403C, 0x40F8, 0x40FC};
  for (uint32_t reg : kSingles) (void)E1000_READ_REG(hw, reg);
  for (uint32_t reg = 0x40B4; reg <= 0x40BC; reg += 4) (void)E1000_READ_REG(hw, reg);
  for (uint32_t reg = 0x4100; reg <= 0x4138; reg += 4) (void)E1000_READ_REG(hw, reg);
  (void)E1000_READ_REG(hw, 0x402C);
  if (hw->phy.media_type == e1000_media_type_internal_serdes || e1000_sgmii_active_82575(hw))
    (void)E1000_READ_REG(hw, 0x4228);
}

int32_t e1000_set_pcie_completion_timeout(e1000_hw *hw) {
  uint32_t gcr = E1000_READ_REG(hw, E1000_GCR);
  // The 10 ms value goes in only if no timeout is set and the device does not report capability
  // version 2. A timeout already chosen is kept. The resend bit is cleared in every case.
  if (!(gcr & E1000_GCR_CMPL_TMOUT_MASK) && !(gcr & E1000_GCR_CAP_VER2)) gcr |= E1000_GCR_CMPL_TMOUT_10ms;
  gcr &= ~E1000_GCR_CMPL_TMOUT_RESEND;
  E1000_WRITE_REG(hw, E1000_GCR, gcr);
  return E1000_SUCCESS;
}

// Stops bus mastering and traffic, resets the MAC, waits for the NVM reload, then masks interrupts
// again. Failures along the way are only logged, because a half-finished reset would be worse than
// going on; the result is that of the alternate address check.
int32_t e1000_reset_hw_82575(e1000_hw *hw) {
  DEBUGFUNC("e1000_reset_hw_82575");
  if (e1000_disable_pcie_master_generic(hw)) DEBUGOUT("PCI-E Master disable polling has failed.\n");
  if (e1000_set_pcie_completion_timeout(hw)) DEBUGOUT("PCI-E Set completion timeout has failed.\n");
  QuiesceBeforeReset(hw);
  const uint32_t ctrl = E1000_READ_REG(hw, E1000_CTRL);
  DEBUGOUT("Issuing a global reset to MAC\n");
  E1000_WRITE_REG(hw, E1000_CTRL, ctrl | E1000_CTRL_RST);
  // The MAC reloads its settings from the NVM after a reset, so the registers are not touched
  // further until this wait is over.
  if (e1000_get_auto_rd_done_generic(hw)) DEBUGOUT("Auto Read Done did not complete\n");
  // With no NVM present nothing was loaded, and the script supplies the settings instead.
  if (!(E1000_READ_REG(hw, E1000_EECD) & E1000_EECD_PRES)) e1000_reset_init_script_82575(hw);
  // The reset undoes the earlier mask, so it is written again; reading ICR then drops any
  // interrupt still pending.
  E1000_WRITE_REG(hw, E1000_IMC, 0xFFFFFFFF);
  (void)E1000_READ_REG(hw, E1000_ICR);
  return e1000_check_alt_mac_addr_generic(hw);
}

// The reset loses the MDIO wiring bits, so they are taken again from this port's NVM word. Only an
// 82580 in SGMII mode needs it.
int32_t e1000_reset_mdicnfg_82580(e1000_hw *hw) {
  DEBUGFUNC("e1000_reset_mdicnfg_82580");
  if (hw->mac.type != e1000_82580 || !e1000_sgmii_active_82575(hw)) return E1000_SUCCESS;
  uint16_t data = 0;
  const int32_t ret = hw->nvm.ops.read(
      hw, static_cast<uint16_t>(NVM_INIT_CONTROL3_PORT_A + NVM_82580_LAN_FUNC_OFFSET(hw->bus.func)), 1, &data);
  if (ret) {
    DEBUGOUT("NVM Read Error\n");
    return ret;
  }
  uint32_t mdicnfg = E1000_READ_REG(hw, E1000_MDICNFG);
  // Bits 2 and 3 of the word are used: 0x4 sets the external bit, 0x8 the common one and 0xC both.
  // A clear bit in the word leaves the register's bit as read.
  if (data & 0x4) mdicnfg |= E1000_MDICNFG_EXT_MDIO;
  if (data & 0x8) mdicnfg |= E1000_MDICNFG_COM_MDIO;
  E1000_WRITE_REG(hw, E1000_MDICNFG, mdicnfg);
  return E1000_SUCCESS;
}

int32_t e1000_reset_hw_82580(e1000_hw *hw) {
  DEBUGFUNC("e1000_reset_hw_82580");
  // From here on the local flag has two meanings: a device reset is wanted, and, after the acquire
  // below, the PWRTS lock is held.
  bool global_device_reset = hw->dev_spec.global_device_reset;
  // The request is used up by this call even if only a port reset follows.
  hw->dev_spec.global_device_reset = false;
  if (hw->mac.type == e1000_82580) global_device_reset = false;
  uint32_t ctrl = E1000_READ_REG(hw, E1000_CTRL);
  if (e1000_disable_pcie_master_generic(hw)) DEBUGOUT("PCI-E Master disable polling has failed.\n");
  QuiesceBeforeReset(hw);
  // If the lock cannot be had, the request falls back to a port reset, and clearing the flag also
  // keeps the release at the end from running.
  if (global_device_reset && hw->mac.ops.acquire_swfw_sync(hw, E1000_SWFW_PWRTS_SM)) global_device_reset = false;
  // If STATUS already records a device reset, a port reset is enough. The lock is held in that
  // case too and is still released below.
  if (global_device_reset && !(E1000_READ_REG(hw, E1000_STATUS) & E1000_STATUS_DEV_RST_SET))
    ctrl |= E1000_CTRL_DEV_RST;
  else
    ctrl |= E1000_CTRL_RST;
  E1000_WRITE_REG(hw, E1000_CTRL, ctrl);
  // The read behind the flush is left out on boards marked as unable to take it right after a
  // reset; the 5 ms wait follows for all.
  if (!e1000_board_has(hw->device_id, E1000_BOARD_NO_FLUSH_AFTER_RESET)) E1000_WRITE_FLUSH(hw);
  msec_delay(5);
  int32_t ret = e1000_get_auto_rd_done_generic(hw);
  if (ret) DEBUGOUT("Auto Read Done did not complete\n");
  // Clears the recorded device reset by writing a 1 to it, so that the next request is not
  // mistaken for one already done.
  E1000_WRITE_REG(hw, E1000_STATUS, E1000_STATUS_DEV_RST_SET);
  E1000_WRITE_REG(hw, E1000_IMC, 0xFFFFFFFF);
  (void)E1000_READ_REG(hw, E1000_ICR);
  // Reads the NVM, so it has to follow the wait for the reload. A failure is logged and does not
  // fail the reset.
  ret = e1000_reset_mdicnfg_82580(hw);
  if (ret) DEBUGOUT("Could not reset MDICNFG based on EEPROM\n");
  ret = e1000_check_alt_mac_addr_generic(hw);
  if (global_device_reset) hw->mac.ops.release_swfw_sync(hw, E1000_SWFW_PWRTS_SM);
  return ret;
}

// Clears the filter tables before the link is set up, so no stale address or VLAN entry matches
// once frames arrive. The result is that of the link set-up; an LED failure is only logged.
int32_t e1000_init_hw_82575(e1000_hw *hw) {
  DEBUGFUNC("e1000_init_hw_82575");
  e1000_mac_info *mac = &hw->mac;
  if (mac->ops.id_led_init(hw)) DEBUGOUT("Error initializing identification LED\n");
  DEBUGOUT("Initializing the IEEE VLAN\n");
  mac->ops.clear_vfta(hw);
  e1000_init_rx_addrs_generic(hw, mac->rar_entry_count);
  DEBUGOUT("Zeroing the MTA\n");
  // Registers are 4 bytes apart: with 128 of them the last is at E1000_MTA + 0x1FC.
  for (uint32_t i = 0; i < mac->mta_reg_count; i++) E1000_WRITE_REG(hw, E1000_MTA + 4 * i, 0);
  DEBUGOUT("Zeroing the UTA\n");
  for (uint32_t i = 0; i < mac->uta_reg_count; i++) E1000_WRITE_REG(hw, E1000_UTA + 4 * i, 0);
  const int32_t ret = mac->ops.setup_link(hw);
  mac->max_frame_size = 1500;
  // Comes last, so that events counted during link set-up do not show in the statistics, and runs
  // even if the set-up failed.
  e1000_clear_hw_counters(hw);
  return ret;
}

// ---- link set-up -----------------------------------------------------------------------------------

int32_t e1000_setup_copper_link_82575(e1000_hw *hw) {
  DEBUGFUNC("e1000_setup_copper_link_82575");
  E1000_WRITE_REG(hw, E1000_CTRL, E1000_READ_REG(hw, E1000_CTRL) | E1000_CTRL_SLU);
  E1000_WRITE_REG(hw, E1000_PHPM, 0);
  // Does nothing for plain copper. It matters for SGMII, where the MAC reaches the PHY through the
  // PCS, so the PCS has to be configured before the PHY is reset.
  int32_t ret = e1000_setup_serdes_link_82575(hw);
  if (ret) return ret;
  if (e1000_sgmii_active_82575(hw) && !hw->phy.reset_disable) {
    // Gives the SGMII PHY time to come up before it is addressed.
    msec_delay(300);
    ret = hw->phy.ops.reset(hw);
    if (ret) {
      DEBUGOUT("Error resetting the PHY.\n");
      return ret;
    }
  }
  // The PHY type selects the set-up routine, and within the M88 and I210 group the PHY id picks
  // the second-generation variant. An unlisted type ends with E1000_ERR_PHY before the common
  // copper set-up starts.
  switch (hw->phy.type) {
    case e1000_phy_i210:
    case e1000_phy_m88:
      switch (hw->phy.id) {
        case I210_I_PHY_ID:
        case M88E1112_E_PHY_ID:
        case I347AT4_E_PHY_ID:
        case M88E1512_E_PHY_ID:
        case M88E1340M_E_PHY_ID:
          ret = e1000_copper_link_setup_m88_gen2(hw);
          break;
        default:
          ret = e1000_copper_link_setup_m88(hw);
          break;
      }
      break;
    case e1000_phy_igp_3:
      ret = e1000_copper_link_setup_igp(hw);
      break;
    case e1000_phy_82580:
      ret = e1000_copper_link_setup_82577(hw);
      break;
    default:
      ret = E1000_ERR_PHY;
      break;
  }
  if (ret) return ret;
  return e1000_setup_copper_link_generic(hw);
}

// Configures the PCS for SerDes and SGMII, either negotiating or with a forced link, and returns
// success without a write for other media. The new register values are built up first and written
// late, so the link does not start on partial settings.
int32_t e1000_setup_serdes_link_82575(e1000_hw *hw) {
  DEBUGFUNC("e1000_setup_serdes_link_82575");
  if (hw->phy.media_type != e1000_media_type_internal_serdes && !e1000_sgmii_active_82575(hw)) return E1000_SUCCESS;
  E1000_WRITE_REG(hw, E1000_SCTL, 0x400);
  uint32_t ctrl_ext = E1000_READ_REG(hw, E1000_CTRL_EXT);
  ctrl_ext &= ~E1000_CTRL_EXT_SDP3_DATA;
  E1000_WRITE_REG(hw, E1000_CTRL_EXT, ctrl_ext);
  uint32_t ctrl_reg = E1000_READ_REG(hw, E1000_CTRL) | E1000_CTRL_SLU;
  if (hw->mac.type == e1000_82575 || hw->mac.type == e1000_82576) ctrl_reg |= E1000_CTRL_SWDPIN0 | E1000_CTRL_SWDPIN1;
  uint32_t reg = E1000_READ_REG(hw, E1000_PCS_LCTL);
  // Starts from the configured wish; the link mode and the NVM can only turn negotiation off, not
  // on.
  bool pcs_autoneg = hw->mac.autoneg;
  switch ((ctrl_ext & E1000_CTRL_EXT_LINK_MODE_MASK) >> E1000_CTRL_EXT_LINK_MODE_SHIFT) {
    case E1000_CTRL_EXT_LINK_MODE_SGMII:
      // In SGMII mode negotiation must not time out into a forced link.
      reg &= ~E1000_PCS_LCTL_AN_TIMEOUT;
      break;
    case E1000_CTRL_EXT_LINK_MODE_1000BASE_KX:
    default:
      if (hw->mac.type == e1000_82575 || hw->mac.type == e1000_82576) {
        uint16_t data = 0;
        // On the two oldest types bit 0x4000 of the compatibility word turns negotiation off. If
        // the word cannot be read, the configured setting stands.
        if (hw->nvm.ops.read(hw, NVM_COMPAT, 1, &data) == E1000_SUCCESS && (data & 0x4000)) pcs_autoneg = false;
      }
      // SerDes runs at gigabit full duplex only, so speed and duplex are fixed even when
      // negotiation is on.
      ctrl_reg |= E1000_CTRL_SPD_1000_FORCED;
      reg |= E1000_PCS_LCTL_FSV_1000 | E1000_PCS_LCTL_FDV_FULL;
      break;
  }
  E1000_WRITE_REG(hw, E1000_CTRL, ctrl_reg);
  // Removes what an earlier set-up may have left, so that the two branches below start from the
  // same state.
  reg &= ~(E1000_PCS_LCTL_AN_ENABLE | E1000_PCS_LCTL_FLV_LINK_UP | E1000_PCS_LCTL_FSD | E1000_PCS_LCTL_FORCE_LINK);
  if (pcs_autoneg) {
    reg |= E1000_PCS_LCTL_AN_ENABLE | E1000_PCS_LCTL_AN_RESTART;
    reg &= ~E1000_PCS_LCTL_FORCE_FCTRL;
    uint32_t anadv = E1000_READ_REG(hw, E1000_PCS_ANADV) & ~(E1000_TXCW_ASM_DIR | E1000_TXCW_PAUSE);
    // Receive-only pause cannot be advertised by itself, so it is announced like full, with both
    // bits. Transmit-only uses ASM_DIR alone, and with no flow control both bits stay clear.
    if (hw->fc.requested_mode == e1000_fc_full || hw->fc.requested_mode == e1000_fc_rx_pause)
      anadv |= E1000_TXCW_ASM_DIR | E1000_TXCW_PAUSE;
    else if (hw->fc.requested_mode == e1000_fc_tx_pause)
      anadv |= E1000_TXCW_ASM_DIR;
    E1000_WRITE_REG(hw, E1000_PCS_ANADV, anadv);
    DEBUGOUT("Configuring Autoneg:PCS_LCTL=0x%08X\n", reg);
  } else {
    reg |= E1000_PCS_LCTL_FSD | E1000_PCS_LCTL_FORCE_FCTRL;
    DEBUGOUT("Configuring Forced Link:PCS_LCTL=0x%08X\n", reg);
  }
  E1000_WRITE_REG(hw, E1000_PCS_LCTL, reg);
  // With a forced link no pause ability is exchanged with the partner, so the requested flow
  // control is put straight into the MAC.
  if (!pcs_autoneg) e1000_force_mac_fc_generic(hw);
  return E1000_SUCCESS;
}

void e1000_power_up_serdes_link_82575(e1000_hw *hw) {
  if (hw->phy.media_type != e1000_media_type_internal_serdes && !e1000_sgmii_active_82575(hw)) return;
  E1000_WRITE_REG(hw, E1000_PCS_CFG0, E1000_READ_REG(hw, E1000_PCS_CFG0) | E1000_PCS_CFG_PCS_EN);
  // SDP3 is low for power on and high for power off; the shutdown function sets the opposite.
  E1000_WRITE_REG(hw, E1000_CTRL_EXT, E1000_READ_REG(hw, E1000_CTRL_EXT) & ~E1000_CTRL_EXT_SDP3_DATA);
  E1000_WRITE_FLUSH(hw);
  msec_delay(1);
}

void e1000_shutdown_serdes_link_82575(e1000_hw *hw) {
  if (hw->phy.media_type != e1000_media_type_internal_serdes && !e1000_sgmii_active_82575(hw)) return;
  // Management traffic shares this link, so the power stays on while pass-through is enabled.
  if (e1000_enable_mng_pass_thru(hw)) return;
  E1000_WRITE_REG(hw, E1000_PCS_CFG0, E1000_READ_REG(hw, E1000_PCS_CFG0) & ~E1000_PCS_CFG_PCS_EN);
  E1000_WRITE_REG(hw, E1000_CTRL_EXT, E1000_READ_REG(hw, E1000_CTRL_EXT) | E1000_CTRL_EXT_SDP3_DATA);
  E1000_WRITE_FLUSH(hw);
  msec_delay(1);
}

// ---- EEE, VLAN table, thermal sensors ---------------------------------------------------------

int32_t e1000_set_eee_i350(e1000_hw *hw, bool adv1g, bool adv100m) {
  DEBUGFUNC("e1000_set_eee_i350");
  // Parts before the I350, and media other than copper, are left alone and count as success.
  if (hw->mac.type < e1000_i350 || hw->phy.media_type != e1000_media_type_copper) return E1000_SUCCESS;
  uint32_t ipcnfg = E1000_READ_REG(hw, E1000_IPCNFG);
  uint32_t eeer = E1000_READ_REG(hw, E1000_EEER);
  if (!hw->dev_spec.eee_disable) {
    if (adv100m)
      ipcnfg |= E1000_IPCNFG_EEE_100M_AN;
    else
      ipcnfg &= ~E1000_IPCNFG_EEE_100M_AN;
    if (adv1g)
      ipcnfg |= E1000_IPCNFG_EEE_1G_AN;
    else
      ipcnfg &= ~E1000_IPCNFG_EEE_1G_AN;
    // Low-power idle is enabled for both directions whichever speeds are advertised; with both
    // arguments false only the advertisement is cleared.
    eeer |= E1000_EEER_TX_LPI_EN | E1000_EEER_RX_LPI_EN | E1000_EEER_LPI_FC;
    if (E1000_READ_REG(hw, E1000_EEE_SU) & E1000_EEE_SU_LPI_CLK_STP)
      DEBUGOUT("LPI Clock Stop Bit should not be set!\n");
  } else {
    ipcnfg &= ~(E1000_IPCNFG_EEE_1G_AN | E1000_IPCNFG_EEE_100M_AN);
    eeer &= ~(E1000_EEER_TX_LPI_EN | E1000_EEER_RX_LPI_EN | E1000_EEER_LPI_FC);
  }
  E1000_WRITE_REG(hw, E1000_IPCNFG, ipcnfg);
  E1000_WRITE_REG(hw, E1000_EEER, eeer);
  (void)E1000_READ_REG(hw, E1000_IPCNFG);
  (void)E1000_READ_REG(hw, E1000_EEER);
  return E1000_SUCCESS;
}

int32_t e1000_set_eee_i354(e1000_hw *hw, bool adv1g, bool adv100m) {
  DEBUGFUNC("e1000_set_eee_i354");
  e1000_phy_info *phy = &hw->phy;
  // Only copper with one of these two PHYs is handled; anything else returns success untouched.
  if (phy->media_type != e1000_media_type_copper || (phy->id != M88E1543_E_PHY_ID && phy->id != M88E1512_E_PHY_ID))
    return E1000_SUCCESS;
  uint16_t data = 0;
  int32_t ret = E1000_SUCCESS;
  if (!hw->dev_spec.eee_disable) {
    // The EEE control register is on page 18. Page 0 is selected again before the XMDIO access,
    // which goes through ordinary PHY registers.
    ret = phy->ops.write_reg(hw, E1000_M88E1543_PAGE_ADDR, 18);
    if (ret) return ret;
    ret = phy->ops.read_reg(hw, E1000_M88E1543_EEE_CTRL_1, &data);
    if (ret) return ret;
    ret = phy->ops.write_reg(hw, E1000_M88E1543_EEE_CTRL_1, static_cast<uint16_t>(data | 0x1));
    if (ret) return ret;
    ret = phy->ops.write_reg(hw, E1000_M88E1543_PAGE_ADDR, 0);
    if (ret) return ret;
    ret = e1000_read_xmdio_reg(hw, E1000_EEE_ADV_ADDR_I354, E1000_EEE_ADV_DEV_I354, &data);
    if (ret) return ret;
    if (adv100m)
      data |= E1000_EEE_ADV_100_SUPPORTED;
    else
      data &= ~E1000_EEE_ADV_100_SUPPORTED;
    if (adv1g)
      data |= E1000_EEE_ADV_1000_SUPPORTED;
    else
      data &= ~E1000_EEE_ADV_1000_SUPPORTED;
  } else {
    ret = e1000_read_xmdio_reg(hw, E1000_EEE_ADV_ADDR_I354, E1000_EEE_ADV_DEV_I354, &data);
    if (ret) return ret;
    // Disabling only withdraws the advertisement for both speeds; the control bit on page 18 is
    // not touched.
    data &= ~(E1000_EEE_ADV_100_SUPPORTED | E1000_EEE_ADV_1000_SUPPORTED);
  }
  return e1000_write_xmdio_reg(hw, E1000_EEE_ADV_ADDR_I354, E1000_EEE_ADV_DEV_I354, data);
}

void e1000_write_vfta_i350(e1000_hw *hw, uint32_t offset, uint32_t value) {
  DEBUGFUNC("e1000_write_vfta_i350");
  // The value is written ten times to the same register so that it takes hold on this part. The
  // offset counts registers, not bytes: offset 3 is E1000_VFTA + 12.
  for (uint32_t i = 0; i < E1000_VFTA_I350_WRITES; i++) E1000_WRITE_REG(hw, E1000_VFTA + 4 * offset, value);
  E1000_WRITE_FLUSH(hw);
}

void e1000_clear_vfta_i350(e1000_hw *hw) {
  DEBUGFUNC("e1000_clear_vfta_i350");
  for (uint32_t offset = 0; offset < E1000_VFTA_ENTRIES; offset++) e1000_write_vfta_i350(hw, offset, 0);
}

int32_t e1000_get_thermal_sensor_data_generic(e1000_hw *hw) {
  DEBUGFUNC("e1000_get_thermal_sensor_data_generic");
  e1000_thermal_sensor_data *data = &hw->mac.thermal_sensor_data;
  if (hw->mac.type != e1000_i350 || hw->bus.func != 0) return E1000_NOT_IMPLEMENTED_THERMAL;
  // Sensor 0 is the one in the MAC and needs no NVM data, so its reading is stored even when the
  // block below is missing or refused.
  data->sensor[0].temp = static_cast<uint8_t>(E1000_READ_REG(hw, E1000_THMJT) & E1000_THMJT_TEMP);
  uint16_t ets_offset = 0, ets_cfg = 0;
  int32_t ret = ReadSensorBlock(hw, &ets_offset, &ets_cfg);
  // Without a sensor block the result is success with only sensor 0 filled.
  if (ret || !ets_offset) return ret;
  uint32_t sensors = ets_cfg & 0x7;
  if (sensors > E1000_MAX_SENSORS) sensors = E1000_MAX_SENSORS;
  for (uint32_t i = 1; i < sensors; i++) {
    uint16_t word = 0;
    ret = hw->nvm.ops.read(hw, static_cast<uint16_t>(ets_offset + i), 1, &word);
    if (ret) return ret;
    // A word of 0x0A5A gives index 2, hence I2C address 0x23, location 2 and, for the threshold
    // set-up, a limit of 0x5A = 90.
    const uint8_t address = kSensorI2cAddress[(word >> 8) & 0x3];
    const uint8_t location = static_cast<uint8_t>((word >> 10) & 0xF);
    // Location 0 marks an unused entry. It is tested first because 0 - 1u would wrap to a huge
    // number.
    if (location != 0 && location - 1u < E1000_MAX_SENSORS)
      hw->phy.ops.read_i2c_byte(hw, 0, address, &data->sensor[i].temp);
  }
  return E1000_SUCCESS;
}

int32_t e1000_init_thermal_sensor_thresh_generic(e1000_hw *hw) {
  DEBUGFUNC("e1000_init_thermal_sensor_thresh_generic");
  e1000_thermal_sensor_data *data = &hw->mac.thermal_sensor_data;
  if (hw->mac.type != e1000_i350 || hw->bus.func != 0) return E1000_NOT_IMPLEMENTED_THERMAL;
  // Entries the NVM does not describe end up all zero rather than keeping values from an earlier
  // run.
  for (auto &sensor : data->sensor) sensor = {};
  data->sensor[0].location = 0x1;
  data->sensor[0].caution_thresh = static_cast<uint8_t>(E1000_READ_REG(hw, E1000_THHIGHTC) & 0xFF);
  data->sensor[0].max_op_thresh = static_cast<uint8_t>(E1000_READ_REG(hw, E1000_THLOWTC) & 0xFF);
  uint16_t ets_offset = 0, ets_cfg = 0;
  int32_t ret = ReadSensorBlock(hw, &ets_offset, &ets_cfg);
  if (ret || !ets_offset) return ret;
  const uint8_t low_thresh_delta = static_cast<uint8_t>((ets_cfg >> 6) & 0x1F);
  uint32_t sensors = ets_cfg & 0x7;
  // The table holds three sensors whatever the NVM says.
  if (sensors > E1000_MAX_SENSORS) sensors = E1000_MAX_SENSORS;
  // Entry i of the block lies i words after the header, so the count starts at 1.
  for (uint32_t i = 1; i <= sensors; i++) {
    uint16_t word = 0;
    ret = hw->nvm.ops.read(hw, static_cast<uint16_t>(ets_offset + i), 1, &word);
    if (ret) return ret;
    const uint8_t index = static_cast<uint8_t>((word >> 8) & 0x3);
    const uint8_t location = static_cast<uint8_t>((word >> 10) & 0xF);
    const uint8_t therm_limit = static_cast<uint8_t>(word & 0xFF);
    // The limit goes to the sensor itself even when its location is 0; only the copy in the table
    // depends on the location.
    hw->phy.ops.write_i2c_byte(hw, 0, kSensorI2cAddress[index], therm_limit);
    // The count may equal E1000_MAX_SENSORS, and this test keeps that last index out of the array.
    if (i < E1000_MAX_SENSORS && location) {
      data->sensor[i].location = location;
      data->sensor[i].max_op_thresh = therm_limit;
      // The caution level lies below the limit by the delta and stops at 0: limit 90 with delta 10
      // gives 80, limit 5 with delta 10 gives 0 instead of wrapping around.
      data->sensor[i].caution_thresh =
          therm_limit > low_thresh_delta ? static_cast<uint8_t>(therm_limit - low_thresh_delta) : 0;
    }
  }
  return E1000_SUCCESS;
}
