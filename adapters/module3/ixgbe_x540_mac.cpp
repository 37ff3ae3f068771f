// The X540's MAC operations beside its NVM: the reset under the port's PHY
// semaphore, the copper physical layers, the link set-up through the PHY,
// LED blinking that forces the MAC's link up, and the PHY's temperature
// sensor. The X550 family keeps what its set-ups do not replace.
#include "adapters/module3/ixgbe_api.h"
#include "src/efi2/nalos.h"

namespace {

constexpr uint32_t kSlowResetWaitMs = 1000;
constexpr uint32_t kResetSettleMs = 100;
constexpr uint32_t kReceiveAddresses = 128;
constexpr uint32_t kMaccForceLink = IXGBE_MACC_FLU | IXGBE_MACC_FSV_10G | IXGBE_MACC_FS;

// One device reset, done with the PHY semaphore held so that the firmware
// does not talk to the PHY meanwhile. -16: the semaphore was not granted.
int32_t ResetMacOnce(ixgbe_hw *hw) {
  // The mask is the port's PHY bit; a PHY not identified yet has not set it.
  if (!hw->phy.phy_semaphore_mask)
    hw->phy.phy_semaphore_mask = hw->bus.lan_id ? IXGBE_GSSR_PHY1_SM : IXGBE_GSSR_PHY0_SM;
  int32_t status = ixgbe_ctrl_reset_under_phy_semaphore(hw, IXGBE_CTRL_RST, "ixgbe_reset_hw_X540");
  if (status != IXGBE_SUCCESS) return status;

  const bool done = ixgbe_ctrl_reset_done(hw);
  if (hw->mac.slow_device) msec_delay(kSlowResetWaitMs);
  status = IXGBE_SUCCESS;
  if (!done) {
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Reset polling failed to complete.\n\n", "ixgbe_reset_hw_X540");
    status = IXGBE_ERR_RESET_FAILED;
  }
  msec_delay(kResetSettleMs);
  return status;
}

// The sensor answers only on the first port of an X540 or later, and only
// when the last reset found it.
int32_t SensorReachable(ixgbe_hw *hw) {
  if (hw->mac.type < ixgbe_mac_X540 || (IXGBE_READ_REG(hw, IXGBE_STATUS) & IXGBE_STATUS_LAN_ID_1))
    return IXGBE_NOT_IMPLEMENTED;
  if (!hw->mac.thermal_sensor_enabled) return IXGBE_ERR_FEATURE_NOT_SUPPORTED;
  return IXGBE_SUCCESS;
}

}  // namespace

void ixgbe_read_reset_addresses(ixgbe_hw *hw) {
  // The receive-address table itself belongs to the packet filters, which
  // this system does not program; the addresses are read for the caller,
  // and a valid SAN address keeps the last entry for itself.
  if (hw->mac.ops.get_mac_addr) hw->mac.ops.get_mac_addr(hw, hw->mac.perm_addr);
  hw->mac.num_rar_entries = kReceiveAddresses;
  if (hw->mac.ops.get_san_mac_addr) {
    hw->mac.ops.get_san_mac_addr(hw, hw->mac.san_addr);
    if (ixgbe_validate_mac_addr(hw->mac.san_addr) == IXGBE_SUCCESS) hw->mac.num_rar_entries--;
  }
  hw->mac.wwnn_prefix = hw->mac.wwpn_prefix = 0xFFFF;
  if (hw->mac.ops.get_wwn_prefix) hw->mac.ops.get_wwn_prefix(hw, &hw->mac.wwnn_prefix, &hw->mac.wwpn_prefix);
}

uint64_t ixgbe_get_copper_phy_layers(ixgbe_hw *hw) {
  uint16_t ext_ability = 0;
  if (hw->phy.ops.read_reg)
    hw->phy.ops.read_reg(hw, IXGBE_MDIO_PHY_EXT_ABILITY, IXGBE_MDIO_PMA_PMD_DEV_TYPE, &ext_ability);
  uint64_t layer = IXGBE_PHYSICAL_LAYER_UNKNOWN;
  if (ext_ability & IXGBE_MDIO_PHY_10GBASET_ABILITY) layer |= IXGBE_PHYSICAL_LAYER_10GBASE_T;
  if (ext_ability & IXGBE_MDIO_PHY_1000BASET_ABILITY) layer |= IXGBE_PHYSICAL_LAYER_1000BASE_T;
  if (ext_ability & IXGBE_MDIO_PHY_100BASETX_ABILITY) layer |= IXGBE_PHYSICAL_LAYER_100BASE_TX;
  return layer;
}

int32_t ixgbe_reset_hw_X540(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_reset_hw_X540");
  int32_t status = hw->mac.ops.stop_adapter ? hw->mac.ops.stop_adapter(hw) : IXGBE_SUCCESS;
  if (status != IXGBE_SUCCESS) return status;
  // A master that did not stop asked for a double reset: what it still had
  // in flight is flushed first.
  ixgbe_clear_tx_pending(hw);

  for (;;) {
    int32_t reset = ResetMacOnce(hw);
    if (reset == IXGBE_ERR_SWFW_SYNC) return reset;
    if (reset != IXGBE_SUCCESS) status = reset;
    if (!(hw->mac.flags & IXGBE_FLAGS_DOUBLE_RESET_REQUIRED)) break;
    hw->mac.flags &= ~IXGBE_FLAGS_DOUBLE_RESET_REQUIRED;
  }

  IXGBE_WRITE_REG(hw, IXGBE_RXPBSIZE0, IXGBE_X540_RXPBSIZE0_KB384);
  ixgbe_read_reset_addresses(hw);
  if (IXGBE_READ_REG(hw, IXGBE_MVAL(hw, IXGBE_FWSM_IDX)) & IXGBE_FWSM_TS_ENABLED) hw->mac.thermal_sensor_enabled = true;
  return status;
}

uint64_t ixgbe_get_supported_physical_layer_X540(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_get_supported_physical_layer_X540");
  uint64_t layer = ixgbe_get_copper_phy_layers(hw);
  if (hw->mac.type == ixgbe_mac_X550) layer |= IXGBE_PHYSICAL_LAYER_2500BASE_T | IXGBE_PHYSICAL_LAYER_5GBASE_T;
  return layer;
}

int32_t ixgbe_setup_mac_link_X540(ixgbe_hw *hw, uint32_t speed, bool autoneg_wait_to_complete) {
  DEBUGFUNC("ixgbe_setup_mac_link_X540");
  return ixgbe_setup_phy_link_speed(hw, speed, autoneg_wait_to_complete);
}

int32_t ixgbe_blink_led_start_X540(ixgbe_hw *hw, uint32_t index) {
  DEBUGFUNC("ixgbe_blink_led_start_X540");
  if (index > IXGBE_LED_MAX_INDEX) return IXGBE_ERR_PARAM;
  // Without a link the LED would stay dark: the MAC's link is forced up.
  bool link_up = false;
  uint32_t speed = 0;
  if (hw->mac.ops.check_link) hw->mac.ops.check_link(hw, &speed, &link_up, false);
  if (!link_up) IXGBE_WRITE_REG(hw, IXGBE_MACC, IXGBE_READ_REG(hw, IXGBE_MACC) | kMaccForceLink);
  const uint32_t shift = 8 * index;
  uint32_t ledctl = IXGBE_READ_REG(hw, IXGBE_LEDCTL);
  ledctl &= ~(IXGBE_LED_MODE_MASK_BASE << shift);
  ledctl |= IXGBE_LED_BLINK_BASE << shift;
  IXGBE_WRITE_REG(hw, IXGBE_LEDCTL, ledctl);
  IXGBE_WRITE_FLUSH(hw);
  return IXGBE_SUCCESS;
}

int32_t ixgbe_blink_led_stop_X540(ixgbe_hw *hw, uint32_t index) {
  DEBUGFUNC("ixgbe_blink_led_stop_X540");
  if (index > IXGBE_LED_MAX_INDEX) return IXGBE_ERR_PARAM;
  const uint32_t shift = 8 * index;
  uint32_t ledctl = IXGBE_READ_REG(hw, IXGBE_LEDCTL);
  ledctl &= ~((IXGBE_LED_MODE_MASK_BASE | IXGBE_LED_BLINK_BASE) << shift);
  ledctl |= IXGBE_LED_LINK_ACTIVE << shift;
  IXGBE_WRITE_REG(hw, IXGBE_LEDCTL, ledctl);
  IXGBE_WRITE_REG(hw, IXGBE_MACC, IXGBE_READ_REG(hw, IXGBE_MACC) & ~kMaccForceLink);
  IXGBE_WRITE_FLUSH(hw);
  return IXGBE_SUCCESS;
}

int32_t ixgbe_get_thermal_sensor_data_X540(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_get_thermal_sensor_data_X540");
  int32_t status = SensorReachable(hw);
  if (status != IXGBE_SUCCESS) return status;
  uint16_t value = 0;
  status = ixgbe_read_phy_reg(hw, IXGBE_TEMP_STATUS_ADDR_X540, IXGBE_X540_PHY_VENDOR_DEV_TYPE, &value);
  if (status != IXGBE_SUCCESS) return status;
  hw->mac.thermal_sensor_data.sensor[0].temp = (uint8_t)(value >> 8);
  return IXGBE_SUCCESS;
}

int32_t ixgbe_init_thermal_sensor_thresh_X540(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_init_thermal_sensor_thresh_X540");
  int32_t status = SensorReachable(hw);
  if (status != IXGBE_SUCCESS) return status;
  ixgbe_thermal_sensor_data *data = &hw->mac.thermal_sensor_data;
  *data = ixgbe_thermal_sensor_data{};
  uint16_t caution = 0, max_op = 0;
  status = ixgbe_read_phy_reg(hw, IXGBE_TEMP_PROV_2_ADDR_X540, IXGBE_X540_PHY_VENDOR_DEV_TYPE, &caution);
  if (status != IXGBE_SUCCESS) return status;
  status = ixgbe_read_phy_reg(hw, IXGBE_TEMP_PROV_4_ADDR_X540, IXGBE_X540_PHY_VENDOR_DEV_TYPE, &max_op);
  if (status != IXGBE_SUCCESS) return status;
  data->sensor[0].location = 1;
  data->sensor[0].caution_thresh = (uint8_t)(caution >> 8);
  data->sensor[0].max_op_thresh = (uint8_t)(max_op >> 8);
  return IXGBE_SUCCESS;
}
