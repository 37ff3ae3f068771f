// MAC-side link procedures of the 1-gigabit hardware code: link set-up with
// the flow-control defaults from the NVM, the flow-control registers, pause
// resolution after link-up, the copper, fibre and SerDes link checks, the
// fibre/SerDes set-up, the collision distance and speed/duplex reporting.
#include "adapters/module0/e1000_api.h"
#include "adapters/module0/e1000_osdep.h"
#include "adapters/module0/e1000_phy_regs.h"
#include "adapters/module0/e1000_regs.h"

namespace {

// The reserved multicast address of PAUSE frames, split for the FCAL and FCAH registers with the
// first byte lowest: the low word carries the first four bytes, the high word the last two.
constexpr uint32_t FLOW_CONTROL_ADDRESS_LOW = 0x00C28001;
constexpr uint32_t FLOW_CONTROL_ADDRESS_HIGH = 0x00000100;
constexpr uint32_t FLOW_CONTROL_TYPE = 0x8808;
// Counted in 10 ms steps by e1000_poll_fiber_serdes_link_generic, so the wait for a link lasts at
// most about 500 ms.
constexpr uint32_t FIBER_LINK_UP_LIMIT = 50;
// Transmit configuration words that share their base bits and differ only in the pause bits:
// 0x800001A0 adds 0x180 to 0x80000020 (both pause bits), 0x80000120 adds 0x100 (the asymmetric bit
// alone).
constexpr uint32_t kTxcwNone = 0x80000020, kTxcwPauseBoth = 0x800001A0, kTxcwAsmOnly = 0x80000120;

// Resolution of the two ends' pause bits (the autonegotiation rule).
e1000_fc_mode Resolve(e1000_hw *hw, bool local_pause, bool local_asm, bool partner_pause, bool partner_asm) {
  // Two symmetric ends could pause both ways. A request for Rx-only was advertised with the same
  // bits as full, so requested_mode must narrow the result here; current_mode cannot serve, since
  // callers overwrite it with what this function returns.
  if (local_pause && partner_pause) {
    if (hw->fc.requested_mode == e1000_fc_full) {
      DEBUGOUT("Flow Control = FULL.\n");
      return e1000_fc_full;
    }
    DEBUGOUT("Flow Control = Rx PAUSE frames only.\n");
    return e1000_fc_rx_pause;
  }
  // The local end advertises only the asymmetric bit and the partner both bits: the partner obeys
  // PAUSE frames, so this end may send them.
  if (!local_pause && local_asm && partner_pause && partner_asm) {
    DEBUGOUT("Flow Control = Tx PAUSE frames only.\n");
    return e1000_fc_tx_pause;
  }
  // The mirror case: the partner advertises only the asymmetric bit, so it sends PAUSE frames and
  // this end obeys them.
  if (local_pause && local_asm && !partner_pause && partner_asm) {
    DEBUGOUT("Flow Control = Rx PAUSE frames only.\n");
    return e1000_fc_rx_pause;
  }
  // Other combinations end here, for example local pause without the asymmetric bit against a
  // partner that offers only the asymmetric bit.
  DEBUGOUT("Flow Control = NONE.\n");
  return e1000_fc_none;
}

// The partner sends no configuration words (second check in a row): stop
// autonegotiating and force the link up, full duplex.
int32_t ForceLinkUp(e1000_hw *hw, uint32_t ctrl);

// Configuration words arrive while the link is forced: autonegotiate again.
void BackToAutoneg(e1000_hw *hw, uint32_t ctrl) {
  DEBUGOUT("Rx'ing /C/, enable AutoNeg and stop forcing link.\n");
  // Restores the word that e1000_commit_fc_settings_generic saved. ForceLinkUp clears the enable
  // bit in the register only, so the saved copy still has it.
  E1000_WRITE_REG(hw, E1000_TXCW, hw->mac.txcw);
  E1000_WRITE_REG(hw, E1000_CTRL, ctrl & ~E1000_CTRL_SLU);
  hw->mac.serdes_has_link = true;
}

// Writes the mode now in hw->fc.current_mode to the MAC, so the caller must have stored its result
// there first.
int32_t ForceAfterResolution(e1000_hw *hw) {
  const int32_t ret = e1000_force_mac_fc_generic(hw);
  if (ret) DEBUGOUT("Error forcing flow control settings\n");
  return ret;
}

int32_t ForceLinkUp(e1000_hw *hw, uint32_t ctrl) {
  DEBUGOUT("NOT Rx'ing /C/, disable AutoNeg and force link.\n");
  // Only the register loses the autonegotiation bit; hw->mac.txcw stays as it was so that
  // BackToAutoneg can put it back.
  E1000_WRITE_REG(hw, E1000_TXCW, hw->mac.txcw & ~E1000_TXCW_ANE);
  E1000_WRITE_REG(hw, E1000_CTRL, ctrl | E1000_CTRL_SLU | E1000_CTRL_FD);
  // The caller has autoneg_failed set by now, which makes the flow-control step apply the
  // configured mode on fiber and serdes without a partner's answer.
  return e1000_link_up_fc(hw);
}

// kCheckEnded tells the caller to return *ret at once. The other two let the serdes check go on to
// judge the link, and kBackToAutoneg makes it skip the forced-link sample.
enum class ConfigWords { kCheckEnded, kBackToAutoneg, kNoChange };

// What the fiber and serdes checks decide alike from CTRL, STATUS and RXCW.
// No link and no configuration words from the partner (on fiber, with a
// signal): it does not autonegotiate; the first check only notes it, the
// next forces the link up, and the check ends with *ret. Configuration
// words on a forced link: back to autonegotiation.
ConfigWords CheckConfigWords(e1000_hw *hw, bool fiber, int32_t *ret) {
  // The three registers are read once, and both tests below work on this snapshot. ForceLinkUp and
  // BackToAutoneg also build their CTRL writes from it.
  const uint32_t ctrl = E1000_READ_REG(hw, E1000_CTRL);
  const uint32_t status = E1000_READ_REG(hw, E1000_STATUS);
  const uint32_t rxcw = E1000_READ_REG(hw, E1000_RXCW);
  *ret = E1000_SUCCESS;
  // Fiber reports a signal through SWDPIN1; serdes has no such test here and is treated as having
  // one.
  const bool signal = !fiber || (ctrl & E1000_CTRL_SWDPIN1);
  if (signal && !(status & E1000_STATUS_LU) && !(rxcw & E1000_RXCW_C)) {
    // autoneg_failed doubles as the "seen once" mark. The first call returns success and gives the
    // partner until the next check. This function does not clear the mark;
    // e1000_poll_fiber_serdes_link_generic does, and it also sets it beforehand to force the link
    // on a single call.
    if (!hw->mac.autoneg_failed)
      hw->mac.autoneg_failed = true;
    else
      *ret = ForceLinkUp(hw, ctrl);
    return ConfigWords::kCheckEnded;
  }
  if ((ctrl & E1000_CTRL_SLU) && (rxcw & E1000_RXCW_C)) {
    BackToAutoneg(hw, ctrl);
    return ConfigWords::kBackToAutoneg;
  }
  return ConfigWords::kNoChange;
}

// Samples RXCW 10 us on: sync with valid words is a link (`up_text`);
// invalid words are no link (`invalid_text`), or, when that is null, leave
// the link as it was; no sync is no link (`no_sync_text`).
void SampleSerdesSync(e1000_hw *hw, const char *up_text, const char *invalid_text, const char *no_sync_text) {
  usec_delay(10);
  const uint32_t rxcw = E1000_READ_REG(hw, E1000_RXCW);
  const char *text = nullptr;
  // Sync is tested first because the invalid-word bit is considered only once the receiver is in
  // sync.
  if (!(rxcw & E1000_RXCW_SYNCH)) {
    text = no_sync_text;
  } else if (!(rxcw & E1000_RXCW_IV)) {
    text = up_text;
  } else if (invalid_text != nullptr) {
    text = invalid_text;
  } else {
    // serdes_has_link keeps its earlier value and nothing is logged.
    return;
  }
  // This compares pointers, not characters: text equals up_text only if the valid-words branch
  // chose it, so callers must pass different strings for the different outcomes.
  hw->mac.serdes_has_link = text == up_text;
  NalDebugPrint(E1000_DEBUG_ERROR, "%s: %s", "e1000_check_for_serdes_link_generic", text);
}

}  // namespace

int32_t e1000_set_default_fc_generic(e1000_hw *hw) {
  DEBUGFUNC("e1000_set_default_fc_generic");
  uint16_t offset = NVM_INIT_CONTROL2_REG;
  // Each further i350 port has its own NVM section: function 1 reads at an offset of 2 * 0x40 =
  // 0x80, function 2 at 0xC0 and function 3 at 0x100. Function 0 uses the plain offset.
  if (hw->mac.type == e1000_i350 && hw->bus.func != 0)
    offset = static_cast<uint16_t>(NVM_INIT_CONTROL2_REG + (hw->bus.func + 1) * 0x40);
  uint16_t word = 0;
  const int32_t ret = hw->nvm.ops.read(hw, offset, 1, &word);
  // An unreadable word counts as both pause bits set.
  if (ret) word = NVM_WORD0F_PAUSE_MASK;
  // No pause bit gives none, the asymmetric bit alone gives Tx only, and any word with the
  // symmetric bit gives full.
  if (!(word & NVM_WORD0F_PAUSE_MASK))
    hw->fc.requested_mode = e1000_fc_none;
  else if ((word & NVM_WORD0F_PAUSE_MASK) == NVM_WORD0F_ASM_DIR)
    hw->fc.requested_mode = e1000_fc_tx_pause;
  else
    hw->fc.requested_mode = e1000_fc_full;
  // A read error is returned although requested_mode is now full. e1000_setup_link_generic stops
  // on it, but a later call no longer finds e1000_fc_default and goes on with full.
  return ret;
}

int32_t e1000_set_fc_watermarks_generic(e1000_hw *hw) {
  DEBUGFUNC("e1000_set_fc_watermarks_generic");
  uint32_t low = 0, high = 0;
  // The modes are tested as bits, so full passes as well as Tx only. Without Tx pause both
  // thresholds are written as zero, because the MAC has no PAUSE frames to send.
  if (hw->fc.current_mode & e1000_fc_tx_pause) {
    low = hw->fc.low_water;
    if (hw->fc.send_xon) low |= E1000_FCRTL_XONE;
    high = hw->fc.high_water;
  }
  E1000_WRITE_REG(hw, E1000_FCRTL, low);
  E1000_WRITE_REG(hw, E1000_FCRTH, high);
  return E1000_SUCCESS;
}

int32_t e1000_setup_link_generic(e1000_hw *hw) {
  DEBUGFUNC("e1000_setup_link_generic");
  // The hook is optional. When it reports that a PHY reset is blocked, the whole set-up is skipped
  // as a success and the present link and flow-control registers stay untouched.
  if (hw->phy.ops.check_reset_block && hw->phy.ops.check_reset_block(hw)) return E1000_SUCCESS;
  // e1000_fc_default means "take it from the NVM"; it must be resolved here because the switches
  // that use the mode reject it.
  if (hw->fc.requested_mode == e1000_fc_default) {
    const int32_t ret = e1000_set_default_fc_generic(hw);
    if (ret) return ret;
  }
  // current_mode changes with each resolution while requested_mode keeps the wish. The copy must
  // come before the interface set-up, since e1000_commit_fc_settings_generic builds the
  // advertisement from current_mode.
  hw->fc.current_mode = hw->fc.requested_mode;
  DEBUGOUT("After fix-ups FlowControl is now = %x\n", hw->fc.current_mode);
  const int32_t ret = hw->mac.ops.setup_physical_interface(hw);
  if (ret) return ret;
  DEBUGOUT("Initializing the Flow Control address, type and timer regs\n");
  // These registers are written only after the interface set-up succeeded; an error above leaves
  // them as they were.
  E1000_WRITE_REG(hw, E1000_FCT, FLOW_CONTROL_TYPE);
  E1000_WRITE_REG(hw, E1000_FCAH, FLOW_CONTROL_ADDRESS_HIGH);
  E1000_WRITE_REG(hw, E1000_FCAL, FLOW_CONTROL_ADDRESS_LOW);
  E1000_WRITE_REG(hw, E1000_FCTTV, hw->fc.pause_time);
  return e1000_set_fc_watermarks_generic(hw);
}

int32_t e1000_commit_fc_settings_generic(e1000_hw *hw) {
  DEBUGFUNC("e1000_commit_fc_settings_generic");
  uint32_t txcw = 0;
  switch (hw->fc.current_mode) {
    case e1000_fc_none:
      txcw = kTxcwNone;
      break;
    // The pause bits cannot express Rx-only, so it is advertised like full, and Resolve narrows
    // the outcome after link-up.
    case e1000_fc_rx_pause:
    case e1000_fc_full:
      txcw = kTxcwPauseBoth;
      break;
    case e1000_fc_tx_pause:
      txcw = kTxcwAsmOnly;
      break;
    // Returning here leaves both the register and the saved word unchanged.
    default:
      DEBUGOUT("Flow control param set incorrectly\n");
      return E1000_ERR_CONFIG;
  }
  E1000_WRITE_REG(hw, E1000_TXCW, txcw);
  // ForceLinkUp and BackToAutoneg derive their TXCW writes from this copy, so it must match what
  // was last advertised.
  hw->mac.txcw = txcw;
  return E1000_SUCCESS;
}

int32_t e1000_force_mac_fc_generic(e1000_hw *hw) {
  DEBUGFUNC("e1000_force_mac_fc_generic");
  uint32_t ctrl = E1000_READ_REG(hw, E1000_CTRL);
  DEBUGOUT("hw->fc.current_mode = %u\n", hw->fc.current_mode);
  // Each valid mode settles both enable bits, so nothing remains of an earlier mode; the other
  // CTRL bits are written back as read.
  switch (hw->fc.current_mode) {
    case e1000_fc_none:
      ctrl &= ~(E1000_CTRL_TFCE | E1000_CTRL_RFCE);
      break;
    case e1000_fc_rx_pause:
      ctrl &= ~E1000_CTRL_TFCE;
      ctrl |= E1000_CTRL_RFCE;
      break;
    case e1000_fc_tx_pause:
      ctrl &= ~E1000_CTRL_RFCE;
      ctrl |= E1000_CTRL_TFCE;
      break;
    case e1000_fc_full:
      ctrl |= E1000_CTRL_TFCE | E1000_CTRL_RFCE;
      break;
    default:
      DEBUGOUT("Flow control param set incorrectly\n");
      return E1000_ERR_CONFIG;
  }
  E1000_WRITE_REG(hw, E1000_CTRL, ctrl);
  return E1000_SUCCESS;
}

int32_t e1000_config_fc_after_link_up_generic(e1000_hw *hw) {
  DEBUGFUNC("e1000_config_fc_after_link_up_generic");
  e1000_mac_info *mac = &hw->mac;
  const e1000_media_type media = hw->phy.media_type;
  int32_t ret = E1000_SUCCESS;
  // On fiber and serdes a failed autonegotiation leaves no partner bits to resolve, so the
  // configured mode is applied as it stands. Copper applies it first unless the failure flag is
  // set, and may replace it below.
  if (media == e1000_media_type_fiber || media == e1000_media_type_internal_serdes) {
    if (mac->autoneg_failed) ret = ForceAfterResolution(hw);
  } else if (media == e1000_media_type_copper) {
    if (!mac->autoneg_failed) ret = ForceAfterResolution(hw);
  }
  if (ret) return ret;

  if (media == e1000_media_type_copper && mac->autoneg) {
    uint16_t status = 0;
    ret = hw->phy.ops.read_reg(hw, PHY_STATUS, &status);
    if (ret) return ret;
    // The PHY status register latches some bits, so the first read may return old state and only
    // the second value is used.
    ret = hw->phy.ops.read_reg(hw, PHY_STATUS, &status);
    if (ret) return ret;
    // Not an error: the mode applied above stays in force until a later call finds autonegotiation
    // complete.
    if (!(status & MII_SR_AUTONEG_COMPLETE)) {
      DEBUGOUT("Copper PHY and Auto Neg has not completed.\n");
      return E1000_SUCCESS;
    }
    uint16_t local = 0, partner = 0;
    ret = hw->phy.ops.read_reg(hw, PHY_AUTONEG_ADV, &local);
    if (ret) return ret;
    ret = hw->phy.ops.read_reg(hw, PHY_LP_ABILITY, &partner);
    if (ret) return ret;
    hw->fc.current_mode = Resolve(hw, local & NWAY_AR_PAUSE, local & NWAY_AR_ASM_DIR, partner & NWAY_LPAR_PAUSE,
                                  partner & NWAY_LPAR_ASM_DIR);
    uint16_t speed = 0, duplex = 0;
    ret = mac->ops.get_link_up_info(hw, &speed, &duplex);
    if (ret) {
      DEBUGOUT("Error getting link speed and duplex\n");
      return ret;
    }
    // PAUSE frames are defined for full duplex only, so a half-duplex link overrides whatever was
    // resolved.
    if (duplex == HALF_DUPLEX) hw->fc.current_mode = e1000_fc_none;
    return ForceAfterResolution(hw);
  }

  if (media == e1000_media_type_internal_serdes && mac->autoneg) {
    const uint32_t pcs_status = E1000_READ_REG(hw, E1000_PCS_LSTAT);
    // As on copper, an unfinished negotiation ends the call with success and resolves nothing.
    if (!(pcs_status & E1000_PCS_LSTS_AN_COMPLETE)) {
      DEBUGOUT("PCS Auto Neg has not completed.\n");
      return ret;
    }
    const uint32_t local = E1000_READ_REG(hw, E1000_PCS_ANADV);
    const uint32_t partner = E1000_READ_REG(hw, E1000_PCS_LPAB);
    // The PCS ability registers are tested with the TXCW pause masks, and the same rule as for
    // copper decides.
    hw->fc.current_mode = Resolve(hw, local & E1000_TXCW_PAUSE, local & E1000_TXCW_ASM_DIR, partner & E1000_TXCW_PAUSE,
                                  partner & E1000_TXCW_ASM_DIR);
    E1000_WRITE_REG(hw, E1000_PCS_LCTL, E1000_READ_REG(hw, E1000_PCS_LCTL) | E1000_PCS_LCTL_FORCE_FCTRL);
    return ForceAfterResolution(hw);
  }
  // Fiber ends here, as does a port with autonegotiation off; neither has a resolution step of its
  // own.
  return E1000_SUCCESS;
}

int32_t e1000_check_for_copper_link_generic(e1000_hw *hw) {
  DEBUGFUNC("e1000_check_for_copper_link");
  e1000_mac_info *mac = &hw->mac;
  // get_link_status marks that the link needs checking. While it is clear, the PHY is not read at
  // all.
  if (!mac->get_link_status) return E1000_SUCCESS;
  bool link = false;
  int32_t ret = e1000_phy_has_link_generic(hw, 1, 0, &link);
  if (ret) return ret;
  // The flag stays set, so the next call looks again.
  if (!link) return E1000_SUCCESS;
  mac->get_link_status = false;
  e1000_check_downshift_generic(hw);
  // With a forced speed there is nothing to resolve. The caller gets E1000_ERR_CONFIG even though
  // the link is up, and collision distance and flow control are left alone.
  if (!mac->autoneg) return E1000_ERR_CONFIG;
  mac->ops.config_collision_dist(hw);
  return e1000_link_up_fc(hw);
}

int32_t e1000_link_up_fc(e1000_hw *hw) {
  const int32_t ret = e1000_config_fc_after_link_up_generic(hw);
  if (ret) DEBUGOUT("Error configuring flow control\n");
  return ret;
}

int32_t e1000_check_for_fiber_link_generic(e1000_hw *hw) {
  DEBUGFUNC("e1000_check_for_fiber_link_generic");
  int32_t ret = E1000_SUCCESS;
  // The returned step does not matter here because fiber has no further link test; only ret
  // carries a result, from a forced link-up.
  CheckConfigWords(hw, true, &ret);
  return ret;
}

int32_t e1000_check_for_serdes_link_generic(e1000_hw *hw) {
  DEBUGFUNC("e1000_check_for_serdes_link_generic");
  int32_t ret = E1000_SUCCESS;
  const ConfigWords words = CheckConfigWords(hw, false, &ret);
  if (words == ConfigWords::kCheckEnded) return ret;
  // Autonegotiation is off, so the link is a forced one and only the receiver can tell whether it
  // works. Invalid words leave the last known state.
  if (words == ConfigWords::kNoChange && !(E1000_TXCW_ANE & E1000_READ_REG(hw, E1000_TXCW)))
    SampleSerdesSync(hw, "SERDES: Link up - forced.\n", nullptr, "SERDES: Link down - force failed.\n");
  // TXCW is read again because BackToAutoneg may just have switched autonegotiation on; its
  // provisional serdes_has_link = true is then replaced by a measured result.
  if (E1000_TXCW_ANE & E1000_READ_REG(hw, E1000_TXCW)) {
    if (E1000_READ_REG(hw, E1000_STATUS) & E1000_STATUS_LU) {
      SampleSerdesSync(hw, "SERDES: Link up - autoneg completed successfully.\n",
                       "SERDES: Link down - invalid codewords detected in autoneg.\n",
                       "SERDES: Link down - no sync.\n");
    } else {
      hw->mac.serdes_has_link = false;
      DEBUGOUT("SERDES: Link down - autoneg failed\n");
    }
  }
  return E1000_SUCCESS;
}

int32_t e1000_poll_fiber_serdes_link_generic(e1000_hw *hw) {
  DEBUGFUNC("e1000_poll_fiber_serdes_link_generic");
  e1000_mac_info *mac = &hw->mac;
  uint32_t i = 0;
  // The delay comes before each read. A link seen on the third read leaves i at 2; only a run
  // without any link leaves it at the limit, which the next test relies on.
  for (; i < FIBER_LINK_UP_LIMIT; i++) {
    msec_delay(10);
    if (E1000_READ_REG(hw, E1000_STATUS) & E1000_STATUS_LU) break;
  }
  if (i == FIBER_LINK_UP_LIMIT) {
    DEBUGOUT("Never got a valid link from auto-neg!!!\n");
    // Set in advance so that the check below forces the link at once instead of only noting the
    // first miss. If the check fails, the flag stays set.
    mac->autoneg_failed = true;
    const int32_t ret = mac->ops.check_for_link(hw);
    if (ret) {
      DEBUGOUT("Error while checking for link\n");
      return ret;
    }
    mac->autoneg_failed = false;
  } else {
    mac->autoneg_failed = false;
    DEBUGOUT("Valid Link Found\n");
  }
  return E1000_SUCCESS;
}

int32_t e1000_setup_fiber_serdes_link_generic(e1000_hw *hw) {
  DEBUGFUNC("e1000_setup_fiber_serdes_link_generic");
  const uint32_t ctrl = E1000_READ_REG(hw, E1000_CTRL);
  hw->mac.ops.config_collision_dist(hw);
  // The advertisement must be in TXCW before the link reset is released below, because negotiation
  // can start from then on.
  int32_t ret = e1000_commit_fc_settings_generic(hw);
  if (ret) return ret;
  DEBUGOUT("Auto-negotiation enabled\n");
  E1000_WRITE_REG(hw, E1000_CTRL, ctrl & ~E1000_CTRL_LRST);
  // The flush pushes the write out to the device, so that the 1 ms wait counts from the release.
  E1000_WRITE_FLUSH(hw);
  msec_delay(1);
  if (hw->phy.media_type == e1000_media_type_internal_serdes || (ctrl & E1000_CTRL_SWDPIN1))
    return e1000_poll_fiber_serdes_link_generic(hw);
  // Without a signal there is no point in waiting out the poll; success is returned and link
  // detection is left to later checks.
  DEBUGOUT("No signal detected\n");
  return E1000_SUCCESS;
}

void e1000_config_collision_dist_generic(e1000_hw *hw) {
  DEBUGFUNC("e1000_config_collision_dist_generic");
  uint32_t tctl = E1000_READ_REG(hw, E1000_TCTL);
  // The field is cleared first, since OR-ing over an old distance would mix the two values.
  tctl &= ~E1000_TCTL_COLD;
  tctl |= E1000_COLLISION_DISTANCE << E1000_COLD_SHIFT;
  E1000_WRITE_REG(hw, E1000_TCTL, tctl);
  E1000_WRITE_FLUSH(hw);
}

int32_t e1000_get_speed_and_duplex_copper_generic(e1000_hw *hw, uint16_t *speed, uint16_t *duplex) {
  DEBUGFUNC("e1000_get_speed_and_duplex_copper_generic");
  const uint32_t status = E1000_READ_REG(hw, E1000_STATUS);
  if (status & E1000_STATUS_SPEED_1000) {
    // The 2500 bit counts only on i225 and only together with the 1000 bit; other types report
    // 1000 whatever it holds.
    if (hw->mac.type == e1000_i225 && (status & E1000_STATUS_SPEED_2500)) {
      *speed = SPEED_2500;
      DEBUGOUT("2500 Mbs, ");
    } else {
      *speed = SPEED_1000;
      DEBUGOUT("1000 Mbs, ");
    }
  } else if (status & E1000_STATUS_SPEED_100) {
    *speed = SPEED_100;
    DEBUGOUT("100 Mbs, ");
  } else {
    *speed = SPEED_10;
    DEBUGOUT("10 Mbs, ");
  }
  if (status & E1000_STATUS_FD) {
    *duplex = FULL_DUPLEX;
    DEBUGOUT("Full Duplex\n");
  } else {
    *duplex = HALF_DUPLEX;
    DEBUGOUT("Half Duplex\n");
  }
  return E1000_SUCCESS;
}

// The result is fixed and no register is read, so it says nothing about whether a link exists.
int32_t e1000_get_speed_and_duplex_fiber_serdes_generic(e1000_hw *, uint16_t *speed, uint16_t *duplex) {
  DEBUGFUNC("e1000_get_speed_and_duplex_fiber_serdes_generic");
  *speed = SPEED_1000;
  *duplex = FULL_DUPLEX;
  return E1000_SUCCESS;
}
