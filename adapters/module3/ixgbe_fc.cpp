// Flow control: the pause bits each port kind advertises (the 1 Gb/s PCS,
// the autonegotiation control, the copper PHY, on the X550EM the internal
// PHY or the firmware PHY's set-up word), what was negotiated with the link
// partner, the pause settings the MAC then runs with, and the MAC link check
// that the negotiation starts from.
#include "adapters/module3/ixgbe_api.h"
#include "adapters/module3/ixgbe_boards.h"
#include "src/efi2/nalos.h"

namespace {

constexpr uint32_t IXGBE_LINKS_UP = 0x40000000;
constexpr uint32_t IXGBE_LINKS_SPEED_82599 = 0x30000000;
constexpr uint32_t IXGBE_LINKS_SPEED_SHIFT = 28;
constexpr uint32_t IXGBE_LINKS_SPEED_NON_STD = 0x08000000;
constexpr uint32_t IXGBE_ESDP_SDP0 = 0x1, IXGBE_ESDP_SDP2 = 0x4;
constexpr uint32_t kLinkPollMs = 100;

// These registers are reached through ReadPortSideband and WritePortSideband, not through
// IXGBE_READ_REG. The pause pair sits at bits 28 and 29 in the local advertisement but at bits 10
// and 11 in the partner's page, which is why ixgbe_negotiate_fc takes separate masks for the two
// sides.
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
  // Receive-only pause has no advertisement of its own; it goes out as the same two bits as full.
  // Strict mode refuses it because the partner could not tell the two apart.
  if (hw->fc.strict_ieee && hw->fc.requested_mode == ixgbe_fc_rx_pause) {
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: ixgbe_fc_rx_pause not valid in strict IEEE mode\n\n", caller);
    return IXGBE_ERR_CONFIG;
  }
  // The change is made in hw->fc itself because later steps compare against full:
  // ixgbe_negotiate_fc would narrow default to receive only, and the switch in
  // ixgbe_fc_enable_generic has no case for it.
  if (hw->fc.requested_mode == ixgbe_fc_default) hw->fc.requested_mode = ixgbe_fc_full;
  switch (hw->fc.requested_mode) {
    case ixgbe_fc_none:
      *sym = *asym = false;
      return IXGBE_SUCCESS;
    case ixgbe_fc_rx_pause:
    case ixgbe_fc_full:
      *sym = *asym = true;
      return IXGBE_SUCCESS;
    case ixgbe_fc_tx_pause:
      *sym = false;
      *asym = true;
      return IXGBE_SUCCESS;
    default:
      NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Flow control param set incorrectly\n\n", caller);
      return IXGBE_ERR_LINK_SETUP;
  }
}

// Both bits are cleared before the wanted ones are set, so an earlier advertisement does not
// survive a narrower mode: 0x30000001 with sym false and asym true becomes 0x20000001. The other
// bits of the register stay as read.
uint32_t WithPause(uint32_t value, bool sym, bool asym) {
  value &= ~(IXGBE_KRM_AN_CNTL_1_SYM_PAUSE | IXGBE_KRM_AN_CNTL_1_ASM_PAUSE);
  if (sym) value |= IXGBE_KRM_AN_CNTL_1_SYM_PAUSE;
  if (asym) value |= IXGBE_KRM_AN_CNTL_1_ASM_PAUSE;
  return value;
}

// What a negotiation falls back to: the requested mode, not negotiated.
void NotNegotiated(ixgbe_hw *hw) {
  // ixgbe_fc_enable_generic programs the MAC from current_mode, so this copy is what makes the
  // requested mode run. It also overwrites whatever an earlier negotiation left there.
  hw->fc.fc_was_autonegged = false;
  hw->fc.current_mode = hw->fc.requested_mode;
}

// Tells whether there can be a negotiation result to read. The disable flag is tested first, so
// with it set the link is not queried at all. The query does not wait, and an empty check_link
// slot counts as link down because link_up starts false.
bool LinkUp(ixgbe_hw *hw, const char *caller) {
  if (hw->fc.disable_fc_autoneg) {
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Flow control autoneg is disabled\n", caller);
    return false;
  }
  uint32_t speed = 0;
  bool link_up = false;
  if (hw->mac.ops.check_link) hw->mac.ops.check_link(hw, &speed, &link_up, false);
  if (!link_up) NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: The link is down\n", caller);
  return link_up;
}

uint32_t Media(ixgbe_hw *hw) { return ixgbe_get_media_type(hw); }

bool IsFiber(uint32_t media) {
  return media == ixgbe_media_type_fiber || media == ixgbe_media_type_fiber_fixed ||
         media == ixgbe_media_type_fiber_qsfp;
}

// The two lists have opposite senses: a fibre device that is listed cannot negotiate, while a
// copper device must be listed to negotiate. A new id that is in neither is thus accepted on fibre
// and refused on copper.
constexpr uint16_t kNoFcAutonegFiber[] = {0x15C4, 0x15CA, 0x15CC, 0x15CE};
constexpr uint16_t kFcAutonegCopper[] = {0x10FA, 0x1512, 0x151C, 0x1528, 0x1560, 0x1563,
                                         0x15AD, 0x15C8, 0x15D1, 0x15E4, 0x15E5};

// 1 Gb/s fibre: the PCS's own autonegotiation must have completed.
int32_t FcAutonegFiber(ixgbe_hw *hw) {
  uint32_t status = IXGBE_READ_REG(hw, IXGBE_PCS1GLSTA);
  if (!(status & IXGBE_PCS1GLSTA_AN_COMPLETE) || (status & IXGBE_PCS1GLSTA_AN_TIMED_OUT)) {
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Auto-Negotiation did not complete or timed out\n",
                  "ixgbe_fc_autoneg_fiber");
    return IXGBE_ERR_FC_NOT_NEGOTIATED;
  }
  return ixgbe_negotiate_fc(hw, IXGBE_READ_REG(hw, IXGBE_PCS1GANA), IXGBE_READ_REG(hw, IXGBE_PCS1GANLP),
                            IXGBE_PCS1GANA_SYM_PAUSE, IXGBE_PCS1GANA_ASM_PAUSE, IXGBE_PCS1GANA_SYM_PAUSE,
                            IXGBE_PCS1GANA_ASM_PAUSE);
}

int32_t FcAutonegBackplane(ixgbe_hw *hw) {
  if (!(IXGBE_READ_REG(hw, IXGBE_LINKS) & IXGBE_LINKS_KX_AN_COMP)) {
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Auto-Negotiation did not complete\n", "ixgbe_fc_autoneg_backplane");
    return IXGBE_ERR_FC_NOT_NEGOTIATED;
  }
  // On the 82599 a completed negotiation is not enough. LINKS2 must also show that the partner
  // takes part, otherwise its page would be read as an answer it never gave.
  if (hw->mac.type == ixgbe_mac_82599EB && !(IXGBE_READ_REG(hw, IXGBE_LINKS2) & IXGBE_LINKS2_AN_SUPPORTED)) {
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Link partner is not AN enabled\n", "ixgbe_fc_autoneg_backplane");
    return IXGBE_ERR_FC_NOT_NEGOTIATED;
  }
  return ixgbe_negotiate_fc(hw, IXGBE_READ_REG(hw, IXGBE_AUTOC), IXGBE_READ_REG(hw, IXGBE_ANLP1), IXGBE_AUTOC_SYM_PAUSE,
                            IXGBE_AUTOC_ASM_PAUSE, IXGBE_ANLP1_SYM_PAUSE, IXGBE_ANLP1_ASM_PAUSE);
}

int32_t FcAutonegCopper(ixgbe_hw *hw) {
  // Both words start at 0 and the read statuses are not looked at. A read that leaves its word at
  // 0 ends as not negotiated, because ixgbe_negotiate_fc refuses a zero word.
  uint16_t local = 0, partner = 0;
  if (!hw->phy.ops.read_reg) return IXGBE_ERR_FC_NOT_NEGOTIATED;
  hw->phy.ops.read_reg(hw, IXGBE_MDIO_AUTO_NEG_ADVT, IXGBE_MDIO_AUTO_NEG_DEV_TYPE, &local);
  hw->phy.ops.read_reg(hw, IXGBE_MDIO_AUTO_NEG_LP, IXGBE_MDIO_AUTO_NEG_DEV_TYPE, &partner);
  return ixgbe_negotiate_fc(hw, local, partner, IXGBE_TAF_SYM_PAUSE, IXGBE_TAF_ASM_PAUSE, IXGBE_TAF_SYM_PAUSE,
                            IXGBE_TAF_ASM_PAUSE);
}

}  // namespace

bool ixgbe_device_supports_autoneg_fc(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_device_supports_autoneg_fc");
  bool supported = false;
  uint32_t media = Media(hw);
  if (IsFiber(media)) {
    if (!ixgbe_device_listed(kNoFcAutonegFiber, hw->device_id)) {
      uint32_t speed = 0;
      bool link_up = false;
      // A fibre link that is down, or has no check_link slot to ask, counts as capable; one that
      // is up at 10 Gb/s does not.
      if (hw->mac.ops.check_link) hw->mac.ops.check_link(hw, &speed, &link_up, false);
      // Pause is negotiated by the 1 Gb/s PCS only.
      supported = !link_up || speed == IXGBE_LINK_SPEED_1GB_FULL;
    }
  } else if (media == ixgbe_media_type_copper) {
    supported = ixgbe_device_listed(kFcAutonegCopper, hw->device_id);
  } else if (media == ixgbe_media_type_backplane) {
    supported = !ixgbe_board_has(hw->device_id, IXGBE_BOARD_NO_FC_AUTONEG);
  }
  if (!supported)
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Device %x does not support flow control autoneg\n",
                  "ixgbe_device_supports_autoneg_fc", hw->device_id);
  return supported;
}

// Without a completed negotiation the requested mode is what runs; with the
// NAL's default (autonegotiation disabled) that is always so.
void ixgbe_fc_autoneg(ixgbe_hw *hw) {
  // No status is returned; the outcome is in fc_was_autonegged and current_mode. On success
  // ixgbe_negotiate_fc has already stored the agreed mode, and on a failure NotNegotiated puts the
  // requested one in its place.
  DEBUGFUNC("ixgbe_fc_autoneg");
  int32_t status = IXGBE_ERR_FC_NOT_NEGOTIATED;
  if (LinkUp(hw, "ixgbe_fc_autoneg") && ixgbe_device_supports_autoneg_fc(hw)) {
    uint32_t media = Media(hw);
    if (IsFiber(media))
      status = FcAutonegFiber(hw);
    else if (media == ixgbe_media_type_backplane)
      status = FcAutonegBackplane(hw);
    else if (media == ixgbe_media_type_copper)
      status = FcAutonegCopper(hw);
  }
  if (status == IXGBE_SUCCESS)
    hw->fc.fc_was_autonegged = true;
  else
    NotNegotiated(hw);
}

// Advertises the requested pause mode where the media negotiates it.
int32_t ixgbe_setup_fc_generic(ixgbe_hw *hw) {
  // The new words are built first and written last, with the PCS registers handled in between. For
  // the backplane the read and the write belong together: the locked flag from prot_autoc_read has
  // to reach prot_autoc_write.
  DEBUGFUNC("ixgbe_setup_fc_generic");
  bool sym = false, asym = false;
  int32_t status = PauseBits(hw, "ixgbe_setup_fc_generic", &sym, &asym);
  if (status != IXGBE_SUCCESS) return status;
  const uint32_t media = Media(hw);
  bool locked = false;
  uint32_t autoc = 0;
  uint16_t copper = 0;
  if (media == ixgbe_media_type_backplane) {
    if (!hw->mac.ops.prot_autoc_read || !hw->mac.ops.prot_autoc_write) return IXGBE_NOT_IMPLEMENTED;
    status = hw->mac.ops.prot_autoc_read(hw, &locked, &autoc);
    if (status != IXGBE_SUCCESS) return status;
    autoc &= ~(IXGBE_AUTOC_SYM_PAUSE | IXGBE_AUTOC_ASM_PAUSE);
    if (sym) autoc |= IXGBE_AUTOC_SYM_PAUSE;
    if (asym) autoc |= IXGBE_AUTOC_ASM_PAUSE;
  } else if (media == ixgbe_media_type_copper && hw->phy.ops.read_reg) {
    hw->phy.ops.read_reg(hw, IXGBE_MDIO_AUTO_NEG_ADVT, IXGBE_MDIO_AUTO_NEG_DEV_TYPE, &copper);
    copper &= (uint16_t) ~(IXGBE_TAF_SYM_PAUSE | IXGBE_TAF_ASM_PAUSE);
    if (sym) copper |= IXGBE_TAF_SYM_PAUSE;
    if (asym) copper |= IXGBE_TAF_ASM_PAUSE;
  }
  if (hw->mac.type < ixgbe_mac_X540) {
    // The 1 Gb/s PCS advertises for the fibre ports.
    uint32_t pcs = IXGBE_READ_REG(hw, IXGBE_PCS1GANA);
    if (IsFiber(media)) {
      pcs &= ~(IXGBE_PCS1GANA_SYM_PAUSE | IXGBE_PCS1GANA_ASM_PAUSE);
      if (sym) pcs |= IXGBE_PCS1GANA_SYM_PAUSE;
      if (asym) pcs |= IXGBE_PCS1GANA_ASM_PAUSE;
    }
    IXGBE_WRITE_REG(hw, IXGBE_PCS1GANA, pcs);
    uint32_t lctl = IXGBE_READ_REG(hw, IXGBE_PCS1GLCTL);
    // In strict mode the PCS must not time out and bring the link up without the partner's answer.
    // Otherwise the bit stays as found.
    if (hw->fc.strict_ieee) lctl &= ~IXGBE_PCS1GLCTL_AN_1G_TIMEOUT_EN;
    IXGBE_WRITE_REG(hw, IXGBE_PCS1GLCTL, lctl);
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Set up FC; PCS1GLCTL = 0x%08X\n", "ixgbe_setup_fc_generic", lctl);
  }
  if (media == ixgbe_media_type_backplane) {
    // The restart bit goes out with the new pause bits; without it the partner would keep what the
    // last negotiation told it. The copper branch below only changes the advertisement and
    // requests no restart, and a copper device that cannot negotiate is skipped with the earlier
    // success status.
    status = hw->mac.ops.prot_autoc_write(hw, autoc | IXGBE_AUTOC_AN_RESTART, locked);
  } else if (media == ixgbe_media_type_copper && hw->phy.ops.write_reg && ixgbe_device_supports_autoneg_fc(hw)) {
    status = hw->phy.ops.write_reg(hw, IXGBE_MDIO_AUTO_NEG_ADVT, IXGBE_MDIO_AUTO_NEG_DEV_TYPE, copper);
  }
  return status;
}

namespace {

bool TxPause(uint32_t mode) { return mode == ixgbe_fc_tx_pause || mode == ixgbe_fc_full || mode == ixgbe_fc_default; }

constexpr uint32_t kRxPbReserve = 0x6000;  // room left above the XOFF threshold

}  // namespace

// Programs the negotiated pause mode: receive and transmit pause enables,
// the per-class XON/XOFF thresholds and the pause timers.
int32_t ixgbe_fc_enable_generic(ixgbe_hw *hw) {
  // The order matters: checks, then the negotiation, then the registers. A setting refused by the
  // checks returns before the negotiation and leaves the hardware as it was.
  DEBUGFUNC("ixgbe_fc_enable_generic");
  // In a pause frame a time of 0 means resume, so a zero setting could not hold the partner off.
  if (!hw->fc.pause_time) return IXGBE_ERR_CONFIG;
  // Thresholds are checked for the mode asked for: negotiation can only
  // narrow it, so a transmit pause that runs was asked for.
  for (uint32_t i = 0; i < IXGBE_DCB_MAX_TRAFFIC_CLASS; i++) {
    if (!TxPause(hw->fc.requested_mode) || !hw->fc.high_water[i]) continue;
    // The gap between the marks keeps XOFF and XON from alternating at one fill level. Marks of
    // 0x40 and 0x80 pass, 0x80 and 0x80 do not. A class with a high mark of 0 was skipped above,
    // as it sends no XOFF.
    if (!hw->fc.low_water[i] || hw->fc.low_water[i] >= hw->fc.high_water[i]) {
      NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Invalid water mark configuration\n", "ixgbe_fc_enable_generic");
      return IXGBE_ERR_CONFIG;
    }
  }
  if (hw->mac.ops.fc_autoneg)
    hw->mac.ops.fc_autoneg(hw);
  else
    ixgbe_fc_autoneg(hw);

  uint32_t mflcn = IXGBE_READ_REG(hw, IXGBE_MFLCN) & ~IXGBE_MFLCN_RFCE;
  uint32_t fccfg = IXGBE_READ_REG(hw, IXGBE_FCCFG) & ~IXGBE_FCCFG_TFCE_802_3X;
  switch (hw->fc.current_mode) {
    case ixgbe_fc_none:
      break;
    case ixgbe_fc_rx_pause:
      mflcn |= IXGBE_MFLCN_RFCE;
      break;
    case ixgbe_fc_tx_pause:
      fccfg |= IXGBE_FCCFG_TFCE_802_3X;
      break;
    case ixgbe_fc_full:
      mflcn |= IXGBE_MFLCN_RFCE;
      fccfg |= IXGBE_FCCFG_TFCE_802_3X;
      break;
    default:
      NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Flow control param set incorrectly\n\n", "ixgbe_fc_enable_generic");
      return IXGBE_ERR_LINK_SETUP;
  }
  IXGBE_WRITE_REG(hw, IXGBE_MFLCN, mflcn | IXGBE_MFLCN_PMCF);
  IXGBE_WRITE_REG(hw, IXGBE_FCCFG, fccfg);

  // The thresholds follow the mode that runs, not the one asked for: when the partner narrowed
  // full to receive only, the classes get no XOFF.
  const bool tx_pause = hw->fc.current_mode == ixgbe_fc_tx_pause || hw->fc.current_mode == ixgbe_fc_full;
  for (uint32_t i = 0; i < IXGBE_DCB_MAX_TRAFFIC_CLASS; i++) {
    uint32_t fcrth = 0;
    if (tx_pause && hw->fc.high_water[i]) {
      // The marks are in KiB and the registers take bytes, hence the shift by 10: a low mark of
      // 0x40 gives 0x10000 and a high mark of 0x80 gives 0x20000, before the enable bits are
      // added.
      IXGBE_WRITE_REG(hw, IXGBE_FCRTL0 + 4 * i, (hw->fc.low_water[i] << 10) | IXGBE_FCRTL_XONE);
      fcrth = (hw->fc.high_water[i] << 10) | IXGBE_FCRTH_FCEN;
    } else {
      IXGBE_WRITE_REG(hw, IXGBE_FCRTL0 + 4 * i, 0);
      // No XOFF: the threshold sits just under the top of the class's
      // buffer; a buffer smaller than the reserve (an unused class) gets 0
      // rather than a wrapped-around threshold.
      uint32_t pb = IXGBE_READ_REG(hw, IXGBE_RXPBSIZE0 + 4 * i);
      fcrth = pb > kRxPbReserve ? pb - kRxPbReserve : 0;
    }
    IXGBE_WRITE_REG(hw, IXGBE_FCRTH0 + 4 * i, fcrth);
  }
  // One timer register serves two classes, a 16-bit half each. The multiplication copies the time
  // into both halves, 0x0680 to 0x06800680, and half as many registers are written as there are
  // classes.
  const uint32_t timer = (uint32_t)hw->fc.pause_time * 0x00010001u;
  for (uint32_t i = 0; i < IXGBE_DCB_MAX_TRAFFIC_CLASS / 2; i++) IXGBE_WRITE_REG(hw, IXGBE_FCTTV0 + 4 * i, timer);
  // XOFF is renewed at half the pause time, before the partner's timer can run out: 0x340 for
  // 0x0680.
  IXGBE_WRITE_REG(hw, IXGBE_FCRTV, hw->fc.pause_time / 2);
  return IXGBE_SUCCESS;
}

// The status is always success; the answer is in the two outputs. The speed is decoded from the
// last LINKS value even when the up bit is clear, so callers must look at *link_up before they use
// it.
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
  // The register can hold an old link state until it is read, so the first read clears that and
  // the second is the one evaluated.
  uint32_t links_orig = IXGBE_READ_REG(hw, IXGBE_LINKS);
  uint32_t links = IXGBE_READ_REG(hw, IXGBE_LINKS);
  if (links_orig != links)
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: LINKS changed from %08X to %08X\n", "ixgbe_check_mac_link_generic",
                  links_orig, links);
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
  // LINKS 0x60000000 has the up bit and speed code 2, which is 1 Gb/s. Code 0 means 10 Mb/s on
  // boards whose PHY the firmware runs and gives 0, no known speed, on the others.
  switch ((links & IXGBE_LINKS_SPEED_82599) >> IXGBE_LINKS_SPEED_SHIFT) {
    case 0:
      *speed = ixgbe_board_has(hw->device_id, IXGBE_BOARD_FIRMWARE_PHY) ? IXGBE_LINK_SPEED_10_FULL : 0;
      break;
    case 1:
      *speed = hw->mac.type == ixgbe_mac_X550 && non_std ? IXGBE_LINK_SPEED_5GB_FULL : IXGBE_LINK_SPEED_100_FULL;
      break;
    case 2:
      *speed = IXGBE_LINK_SPEED_1GB_FULL;
      break;
    default:
      *speed = hw->mac.type >= ixgbe_mac_X550 && non_std ? IXGBE_LINK_SPEED_2_5GB_FULL : IXGBE_LINK_SPEED_10GB_FULL;
      break;
  }
  return IXGBE_SUCCESS;
}

int32_t ixgbe_negotiate_fc(ixgbe_hw *hw, uint32_t adv_reg, uint32_t lp_reg, uint32_t adv_sym, uint32_t adv_asm,
                           uint32_t lp_sym, uint32_t lp_asm) {
  // A word of 0 is taken as no advertisement at all, not as one without pause bits, and
  // current_mode is left alone.
  if (!adv_reg || !lp_reg) {
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE,
                  "%s: Local or link partner's advertised flow control settings are NULL. Local: %x, link "
                  "partner: %x\n\n",
                  "ixgbe_negotiate_fc", adv_reg, lp_reg);
    return IXGBE_ERR_FC_NOT_NEGOTIATED;
  }
  if ((adv_reg & adv_sym) && (lp_reg & lp_sym)) {
    // Receive only was advertised as both bits, like full, so the partner may agree to more than
    // was asked; the requested mode narrows it back.
    if (hw->fc.requested_mode == ixgbe_fc_full) {
      hw->fc.current_mode = ixgbe_fc_full;
      NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Flow Control = FULL.\n", "ixgbe_negotiate_fc");
    } else {
      hw->fc.current_mode = ixgbe_fc_rx_pause;
      NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Flow Control=RX PAUSE frames only\n", "ixgbe_negotiate_fc");
    }
  } else if (!(adv_reg & adv_sym) && (adv_reg & adv_asm) && (lp_reg & lp_sym) && (lp_reg & lp_asm)) {
    // Local asymmetric only, partner both: the partner will obey pause frames, but this port did
    // not offer to, so it only sends them.
    hw->fc.current_mode = ixgbe_fc_tx_pause;
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Flow Control = TX PAUSE frames only.\n", "ixgbe_negotiate_fc");
  } else if ((adv_reg & adv_sym) && (adv_reg & adv_asm) && !(lp_reg & lp_sym) && (lp_reg & lp_asm)) {
    hw->fc.current_mode = ixgbe_fc_rx_pause;
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Flow Control = RX PAUSE frames only.\n", "ixgbe_negotiate_fc");
  } else {
    // This is still a completed negotiation: the status is success, so the callers keep none as
    // the agreed mode and do not fall back to the requested one.
    hw->fc.current_mode = ixgbe_fc_none;
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Flow Control = NONE.\n", "ixgbe_negotiate_fc");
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
      // Set whatever the write returned. The bits are offered to the partner, but LinkUp now
      // refuses to negotiate and the requested mode is used as it stands.
      hw->fc.disable_fc_autoneg = true;
      break;
    }
    default:
      break;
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
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Auto-Negotiation did not complete\n",
                  "ixgbe_setup_fc_backplane_x550em_a");
    return status;
  }
  status = WritePortSideband(hw, IXGBE_KRM_AN_CNTL_1, WithPause(value, sym, asym));
  if (status != IXGBE_SUCCESS) return status;
  // The restart must come after the write, or the partner would be offered the old bits. Unlike
  // ixgbe_setup_fc_X550em this leaves disable_fc_autoneg alone, so
  // ixgbe_fc_autoneg_backplane_x550em_a can read the result later.
  return ixgbe_restart_an_internal_phy_x550em(hw);
}

void ixgbe_fc_autoneg_backplane_x550em_a(ixgbe_hw *hw) {
  const char *caller = "ixgbe_fc_autoneg_backplane_x550em_a";
  int32_t status = IXGBE_ERR_FC_NOT_NEGOTIATED;
  if (LinkUp(hw, caller)) {
    uint32_t link_s1 = 0, local = 0, partner = 0;
    if (ReadPortSideband(hw, IXGBE_KRM_LINK_S1, &link_s1) != IXGBE_SUCCESS ||
        !(link_s1 & IXGBE_KRM_LINK_S1_MAC_AN_COMPLETE) ||
        ReadPortSideband(hw, IXGBE_KRM_AN_CNTL_1, &local) != IXGBE_SUCCESS ||
        ReadPortSideband(hw, IXGBE_KRM_LP_BASE_PAGE_HIGH, &partner) != IXGBE_SUCCESS) {
      NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Auto-Negotiation did not complete\n", caller);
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
      NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Auto-Negotiation did not complete\n", caller);
    } else {
      // The same word is passed twice, and the masks pick the two sides out of it. 0x31300000 has
      // all four pause bits and the completion bit set, which resolves to full when full was
      // requested. The completion bit also means that the word cannot be 0 here.
      status = ixgbe_negotiate_fc(hw, info[0], info[0], FW_PHY_ACT_GET_LINK_INFO_FC_RX, FW_PHY_ACT_GET_LINK_INFO_FC_TX,
                                  FW_PHY_ACT_GET_LINK_INFO_LP_FC_RX, FW_PHY_ACT_GET_LINK_INFO_LP_FC_TX);
    }
  }
  if (status == IXGBE_SUCCESS)
    hw->fc.fc_was_autonegged = true;
  else
    NotNegotiated(hw);
}

// No link check and no negotiation here: the requested mode runs, whatever the partner offers.
void ixgbe_fc_autoneg_fiber_x550em_a(ixgbe_hw *hw) { NotNegotiated(hw); }
