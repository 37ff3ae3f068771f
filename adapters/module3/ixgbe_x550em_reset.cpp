// The X550EM reset: the adapter stopped, the PHY set up again (an external
// copper PHY started, an SFP module's link operations chosen, the PHY reset),
// then the MAC reset under the port's PHY semaphore, and the MDIO clock each
// port kind's PHY needs.
#include "adapters/module3/ixgbe_api.h"
#include "adapters/module3/ixgbe_boards.h"
#include "src/efi2/nalos.h"

namespace {

constexpr uint32_t kResetSettleMs = 50;
constexpr uint32_t kReceiveAddresses = 128;
constexpr uint32_t IXGBE_HLREG0_MDCSPD = 0x10000;

// Ports whose PHY takes the slow MDIO clock, and those that need the fast one.
constexpr uint16_t kSlowMdio[] = {0x15AD, 0x15C6, 0x15C7, 0x15C8, 0x15CA, 0x15CE};
constexpr uint16_t kFastMdio[] = {0x15E4, 0x15E5};

// One MAC reset: the link reset when the link is down (or a full reset is
// forced), else the device reset that leaves the link up.
int32_t ResetMac(ixgbe_hw *hw) {
  bool link_up = false;
  if (!hw->force_full_reset && hw->mac.ops.check_link) {
    uint32_t speed = 0;
    hw->mac.ops.check_link(hw, &speed, &link_up, false);
  }
  uint32_t reset = (hw->force_full_reset || !link_up) ? IXGBE_CTRL_LNK_RST : IXGBE_CTRL_RST;
  int32_t status = ixgbe_ctrl_reset_under_phy_semaphore(hw, reset, "ixgbe_reset_hw_X550em");
  if (status != IXGBE_SUCCESS) return status;
  if (!ixgbe_ctrl_reset_done(hw)) {
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Reset polling failed to complete.\n", "ixgbe_reset_hw_X550em");
    return IXGBE_ERR_RESET_FAILED;
  }
  msec_delay(kResetSettleMs);
  return IXGBE_SUCCESS;
}

}  // namespace

void ixgbe_set_mdio_speed(ixgbe_hw *hw) {
  bool slow = ixgbe_device_listed(kSlowMdio, hw->device_id), fast = ixgbe_device_listed(kFastMdio, hw->device_id);
  if (!slow && !fast) return;
  uint32_t hlreg0 = IXGBE_READ_REG(hw, IXGBE_HLREG0);
  hlreg0 = slow ? (hlreg0 & ~IXGBE_HLREG0_MDCSPD) : (hlreg0 | IXGBE_HLREG0_MDCSPD);
  IXGBE_WRITE_REG(hw, IXGBE_HLREG0, hlreg0);
}

int32_t ixgbe_reset_hw_X550em(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_reset_hw_X550em");
  int32_t status = hw->mac.ops.stop_adapter ? hw->mac.ops.stop_adapter(hw) : IXGBE_NOT_IMPLEMENTED;
  if (status != IXGBE_SUCCESS) {
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Failed to stop adapter, STATUS = %d\n", "ixgbe_reset_hw_X550em",
                  (int)status);
    return status;
  }
  // A master disable that did not settle left requests pending: they are
  // flushed before the PHY and MAC are reset.
  ixgbe_clear_tx_pending(hw);
  ixgbe_set_mdio_speed(hw);

  // A PHY that cannot be set up does not keep the MAC from its reset; its
  // result is the reset's unless a later step fails.
  status = hw->phy.ops.init ? hw->phy.ops.init(hw) : IXGBE_SUCCESS;
  if (status != IXGBE_SUCCESS)
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Failed to initialize PHY ops, STATUS = %d\n", "ixgbe_reset_hw_X550em",
                  (int)status);
  if (hw->phy.type == ixgbe_phy_x550em_ext_t) {
    int32_t ext = ixgbe_init_ext_t_x550em(hw);
    if (ext != IXGBE_SUCCESS) {
      NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Failed to start the external PHY, STATUS = %d\n",
                    "ixgbe_reset_hw_X550em", (int)ext);
      return ext;
    }
  }
  if (hw->phy.sfp_setup_needed) {
    status = hw->mac.ops.setup_sfp ? hw->mac.ops.setup_sfp(hw) : status;
    hw->phy.sfp_setup_needed = false;
  }
  if (!hw->phy.reset_disable && hw->phy.ops.reset && hw->phy.ops.reset(hw) == IXGBE_ERR_OVERTEMP)
    return IXGBE_ERR_OVERTEMP;

  for (;;) {
    int32_t reset = ResetMac(hw);
    if (reset != IXGBE_SUCCESS) {
      status = reset;
      break;
    }
    // A master disable that did not settle asks for a second reset.
    if (!(hw->mac.flags & IXGBE_FLAGS_DOUBLE_RESET_REQUIRED)) break;
    hw->mac.flags &= (uint8_t)~IXGBE_FLAGS_DOUBLE_RESET_REQUIRED;
  }

  if (hw->mac.ops.get_mac_addr) hw->mac.ops.get_mac_addr(hw, hw->mac.perm_addr);
  hw->mac.num_rar_entries = kReceiveAddresses;
  ixgbe_set_mdio_speed(hw);
  if (ixgbe_board_has(hw->device_id, IXGBE_BOARD_CORTINA_I2C)) ixgbe_setup_mux_ctl(hw);
  if (status != IXGBE_SUCCESS)
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Reset HW failed, STATUS = %d\n", "ixgbe_reset_hw_X550em", (int)status);
  return status;
}
