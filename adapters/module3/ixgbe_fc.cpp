// Flow control on the X550EM ports: the pause bits each port kind advertises
// (internal-PHY autonegotiation control or the firmware PHY's set-up word),
// what was negotiated with the link partner, and the MAC link check that the
// negotiation starts from.
#include "adapters/module3/ixgbe_api.h"
#include "src/efi2/nalos.h"

namespace {

constexpr uint32_t IXGBE_LINKS_UP = 0x40000000;
constexpr uint32_t IXGBE_LINKS_SPEED_82599 = 0x30000000;
constexpr uint32_t IXGBE_LINKS_SPEED_SHIFT = 28;
constexpr uint32_t IXGBE_LINKS_SPEED_NON_STD = 0x08000000;
constexpr uint32_t IXGBE_ESDP_SDP0 = 0x1, IXGBE_ESDP_SDP2 = 0x4;
constexpr uint32_t kLinkPollMs = 100;

constexpr uint32_t IXGBE_KRM_LINK_S1 = 0x4200;
constexpr uint32_t IXGBE_KRM_AN_CNTL_1 = 0x422C;
constexpr uint32_t IXGBE_KRM_LP_BASE_PAGE_HIGH = 0x436C;
constexpr uint32_t IXGBE_KRM_LINK_S1_MAC_AN_COMPLETE = 1u << 28;
constexpr uint32_t IXGBE_KRM_AN_CNTL_1_SYM_PAUSE = 1u << 28;
constexpr uint32_t IXGBE_KRM_AN_CNTL_1_ASM_PAUSE = 1u << 29;
constexpr uint32_t IXGBE_KRM_LP_BASE_PAGE_HIGH_SYM_PAUSE = 1u << 10;
constexpr uint32_t IXGBE_KRM_LP_BASE_PAGE_HIGH_ASM_PAUSE = 1u << 11;

// The firmware PHY's link state (activity 3).
constexpr uint16_t FW_PHY_ACT_GET_LINK_INFO = 3;
constexpr uint32_t FW_PHY_ACT_GET_LINK_INFO_AN_COMPLETE = 1u << 24;
constexpr uint32_t FW_PHY_ACT_GET_LINK_INFO_FC_RX = 0x200000;
constexpr uint32_t FW_PHY_ACT_GET_LINK_INFO_FC_TX = 0x100000;
constexpr uint32_t FW_PHY_ACT_GET_LINK_INFO_LP_FC_RX = 0x20000000;
constexpr uint32_t FW_PHY_ACT_GET_LINK_INFO_LP_FC_TX = 0x10000000;

// The checks both set-ups share, and the pause bits the requested mode asks
// for; "default" becomes "full".
int32_t PauseBits(ixgbe_hw *hw, const char *caller, bool *sym, bool *asym) {
  if (hw->fc.strict_ieee && hw->fc.requested_mode == ixgbe_fc_rx_pause) {
    NalDebugPrint(0x40, "%s: ixgbe_fc_rx_pause not valid in strict IEEE mode\n\n", caller);
    return IXGBE_ERR_CONFIG;
  }
  if (hw->fc.requested_mode == ixgbe_fc_default) hw->fc.requested_mode = ixgbe_fc_full;
  switch (hw->fc.requested_mode) {
    case ixgbe_fc_none: *sym = *asym = false; return IXGBE_SUCCESS;
    case ixgbe_fc_rx_pause:
    case ixgbe_fc_full: *sym = *asym = true; return IXGBE_SUCCESS;
    case ixgbe_fc_tx_pause:
      *sym = false;
      *asym = true;
      return IXGBE_SUCCESS;
    default:
      NalDebugPrint(0x40, "%s: Flow control param set incorrectly\n\n", caller);
      return IXGBE_ERR_LINK_SETUP;
  }
}

uint32_t WithPause(uint32_t value, bool sym, bool asym) {
  value &= ~(IXGBE_KRM_AN_CNTL_1_SYM_PAUSE | IXGBE_KRM_AN_CNTL_1_ASM_PAUSE);
  if (sym) value |= IXGBE_KRM_AN_CNTL_1_SYM_PAUSE;
  if (asym) value |= IXGBE_KRM_AN_CNTL_1_ASM_PAUSE;
  return value;
}

// What a negotiation falls back to: the requested mode, not negotiated.
void NotNegotiated(ixgbe_hw *hw) {
  hw->fc.fc_was_autonegged = false;
  hw->fc.current_mode = hw->fc.requested_mode;
}

bool LinkUp(ixgbe_hw *hw, const char *caller) {
  if (hw->fc.disable_fc_autoneg) {
    NalDebugPrint(0x40, "%s: Flow control autoneg is disabled\n", caller);
    return false;
  }
  uint32_t speed = 0;
  bool link_up = false;
  if (hw->mac.ops.check_link) hw->mac.ops.check_link(hw, &speed, &link_up, false);
  if (!link_up) NalDebugPrint(0x40, "%s: The link is down\n", caller);
  return link_up;
}

}  // namespace

int32_t ixgbe_check_mac_link_generic(ixgbe_hw *hw, uint32_t *speed, bool *link_up, bool link_up_wait_to_complete) {
  uint32_t media = hw->mac.ops.get_media_type ? hw->mac.ops.get_media_type(hw) : ixgbe_media_type_unknown;
  if (hw->phy.sfp_setup_needed && (media == ixgbe_media_type_fiber || media == ixgbe_media_type_fiber_qsfp)) {
    // The module's presence pin first.
    uint32_t pin = hw->mac.type == ixgbe_mac_82599EB                                          ? IXGBE_ESDP_SDP2
                   : hw->mac.type == ixgbe_mac_X550EM_x || hw->mac.type == ixgbe_mac_X550EM_a ? IXGBE_ESDP_SDP0
                                                                                               : 0;
    if (!pin || !(IXGBE_READ_REG(hw, IXGBE_ESDP) & pin)) {
      *link_up = false;
      *speed = 0;
      return IXGBE_SUCCESS;
    }
  }
  uint32_t links_orig = IXGBE_READ_REG(hw, IXGBE_LINKS);
  uint32_t links = IXGBE_READ_REG(hw, IXGBE_LINKS);
  if (links_orig != links)
    NalDebugPrint(0x40, "%s: LINKS changed from %08X to %08X\n", "ixgbe_check_mac_link_generic", links_orig, links);
  if (link_up_wait_to_complete) {
    *link_up = false;
    for (uint32_t i = 0; i < hw->mac.max_link_up_time; i++) {
      if (links & IXGBE_LINKS_UP) {
        *link_up = true;
        break;
      }
      msec_delay(kLinkPollMs);
      links = IXGBE_READ_REG(hw, IXGBE_LINKS);
    }
  } else {
    *link_up = (links & IXGBE_LINKS_UP) != 0;
  }
  bool non_std = !(links & IXGBE_LINKS_SPEED_NON_STD);
  switch ((links & IXGBE_LINKS_SPEED_82599) >> IXGBE_LINKS_SPEED_SHIFT) {
    case 0:
      *speed = (hw->device_id == 0x15E4 || hw->device_id == 0x15E5) ? IXGBE_LINK_SPEED_10_FULL : 0;
      break;
    case 1:
      *speed = hw->mac.type == ixgbe_mac_X550 && non_std ? IXGBE_LINK_SPEED_5GB_FULL : IXGBE_LINK_SPEED_100_FULL;
      break;
    case 2: *speed = IXGBE_LINK_SPEED_1GB_FULL; break;
    default:
      *speed = hw->mac.type >= ixgbe_mac_X550 && hw->mac.type <= ixgbe_mac_X550EM_a && non_std
                   ? IXGBE_LINK_SPEED_2_5GB_FULL
                   : IXGBE_LINK_SPEED_10GB_FULL;
      break;
  }
  return IXGBE_SUCCESS;
}

int32_t ixgbe_negotiate_fc(ixgbe_hw *hw, uint32_t adv_reg, uint32_t lp_reg, uint32_t adv_sym, uint32_t adv_asm,
                           uint32_t lp_sym, uint32_t lp_asm) {
  if (!adv_reg || !lp_reg) {
    NalDebugPrint(0x40, "%s: Local or link partner's advertised flow control settings are NULL. Local: %x, link "
                  "partner: %x\n\n", "ixgbe_negotiate_fc", adv_reg, lp_reg);
    return IXGBE_ERR_FC_NOT_NEGOTIATED;
  }
  if ((adv_reg & adv_sym) && (lp_reg & lp_sym)) {
    if (hw->fc.requested_mode == ixgbe_fc_full) {
      hw->fc.current_mode = ixgbe_fc_full;
      NalDebugPrint(0x40, "%s: Flow Control = FULL.\n", "ixgbe_negotiate_fc");
    } else {
      hw->fc.current_mode = ixgbe_fc_rx_pause;
      NalDebugPrint(0x40, "%s: Flow Control=RX PAUSE frames only\n", "ixgbe_negotiate_fc");
    }
  } else if (!(adv_reg & adv_sym) && (adv_reg & adv_asm) && (lp_reg & lp_sym) && (lp_reg & lp_asm)) {
    hw->fc.current_mode = ixgbe_fc_tx_pause;
    NalDebugPrint(0x40, "%s: Flow Control = TX PAUSE frames only.\n", "ixgbe_negotiate_fc");
  } else if ((adv_reg & adv_sym) && (adv_reg & adv_asm) && !(lp_reg & lp_sym) && (lp_reg & lp_asm)) {
    hw->fc.current_mode = ixgbe_fc_rx_pause;
    NalDebugPrint(0x40, "%s: Flow Control = RX PAUSE frames only.\n", "ixgbe_negotiate_fc");
  } else {
    hw->fc.current_mode = ixgbe_fc_none;
    NalDebugPrint(0x40, "%s: Flow Control = NONE.\n", "ixgbe_negotiate_fc");
  }
  return IXGBE_SUCCESS;
}

int32_t ixgbe_setup_fc_X550em(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_setup_fc_X550em");
  bool sym = false, asym = false;
  int32_t status = PauseBits(hw, "ixgbe_setup_fc_X550em", &sym, &asym);
  if (status != IXGBE_SUCCESS) return status;
  switch (hw->device_id) {
    case 0x15B0:
      hw->fc.disable_fc_autoneg = true;
      break;
    case 0x15AB:
    case 0x15C2:
    case 0x15C3: {
      uint32_t value = 0;
      status = ReadPortSideband(hw, IXGBE_KRM_AN_CNTL_1, &value);
      if (status != IXGBE_SUCCESS) return status;
      status = WritePortSideband(hw, IXGBE_KRM_AN_CNTL_1, WithPause(value, sym, asym));
      hw->fc.disable_fc_autoneg = true;
      break;
    }
    default: break;
  }
  return status;
}

int32_t ixgbe_setup_fc_backplane_x550em_a(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_setup_fc_backplane_x550em_a");
  bool sym = false, asym = false;
  int32_t status = PauseBits(hw, "ixgbe_setup_fc_backplane_x550em_a", &sym, &asym);
  if (status != IXGBE_SUCCESS) return status;
  uint32_t value = 0;
  status = ReadPortSideband(hw, IXGBE_KRM_AN_CNTL_1, &value);
  if (status != IXGBE_SUCCESS) {
    NalDebugPrint(0x40, "%s: Auto-Negotiation did not complete\n", "ixgbe_setup_fc_backplane_x550em_a");
    return status;
  }
  status = WritePortSideband(hw, IXGBE_KRM_AN_CNTL_1, WithPause(value, sym, asym));
  if (status != IXGBE_SUCCESS) return status;
  return ixgbe_restart_an_internal_phy_x550em(hw);
}

void ixgbe_fc_autoneg_backplane_x550em_a(ixgbe_hw *hw) {
  const char *caller = "ixgbe_fc_autoneg_backplane_x550em_a";
  int32_t status = IXGBE_ERR_FC_NOT_NEGOTIATED;
  if (LinkUp(hw, caller)) {
    uint32_t link_s1 = 0, local = 0, partner = 0;
    if (ReadPortSideband(hw, IXGBE_KRM_LINK_S1, &link_s1) != IXGBE_SUCCESS || !(link_s1 & IXGBE_KRM_LINK_S1_MAC_AN_COMPLETE) ||
        ReadPortSideband(hw, IXGBE_KRM_AN_CNTL_1, &local) != IXGBE_SUCCESS ||
        ReadPortSideband(hw, IXGBE_KRM_LP_BASE_PAGE_HIGH, &partner) != IXGBE_SUCCESS) {
      NalDebugPrint(0x40, "%s: Auto-Negotiation did not complete\n", caller);
    } else {
      status = ixgbe_negotiate_fc(hw, local, partner, IXGBE_KRM_AN_CNTL_1_SYM_PAUSE, IXGBE_KRM_AN_CNTL_1_ASM_PAUSE,
                                  IXGBE_KRM_LP_BASE_PAGE_HIGH_SYM_PAUSE, IXGBE_KRM_LP_BASE_PAGE_HIGH_ASM_PAUSE);
    }
  }
  if (status == IXGBE_SUCCESS)
    hw->fc.fc_was_autonegged = true;
  else
    NotNegotiated(hw);
}

void ixgbe_fc_autoneg_sgmii_x550em_a(ixgbe_hw *hw) {
  const char *caller = "ixgbe_fc_autoneg_sgmii_x550em_a";
  int32_t status = IXGBE_ERR_FC_NOT_NEGOTIATED;
  if (LinkUp(hw, caller)) {
    uint32_t info[4] = {0, 0, 0, 0};
    if (ixgbe_fw_phy_activity(hw, FW_PHY_ACT_GET_LINK_INFO, &info) != IXGBE_SUCCESS ||
        !(info[0] & FW_PHY_ACT_GET_LINK_INFO_AN_COMPLETE)) {
      NalDebugPrint(0x40, "%s: Auto-Negotiation did not complete\n", caller);
    } else {
      status = ixgbe_negotiate_fc(hw, info[0], info[0], FW_PHY_ACT_GET_LINK_INFO_FC_RX, FW_PHY_ACT_GET_LINK_INFO_FC_TX,
                                  FW_PHY_ACT_GET_LINK_INFO_LP_FC_RX, FW_PHY_ACT_GET_LINK_INFO_LP_FC_TX);
    }
  }
  if (status == IXGBE_SUCCESS)
    hw->fc.fc_was_autonegged = true;
  else
    NotNegotiated(hw);
}

void ixgbe_fc_autoneg_fiber_x550em_a(ixgbe_hw *hw) { NotNegotiated(hw); }
