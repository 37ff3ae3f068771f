// The starts of the 82599 and the X540 (which the X550 family keeps): the
// generic start followed by the second-generation one, which leaves every
// transmit queue without a rate limit and every queue without relaxed
// ordering; and the 82599 revision 0 start, which does its own short list.
#include "adapters/module3/ixgbe_api.h"
#include "src/efi2/nalos.h"

namespace {

// Each transmit queue's limiter is reached by selecting the queue first.
void ClearTxRateLimiters(ixgbe_hw *hw) {
  for (uint32_t q = 0; q < hw->mac.max_tx_queues; q++) {
    IXGBE_WRITE_REG(hw, IXGBE_RTTDQSEL, q);
    IXGBE_WRITE_REG(hw, IXGBE_RTTBCNRC, 0);
  }
  IXGBE_WRITE_FLUSH(hw);
}

}  // namespace

int32_t ixgbe_start_hw_gen2(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_start_hw_gen2");
  ClearTxRateLimiters(hw);
  ixgbe_disable_relaxed_ordering(hw);
  return IXGBE_SUCCESS;
}

int32_t ixgbe_start_hw_82599(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_start_hw_82599");
  int32_t status = ixgbe_start_hw_generic(hw);
  if (status != IXGBE_SUCCESS) return status;
  status = ixgbe_start_hw_gen2(hw);
  // The laser may be flapped once the next link set-up tries its speeds.
  if (status == IXGBE_SUCCESS) hw->mac.autotry_restart = true;
  return status;
}

// The receive-address and VLAN filter tables are packet filters, which this
// system does not program; their operations stay empty and are skipped.
int32_t ixgbe_start_hw_rev_0_82599(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_start_hw_rev_0_82599");
  hw->phy.media_type = ixgbe_get_media_type(hw);
  ixgbe_identify_phy(hw);
  if (hw->mac.ops.clear_hw_cntrs) hw->mac.ops.clear_hw_cntrs(hw);
  IXGBE_WRITE_REG(hw, IXGBE_CTRL_EXT, IXGBE_READ_REG(hw, IXGBE_CTRL_EXT) | IXGBE_CTRL_EXT_NS_DIS);
  IXGBE_WRITE_FLUSH(hw);
  IXGBE_WRITE_REG(hw, IXGBE_82599_REV0_REG_2F08, 0);
  IXGBE_WRITE_FLUSH(hw);
  ClearTxRateLimiters(hw);
  uint16_t devctl2 = IXGBE_READ_PCIE_WORD(hw, IXGBE_PCI_DEVICE_CONTROL2);
  IXGBE_WRITE_PCIE_WORD(hw, IXGBE_PCI_DEVICE_CONTROL2, (uint16_t)(devctl2 | IXGBE_PCI_DEVICE_CONTROL2_REV0_BITS));
  hw->adapter_stopped = false;
  return IXGBE_SUCCESS;
}

int32_t ixgbe_start_hw_X540(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_start_hw_X540");
  // The PHY must be powered for the link; a start goes on without it.
  (void)ixgbe_set_phy_power(hw, true);
  int32_t status = ixgbe_start_hw_generic(hw);
  if (status != IXGBE_SUCCESS) return status;
  return ixgbe_start_hw_gen2(hw);
}
