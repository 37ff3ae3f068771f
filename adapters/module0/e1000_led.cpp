// LED control of the 1-gigabit hardware code: the LED modes from the NVM's
// LED word, set-up and clean-up, blinking, on and off.
#include "adapters/module0/e1000_api.h"
#include "adapters/module0/e1000_osdep.h"
#include "adapters/module0/e1000_regs.h"

namespace {

// Turns the NVM's LED word into two prepared LEDCTL values and switches between them. The init
// step must run first: it saves the current register and derives mode 1 and mode 2 from it, and
// the later calls mostly just write one of these saved values. On copper, mode 1 is written for
// off and mode 2 for on. Fiber instead drives one LED through a software pin in CTRL.
constexpr uint16_t ID_LED_DEFAULT = 0x8911;
constexpr uint32_t ledctl_mode_on = 0xE;   // LED mode: always on
constexpr uint32_t ledctl_mode_off = 0xF;  // LED mode: always off
constexpr uint32_t E1000_LEDCTL_LED0_MODE_MASK = 0x0F;
constexpr uint32_t E1000_LEDCTL_LED0_IVRT = 0x40;
constexpr uint32_t E1000_LEDCTL_LED0_BLINK = 0x80;
constexpr uint32_t E1000_LEDCTL_MODE_LED_ON = 0x0E;
constexpr uint32_t E1000_LEDCTL_MODE_LED_OFF = 0x0F;

enum class LedMode : uint8_t { kKeep, kOn, kOff };

// What a 4-bit setting of the NVM's LED word makes of its LED in mode 1 and
// in mode 2; settings past 9 leave both as they are.
struct LedSetting {
  LedMode mode1;
  LedMode mode2;
};
// Indexed directly by the 4-bit setting, so the order of the entries matters: 8, for example, is
// off in mode 1 and on in mode 2.
constexpr LedSetting kLedSettings[] = {{LedMode::kKeep, LedMode::kKeep}, {LedMode::kKeep, LedMode::kKeep},
                                       {LedMode::kKeep, LedMode::kOn},   {LedMode::kKeep, LedMode::kOff},
                                       {LedMode::kOn, LedMode::kKeep},   {LedMode::kOn, LedMode::kOn},
                                       {LedMode::kOn, LedMode::kOff},    {LedMode::kOff, LedMode::kKeep},
                                       {LedMode::kOff, LedMode::kOn},    {LedMode::kOff, LedMode::kOff}};

// The LEDCTL value with the LED at `shift` forced on or off, or as it was.
uint32_t WithLedMode(uint32_t ledctl, uint32_t shift, LedMode mode) {
  if (mode == LedMode::kKeep) return ledctl;
  const uint32_t value = mode == LedMode::kOn ? ledctl_mode_on : ledctl_mode_off;
  // The whole byte is replaced, so the LED's invert and blink bits are cleared too: 0xC3 forced on
  // becomes 0x0E.
  return (ledctl & ~(0xFFu << shift)) | (value << shift);
}

}  // namespace

int32_t e1000_valid_led_default_generic(e1000_hw *hw, uint16_t *data) {
  DEBUGFUNC("e1000_valid_led_default_generic");
  // A failed read becomes 0xFFFF, which the next line replaces with the default along with a blank
  // 0.
  if (hw->nvm.ops.read(hw, NVM_ID_LED_SETTINGS, 1, data)) *data = 0xFFFF;
  if (*data == 0 || *data == 0xFFFF) *data = ID_LED_DEFAULT;
  return E1000_SUCCESS;
}

int32_t e1000_id_led_init_generic(e1000_hw *hw) {
  DEBUGFUNC("e1000_id_led_init_generic");
  e1000_mac_info *mac = &hw->mac;
  uint16_t data = 0;
  const int32_t ret = hw->nvm.ops.valid_led_default(hw, &data);
  if (ret) return ret;
  mac->ledctl_default = E1000_READ_REG(hw, E1000_LEDCTL);
  mac->ledctl_mode1 = mac->ledctl_default;
  mac->ledctl_mode2 = mac->ledctl_default;
  // Each LED has four bits in the NVM word but eight in LEDCTL. With 0x8911, LED 3 has setting 8,
  // so bits 31:24 become 0x0F in mode 1 and 0x0E in mode 2.
  for (uint32_t i = 0; i < 4; i++) {
    const uint32_t setting = (data >> (4 * i)) & 0xF;
    const uint32_t shift = 8 * i;
    if (setting >= sizeof(kLedSettings) / sizeof(kLedSettings[0])) continue;
    mac->ledctl_mode1 = WithLedMode(mac->ledctl_mode1, shift, kLedSettings[setting].mode1);
    mac->ledctl_mode2 = WithLedMode(mac->ledctl_mode2, shift, kLedSettings[setting].mode2);
  }
  return E1000_SUCCESS;
}

int32_t e1000_setup_led_generic(e1000_hw *hw) {
  DEBUGFUNC("e1000_setup_led_generic");
  // Refuses to run when another set-up routine is installed for this device.
  if (hw->mac.ops.setup_led != e1000_setup_led_generic) return E1000_ERR_CONFIG;
  if (hw->phy.media_type == e1000_media_type_fiber) {
    const uint32_t ledctl = E1000_READ_REG(hw, E1000_LEDCTL);
    // Saved again here so that clean-up restores the register as it was just before set-up.
    hw->mac.ledctl_default = ledctl;
    // Setting all four mode bits selects "always off", with inversion and blinking cleared.
    E1000_WRITE_REG(hw, E1000_LEDCTL,
                    (ledctl & ~(E1000_LEDCTL_LED0_IVRT | E1000_LEDCTL_LED0_BLINK)) | E1000_LEDCTL_LED0_MODE_MASK);
  } else if (hw->phy.media_type == e1000_media_type_copper) {
    E1000_WRITE_REG(hw, E1000_LEDCTL, hw->mac.ledctl_mode1);
  }
  return E1000_SUCCESS;
}

int32_t e1000_cleanup_led_generic(e1000_hw *hw) {
  DEBUGFUNC("e1000_cleanup_led_generic");
  // Needs ledctl_default to have been saved by the init step or by the fiber set-up.
  E1000_WRITE_REG(hw, E1000_LEDCTL, hw->mac.ledctl_default);
  return E1000_SUCCESS;
}

int32_t e1000_blink_led_generic(e1000_hw *hw) {
  DEBUGFUNC("e1000_blink_led_generic");
  uint32_t ledctl_blink = 0;
  if (hw->phy.media_type == e1000_media_type_fiber) {
    ledctl_blink = E1000_LEDCTL_LED0_BLINK | (E1000_LEDCTL_MODE_LED_ON << 0);
  } else {
    // An LED whose "on" setting is the steady on mode (or "off" inverted)
    // blinks instead.
    ledctl_blink = hw->mac.ledctl_mode2;
    for (uint32_t i = 0; i < 32; i += 8) {
      // The mode comes from the mode 2 value but the invert bit from the saved default, because
      // forcing a mode clears that bit.
      const uint32_t mode = (hw->mac.ledctl_mode2 >> i) & E1000_LEDCTL_LED0_MODE_MASK;
      const uint32_t inverted = (hw->mac.ledctl_default >> i) & E1000_LEDCTL_LED0_IVRT;
      if ((!inverted && mode == E1000_LEDCTL_MODE_LED_ON) || (inverted && mode >= E1000_LEDCTL_MODE_LED_OFF)) {
        // Only the mode bits are cleared before blinking is added, so a byte of 0x0E becomes 0x8E.
        ledctl_blink &= ~(E1000_LEDCTL_LED0_MODE_MASK << i);
        ledctl_blink |= (E1000_LEDCTL_LED0_BLINK | E1000_LEDCTL_MODE_LED_ON) << i;
      }
    }
  }
  E1000_WRITE_REG(hw, E1000_LEDCTL, ledctl_blink);
  return E1000_SUCCESS;
}

int32_t e1000_led_on_generic(e1000_hw *hw) {
  DEBUGFUNC("e1000_led_on_generic");
  if (hw->phy.media_type == e1000_media_type_fiber) {
    uint32_t ctrl = E1000_READ_REG(hw, E1000_CTRL);
    // The pin is active low: driving it to 0 as an output lights the LED, and the off routine sets
    // it to 1. Media other than fiber and copper are left alone and still report success.
    ctrl &= ~E1000_CTRL_SWDPIN0;
    ctrl |= E1000_CTRL_SWDPIO0;
    E1000_WRITE_REG(hw, E1000_CTRL, ctrl);
  } else if (hw->phy.media_type == e1000_media_type_copper) {
    E1000_WRITE_REG(hw, E1000_LEDCTL, hw->mac.ledctl_mode2);
  }
  return E1000_SUCCESS;
}

int32_t e1000_led_off_generic(e1000_hw *hw) {
  DEBUGFUNC("e1000_led_off_generic");
  if (hw->phy.media_type == e1000_media_type_fiber) {
    E1000_WRITE_REG(hw, E1000_CTRL, E1000_READ_REG(hw, E1000_CTRL) | E1000_CTRL_SWDPIN0 | E1000_CTRL_SWDPIO0);
  } else if (hw->phy.media_type == e1000_media_type_copper) {
    // Mode 1 is the "off" value, so an LED whose setting keeps its mode goes on showing its normal
    // function.
    E1000_WRITE_REG(hw, E1000_LEDCTL, hw->mac.ledctl_mode1);
  }
  return E1000_SUCCESS;
}
