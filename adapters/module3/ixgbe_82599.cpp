// The 82599 (and X520) member of the 10-gigabit hardware code: its set-up,
// the two EEPROM reads that choose between EERD and the bit-banged SPI wire,
// media type, link capabilities, physical layers, the analog registers and
// the PHY identification and operation set-up (with the QSFP+ device's
// shared I2C bus). Writes and checksums are the generic ones; the link
// machinery is in ixgbe_82599_link.cpp, reset and SFP set-up in
// ixgbe_82599_reset.cpp.
#include "adapters/module3/ixgbe_api.h"
#include "adapters/module3/ixgbe_boards.h"
#include "src/efi2/nalos.h"

namespace {

// EERD cannot address words from 0x4000 on.
constexpr uint32_t kEerdWordLimit = 0x4000;
// The QSFP+ device's one I2C bus, shared by its two ports: pin 0 requests it
// (an output), pin 1 reads the grant.
constexpr uint32_t IXGBE_ESDP_SDP0 = 0x1, IXGBE_ESDP_SDP1 = 0x2, IXGBE_ESDP_SDP0_DIR = 0x100,
                   IXGBE_ESDP_SDP1_DIR = 0x200, IXGBE_ESDP_SDP0_NATIVE = 0x10000, IXGBE_ESDP_SDP1_NATIVE = 0x20000;
// Together with the 5 ms step this bounds the wait for the bus grant: 200 polls of 5 ms give up
// after about 1000 ms.
constexpr uint32_t kI2cGrantPolls = 200;
constexpr uint32_t kI2cGrantStepMs = 5;
// CORECTL: bit 16 of the address asks the analog core for a read.
constexpr uint32_t IXGBE_CORECTL_WRITE_CMD_READ = 0x10000;
// A read must give the analog core time to put its answer into CORECTL before the register is read
// back; a write makes the same pause before it returns.
constexpr uint32_t kAnalogSettleUs = 10;

// Takes the shared bus (when the device shares one) around a byte access.
int32_t AcquireI2cBus(ixgbe_hw *hw, const char *caller) {
  // The flag is set by ixgbe_init_phy_ops_82599 for boards with the shared bus. Without it, this
  // function and ReleaseI2cBus touch no pin and the byte access goes straight ahead.
  if (!hw->phy.qsfp_shared_i2c_bus) return IXGBE_SUCCESS;
  // Raising SDP0 asks for the bus. The read-modify-write leaves the other ESDP pins as they are,
  // and the flush pushes the request out to the device before the grant is first looked for on
  // SDP1.
  IXGBE_WRITE_REG(hw, IXGBE_ESDP, IXGBE_READ_REG(hw, IXGBE_ESDP) | IXGBE_ESDP_SDP0);
  IXGBE_WRITE_FLUSH(hw);
  for (uint32_t i = 0; i < kI2cGrantPolls; i++) {
    if (IXGBE_READ_REG(hw, IXGBE_ESDP) & IXGBE_ESDP_SDP1) return IXGBE_SUCCESS;
    msec_delay(kI2cGrantStepMs);
  }
  NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Driver can't access resource, acquiring I2C bus timeout.\n", caller);
  // The request is withdrawn before giving up, since left high it would go on asking for a bus
  // that no transfer is going to use. A caller that gets IXGBE_ERR_I2C therefore has nothing to
  // release.
  IXGBE_WRITE_REG(hw, IXGBE_ESDP, IXGBE_READ_REG(hw, IXGBE_ESDP) & ~IXGBE_ESDP_SDP0);
  IXGBE_WRITE_FLUSH(hw);
  return IXGBE_ERR_I2C;
}

// Counterpart of a successful AcquireI2cBus: lowering SDP0 ends the request, so that the other
// port can be granted the bus.
void ReleaseI2cBus(ixgbe_hw *hw) {
  if (!hw->phy.qsfp_shared_i2c_bus) return;
  IXGBE_WRITE_REG(hw, IXGBE_ESDP, IXGBE_READ_REG(hw, IXGBE_ESDP) & ~IXGBE_ESDP_SDP0);
  IXGBE_WRITE_FLUSH(hw);
}

// If the bus is not granted, the error is returned and *data is left unwritten. Once granted, the
// bus is released whether or not the byte transfer worked, and the caller sees the transfer's own
// status.
int32_t ixgbe_read_i2c_byte_82599(ixgbe_hw *hw, uint8_t byte_offset, uint8_t dev_addr, uint8_t *data) {
  int32_t status = AcquireI2cBus(hw, "ixgbe_read_i2c_byte_82599");
  if (status != IXGBE_SUCCESS) return status;
  status = ixgbe_read_i2c_byte_generic(hw, byte_offset, dev_addr, data);
  ReleaseI2cBus(hw);
  return status;
}

int32_t ixgbe_write_i2c_byte_82599(ixgbe_hw *hw, uint8_t byte_offset, uint8_t dev_addr, uint8_t data) {
  int32_t status = AcquireI2cBus(hw, "ixgbe_write_i2c_byte_82599");
  if (status != IXGBE_SUCCESS) return status;
  status = ixgbe_write_i2c_byte_generic(hw, byte_offset, dev_addr, data);
  ReleaseI2cBus(hw);
  return status;
}

// An identified copper PHY outranks the device ID, so the answer can change once the PHY is known:
// 0x10FB reads as fiber while phy.type is still unknown, but as copper after ixgbe_phy_aq has been
// found.
uint32_t ixgbe_get_media_type_82599(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_get_media_type_82599");
  switch (hw->phy.type) {
    case ixgbe_phy_tn:
    case ixgbe_phy_aq:
    case ixgbe_phy_cu_unknown:
      return ixgbe_media_type_copper;
    default:
      break;
  }
  switch (hw->device_id) {
    case 0x10D8:
    case 0x10F7:
    case 0x10F8:
    case 0x10FC:
    case 0x1514:
    case 0x1517:
    case 0x152A:
      return ixgbe_media_type_backplane;
    case 0x10F9:
      return ixgbe_media_type_cx4;
    case 0x10FA:
    case 0x151C:
      return ixgbe_media_type_copper;
    case 0x10FB:
    case 0x1507:
    case 0x1529:
    case 0x154A:
    case 0x154D:
    case 0x1557:
    case 0xF0C4:
      return ixgbe_media_type_fiber;
    case 0x1558:
      return ixgbe_media_type_fiber_qsfp;
    case 0x155D:
      // A side effect callers depend on: asking for the media type is what marks this device as
      // multispeed, so code that tests multispeed_fiber must ask first, as
      // ixgbe_init_mac_link_ops_82599 does.
      hw->phy.multispeed_fiber = true;
      return ixgbe_media_type_fiber_fixed;
    default:
      return ixgbe_media_type_unknown;
  }
}

// The sources are tried in order: the slow-device flag, then the module type, then the AUTOC link
// mode. The first two return at once, so the multispeed widening at the end applies to the AUTOC
// result alone.
int32_t ixgbe_get_link_capabilities_82599(ixgbe_hw *hw, uint32_t *speed, bool *autoneg) {
  DEBUGFUNC("ixgbe_get_link_capabilities_82599");
  if (hw->mac.slow_device) {
    *speed = IXGBE_LINK_SPEED_1GB_FULL;
    *autoneg = false;
    return IXGBE_SUCCESS;
  }
  // Both ends of the range count: types 9 and 14 report 1 Gb/s with autonegotiation, whatever mode
  // AUTOC holds.
  if (hw->phy.sfp_type >= 9 && hw->phy.sfp_type <= 14) {
    *speed = IXGBE_LINK_SPEED_1GB_FULL;
    *autoneg = true;
    return IXGBE_SUCCESS;
  }
  // The modes the port was set up for, not the ones a speed change left.
  uint32_t autoc = hw->mac.orig_link_settings_stored ? hw->mac.orig_autoc : IXGBE_READ_REG(hw, IXGBE_AUTOC);
  int32_t status = IXGBE_SUCCESS;
  switch (autoc & IXGBE_AUTOC_LMS_MASK) {
    case 0x0000:
      *speed = IXGBE_LINK_SPEED_1GB_FULL;
      *autoneg = false;
      break;
    case 0x2000:
      *speed = IXGBE_LINK_SPEED_10GB_FULL;
      *autoneg = false;
      break;
    case 0x4000:
      *speed = IXGBE_LINK_SPEED_1GB_FULL;
      *autoneg = true;
      break;
    case 0x6000:
      *speed = IXGBE_LINK_SPEED_10GB_FULL;
      *autoneg = false;
      break;
    // The speeds are collected from the supported-mode bits. KR and KX4 both stand for 10 Gb/s, so
    // KR with KX gives 10 and 1 Gb/s, and so does KX4 with KX. With none of the three set the mask
    // stays 0, which ixgbe_setup_mac_link_82599 turns into an invalid-settings error.
    case 0x8000:
    case 0xC000:
      *speed = 0;
      if (autoc & IXGBE_AUTOC_KR_SUPP) *speed |= IXGBE_LINK_SPEED_10GB_FULL;
      if (autoc & IXGBE_AUTOC_KX4_SUPP) *speed |= IXGBE_LINK_SPEED_10GB_FULL;
      if (autoc & IXGBE_AUTOC_KX_SUPP) *speed |= IXGBE_LINK_SPEED_1GB_FULL;
      *autoneg = true;
      break;
    case 0xA000:
      *speed = IXGBE_LINK_SPEED_1GB_FULL | IXGBE_LINK_SPEED_100_FULL;
      *autoneg = false;
      break;
    // Same collection as above, but 100 Mb/s is there from the start: KX alone gives 1 Gb/s and
    // 100 Mb/s.
    case 0xE000:
      *speed = IXGBE_LINK_SPEED_100_FULL;
      if (autoc & IXGBE_AUTOC_KR_SUPP) *speed |= IXGBE_LINK_SPEED_10GB_FULL;
      if (autoc & IXGBE_AUTOC_KX4_SUPP) *speed |= IXGBE_LINK_SPEED_10GB_FULL;
      if (autoc & IXGBE_AUTOC_KX_SUPP) *speed |= IXGBE_LINK_SPEED_1GB_FULL;
      *autoneg = true;
      break;
    default:
      status = IXGBE_ERR_INVALID_LINK_SETTINGS;
      break;
  }
  // A multispeed port can run at both rates though AUTOC shows just the current one. In mode
  // 0x6000 the switch yields 10 Gb/s alone, and a request for 1 Gb/s would be masked to 0 and
  // refused by the link set-up without this.
  if (hw->phy.multispeed_fiber) {
    *speed |= IXGBE_LINK_SPEED_10GB_FULL | IXGBE_LINK_SPEED_1GB_FULL;
    *autoneg = hw->phy.media_type != ixgbe_media_type_fiber_qsfp;
  }
  return status;
}

int32_t ixgbe_identify_phy_82599(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_identify_phy_82599");
  int32_t status = ixgbe_identify_phy_generic(hw);
  if (status != IXGBE_SUCCESS) {
    // The generic search for a PHY failed. A copper port has no pluggable module to look for, so
    // the failure stands; on other media the port may hold a module, which is tried next.
    if (ixgbe_get_media_type_82599(hw) == ixgbe_media_type_copper) return status;
    status = ixgbe_identify_module_generic(hw);
  }
  // Finding neither a PHY nor a module is not an error: the type becomes none and the init can go
  // on. An unsupported module is tested afterwards, so that it is reported even if the
  // identification itself succeeded.
  if (hw->phy.type == ixgbe_phy_unknown) {
    hw->phy.type = ixgbe_phy_none;
    status = IXGBE_SUCCESS;
  }
  if (hw->phy.type == ixgbe_phy_sfp_unsupported) status = IXGBE_ERR_SFP_NOT_SUPPORTED;
  return status;
}

// The order matters: the I2C operations are put in place before the identification, which may read
// a module over that bus, and the link operations are chosen after it. A failed identification is
// returned only at the end, so the operations are filled in even then.
int32_t ixgbe_init_phy_ops_82599(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_init_phy_ops_82599");
  if (ixgbe_board_has(hw->device_id, IXGBE_BOARD_QSFP_SHARED_I2C)) {
    hw->phy.qsfp_shared_i2c_bus = true;
    uint32_t esdp = IXGBE_READ_REG(hw, IXGBE_ESDP);
    // Both pins are taken from their native function, SDP1 becomes an input and SDP0 an output
    // driven low, so the port starts without a bus request. For example, 0x30203 becomes 0x00102:
    // the grant level in bit 1 is kept and SDP0_DIR is set.
    esdp &= ~(IXGBE_ESDP_SDP1_NATIVE | IXGBE_ESDP_SDP0_NATIVE | IXGBE_ESDP_SDP1_DIR | IXGBE_ESDP_SDP0);
    esdp |= IXGBE_ESDP_SDP0_DIR;
    IXGBE_WRITE_REG(hw, IXGBE_ESDP, esdp);
    IXGBE_WRITE_FLUSH(hw);
    hw->phy.ops.read_i2c_byte = ixgbe_read_i2c_byte_82599;
    hw->phy.ops.write_i2c_byte = ixgbe_write_i2c_byte_82599;
  }
  // The media type decides the module identification of the identify step.
  hw->phy.media_type = ixgbe_get_media_type_82599(hw);
  int32_t status = hw->phy.ops.identify(hw);
  // Asked again because the PHY type found by the identification can turn the answer into copper;
  // the link operations chosen next depend on it.
  hw->phy.media_type = ixgbe_get_media_type_82599(hw);
  ixgbe_init_mac_link_ops_82599(hw);
  // A module has no PHY of its own to reset.
  if (hw->phy.sfp_type != ixgbe_sfp_type_unknown) hw->phy.ops.reset = NULL;
  // This must follow ixgbe_init_mac_link_ops_82599, which also sets setup_link and would overwrite
  // the copper version.
  if (hw->phy.media_type == ixgbe_media_type_copper) {
    hw->mac.ops.setup_link = ixgbe_setup_copper_link_82599;
    hw->mac.ops.get_link_capabilities = ixgbe_get_copper_link_capabilities_generic;
  }
  switch (hw->phy.type) {
    case ixgbe_phy_tn:
      hw->phy.ops.setup_link = ixgbe_setup_phy_link_tnx;
      hw->phy.ops.check_link = ixgbe_check_phy_link_tnx;
      hw->phy.ops.get_firmware_version = ixgbe_get_phy_firmware_version_tnx;
      break;
    case ixgbe_phy_aq:
      hw->phy.ops.get_firmware_version = ixgbe_get_phy_firmware_version_generic;
      break;
    default:
      break;
  }
  return status;
}

// Read once per call: the PHY's abilities for copper, else the AUTOC mode.
uint64_t ixgbe_get_supported_physical_layer_82599(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_get_supported_physical_layer_82599");
  // Run for its effect on phy.type, which the next test reads; its status does not influence the
  // result.
  hw->phy.ops.identify(hw);
  if (hw->phy.type == ixgbe_phy_tn || hw->phy.type == ixgbe_phy_aq || hw->phy.type == ixgbe_phy_cu_unknown)
    return ixgbe_get_copper_phy_layers(hw);
  uint32_t autoc = IXGBE_READ_REG(hw, IXGBE_AUTOC);
  uint32_t autoc2 = IXGBE_READ_REG(hw, IXGBE_AUTOC2);
  switch (autoc & IXGBE_AUTOC_LMS_MASK) {
    case IXGBE_AUTOC_LMS_10G_LINK_NO_AN:
      switch (autoc & IXGBE_AUTOC_10G_PMA_PMD_MASK) {
        case IXGBE_AUTOC_10G_CX4:
          return IXGBE_PHYSICAL_LAYER_10GBASE_CX4;
        case IXGBE_AUTOC_10G_KX4:
          return IXGBE_PHYSICAL_LAYER_10GBASE_KX4;
        case IXGBE_AUTOC_10G_XAUI:
          return IXGBE_PHYSICAL_LAYER_10GBASE_XAUI;
        default:
          return IXGBE_PHYSICAL_LAYER_UNKNOWN;
      }
    case IXGBE_AUTOC_LMS_10G_SERIAL:
      // A zero serial field in AUTOC2 means the backplane KR layer. With another value the serial
      // lane leads to a module, and the module's type decides the layer.
      if (!(autoc2 & IXGBE_AUTOC2_10G_SERIAL_PMA_PMD_MASK)) return IXGBE_PHYSICAL_LAYER_10GBASE_KR;
      return ixgbe_get_supported_phy_sfp_layer_generic(hw);
    case IXGBE_AUTOC_LMS_KX4_KX_KR:
    case IXGBE_AUTOC_LMS_KX4_KX_KR_1G_AN: {
      // UNKNOWN is 0 in the ixgbe code, so it serves as the empty set: KX4 and KX together return
      // both layers, and no supported bit at all returns UNKNOWN.
      uint64_t layer = IXGBE_PHYSICAL_LAYER_UNKNOWN;
      if (autoc & IXGBE_AUTOC_KX4_SUPP) layer |= IXGBE_PHYSICAL_LAYER_10GBASE_KX4;
      if (autoc & IXGBE_AUTOC_KX_SUPP) layer |= IXGBE_PHYSICAL_LAYER_1000BASE_KX;
      if (autoc & IXGBE_AUTOC_KR_SUPP) layer |= IXGBE_PHYSICAL_LAYER_10GBASE_KR;
      return layer;
    }
    case IXGBE_AUTOC_LMS_1G_LINK_NO_AN:
    case IXGBE_AUTOC_LMS_1G_AN:
      if (autoc & IXGBE_AUTOC_1G_PMA_PMD_MASK)
        return IXGBE_PHYSICAL_LAYER_1000BASE_KX | IXGBE_PHYSICAL_LAYER_1000BASE_BX;
      return ixgbe_get_supported_phy_sfp_layer_generic(hw);
    default:
      return IXGBE_PHYSICAL_LAYER_UNKNOWN;
  }
}

// The command carries the register number in bits 8 to 15: reg 0x05 is sent as 0x10500, and the
// answer comes back in the low byte. reg must be below 0x100, or it spills into the command bits.
int32_t ixgbe_read_analog_reg8_82599(ixgbe_hw *hw, uint32_t reg, uint8_t *val) {
  DEBUGFUNC("ixgbe_read_analog_reg8_82599");
  IXGBE_WRITE_REG(hw, IXGBE_CORECTL, IXGBE_CORECTL_WRITE_CMD_READ | (reg << 8));
  IXGBE_WRITE_FLUSH(hw);
  usec_delay(kAnalogSettleUs);
  *val = (uint8_t)(IXGBE_READ_REG(hw, IXGBE_CORECTL) & 0xFF);
  return IXGBE_SUCCESS;
}

// Value and register number share one word: reg 0x24 with val 0x80 is written as 0x2480. A reg of
// 0x100 would set bit 16 and turn the write into a read request.
int32_t ixgbe_write_analog_reg8_82599(ixgbe_hw *hw, uint32_t reg, uint8_t val) {
  DEBUGFUNC("ixgbe_write_analog_reg8_82599");
  IXGBE_WRITE_REG(hw, IXGBE_CORECTL, val | (reg << 8));
  IXGBE_WRITE_FLUSH(hw);
  usec_delay(kAnalogSettleUs);
  return IXGBE_SUCCESS;
}

}  // namespace

int32_t ixgbe_read_eeprom_82599(ixgbe_hw *hw, uint16_t offset, uint16_t *data) {
  DEBUGFUNC("ixgbe_read_eeprom_82599");
  // Word 0x3FFF is the last one read through EERD; 0x4000, or a part that is not SPI, goes to the
  // bit-banged wire.
  if (hw->eeprom.type == ixgbe_eeprom_spi && offset < kEerdWordLimit) return ixgbe_read_eerd_generic(hw, offset, data);
  return ixgbe_read_eeprom_bit_bang_generic(hw, offset, data);
}

int32_t ixgbe_read_eeprom_buffer_82599(ixgbe_hw *hw, uint16_t offset, uint16_t words, uint16_t *data) {
  DEBUGFUNC("ixgbe_read_eeprom_buffer_82599");
  // The last word of the range decides, and the range is not split: 0x10 words from 0x3FF0 end at
  // 0x3FFF and use EERD, while 0x11 words go wholly over the bit-banged wire. The test for 0 words
  // keeps the subtraction from naming a word before the range.
  if (hw->eeprom.type == ixgbe_eeprom_spi && words != 0 && (uint32_t)offset + words - 1 < kEerdWordLimit)
    return ixgbe_read_eerd_buffer_generic(hw, offset, words, data);
  return ixgbe_read_eeprom_buffer_bit_bang_generic(hw, offset, words, data);
}

// Receive is switched with the security block's receive path stopped, so
// that no packet is half inside it when receive changes.
int32_t ixgbe_enable_rx_dma_82599(ixgbe_hw *hw, uint32_t regval) {
  DEBUGFUNC("ixgbe_enable_rx_dma_82599");
  if (hw->mac.ops.disable_sec_rx_path) hw->mac.ops.disable_sec_rx_path(hw);
  ixgbe_enable_rx_dma_generic(hw, regval);
  if (hw->mac.ops.enable_sec_rx_path) hw->mac.ops.enable_sec_rx_path(hw);
  return IXGBE_SUCCESS;
}

// The generic set-up runs first and the 82599's own operations are laid over it; the other way
// round the generic ones could replace them. The PHY is not probed here: identify and init are
// stored, and ixgbe_reset_hw_82599 later calls init.
int32_t ixgbe_init_ops_82599(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_init_ops_82599");
  ixgbe_init_phy_ops_generic(hw);
  int32_t status = ixgbe_init_ops_generic(hw);

  hw->phy.ops.identify = ixgbe_identify_phy_82599;
  hw->phy.ops.init = ixgbe_init_phy_ops_82599;

  ixgbe_mac_operations *mac = &hw->mac.ops;
  mac->reset_hw = ixgbe_reset_hw_82599;
  mac->start_hw = hw->revision_id == 0 ? ixgbe_start_hw_rev_0_82599 : ixgbe_start_hw_82599;
  mac->enable_relaxed_ordering = ixgbe_enable_relaxed_ordering_gen2;
  // Needed before the link operations are chosen below, because that choice calls get_media_type
  // through this pointer.
  mac->get_media_type = ixgbe_get_media_type_82599;
  mac->get_supported_physical_layer = ixgbe_get_supported_physical_layer_82599;
  mac->read_analog_reg8 = ixgbe_read_analog_reg8_82599;
  mac->write_analog_reg8 = ixgbe_write_analog_reg8_82599;
  mac->enable_rx_dma = ixgbe_enable_rx_dma_82599;
  mac->prot_autoc_read = ixgbe_prot_autoc_read_82599;
  mac->prot_autoc_write = ixgbe_prot_autoc_write_82599;
  mac->setup_sfp = ixgbe_setup_sfp_modules_82599;
  mac->get_link_capabilities = ixgbe_get_link_capabilities_82599;
  mac->check_link = ixgbe_check_mac_link_generic;
  mac->get_san_mac_addr = ixgbe_get_san_mac_addr_generic;
  mac->set_san_mac_addr = ixgbe_set_san_mac_addr_generic;
  mac->get_device_caps = ixgbe_get_device_caps_generic;
  mac->get_wwn_prefix = ixgbe_get_wwn_prefix_generic;
  mac->get_fcoe_boot_status = ixgbe_get_fcoe_boot_status_generic;
  mac->disable_sec_rx_path = ixgbe_disable_sec_rx_path_generic;
  mac->enable_sec_rx_path = ixgbe_enable_sec_rx_path_generic;
  mac->set_fw_drv_ver = ixgbe_set_fw_drv_ver_generic;
  mac->get_thermal_sensor_data = ixgbe_get_thermal_sensor_data_generic;
  mac->init_thermal_sensor_thresh = ixgbe_init_thermal_sensor_thresh_generic;
  // The laser, link set-up and rate-select operations follow the media,
  // known only once the PHY is identified (ixgbe_init_phy_ops_82599).
  ixgbe_init_mac_link_ops_82599(hw);

  hw->eeprom.ops.read = ixgbe_read_eeprom_82599;
  hw->eeprom.ops.read_buffer = ixgbe_read_eeprom_buffer_82599;
  hw->eeprom.ops.get_protected_blocks = ixgbe_get_protected_blocks_82599;

  ixgbe_init_mac_sizes(hw, 512);
  // ixgbe_get_link_capabilities_82599 looks at this flag first and then offers 1 Gb/s without
  // autonegotiation.
  if (ixgbe_board_has(hw->device_id, IXGBE_BOARD_SLOW)) hw->mac.slow_device = true;
  hw->mbx.ops.init_params = ixgbe_init_mbx_params_pf;
  return status;
}
