// The generic LED operations (one LEDCTL byte per LED: a mode nibble and a
// blink bit) and the link-control access they and the flow-control set-up
// use to force the link or restart autonegotiation.
#include "adapters/module3/ixgbe_api.h"
#include "src/efi2/nalos.h"

namespace {

constexpr uint32_t kLedBlinkForceMs = 10;

uint32_t LedShift(uint32_t index) { return 8 * index; }

// Replaces the mode nibble of one LED; the other LEDs and the blink bits stay.
int32_t SetLedMode(ixgbe_hw *hw, uint32_t index, uint32_t mode) {
  if (index > IXGBE_LED_MAX_INDEX) return IXGBE_ERR_PARAM;
  uint32_t ledctl = IXGBE_READ_REG(hw, IXGBE_LEDCTL);
  ledctl &= ~(IXGBE_LED_MODE_MASK_BASE << LedShift(index));
  ledctl |= mode << LedShift(index);
  IXGBE_WRITE_REG(hw, IXGBE_LEDCTL, ledctl);
  IXGBE_WRITE_FLUSH(hw);
  return IXGBE_SUCCESS;
}

}  // namespace

int32_t ixgbe_read_link_control_generic(ixgbe_hw *hw, bool *locked, uint32_t *reg_val) {
  // Nothing guards the register here; the 82599 replaces this with a guarded read.
  *locked = false;
  *reg_val = IXGBE_READ_REG(hw, IXGBE_AUTOC);
  return IXGBE_SUCCESS;
}

int32_t ixgbe_write_link_control_generic(ixgbe_hw *hw, uint32_t reg_val, bool locked) {
  (void)locked;
  IXGBE_WRITE_REG(hw, IXGBE_AUTOC, reg_val);
  return IXGBE_SUCCESS;
}

int32_t ixgbe_led_on_generic(ixgbe_hw *hw, uint32_t index) {
  DEBUGFUNC("ixgbe_led_on_generic");
  return SetLedMode(hw, index, IXGBE_LED_ON);
}

int32_t ixgbe_led_off_generic(ixgbe_hw *hw, uint32_t index) {
  DEBUGFUNC("ixgbe_led_off_generic");
  return SetLedMode(hw, index, IXGBE_LED_OFF);
}

// A blinking LED needs a link to blink on: with the link down, the link is
// forced up (and autonegotiation restarted) first.
int32_t ixgbe_blink_led_start_generic(ixgbe_hw *hw, uint32_t index) {
  DEBUGFUNC("ixgbe_blink_led_start_generic");
  if (index > IXGBE_LED_MAX_INDEX) return IXGBE_ERR_PARAM;
  uint32_t speed = 0;
  bool link_up = false;
  if (hw->mac.ops.check_link) hw->mac.ops.check_link(hw, &speed, &link_up, false);
  if (!link_up) {
    if (!hw->mac.ops.prot_autoc_read || !hw->mac.ops.prot_autoc_write) return IXGBE_NOT_IMPLEMENTED;
    bool locked = false;
    uint32_t autoc = 0;
    int32_t status = hw->mac.ops.prot_autoc_read(hw, &locked, &autoc);
    if (status != IXGBE_SUCCESS) return status;
    status = hw->mac.ops.prot_autoc_write(hw, autoc | IXGBE_AUTOC_AN_RESTART | IXGBE_AUTOC_FLU, locked);
    if (status != IXGBE_SUCCESS) return status;
    IXGBE_WRITE_FLUSH(hw);
    msec_delay(kLedBlinkForceMs);
  }
  uint32_t ledctl = IXGBE_READ_REG(hw, IXGBE_LEDCTL);
  IXGBE_WRITE_REG(hw, IXGBE_LEDCTL, ledctl | (IXGBE_LED_BLINK_BASE << LedShift(index)));
  IXGBE_WRITE_FLUSH(hw);
  return IXGBE_SUCCESS;
}

int32_t ixgbe_blink_led_stop_generic(ixgbe_hw *hw, uint32_t index) {
  DEBUGFUNC("ixgbe_blink_led_stop_generic");
  if (index > IXGBE_LED_MAX_INDEX) return IXGBE_ERR_PARAM;
  if (!hw->mac.ops.prot_autoc_read || !hw->mac.ops.prot_autoc_write) return IXGBE_NOT_IMPLEMENTED;
  bool locked = false;
  uint32_t autoc = 0;
  int32_t status = hw->mac.ops.prot_autoc_read(hw, &locked, &autoc);
  if (status != IXGBE_SUCCESS) return status;
  status = hw->mac.ops.prot_autoc_write(hw, (autoc & ~IXGBE_AUTOC_FLU) | IXGBE_AUTOC_AN_RESTART, locked);
  if (status != IXGBE_SUCCESS) return status;
  uint32_t ledctl = IXGBE_READ_REG(hw, IXGBE_LEDCTL);
  ledctl &= ~((IXGBE_LED_BLINK_BASE | IXGBE_LED_MODE_MASK_BASE) << LedShift(index));
  ledctl |= IXGBE_LED_LINK_ACTIVE << LedShift(index);
  IXGBE_WRITE_REG(hw, IXGBE_LEDCTL, ledctl);
  IXGBE_WRITE_FLUSH(hw);
  return IXGBE_SUCCESS;
}

int32_t ixgbe_init_led_link_active_generic(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_init_led_link_active_generic");
  uint32_t ledctl = IXGBE_READ_REG(hw, IXGBE_LEDCTL);
  for (uint32_t i = 0; i <= IXGBE_LED_MAX_INDEX; i++) {
    if (((ledctl >> LedShift(i)) & IXGBE_LED_MODE_MASK_BASE) == IXGBE_LED_LINK_ACTIVE) {
      hw->mac.led_link_act = (uint8_t)i;
      return IXGBE_SUCCESS;
    }
  }
  // No LED is set to show link activity: the board's usual one.
  hw->mac.led_link_act = (hw->mac.type == ixgbe_mac_X550EM_x || hw->mac.type == ixgbe_mac_X550EM_a) ? 1 : 2;
  return IXGBE_SUCCESS;
}
