// The 1-gigabit hardware code's entry points, grouped by topic.
#pragma once
#include "adapters/module0/e1000_hw.h"

// ---- MAC type, set-ups, wrappers, PCI configuration -----------------------------------
int32_t e1000_set_mac_type(e1000_hw *hw);
// What a device ID tells beyond its MAC type (the boards that differ from the
// rest of it), and the IDs the shared code knows under another.
enum E1000_BOARD_TRAIT : uint32_t {
  // Traits are separate bits (1, 2, 4 and 8), so several can be joined with | into the `traits`
  // mask of e1000_board_has. A new trait has to take a bit that none of these uses.
  E1000_BOARD_INTERNAL_SKU = 1u << 0,          // an internal part (mac.internal_sku)
  E1000_BOARD_KX_2500 = 1u << 1,               // the I354 whose KX link runs at 2.5 Gb/s
  E1000_BOARD_NO_FLUSH_AFTER_RESET = 1u << 2,  // no register read right after the reset is written
  E1000_BOARD_VIRTUAL_FUNCTION = 1u << 3,
};
bool e1000_board_has(uint16_t device_id, uint32_t traits);
uint16_t e1000_shared_code_device_id(uint16_t device_id);
int32_t e1000_setup_init_funcs(e1000_hw *hw, bool init_device);
// What the set-up installs once the MAC type is known and the registers are
// mapped: the generic MAC, PHY, NVM and mailbox operations with the family's
// own over them (E1000_ERR_CONFIG for a family not served), and the MAC,
// NVM, PHY and mailbox parameter set-ups in that order (the first failure).
int32_t e1000_init_operations(e1000_hw *hw);
int32_t e1000_init_all_params(e1000_hw *hw);
int32_t e1000_init_mac_params(e1000_hw *hw);
int32_t e1000_init_nvm_params(e1000_hw *hw);
int32_t e1000_init_phy_params(e1000_hw *hw);
int32_t e1000_init_mbx_params(e1000_hw *hw);
int32_t e1000_get_bus_info(e1000_hw *hw);
// The count is in 16-bit words and `data` carries no size of its own, so the caller must provide
// room for `words` entries: 8 bytes for words = 4.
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
// The mailbox table's transfer of `size` words through mailbox `mbx_id`.
int32_t e1000_read_mbx(e1000_hw *hw, uint32_t *msg, uint16_t size, uint16_t mbx_id);
// A mailbox word is 32 bits wide here, unlike the NVM's 16: size = 4 covers 16 bytes of `msg`.
int32_t e1000_write_mbx(e1000_hw *hw, uint32_t *msg, uint16_t size, uint16_t mbx_id);
void e1000_clear_hw_counters(e1000_hw *hw);
void e1000_shutdown_fiber_serdes_link(e1000_hw *hw);
int32_t e1000_get_thermal_sensor_data(e1000_hw *hw);
int32_t e1000_acquire_phy(e1000_hw *hw);
void e1000_release_phy(e1000_hw *hw);
int32_t e1000_phy_hw_reset(e1000_hw *hw);
int32_t e1000_phy_commit(e1000_hw *hw);
void e1000_power_up_phy(e1000_hw *hw);
int32_t e1000_read_pba_string(e1000_hw *hw, uint8_t *pba_num, uint32_t pba_num_size);
// The NVM's protected blocks through the family's operations; -3 when the
// family has none.
int32_t e1000_get_protected_block_size(e1000_hw *hw, e1000_nvm_protected_block *block, uint16_t *image,
                                       uint32_t image_words);
int32_t e1000_get_protected_blocks(e1000_hw *hw, e1000_nvm_protected_block *blocks, uint32_t *count, uint32_t kind_mask,
                                   uint16_t *image, uint32_t image_words);
int32_t e1000_read_protected_blocks(e1000_hw *hw, e1000_nvm_protected_block *blocks, uint32_t count, uint16_t *image,
                                    uint32_t image_words);
int32_t e1000_write_protected_blocks(e1000_hw *hw, e1000_nvm_protected_block *blocks, uint32_t count, uint16_t *image,
                                     uint32_t image_words);
void e1000_read_pci_cfg(e1000_hw *hw, uint32_t reg, uint16_t *value);
void e1000_write_pci_cfg(e1000_hw *hw, uint32_t reg, uint16_t *value);

// ---- Generic MAC operations, the mailbox and the SWSM semaphore -----------------------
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
int32_t e1000_read_posted_mbx(e1000_hw *hw, uint32_t *msg, uint16_t size, uint16_t mbx_id);
int32_t e1000_write_posted_mbx(e1000_hw *hw, uint32_t *msg, uint16_t size, uint16_t mbx_id);
int32_t e1000_get_bus_info_pci_generic(e1000_hw *hw);
void e1000_set_lan_id_multi_port_pci(e1000_hw *hw);
void e1000_clear_vfta_generic(e1000_hw *hw);
void e1000_write_vfta_generic(e1000_hw *hw, uint32_t offset, uint32_t value);
void e1000_init_rx_addrs_generic(e1000_hw *hw, uint16_t rar_count);
int32_t e1000_check_alt_mac_addr_generic(e1000_hw *hw);
uint32_t e1000_hash_mc_addr_generic(e1000_hw *hw, uint8_t *mc_addr);
void e1000_update_mc_addr_list_generic(e1000_hw *hw, uint8_t *mc_addr_list, uint32_t mc_addr_count);
void e1000_pcix_mmrbc_workaround_generic(e1000_hw *hw);
void e1000_clear_hw_cntrs_base_generic(e1000_hw *hw);
int32_t e1000_get_auto_rd_done_generic(e1000_hw *hw);
int32_t e1000_disable_pcie_master_generic(e1000_hw *hw);
void e1000_set_pcie_no_snoop_generic(e1000_hw *hw, uint32_t no_snoop);
int32_t e1000_validate_mdi_setting_generic(e1000_hw *hw);
int32_t e1000_validate_mdi_setting_crossover_generic(e1000_hw *);
int32_t e1000_write_8bit_ctrl_reg_generic(e1000_hw *hw, uint32_t reg, uint32_t offset, uint8_t data);

// ---- Generic NVM operations and EEPROM mechanics --------------------------------------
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
int32_t e1000_validate_nvm_checksum_with_offset(e1000_hw *hw, uint16_t offset);
int32_t e1000_update_nvm_checksum_with_offset(e1000_hw *hw, uint16_t offset);
int32_t e1000_validate_nvm_checksum_generic(e1000_hw *hw);
int32_t e1000_update_nvm_checksum_generic(e1000_hw *hw);
void e1000_reload_nvm_generic(e1000_hw *hw);

// ---- The NVM's protected blocks -------------------------------------------------------
int32_t e1000_get_protected_block_size_generic(e1000_hw *hw, e1000_nvm_protected_block *block, uint16_t *image,
                                               uint32_t image_words);
int32_t e1000_get_protected_blocks_from_table(e1000_hw *hw, const e1000_nvm_protected_block *table,
                                              uint32_t table_length, e1000_nvm_protected_block *blocks, uint32_t *count,
                                              uint32_t kind_mask, uint16_t *image, uint32_t image_words);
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

// ---- Part number and version record ---------------------------------------------------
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

// ---- The 82575 family (82575, 82576, 82580, I350, I354) -------------------------------
void e1000_init_function_pointers_82575(e1000_hw *hw);
int32_t e1000_init_mac_params_82575(e1000_hw *hw);
int32_t e1000_init_nvm_params_82575(e1000_hw *hw);
bool e1000_sgmii_active_82575(e1000_hw *hw);
bool e1000_sgmii_uses_mdio_82575(e1000_hw *hw);
int32_t e1000_acquire_swfw_sync_82575(e1000_hw *hw, uint16_t mask);
void e1000_release_swfw_sync_82575(e1000_hw *hw, uint16_t mask);
int32_t e1000_acquire_nvm_82575(e1000_hw *hw);
void e1000_release_nvm_82575(e1000_hw *hw);
int32_t e1000_validate_nvm_checksum_82580(e1000_hw *hw);
int32_t e1000_update_nvm_checksum_82580(e1000_hw *hw);
int32_t e1000_validate_nvm_checksum_i350(e1000_hw *hw);
int32_t e1000_update_nvm_checksum_i350(e1000_hw *hw);
int32_t e1000_valid_led_default_82575(e1000_hw *hw, uint16_t *data);

// ---- The manageability firmware: its mode and host interface --------------------------
uint8_t e1000_calculate_checksum(const uint8_t *buffer, uint32_t length);
int32_t e1000_mng_enable_host_if_generic(e1000_hw *hw);
bool e1000_check_mng_mode_generic(e1000_hw *hw);
uint8_t e1000_enable_tx_pkt_filtering_generic(e1000_hw *hw);
bool e1000_enable_mng_pass_thru(e1000_hw *hw);
int32_t e1000_host_interface_command(e1000_hw *hw, uint8_t *buffer, uint32_t length);
int32_t e1000_load_firmware(e1000_hw *hw, uint8_t *buffer, uint32_t length);

// ---- The I210 and I211 ----------------------------------------------------------------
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
int32_t e1000_get_cfg_done_i210(e1000_hw *hw);
int32_t e1000_pll_workaround_i210(e1000_hw *hw);
int32_t e1000_init_hw_i210(e1000_hw *hw);
int32_t e1000_pool_flash_update_done_i210(e1000_hw *hw);
int32_t e1000_valid_led_default_i210(e1000_hw *hw, uint16_t *data);

// ---- The SW_FW_SYNC semaphore of the 82575 and I210 families --------------------------
// The SW_FW_SYNC take and give-back shared by the 82575 and I210 families; the
// hardware semaphore is the family's own.
// `name` is the caller's, for its debug texts.
int32_t e1000_acquire_swfw_sync_with(e1000_hw *hw, uint16_t mask, int32_t (*get_semaphore)(e1000_hw *),
                                     const char *name);
void e1000_release_swfw_sync_with(e1000_hw *hw, uint16_t mask, int32_t (*get_semaphore)(e1000_hw *), const char *name);

// ---- PHY operations: defaults, access, identification and reset -----------------------
void e1000_init_phy_ops_generic(e1000_hw *hw);
int32_t e1000_null_read_reg(e1000_hw *hw, uint32_t offset, uint16_t *data);
int32_t e1000_get_phy_id(e1000_hw *hw);
void e1000_null_phy_generic(e1000_hw *);
int32_t e1000_read_phy_reg_mdic(e1000_hw *hw, uint32_t offset, uint16_t *data);
int32_t e1000_write_phy_reg_mdic(e1000_hw *hw, uint32_t offset, uint16_t data);
int32_t e1000_read_phy_reg_i2c(e1000_hw *hw, uint32_t offset, uint16_t *data);
int32_t e1000_write_phy_reg_i2c(e1000_hw *hw, uint32_t offset, uint16_t data);
int32_t e1000_read_sfp_data_byte(e1000_hw *hw, uint16_t offset, uint8_t *data);
int32_t e1000_write_sfp_data_byte(e1000_hw *hw, uint16_t offset, uint8_t data);
int32_t __e1000_read_phy_reg_igp(e1000_hw *hw, uint32_t offset, uint16_t *data, bool locked);
int32_t __e1000_write_phy_reg_igp(e1000_hw *hw, uint32_t offset, uint16_t data, bool locked);
int32_t e1000_read_phy_reg_igp(e1000_hw *hw, uint32_t offset, uint16_t *data);
int32_t e1000_read_phy_reg_igp_locked(e1000_hw *hw, uint32_t offset, uint16_t *data);
int32_t e1000_write_phy_reg_igp(e1000_hw *hw, uint32_t offset, uint16_t data);
int32_t e1000_write_phy_reg_igp_locked(e1000_hw *hw, uint32_t offset, uint16_t data);
int32_t e1000_read_phy_reg_gs40g(e1000_hw *hw, uint32_t offset, uint16_t *data);
int32_t e1000_write_phy_reg_gs40g(e1000_hw *hw, uint32_t offset, uint16_t data);
int32_t __e1000_access_xmdio_reg(e1000_hw *hw, uint16_t address, uint8_t dev_addr, uint16_t *data, bool read);
int32_t e1000_read_xmdio_reg(e1000_hw *hw, uint16_t address, uint8_t dev_addr, uint16_t *data);
int32_t e1000_write_xmdio_reg(e1000_hw *hw, uint16_t address, uint8_t dev_addr, uint16_t data);
bool e1000_is_mphy_ready(e1000_hw *hw);
int32_t e1000_read_phy_reg_mphy(e1000_hw *hw, uint32_t address, uint32_t *data);
int32_t e1000_write_phy_reg_mphy(e1000_hw *hw, uint32_t address, uint32_t data, bool line_override);
int32_t e1000_check_reset_block_generic(e1000_hw *hw);
uint32_t e1000_get_phy_type_from_id(uint32_t phy_id);
int32_t e1000_determine_phy_address(e1000_hw *hw);
// The forced-link wait in the copper code calls this between its two rounds, for m88-type PHYs
// outside the second generation whose link has not come up in the first round. A failure here ends
// the forced set-up.
int32_t e1000_phy_reset_dsp_generic(e1000_hw *hw);
int32_t e1000_phy_sw_reset_generic(e1000_hw *hw);
int32_t e1000_phy_hw_reset_generic(e1000_hw *hw);
int32_t e1000_get_cfg_done_generic(e1000_hw *);
int32_t e1000_phy_init_script_igp3(e1000_hw *hw);
void e1000_power_up_phy_copper(e1000_hw *hw);
void e1000_power_down_phy_copper(e1000_hw *hw);

// ---- Copper PHY link set-up and status ------------------------------------------------
int32_t e1000_set_master_slave_mode(e1000_hw *hw);
// With phy.reset_disable set, this and the three set-ups after it return success without touching
// a register, so success is no proof that the settings were written. They prepare the PHY;
// advertising and restarting negotiation, or forcing a speed, is a later step.
int32_t e1000_copper_link_setup_82577(e1000_hw *hw);
// Branches on the PHY's type, revision and ID, since the m88, bm and 82578 types take different
// extra register writes. The master/slave mode is not written here, in contrast to the
// second-generation and 82577 forms.
int32_t e1000_copper_link_setup_m88(e1000_hw *hw);
// Downshift is enabled with a fixed count here, whatever the PHY record holds. The crossover,
// polarity and master/slave choices do come from the record.
int32_t e1000_copper_link_setup_m88_gen2(e1000_hw *hw);
int32_t e1000_copper_link_setup_igp(e1000_hw *hw);
// Writes the advertisement registers and nothing more: the link partner sees the new values once
// negotiation is restarted, which e1000_copper_link_autoneg does right after this call. As a side
// effect phy.autoneg_advertised is cut down to phy.autoneg_mask and stays so.
int32_t e1000_phy_setup_autoneg(e1000_hw *hw);
// Success means that the restart was written, not that a link exists. Even with
// phy.autoneg_wait_to_complete set, a negotiation that does not finish in time still returns
// success; a failed register access is what returns an error.
int32_t e1000_copper_link_autoneg(e1000_hw *hw);
// Negotiates or forces the speed as mac.autoneg says, then takes a brief look for a link. A
// missing link is reported as success, so a caller that needs one must check for it separately.
int32_t e1000_setup_copper_link_generic(e1000_hw *hw);
// Changes the MAC's CTRL register at once, but the PHY's side only in `*phy_ctrl`. The caller
// passes in the PHY control word it has read and must write it back afterwards, or the MAC is
// forced while the PHY still negotiates. Flow control is switched to none in hw->fc as well.
void e1000_phy_force_speed_duplex_setup(e1000_hw *hw, uint16_t *phy_ctrl);
// Overrides the crossover choice in phy.mdix, because both crossover bits are cleared when the
// speed is forced. e1000_copper_link_setup_igp is what applies phy.mdix again.
int32_t e1000_phy_force_speed_duplex_igp(e1000_hw *hw);
// Rewrites PHY control alone and leaves the crossover bits as the set-up put them, in contrast to
// the IGP and M88 forms.
int32_t e1000_phy_force_speed_duplex_82577(e1000_hw *hw);
// Waits for the link only when phy.autoneg_wait_to_complete is set, and then for about 4 s at
// most. A link that stays down is not returned as an error.
int32_t e1000_phy_force_speed_duplex_m88(e1000_hw *hw);
// Turning it on takes effect for three exact advertisement sets: all speeds, all but gigabit, and
// 10 Mb/s alone. For another set the call returns success with the PHY unchanged. Turning it off
// has no such condition.
int32_t e1000_set_d3_lplu_state_generic(e1000_hw *hw, bool active);
// SmartSpeed on or off in IGP register 16 as the PHY's setting asks (nothing
// for the default).
int32_t e1000_apply_smart_speed(e1000_hw *hw);
// Low-power link-up of one power state of the IGP PHY: `pm` is the power
// management word as read, `bit` the state's LPLU bit. On, SmartSpeed is
// turned off; off, SmartSpeed goes back to the PHY's setting.
int32_t e1000_set_igp_lplu(e1000_hw *hw, uint16_t pm, uint16_t bit, bool active);
// The answer goes to phy.speed_downgraded. After a failed register read the field still holds its
// earlier value, so test the return value first.
int32_t e1000_check_downshift_generic(e1000_hw *hw);
// This check and the two after it store their answer in phy.cable_polarity, and leave the earlier
// value there when a register read fails.
int32_t e1000_check_polarity_m88(e1000_hw *hw);
// Which register holds the polarity depends on the speed of the link, so the answer is worth
// reading once the link is up. e1000_get_phy_info_igp makes sure of that before it calls this.
int32_t e1000_check_polarity_igp(e1000_hw *hw);
int32_t e1000_check_polarity_82577(e1000_hw *hw);
// Meant to follow a restart of negotiation. It returns as soon as the PHY reports completion, and
// also returns success when the polls run out, so the caller cannot tell the two apart from the
// return value.
int32_t e1000_wait_autoneg(e1000_hw *hw);
// Set `*success` to false before the call: without a read_reg operation this returns success and
// leaves it untouched. Read `*success` only after checking that the return value is success. The
// waiting time is about iterations times usec_interval: 20 and 100000 give 2 s.
int32_t e1000_phy_has_link_generic(e1000_hw *hw, uint32_t iterations, uint32_t usec_interval, bool *success);
// Fills the minimum, maximum and middle of the length range the PHY reports. A range index outside
// the table gives E1000_ERR_PHY and leaves the three fields as they were.
int32_t e1000_get_cable_length_m88(e1000_hw *hw);
// Chooses its method by phy.id, not by phy.type. An ID it does not list gives E1000_ERR_PHY, while
// the I225 returns success with the length fields unchanged, so success alone does not mean a
// fresh length.
int32_t e1000_get_cable_length_m88_gen2(e1000_hw *hw);
// The length fields are written after every channel has been read and accepted, so a failure on
// one channel leaves the earlier lengths whole.
int32_t e1000_get_cable_length_igp_2(e1000_hw *hw);
// Sets phy.cable_length alone. The minimum and maximum keep whatever they held before, in contrast
// to the other cable length functions.
int32_t e1000_get_cable_length_82577(e1000_hw *hw);
// This and the two functions after it need copper media and a link that is up; otherwise they
// return E1000_ERR_PHY before changing the PHY record. A register failure later on can leave the
// record partly renewed.
int32_t e1000_get_phy_info_m88(e1000_hw *hw);
// Reports phy.polarity_correction as true without reading a register, as the 82577 form also does.
// The gigabit part runs through the cable length operation installed in the PHY's table.
int32_t e1000_get_phy_info_igp(e1000_hw *hw);
// Polarity, crossover and speed come from the same status register, which is read twice: once in
// the polarity check and once for the other two.
int32_t e1000_get_phy_info_82577(e1000_hw *hw);

// ---- Link set-up, link checks and flow control ----------------------------------------
int32_t e1000_set_default_fc_generic(e1000_hw *hw);
int32_t e1000_set_fc_watermarks_generic(e1000_hw *hw);
int32_t e1000_setup_link_generic(e1000_hw *hw);
int32_t e1000_commit_fc_settings_generic(e1000_hw *hw);
int32_t e1000_force_mac_fc_generic(e1000_hw *hw);
// e1000_setup_copper_link_generic ends with this call when it finds the link up, after the
// collision distance is set, and returns its result as its own.
int32_t e1000_config_fc_after_link_up_generic(e1000_hw *hw);
// The flow control a link check sets once the link is up; a failure is logged.
int32_t e1000_link_up_fc(e1000_hw *hw);
int32_t e1000_check_for_copper_link_generic(e1000_hw *hw);
int32_t e1000_check_for_fiber_link_generic(e1000_hw *hw);
int32_t e1000_check_for_serdes_link_generic(e1000_hw *hw);
int32_t e1000_poll_fiber_serdes_link_generic(e1000_hw *hw);
int32_t e1000_setup_fiber_serdes_link_generic(e1000_hw *hw);
void e1000_config_collision_dist_generic(e1000_hw *hw);
int32_t e1000_get_speed_and_duplex_copper_generic(e1000_hw *hw, uint16_t *speed, uint16_t *duplex);
int32_t e1000_get_speed_and_duplex_fiber_serdes_generic(e1000_hw *, uint16_t *speed, uint16_t *duplex);

// ---- LEDs -----------------------------------------------------------------------------
int32_t e1000_valid_led_default_generic(e1000_hw *hw, uint16_t *data);
int32_t e1000_id_led_init_generic(e1000_hw *hw);
int32_t e1000_setup_led_generic(e1000_hw *hw);
int32_t e1000_cleanup_led_generic(e1000_hw *hw);
int32_t e1000_blink_led_generic(e1000_hw *hw);
int32_t e1000_led_on_generic(e1000_hw *hw);
int32_t e1000_led_off_generic(e1000_hw *hw);

// ---- The 82575 family's PHY side ------------------------------------------------------
int32_t e1000_acquire_phy_82575(e1000_hw *hw);
void e1000_release_phy_82575(e1000_hw *hw);
int32_t e1000_read_phy_reg_sgmii_82575(e1000_hw *hw, uint32_t offset, uint16_t *data);
int32_t e1000_write_phy_reg_sgmii_82575(e1000_hw *hw, uint32_t offset, uint16_t data);
int32_t e1000_read_phy_reg_82580(e1000_hw *hw, uint32_t offset, uint16_t *data);
int32_t e1000_write_phy_reg_82580(e1000_hw *hw, uint32_t offset, uint16_t data);
int32_t e1000_get_phy_id_82575(e1000_hw *hw);
int32_t e1000_initialize_M88E1512_phy(e1000_hw *hw);
int32_t e1000_initialize_M88E1543_phy(e1000_hw *hw);
int32_t e1000_phy_hw_reset_sgmii_82575(e1000_hw *hw);
int32_t e1000_set_d0_lplu_state_82575(e1000_hw *hw, bool active);
int32_t e1000_set_d0_lplu_state_82580(e1000_hw *hw, bool active);
int32_t e1000_set_d3_lplu_state_82580(e1000_hw *hw, bool active);
int32_t e1000_get_cfg_done_82575(e1000_hw *hw);
void e1000_power_down_phy_copper_82575(e1000_hw *hw);
int32_t e1000_init_phy_params_82575(e1000_hw *hw);

// ---- The 82575 family's link side, resets, counters, VLAN table, EEE, thermal ---------
int32_t e1000_get_pcs_speed_and_duplex_82575(e1000_hw *hw, uint16_t *speed, uint16_t *duplex);
int32_t e1000_get_link_up_info_82575(e1000_hw *hw, uint16_t *speed, uint16_t *duplex);
int32_t e1000_check_for_link_82575(e1000_hw *hw);
int32_t e1000_check_for_link_media_swap(e1000_hw *hw);
int32_t e1000_set_sfp_media_type_82575(e1000_hw *hw);
int32_t e1000_get_media_type_82575(e1000_hw *hw);
void e1000_reset_init_script_82575(e1000_hw *hw);
int32_t e1000_read_mac_addr_82575(e1000_hw *hw);
void e1000_config_collision_dist_82575(e1000_hw *hw);
void e1000_clear_hw_cntrs_82575(e1000_hw *hw);
int32_t e1000_set_pcie_completion_timeout(e1000_hw *hw);
int32_t e1000_reset_hw_82575(e1000_hw *hw);
int32_t e1000_reset_mdicnfg_82580(e1000_hw *hw);
int32_t e1000_reset_hw_82580(e1000_hw *hw);
int32_t e1000_init_hw_82575(e1000_hw *hw);
int32_t e1000_setup_copper_link_82575(e1000_hw *hw);
int32_t e1000_setup_serdes_link_82575(e1000_hw *hw);
void e1000_power_up_serdes_link_82575(e1000_hw *hw);
void e1000_shutdown_serdes_link_82575(e1000_hw *hw);
int32_t e1000_set_eee_i350(e1000_hw *hw, bool adv1g, bool adv100m);
int32_t e1000_set_eee_i354(e1000_hw *hw, bool adv1g, bool adv100m);
void e1000_write_vfta_i350(e1000_hw *hw, uint32_t offset, uint32_t value);
void e1000_clear_vfta_i350(e1000_hw *hw);
int32_t e1000_get_thermal_sensor_data_generic(e1000_hw *hw);
int32_t e1000_init_thermal_sensor_thresh_generic(e1000_hw *hw);

// ---- The bit-banged I2C bus -----------------------------------------------------------
void e1000_raise_i2c_clk(e1000_hw *hw, uint32_t *i2cctl);
void e1000_lower_i2c_clk(e1000_hw *hw, uint32_t *i2cctl);
bool e1000_get_i2c_data(uint32_t *i2cctl);
int32_t e1000_set_i2c_data(e1000_hw *hw, uint32_t *i2cctl, bool data);
void e1000_i2c_start(e1000_hw *hw);
void e1000_i2c_stop(e1000_hw *hw);
int32_t e1000_get_i2c_ack(e1000_hw *hw);
int32_t e1000_clock_in_i2c_bit(e1000_hw *hw, bool *data);
int32_t e1000_clock_out_i2c_bit(e1000_hw *hw, bool data);
int32_t e1000_clock_in_i2c_byte(e1000_hw *hw, uint8_t *data);
int32_t e1000_clock_out_i2c_byte(e1000_hw *hw, uint8_t data);
void e1000_i2c_bus_clear(e1000_hw *hw);
int32_t e1000_read_i2c_byte_generic(e1000_hw *hw, uint8_t byte_offset, uint8_t dev_addr, uint8_t *data);
int32_t e1000_write_i2c_byte_generic(e1000_hw *hw, uint8_t byte_offset, uint8_t dev_addr, uint8_t data);
