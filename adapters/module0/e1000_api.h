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
void e1000_clear_vfta(e1000_hw *hw);
int32_t e1000_check_for_link(e1000_hw *hw);
int32_t e1000_reset_hw(e1000_hw *hw);
int32_t e1000_init_hw(e1000_hw *hw);
int32_t e1000_setup_link(e1000_hw *hw);
int32_t e1000_get_speed_and_duplex(e1000_hw *hw, uint16_t *speed, uint16_t *duplex);
int32_t e1000_setup_led(e1000_hw *hw);
int32_t e1000_cleanup_led(e1000_hw *hw);
int32_t e1000_blink_led(e1000_hw *hw);
int32_t e1000_id_led_init(e1000_hw *hw);
int32_t e1000_led_on(e1000_hw *hw);
int32_t e1000_led_off(e1000_hw *hw);
int e1000_rar_set(e1000_hw *hw, uint8_t *addr, uint32_t index);
void e1000_clear_hw_counters(e1000_hw *hw);
void e1000_shutdown_fiber_serdes_link(e1000_hw *hw);
int32_t e1000_get_thermal_sensor_data(e1000_hw *hw);
int32_t e1000_acquire_phy(e1000_hw *hw);
void e1000_release_phy(e1000_hw *hw);
int32_t e1000_phy_hw_reset(e1000_hw *hw);
int32_t e1000_phy_commit(e1000_hw *hw);
void e1000_power_up_phy(e1000_hw *hw);
int32_t e1000_read_pba_string(e1000_hw *hw, uint8_t *pba_num, uint32_t pba_num_size);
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
// The two steps of taking the SWSM semaphore, `tries` polls each: SMBI reads
// clear; then SWESMBI set by this function sticks (on failure the semaphore
// is given back whole).
// The SWSM hardware semaphore's steps (wait for SMBI to clear, then set
// SWESMBI until it sticks), NVM word size + 1 tries 50 us apart each. With
// `clear_left_over`, an SMBI that never clears is given back once per
// adapter (the shared code's clear-semaphore-once flag) and waited for again.
// Failures are reported under `caller`'s name.
int32_t e1000_take_hw_semaphore(e1000_hw *hw, bool clear_left_over, const char *caller);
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

// Protected blocks (e1000_nvm_blocks.cpp).
int32_t e1000_get_protected_block_size_generic(e1000_hw *hw, e1000_nvm_protected_block *block, uint16_t *image,
                                               uint32_t image_words);
int32_t e1000_get_protected_blocks_from_table(e1000_hw *hw, const e1000_nvm_protected_block *table,
                                              uint32_t table_length, e1000_nvm_protected_block *blocks,
                                              uint32_t *count, uint32_t kind_mask, uint16_t *image,
                                              uint32_t image_words);
int32_t e1000_get_protected_blocks_82576(e1000_hw *hw, e1000_nvm_protected_block *blocks, uint32_t *count,
                                         uint32_t kind_mask, uint16_t *image, uint32_t image_words);
int32_t e1000_get_protected_blocks_82580(e1000_hw *hw, e1000_nvm_protected_block *blocks, uint32_t *count,
                                         uint32_t kind_mask, uint16_t *image, uint32_t image_words);
int32_t e1000_read_protected_block_generic(e1000_hw *hw, e1000_nvm_protected_block *block, uint16_t *image,
                                           uint32_t image_words);
int32_t e1000_write_protected_block_generic(e1000_hw *hw, e1000_nvm_protected_block *block, uint16_t *image,
                                            uint32_t image_words);
int32_t e1000_read_protected_blocks_generic(e1000_hw *hw, e1000_nvm_protected_block *blocks, uint32_t count,
                                            uint16_t *image, uint32_t image_words);
int32_t e1000_write_protected_blocks_generic(e1000_hw *hw, e1000_nvm_protected_block *blocks, uint32_t count,
                                             uint16_t *image, uint32_t image_words);

// ---- e1000_nvm_info.cpp: part number and version record ----------------------------
struct e1000_fw_version {
  uint32_t etrack_id;
  uint16_t eep_major;
  uint16_t eep_minor;
  uint16_t eep_build;
  uint8_t invm_major;
  uint8_t invm_minor;
  uint8_t invm_img_type;
  bool or_valid;
  uint16_t or_major;
  uint16_t or_build;
  uint16_t or_patch;
};
int32_t e1000_read_pba_string_generic(e1000_hw *hw, uint8_t *pba_num, uint32_t pba_num_size);
void e1000_get_fw_version(e1000_hw *hw, e1000_fw_version *fw_vers);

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

// ---- e1000_manage.cpp: the manageability firmware's host interface -------------------
uint8_t e1000_calculate_checksum(const uint8_t *buffer, uint32_t length);
int32_t e1000_mng_enable_host_if_generic(e1000_hw *hw);
bool e1000_check_mng_mode_generic(e1000_hw *hw);
uint8_t e1000_enable_tx_pkt_filtering_generic(e1000_hw *hw);
bool e1000_enable_mng_pass_thru(e1000_hw *hw);
int32_t e1000_host_interface_command(e1000_hw *hw, uint8_t *buffer, uint32_t length);
int32_t e1000_load_firmware(e1000_hw *hw, uint8_t *buffer, uint32_t length);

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
int32_t e1000_read_invm_version(e1000_hw *hw, e1000_fw_version *invm_ver);
int32_t e1000_validate_nvm_checksum_i210(e1000_hw *hw);
int32_t e1000_update_nvm_checksum_i210(e1000_hw *hw);
int32_t e1000_update_flash_i210(e1000_hw *hw);
int32_t e1000_pool_flash_update_done_i210(e1000_hw *hw);
int32_t e1000_valid_led_default_i210(e1000_hw *hw, uint16_t *data);

// The SW_FW_SYNC take and give-back shared by the 82575 and I210 families; the
// hardware semaphore is the family's own.
// `name` is the caller's, for its debug texts.
int32_t e1000_acquire_swfw_sync_with(e1000_hw *hw, uint16_t mask, int32_t (*get_semaphore)(e1000_hw *),
                                     const char *name);
void e1000_release_swfw_sync_with(e1000_hw *hw, uint16_t mask, int32_t (*get_semaphore)(e1000_hw *),
                                  const char *name);
