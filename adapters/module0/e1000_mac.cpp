// Generic MAC operations of the 1-gigabit hardware code: the defaults of the
// MAC and mailbox tables, the LAN function, the MAC address from the
// receive-address registers, and the SWSM hardware semaphore that guards
// SW_FW_SYNC.
#include <string.h>

#include "adapters/module0/e1000_api.h"
#include "adapters/module0/e1000_osdep.h"
#include "adapters/module0/e1000_regs.h"

namespace {

constexpr uint32_t kSemaphoreStepUs = 50;

bool e1000_null_mng_mode(e1000_hw *) {
  DEBUGFUNC("e1000_null_mng_mode");
  return false;
}

void e1000_null_mac_generic(e1000_hw *) { DEBUGFUNC("e1000_null_mac_generic"); }

int32_t e1000_null_link_info(e1000_hw *, uint16_t *, uint16_t *) {
  DEBUGFUNC("e1000_null_link_info");
  return E1000_SUCCESS;
}

void e1000_null_update_mc(e1000_hw *, uint8_t *, uint32_t) { DEBUGFUNC("e1000_null_update_mc"); }

void e1000_null_write_vfta(e1000_hw *, uint32_t, uint32_t) { DEBUGFUNC("e1000_null_write_vfta"); }

int32_t e1000_null_set_obff_timer(e1000_hw *, uint32_t) {
  DEBUGFUNC("e1000_null_set_obff_timer");
  return E1000_SUCCESS;
}

int32_t e1000_validate_mdi_setting_generic(e1000_hw *hw) {
  DEBUGFUNC("e1000_validate_mdi_setting_generic");
  return E1000_SUCCESS;
}

int32_t e1000_null_mbx_transact(e1000_hw *, uint32_t *, uint16_t, uint16_t) {
  DEBUGFUNC("e1000_null_mbx_transact");
  return E1000_SUCCESS;
}

int32_t e1000_null_mbx_check_for_flag(e1000_hw *, uint16_t) {
  DEBUGFUNC("e1000_null_mbx_check_for_flag");
  return E1000_SUCCESS;
}

uint32_t SemaphoreTries(const e1000_hw *hw) { return static_cast<uint32_t>(hw->nvm.word_size) + 1; }

}  // namespace

int32_t e1000_null_ops_generic(e1000_hw *) {
  DEBUGFUNC("e1000_null_ops_generic");
  return E1000_SUCCESS;
}

void e1000_init_mac_ops_generic(e1000_hw *hw) {
  e1000_mac_operations *mac = &hw->mac.ops;
  DEBUGFUNC("e1000_init_mac_ops_generic");
  mac->init_params = e1000_null_ops_generic;
  mac->init_hw = e1000_null_ops_generic;
  mac->reset_hw = e1000_null_ops_generic;
  mac->setup_physical_interface = e1000_null_ops_generic;
  mac->get_bus_info = e1000_null_ops_generic;
  mac->set_lan_id = e1000_set_lan_id_multi_port_pcie;
  mac->read_mac_addr = e1000_read_mac_addr_generic;
  mac->config_collision_dist = nullptr;  // the collision-distance routine is link code outside this system
  mac->get_link_up_info = e1000_null_link_info;
  mac->check_for_link = e1000_null_ops_generic;
  mac->set_obff_timer = e1000_null_set_obff_timer;
  mac->check_mng_mode = e1000_null_mng_mode;
  mac->cleanup_led = e1000_null_ops_generic;
  mac->setup_led = e1000_null_ops_generic;
  mac->blink_led = e1000_null_ops_generic;
  mac->led_on = e1000_null_ops_generic;
  mac->led_off = e1000_null_ops_generic;
  mac->update_mc_addr_list = e1000_null_update_mc;
  mac->clear_hw_cntrs = e1000_null_mac_generic;
  mac->clear_vfta = e1000_null_mac_generic;
  mac->write_vfta = e1000_null_write_vfta;
  mac->rar_set = e1000_rar_set_generic;
  mac->validate_mdi_setting = e1000_validate_mdi_setting_generic;
  mac->get_mac_addr = e1000_get_mac_addr_generic;
  mac->setup_link = e1000_null_ops_generic;
}

void e1000_init_mbx_ops_generic(e1000_hw *hw) {
  e1000_mbx_operations *mbx = &hw->mbx.ops;
  mbx->init_params = e1000_null_ops_generic;
  mbx->read = e1000_null_mbx_transact;
  mbx->write = e1000_null_mbx_transact;
  mbx->check_for_msg = e1000_null_mbx_check_for_flag;
  mbx->check_for_ack = e1000_null_mbx_check_for_flag;
  mbx->check_for_rst = e1000_null_mbx_check_for_flag;
  // The posted forms belong to the virtual-function mailbox code, which this
  // system does not carry.
  mbx->read_posted = nullptr;
  mbx->write_posted = nullptr;
}

void e1000_set_lan_id_multi_port_pcie(e1000_hw *hw) {
  const uint32_t status = E1000_READ_REG(hw, E1000_STATUS);
  hw->bus.func = static_cast<uint16_t>((status & E1000_STATUS_FUNC_MASK) >> E1000_STATUS_FUNC_SHIFT);
}

void e1000_set_lan_id_single_port(e1000_hw *hw) { hw->bus.func = 0; }

int32_t e1000_get_bus_info_pcie_generic(e1000_hw *hw) {
  DEBUGFUNC("e1000_get_bus_info_pcie_generic");
  hw->bus.type = e1000_bus_type_pci_express;
  // The link status word is not reachable through this system's capability
  // access, so speed and width stay unknown.
  hw->bus.speed = 0;
  hw->bus.width = 0;
  hw->mac.ops.set_lan_id(hw);
  return E1000_SUCCESS;
}

namespace {

bool e1000_poll_smbi_clear(e1000_hw *hw, uint32_t tries) {
  for (uint32_t i = 0; i < tries; i++) {
    if (!(E1000_READ_REG(hw, E1000_SWSM) & E1000_SWSM_SMBI)) return true;
    usec_delay(kSemaphoreStepUs);
  }
  return false;
}

bool e1000_take_swesmbi(e1000_hw *hw, uint32_t tries) {
  for (uint32_t i = 0; i < tries; i++) {
    E1000_WRITE_REG(hw, E1000_SWSM, E1000_READ_REG(hw, E1000_SWSM) | E1000_SWSM_SWESMBI);
    if (E1000_READ_REG(hw, E1000_SWSM) & E1000_SWSM_SWESMBI) return true;
    usec_delay(kSemaphoreStepUs);
  }
  e1000_put_hw_semaphore_generic(hw);
  return false;
}

}  // namespace

int32_t e1000_take_hw_semaphore(e1000_hw *hw, bool clear_left_over, const char *caller) {
  const uint32_t tries = SemaphoreTries(hw);
  bool clear = e1000_poll_smbi_clear(hw, tries);
  if (!clear && clear_left_over && hw->dev_spec.clear_semaphore_once) {
    // A semaphore left behind by a driver that did not give it back is
    // cleared once per adapter.
    hw->dev_spec.clear_semaphore_once = false;
    e1000_put_hw_semaphore_generic(hw);
    clear = e1000_poll_smbi_clear(hw, tries);
  }
  if (!clear) {
    NalDebugPrint(E1000_DEBUG_ERROR, "%s: Driver can't access device - SMBI bit is set.\n", caller);
    return E1000_ERR_NVM;
  }
  if (!e1000_take_swesmbi(hw, tries)) {
    NalDebugPrint(E1000_DEBUG_ERROR, "%s: Driver can't access the NVM\n", caller);
    return E1000_ERR_NVM;
  }
  return E1000_SUCCESS;
}

int32_t e1000_get_hw_semaphore_generic(e1000_hw *hw) {
  DEBUGFUNC("e1000_get_hw_semaphore_generic");
  return e1000_take_hw_semaphore(hw, false, __func__);
}

void e1000_put_hw_semaphore_generic(e1000_hw *hw) {
  DEBUGFUNC("e1000_put_hw_semaphore_generic");
  E1000_WRITE_REG(hw, E1000_SWSM, E1000_READ_REG(hw, E1000_SWSM) & ~(E1000_SWSM_SMBI | E1000_SWSM_SWESMBI));
}

int32_t e1000_read_mac_addr_generic(e1000_hw *hw) {
  const uint32_t ral = E1000_READ_REG(hw, E1000_RAL0);
  const uint32_t rah = E1000_READ_REG(hw, E1000_RAH0);
  for (int i = 0; i < 4; i++) hw->mac.perm_addr[i] = static_cast<uint8_t>(ral >> (8 * i));
  for (int i = 0; i < 2; i++) hw->mac.perm_addr[i + 4] = static_cast<uint8_t>(rah >> (8 * i));
  memcpy(hw->mac.addr, hw->mac.perm_addr, sizeof(hw->mac.addr));
  return E1000_SUCCESS;
}

int e1000_rar_set_generic(e1000_hw *hw, uint8_t *addr, uint32_t index) {
  DEBUGFUNC("e1000_rar_set_generic");
  const uint32_t low = (uint32_t)addr[0] | ((uint32_t)addr[1] << 8) | ((uint32_t)addr[2] << 16) |
                       ((uint32_t)addr[3] << 24);
  uint32_t high = (uint32_t)addr[4] | ((uint32_t)addr[5] << 8);
  // An all-zero address is written without the valid bit.
  if (low || high) high |= E1000_RAH_AV;
  const uint32_t base = index < 16 ? E1000_RAL0 + 8 * index : 0x54E0 + 8 * (index - 16);
  E1000_WRITE_REG(hw, base, low);
  E1000_WRITE_FLUSH(hw);
  E1000_WRITE_REG(hw, base + 4, high);
  E1000_WRITE_FLUSH(hw);
  return E1000_SUCCESS;
}

void e1000_get_mac_addr_generic(e1000_hw *hw, uint8_t *addr) {
  const uint32_t ral = E1000_READ_REG(hw, E1000_RAL0);
  const uint32_t rah = E1000_READ_REG(hw, E1000_RAH0);
  for (int i = 0; i < 4; i++) addr[i] = static_cast<uint8_t>(ral >> (8 * i));
  for (int i = 0; i < 2; i++) addr[i + 4] = static_cast<uint8_t>(rah >> (8 * i));
}
