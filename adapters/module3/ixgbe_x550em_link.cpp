// The X550EM ports' link set-ups through the internal PHY's sideband
// registers (KR, KX4 and SGMII backplanes, the firmware-managed copper PHY's
// SGMII side), and the link operations each port kind gets at open. The
// sideband registers exist once per port; port 1's sit 0x4000 above port 0's.
#include "adapters/module3/ixgbe_api.h"
#include "src/efi2/nalos.h"

namespace {

constexpr uint32_t IXGBE_SB_IOSF_TARGET_KR_PHY = 0;
constexpr uint32_t IXGBE_SB_IOSF_TARGET_KX4_PHY = 2;
constexpr uint32_t IXGBE_KRM_PORT_STRIDE = 0x4000;
constexpr uint32_t IXGBE_KRM_LINK_CTRL_1 = 0x420C;
constexpr uint32_t IXGBE_KRM_AN_CNTL_8 = 0x42A0;
constexpr uint32_t IXGBE_KRM_PMD_FLX_MASK_ST20 = 0x5054;
constexpr uint32_t IXGBE_KX4_LINK_CNTL_1 = 0x4C;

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
constexpr uint32_t kSgmiiAnCntl8 = 0x81000;
constexpr uint32_t kSgmiiFlxKeep = 0xA7FFFFFF, kSgmiiFlxSet = 0x26000000;
constexpr uint32_t kSgmiiFwLinkKeep = 0xDFFFF8FF, kSgmiiFwLinkSet = 0x3000;
constexpr uint32_t kSgmiiFwFlxKeep = 0xC7FFFFFF, kSgmiiFwFlxSet = 0x46000000;

constexpr uint32_t IXGBE_KX4_LINK_CNTL_1_TETH_AN_RESTART = 1u << 31;
constexpr uint32_t IXGBE_KX4_LINK_CNTL_1_TETH_FORCE_LINK_UP = 1u << 30;
constexpr uint32_t IXGBE_KX4_LINK_CNTL_1_TETH_AN_ENABLE = 1u << 29;
constexpr uint32_t IXGBE_KX4_LINK_CNTL_1_TETH_AN_CAP_KX4 = 1u << 17;
constexpr uint32_t IXGBE_KX4_LINK_CNTL_1_TETH_AN_CAP_KX = 1u << 16;
constexpr uint32_t IXGBE_KX4_LINK_CNTL_1_TETH_EEE_CAP_KX4 = 1u << 10;
constexpr uint32_t IXGBE_KX4_LINK_CNTL_1_TETH_EEE_CAP_KX = 1u << 9;
constexpr uint32_t IXGBE_KX4_LINK_CNTL_1_TETH_FORCE_2_5G = 1u << 8;

uint32_t PortRegister(ixgbe_hw *hw, uint32_t reg) { return reg + (hw->bus.lan_id ? IXGBE_KRM_PORT_STRIDE : 0); }

int32_t ReadKrm(ixgbe_hw *hw, uint32_t reg, uint32_t *value) {
  if (!hw->mac.ops.read_iosf_sb_reg) return IXGBE_NOT_IMPLEMENTED;
  return hw->mac.ops.read_iosf_sb_reg(hw, PortRegister(hw, reg), IXGBE_SB_IOSF_TARGET_KR_PHY, value);
}

int32_t WriteKrm(ixgbe_hw *hw, uint32_t reg, uint32_t value) {
  if (!hw->mac.ops.write_iosf_sb_reg) return IXGBE_NOT_IMPLEMENTED;
  return hw->mac.ops.write_iosf_sb_reg(hw, PortRegister(hw, reg), IXGBE_SB_IOSF_TARGET_KR_PHY, value);
}

// value := (value & keep) | set, read and written back.
int32_t UpdateKrm(ixgbe_hw *hw, uint32_t reg, uint32_t keep, uint32_t set) {
  uint32_t value = 0;
  int32_t status = ReadKrm(hw, reg, &value);
  if (status != IXGBE_SUCCESS) return status;
  return WriteKrm(hw, reg, (value & keep) | set);
}

int32_t SetupLinkSpeed(ixgbe_hw *hw, uint32_t speed, bool wait) {
  if (!hw->phy.ops.setup_link_speed) return IXGBE_NOT_IMPLEMENTED;
  return hw->phy.ops.setup_link_speed(hw, speed, wait);
}

}  // namespace

int32_t ixgbe_restart_an_internal_phy_x550em(ixgbe_hw *hw) {
  uint32_t value = 0;
  int32_t status = ReadKrm(hw, IXGBE_KRM_LINK_CTRL_1, &value);
  if (status != IXGBE_SUCCESS) {
    NalDebugPrint(0x40, "%s: Auto-negotiation did not complete\n", "ixgbe_restart_an_internal_phy_x550em");
    return status;
  }
  status = WriteKrm(hw, IXGBE_KRM_LINK_CTRL_1, value | IXGBE_KRM_LINK_CTRL_1_TETH_AN_RESTART);
  if (status != IXGBE_SUCCESS || hw->mac.type != ixgbe_mac_X550EM_a) return status;
  status = ReadKrm(hw, IXGBE_KRM_PMD_FLX_MASK_ST20, &value);
  if (status != IXGBE_SUCCESS) {
    NalDebugPrint(0x40, "%s: Auto-negotiation did not complete\n", "ixgbe_restart_an_internal_phy_x550em");
    return status;
  }
  return WriteKrm(hw, IXGBE_KRM_PMD_FLX_MASK_ST20, value | IXGBE_KRM_PMD_FLX_MASK_ST20_AN_RESTART);
}

int32_t ixgbe_setup_kr_speed_x550em(ixgbe_hw *hw, uint32_t speed) {
  uint32_t value = 0;
  int32_t status = ReadKrm(hw, IXGBE_KRM_LINK_CTRL_1, &value);
  if (status != IXGBE_SUCCESS) return status;
  value &= ~(IXGBE_KRM_LINK_CTRL_1_TETH_AN_CAP_KR | IXGBE_KRM_LINK_CTRL_1_TETH_AN_CAP_KX);
  value |= IXGBE_KRM_LINK_CTRL_1_TETH_AN_ENABLE;
  if (speed & IXGBE_LINK_SPEED_10GB_FULL) value |= IXGBE_KRM_LINK_CTRL_1_TETH_AN_CAP_KR;
  if (speed & IXGBE_LINK_SPEED_1GB_FULL) value |= IXGBE_KRM_LINK_CTRL_1_TETH_AN_CAP_KX;
  status = WriteKrm(hw, IXGBE_KRM_LINK_CTRL_1, value);
  if (status != IXGBE_SUCCESS) return status;
  if (hw->mac.type == ixgbe_mac_X550EM_a) {
    status = UpdateKrm(hw, IXGBE_KRM_PMD_FLX_MASK_ST20, kFlxKrKeep, kFlxKrSet);
    if (status != IXGBE_SUCCESS) return status;
  }
  return ixgbe_restart_an_internal_phy_x550em(hw);
}

int32_t ixgbe_setup_kr_x550em(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_setup_kr_x550em");
  // A 2.5 Gb/s backplane keeps the link the firmware set.
  if (hw->phy.autoneg_advertised & IXGBE_LINK_SPEED_2_5GB_FULL) return IXGBE_SUCCESS;
  if (ixgbe_check_reset_blocked(hw)) return IXGBE_SUCCESS;
  return ixgbe_setup_kr_speed_x550em(hw, hw->phy.autoneg_advertised);
}

int32_t ixgbe_setup_kx4_x550em(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_setup_kx4_x550em");
  uint32_t reg = IXGBE_KX4_LINK_CNTL_1;
  uint32_t value = 0;
  int32_t status = hw->mac.ops.read_iosf_sb_reg(hw, reg, IXGBE_SB_IOSF_TARGET_KX4_PHY, &value);
  if (status != IXGBE_SUCCESS) return status;
  if (hw->phy.autoneg_advertised != IXGBE_LINK_SPEED_2_5GB_FULL) {
    value &= ~(IXGBE_KX4_LINK_CNTL_1_TETH_FORCE_LINK_UP | IXGBE_KX4_LINK_CNTL_1_TETH_AN_CAP_KX4 |
               IXGBE_KX4_LINK_CNTL_1_TETH_AN_CAP_KX);
    value |= IXGBE_KX4_LINK_CNTL_1_TETH_AN_ENABLE;
    if (hw->phy.autoneg_advertised & IXGBE_LINK_SPEED_10GB_FULL) value |= IXGBE_KX4_LINK_CNTL_1_TETH_AN_CAP_KX4;
    if (hw->phy.autoneg_advertised & IXGBE_LINK_SPEED_1GB_FULL) value |= IXGBE_KX4_LINK_CNTL_1_TETH_AN_CAP_KX;
    value |= IXGBE_KX4_LINK_CNTL_1_TETH_AN_RESTART;
  } else {
    value &= ~IXGBE_KX4_LINK_CNTL_1_TETH_AN_ENABLE;
    value |= IXGBE_KX4_LINK_CNTL_1_TETH_FORCE_LINK_UP | IXGBE_KX4_LINK_CNTL_1_TETH_EEE_CAP_KX4 |
             IXGBE_KX4_LINK_CNTL_1_TETH_EEE_CAP_KX | IXGBE_KX4_LINK_CNTL_1_TETH_FORCE_2_5G;
  }
  return hw->mac.ops.write_iosf_sb_reg(hw, reg, IXGBE_SB_IOSF_TARGET_KX4_PHY, value);
}

int32_t ixgbe_setup_sgmii(ixgbe_hw *hw, uint32_t speed, bool autoneg_wait) {
  int32_t status = UpdateKrm(hw, IXGBE_KRM_LINK_CTRL_1, kSgmiiLinkKeep, kSgmiiLinkSet);
  if (status == IXGBE_SUCCESS) status = UpdateKrm(hw, IXGBE_KRM_AN_CNTL_8, 0xFFFFFFFF, kSgmiiAnCntl8);
  if (status == IXGBE_SUCCESS) status = UpdateKrm(hw, IXGBE_KRM_PMD_FLX_MASK_ST20, kSgmiiFlxKeep, kSgmiiFlxSet);
  if (status == IXGBE_SUCCESS) status = ixgbe_restart_an_internal_phy_x550em(hw);
  if (status != IXGBE_SUCCESS) return status;
  return SetupLinkSpeed(hw, speed, autoneg_wait);
}

int32_t ixgbe_setup_sgmii_fw(ixgbe_hw *hw, uint32_t speed, bool autoneg_wait) {
  uint32_t link = 0;
  int32_t status = ReadKrm(hw, IXGBE_KRM_LINK_CTRL_1, &link);
  if (status != IXGBE_SUCCESS) return status;
  link = (link & kSgmiiFwLinkKeep) | kSgmiiFwLinkSet;
  status = WriteKrm(hw, IXGBE_KRM_LINK_CTRL_1, link);
  if (status == IXGBE_SUCCESS) status = UpdateKrm(hw, IXGBE_KRM_AN_CNTL_8, ~kSgmiiAnCntl8, 0);
  if (status == IXGBE_SUCCESS) status = WriteKrm(hw, IXGBE_KRM_LINK_CTRL_1, link);
  if (status == IXGBE_SUCCESS) status = UpdateKrm(hw, IXGBE_KRM_PMD_FLX_MASK_ST20, kSgmiiFwFlxKeep, kSgmiiFwFlxSet);
  if (status != IXGBE_SUCCESS) return status;
  // The firmware brings the copper side up; the restart's answer is not
  // needed for it.
  ixgbe_restart_an_internal_phy_x550em(hw);
  return SetupLinkSpeed(hw, speed, autoneg_wait);
}

// The MAC link operations by port kind. Fibre ports (multispeed fibre and
// the SFP+ set-ups through the retimer) and the external copper PHY's link
// are not built here: those operations stay empty.
int32_t ixgbe_init_mac_link_ops_X550em(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_init_mac_link_ops_X550em");
  ixgbe_mac_operations *mac = &hw->mac.ops;
  switch (mac->get_media_type(hw)) {
    case ixgbe_media_type_fiber:
      mac->disable_tx_laser = NULL;
      mac->enable_tx_laser = NULL;
      mac->flap_tx_laser = NULL;
      break;
    case ixgbe_media_type_copper:
      if (hw->device_id == 0x15E4 || hw->device_id == 0x15E5) {
        mac->setup_link = ixgbe_setup_sgmii_fw;
        mac->check_link = ixgbe_check_mac_link_generic;
      }
      break;
    case ixgbe_media_type_backplane:
      if (hw->device_id == 0x15C6 || hw->device_id == 0x15C7) mac->setup_link = ixgbe_setup_sgmii;
      break;
    default: break;
  }
  return IXGBE_SUCCESS;
}
