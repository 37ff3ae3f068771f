// The generic set-up of the 10-gigabit operation tables and the generic MAC
// operations the open and the MAC-address read use: permanent address, bus
// information and LAN ID, MSI-X count, device capabilities, manageability.
#include "adapters/module3/ixgbe_api.h"
#include "src/efi2/nalos.h"

namespace {
constexpr uint32_t kPcieLinkStatus = 0xB2;
constexpr uint32_t kPcieMsixControl = 0x72;
constexpr uint32_t kMsixMax82599 = 64;
constexpr uint32_t kFactpsLanFunctionSelect = 0x40000000;
constexpr uint32_t kFactpsMngControl = 0x20000000;
constexpr uint32_t kMancRcvTcoEn = 0x20000;
constexpr uint32_t kBusTypePciExpress = 3;
}  // namespace

int32_t ixgbe_init_ops_generic(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_init_ops_generic");
  ixgbe_eeprom_operations *eeprom = &hw->eeprom.ops;
  ixgbe_mac_operations *mac = &hw->mac.ops;

  eeprom->init_params = ixgbe_init_eeprom_params_generic;
  // The word readers are chosen by what EEC says at set-up time.
  if (IXGBE_READ_REG(hw, IXGBE_MVAL(hw, IXGBE_EEC_IDX)) & IXGBE_EEC_PRES) {
    eeprom->read = ixgbe_read_eerd_generic;
    eeprom->read_buffer = ixgbe_read_eerd_buffer_generic;
  } else {
    eeprom->read = ixgbe_read_eeprom_bit_bang_generic;
    eeprom->read_buffer = ixgbe_read_eeprom_buffer_bit_bang_generic;
  }
  eeprom->write = ixgbe_write_eeprom_generic;
  eeprom->write_buffer = ixgbe_write_eeprom_buffer_bit_bang_generic;
  eeprom->validate_checksum = ixgbe_validate_eeprom_checksum_generic;
  eeprom->update_checksum = ixgbe_update_eeprom_checksum_generic;
  eeprom->calc_checksum = ixgbe_calc_eeprom_checksum_generic;

  mac->get_mac_addr = ixgbe_get_mac_addr_generic;
  mac->get_bus_info = ixgbe_get_bus_info_generic;
  mac->set_lan_id = ixgbe_set_lan_id_multi_port_pcie;
  mac->acquire_swfw_sync = ixgbe_acquire_swfw_sync;
  mac->release_swfw_sync = ixgbe_release_swfw_sync;
  return IXGBE_SUCCESS;
}

int32_t ixgbe_get_mac_addr_generic(ixgbe_hw *hw, uint8_t *mac_addr) {
  DEBUGFUNC("ixgbe_get_mac_addr_generic");
  uint32_t ral = IXGBE_READ_REG(hw, IXGBE_RAL0);
  uint32_t rah = IXGBE_READ_REG(hw, IXGBE_RAH0);
  for (uint32_t i = 0; i < 4; i++) mac_addr[i] = (uint8_t)(ral >> (8 * i));
  for (uint32_t i = 0; i < 2; i++) mac_addr[i + 4] = (uint8_t)(rah >> (8 * i));
  return IXGBE_SUCCESS;
}

int32_t ixgbe_get_bus_info_generic(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_get_bus_info_generic");
  uint16_t link = IXGBE_READ_PCIE_WORD(hw, kPcieLinkStatus);
  switch (link & 0x3F0) {
    case 0x10: hw->bus.width = 1; break;
    case 0x20: hw->bus.width = 2; break;
    case 0x40: hw->bus.width = 4; break;
    case 0x80: hw->bus.width = 8; break;
    default: hw->bus.width = 0; break;
  }
  switch (link & 0xF) {
    case 1: hw->bus.speed = 2500; break;
    case 2: hw->bus.speed = 5000; break;
    case 3: hw->bus.speed = 8000; break;
    default: hw->bus.speed = 0; break;
  }
  if (hw->bus.type == 0) hw->bus.type = kBusTypePciExpress;
  if (hw->mac.ops.set_lan_id) hw->mac.ops.set_lan_id(hw);
  return IXGBE_SUCCESS;
}

void ixgbe_set_lan_id_multi_port_pcie(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_set_lan_id_multi_port_pcie");
  uint32_t status = IXGBE_READ_REG(hw, IXGBE_STATUS);
  hw->bus.func = (uint16_t)((status >> 2) & 0x3);
  hw->bus.lan_id = hw->bus.func;
  if (IXGBE_READ_REG(hw, IXGBE_MVAL(hw, IXGBE_FACTPS_IDX)) & kFactpsLanFunctionSelect) hw->bus.lan_id ^= 1;
  if (hw->device_id == 0x15CE) {
    uint16_t word = 0;
    hw->eeprom.ops.read(hw, 0x45, &word);
    hw->bus.instance_id = (uint16_t)((word >> 4) & 1);
  }
}

uint16_t ixgbe_get_pcie_msix_count_generic(ixgbe_hw *hw) {
  switch (hw->mac.type) {
    case ixgbe_mac_82599EB:
    case ixgbe_mac_X540:
    case ixgbe_mac_X550:
    case ixgbe_mac_X550EM_x:
    case ixgbe_mac_X550EM_a: {
      uint32_t count = (IXGBE_READ_PCIE_WORD(hw, kPcieMsixControl) & 0x7FF) + 1;
      return (uint16_t)(count > kMsixMax82599 ? kMsixMax82599 : count);
    }
    default: return 1;
  }
}

int32_t ixgbe_get_device_caps_generic(ixgbe_hw *hw, uint16_t *device_caps) {
  return hw->eeprom.ops.read(hw, IXGBE_DEVICE_CAPS, device_caps);
}

bool ixgbe_mng_present(ixgbe_hw *hw) {
  if (hw->mac.type < ixgbe_mac_82599EB) return false;
  return (IXGBE_READ_REG(hw, IXGBE_MVAL(hw, IXGBE_FWSM_IDX)) & IXGBE_FWSM_FW_MODE_PT) != 0;
}

bool ixgbe_mng_enabled(ixgbe_hw *hw) {
  uint32_t fwsm = IXGBE_READ_REG(hw, IXGBE_MVAL(hw, IXGBE_FWSM_IDX));
  if ((fwsm & IXGBE_FWSM_MODE_MASK) != IXGBE_FWSM_FW_MODE_PT) return false;
  if (!(IXGBE_READ_REG(hw, IXGBE_MANC) & kMancRcvTcoEn)) return false;
  if (hw->mac.type < ixgbe_mac_X550EM_x) {
    if (IXGBE_READ_REG(hw, IXGBE_MVAL(hw, IXGBE_FACTPS_IDX)) & kFactpsMngControl) return false;
  }
  return true;
}
