// The X550EM ports' link set-ups through the internal PHY's sideband
// registers (KR, KX4 and SGMII backplanes, the firmware-managed copper PHY's
// SGMII side), and the link operations each port kind gets at open. The
// sideband registers exist once per port; port 1's sit 0x4000 above port 0's.
#include "adapters/module3/ixgbe_api.h"
#include "adapters/module3/ixgbe_boards.h"
#include "src/efi2/nalos.h"

namespace {

// Passed as the target of the KX4 register accesses, which call the sideband operations directly;
// the KRM registers go through the port helpers instead.
constexpr uint32_t IXGBE_SB_IOSF_TARGET_KX4_PHY = 2;
constexpr uint32_t IXGBE_KRM_LINK_CTRL_1 = 0x420C;
constexpr uint32_t IXGBE_KRM_AN_CNTL_8 = 0x42A0;
constexpr uint32_t IXGBE_KRM_PMD_FLX_MASK_ST20 = 0x5054;
constexpr uint32_t IXGBE_KX4_LINK_CNTL_1 = 0x4C;

// Bits are ORed into a value read first, so a restart keeps the capabilities and the enable bit
// already in the register.
constexpr uint32_t IXGBE_KRM_LINK_CTRL_1_TETH_AN_RESTART = 1u << 31;
constexpr uint32_t IXGBE_KRM_LINK_CTRL_1_TETH_AN_ENABLE = 1u << 29;
constexpr uint32_t IXGBE_KRM_LINK_CTRL_1_TETH_AN_CAP_KR = 1u << 18;
constexpr uint32_t IXGBE_KRM_LINK_CTRL_1_TETH_AN_CAP_KX = 1u << 16;
constexpr uint32_t IXGBE_KRM_PMD_FLX_MASK_ST20_AN_RESTART = 1u << 31;
// 0x5054 for a KR backplane: the speed field (bits 28:25) by value.
constexpr uint32_t kFlxKrKeep = 0xC9FFFFFF, kFlxKrSet = 0x48000000;
// SGMII: link control 1, 0x42A0 and 0x5054 as the two SGMII port kinds set
// them.
constexpr uint32_t kSgmiiLinkKeep = 0xDFFFFAFF, kSgmiiLinkSet = 0x3200;
// Bits 19 and 12 of 0x42A0: ixgbe_setup_sgmii sets them, ixgbe_setup_sgmii_fw clears them.
constexpr uint32_t kSgmiiAnCntl8 = 0x81000;
// A Keep mask is ANDed with the register, then the Set bits are ORed in. Here bits 30, 28 and 27
// are cleared and bits 29, 26 and 25 set.
constexpr uint32_t kSgmiiFlxKeep = 0xA7FFFFFF, kSgmiiFlxSet = 0x26000000;
// Clears bit 29, the auto-negotiation enable, and the field in bits 10:8, which stays 0 as 0x3000
// sets only bits 13 and 12. The other SGMII pair leaves 2 in that field.
constexpr uint32_t kSgmiiFwLinkKeep = 0xDFFFF8FF, kSgmiiFwLinkSet = 0x3000;
constexpr uint32_t kSgmiiFwFlxKeep = 0xC7FFFFFF, kSgmiiFwFlxSet = 0x46000000;
// IXFI (X550EM_x, towards the retimer or the copper PHY): link control 1's
// speed field, then the IXFI block's own registers.
constexpr uint32_t kIxfiLinkKeep = 0xDFFFF8FF, kIxfiLink10G = 0x400, kIxfiLink1G = 0x200;
constexpr uint32_t IXGBE_KRM_DSP_TXFFE_STATE_4 = 0x4634;
constexpr uint32_t IXGBE_KRM_DSP_TXFFE_STATE_5 = 0x4638;
constexpr uint32_t IXGBE_KRM_RX_TRN_LINKUP_CTRL = 0x4B00;
constexpr uint32_t IXGBE_KRM_TX_COEFF_CTRL_1 = 0x5520;
constexpr uint32_t kIxfiLinkupCtrlSet = 0x10;
// Bits 16, 15 and 6, cleared alike in both TXFFE state registers.
constexpr uint32_t kIxfiTxffeClear = 0x18040;
constexpr uint32_t kIxfiCoeffSet = 0x8000000E;
// SFI on the X550EM_a: 0x5054's speed field (bits 30:25).
constexpr uint32_t kSfiFlxKeep = 0x81FFFFFF, kSfiFlx10G = 0x30000000, kSfiFlx1G = 0x20000000;

// Restart and enable sit at the same bits as in the KR register, but the 10 Gb/s capability is bit
// 17 here and bit 18 there, so the two sets of constants can't be swapped.
constexpr uint32_t IXGBE_KX4_LINK_CNTL_1_TETH_AN_RESTART = 1u << 31;
constexpr uint32_t IXGBE_KX4_LINK_CNTL_1_TETH_FORCE_LINK_UP = 1u << 30;
constexpr uint32_t IXGBE_KX4_LINK_CNTL_1_TETH_AN_ENABLE = 1u << 29;
constexpr uint32_t IXGBE_KX4_LINK_CNTL_1_TETH_AN_CAP_KX4 = 1u << 17;
constexpr uint32_t IXGBE_KX4_LINK_CNTL_1_TETH_AN_CAP_KX = 1u << 16;
constexpr uint32_t IXGBE_KX4_LINK_CNTL_1_TETH_EEE_CAP_KX4 = 1u << 10;
constexpr uint32_t IXGBE_KX4_LINK_CNTL_1_TETH_EEE_CAP_KX = 1u << 9;
constexpr uint32_t IXGBE_KX4_LINK_CNTL_1_TETH_FORCE_2_5G = 1u << 8;

// Last step of both SGMII set-ups. Without a setup_link_speed operation they return
// IXGBE_NOT_IMPLEMENTED, although the sideband registers have been written by then.
int32_t SetupLinkSpeed(ixgbe_hw *hw, uint32_t speed, bool wait) {
  if (!hw->phy.ops.setup_link_speed) return IXGBE_NOT_IMPLEMENTED;
  return hw->phy.ops.setup_link_speed(hw, speed, wait);
}

}  // namespace

// Shared last sideband step of the KR, SGMII, IXFI and SFI set-ups: they write their mode first,
// then call this to restart the link with it.
int32_t ixgbe_restart_an_internal_phy_x550em(ixgbe_hw *hw) {
  uint32_t value = 0;
  int32_t status = ReadPortSideband(hw, IXGBE_KRM_LINK_CTRL_1, &value);
  if (status != IXGBE_SUCCESS) {
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Auto-negotiation did not complete\n",
                  "ixgbe_restart_an_internal_phy_x550em");
    return status;
  }
  status = WritePortSideband(hw, IXGBE_KRM_LINK_CTRL_1, value | IXGBE_KRM_LINK_CTRL_1_TETH_AN_RESTART);
  // The X550EM_a has a second restart bit, in 0x5054, set only after the first write succeeded;
  // other MACs are done here.
  if (status != IXGBE_SUCCESS || hw->mac.type != ixgbe_mac_X550EM_a) return status;
  status = ReadPortSideband(hw, IXGBE_KRM_PMD_FLX_MASK_ST20, &value);
  if (status != IXGBE_SUCCESS) {
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Auto-negotiation did not complete\n",
                  "ixgbe_restart_an_internal_phy_x550em");
    return status;
  }
  return WritePortSideband(hw, IXGBE_KRM_PMD_FLX_MASK_ST20, value | IXGBE_KRM_PMD_FLX_MASK_ST20_AN_RESTART);
}

int32_t ixgbe_setup_kr_speed_x550em(ixgbe_hw *hw, uint32_t speed) {
  uint32_t value = 0;
  int32_t status = ReadPortSideband(hw, IXGBE_KRM_LINK_CTRL_1, &value);
  if (status != IXGBE_SUCCESS) return status;
  // Both capabilities are cleared first so that a speed no longer asked for is not still
  // advertised. Going from 10 to 1 Gb/s turns 0x20040000 into 0x20010000, and the restart then
  // writes 0xA0010000. Speeds other than 10 and 1 Gb/s add no capability.
  value &= ~(IXGBE_KRM_LINK_CTRL_1_TETH_AN_CAP_KR | IXGBE_KRM_LINK_CTRL_1_TETH_AN_CAP_KX);
  value |= IXGBE_KRM_LINK_CTRL_1_TETH_AN_ENABLE;
  if (speed & IXGBE_LINK_SPEED_10GB_FULL) value |= IXGBE_KRM_LINK_CTRL_1_TETH_AN_CAP_KR;
  if (speed & IXGBE_LINK_SPEED_1GB_FULL) value |= IXGBE_KRM_LINK_CTRL_1_TETH_AN_CAP_KX;
  status = WritePortSideband(hw, IXGBE_KRM_LINK_CTRL_1, value);
  if (status != IXGBE_SUCCESS) return status;
  // Must come before the restart, which reads 0x5054 back and adds its own bit to the speed field
  // set here.
  if (hw->mac.type == ixgbe_mac_X550EM_a) {
    status = UpdatePortSideband(hw, IXGBE_KRM_PMD_FLX_MASK_ST20, kFlxKrKeep, kFlxKrSet);
    if (status != IXGBE_SUCCESS) return status;
  }
  return ixgbe_restart_an_internal_phy_x550em(hw);
}

int32_t ixgbe_setup_kr_x550em(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_setup_kr_x550em");
  // A 2.5 Gb/s backplane keeps the link the firmware set.
  if (hw->phy.autoneg_advertised & IXGBE_LINK_SPEED_2_5GB_FULL) return IXGBE_SUCCESS;
  // Success without touching a register, so a caller can't tell from the status that the link was
  // left alone.
  if (ixgbe_check_reset_blocked(hw)) return IXGBE_SUCCESS;
  return ixgbe_setup_kr_speed_x550em(hw, hw->phy.autoneg_advertised);
}

int32_t ixgbe_setup_kx4_x550em(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_setup_kx4_x550em");
  uint32_t reg = IXGBE_KX4_LINK_CNTL_1;
  uint32_t value = 0;
  int32_t status = hw->mac.ops.read_iosf_sb_reg(hw, reg, IXGBE_SB_IOSF_TARGET_KX4_PHY, &value);
  if (status != IXGBE_SUCCESS) return status;
  // An exact comparison: 2.5 Gb/s together with other speeds takes the auto-negotiation path,
  // where it adds no bit. With 10 and 1 Gb/s the bits ORed in come to 0xA0030000.
  if (hw->phy.autoneg_advertised != IXGBE_LINK_SPEED_2_5GB_FULL) {
    value &= ~(IXGBE_KX4_LINK_CNTL_1_TETH_FORCE_LINK_UP | IXGBE_KX4_LINK_CNTL_1_TETH_AN_CAP_KX4 |
               IXGBE_KX4_LINK_CNTL_1_TETH_AN_CAP_KX);
    value |= IXGBE_KX4_LINK_CNTL_1_TETH_AN_ENABLE;
    if (hw->phy.autoneg_advertised & IXGBE_LINK_SPEED_10GB_FULL) value |= IXGBE_KX4_LINK_CNTL_1_TETH_AN_CAP_KX4;
    if (hw->phy.autoneg_advertised & IXGBE_LINK_SPEED_1GB_FULL) value |= IXGBE_KX4_LINK_CNTL_1_TETH_AN_CAP_KX;
    value |= IXGBE_KX4_LINK_CNTL_1_TETH_AN_RESTART;
  } else {
    // 2.5 Gb/s is forced, not negotiated: the enable bit goes off, the link is forced up, and no
    // restart is asked for.
    value &= ~IXGBE_KX4_LINK_CNTL_1_TETH_AN_ENABLE;
    value |= IXGBE_KX4_LINK_CNTL_1_TETH_FORCE_LINK_UP | IXGBE_KX4_LINK_CNTL_1_TETH_EEE_CAP_KX4 |
             IXGBE_KX4_LINK_CNTL_1_TETH_EEE_CAP_KX | IXGBE_KX4_LINK_CNTL_1_TETH_FORCE_2_5G;
  }
  // Both paths change only the local value, so the register goes from the old mode to the new in a
  // single write.
  return hw->mac.ops.write_iosf_sb_reg(hw, reg, IXGBE_SB_IOSF_TARGET_KX4_PHY, value);
}

int32_t ixgbe_setup_sgmii(ixgbe_hw *hw, uint32_t speed, bool autoneg_wait) {
  // Turns auto-negotiation off (bit 29) and puts 2 in bits 10:8. Each later step runs only if the
  // one before succeeded, and the PHY gets its speed last, once the internal side has been
  // restarted.
  int32_t status = UpdatePortSideband(hw, IXGBE_KRM_LINK_CTRL_1, kSgmiiLinkKeep, kSgmiiLinkSet);
  // A Keep mask of all ones clears nothing, so this only adds bits.
  if (status == IXGBE_SUCCESS) status = UpdatePortSideband(hw, IXGBE_KRM_AN_CNTL_8, 0xFFFFFFFF, kSgmiiAnCntl8);
  if (status == IXGBE_SUCCESS)
    status = UpdatePortSideband(hw, IXGBE_KRM_PMD_FLX_MASK_ST20, kSgmiiFlxKeep, kSgmiiFlxSet);
  if (status == IXGBE_SUCCESS) status = ixgbe_restart_an_internal_phy_x550em(hw);
  if (status != IXGBE_SUCCESS) return status;
  return SetupLinkSpeed(hw, speed, autoneg_wait);
}

int32_t ixgbe_setup_sgmii_fw(ixgbe_hw *hw, uint32_t speed, bool autoneg_wait) {
  uint32_t link = 0;
  int32_t status = ReadPortSideband(hw, IXGBE_KRM_LINK_CTRL_1, &link);
  if (status != IXGBE_SUCCESS) return status;
  // Kept in a local because the same value is written twice, before and after the change to
  // 0x42A0, without a second read.
  link = (link & kSgmiiFwLinkKeep) | kSgmiiFwLinkSet;
  status = WritePortSideband(hw, IXGBE_KRM_LINK_CTRL_1, link);
  if (status == IXGBE_SUCCESS) status = UpdatePortSideband(hw, IXGBE_KRM_AN_CNTL_8, ~kSgmiiAnCntl8, 0);
  if (status == IXGBE_SUCCESS) status = WritePortSideband(hw, IXGBE_KRM_LINK_CTRL_1, link);
  if (status == IXGBE_SUCCESS)
    status = UpdatePortSideband(hw, IXGBE_KRM_PMD_FLX_MASK_ST20, kSgmiiFwFlxKeep, kSgmiiFwFlxSet);
  if (status != IXGBE_SUCCESS) return status;
  // The firmware brings the copper side up; the restart's answer is not
  // needed for it.
  ixgbe_restart_an_internal_phy_x550em(hw);
  // Reached even if the restart failed; the status returned is that of the speed set-up alone.
  return SetupLinkSpeed(hw, speed, autoneg_wait);
}

// Writes the IXFI block only. The speed field and the restart are left to the caller,
// ixgbe_setup_ixfi_x550em, which does them before and after. The first failure skips the remaining
// registers.
int32_t ixgbe_setup_ixfi_x550em_x(ixgbe_hw *hw) {
  int32_t status = UpdatePortSideband(hw, IXGBE_KRM_RX_TRN_LINKUP_CTRL, 0xFFFFFFFF, kIxfiLinkupCtrlSet);
  if (status == IXGBE_SUCCESS) status = UpdatePortSideband(hw, IXGBE_KRM_DSP_TXFFE_STATE_4, ~kIxfiTxffeClear, 0);
  if (status == IXGBE_SUCCESS) status = UpdatePortSideband(hw, IXGBE_KRM_DSP_TXFFE_STATE_5, ~kIxfiTxffeClear, 0);
  if (status == IXGBE_SUCCESS) status = UpdatePortSideband(hw, IXGBE_KRM_TX_COEFF_CTRL_1, 0xFFFFFFFF, kIxfiCoeffSet);
  return status;
}

int32_t ixgbe_setup_ixfi_x550em(ixgbe_hw *hw, uint32_t speed) {
  if (hw->mac.type != ixgbe_mac_X550EM_x) return IXGBE_ERR_INVALID_LINK_SETTINGS;
  // Exactly one speed is accepted. A mask with both 10 and 1 Gb/s matches neither, leaves set at 0
  // and is refused before any register is written.
  uint32_t set = speed == IXGBE_LINK_SPEED_10GB_FULL  ? kIxfiLink10G
                 : speed == IXGBE_LINK_SPEED_1GB_FULL ? kIxfiLink1G
                                                      : 0;
  if (!set) return IXGBE_ERR_INVALID_LINK_SETTINGS;
  // The Keep mask also clears bit 29, so the speed is fixed, not negotiated; the restart at the
  // end is still needed to apply it.
  int32_t status = UpdatePortSideband(hw, IXGBE_KRM_LINK_CTRL_1, kIxfiLinkKeep, set);
  if (status == IXGBE_SUCCESS) status = ixgbe_setup_ixfi_x550em_x(hw);
  if (status != IXGBE_SUCCESS) return status;
  return ixgbe_restart_an_internal_phy_x550em(hw);
}

int32_t ixgbe_setup_sfi_x550a(ixgbe_hw *hw, uint32_t speed) {
  // Again one exact speed. For 10 Gb/s a register of 0x46000001 is masked to 0x00000001 and
  // written as 0x30000001; 1 Gb/s would give 0x20000001.
  uint32_t set = speed == IXGBE_LINK_SPEED_10GB_FULL ? kSfiFlx10G : speed == IXGBE_LINK_SPEED_1GB_FULL ? kSfiFlx1G : 0;
  if (!set) return IXGBE_ERR_INVALID_LINK_SETTINGS;
  int32_t status = UpdatePortSideband(hw, IXGBE_KRM_PMD_FLX_MASK_ST20, kSfiFlxKeep, set);
  if (status != IXGBE_SUCCESS) return status;
  return ixgbe_restart_an_internal_phy_x550em(hw);
}

// The MAC link operations by port kind. A fibre port tries its module's
// speeds in turn; the module's rate is chosen over I2C, as the board has no
// rate-select pin for it.
int32_t ixgbe_init_mac_link_ops_X550em(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_init_mac_link_ops_X550em");
  ixgbe_mac_operations *mac = &hw->mac.ops;
  // get_media_type is called without a null test, so it has to be in place before this runs.
  // Operations not assigned below keep the values they had.
  switch (mac->get_media_type(hw)) {
    case ixgbe_media_type_fiber:
      // Cleared so that callers testing these pointers skip laser control on this port.
      mac->disable_tx_laser = NULL;
      mac->enable_tx_laser = NULL;
      mac->flap_tx_laser = NULL;
      mac->setup_link = ixgbe_setup_mac_link_multispeed_fiber;
      mac->set_rate_select_speed = ixgbe_set_soft_rate_select_speed;
      mac->setup_mac_link = ixgbe_board_has(hw->device_id, IXGBE_BOARD_SFP_X550A) ? ixgbe_setup_mac_link_sfp_x550a
                                                                                  : ixgbe_setup_mac_link_sfp_x550em;
      break;
    case ixgbe_media_type_copper:
      // Leaves the link operations as they were for these boards; the test comes first so that the
      // MAC type can't override it.
      if (ixgbe_board_has(hw->device_id, IXGBE_BOARD_1G_COPPER_NO_MAC_LINK)) break;
      if (hw->mac.type == ixgbe_mac_X550EM_x) {
        mac->setup_link = ixgbe_setup_mac_link_t_X550em;
        mac->check_link = ixgbe_check_link_t_X550em;
      } else if (ixgbe_board_has(hw->device_id, IXGBE_BOARD_FIRMWARE_PHY)) {
        mac->setup_link = ixgbe_setup_sgmii_fw;
        mac->check_link = ixgbe_check_mac_link_generic;
      } else {
        // Only setup_link changes here; check_link keeps its earlier value, unlike in the two
        // branches above.
        mac->setup_link = ixgbe_setup_mac_link_t_X550em;
      }
      break;
    case ixgbe_media_type_backplane:
      // Only SGMII boards get a set-up here; other backplanes keep the setup_link they came with.
      if (ixgbe_board_has(hw->device_id, IXGBE_BOARD_SGMII)) mac->setup_link = ixgbe_setup_sgmii;
      break;
    default:
      break;
  }
  return IXGBE_SUCCESS;
}
