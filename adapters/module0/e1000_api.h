// The 1-gigabit hardware code's entry points, grouped by the file that holds
// them.
#pragma once
#include "adapters/module0/e1000_hw.h"

// ---- e1000_api.cpp: MAC type, set-ups, wrappers, PCI configuration --------------
int32_t e1000_set_mac_type(e1000_hw *hw);
int32_t e1000_setup_init_funcs(e1000_hw *hw, bool init_device);
int32_t e1000_init_mac_params(e1000_hw *hw);
int32_t e1000_init_nvm_params(e1000_hw *hw);
int32_t e1000_init_phy_params(e1000_hw *hw);
int32_t e1000_init_mbx_params(e1000_hw *hw);
int32_t e1000_get_bus_info(e1000_hw *hw);
int32_t e1000_read_nvm(e1000_hw *hw, uint16_t offset, uint16_t words, uint16_t *data);
int32_t e1000_write_nvm(e1000_hw *hw, uint16_t offset, uint16_t words, uint16_t *data);
int32_t e1000_validate_nvm_checksum(e1000_hw *hw);
int32_t e1000_update_nvm_checksum(e1000_hw *hw);
int32_t e1000_read_phy_reg(e1000_hw *hw, uint32_t offset, uint16_t *data);
int32_t e1000_write_phy_reg(e1000_hw *hw, uint32_t offset, uint16_t data);
void e1000_read_pci_cfg(e1000_hw *hw, uint32_t reg, uint16_t *value);
void e1000_write_pci_cfg(e1000_hw *hw, uint32_t reg, uint16_t *value);

// ---- e1000_mac.cpp: generic MAC operations and the SWSM semaphore ----------------
void e1000_init_mac_ops_generic(e1000_hw *hw);
void e1000_init_mbx_ops_generic(e1000_hw *hw);
int32_t e1000_null_ops_generic(e1000_hw *hw);
void e1000_set_lan_id_multi_port_pcie(e1000_hw *hw);
void e1000_set_lan_id_single_port(e1000_hw *hw);
int32_t e1000_get_bus_info_pcie_generic(e1000_hw *hw);
int32_t e1000_get_hw_semaphore_generic(e1000_hw *hw);
void e1000_put_hw_semaphore_generic(e1000_hw *hw);
int32_t e1000_read_mac_addr_generic(e1000_hw *hw);
int e1000_rar_set_generic(e1000_hw *hw, uint8_t *addr, uint32_t index);
void e1000_get_mac_addr_generic(e1000_hw *hw, uint8_t *addr);

// ---- e1000_nvm.cpp: generic NVM operations and EEPROM mechanics ---------------------
void e1000_init_nvm_ops_generic(e1000_hw *hw);
int32_t e1000_null_read_nvm(e1000_hw *hw, uint16_t offset, uint16_t words, uint16_t *data);
int32_t e1000_null_write_nvm(e1000_hw *hw, uint16_t offset, uint16_t words, uint16_t *data);
void e1000_null_nvm_generic(e1000_hw *hw);
int32_t e1000_acquire_nvm_generic(e1000_hw *hw);
void e1000_release_nvm_generic(e1000_hw *hw);
int32_t e1000_ready_nvm_eeprom(e1000_hw *hw);
void e1000_standby_nvm(e1000_hw *hw);
void e1000_stop_nvm(e1000_hw *hw);
void e1000_shift_out_eec_bits(e1000_hw *hw, uint16_t data, uint16_t count);
uint16_t e1000_shift_in_eec_bits(e1000_hw *hw, uint16_t count);
void e1000_raise_eec_clk(e1000_hw *hw, uint32_t *eecd);
void e1000_lower_eec_clk(e1000_hw *hw, uint32_t *eecd);
int32_t e1000_poll_eerd_eewr_done(e1000_hw *hw, int ee_reg);
int32_t e1000_read_nvm_eerd(e1000_hw *hw, uint16_t offset, uint16_t words, uint16_t *data);
int32_t e1000_read_nvm_spi(e1000_hw *hw, uint16_t offset, uint16_t words, uint16_t *data);
int32_t e1000_write_nvm_spi(e1000_hw *hw, uint16_t offset, uint16_t words, uint16_t *data);
int32_t e1000_validate_nvm_checksum_generic(e1000_hw *hw);
int32_t e1000_update_nvm_checksum_generic(e1000_hw *hw);
void e1000_reload_nvm_generic(e1000_hw *hw);

// ---- e1000_phy.cpp: PHY operation defaults and identification -------------------
void e1000_init_phy_ops_generic(e1000_hw *hw);
int32_t e1000_null_read_reg(e1000_hw *hw, uint32_t offset, uint16_t *data);
int32_t e1000_get_phy_id(e1000_hw *hw);

// ---- e1000_82575.cpp: the 82575 family (82575, 82576, 82580, I350, I354) -----------
void e1000_init_function_pointers_82575(e1000_hw *hw);
int32_t e1000_init_mac_params_82575(e1000_hw *hw);
int32_t e1000_init_nvm_params_82575(e1000_hw *hw);
bool e1000_sgmii_active_82575(e1000_hw *hw);
bool e1000_sgmii_uses_mdio_82575(e1000_hw *hw);
int32_t e1000_acquire_swfw_sync_82575(e1000_hw *hw, uint16_t mask);
void e1000_release_swfw_sync_82575(e1000_hw *hw, uint16_t mask);
int32_t e1000_acquire_nvm_82575(e1000_hw *hw);
void e1000_release_nvm_82575(e1000_hw *hw);
int32_t e1000_validate_nvm_checksum_with_offset(e1000_hw *hw, uint16_t offset);
int32_t e1000_update_nvm_checksum_with_offset(e1000_hw *hw, uint16_t offset);
int32_t e1000_validate_nvm_checksum_82580(e1000_hw *hw);
int32_t e1000_update_nvm_checksum_82580(e1000_hw *hw);
int32_t e1000_validate_nvm_checksum_i350(e1000_hw *hw);
int32_t e1000_update_nvm_checksum_i350(e1000_hw *hw);
int32_t e1000_valid_led_default_82575(e1000_hw *hw, uint16_t *data);

// ---- e1000_i210.cpp: the I210 and I211 ----------------------------------------------
void e1000_init_function_pointers_i210(e1000_hw *hw);
int32_t e1000_init_nvm_params_i210(e1000_hw *hw);
bool e1000_get_flash_presence_i210(e1000_hw *hw);
int32_t e1000_get_hw_semaphore_i210(e1000_hw *hw);
int32_t e1000_acquire_swfw_sync_i210(e1000_hw *hw, uint16_t mask);
void e1000_release_swfw_sync_i210(e1000_hw *hw, uint16_t mask);
int32_t e1000_acquire_nvm_i210(e1000_hw *hw);
void e1000_release_nvm_i210(e1000_hw *hw);
int32_t e1000_read_nvm_srrd_i210(e1000_hw *hw, uint16_t offset, uint16_t words, uint16_t *data);
int32_t e1000_write_nvm_srwr_i210(e1000_hw *hw, uint16_t offset, uint16_t words, uint16_t *data);
int32_t e1000_read_invm_word_i210(e1000_hw *hw, uint8_t address, uint16_t *data);
int32_t e1000_read_invm_i210(e1000_hw *hw, uint16_t offset, uint16_t words, uint16_t *data);
int32_t e1000_validate_nvm_checksum_i210(e1000_hw *hw);
int32_t e1000_update_nvm_checksum_i210(e1000_hw *hw);
int32_t e1000_update_flash_i210(e1000_hw *hw);
int32_t e1000_pool_flash_update_done_i210(e1000_hw *hw);
int32_t e1000_valid_led_default_i210(e1000_hw *hw, uint16_t *data);

// The SW_FW_SYNC take and give-back shared by the 82575 and I210 families; the
// hardware semaphore is the family's own.
int32_t e1000_acquire_swfw_sync_with(e1000_hw *hw, uint16_t mask, int32_t (*get_semaphore)(e1000_hw *));
void e1000_release_swfw_sync_with(e1000_hw *hw, uint16_t mask, int32_t (*get_semaphore)(e1000_hw *));
