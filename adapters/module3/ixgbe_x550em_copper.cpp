// The X550EM copper ports with an external 10GBASE-T PHY: the MAC-side link
// the PHY's speed needs, the PHY's latched link state, its alarms (link
// change, over-temperature, device fault), its start after a reset and its
// low-power link.
#include "adapters/module3/ixgbe_api.h"
#include "src/efi2/nalos.h"

namespace {

// The device number is part of a register's address: 0xCC00 and 0xFC00 each name one register on
// device 7 and a different one on device 30, so number and device must be kept together.
constexpr uint32_t IXGBE_MDIO_PMA_PMD = 0x1;
constexpr uint32_t IXGBE_MDIO_AUTO_NEG = 0x7;
constexpr uint32_t IXGBE_MDIO_VENDOR_SPECIFIC_1 = 0x1E;

// Device 7.
constexpr uint32_t IXGBE_MDIO_AUTO_NEG_STATUS = 0x1;
constexpr uint16_t IXGBE_MDIO_AUTO_NEG_LINK_STATUS = 0x4;
constexpr uint32_t IXGBE_MII_10GBASE_T_AUTONEG_CTRL_REG = 0x20;
constexpr uint32_t IXGBE_MII_AUTONEG_VENDOR_PROVISION_1_REG = 0xC400;
constexpr uint32_t IXGBE_MDIO_AUTO_NEG_VENDOR_STAT = 0xC800;
// Covers bit 0 as well as the two speed bits, so a match needs all three: 0x5 for 1G, 0x7 for 10G.
// With the speed mask below, the same words give 0x4 and 0x6.
constexpr uint16_t IXGBE_MDIO_AUTO_NEG_VENDOR_STATUS_MASK = 0x7;
constexpr uint16_t IXGBE_MDIO_AUTO_NEG_VENDOR_STATUS_1GB = 0x5;
constexpr uint16_t IXGBE_MDIO_AUTO_NEG_VENDOR_STATUS_10GB = 0x7;
// Bits 2:1 of the vendor status: the speed alone.
constexpr uint16_t IXGBE_MDIO_AUTO_NEG_VEN_STAT_SPEED_MASK = 0x6;
constexpr uint16_t IXGBE_MDIO_AUTO_NEG_VEN_STAT_SPEED_1GB = 0x4;
constexpr uint16_t IXGBE_MDIO_AUTO_NEG_VEN_STAT_SPEED_10GB = 0x6;
constexpr uint32_t IXGBE_MDIO_AUTO_NEG_VENDOR_TX_ALARM = 0xCC00;
constexpr uint32_t IXGBE_MDIO_AUTO_NEG_VENDOR_TX_ALARM2 = 0xCC01;
constexpr uint16_t IXGBE_MDIO_AUTO_NEG_VEN_LSC = 0x1;
constexpr uint32_t IXGBE_MDIO_AUTO_NEG_VENDOR_MASK = 0xD401;
constexpr uint16_t IXGBE_MDIO_AUTO_NEG_VENDOR_MASK_LSC = 0x1;
constexpr uint32_t IXGBE_MDIO_AUTO_NEG_LP_STATUS = 0xE820;
constexpr uint16_t IXGBE_AUTO_NEG_LP_1000BASE_CAP = 0x8000;
constexpr uint32_t IXGBE_MDIO_AUTO_NEG_CHIP_STD_INT_FLAG = 0xFC00;
constexpr uint16_t IXGBE_MDIO_AUTO_NEG_VENDOR_ALARM_FLAG = 0x200;

// Device 1.
constexpr uint32_t IXGBE_MDIO_TX_VENDOR_ALARMS_3 = 0xCC02;
constexpr uint16_t IXGBE_MDIO_TX_VENDOR_ALARMS_3_RST_MASK = 0x3;

// Device 30.
constexpr uint32_t IXGBE_MDIO_GLOBAL_RES_PR_10 = 0xC479;
constexpr uint16_t IXGBE_MDIO_POWER_UP_STALL = 0x8000;
constexpr uint32_t IXGBE_MDIO_GLOBAL_CHIP_STD_INT_FLAG = 0xFC00;
constexpr uint16_t IXGBE_MDIO_GLOBAL_VEN_ALM_INT_EN = 0x1;
constexpr uint32_t IXGBE_MDIO_GLOBAL_INT_CHIP_VEN_FLAG = 0xFC01;
// Used twice: to test the flag register when an alarm is handled, and as the bits set in the
// matching mask register when alarms are enabled.
constexpr uint16_t IXGBE_MDIO_GLOBAL_ALARM_1_INT_AND_ALM = 0x1004;
constexpr uint32_t IXGBE_MDIO_GLOBAL_ALARM_1 = 0xCC00;
constexpr uint16_t IXGBE_MDIO_GLOBAL_ALM_1_HI_TMP_FAIL = 0x4000;
constexpr uint16_t IXGBE_MDIO_GLOBAL_ALM_1_DEV_FAULT = 0x10;
constexpr uint32_t IXGBE_MDIO_GLOBAL_FAULT_MSG = 0xC850;
// Compared with the whole fault word, not tested as a bit mask.
constexpr uint16_t IXGBE_MDIO_GLOBAL_FAULT_MSG_HI_TMP = 0x8007;
constexpr uint32_t IXGBE_MDIO_GLOBAL_INT_MASK = 0xD400;
constexpr uint16_t IXGBE_MDIO_GLOBAL_INT_MASK_BITS = 0x4010;  // high temperature, device fault
constexpr uint32_t IXGBE_MDIO_GLOBAL_INT_CHIP_VEN_MASK = 0xFF01;
constexpr uint32_t IXGBE_MDIO_GLOBAL_INT_CHIP_STD_MASK = 0xFF00;

// The PHY drives the port's LEDs; bit 8 of an LED's provisioning register
// turns it on by hand.
constexpr uint32_t IXGBE_X557_LED_PROVISIONING = 0xC430;
constexpr uint16_t IXGBE_X557_LED_MANUAL_SET_MASK = 0x100;
// A count, not the last index: LEDs 0 to 2 use registers 0xC430 to 0xC432.
constexpr uint32_t IXGBE_X557_MAX_LED_INDEX = 3;

// Management-interface selection word: the internal PHY is the MAC's own.
constexpr uint32_t IXGBE_NW_MNG_IF_SEL_INT_PHY_MODE = 1u << 24;
// X550EM_x: a board whose low-power link the firmware owns.
constexpr uint32_t IXGBE_KRM_LPLU_OWNER = 0x11158;
constexpr uint32_t IXGBE_KRM_LPLU_OWNER_MASK = 0xC0;
// NVM word 0x38 (kept in the EEPROM information): low-power link options.
constexpr uint16_t IXGBE_EEPROM_CTRL_3 = 0x38;
constexpr uint16_t NVM_INIT_CTRL_3_LPLU = 0x8;
constexpr uint16_t NVM_INIT_CTRL_3_D10GMP_PORT0 = 0x40;
// Port 1 answers to this bit and to the 0x40 bit above, port 0 to the 0x40 bit alone; see
// ixgbe_get_lcd_t_x550em.
constexpr uint16_t NVM_INIT_CTRL_3_D10GMP_PORT1 = 0x100;

bool Copper(ixgbe_hw *hw) { return hw->mac.ops.get_media_type(hw) == ixgbe_media_type_copper; }

// Relies on the selection word stored by ixgbe_read_mng_if_sel_x550em; the register itself is not
// read here.
bool InternalPhyMode(const ixgbe_hw *hw) { return (hw->phy.nw_mng_if_sel & IXGBE_NW_MNG_IF_SEL_INT_PHY_MODE) != 0; }

// A port may have no register operation; the check turns that into an error code in place of a
// call through a null pointer. *value is then left alone, which is why callers start theirs at 0.
int32_t ReadPhy(ixgbe_hw *hw, uint32_t reg, uint32_t device, uint16_t *value) {
  if (!hw->phy.ops.read_reg) return IXGBE_NOT_IMPLEMENTED;
  return hw->phy.ops.read_reg(hw, reg, device, value);
}

int32_t WritePhy(ixgbe_hw *hw, uint32_t reg, uint32_t device, uint16_t value) {
  if (!hw->phy.ops.write_reg) return IXGBE_NOT_IMPLEMENTED;
  return hw->phy.ops.write_reg(hw, reg, device, value);
}

// Adds bits and keeps those already set, so repeating a call does no harm. If the read fails
// nothing is written, since the other bits would be unknown.
int32_t SetPhyBits(ixgbe_hw *hw, uint32_t reg, uint32_t device, uint16_t bits) {
  uint16_t value = 0;
  int32_t status = ReadPhy(hw, reg, device, &value);
  if (status != IXGBE_SUCCESS) return status;
  return WritePhy(hw, reg, device, (uint16_t)(value | bits));
}

// The PHY's own LED control first, then the MAC's. An index the PHY has no
// register for is refused before anything is touched.
int32_t SetPhyLed(ixgbe_hw *hw, uint32_t led_idx, bool on) {
  if (led_idx >= IXGBE_X557_MAX_LED_INDEX) return IXGBE_ERR_PARAM;
  uint16_t value = 0;
  const uint32_t reg = IXGBE_X557_LED_PROVISIONING + led_idx;
  int32_t status = ReadPhy(hw, reg, IXGBE_MDIO_VENDOR_SPECIFIC_1, &value);
  if (status != IXGBE_SUCCESS) return status;
  value = on ? (uint16_t)(value | IXGBE_X557_LED_MANUAL_SET_MASK) : (uint16_t)(value & ~IXGBE_X557_LED_MANUAL_SET_MASK);
  status = WritePhy(hw, reg, IXGBE_MDIO_VENDOR_SPECIFIC_1, value);
  // The MAC's LED control is reached only once the PHY has taken the change, so a failed PHY
  // access leaves the MAC side as it was.
  if (status != IXGBE_SUCCESS) return status;
  return on ? ixgbe_led_on_generic(hw, led_idx) : ixgbe_led_off_generic(hw, led_idx);
}

// The PHY's power-down; a port without the operation has nothing to switch.
void PowerDown(ixgbe_hw *hw) {
  if (hw->phy.ops.set_phy_power) hw->phy.ops.set_phy_power(hw, false);
}

}  // namespace

// *link_up is written only when both reads succeed; after an error it still holds what the caller
// put there.
int32_t ixgbe_ext_phy_t_x550em_get_link(ixgbe_hw *hw, bool *link_up) {
  uint16_t status = 0;
  // The link bit is latched low: the first read gives a drop since the last
  // look, the second the link as it is.
  int32_t ret = ReadPhy(hw, IXGBE_MDIO_AUTO_NEG_STATUS, IXGBE_MDIO_AUTO_NEG, &status);
  if (ret != IXGBE_SUCCESS) return ret;
  ret = ReadPhy(hw, IXGBE_MDIO_AUTO_NEG_STATUS, IXGBE_MDIO_AUTO_NEG, &status);
  if (ret != IXGBE_SUCCESS) return ret;
  *link_up = (status & IXGBE_MDIO_AUTO_NEG_LINK_STATUS) != 0;
  return IXGBE_SUCCESS;
}

// The link counts as up only if the MAC and the PHY both say so. The speed comes from the MAC
// alone.
int32_t ixgbe_check_link_t_X550em(ixgbe_hw *hw, uint32_t *speed, bool *link_up, bool link_up_wait_to_complete) {
  if (!Copper(hw)) return IXGBE_ERR_LINK_SETUP;
  int32_t status = ixgbe_check_mac_link_generic(hw, speed, link_up, link_up_wait_to_complete);
  // With the MAC's link down the answer is settled, and the slower PHY reads are spared.
  if (status != IXGBE_SUCCESS || !*link_up) return status;
  bool phy_link = false;
  status = ixgbe_ext_phy_t_x550em_get_link(hw, &phy_link);
  // After a failed PHY read *link_up still carries the MAC's answer, so the status must be looked
  // at first.
  if (status != IXGBE_SUCCESS) return status;
  if (!phy_link) *link_up = false;
  return IXGBE_SUCCESS;
}

// Sets the MAC side first, where it has to be forced, then hands the full speed mask to the PHY. A
// failure on the MAC side returns before the PHY is touched.
int32_t ixgbe_setup_mac_link_t_X550em(ixgbe_hw *hw, uint32_t speed, bool autoneg_wait_to_complete) {
  DEBUGFUNC("ixgbe_setup_mac_link_t_X550em");
  if (hw->mac.type == ixgbe_mac_X550EM_x && !InternalPhyMode(hw)) {
    // The forced link takes a single speed and 10G wins: a mask of 10G and 1G forces 10G, and a
    // mask without 10G forces 1G.
    uint32_t force = (speed & IXGBE_LINK_SPEED_10GB_FULL) ? IXGBE_LINK_SPEED_10GB_FULL : IXGBE_LINK_SPEED_1GB_FULL;
    int32_t status = ixgbe_setup_ixfi_x550em(hw, force);
    if (status != IXGBE_SUCCESS) return status;
  }
  if (!hw->phy.ops.setup_link_speed) return IXGBE_NOT_IMPLEMENTED;
  return hw->phy.ops.setup_link_speed(hw, speed, autoneg_wait_to_complete);
}

// Fits the internal link between MAC and PHY to the outside one. Either it negotiates by KR with
// both speeds on offer, or, on an X550EM_x without internal PHY mode, it is forced to the speed
// the PHY reports.
int32_t ixgbe_setup_internal_phy_t_x550em(ixgbe_hw *hw) {
  if (!Copper(hw)) return IXGBE_ERR_LINK_SETUP;
  if (hw->mac.type != ixgbe_mac_X550EM_x || InternalPhyMode(hw))
    return ixgbe_setup_kr_speed_x550em(hw, IXGBE_LINK_SPEED_10GB_FULL | IXGBE_LINK_SPEED_1GB_FULL);
  bool link_up = false;
  int32_t status = ixgbe_ext_phy_t_x550em_get_link(hw, &link_up);
  // No link is no error: there is no speed to follow yet, so the internal link stays as it is
  // until a later call.
  if (status != IXGBE_SUCCESS || !link_up) return status;
  uint16_t vendor = 0;
  status = ReadPhy(hw, IXGBE_MDIO_AUTO_NEG_VENDOR_STAT, IXGBE_MDIO_AUTO_NEG, &vendor);
  if (status != IXGBE_SUCCESS) return status;
  // The link may have gone while the status was read.
  status = ixgbe_ext_phy_t_x550em_get_link(hw, &link_up);
  if (status != IXGBE_SUCCESS || !link_up) return status;
  uint32_t speed = 0;
  // A status ending in 0x5 gives 1G and one ending in 0x7 gives 10G. Any other, such as 0x4 or
  // 0x6, is refused before the internal link is changed.
  switch (vendor & IXGBE_MDIO_AUTO_NEG_VENDOR_STATUS_MASK) {
    case IXGBE_MDIO_AUTO_NEG_VENDOR_STATUS_1GB:
      speed = IXGBE_LINK_SPEED_1GB_FULL;
      break;
    case IXGBE_MDIO_AUTO_NEG_VENDOR_STATUS_10GB:
      speed = IXGBE_LINK_SPEED_10GB_FULL;
      break;
    default:
      return IXGBE_ERR_CONFIG;
  }
  return ixgbe_setup_ixfi_x550em(hw, speed);
}

// Follows the alarm flags from the chip level down to their source and stops at the first level
// with nothing raised. Success with *lsc false thus means that no link change was found;
// overheating comes back as an error.
int32_t ixgbe_get_lasi_ext_t_x550em(ixgbe_hw *hw, bool *lsc) {
  *lsc = false;
  uint16_t reg = 0;
  int32_t status = ReadPhy(hw, IXGBE_MDIO_GLOBAL_CHIP_STD_INT_FLAG, IXGBE_MDIO_VENDOR_SPECIFIC_1, &reg);
  // One exit for two cases: a failed read returns its error, a clear flag returns the success
  // already in status.
  if (status != IXGBE_SUCCESS || !(reg & IXGBE_MDIO_GLOBAL_VEN_ALM_INT_EN)) return status;
  status = ReadPhy(hw, IXGBE_MDIO_GLOBAL_INT_CHIP_VEN_FLAG, IXGBE_MDIO_VENDOR_SPECIFIC_1, &reg);
  if (status != IXGBE_SUCCESS || !(reg & IXGBE_MDIO_GLOBAL_ALARM_1_INT_AND_ALM)) return status;
  status = ReadPhy(hw, IXGBE_MDIO_GLOBAL_ALARM_1, IXGBE_MDIO_VENDOR_SPECIFIC_1, &reg);
  if (status != IXGBE_SUCCESS) return status;
  // Heat is dealt with before any link change: the PHY is powered down and the caller gets the
  // error, with *lsc still false.
  if (reg & IXGBE_MDIO_GLOBAL_ALM_1_HI_TMP_FAIL) {
    PowerDown(hw);
    return IXGBE_ERR_OVERTEMP;
  }
  if (reg & IXGBE_MDIO_GLOBAL_ALM_1_DEV_FAULT) {
    uint16_t fault = 0;
    status = ReadPhy(hw, IXGBE_MDIO_GLOBAL_FAULT_MSG, IXGBE_MDIO_VENDOR_SPECIFIC_1, &fault);
    if (status != IXGBE_SUCCESS) return status;
    // Only the message 0x8007 makes a device fault count as overheating; with any other message
    // the search goes on to the link-change flags.
    if (fault == IXGBE_MDIO_GLOBAL_FAULT_MSG_HI_TMP) {
      PowerDown(hw);
      return IXGBE_ERR_OVERTEMP;
    }
  }
  status = ReadPhy(hw, IXGBE_MDIO_AUTO_NEG_CHIP_STD_INT_FLAG, IXGBE_MDIO_AUTO_NEG, &reg);
  if (status != IXGBE_SUCCESS || !(reg & IXGBE_MDIO_AUTO_NEG_VENDOR_ALARM_FLAG)) return status;
  status = ReadPhy(hw, IXGBE_MDIO_AUTO_NEG_VENDOR_TX_ALARM2, IXGBE_MDIO_AUTO_NEG, &reg);
  if (status != IXGBE_SUCCESS) return status;
  if (reg & IXGBE_MDIO_AUTO_NEG_VEN_LSC) *lsc = true;
  return IXGBE_SUCCESS;
}

// Opens the alarms from the source outwards: link change, then temperature and fault, then the
// vendor group, and the chip-level enable last. A failure part of the way returns before that last
// enable is written.
int32_t ixgbe_enable_lasi_ext_t_x550em(ixgbe_hw *hw) {
  bool lsc = false;
  // Alarms already pending would fire at once.
  int32_t status = ixgbe_get_lasi_ext_t_x550em(hw, &lsc);
  // An over-temperature found by this first look also ends here, before any mask is changed.
  if (status != IXGBE_SUCCESS) return status;
  // On an X550EM_a the link-change mask is left as it is; the three masks after it are set on each
  // MAC type.
  if (hw->mac.type != ixgbe_mac_X550EM_a) {
    status = SetPhyBits(hw, IXGBE_MDIO_AUTO_NEG_VENDOR_MASK, IXGBE_MDIO_AUTO_NEG, IXGBE_MDIO_AUTO_NEG_VENDOR_MASK_LSC);
    if (status != IXGBE_SUCCESS) return status;
  }
  status = SetPhyBits(hw, IXGBE_MDIO_GLOBAL_INT_MASK, IXGBE_MDIO_VENDOR_SPECIFIC_1, IXGBE_MDIO_GLOBAL_INT_MASK_BITS);
  if (status != IXGBE_SUCCESS) return status;
  status = SetPhyBits(hw, IXGBE_MDIO_GLOBAL_INT_CHIP_VEN_MASK, IXGBE_MDIO_VENDOR_SPECIFIC_1,
                      IXGBE_MDIO_GLOBAL_ALARM_1_INT_AND_ALM);
  if (status != IXGBE_SUCCESS) return status;
  return SetPhyBits(hw, IXGBE_MDIO_GLOBAL_INT_CHIP_STD_MASK, IXGBE_MDIO_VENDOR_SPECIFIC_1,
                    IXGBE_MDIO_GLOBAL_VEN_ALM_INT_EN);
}

// Overheating and read errors pass straight through to the caller. Only a link change leads to
// work here, as the internal link may then have to follow a new speed.
int32_t ixgbe_handle_lasi_ext_t_x550em(ixgbe_hw *hw) {
  bool lsc = false;
  int32_t status = ixgbe_get_lasi_ext_t_x550em(hw, &lsc);
  if (status != IXGBE_SUCCESS || !lsc) return status;
  // For the external 10GBASE-T type ixgbe_init_phy_ops_X550em sets this to
  // ixgbe_setup_internal_phy_t_x550em.
  if (!hw->phy.ops.setup_internal_link) return IXGBE_NOT_IMPLEMENTED;
  return hw->phy.ops.setup_internal_link(hw);
}

int32_t ixgbe_init_ext_t_x550em(ixgbe_hw *hw) {
  uint16_t reg = 0;
  int32_t status = ReadPhy(hw, IXGBE_MDIO_TX_VENDOR_ALARMS_3, IXGBE_MDIO_PMA_PMD, &reg);
  // With both reset bits clear the PHY has not come out of a reset, so there is nothing to release
  // and success is returned.
  if (status != IXGBE_SUCCESS || !(reg & IXGBE_MDIO_TX_VENDOR_ALARMS_3_RST_MASK)) return status;
  // Out of a reset the PHY waits for this bit to go before it starts.
  status = ReadPhy(hw, IXGBE_MDIO_GLOBAL_RES_PR_10, IXGBE_MDIO_VENDOR_SPECIFIC_1, &reg);
  if (status != IXGBE_SUCCESS) return status;
  // Bit 15 alone is cleared, the rest is written back: 0x8012 becomes 0x0012.
  return WritePhy(hw, IXGBE_MDIO_GLOBAL_RES_PR_10, IXGBE_MDIO_VENDOR_SPECIFIC_1,
                  (uint16_t)(reg & ~IXGBE_MDIO_POWER_UP_STALL));
}

// Picks the speed for the low-power link. Success with a speed of 0 is a valid answer: no speed is
// suitable, and ixgbe_enter_lplu_t_x550em then powers the PHY down.
int32_t ixgbe_get_lcd_t_x550em(ixgbe_hw *hw, uint32_t *lcd_speed) {
  *lcd_speed = 0;
  uint16_t partner = 0;
  int32_t status = ReadPhy(hw, IXGBE_MDIO_AUTO_NEG_LP_STATUS, IXGBE_MDIO_AUTO_NEG, &partner);
  if (status != IXGBE_SUCCESS) return status;
  // A partner that can do 1G settles the matter at once; the NVM options only decide whether 10G
  // may be used in its place.
  if (partner & IXGBE_AUTO_NEG_LP_1000BASE_CAP) {
    *lcd_speed = IXGBE_LINK_SPEED_1GB_FULL;
    return IXGBE_SUCCESS;
  }
  // The cached copy is used, so the caller must have loaded it from the NVM beforehand.
  uint16_t word = hw->eeprom.ctrl_word_3;
  // A word of 0x100 gives port 1 no speed but port 0 10G; 0x40 gives neither port a speed; with
  // both bits clear either port gets 10G.
  if (hw->bus.lan_id && (word & NVM_INIT_CTRL_3_D10GMP_PORT1)) return IXGBE_SUCCESS;
  if (!(word & NVM_INIT_CTRL_3_D10GMP_PORT0)) *lcd_speed = IXGBE_LINK_SPEED_10GB_FULL;
  return IXGBE_SUCCESS;
}

// Ends in one of three ways: the PHY is left as it is, powered down, or its link is set up again
// at the lowest common speed. Read errors return before the PHY has been changed.
int32_t ixgbe_enter_lplu_t_x550em(ixgbe_hw *hw) {
  if (hw->mac.type == ixgbe_mac_X550EM_x && (IXGBE_READ_REG(hw, IXGBE_KRM_LPLU_OWNER) & IXGBE_KRM_LPLU_OWNER_MASK))
    return IXGBE_SUCCESS;
  // While resets are blocked the PHY is left alone, and this counts as success.
  if (ixgbe_check_reset_blocked(hw)) return IXGBE_SUCCESS;
  bool link_up = false;
  int32_t status = ixgbe_ext_phy_t_x550em_get_link(hw, &link_up);
  if (status != IXGBE_SUCCESS) return status;
  // Stored in hw->eeprom because ixgbe_get_lcd_t_x550em reads it from there, not from the NVM.
  status = ixgbe_read_eeprom(hw, IXGBE_EEPROM_CTRL_3, &hw->eeprom.ctrl_word_3);
  if (status != IXGBE_SUCCESS) return status;
  // A low-power link is worth keeping only if there is a link, the NVM asks for it and management
  // is present to use it. If one of these is lacking, the PHY is switched off.
  if (!link_up || !(hw->eeprom.ctrl_word_3 & NVM_INIT_CTRL_3_LPLU) || !ixgbe_mng_present(hw)) {
    PowerDown(hw);
    return IXGBE_SUCCESS;
  }
  uint32_t lcd_speed = 0;
  status = ixgbe_get_lcd_t_x550em(hw, &lcd_speed);
  if (status != IXGBE_SUCCESS) return status;
  if (!lcd_speed) {
    PowerDown(hw);
    return IXGBE_SUCCESS;
  }
  uint16_t vendor = 0;
  status = ReadPhy(hw, IXGBE_MDIO_AUTO_NEG_VENDOR_STAT, IXGBE_MDIO_AUTO_NEG, &vendor);
  if (status != IXGBE_SUCCESS) return status;
  // Asked again because the link may have dropped since the first look; the speed just read would
  // then say nothing about the present state.
  status = ixgbe_ext_phy_t_x550em_get_link(hw, &link_up);
  if (status != IXGBE_SUCCESS) return status;
  uint16_t current = vendor & IXGBE_MDIO_AUTO_NEG_VEN_STAT_SPEED_MASK;
  // A link already at the wanted speed is not disturbed: a vendor status of 0x7 masks to 0x6,
  // which with an lcd_speed of 10G returns here.
  if (link_up && ((lcd_speed == IXGBE_LINK_SPEED_1GB_FULL && current == IXGBE_MDIO_AUTO_NEG_VEN_STAT_SPEED_1GB) ||
                  (lcd_speed == IXGBE_LINK_SPEED_10GB_FULL && current == IXGBE_MDIO_AUTO_NEG_VEN_STAT_SPEED_10GB)))
    return IXGBE_SUCCESS;
  // The PHY's alarm and advertisement registers, read as the link goes down
  // to its lowest common speed.
  uint16_t ignored = 0;
  // The values are dropped, but the reads must succeed: the first error skips the remaining ones
  // and ends the function before the link is set up.
  status = ReadPhy(hw, IXGBE_MDIO_AUTO_NEG_VENDOR_TX_ALARM, IXGBE_MDIO_AUTO_NEG, &ignored);
  if (status == IXGBE_SUCCESS)
    status = ReadPhy(hw, IXGBE_MII_10GBASE_T_AUTONEG_CTRL_REG, IXGBE_MDIO_AUTO_NEG, &ignored);
  if (status == IXGBE_SUCCESS)
    status = ReadPhy(hw, IXGBE_MII_AUTONEG_VENDOR_PROVISION_1_REG, IXGBE_MDIO_AUTO_NEG, &ignored);
  if (status != IXGBE_SUCCESS) return status;
  if (!hw->mac.ops.setup_link) return IXGBE_NOT_IMPLEMENTED;
  // The set-up gets just the low-power speed and may record it as the advertisement. Saving the
  // mask and putting it back, even after a failure, keeps the speeds chosen for normal operation.
  uint32_t advertised = hw->phy.autoneg_advertised;
  status = hw->mac.ops.setup_link(hw, lcd_speed, false);
  hw->phy.autoneg_advertised = advertised;
  return status;
}

// If the reset itself fails, its error is returned and the alarm registers are not touched.
int32_t ixgbe_reset_phy_t_X550em(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_reset_phy_t_X550em");
  int32_t status = ixgbe_reset_phy_generic(hw);
  if (status != IXGBE_SUCCESS) return status;
  // A reset PHY comes back with its alarms masked.
  return ixgbe_enable_lasi_ext_t_x550em(hw);
}

// led_idx serves as the PHY register offset and as the MAC's LED index, so 0 to 2 are accepted and
// 3 or more gives IXGBE_ERR_PARAM.
int32_t ixgbe_led_on_t_X550em(ixgbe_hw *hw, uint32_t led_idx) {
  DEBUGFUNC("ixgbe_led_on_t_X550em");
  return SetPhyLed(hw, led_idx, true);
}

int32_t ixgbe_led_off_t_X550em(ixgbe_hw *hw, uint32_t led_idx) {
  DEBUGFUNC("ixgbe_led_off_t_X550em");
  return SetPhyLed(hw, led_idx, false);
}
