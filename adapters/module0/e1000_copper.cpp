// Copper PHY link set-up, autonegotiation and PHY status of the 1-gigabit
// hardware code: M88-, IGP- and 82577-class preparation, the advertisement,
// forced speed and duplex, low-power link-up in D3, the link waits, and
// polarity, downshift, cable length and PHY information.
#include "adapters/module0/e1000_api.h"
#include "adapters/module0/e1000_osdep.h"
#include "adapters/module0/e1000_phy_regs.h"
#include "adapters/module0/e1000_regs.h"

namespace {

// Twenty checks 100 ms apart make one round of 2 s. A forced link that never comes up therefore
// holds the caller for two rounds, about 4 s.
constexpr uint32_t PHY_FORCE_LIMIT = 20;
constexpr uint32_t PHY_FORCE_STEP_US = 100000;
// Counts the polls of e1000_wait_autoneg, 100 ms apart: 45 of them allow about 4.5 s.
constexpr uint32_t PHY_AUTO_NEG_LIMIT = 45;
// Ten checks 10 us apart, about 100 us in all: enough to notice a link that is already there, not
// to wait for one.
constexpr uint32_t COPPER_LINK_UP_LIMIT = 10;

// Entries i and i + 1 are the lower and upper bound of range i, so range 2 runs from 80 to 110. A
// lookup therefore needs one entry beyond its index.
constexpr uint16_t e1000_m88_cable_length_table[] = {0, 50, 80, 110, 140, 140, E1000_CABLE_LENGTH_UNDEFINED};
constexpr uint32_t M88E1000_CABLE_LENGTH_TABLE_SIZE = sizeof(e1000_m88_cable_length_table) / sizeof(uint16_t);

// clang-format off
constexpr uint16_t e1000_igp_2_cable_length_table[] = {
    0,  0,  0,  0,  0,  0,  0,  0,  3,  5,  8,  11, 13, 16, 18, 21, 0,   0,   0,   3,   6,   10,  13,  16,  19,
    23, 26, 29, 32, 35, 38, 41, 6,  10, 14, 18, 22, 26, 30, 33, 37, 41,  44,  48,  51,  54,  58,  61,  21,  26,
    31, 35, 40, 44, 49, 53, 57, 61, 65, 68, 72, 75, 79, 82, 40, 45, 51,  56,  61,  66,  70,  75,  79,  83,  87,
    91, 94, 98, 101, 104, 60, 66, 72, 77, 82, 87, 92, 96, 100, 104, 108, 111, 114, 117, 119, 121, 83,  89,  95,
    100, 105, 109, 113, 116, 119, 122, 124, 104, 109, 114, 118, 121, 124};
// The index comes from register bits and can be larger than the table, so
// e1000_get_cable_length_igp_2 tests it against this count before the lookup.
constexpr uint32_t IGP02E1000_CABLE_LENGTH_TABLE_SIZE = sizeof(e1000_igp_2_cable_length_table) / sizeof(uint16_t);
static_assert(IGP02E1000_CABLE_LENGTH_TABLE_SIZE == 113, "the AGC table has 113 entries");

// The 10 and 100 Mb/s settings and the advertisement bits they set.
struct AdvertisedSpeed {
  // A bit of phy->autoneg_advertised, the driver's own numbering of speeds.
  uint16_t setting;
  // The matching bit of the PHY's PHY_AUTONEG_ADV register; the two numberings differ, hence the
  // table.
  uint16_t capability;
  // Carries its own newline, because the print that uses it adds none.
  const char *text;
};
// clang-format on
// clang-format off
constexpr AdvertisedSpeed kAdvertised10And100[] = {
    {ADVERTISE_10_HALF, NWAY_AR_10T_HD_CAPS, "Advertise 10mb Half duplex\n"},
    {ADVERTISE_10_FULL, NWAY_AR_10T_FD_CAPS, "Advertise 10mb Full duplex\n"},
    {ADVERTISE_100_HALF, NWAY_AR_100TX_HD_CAPS, "Advertise 100mb Half duplex\n"},
    {ADVERTISE_100_FULL, NWAY_AR_100TX_FD_CAPS, "Advertise 100mb Full duplex\n"},
};
// clang-format on

// The cable length range an M88 PHY reports as an index into its table;
// the length is the range's middle.
int32_t M88CableLength(e1000_phy_info *phy, uint16_t data) {
  const uint16_t index = (data & M88E1000_PSSR_CABLE_LENGTH) >> M88E1000_PSSR_CABLE_LENGTH_SHIFT;
  // The upper bound is read from index + 1, so with seven entries the largest index allowed is 5;
  // index 6 would read past the end.
  if (index >= M88E1000_CABLE_LENGTH_TABLE_SIZE - 1) return E1000_ERR_PHY;
  phy->min_cable_length = e1000_m88_cable_length_table[index];
  phy->max_cable_length = e1000_m88_cable_length_table[index + 1];
  // Index 2 gives a minimum of 80, a maximum of 110 and a length of (80 + 110) / 2 = 95.
  phy->cable_length = static_cast<uint16_t>((phy->min_cable_length + phy->max_cable_length) / 2);
  return E1000_SUCCESS;
}

// The measured length in metres; with the unit bit clear the PHY gives it in
// centimetres.
void SetMeasuredLength(e1000_phy_info *phy, uint16_t length, uint16_t units) {
  // The division drops the remainder: a reading of 2599 without the unit bit becomes 25.
  if (!(units & I347AT4_PCDC_CABLE_LENGTH_UNIT)) length = static_cast<uint16_t>(length / 100);
  phy->min_cable_length = phy->max_cable_length = phy->cable_length = length;
}

// The ID decides here because PHYs of both generations can carry the type e1000_phy_m88. Two
// places depend on the list: the DSP reset between the forced-link rounds, and the clock and CRS
// bits written at the end of e1000_phy_force_speed_duplex_m88. Adding an ID takes that PHY out of
// both.
bool IsGen2M88(uint32_t id) {
  return id == I210_I_PHY_ID || id == M88E1112_E_PHY_ID || id == I347AT4_E_PHY_ID || id == M88E1512_E_PHY_ID ||
         id == M88E1340M_E_PHY_ID || id == M88E1543_E_PHY_ID || id == I225_I_PHY_ID;
}

// Register 16 bits 6:5 for a crossover setting.
uint16_t M88Crossover(uint8_t mdix, bool auto_1000_is_auto) {
  switch (mdix) {
    case 1:
      return M88E1000_PSCR_MDI_MANUAL_MODE;
    case 2:
      return M88E1000_PSCR_MDIX_MANUAL_MODE;
    // Setting 3 is automatic crossover in its 1000T form. Callers pass `auto_1000_is_auto` for a
    // PHY that is to get the full automatic mode instead.
    case 3:
      return auto_1000_is_auto ? M88E1000_PSCR_AUTO_X_MODE : M88E1000_PSCR_AUTO_X_1000T;
    // Zero and unknown settings fall back to automatic crossover, which works with either kind of
    // cable.
    default:
      return M88E1000_PSCR_AUTO_X_MODE;
  }
}

int32_t Commit(e1000_hw *hw, const char *name) {
  // Goes through the operation table, so the PHY family decides what a commit is. The error is
  // logged here under the caller's name and returned, so callers just pass it on.
  const int32_t ret = hw->phy.ops.commit(hw);
  if (ret) NalDebugPrint(E1000_DEBUG_ERROR, "%s: Error committing the PHY changes\n", name);
  return ret;
}

// Register 16 with the crossover and polarity-correction choices of the
// PHY record applied, the same on both M88 generations.
uint16_t M88CrossoverAndPolarity(const e1000_phy_info *phy, uint16_t pscr, bool auto_1000_is_auto) {
  // Both fields are cleared before the new choice goes in. Without that, a set-up run again after
  // mdix changed from 2 to 1 would keep the old crossover bits.
  pscr &= ~M88E1000_PSCR_AUTO_X_MODE;
  pscr |= M88Crossover(phy->mdix, auto_1000_is_auto);
  pscr &= ~M88E1000_PSCR_POLARITY_REVERSAL;
  if (phy->disable_polarity_correction) pscr |= M88E1000_PSCR_POLARITY_REVERSAL;
  return pscr;
}

// The PHYs that must not assert CRS on transmit take register 16 without it
// and commit it at once, before the rest of the set-up is written.
int32_t CommitWithoutCrsOnTx(e1000_hw *hw, uint16_t *pscr, const char *name) {
  *pscr &= ~M88E1000_PSCR_ASSERT_CRS_ON_TX;
  // The cleared bit also stays cleared in the caller's `*pscr`, so the caller's later write of
  // register 16 does not bring it back unless the caller sets it again.
  const int32_t ret = hw->phy.ops.write_reg(hw, M88E1000_PHY_SPEC_CTRL, *pscr);
  if (ret) return ret;
  return Commit(hw, name);
}

// Forced-link wait of the IGP, 82577 and M88 forms: two rounds of twenty
// 100 ms checks.
int32_t WaitForcedLink(e1000_hw *hw, const char *waiting_text, bool m88) {
  DEBUGOUT("%s", waiting_text);
  bool link = false;
  // This first round ends early when the link comes up; a failed register read ends the whole
  // wait.
  int32_t ret = e1000_phy_has_link_generic(hw, PHY_FORCE_LIMIT, PHY_FORCE_STEP_US, &link);
  if (ret) return ret;
  if (!link) {
    const uint32_t id = hw->phy.id;
    // First-generation m88 PHYs get a DSP reset to help the link along before the second round.
    // The other PHYs just get a log line and more time.
    if (m88 && hw->phy.type == e1000_phy_m88 && !IsGen2M88(id)) {
      ret = hw->phy.ops.write_reg(hw, M88E1000_PHY_PAGE_SELECT, 0x001D);
      if (ret) return ret;
      ret = e1000_phy_reset_dsp_generic(hw);
      if (ret) return ret;
    } else {
      NalDebugPrint(E1000_DEBUG_ERROR, "%s: Link taking longer than expected.\n", "e1000_phy_force_speed_duplex");
    }
  }
  // Runs in either case: with the link already up it returns at its first check. Its finding about
  // the link is not passed on, so the caller sees an error only for a failed register access.
  return e1000_phy_has_link_generic(hw, PHY_FORCE_LIMIT, PHY_FORCE_STEP_US, &link);
}

// The forced IGP and 82577 PHYs settle for a microsecond, then, when the
// caller waits for it, the link is waited for.
int32_t SettleForcedLink(e1000_hw *hw, const char *waiting_text) {
  usec_delay(1);
  // Without the wait flag the link is left to come up by itself, and success says merely that the
  // registers were written.
  if (!hw->phy.autoneg_wait_to_complete) return E1000_SUCCESS;
  return WaitForcedLink(hw, waiting_text, false);
}

// PHY control rewritten for the forced speed and duplex.
int32_t ForceInControl(e1000_hw *hw) {
  uint16_t control = 0;
  const int32_t ret = hw->phy.ops.read_reg(hw, PHY_CONTROL, &control);
  if (ret) return ret;
  // The MAC's CTRL register is already forced when this returns; the write below brings the PHY to
  // the same speed and duplex.
  e1000_phy_force_speed_duplex_setup(hw, &control);
  return hw->phy.ops.write_reg(hw, PHY_CONTROL, control);
}

}  // namespace

int32_t e1000_set_master_slave_mode(e1000_hw *hw) {
  uint16_t phy_data = 0;
  int32_t ret = hw->phy.ops.read_reg(hw, PHY_1000T_CTRL, &phy_data);
  if (ret) return ret;
  // Taken from the register before the change below, so the record keeps the mode that was in
  // force until now.
  hw->phy.original_ms_type = (phy_data & CR_1000T_MS_ENABLE)
                                 ? ((phy_data & CR_1000T_MS_VALUE) ? e1000_ms_force_master : e1000_ms_force_slave)
                                 : e1000_ms_auto;
  switch (hw->phy.ms_type) {
    case e1000_ms_force_master:
      phy_data |= CR_1000T_MS_ENABLE | CR_1000T_MS_VALUE;
      break;
    case e1000_ms_force_slave:
      phy_data |= CR_1000T_MS_ENABLE;
      // Cleared explicitly, because a master role forced earlier would have left the value bit set
      // and the PHY would stay master.
      phy_data &= ~CR_1000T_MS_VALUE;
      break;
    // With the enable bit off the role is negotiated, so the value bit can stay as it is.
    case e1000_ms_auto:
      phy_data &= ~CR_1000T_MS_ENABLE;
      break;
    // Any other ms_type writes the register back with the bits it was read with.
    default:
      break;
  }
  return hw->phy.ops.write_reg(hw, PHY_1000T_CTRL, phy_data);
}

int32_t e1000_copper_link_setup_82577(e1000_hw *hw) {
  DEBUGFUNC("e1000_copper_link_setup_82577");
  if (hw->phy.reset_disable) return E1000_SUCCESS;
  int32_t ret = E1000_SUCCESS;
  // The 82580 type is reset before its registers are set, as a reset afterwards could undo them.
  if (hw->phy.type == e1000_phy_82580) {
    ret = hw->phy.ops.reset(hw);
    if (ret) {
      DEBUGOUT("Error resetting the PHY.\n");
      return ret;
    }
  }
  uint16_t phy_data = 0;
  ret = hw->phy.ops.read_reg(hw, I82577_CFG_REG, &phy_data);
  if (ret) return ret;
  phy_data |= I82577_CFG_ENABLE_DOWNSHIFT;
  // The 82579 and i217 types keep the CRS bit as read; the other types get it set.
  if (hw->phy.type != e1000_phy_82579 && hw->phy.type != e1000_phy_i217) phy_data |= I82577_CFG_ASSERT_CRS_ON_TX;
  ret = hw->phy.ops.write_reg(hw, I82577_CFG_REG, phy_data);
  if (ret) return ret;
  ret = hw->phy.ops.read_reg(hw, I82577_PHY_CTRL_2, &phy_data);
  if (ret) return ret;
  phy_data &= ~I82577_PHY_CTRL2_MDIX_CFG_MASK;
  switch (hw->phy.mdix) {
    // Setting 1 needs no bit: with the whole crossover field cleared above, neither manual MDI-X
    // nor automatic crossover is on, which leaves plain MDI.
    case 1:
      break;
    case 2:
      phy_data |= I82577_PHY_CTRL2_MANUAL_MDIX;
      break;
    default:
      phy_data |= I82577_PHY_CTRL2_AUTO_MDI_MDIX;
      break;
  }
  ret = hw->phy.ops.write_reg(hw, I82577_PHY_CTRL_2, phy_data);
  if (ret) return ret;
  return e1000_set_master_slave_mode(hw);
}

// Builds register 16 in memory from the PHY record, writes it, adds the extras of particular
// types, then commits so that the new settings take effect. An early return on a failed access
// leaves the steps before it in place.
int32_t e1000_copper_link_setup_m88(e1000_hw *hw) {
  DEBUGFUNC("e1000_copper_link_setup_m88");
  e1000_phy_info *phy = &hw->phy;
  if (phy->reset_disable) return E1000_SUCCESS;
  uint16_t phy_data = 0;
  int32_t ret = phy->ops.read_reg(hw, M88E1000_PHY_SPEC_CTRL, &phy_data);
  if (ret) return ret;
  // The bm type is left out here and gets the bit further down, because one of its revisions must
  // first be committed without it.
  if (phy->type != e1000_phy_bm) phy_data |= M88E1000_PSCR_ASSERT_CRS_ON_TX;
  phy_data = M88CrossoverAndPolarity(phy, phy_data, false);
  if (phy->type == e1000_phy_bm && phy->id == BME1000_E_PHY_ID_R2) {
    ret = CommitWithoutCrsOnTx(hw, &phy_data, "e1000_copper_link_setup_m88");
    if (ret) return ret;
  }
  // Has to come after the commit above, which cleared the bit in phy_data; the write that follows
  // then turns it on for the bm type.
  if (phy->type == e1000_phy_bm) phy_data |= M88E1000_PSCR_ASSERT_CRS_ON_TX;
  ret = phy->ops.write_reg(hw, M88E1000_PHY_SPEC_CTRL, phy_data);
  if (ret) return ret;
  // Extra clock and downshift settings for early revisions of the m88 type. phy_data is reused for
  // another register from here on, so register 16 must have been written already.
  if (phy->type == e1000_phy_m88 && phy->revision < 4 && phy->id != BME1000_E_PHY_ID_R2) {
    ret = phy->ops.read_reg(hw, M88E1000_EXT_PHY_SPEC_CTRL, &phy_data);
    if (ret) return ret;
    phy_data |= M88E1000_EPSCR_TX_CLK_25;
    phy_data &= ~M88EC018_EPSCR_DOWNSHIFT_COUNTER_MASK;
    if (phy->revision == 2 && phy->id == M88E1111_I_PHY_ID)
      phy_data |= M88EC018_EPSCR_DOWNSHIFT_COUNTER_5X;
    else
      phy_data |= M88E1000_EPSCR_DOWNSHIFT_COUNTER_1X;
    ret = phy->ops.write_reg(hw, M88E1000_EXT_PHY_SPEC_CTRL, phy_data);
    if (ret) return ret;
  }
  if (phy->type == e1000_phy_bm && phy->id == BME1000_E_PHY_ID_R2) {
    ret = phy->ops.write_reg(hw, 29, 0x0003);
    if (ret) return ret;
    ret = phy->ops.write_reg(hw, 30, 0x0000);
    if (ret) return ret;
  }
  ret = Commit(hw, "e1000_copper_link_setup_m88");
  if (ret) return ret;
  // Written after the commit and not committed again. Bits 2 to 4 are cleared and bit 5 is set;
  // the rest of the register keeps its value.
  if (phy->type == e1000_phy_82578) {
    ret = phy->ops.read_reg(hw, M88E1000_EXT_PHY_SPEC_CTRL, &phy_data);
    if (ret) return ret;
    phy_data &= ~0x001C;
    phy_data |= 0x0020;
    ret = phy->ops.write_reg(hw, M88E1000_EXT_PHY_SPEC_CTRL, phy_data);
  }
  return ret;
}

int32_t e1000_copper_link_setup_m88_gen2(e1000_hw *hw) {
  DEBUGFUNC("e1000_copper_link_setup_m88_gen2");
  e1000_phy_info *phy = &hw->phy;
  if (phy->reset_disable) return E1000_SUCCESS;
  uint16_t phy_data = 0;
  int32_t ret = phy->ops.read_reg(hw, M88E1000_PHY_SPEC_CTRL, &phy_data);
  if (ret) return ret;
  // On the M88E1112, crossover setting 3 turns into the full automatic mode; the other IDs get the
  // 1000T form.
  phy_data = M88CrossoverAndPolarity(phy, phy_data, phy->id == M88E1112_E_PHY_ID);
  // Register 16 goes out and is committed once without the CRS bit. Nothing below sets that bit
  // again, so the final write keeps it off for this PHY.
  if (phy->id == M88E1543_E_PHY_ID) {
    ret = CommitWithoutCrsOnTx(hw, &phy_data, "e1000_copper_link_setup_m88_gen2");
    if (ret) return ret;
  }
  // The old count is cleared before the new one is OR-ed in; otherwise bits of both could mix into
  // a different count.
  phy_data &= ~I347AT4_PSCR_DOWNSHIFT_MASK;
  phy_data |= I347AT4_PSCR_DOWNSHIFT_6X;
  phy_data |= I347AT4_PSCR_DOWNSHIFT_ENABLE;
  ret = phy->ops.write_reg(hw, M88E1000_PHY_SPEC_CTRL, phy_data);
  if (ret) return ret;
  ret = Commit(hw, "e1000_copper_link_setup_m88_gen2");
  if (ret) return ret;
  // Comes after the commit and writes a different register, so it needs its own read and write.
  return e1000_set_master_slave_mode(hw);
}

int32_t e1000_copper_link_setup_igp(e1000_hw *hw) {
  DEBUGFUNC("e1000_copper_link_setup_igp");
  e1000_phy_info *phy = &hw->phy;
  if (phy->reset_disable) return E1000_SUCCESS;
  int32_t ret = phy->ops.reset(hw);
  if (ret) {
    DEBUGOUT("Error resetting the PHY.\n");
    return ret;
  }
  // The PHY gets 100 ms to settle after the reset before its registers are used again.
  msec_delay(100);
  if (phy->type == e1000_phy_igp) {
    // The D3 operation is optional: a missing entry counts as success, and so it does for D0
    // below. Low-power link-up is turned off so that it does not hold the link at a lower speed.
    ret = phy->ops.set_d3_lplu_state ? phy->ops.set_d3_lplu_state(hw, false) : E1000_SUCCESS;
    if (ret) {
      DEBUGOUT("Error Disabling LPLU D3\n");
      return ret;
    }
  }
  if (phy->ops.set_d0_lplu_state) {
    ret = phy->ops.set_d0_lplu_state(hw, false);
    if (ret) {
      DEBUGOUT("Error Disabling LPLU D0\n");
      return ret;
    }
  }
  uint16_t data = 0;
  ret = phy->ops.read_reg(hw, IGP01E1000_PHY_PORT_CTRL, &data);
  if (ret) return ret;
  // Automatic crossover is taken out first and put back only by the default case, because the two
  // manual settings have to work without it.
  data &= ~IGP01E1000_PSCR_AUTO_MDIX;
  switch (phy->mdix) {
    case 1:
      data &= ~IGP01E1000_PSCR_FORCE_MDI_MDIX;
      break;
    case 2:
      data |= IGP01E1000_PSCR_FORCE_MDI_MDIX;
      break;
    default:
      data |= IGP01E1000_PSCR_AUTO_MDIX;
      break;
  }
  ret = phy->ops.write_reg(hw, IGP01E1000_PHY_PORT_CTRL, data);
  if (ret) return ret;
  // SmartSpeed and the master/slave role matter to negotiation, so a forced link ends here.
  if (!hw->mac.autoneg) return E1000_SUCCESS;
  // With 1000 Mb/s full duplex as the sole advertised mode there is no lower speed to fall back
  // to, so SmartSpeed is turned off. The forced master/slave role is dropped as well, and the call
  // at the end then applies phy.ms_type on top of that.
  if (phy->autoneg_advertised == ADVERTISE_1000_FULL) {
    ret = phy->ops.read_reg(hw, IGP01E1000_PHY_PORT_CONFIG, &data);
    if (ret) return ret;
    data &= ~IGP01E1000_PSCFR_SMART_SPEED;
    ret = phy->ops.write_reg(hw, IGP01E1000_PHY_PORT_CONFIG, data);
    if (ret) return ret;
    ret = phy->ops.read_reg(hw, PHY_1000T_CTRL, &data);
    if (ret) return ret;
    data &= ~CR_1000T_MS_ENABLE;
    ret = phy->ops.write_reg(hw, PHY_1000T_CTRL, data);
    if (ret) return ret;
  }
  return e1000_set_master_slave_mode(hw);
}

// Reads the advertisement registers the PHY has, rebuilds their speed and pause bits in memory
// from the PHY record and the flow control mode, and writes them back. The reads keep the bits
// that do not belong to this code.
int32_t e1000_phy_setup_autoneg(e1000_hw *hw) {
  DEBUGFUNC("e1000_phy_setup_autoneg");
  e1000_phy_info *phy = &hw->phy;
  phy->autoneg_advertised &= phy->autoneg_mask;
  uint16_t adv = 0, gig = 0, ctrl_2500 = 0;
  int32_t ret = phy->ops.read_reg(hw, PHY_AUTONEG_ADV, &adv);
  if (ret) return ret;
  // The gigabit control register is read, and later written, only for a PHY whose mask allows 1000
  // Mb/s.
  if (phy->autoneg_mask & ADVERTISE_1000_FULL) {
    ret = phy->ops.read_reg(hw, PHY_1000T_CTRL, &gig);
    if (ret) return ret;
  }
  // Needs both the mask bit and the I225's ID, because the 2.5 Gb/s control register belongs to
  // that PHY. For another PHY ctrl_2500 is still computed but never written.
  const bool has_2500 = (phy->autoneg_mask & ADVERTISE_2500_FULL) && phy->id == I225_I_PHY_ID;
  if (has_2500) {
    ret = phy->ops.read_reg(hw, I225_PHY_2500_CTRL, &ctrl_2500);
    if (ret) return ret;
  }
  // Each speed bit starts cleared, so a speed no longer wanted disappears. Advertising 10 full and
  // 100 full, for example, ends with just those two bits set, whatever the register held.
  adv &= ~(NWAY_AR_100TX_FD_CAPS | NWAY_AR_100TX_HD_CAPS | NWAY_AR_10T_FD_CAPS | NWAY_AR_10T_HD_CAPS);
  gig &= ~(CR_1000T_HD_CAPS | CR_1000T_FD_CAPS);
  DEBUGOUT("autoneg_advertised %x\n", phy->autoneg_advertised);
  const uint16_t advertised = phy->autoneg_advertised;
  for (const AdvertisedSpeed &speed : kAdvertised10And100) {
    if (!(advertised & speed.setting)) continue;
    NalDebugPrint(E1000_DEBUG_ERROR, "%s: %s", "e1000_phy_setup_autoneg", speed.text);
    adv |= speed.capability;
  }
  // Half duplex at 1000 Mb/s is never offered: its bit was cleared above and the request is merely
  // logged.
  if (advertised & ADVERTISE_1000_HALF) DEBUGOUT("Advertise 1000mb Half duplex request denied!\n");
  if (advertised & ADVERTISE_1000_FULL) {
    DEBUGOUT("Advertise 1000mb Full duplex\n");
    gig |= CR_1000T_FD_CAPS;
  }
  if (advertised & ADVERTISE_2500_HALF) DEBUGOUT("Advertise 2500mb Half duplex request denied!\n");
  if (advertised & ADVERTISE_2500_FULL) {
    DEBUGOUT("Advertise 2500mb Full duplex\n");
    ctrl_2500 |= I225_ADVERTISE_2500_FULL;
  } else {
    ctrl_2500 &= ~I225_ADVERTISE_2500_FULL;
  }
  switch (hw->fc.current_mode) {
    case e1000_fc_none:
      adv &= ~(NWAY_AR_ASM_DIR | NWAY_AR_PAUSE);
      break;
    // Receive-only pause is advertised exactly like full: the direction bit alone already means
    // transmit-only, and the two bits have no pattern for receive-only.
    case e1000_fc_rx_pause:
    case e1000_fc_full:
      adv |= NWAY_AR_ASM_DIR | NWAY_AR_PAUSE;
      break;
    case e1000_fc_tx_pause:
      adv |= NWAY_AR_ASM_DIR;
      adv &= ~NWAY_AR_PAUSE;
      break;
    // An unknown mode ends the function before its first register write, so the PHY keeps its old
    // advertisement.
    default:
      DEBUGOUT("Flow control param set incorrectly\n");
      return E1000_ERR_CONFIG;
  }
  ret = phy->ops.write_reg(hw, PHY_AUTONEG_ADV, adv);
  if (ret) return ret;
  DEBUGOUT("Auto-Neg Advertising %x\n", adv);
  if (phy->autoneg_mask & ADVERTISE_1000_FULL) ret = phy->ops.write_reg(hw, PHY_1000T_CTRL, gig);
  if (has_2500) ret = phy->ops.write_reg(hw, I225_PHY_2500_CTRL, ctrl_2500);
  return ret;
}

int32_t e1000_copper_link_autoneg(e1000_hw *hw) {
  DEBUGFUNC("e1000_copper_link_autoneg");
  e1000_phy_info *phy = &hw->phy;
  // Masked here although e1000_phy_setup_autoneg does it again, because the test for zero needs
  // the masked value. If only 1000 full is asked for and the mask lacks it, the result is 0, and
  // the next line then offers everything the mask allows.
  phy->autoneg_advertised &= phy->autoneg_mask;
  if (!phy->autoneg_advertised) phy->autoneg_advertised = phy->autoneg_mask;
  DEBUGOUT("Reconfiguring auto-neg advertisement params\n");
  int32_t ret = e1000_phy_setup_autoneg(hw);
  if (ret) {
    DEBUGOUT("Error Setting up Auto-Negotiation\n");
    return ret;
  }
  DEBUGOUT("Restarting Auto-Neg\n");
  uint16_t ctrl = 0;
  ret = phy->ops.read_reg(hw, PHY_CONTROL, &ctrl);
  if (ret) return ret;
  // Both bits are needed: the enable bit may be off after a forced speed, and a restart has no
  // effect while negotiation is disabled.
  ctrl |= MII_CR_AUTO_NEG_EN | MII_CR_RESTART_AUTO_NEG;
  ret = phy->ops.write_reg(hw, PHY_CONTROL, ctrl);
  if (ret) return ret;
  if (phy->autoneg_wait_to_complete) {
    ret = e1000_wait_autoneg(hw);
    if (ret) {
      DEBUGOUT("Error while waiting for autoneg to complete\n");
      return ret;
    }
  }
  // The restart has made the known link state out of date; the flag asks for it to be read from
  // the PHY again.
  hw->mac.get_link_status = true;
  return ret;
}

int32_t e1000_setup_copper_link_generic(e1000_hw *hw) {
  DEBUGFUNC("e1000_setup_copper_link_generic");
  int32_t ret = E1000_SUCCESS;
  if (hw->mac.autoneg) {
    ret = e1000_copper_link_autoneg(hw);
    if (ret) return ret;
  } else {
    DEBUGOUT("Forcing Speed and Duplex\n");
    ret = hw->phy.ops.force_speed_duplex(hw);
    if (ret) {
      DEBUGOUT("Error Forcing Speed and Duplex\n");
      return ret;
    }
  }
  bool link = false;
  // After negotiation without waiting, the link is usually still down at this point, which is why
  // a missing link is not treated as an error below.
  ret = e1000_phy_has_link_generic(hw, COPPER_LINK_UP_LIMIT, 10, &link);
  if (ret) return ret;
  if (link) {
    DEBUGOUT("Valid link established!!!\n");
    // The MAC's collision distance and flow control depend on the link that was reached, so they
    // are set only once a link is seen.
    hw->mac.ops.config_collision_dist(hw);
    return e1000_config_fc_after_link_up_generic(hw);
  }
  DEBUGOUT("Unable to establish link!!!\n");
  return E1000_SUCCESS;
}

void e1000_phy_force_speed_duplex_setup(e1000_hw *hw, uint16_t *phy_ctrl) {
  DEBUGFUNC("e1000_phy_force_speed_duplex_setup");
  e1000_mac_info *mac = &hw->mac;
  // Pause support is agreed in negotiation, which a forced link does not have, so flow control is
  // turned off.
  hw->fc.current_mode = e1000_fc_none;
  uint32_t ctrl = E1000_READ_REG(hw, E1000_CTRL);
  ctrl |= E1000_CTRL_FRCSPD | E1000_CTRL_FRCDPX;
  // The speed field is cleared and automatic speed detection turned off, so that the value chosen
  // below is the one in force.
  ctrl &= ~E1000_CTRL_SPD_SEL;
  ctrl &= ~E1000_CTRL_ASDE;
  *phy_ctrl &= ~MII_CR_AUTO_NEG_EN;
  // Duplex and speed are decided by two separate tests. E1000_FORCED_100F fails this one and
  // passes the next, giving 100 Mb/s full duplex; a value that matches neither ends as 10 Mb/s
  // full duplex.
  if (mac->forced_speed_duplex & (E1000_FORCED_10H | E1000_FORCED_100H)) {
    ctrl &= ~E1000_CTRL_FD;
    *phy_ctrl &= ~MII_CR_FULL_DUPLEX;
    DEBUGOUT("Half Duplex\n");
  } else {
    ctrl |= E1000_CTRL_FD;
    *phy_ctrl |= MII_CR_FULL_DUPLEX;
    DEBUGOUT("Full Duplex\n");
  }
  if (mac->forced_speed_duplex & (E1000_FORCED_100H | E1000_FORCED_100F)) {
    ctrl |= E1000_CTRL_SPD_100;
    *phy_ctrl |= MII_CR_SPEED_100;
    *phy_ctrl &= ~MII_CR_SPEED_1000;
    DEBUGOUT("Forcing 100mb\n");
  } else {
    *phy_ctrl &= ~(MII_CR_SPEED_1000 | MII_CR_SPEED_100);
    DEBUGOUT("Forcing 10mb\n");
  }
  hw->mac.ops.config_collision_dist(hw);
  // The MAC is written here in one go, after its duplex and speed bits are complete. The PHY word
  // is still in the caller's hands.
  E1000_WRITE_REG(hw, E1000_CTRL, ctrl);
}

int32_t e1000_phy_force_speed_duplex_igp(e1000_hw *hw) {
  DEBUGFUNC("e1000_phy_force_speed_duplex_igp");
  e1000_phy_info *phy = &hw->phy;
  uint16_t data = 0;
  int32_t ret = ForceInControl(hw);
  if (ret) return ret;
  ret = phy->ops.read_reg(hw, IGP01E1000_PHY_PORT_CTRL, &data);
  if (ret) return ret;
  // With both bits clear the PHY uses plain MDI, the same state that crossover setting 1 gives in
  // e1000_copper_link_setup_igp. A forced link gives up automatic crossover.
  data &= ~(IGP01E1000_PSCR_AUTO_MDIX | IGP01E1000_PSCR_FORCE_MDI_MDIX);
  ret = phy->ops.write_reg(hw, IGP01E1000_PHY_PORT_CTRL, data);
  if (ret) return ret;
  DEBUGOUT("IGP PSCR: %X\n", data);
  return SettleForcedLink(hw, "Waiting for forced speed/duplex link on IGP phy.\n");
}

int32_t e1000_phy_force_speed_duplex_82577(e1000_hw *hw) {
  DEBUGFUNC("e1000_phy_force_speed_duplex_82577");
  const int32_t ret = ForceInControl(hw);
  if (ret) return ret;
  return SettleForcedLink(hw, "Waiting for forced speed/duplex link on 82577 phy\n");
}

int32_t e1000_phy_force_speed_duplex_m88(e1000_hw *hw) {
  DEBUGFUNC("e1000_phy_force_speed_duplex_m88");
  e1000_phy_info *phy = &hw->phy;
  uint16_t data = 0;
  int32_t ret = E1000_SUCCESS;
  // The i210 type keeps its crossover setting; the other types lose automatic crossover before the
  // speed is forced.
  if (phy->type != e1000_phy_i210) {
    ret = phy->ops.read_reg(hw, M88E1000_PHY_SPEC_CTRL, &data);
    if (ret) return ret;
    data &= ~M88E1000_PSCR_AUTO_X_MODE;
    ret = phy->ops.write_reg(hw, M88E1000_PHY_SPEC_CTRL, data);
    if (ret) return ret;
    DEBUGOUT("M88E1000 PSCR: %X\n", data);
  }
  ret = phy->ops.read_reg(hw, PHY_CONTROL, &data);
  if (ret) return ret;
  e1000_phy_force_speed_duplex_setup(hw, &data);
  ret = phy->ops.write_reg(hw, PHY_CONTROL, data);
  if (ret) return ret;
  // The M88 PHYs take up the new control and crossover values on a commit, so it has to come after
  // both writes and before the wait for the link.
  ret = phy->ops.commit(hw);
  if (ret) return ret;
  if (phy->autoneg_wait_to_complete) {
    ret = WaitForcedLink(hw, "Waiting for forced speed/duplex link on M88 phy.\n", true);
    if (ret) return ret;
  }
  // Sets the same two bits that e1000_copper_link_setup_m88 sets, once the commit is done, so that
  // the forced link runs with them too. Second-generation IDs and other types skip this.
  if (phy->type == e1000_phy_m88 && !IsGen2M88(phy->id)) {
    ret = phy->ops.read_reg(hw, M88E1000_EXT_PHY_SPEC_CTRL, &data);
    if (ret) return ret;
    data |= M88E1000_EPSCR_TX_CLK_25;
    ret = phy->ops.write_reg(hw, M88E1000_EXT_PHY_SPEC_CTRL, data);
    if (ret) return ret;
    ret = phy->ops.read_reg(hw, M88E1000_PHY_SPEC_CTRL, &data);
    if (ret) return ret;
    data |= M88E1000_PSCR_ASSERT_CRS_ON_TX;
    ret = phy->ops.write_reg(hw, M88E1000_PHY_SPEC_CTRL, data);
  }
  return ret;
}

int32_t e1000_set_d3_lplu_state_generic(e1000_hw *hw, bool active) {
  DEBUGFUNC("e1000_set_d3_lplu_state_generic");
  e1000_phy_info *phy = &hw->phy;
  // A PHY without a register read operation has nothing to change, which counts as success.
  if (!phy->ops.read_reg) return E1000_SUCCESS;
  uint16_t data = 0;
  int32_t ret = phy->ops.read_reg(hw, IGP02E1000_PHY_POWER_MGMT, &data);
  if (ret) return ret;
  if (!active) return e1000_set_igp_lplu(hw, data, IGP02E1000_PM_D3_LPLU, false);
  // These are comparisons for equality, not bit tests: advertising 100 full alone matches none of
  // the three and leaves the PHY as it is.
  if (phy->autoneg_advertised == E1000_ALL_SPEED_DUPLEX || phy->autoneg_advertised == E1000_ALL_NOT_GIG ||
      phy->autoneg_advertised == E1000_ALL_10_SPEED)
    return e1000_set_igp_lplu(hw, data, IGP02E1000_PM_D3_LPLU, true);
  return ret;
}

int32_t e1000_set_igp_lplu(e1000_hw *hw, uint16_t pm, uint16_t bit, bool active) {
  e1000_phy_info *phy = &hw->phy;
  pm = static_cast<uint16_t>(active ? (pm | bit) : (pm & ~bit));
  int32_t ret = phy->ops.write_reg(hw, IGP02E1000_PHY_POWER_MGMT, pm);
  if (ret) return ret;
  // Leaving the low-power state gives SmartSpeed back to the PHY's own setting; the lines below
  // turn it off for as long as the state is active.
  if (!active) return e1000_apply_smart_speed(hw);
  uint16_t data = 0;
  ret = phy->ops.read_reg(hw, IGP01E1000_PHY_PORT_CONFIG, &data);
  if (ret) return ret;
  data &= ~IGP01E1000_PSCFR_SMART_SPEED;
  return phy->ops.write_reg(hw, IGP01E1000_PHY_PORT_CONFIG, data);
}

int32_t e1000_apply_smart_speed(e1000_hw *hw) {
  e1000_phy_info *phy = &hw->phy;
  // Any value other than on or off leaves the register unread and unwritten, so the PHY keeps the
  // SmartSpeed it has.
  if (phy->smart_speed != e1000_smart_speed_on && phy->smart_speed != e1000_smart_speed_off) return E1000_SUCCESS;
  uint16_t data = 0;
  const int32_t ret = phy->ops.read_reg(hw, IGP01E1000_PHY_PORT_CONFIG, &data);
  if (ret) return ret;
  if (phy->smart_speed == e1000_smart_speed_on)
    data |= IGP01E1000_PSCFR_SMART_SPEED;
  else
    data &= ~IGP01E1000_PSCFR_SMART_SPEED;
  return phy->ops.write_reg(hw, IGP01E1000_PHY_PORT_CONFIG, data);
}

int32_t e1000_check_downshift_generic(e1000_hw *hw) {
  DEBUGFUNC("e1000_check_downshift_generic");
  e1000_phy_info *phy = &hw->phy;
  uint32_t offset = 0;
  uint16_t mask = 0;
  // The M88-like types report a downshift in their status register and the IGP types in the link
  // health register, so the type picks the register and bit that the shared read below uses.
  switch (phy->type) {
    case e1000_phy_i210:
    case e1000_phy_m88:
    case e1000_phy_gg82563:
    case e1000_phy_bm:
    case e1000_phy_82578:
      offset = M88E1000_PHY_SPEC_STATUS;
      mask = M88E1000_PSSR_DOWNSHIFT;
      break;
    case e1000_phy_igp:
    case e1000_phy_igp_2:
    case e1000_phy_igp_3:
      offset = IGP01E1000_PHY_LINK_HEALTH;
      mask = IGP01E1000_PLHR_SS_DOWNGRADE;
      break;
    // Types without a known downshift bit are reported as not downgraded, which also clears an
    // answer left from before.
    default:
      phy->speed_downgraded = false;
      return E1000_SUCCESS;
  }
  uint16_t data = 0;
  const int32_t ret = phy->ops.read_reg(hw, offset, &data);
  if (!ret) phy->speed_downgraded = (data & mask) != 0;
  return ret;
}

int32_t e1000_check_polarity_m88(e1000_hw *hw) {
  DEBUGFUNC("e1000_check_polarity_m88");
  uint16_t data = 0;
  const int32_t ret = hw->phy.ops.read_reg(hw, M88E1000_PHY_SPEC_STATUS, &data);
  if (!ret)
    hw->phy.cable_polarity =
        (data & M88E1000_PSSR_REV_POLARITY) ? e1000_rev_polarity_reversed : e1000_rev_polarity_normal;
  return ret;
}

int32_t e1000_check_polarity_igp(e1000_hw *hw) {
  DEBUGFUNC("e1000_check_polarity_igp");
  uint16_t data = 0;
  int32_t ret = hw->phy.ops.read_reg(hw, IGP01E1000_PHY_PORT_STATUS, &data);
  if (ret) return ret;
  // Below 1000 Mb/s the polarity bit is in the status register itself, which is then read a second
  // time. At 1000 Mb/s it is found in another register, where any bit of the mask counts as
  // reversed.
  uint32_t offset = IGP01E1000_PHY_PORT_STATUS;
  uint16_t mask = IGP01E1000_PSSR_POLARITY_REVERSED;
  if ((data & IGP01E1000_PSSR_SPEED_MASK) == IGP01E1000_PSSR_SPEED_1000MBPS) {
    offset = IGP01E1000_PHY_PCS_INIT_REG;
    mask = IGP01E1000_PHY_POLARITY_MASK;
  }
  ret = hw->phy.ops.read_reg(hw, offset, &data);
  if (!ret) hw->phy.cable_polarity = (data & mask) ? e1000_rev_polarity_reversed : e1000_rev_polarity_normal;
  return ret;
}

int32_t e1000_check_polarity_82577(e1000_hw *hw) {
  DEBUGFUNC("e1000_check_polarity_82577");
  uint16_t data = 0;
  const int32_t ret = hw->phy.ops.read_reg(hw, I82577_PHY_STATUS_2, &data);
  if (!ret)
    hw->phy.cable_polarity =
        (data & I82577_PHY_STATUS2_REV_POLARITY) ? e1000_rev_polarity_reversed : e1000_rev_polarity_normal;
  return ret;
}

int32_t e1000_wait_autoneg(e1000_hw *hw) {
  DEBUGFUNC("e1000_wait_autoneg");
  if (!hw->phy.ops.read_reg) return E1000_SUCCESS;
  int32_t ret = E1000_SUCCESS;
  // A read error leaves the loop with its code. Running out of polls leaves it with ret still at
  // success from the last read.
  for (uint32_t i = PHY_AUTO_NEG_LIMIT; i > 0; i--) {
    uint16_t status = 0;
    ret = hw->phy.ops.read_reg(hw, PHY_STATUS, &status);
    if (ret) break;
    // The status register is read twice because some of its bits are latched; the second read
    // shows the present state.
    ret = hw->phy.ops.read_reg(hw, PHY_STATUS, &status);
    if (ret) break;
    if (status & MII_SR_AUTONEG_COMPLETE) break;
    msec_delay(100);
  }
  return ret;
}

int32_t e1000_phy_has_link_generic(e1000_hw *hw, uint32_t iterations, uint32_t usec_interval, bool *success) {
  DEBUGFUNC("e1000_phy_has_link_generic");
  // `*success` is not written on this path, which is why the callers in this code start with `link
  // = false`.
  if (!hw->phy.ops.read_reg) return E1000_SUCCESS;
  int32_t ret = E1000_SUCCESS;
  uint32_t i = 0;
  for (; i < iterations; i++) {
    uint16_t status = 0;
    // The link bit latches low: the first read shows a past drop.
    ret = hw->phy.ops.read_reg(hw, PHY_STATUS, &status);
    // A failed first read is forgiven: after a pause the second read gets its chance, and only its
    // failure ends the loop.
    if (ret) usec_delay(usec_interval);
    ret = hw->phy.ops.read_reg(hw, PHY_STATUS, &status);
    if (ret) break;
    if (status & MII_SR_LINK_STATUS) break;
    // Long pauses go through the millisecond delay, rounded down: 100000 us becomes 100 ms and
    // 1500 us becomes 1 ms.
    if (usec_interval >= 1000)
      msec_delay(usec_interval / 1000);
    else
      usec_delay(usec_interval);
  }
  *success = i < iterations;
  return ret;
}

int32_t e1000_get_cable_length_m88(e1000_hw *hw) {
  DEBUGFUNC("e1000_get_cable_length_m88");
  e1000_phy_info *phy = &hw->phy;
  uint16_t data = 0;
  const int32_t ret = phy->ops.read_reg(hw, M88E1000_PHY_SPEC_STATUS, &data);
  if (ret) return ret;
  return M88CableLength(phy, data);
}

int32_t e1000_get_cable_length_m88_gen2(e1000_hw *hw) {
  DEBUGFUNC("e1000_get_cable_length_m88_gen2");
  e1000_phy_info *phy = &hw->phy;
  uint16_t length = 0, units = 0, page = 0;
  int32_t ret = E1000_SUCCESS;
  switch (phy->id) {
    case I210_I_PHY_ID:
      // The length register is numbered by the PHY address, so phy->addr is added to the base. The
      // unit register is shared and needs no such offset.
      ret = phy->ops.read_reg(hw, I210_CABLE_LENGTH_PAGE_REG + phy->addr, &length);
      if (ret) return ret;
      ret = phy->ops.read_reg(hw, I210_CABLE_LENGTH_UNIT_REG, &units);
      if (ret) return ret;
      SetMeasuredLength(phy, length, units);
      return E1000_SUCCESS;
    case M88E1543_E_PHY_ID:
    case M88E1512_E_PHY_ID:
    case M88E1340M_E_PHY_ID:
    case I347AT4_E_PHY_ID:
      // Register numbers are reused from page to page, so the current page is noted here and
      // written back as the last step once the length has been read.
      ret = phy->ops.read_reg(hw, I347AT4_PAGE_SELECT, &page);
      if (ret) return ret;
      ret = phy->ops.write_reg(hw, I347AT4_PAGE_SELECT, 0x07);
      if (ret) return ret;
      ret = phy->ops.read_reg(hw, I347AT4_PCDL + phy->addr, &length);
      if (ret) return ret;
      ret = phy->ops.read_reg(hw, I347AT4_PCDC, &units);
      if (ret) return ret;
      SetMeasuredLength(phy, length, units);
      return phy->ops.write_reg(hw, I347AT4_PAGE_SELECT, page);
    case M88E1112_E_PHY_ID: {
      ret = phy->ops.read_reg(hw, I347AT4_PAGE_SELECT, &page);
      if (ret) return ret;
      ret = phy->ops.write_reg(hw, I347AT4_PAGE_SELECT, 0x05);
      if (ret) return ret;
      uint16_t data = 0;
      ret = phy->ops.read_reg(hw, M88E1112_VCT_DSP_DISTANCE, &data);
      if (ret) return ret;
      // This PHY reports a range index instead of a measured length, so it shares the table lookup
      // of the first generation.
      ret = M88CableLength(phy, data);
      if (ret) return ret;
      return phy->ops.write_reg(hw, I347AT4_PAGE_SELECT, page);
    }
    // No length is read for this PHY, and the length fields keep what they held.
    case I225_I_PHY_ID:
      return E1000_SUCCESS;
    default:
      return E1000_ERR_PHY;
  }
}

// Turns the gain reading of each of the four wire pairs into a length through the table, drops the
// shortest and the longest, and averages the other two, so that one odd pair does not distort the
// result.
int32_t e1000_get_cable_length_igp_2(e1000_hw *hw) {
  DEBUGFUNC("e1000_get_cable_length_igp_2");
  e1000_phy_info *phy = &hw->phy;
  static constexpr uint32_t kAgcRegisters[IGP02E1000_PHY_CHANNEL_NUM] = {IGP02E1000_PHY_AGC_A, IGP02E1000_PHY_AGC_B,
                                                                         IGP02E1000_PHY_AGC_C, IGP02E1000_PHY_AGC_D};
  uint16_t agc_value = 0, min_value = 0xFFFF, max_value = 0;
  for (uint32_t reg : kAgcRegisters) {
    uint16_t data = 0;
    const int32_t ret = phy->ops.read_reg(hw, reg, &data);
    if (ret) return ret;
    // The table does not rise steadily: index 31 gives 41 and index 32 gives 6. A larger index
    // therefore does not mean a longer cable, and the minimum and maximum have to be taken from
    // the looked-up values.
    const uint16_t index = (data >> IGP02E1000_AGC_LENGTH_SHIFT) & IGP02E1000_AGC_LENGTH_MASK;
    // Index 0 is refused as no valid reading, and the upper test keeps the lookup inside the
    // table. One bad channel fails the whole measurement.
    if (index == 0 || index >= IGP02E1000_CABLE_LENGTH_TABLE_SIZE) return E1000_ERR_PHY;
    const uint16_t value = e1000_igp_2_cable_length_table[index];
    agc_value = static_cast<uint16_t>(agc_value + value);
    if (value < min_value) min_value = value;
    if (value > max_value) max_value = value;
  }
  // Readings of 21, 26, 31 and 35 add up to 113; without 21 and 35 that leaves 57, and 57 / 2
  // gives 28.
  agc_value = static_cast<uint16_t>((agc_value - (min_value + max_value)) / (IGP02E1000_PHY_CHANNEL_NUM - 2));
  // The subtraction is done only when it stays above zero, since an unsigned 16-bit field would
  // otherwise wrap to a huge length. When the minimum is held at 0, the middle computed below no
  // longer equals agc_value.
  phy->min_cable_length =
      agc_value > IGP02E1000_AGC_RANGE ? static_cast<uint16_t>(agc_value - IGP02E1000_AGC_RANGE) : 0;
  phy->max_cable_length = static_cast<uint16_t>(agc_value + IGP02E1000_AGC_RANGE);
  phy->cable_length = static_cast<uint16_t>((phy->min_cable_length + phy->max_cable_length) / 2);
  return E1000_SUCCESS;
}

int32_t e1000_get_cable_length_82577(e1000_hw *hw) {
  DEBUGFUNC("e1000_get_cable_length_82577");
  uint16_t data = 0;
  const int32_t ret = hw->phy.ops.read_reg(hw, I82577_PHY_DIAG_STATUS, &data);
  if (ret) return ret;
  const uint16_t length = (data & I82577_DSTATUS_CABLE_LENGTH) >> I82577_DSTATUS_CABLE_LENGTH_SHIFT;
  // The PHY's own mark for an unknown length is turned into an error, so that it is never stored
  // as a length.
  if (length == E1000_CABLE_LENGTH_UNDEFINED) return E1000_ERR_PHY;
  hw->phy.cable_length = length;
  return E1000_SUCCESS;
}

namespace {

// The part of the PHY information the three forms share: a copper link must
// be up; then the form's registers.
int32_t RequireCopperLink(e1000_hw *hw, const char *name) {
  if (hw->phy.media_type != e1000_media_type_copper) {
    NalDebugPrint(E1000_DEBUG_ERROR, "%s: Phy info is only valid for copper media\n", name);
    return E1000_ERR_PHY;
  }
  bool link = false;
  // One check without a pause: it asks whether the link is up now and does not wait for it.
  const int32_t ret = e1000_phy_has_link_generic(hw, 1, 0, &link);
  if (ret) return ret;
  if (!link) {
    NalDebugPrint(E1000_DEBUG_ERROR, "%s: Phy info is only valid if link is up\n", name);
    return E1000_ERR_PHY;
  }
  return E1000_SUCCESS;
}

// At 1000 Mb/s: the cable length and both receivers; otherwise undefined.
int32_t GigabitDetails(e1000_hw *hw, bool gigabit) {
  e1000_phy_info *phy = &hw->phy;
  // Gigabit receiver status and cable length have no meaning at lower speeds, so they are marked
  // undefined instead of keeping the values of an earlier gigabit link.
  if (!gigabit) {
    phy->cable_length = E1000_CABLE_LENGTH_UNDEFINED;
    phy->local_rx = phy->remote_rx = e1000_1000t_rx_status_undefined;
    return E1000_SUCCESS;
  }
  // Called through the table because each PHY family measures length its own way; its failure also
  // stops the receiver status from being read.
  int32_t ret = phy->ops.get_cable_length(hw);
  if (ret) return ret;
  uint16_t data = 0;
  ret = phy->ops.read_reg(hw, PHY_1000T_STATUS, &data);
  if (ret) return ret;
  phy->local_rx = (data & SR_1000T_LOCAL_RX_STATUS) ? e1000_1000t_rx_status_ok : e1000_1000t_rx_status_not_ok;
  phy->remote_rx = (data & SR_1000T_REMOTE_RX_STATUS) ? e1000_1000t_rx_status_ok : e1000_1000t_rx_status_not_ok;
  return E1000_SUCCESS;
}

}  // namespace

namespace {

// The registers one PHY form reports its state in.
struct PhyInfoForm {
  const char *name;
  // Called by GetPhyInfo before it reads status_reg; stores its result in the PHY record itself.
  int32_t (*check_polarity)(e1000_hw *);
  // One register holds both the crossover bit and the speed field, so GetPhyInfo needs a single
  // read for the two.
  uint32_t status_reg;
  uint16_t mdix_bit;
  uint16_t speed_mask;
  // The value of the speed field, under speed_mask, that means 1000 Mb/s; it must have no bits
  // outside that mask or the comparison never matches.
  uint16_t speed_1000;
};

int32_t GetPhyInfo(e1000_hw *hw, const PhyInfoForm &form, bool correction_in_pscr) {
  e1000_phy_info *phy = &hw->phy;
  // Comes first because the registers read below describe a live copper link and would say nothing
  // useful without one.
  int32_t ret = RequireCopperLink(hw, form.name);
  if (ret) return ret;
  uint16_t data = 0;
  if (correction_in_pscr) {
    ret = phy->ops.read_reg(hw, M88E1000_PHY_SPEC_CTRL, &data);
    if (ret) return ret;
    phy->polarity_correction = (data & M88E1000_PSCR_POLARITY_REVERSAL) != 0;
  } else {
    phy->polarity_correction = true;
  }
  ret = form.check_polarity(hw);
  if (ret) return ret;
  ret = phy->ops.read_reg(hw, form.status_reg, &data);
  if (ret) return ret;
  phy->is_mdix = (data & form.mdix_bit) != 0;
  // The whole field is compared instead of testing for a set bit, since the other speeds can share
  // bits with the 1000 Mb/s value.
  return GigabitDetails(hw, (data & form.speed_mask) == form.speed_1000);
}

}  // namespace

int32_t e1000_get_phy_info_m88(e1000_hw *hw) {
  DEBUGFUNC("e1000_get_phy_info_m88");
  static constexpr PhyInfoForm kForm = {"e1000_get_phy_info_m88", e1000_check_polarity_m88, M88E1000_PHY_SPEC_STATUS,
                                        M88E1000_PSSR_MDIX,       M88E1000_PSSR_SPEED,      M88E1000_PSSR_1000MBS};
  return GetPhyInfo(hw, kForm, true);
}

int32_t e1000_get_phy_info_igp(e1000_hw *hw) {
  DEBUGFUNC("e1000_get_phy_info_igp");
  static constexpr PhyInfoForm kForm = {"e1000_get_phy_info_igp",   e1000_check_polarity_igp,
                                        IGP01E1000_PHY_PORT_STATUS, IGP01E1000_PSSR_MDIX,
                                        IGP01E1000_PSSR_SPEED_MASK, IGP01E1000_PSSR_SPEED_1000MBPS};
  return GetPhyInfo(hw, kForm, false);
}

int32_t e1000_get_phy_info_82577(e1000_hw *hw) {
  DEBUGFUNC("e1000_get_phy_info_82577");
  static constexpr PhyInfoForm kForm = {"e1000_get_phy_info_82577",    e1000_check_polarity_82577,
                                        I82577_PHY_STATUS_2,           I82577_PHY_STATUS2_MDIX,
                                        I82577_PHY_STATUS2_SPEED_MASK, I82577_PHY_STATUS2_SPEED_1000MBPS};
  return GetPhyInfo(hw, kForm, false);
}
