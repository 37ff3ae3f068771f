// The 82599's reset and its SFP module set-up: the analog core loaded with
// the module's initialisation words from the NVM, and the link modes the
// first reset found kept across later ones.
#include "adapters/module3/ixgbe_api.h"
#include "src/efi2/nalos.h"

namespace {

constexpr uint32_t kResetSettleMs = 50;
constexpr uint32_t kLastNvmWord = 0xFFFF;

bool LinkIsUp(ixgbe_hw *hw) {
  if (!hw->mac.ops.check_link) return false;
  uint32_t speed = 0;
  bool link_up = false;
  return hw->mac.ops.check_link(hw, &speed, &link_up, false) == IXGBE_SUCCESS && link_up;
}

// One CTRL reset, polled until the MAC clears its reset bits.
int32_t ResetMac(ixgbe_hw *hw) {
  // A link reset also takes the link down; a device reset keeps it.
  uint32_t reset_bit = (hw->force_full_reset || !LinkIsUp(hw)) ? IXGBE_CTRL_LNK_RST : IXGBE_CTRL_RST;
  IXGBE_WRITE_REG(hw, IXGBE_CTRL, IXGBE_READ_REG(hw, IXGBE_CTRL) | reset_bit);
  IXGBE_WRITE_FLUSH(hw);
  const int32_t status = ixgbe_ctrl_reset_done(hw) ? IXGBE_SUCCESS : IXGBE_ERR_RESET_FAILED;
  if (status != IXGBE_SUCCESS)
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Reset polling failed to complete.\n", "ixgbe_reset_hw_82599");
  msec_delay(kResetSettleMs);
  return status;
}

}  // namespace

int32_t ixgbe_setup_sfp_modules_82599(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_setup_sfp_modules_82599");
  if (hw->phy.sfp_type == ixgbe_sfp_type_unknown) return IXGBE_SUCCESS;
  ixgbe_init_mac_link_ops_82599(hw);
  hw->phy.ops.reset = NULL;
  uint16_t list_offset = 0, data_offset = 0;
  int32_t status = ixgbe_get_sfp_init_sequence_offsets(hw, &list_offset, &data_offset);
  if (status == IXGBE_ERR_SFP_NO_INIT_SEQ_PRESENT) return IXGBE_SUCCESS;
  if (status != IXGBE_SUCCESS) return status;

  if (hw->mac.ops.acquire_swfw_sync(hw, IXGBE_GSSR_MAC_CSR_SM) != IXGBE_SUCCESS) return IXGBE_ERR_SWFW_SYNC;
  // The module's words for the analog core, up to the 0xFFFF that ends them;
  // a list that runs off the last word address counts as a failed read.
  uint32_t at = data_offset;
  for (;;) {
    at++;
    uint16_t word = 0;
    if (at > kLastNvmWord || hw->eeprom.ops.read(hw, (uint16_t)at, &word) != IXGBE_SUCCESS) {
      hw->mac.ops.release_swfw_sync(hw, IXGBE_GSSR_MAC_CSR_SM);
      msec_delay(hw->eeprom.semaphore_delay);
      NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: eeprom read at offset %d failed\n", "ixgbe_setup_sfp_modules_82599",
                    (int)at);
      return IXGBE_ERR_PHY;
    }
    if (word == 0xFFFF) break;
    IXGBE_WRITE_REG(hw, IXGBE_CORECTL, word);
    IXGBE_WRITE_FLUSH(hw);
  }
  hw->mac.ops.release_swfw_sync(hw, IXGBE_GSSR_MAC_CSR_SM);
  msec_delay(hw->eeprom.semaphore_delay);

  // The new analog settings take effect with a restart in 10 Gb/s serial mode.
  status = hw->mac.ops.prot_autoc_write(hw, hw->mac.orig_autoc | IXGBE_AUTOC_LMS_10G_SERIAL, false);
  if (status != IXGBE_SUCCESS) {
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: sfp module setup not complete\n", "ixgbe_setup_sfp_modules_82599");
    return IXGBE_ERR_SFP_SETUP_NOT_COMPLETE;
  }
  return IXGBE_SUCCESS;
}

int32_t ixgbe_reset_hw_82599(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_reset_hw_82599");
  if (hw->mac.ops.stop_adapter) {
    int32_t stopped = hw->mac.ops.stop_adapter(hw);
    if (stopped != IXGBE_SUCCESS) return stopped;
  }
  // A master that did not stop asked for a double reset: what it still had
  // in flight is flushed first.
  ixgbe_clear_tx_pending(hw);
  int32_t status = IXGBE_SUCCESS;
  if (hw->phy.ops.init) status = hw->phy.ops.init(hw);
  if (hw->phy.sfp_setup_needed) {
    status = hw->mac.ops.setup_sfp ? hw->mac.ops.setup_sfp(hw) : IXGBE_SUCCESS;
    hw->phy.sfp_setup_needed = false;
  }
  if (!hw->phy.reset_disable && hw->phy.ops.reset) hw->phy.ops.reset(hw);

  // What the link mode is now, for a multispeed port whose firmware keeps
  // the link through the reset.
  uint32_t curr_lms = IXGBE_READ_REG(hw, IXGBE_AUTOC) & IXGBE_AUTOC_LMS_MASK;
  for (;;) {
    int32_t reset = ResetMac(hw);
    if (reset != IXGBE_SUCCESS) status = reset;
    if (!(hw->mac.flags & IXGBE_FLAGS_DOUBLE_RESET_REQUIRED)) break;
    hw->mac.flags &= ~IXGBE_FLAGS_DOUBLE_RESET_REQUIRED;
  }

  uint32_t autoc2 = IXGBE_READ_REG(hw, IXGBE_AUTOC2);
  if (autoc2 & IXGBE_AUTOC2_LINK_DISABLE_MASK) {
    autoc2 &= ~IXGBE_AUTOC2_LINK_DISABLE_MASK;
    IXGBE_WRITE_REG(hw, IXGBE_AUTOC2, autoc2);
    IXGBE_WRITE_FLUSH(hw);
  }
  uint32_t autoc = IXGBE_READ_REG(hw, IXGBE_AUTOC);
  if (!hw->mac.orig_link_settings_stored) {
    hw->mac.orig_autoc = autoc;
    hw->mac.orig_autoc2 = autoc2;
    hw->mac.orig_link_settings_stored = true;
  } else {
    if (hw->phy.multispeed_fiber && ixgbe_mng_enabled(hw))
      hw->mac.orig_autoc = (hw->mac.orig_autoc & ~IXGBE_AUTOC_LMS_MASK) | curr_lms;
    if (autoc != hw->mac.orig_autoc) {
      int32_t written = hw->mac.ops.prot_autoc_write(hw, hw->mac.orig_autoc, false);
      if (written != IXGBE_SUCCESS) return written;
    }
    if ((autoc2 & IXGBE_AUTOC2_UPPER_MASK) != (hw->mac.orig_autoc2 & IXGBE_AUTOC2_UPPER_MASK)) {
      autoc2 = (hw->mac.orig_autoc2 & IXGBE_AUTOC2_UPPER_MASK) | (autoc2 & ~IXGBE_AUTOC2_UPPER_MASK);
      IXGBE_WRITE_REG(hw, IXGBE_AUTOC2, autoc2);
    }
  }

  ixgbe_read_reset_addresses(hw);
  return status;
}
