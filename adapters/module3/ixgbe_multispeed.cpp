// Multispeed fibre: a module that links at 10 Gb/s or 1 Gb/s is tried at
// 10 Gb/s first, then at 1 Gb/s, with the module's rate select set for each
// speed; and the module's own (soft) rate select over I2C.
#include "adapters/module3/ixgbe_api.h"
#include "src/efi2/nalos.h"

namespace {

constexpr uint8_t IXGBE_I2C_EEPROM_DEV_ADDR2 = 0xA2;
constexpr uint8_t IXGBE_SFF_SFF_8472_OSCB = 110;  // Rx rate select RS0
constexpr uint8_t IXGBE_SFF_SFF_8472_ESCB = 118;  // Rx rate select RS1
constexpr uint8_t IXGBE_SFF_SOFT_RS_SELECT_MASK = 0x8;
constexpr uint8_t IXGBE_SFF_SOFT_RS_SELECT_10G = 0x8;
constexpr uint8_t IXGBE_SFF_SOFT_RS_SELECT_1G = 0x0;
constexpr uint32_t kRateSelectSettleMs = 40;
constexpr uint32_t kLinkCheckStepMs = 100;
constexpr uint32_t k10GLinkChecks = 5;
constexpr uint32_t k1GLinkChecks = 1;

struct RateSelectByte {
  uint8_t offset;
  const char *read_error;
  const char *write_error;
};
// clang-format off
constexpr RateSelectByte kRateSelectBytes[] = {
    {IXGBE_SFF_SFF_8472_OSCB, "%s: Failed to read Rx Rate Select RS0\n", "%s: Failed to write Rx Rate Select RS0\n"},
    {IXGBE_SFF_SFF_8472_ESCB, "%s: Failed to read Rx Rate Select RS1\n", "%s: Failed to write Rx Rate Select RS1\n"},
};
// clang-format on

// One speed: rate select (fibre modules), the MAC link, the laser flap so
// that the partner notices, then the link checks. True when it linked.
bool TrySpeed(ixgbe_hw *hw, uint32_t speed, bool wait, uint32_t checks, int32_t *status) {
  switch (hw->phy.media_type) {
    case ixgbe_media_type_fiber:
    case ixgbe_media_type_fiber_fixed:
      if (hw->mac.ops.set_rate_select_speed) hw->mac.ops.set_rate_select_speed(hw, speed);
      msec_delay(kRateSelectSettleMs);
      break;
    case ixgbe_media_type_fiber_qsfp:
      break;  // the QSFP+ module sets its rate itself
    default:
      NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Unexpected media type.\n", "ixgbe_setup_mac_link_multispeed_fiber");
      break;
  }
  *status = hw->mac.ops.setup_mac_link ? hw->mac.ops.setup_mac_link(hw, speed, wait) : IXGBE_NOT_IMPLEMENTED;
  if (*status != IXGBE_SUCCESS) return false;
  if (hw->mac.ops.flap_tx_laser) hw->mac.ops.flap_tx_laser(hw);
  for (uint32_t i = 0; i < checks; i++) {
    msec_delay(kLinkCheckStepMs);
    uint32_t link_speed = 0;
    bool link_up = false;
    *status = hw->mac.ops.check_link ? hw->mac.ops.check_link(hw, &link_speed, &link_up, false) : IXGBE_NOT_IMPLEMENTED;
    if (*status != IXGBE_SUCCESS) return false;
    if (link_up) return true;
  }
  return false;
}

}  // namespace

int32_t ixgbe_setup_mac_link_multispeed_fiber(ixgbe_hw *hw, uint32_t speed, bool autoneg_wait_to_complete) {
  DEBUGFUNC("ixgbe_setup_mac_link_multispeed_fiber");
  uint32_t capabilities = 0;
  bool autoneg = false;
  int32_t status = hw->mac.ops.get_link_capabilities(hw, &capabilities, &autoneg);
  if (status != IXGBE_SUCCESS) return status;
  speed &= capabilities;
  // The media decides whether the module has a rate select to set.
  hw->phy.media_type = hw->mac.ops.get_media_type(hw);

  uint32_t highest = 0, tried = 0, advertised = 0;
  bool linked = false;
  if (speed & IXGBE_LINK_SPEED_10GB_FULL) {
    tried++;
    highest = IXGBE_LINK_SPEED_10GB_FULL;
    advertised |= IXGBE_LINK_SPEED_10GB_FULL;
    linked = TrySpeed(hw, IXGBE_LINK_SPEED_10GB_FULL, autoneg_wait_to_complete, k10GLinkChecks, &status);
    if (!linked && status != IXGBE_SUCCESS) {
      hw->phy.autoneg_advertised = advertised;
      return status;
    }
  }
  if (!linked && (speed & IXGBE_LINK_SPEED_1GB_FULL)) {
    tried++;
    if (!highest) highest = IXGBE_LINK_SPEED_1GB_FULL;
    advertised |= IXGBE_LINK_SPEED_1GB_FULL;
    linked = TrySpeed(hw, IXGBE_LINK_SPEED_1GB_FULL, autoneg_wait_to_complete, k1GLinkChecks, &status);
    if (!linked && status != IXGBE_SUCCESS) {
      hw->phy.autoneg_advertised = advertised;
      return status;
    }
  }
  // Nothing linked: leave the port set up for the fastest speed it may get.
  if (!linked && tried > 1) status = ixgbe_setup_mac_link_multispeed_fiber(hw, highest, autoneg_wait_to_complete);
  // The speeds tried are what the port advertises.
  hw->phy.autoneg_advertised = advertised;
  return status;
}

void ixgbe_set_soft_rate_select_speed(ixgbe_hw *hw, uint32_t speed) {
  uint8_t rs = 0;
  switch (speed) {
    case IXGBE_LINK_SPEED_10GB_FULL:
      rs = IXGBE_SFF_SOFT_RS_SELECT_10G;
      break;
    case IXGBE_LINK_SPEED_1GB_FULL:
      rs = IXGBE_SFF_SOFT_RS_SELECT_1G;
      break;
    default:
      NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Invalid fixed module speed\n", "ixgbe_set_soft_rate_select_speed");
      return;
  }
  for (const RateSelectByte &b : kRateSelectBytes) {
    uint8_t value = 0;
    if (hw->phy.ops.read_i2c_byte(hw, b.offset, IXGBE_I2C_EEPROM_DEV_ADDR2, &value) != IXGBE_SUCCESS) {
      NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, b.read_error, "ixgbe_set_soft_rate_select_speed");
      return;
    }
    value = (uint8_t)((value & ~IXGBE_SFF_SOFT_RS_SELECT_MASK) | rs);
    if (hw->phy.ops.write_i2c_byte(hw, b.offset, IXGBE_I2C_EEPROM_DEV_ADDR2, value) != IXGBE_SUCCESS) {
      NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, b.write_error, "ixgbe_set_soft_rate_select_speed");
      return;
    }
  }
}
