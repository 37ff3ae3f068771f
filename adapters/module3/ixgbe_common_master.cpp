// Stopping the controller's PCIe master: the disable request, the wait for
// the master to go quiet, the completion-time budget for transactions still
// pending, and the clearing of those transactions before a second reset; and
// the wait for the MAC reset that follows.
#include "adapters/module3/ixgbe_api.h"
#include "src/efi2/nalos.h"

namespace {

constexpr uint32_t kMasterDisablePolls = 800;
constexpr uint32_t kPollUs = 100;
constexpr uint32_t kTxPendingSettleMs = 3;
constexpr uint32_t kBuffersClearPulseUs = 20;
constexpr uint32_t kCtrlResetPolls = 10;
constexpr uint32_t kCtrlResetPollUs = 1;

// Still pending after the completion-time budget (polls 100 us apart)?
bool StillPending(ixgbe_hw *hw, uint32_t polls) {
  for (uint32_t i = 0; i < polls; i++) {
    usec_delay(kPollUs);
    if (!(IXGBE_READ_PCIE_WORD(hw, IXGBE_PCI_DEVICE_STATUS) & IXGBE_PCI_DEVICE_STATUS_TRANSACTION_PENDING))
      return false;
  }
  return true;
}

}  // namespace

// The completion time-out range the function is set to (device control 2),
// as a count of 100 us polls: the range's upper end, with 10% margin where
// the range is not one of the exact ones.
uint32_t ixgbe_pcie_timeout_poll(ixgbe_hw *hw) {
  switch (IXGBE_READ_PCIE_WORD(hw, IXGBE_PCI_DEVICE_CONTROL2) & 0xF) {
    case 0x6:
      return 1430;
    case 0x9:
      return 5720;
    case 0xA:
      return 22000;
    case 0xD:
      return 80000u * 11 / 10;
    case 0xE:
      return 34000u * 11 / 10;
    default:
      return 800u * 11 / 10;
  }
}

int32_t ixgbe_disable_pcie_master(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_disable_pcie_master");
  IXGBE_WRITE_REG(hw, IXGBE_CTRL, IXGBE_CTRL_GIO_DIS);
  if (!(IXGBE_READ_REG(hw, IXGBE_STATUS) & IXGBE_STATUS_GIO)) return IXGBE_SUCCESS;
  for (uint32_t i = 0; i < kMasterDisablePolls; i++) {
    usec_delay(kPollUs);
    if (!(IXGBE_READ_REG(hw, IXGBE_STATUS) & IXGBE_STATUS_GIO)) return IXGBE_SUCCESS;
  }
  NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: GIO Master Disable bit didn't clear - requesting resets\n",
                "ixgbe_disable_pcie_master");
  hw->mac.flags |= IXGBE_FLAGS_DOUBLE_RESET_REQUIRED;
  // From the X550 on the double reset clears what is left.
  if (hw->mac.type >= ixgbe_mac_X550) return IXGBE_SUCCESS;
  if (!StillPending(hw, ixgbe_pcie_timeout_poll(hw))) return IXGBE_SUCCESS;
  NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: PCIe transaction pending bit also did not clear.\n\n",
                "ixgbe_disable_pcie_master");
  return IXGBE_ERR_MASTER_REQUESTS_PENDING;
}

// Before the second of a double reset: loop transmit back so nothing leaves
// the port, give pending transactions their completion time, then flush the
// buffers that still hold them.
void ixgbe_clear_tx_pending(ixgbe_hw *hw) {
  if (!(hw->mac.flags & IXGBE_FLAGS_DOUBLE_RESET_REQUIRED)) return;
  uint32_t hlreg0 = IXGBE_READ_REG(hw, IXGBE_HLREG0);
  IXGBE_WRITE_REG(hw, IXGBE_HLREG0, hlreg0 | IXGBE_HLREG0_LPBK);
  IXGBE_WRITE_FLUSH(hw);
  msec_delay(kTxPendingSettleMs);
  (void)StillPending(hw, ixgbe_pcie_timeout_poll(hw));
  uint32_t gcr_ext = IXGBE_READ_REG(hw, IXGBE_GCR_EXT);
  IXGBE_WRITE_REG(hw, IXGBE_GCR_EXT, gcr_ext | IXGBE_GCR_EXT_BUFFERS_CLEAR);
  IXGBE_WRITE_FLUSH(hw);
  usec_delay(kBuffersClearPulseUs);
  IXGBE_WRITE_REG(hw, IXGBE_GCR_EXT, gcr_ext);
  IXGBE_WRITE_REG(hw, IXGBE_HLREG0, hlreg0);
}

bool ixgbe_ctrl_reset_done(ixgbe_hw *hw) {
  for (uint32_t i = 0; i < kCtrlResetPolls; i++) {
    usec_delay(kCtrlResetPollUs);
    if (!(IXGBE_READ_REG(hw, IXGBE_CTRL) & IXGBE_CTRL_RST_MASK)) return true;
  }
  return false;
}

int32_t ixgbe_ctrl_reset_under_phy_semaphore(ixgbe_hw *hw, uint32_t reset, const char *name) {
  const int32_t status = hw->mac.ops.acquire_swfw_sync(hw, hw->phy.phy_semaphore_mask);
  if (status != IXGBE_SUCCESS) {
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: semaphore failed with %d\n", name, (int)status);
    return IXGBE_ERR_SWFW_SYNC;
  }
  IXGBE_WRITE_REG(hw, IXGBE_CTRL, IXGBE_READ_REG(hw, IXGBE_CTRL) | reset);
  IXGBE_WRITE_FLUSH(hw);
  hw->mac.ops.release_swfw_sync(hw, hw->phy.phy_semaphore_mask);
  return IXGBE_SUCCESS;
}
