// Energy-efficient Ethernet on the X550 and the X550EM backplanes: the
// copper PHY's advertisement (X550), the internal PHY's link control 1
// (X550EM KR ports), then the MAC's low-power-idle enables in EEER.
#include "adapters/module3/ixgbe_api.h"

namespace {

constexpr uint32_t IXGBE_EEER = 0x43A0;
constexpr uint32_t IXGBE_EEER_TX_LPI_EN = 0x10000;
constexpr uint32_t IXGBE_EEER_RX_LPI_EN = 0x20000;
constexpr uint32_t IXGBE_MDIO_AUTO_NEG_EEE_ADVT = 0x3C;
// Two bits, set and cleared together, so the PHY offers EEE at both speeds or at neither.
constexpr uint16_t IXGBE_AUTO_NEG_EEE_ADVT_10G_1G = 0xC;
constexpr uint32_t IXGBE_KRM_LINK_CTRL_1 = 0x420C;
constexpr uint32_t IXGBE_KRM_LINK_CTRL_1_TETH_EEE_CAP_KR = 0x4000000;
constexpr uint32_t IXGBE_KRM_LINK_CTRL_1_TETH_EEE_CAP_KX = 0x1000000;
constexpr uint32_t IXGBE_KRM_LINK_CTRL_1_TETH_FORCE_SPEED_LPI = 0x8000;

// count is a number of elements, not of bytes, hence the sizeof divisions at the callers.
bool AnyOf(uint16_t id, const uint16_t *ids, uint32_t count) {
  for (uint32_t i = 0; i < count; i++)
    if (ids[i] == id) return true;
  return false;
}

constexpr uint16_t kEnableOnLink[] = {0x15A7, 0x15C2, 0x15C3};
// 0x15AB is in this list alone: disabling rewrites its link control 1, while enabling leaves that
// register as it is and goes on to EEER.
constexpr uint16_t kDisableOnLink[] = {0x15A7, 0x15AB, 0x15C2, 0x15C3};

// The X550's PHY advertisement; a failed read leaves the register alone.
void UpdatePhyAdvertisement(ixgbe_hw *hw, bool enable) {
  uint16_t value = 0;
  if (ixgbe_read_phy_reg(hw, IXGBE_MDIO_AUTO_NEG_EEE_ADVT, IXGBE_MDIO_AUTO_NEG_DEV_TYPE, &value) != IXGBE_SUCCESS)
    return;
  // The other advertisement bits are carried over: a register of 0x2 becomes 0xE on enable, and
  // 0xE goes back to 0x2 on disable.
  value =
      enable ? (uint16_t)(value | IXGBE_AUTO_NEG_EEE_ADVT_10G_1G) : (uint16_t)(value & ~IXGBE_AUTO_NEG_EEE_ADVT_10G_1G);
  ixgbe_write_phy_reg(hw, IXGBE_MDIO_AUTO_NEG_EEE_ADVT, IXGBE_MDIO_AUTO_NEG_DEV_TYPE, value);
}

}  // namespace

// On the X550 the outcome of the PHY access is not passed on, so the caller goes on to EEER in
// either case. A device outside the list also gets success, with nothing written here.
int32_t ixgbe_enable_eee_x550(ixgbe_hw *hw) {
  if (hw->mac.type == ixgbe_mac_X550) {
    UpdatePhyAdvertisement(hw, true);
    return IXGBE_SUCCESS;
  }
  if (!AnyOf(hw->device_id, kEnableOnLink, sizeof(kEnableOnLink) / sizeof(kEnableOnLink[0]))) return IXGBE_SUCCESS;
  // The mirror of the call in ixgbe_disable_eee_x550: the capability bits and the force-speed bit
  // change places between the two masks, so each call undoes the other.
  return UpdatePortSideband(hw, IXGBE_KRM_LINK_CTRL_1, ~IXGBE_KRM_LINK_CTRL_1_TETH_FORCE_SPEED_LPI,
                            IXGBE_KRM_LINK_CTRL_1_TETH_EEE_CAP_KR | IXGBE_KRM_LINK_CTRL_1_TETH_EEE_CAP_KX);
}

int32_t ixgbe_disable_eee_x550(ixgbe_hw *hw) {
  if (hw->mac.type == ixgbe_mac_X550) {
    UpdatePhyAdvertisement(hw, false);
    return IXGBE_SUCCESS;
  }
  if (!AnyOf(hw->device_id, kDisableOnLink, sizeof(kDisableOnLink) / sizeof(kDisableOnLink[0]))) return IXGBE_SUCCESS;
  return UpdatePortSideband(hw, IXGBE_KRM_LINK_CTRL_1,
                            ~(IXGBE_KRM_LINK_CTRL_1_TETH_EEE_CAP_KR | IXGBE_KRM_LINK_CTRL_1_TETH_EEE_CAP_KX),
                            IXGBE_KRM_LINK_CTRL_1_TETH_FORCE_SPEED_LPI);
}

// The link side comes first. If its update fails, the error goes back before EEER is read, and the
// MAC's low-power-idle enables stay as they were.
int32_t ixgbe_setup_eee_X550(ixgbe_hw *hw, bool enable) {
  int32_t status = enable ? ixgbe_enable_eee_x550(hw) : ixgbe_disable_eee_x550(hw);
  if (status != IXGBE_SUCCESS) return status;
  // Only bits 16 and 17 (0x30000 together) change; the rest of EEER is written back as read.
  uint32_t eeer = IXGBE_READ_REG(hw, IXGBE_EEER);
  if (enable)
    eeer |= IXGBE_EEER_TX_LPI_EN | IXGBE_EEER_RX_LPI_EN;
  else
    eeer &= ~(IXGBE_EEER_TX_LPI_EN | IXGBE_EEER_RX_LPI_EN);
  IXGBE_WRITE_REG(hw, IXGBE_EEER, eeer);
  return IXGBE_SUCCESS;
}
