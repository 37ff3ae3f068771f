// The 10-gigabit hardware code's functions, grouped by topic.
#pragma once

#include <stdint.h>

#include "adapters/module3/ixgbe_type.h"

// ---- MAC type, set-up dispatch and the API wrappers -----------------------------------
int32_t ixgbe_set_mac_type(ixgbe_hw *hw);
// The first call to make on a new hw. Clear the structure beforehand and fill in the NAL handle
// and the PCI ids: the wrappers recognise a missing operation only by a null pointer, so leftover
// bytes in a slot would be called as a function.
int32_t ixgbe_init_shared_code(ixgbe_hw *hw);
// Returns a status only; there is no output parameter, so what is learned about the bus can reach
// the caller only through hw.
int32_t ixgbe_get_bus_info(ixgbe_hw *hw);
// The caller provides the buffer, six bytes for an Ethernet address. Its length is not passed, so
// a shorter one cannot be detected.
int32_t ixgbe_get_mac_addr(ixgbe_hw *hw, uint8_t *mac_addr);
// Gives a media type directly. There is no error value to test for; compare with
// ixgbe_media_type_unknown instead.
uint32_t ixgbe_get_media_type(ixgbe_hw *hw);
// With no operation installed neither speed nor autoneg is written, so check the status before
// using them or preset both.
int32_t ixgbe_get_link_capabilities(ixgbe_hw *hw, uint32_t *speed, bool *autoneg);
// A status other than success, IXGBE_NOT_IMPLEMENTED included, means the resources in mask were
// not obtained. Call the release only after a success and with the same mask.
int32_t ixgbe_acquire_swfw_semaphore(ixgbe_hw *hw, uint32_t mask);
// Returns nothing, so it suits clean-up paths; on a MAC without the operation it has no effect.
void ixgbe_release_swfw_semaphore(ixgbe_hw *hw, uint32_t mask);
int32_t ixgbe_get_device_caps(ixgbe_hw *hw, uint16_t *caps);
int32_t ixgbe_init_hw(ixgbe_hw *hw);
// Reset, start and init are separate slots, and these wrappers do not call one another. Whether
// one step includes another is decided by the installed operations.
int32_t ixgbe_reset_hw(ixgbe_hw *hw);
int32_t ixgbe_start_hw(ixgbe_hw *hw);
int32_t ixgbe_clear_hw_cntrs(ixgbe_hw *hw);
// The 64-bit result leaves room for many layer bits; keep it in a uint64_t, as a 32-bit variable
// would drop the upper half.
uint64_t ixgbe_get_supported_physical_layer(ixgbe_hw *hw);
int32_t ixgbe_get_san_mac_addr(ixgbe_hw *hw, uint8_t *san_mac_addr);
// The address is an input although the pointer is not const, so a constant array has to be copied
// before it can be passed.
int32_t ixgbe_set_san_mac_addr(ixgbe_hw *hw, uint8_t *san_mac_addr);
int32_t ixgbe_stop_adapter(ixgbe_hw *hw);
int32_t ixgbe_read_analog_reg8(ixgbe_hw *hw, uint32_t reg, uint8_t *val);
// Only the low eight bits of an argument arrive: 0x1FF would be passed on as 0xFF.
int32_t ixgbe_write_analog_reg8(ixgbe_hw *hw, uint32_t reg, uint8_t val);
int32_t ixgbe_enable_rx_dma(ixgbe_hw *hw, uint32_t regval);
// Has no effect where the MAC has no such operation, so callers need not ask first whether the
// port has a laser.
void ixgbe_flap_tx_laser(ixgbe_hw *hw);
int32_t ixgbe_setup_link(ixgbe_hw *hw, uint32_t speed, bool autoneg_wait_to_complete);
// Goes to the setup_mac_link slot, while ixgbe_setup_link goes to setup_link. Neither falls back
// on the other if its slot is empty.
int32_t ixgbe_setup_mac_link(ixgbe_hw *hw, uint32_t speed, bool autoneg_wait_to_complete);
// Two results come back through pointers, apart from the status: a success says that the check
// ran, not that the link is up. Read link_up for that.
int32_t ixgbe_check_link(ixgbe_hw *hw, uint32_t *speed, bool *link_up, bool link_up_wait_to_complete);
// Nothing tells the caller whether the speed was applied; a MAC without the operation ignores the
// request.
void ixgbe_set_rate_select_speed(ixgbe_hw *hw, uint32_t speed);
int32_t ixgbe_setup_fc(ixgbe_hw *hw);
// The data is 32 bits wide here, against 16 bits in ixgbe_read_phy_reg, although both take a
// register address and a device type in the same order.
int32_t ixgbe_read_iosf_sb_reg(ixgbe_hw *hw, uint32_t reg_addr, uint32_t device_type, uint32_t *phy_data);
int32_t ixgbe_write_iosf_sb_reg(ixgbe_hw *hw, uint32_t reg_addr, uint32_t device_type, uint32_t phy_data);
// Identifies the PHY first if its type is still unknown, so no earlier ixgbe_identify_phy is
// needed. IXGBE_ERR_PHY can therefore mean that no PHY was identified as well as a failure of the
// reset itself.
int32_t ixgbe_reset_phy(ixgbe_hw *hw);
int32_t ixgbe_get_phy_firmware_version(ixgbe_hw *hw, uint16_t *firmware_version);
int32_t ixgbe_setup_phy_link(ixgbe_hw *hw);
// Success also covers the case of no operation being installed, so it does not prove that a link
// was configured.
int32_t ixgbe_setup_phy_internal_link(ixgbe_hw *hw);
int32_t ixgbe_setup_phy_link_speed(ixgbe_hw *hw, uint32_t speed, bool autoneg_wait_to_complete);
int32_t ixgbe_set_phy_power(ixgbe_hw *hw, bool on);
int32_t ixgbe_handle_lasi(ixgbe_hw *hw);
// Has its own slot beside ixgbe_read_i2c_byte. If only one of the two is installed, the other
// still answers IXGBE_NOT_IMPLEMENTED.
int32_t ixgbe_read_i2c_byte_unlocked(ixgbe_hw *hw, uint8_t offset, uint8_t addr, uint8_t *data);
int32_t ixgbe_write_i2c_byte_unlocked(ixgbe_hw *hw, uint8_t offset, uint8_t addr, uint8_t data);
int32_t ixgbe_led_on(ixgbe_hw *hw, uint32_t index);
int32_t ixgbe_led_off(ixgbe_hw *hw, uint32_t index);
// A missing operation is skipped without a trace, so the call returning does not prove that
// receive has stopped.
void ixgbe_disable_rx(ixgbe_hw *hw);
void ixgbe_enable_rx(ixgbe_hw *hw);
// Cheap to repeat: once the type is known it returns success and leaves hw unchanged.
int32_t ixgbe_identify_phy(ixgbe_hw *hw);
// May identify the PHY on the way, so the first call can take longer and change hw->phy. phy_data
// is left alone if no read operation is installed.
int32_t ixgbe_read_phy_reg(ixgbe_hw *hw, uint32_t reg_addr, uint32_t device_type, uint16_t *phy_data);
int32_t ixgbe_write_phy_reg(ixgbe_hw *hw, uint32_t reg_addr, uint32_t device_type, uint16_t phy_data);
// The offset comes before the device address. Both are uint8_t, so the compiler does not notice if
// they are swapped.
int32_t ixgbe_read_i2c_byte(ixgbe_hw *hw, uint8_t offset, uint8_t addr, uint8_t *data);
int32_t ixgbe_write_i2c_byte(ixgbe_hw *hw, uint8_t offset, uint8_t addr, uint8_t data);
// Takes no device address, unlike the byte access; the choice of device is left to the operation.
int32_t ixgbe_read_i2c_eeprom(ixgbe_hw *hw, uint8_t offset, uint8_t *data);
int32_t ixgbe_write_i2c_eeprom(ixgbe_hw *hw, uint8_t offset, uint8_t data);
// Here the device address comes first and the register second, the reverse of ixgbe_read_i2c_byte.
// The register and the value are 16 bits wide.
int32_t ixgbe_read_i2c_combined(ixgbe_hw *hw, uint8_t addr, uint16_t reg, uint16_t *val);
int32_t ixgbe_write_i2c_combined(ixgbe_hw *hw, uint8_t addr, uint16_t reg, uint16_t val);
int32_t ixgbe_init_eeprom_params(ixgbe_hw *hw);
int32_t ixgbe_read_eeprom(ixgbe_hw *hw, uint16_t offset, uint16_t *data);
// data must have room for `words` 16-bit values: 64 words need 128 bytes. The wrapper does not
// check that offset plus words stays within the device.
int32_t ixgbe_read_eeprom_buffer(ixgbe_hw *hw, uint16_t offset, uint16_t words, uint16_t *data);
int32_t ixgbe_write_eeprom(ixgbe_hw *hw, uint16_t offset, uint16_t data);
// The data pointer is not const, although the words are the input, so constant data must be copied
// first.
int32_t ixgbe_write_eeprom_buffer(ixgbe_hw *hw, uint16_t offset, uint16_t words, uint16_t *data);
// The computed or stored sum, if the operation reports one, comes back through checksum_val; the
// verdict is the status.
int32_t ixgbe_validate_eeprom_checksum(ixgbe_hw *hw, uint16_t *checksum_val);
// After words of the EEPROM were changed through the write calls, this is a separate step; the
// wrappers for writing do not trigger it.
int32_t ixgbe_update_eeprom_checksum(ixgbe_hw *hw);
// image_words counts 16-bit words and not bytes: an image of 4096 bytes has 2048 words.
int32_t ixgbe_get_protected_block_size(ixgbe_hw *hw, ixgbe_nvm_protected_block *block, uint16_t *image,
                                       uint32_t image_words);
// Here count is a pointer, so the operation can change it, while the read and write calls below
// take it by value. The usual path is to get the list here and then hand blocks and *count to one
// of those.
int32_t ixgbe_get_protected_blocks(ixgbe_hw *hw, ixgbe_nvm_protected_block *blocks, uint32_t *count, uint32_t mask,
                                   uint16_t *image, uint32_t image_words);
int32_t ixgbe_read_protected_blocks(ixgbe_hw *hw, ixgbe_nvm_protected_block *blocks, uint32_t count, uint16_t *image,
                                    uint32_t image_words);
// Same parameters as the read, but with the opposite direction of data, and the compiler cannot
// tell the two calls apart.
int32_t ixgbe_write_protected_blocks(ixgbe_hw *hw, ixgbe_nvm_protected_block *blocks, uint32_t count, uint16_t *image,
                                     uint32_t image_words);
// A stored number, not a register read, so the call is cheap and works without access to the
// device once hw has been set up.
uint32_t ixgbe_get_num_of_tx_queues(ixgbe_hw *hw);
uint32_t ixgbe_get_num_of_rx_queues(ixgbe_hw *hw);
// The number of receive-address entries; valid indexes for ixgbe_set_rar run from 0 to one below
// it.
uint32_t ixgbe_get_num_rx_addrs(ixgbe_hw *hw);
// vmdq and enable_addr are both plain uint32_t and stand next to each other, so take care with
// their order.
int32_t ixgbe_set_rar(ixgbe_hw *hw, uint32_t index, uint8_t *addr, uint32_t vmdq, uint32_t enable_addr);
int32_t ixgbe_set_vmdq(ixgbe_hw *hw, uint32_t rar, uint32_t vmdq);
// Takes the same pair as ixgbe_set_vmdq, receive-address index first, so an assignment can be
// undone with the same arguments.
int32_t ixgbe_clear_vmdq(ixgbe_hw *hw, uint32_t rar, uint32_t vmdq);
int32_t ixgbe_clear_vfta(ixgbe_hw *hw);
int32_t ixgbe_init_uta_tables(ixgbe_hw *hw);
// Only a status is returned; readings have no output parameter and can be handed over only through
// hw.
int32_t ixgbe_get_thermal_sensor_data(ixgbe_hw *hw);

// ---- Generic MAC operations -----------------------------------------------------------
int32_t ixgbe_init_ops_generic(ixgbe_hw *hw);
// Takes the arguments that the init_hw wrapper passes on, as the generic functions here do for
// their own slots. Calling one directly bypasses whatever variant was installed for the MAC.
int32_t ixgbe_init_hw_generic(ixgbe_hw *hw);
int32_t ixgbe_start_hw_generic(ixgbe_hw *hw);
int32_t ixgbe_clear_hw_cntrs_generic(ixgbe_hw *hw);
int32_t ixgbe_stop_adapter_generic(ixgbe_hw *hw);
int32_t ixgbe_get_mac_addr_generic(ixgbe_hw *hw, uint8_t *mac_addr);
int32_t ixgbe_get_bus_info_generic(ixgbe_hw *hw);
// The link status word is a parameter, so the caller has to obtain it first, for instance with
// IXGBE_READ_PCIE_WORD.
void ixgbe_set_pci_config_data_generic(ixgbe_hw *hw, uint16_t link_status);
void ixgbe_set_lan_id_multi_port_pcie(ixgbe_hw *hw);
// Returns a count and not a status; a 16-bit unsigned result has no room for a negative error
// code.
uint16_t ixgbe_get_pcie_msix_count_generic(ixgbe_hw *hw);
void ixgbe_init_mac_sizes(ixgbe_hw *hw, uint32_t rx_pb_size);
int32_t ixgbe_get_device_caps_generic(ixgbe_hw *hw, uint16_t *device_caps);
bool ixgbe_mng_present(ixgbe_hw *hw);
bool ixgbe_mng_enabled(ixgbe_hw *hw);

// ---- The per-MAC starts and the second-generation start -------------------------------
int32_t ixgbe_start_hw_gen2(ixgbe_hw *hw);
// All the starts here have the same parameters as the start_hw slot, so exchanging one for another
// in a table compiles without complaint.
int32_t ixgbe_start_hw_82599(ixgbe_hw *hw);
int32_t ixgbe_start_hw_rev_0_82599(ixgbe_hw *hw);
int32_t ixgbe_start_hw_X540(ixgbe_hw *hw);

// ---- PCIe master disable and pending transactions -------------------------------------
int32_t ixgbe_disable_pcie_master(ixgbe_hw *hw);
// The result is unsigned and not one of the int32_t status values, so do not compare it with
// IXGBE_SUCCESS.
uint32_t ixgbe_pcie_timeout_poll(ixgbe_hw *hw);
void ixgbe_clear_tx_pending(ixgbe_hw *hw);
// After a link or device reset was set in CTRL: polls (10 times, 1 us apart)
// until the MAC clears both reset bits; false: it did not.
bool ixgbe_ctrl_reset_done(ixgbe_hw *hw);
// Sets `reset` in CTRL with the port's PHY semaphore held, so that the
// firmware does not talk to the PHY meanwhile; `name` is the reset the
// message names. IXGBE_ERR_SWFW_SYNC: the semaphore was not granted.
int32_t ixgbe_ctrl_reset_under_phy_semaphore(ixgbe_hw *hw, uint32_t reset, const char *name);

// ---- LEDs and link control ------------------------------------------------------------
int32_t ixgbe_read_link_control_generic(ixgbe_hw *hw, bool *locked, uint32_t *reg_val);
// `locked` takes the flag that ixgbe_read_link_control_generic stored through its pointer. The two
// form a pair: read, change the value, then write it with the same flag.
int32_t ixgbe_write_link_control_generic(ixgbe_hw *hw, uint32_t reg_val, bool locked);
int32_t ixgbe_led_on_generic(ixgbe_hw *hw, uint32_t index);
int32_t ixgbe_led_off_generic(ixgbe_hw *hw, uint32_t index);
int32_t ixgbe_blink_led_start_generic(ixgbe_hw *hw, uint32_t index);
int32_t ixgbe_blink_led_stop_generic(ixgbe_hw *hw, uint32_t index);
int32_t ixgbe_init_led_link_active_generic(ixgbe_hw *hw);

// ---- Receive path, relaxed ordering, packet buffers -----------------------------------
// Turns the local switch's loopback off while receive is off; set_lben says
// whether it was on, and ixgbe_enable_rx_generic turns it back on.
void ixgbe_hold_vt_loopback(ixgbe_hw *hw);
void ixgbe_disable_rx_generic(ixgbe_hw *hw);
// Must follow the disable on the same hw, because the note about the loopback lives in hw and not
// in a return value.
void ixgbe_enable_rx_generic(ixgbe_hw *hw);
int32_t ixgbe_enable_rx_dma_generic(ixgbe_hw *hw, uint32_t regval);
int32_t ixgbe_disable_sec_rx_path_generic(ixgbe_hw *hw);
int32_t ixgbe_enable_sec_rx_path_generic(ixgbe_hw *hw);
void ixgbe_enable_relaxed_ordering_gen2(ixgbe_hw *hw);
void ixgbe_disable_relaxed_ordering(ixgbe_hw *hw);
void ixgbe_setup_rx_packet_buffers_generic(ixgbe_hw *hw, int32_t num_pb, uint32_t headroom, int32_t strategy);

// ---- Part number, SAN MAC address, FCoE words, MAC checks -----------------------------
int32_t ixgbe_read_pba_string_generic(ixgbe_hw *hw, uint8_t *pba_num, uint32_t pba_num_size);
// Gives the part number as one 32-bit value, where the string form above needs a buffer and its
// size.
int32_t ixgbe_read_pba_num_generic(ixgbe_hw *hw, uint32_t *pba_num);
int32_t ixgbe_read_pba_string(ixgbe_hw *hw, uint8_t *pba_num, uint32_t pba_num_size);
int32_t ixgbe_read_pba_num(ixgbe_hw *hw, uint32_t *pba_num);
// Yields the place of the address and not the address itself.
int32_t ixgbe_get_san_mac_addr_offset(ixgbe_hw *hw, uint16_t *san_mac_offset);
int32_t ixgbe_get_san_mac_addr_generic(ixgbe_hw *hw, uint8_t *san_mac_addr);
int32_t ixgbe_set_san_mac_addr_generic(ixgbe_hw *hw, uint8_t *san_mac_addr);
int32_t ixgbe_get_wwn_prefix_generic(ixgbe_hw *hw, uint16_t *wwnn_prefix, uint16_t *wwpn_prefix);
int32_t ixgbe_get_fcoe_boot_status_generic(ixgbe_hw *hw, uint16_t *bs);
// Works on the bytes alone, without hw, so an address can be checked before any of it is written
// to a device.
int32_t ixgbe_validate_mac_addr(uint8_t *mac_addr);

// ---- The 82599 board's sensors and the driver version told to the firmware ------------
int32_t ixgbe_get_thermal_sensor_data_generic(ixgbe_hw *hw);
int32_t ixgbe_init_thermal_sensor_thresh_generic(ixgbe_hw *hw);
// Each version part is eight bits wide; a build number of 300 would arrive as 44. The string comes
// with its length in len.
int32_t ixgbe_set_fw_drv_ver_generic(ixgbe_hw *hw, uint8_t maj, uint8_t min, uint8_t build, uint8_t sub, uint16_t len,
                                     const char *driver_ver);
// Has the same parameters as the generic form, so a caller going through a table need not know
// which of the two it reaches.
int32_t ixgbe_set_fw_drv_ver_x550(ixgbe_hw *hw, uint8_t maj, uint8_t min, uint8_t build, uint8_t sub, uint16_t len,
                                  const char *driver_ver);

// ---- Generic EEPROM access and checksum -----------------------------------------------
int32_t ixgbe_init_eeprom_params_generic(ixgbe_hw *hw);
int32_t ixgbe_read_eerd_generic(ixgbe_hw *hw, uint16_t offset, uint16_t *data);
// The buffer forms take offset, then the number of words; both are uint16_t, so a swap is not
// caught at compile time.
int32_t ixgbe_read_eerd_buffer_generic(ixgbe_hw *hw, uint16_t offset, uint16_t words, uint16_t *data);
int32_t ixgbe_write_eewr_generic(ixgbe_hw *hw, uint16_t offset, uint16_t data);
int32_t ixgbe_write_eewr_buffer_generic(ixgbe_hw *hw, uint16_t offset, uint16_t words, uint16_t *data);
// ee_reg tells the poll which of the two registers to watch, so reads and writes share one
// function.
int32_t ixgbe_poll_eerd_eewr_done(ixgbe_hw *hw, uint32_t ee_reg);
int32_t ixgbe_read_eeprom_bit_bang_generic(ixgbe_hw *hw, uint16_t offset, uint16_t *data);
int32_t ixgbe_read_eeprom_buffer_bit_bang_generic(ixgbe_hw *hw, uint16_t offset, uint16_t words, uint16_t *data);
int32_t ixgbe_write_eeprom_generic(ixgbe_hw *hw, uint16_t offset, uint16_t data);
int32_t ixgbe_write_eeprom_buffer_bit_bang_generic(ixgbe_hw *hw, uint16_t offset, uint16_t words, uint16_t *data);
int32_t ixgbe_detect_eeprom_page_size_generic(ixgbe_hw *hw, uint16_t offset);
// There is no output parameter for the sum, so it can come back only in the return value; test for
// an error before narrowing that to 16 bits.
int32_t ixgbe_calc_eeprom_checksum_generic(ixgbe_hw *hw);
int32_t ixgbe_validate_eeprom_checksum_generic(ixgbe_hw *hw, uint16_t *checksum_val);
int32_t ixgbe_update_eeprom_checksum_generic(ixgbe_hw *hw);

// ---- The NVM's protected blocks -------------------------------------------------------
// A block's length, reading the blocks from an image or the device, writing
// them into one under their masks, and the per-MAC tables. A table entry's
// unit is also its class.
int32_t ixgbe_get_protected_block_size_generic(ixgbe_hw *hw, ixgbe_nvm_protected_block *block, uint16_t *image,
                                               uint32_t image_size);
int32_t ixgbe_read_protected_blocks_generic(ixgbe_hw *hw, ixgbe_nvm_protected_block *blocks, uint32_t count,
                                            uint16_t *image, uint32_t image_size);
int32_t ixgbe_write_protected_blocks_generic(ixgbe_hw *hw, ixgbe_nvm_protected_block *blocks, uint32_t count,
                                             uint16_t *image, uint32_t image_size);
bool ixgbe_validate_protected_block(ixgbe_hw *hw, ixgbe_nvm_protected_block *block, uint16_t *image,
                                    uint32_t image_size);
// The table is const and stays unchanged; entries is its length. Results go to the caller's blocks
// array, with count as a pointer so that the number can be reported back.
int32_t ixgbe_get_protected_blocks_from_table(ixgbe_hw *hw, const ixgbe_nvm_protected_block *table, uint32_t entries,
                                              ixgbe_nvm_protected_block *blocks, uint32_t *count, uint32_t mask,
                                              uint16_t *image, uint32_t image_size);
// Same parameters as the ixgbe_get_protected_blocks wrapper. Compared with the function above, the
// table and its length are missing, since each MAC's function supplies its own.
int32_t ixgbe_get_protected_blocks_82599(ixgbe_hw *hw, ixgbe_nvm_protected_block *blocks, uint32_t *count,
                                         uint32_t mask, uint16_t *image, uint32_t image_size);
int32_t ixgbe_get_protected_blocks_X540(ixgbe_hw *hw, ixgbe_nvm_protected_block *blocks, uint32_t *count, uint32_t mask,
                                        uint16_t *image, uint32_t image_size);
int32_t ixgbe_get_protected_blocks_X550(ixgbe_hw *hw, ixgbe_nvm_protected_block *blocks, uint32_t *count, uint32_t mask,
                                        uint16_t *image, uint32_t image_size);
// ---- Semaphores and the host interface ------------------------------------------------
int32_t ixgbe_get_eeprom_semaphore(ixgbe_hw *hw);
void ixgbe_release_eeprom_semaphore(ixgbe_hw *hw);
int32_t ixgbe_acquire_swfw_sync(ixgbe_hw *hw, uint32_t mask);
// Pass the mask that was acquired; the function returns nothing, so a wrong mask is not reported.
void ixgbe_release_swfw_sync(ixgbe_hw *hw, uint32_t mask);
uint8_t ixgbe_calculate_checksum(const uint8_t *buffer, uint32_t length);
int32_t ixgbe_hic_unlocked(ixgbe_hw *hw, uint32_t *buffer, uint32_t length, uint32_t timeout);
// The buffer is not const and return_data says whether an answer is wanted, so do not expect the
// command to be still intact in it afterwards.
int32_t ixgbe_host_interface_command(ixgbe_hw *hw, uint32_t *buffer, uint32_t length, uint32_t timeout,
                                     bool return_data);
int32_t ixgbe_get_hi_status(ixgbe_hw *hw, uint8_t *status);

// ---- The NVM version words ------------------------------------------------------------
void ixgbe_get_nvm_version(ixgbe_hw *hw, ixgbe_nvm_version *nvm_ver);
void ixgbe_get_etrack_id(ixgbe_hw *hw, ixgbe_nvm_version *nvm_ver);
void ixgbe_get_option_version(ixgbe_hw *hw, ixgbe_nvm_version *nvm_ver);

// ---- PHY discovery, MDIO, I2C and module identification -------------------------------
int32_t ixgbe_init_phy_ops_generic(ixgbe_hw *hw);
int32_t ixgbe_identify_phy_generic(ixgbe_hw *hw);
int32_t ixgbe_read_phy_reg_mdi(ixgbe_hw *hw, uint32_t reg_addr, uint32_t device_type, uint16_t *phy_data);
int32_t ixgbe_write_phy_reg_mdi(ixgbe_hw *hw, uint32_t reg_addr, uint32_t device_type, uint16_t phy_data);
int32_t ixgbe_read_phy_reg_generic(ixgbe_hw *hw, uint32_t reg_addr, uint32_t device_type, uint16_t *phy_data);
int32_t ixgbe_write_phy_reg_generic(ixgbe_hw *hw, uint32_t reg_addr, uint32_t device_type, uint16_t phy_data);
int32_t ixgbe_get_copper_link_capabilities_generic(ixgbe_hw *hw, uint32_t *speed, bool *autoneg);
int32_t ixgbe_identify_module_generic(ixgbe_hw *hw);
int32_t ixgbe_identify_sfp_module_generic(ixgbe_hw *hw);
int32_t ixgbe_identify_qsfp_module_generic(ixgbe_hw *hw);
bool ixgbe_check_reset_blocked(ixgbe_hw *hw);
int32_t ixgbe_read_phy_reg_mdi_22(ixgbe_hw *hw, uint32_t reg_addr, uint32_t device_type, uint16_t *phy_data);
int32_t ixgbe_write_phy_reg_mdi_22(ixgbe_hw *hw, uint32_t reg_addr, uint32_t device_type, uint16_t phy_data);
int32_t ixgbe_phy_reg_not_supported(ixgbe_hw *hw, uint32_t reg_addr, uint32_t device_type, uint16_t *phy_data);
// A separate function from the read form because the last parameter is a value here and a pointer
// there, so one function could not fill both slots.
int32_t ixgbe_phy_reg_not_supported_write(ixgbe_hw *hw, uint32_t reg_addr, uint32_t device_type, uint16_t phy_data);
int32_t ixgbe_setup_phy_link_speed_generic(ixgbe_hw *hw, uint32_t speed, bool autoneg_wait_to_complete);
int32_t ixgbe_read_i2c_byte_generic(ixgbe_hw *hw, uint8_t byte_offset, uint8_t dev_addr, uint8_t *data);
int32_t ixgbe_read_i2c_byte_generic_unlocked(ixgbe_hw *hw, uint8_t byte_offset, uint8_t dev_addr, uint8_t *data);
// Again the offset stands before the device address, matching the order in which the wrapper hands
// them on.
int32_t ixgbe_write_i2c_byte_generic(ixgbe_hw *hw, uint8_t byte_offset, uint8_t dev_addr, uint8_t data);
int32_t ixgbe_write_i2c_byte_generic_unlocked(ixgbe_hw *hw, uint8_t byte_offset, uint8_t dev_addr, uint8_t data);
int32_t ixgbe_read_i2c_eeprom_generic(ixgbe_hw *hw, uint8_t byte_offset, uint8_t *eeprom_data);
int32_t ixgbe_write_i2c_eeprom_generic(ixgbe_hw *hw, uint8_t byte_offset, uint8_t eeprom_data);
int32_t ixgbe_read_i2c_sff8472_generic(ixgbe_hw *hw, uint8_t byte_offset, uint8_t *sff8472_data);
void ixgbe_i2c_bus_clear(ixgbe_hw *hw);
int32_t ixgbe_read_i2c_combined_generic(ixgbe_hw *hw, uint8_t addr, uint16_t reg, uint16_t *val);
int32_t ixgbe_read_i2c_combined_generic_unlocked(ixgbe_hw *hw, uint8_t addr, uint16_t reg, uint16_t *val);
// Address first, then register, as the link table's write operation is called.
int32_t ixgbe_write_i2c_combined_generic(ixgbe_hw *hw, uint8_t addr, uint16_t reg, uint16_t val);
int32_t ixgbe_write_i2c_combined_generic_unlocked(ixgbe_hw *hw, uint8_t addr, uint16_t reg, uint16_t val);

// ---- The 82599: operations, EEPROM reads, receive DMA ---------------------------------
int32_t ixgbe_init_ops_82599(ixgbe_hw *hw);
int32_t ixgbe_read_eeprom_82599(ixgbe_hw *hw, uint16_t offset, uint16_t *data);
int32_t ixgbe_read_eeprom_buffer_82599(ixgbe_hw *hw, uint16_t offset, uint16_t words, uint16_t *data);
int32_t ixgbe_enable_rx_dma_82599(ixgbe_hw *hw, uint32_t regval);

// ---- The 82599's link: AUTOC, pipeline reset, link set-ups, laser, rate select --------
bool ixgbe_verify_lesm_fw_enabled_82599(ixgbe_hw *hw);
int32_t ixgbe_reset_pipeline_82599(ixgbe_hw *hw);
int32_t ixgbe_prot_autoc_read_82599(ixgbe_hw *hw, bool *locked, uint32_t *reg_val);
// Takes the flag that ixgbe_prot_autoc_read_82599 returned through its pointer, so a change of the
// register is a read and a write that share one `locked` variable.
int32_t ixgbe_prot_autoc_write_82599(ixgbe_hw *hw, uint32_t autoc, bool locked);
int32_t ixgbe_setup_mac_link_82599(ixgbe_hw *hw, uint32_t speed, bool autoneg_wait_to_complete);
int32_t ixgbe_start_mac_link_82599(ixgbe_hw *hw, bool autoneg_wait_to_complete);
void ixgbe_disable_tx_laser_multispeed_fiber(ixgbe_hw *hw);
void ixgbe_enable_tx_laser_multispeed_fiber(ixgbe_hw *hw);
void ixgbe_flap_tx_laser_multispeed_fiber(ixgbe_hw *hw);
// Has the same shape as ixgbe_set_soft_rate_select_speed, and either can serve the
// set_rate_select_speed slot.
void ixgbe_set_hard_rate_select_speed(ixgbe_hw *hw, uint32_t speed);
int32_t ixgbe_setup_mac_link_smartspeed(ixgbe_hw *hw, uint32_t speed, bool autoneg_wait_to_complete);
int32_t ixgbe_setup_copper_link_82599(ixgbe_hw *hw, uint32_t speed, bool autoneg_wait_to_complete);
void ixgbe_init_mac_link_ops_82599(ixgbe_hw *hw);

// ---- The 82599's reset and SFP module set-up ------------------------------------------
int32_t ixgbe_reset_hw_82599(ixgbe_hw *hw);
int32_t ixgbe_setup_sfp_modules_82599(ixgbe_hw *hw);

// ---- Multispeed fibre and the module's soft rate select -------------------------------
int32_t ixgbe_setup_mac_link_multispeed_fiber(ixgbe_hw *hw, uint32_t speed, bool autoneg_wait_to_complete);
void ixgbe_set_soft_rate_select_speed(ixgbe_hw *hw, uint32_t speed);

// ---- Copper PHY link set-up, reset, power and temperature -----------------------------
int32_t ixgbe_setup_phy_link_generic(ixgbe_hw *hw);
int32_t ixgbe_setup_phy_link_tnx(ixgbe_hw *hw);
// Lacks the wait flag that ixgbe_check_link passes on, so it cannot go into the check_link slot as
// it stands.
int32_t ixgbe_check_phy_link_tnx(ixgbe_hw *hw, uint32_t *speed, bool *link_up);
int32_t ixgbe_get_phy_firmware_version_tnx(ixgbe_hw *hw, uint16_t *firmware_version);
int32_t ixgbe_get_phy_firmware_version_generic(ixgbe_hw *hw, uint16_t *firmware_version);
int32_t ixgbe_reset_phy_generic(ixgbe_hw *hw);
int32_t ixgbe_set_copper_phy_power(ixgbe_hw *hw, bool on);
int32_t ixgbe_tn_check_overtemp(ixgbe_hw *hw);

// ---- Module physical layer and the NVM's module init sequences ------------------------
uint64_t ixgbe_get_supported_phy_sfp_layer_generic(ixgbe_hw *hw);
// Two offsets come back, one for the list and one for the data; use neither unless the status is
// success.
int32_t ixgbe_get_sfp_init_sequence_offsets(ixgbe_hw *hw, uint16_t *list_offset, uint16_t *data_offset);

// ---- The X540: operations, EEPROM parameters and checksum, SW/FW semaphore, flash update ----
int32_t ixgbe_init_ops_X540(ixgbe_hw *hw);
int32_t ixgbe_init_eeprom_params_X540(ixgbe_hw *hw);
int32_t ixgbe_acquire_swfw_sync_X540(ixgbe_hw *hw, uint32_t mask);
// Belongs with the X540 acquire. A table should take both from the same family, so that the
// release undoes what the acquire did.
void ixgbe_release_swfw_sync_X540(ixgbe_hw *hw, uint32_t mask);
int32_t ixgbe_calc_eeprom_checksum_X540(ixgbe_hw *hw);
int32_t ixgbe_update_flash_X540(ixgbe_hw *hw);
void ixgbe_init_swfw_sync_X540(ixgbe_hw *hw);

// ---- The X540's reset, physical layers, link, blink, sensor ---------------------------
// What every reset reads back: the permanent and SAN addresses, the
// receive-address count and the FCoE name prefixes.
void ixgbe_read_reset_addresses(ixgbe_hw *hw);
// The abilities a copper PHY reports (10GBASE-T, 1000BASE-T, 100BASE-TX).
uint64_t ixgbe_get_copper_phy_layers(ixgbe_hw *hw);
int32_t ixgbe_reset_hw_X540(ixgbe_hw *hw);
uint64_t ixgbe_get_supported_physical_layer_X540(ixgbe_hw *hw);
int32_t ixgbe_setup_mac_link_X540(ixgbe_hw *hw, uint32_t speed, bool autoneg_wait_to_complete);
int32_t ixgbe_blink_led_start_X540(ixgbe_hw *hw, uint32_t index);
int32_t ixgbe_blink_led_stop_X540(ixgbe_hw *hw, uint32_t index);
int32_t ixgbe_get_thermal_sensor_data_X540(ixgbe_hw *hw);
int32_t ixgbe_init_thermal_sensor_thresh_X540(ixgbe_hw *hw);

// ---- The X550 family: operations, EEPROM through the host interface, checksum, flash update ----
int32_t ixgbe_init_ops_X550(ixgbe_hw *hw);
int32_t ixgbe_init_ops_X550EM(ixgbe_hw *hw);
int32_t ixgbe_init_ops_X550EM_x(ixgbe_hw *hw);
int32_t ixgbe_init_ops_X550EM_a(ixgbe_hw *hw);
int32_t ixgbe_read_ee_hostif_X550(ixgbe_hw *hw, uint16_t offset, uint16_t *data);
// Same parameters as the generic buffer read, offset before word count, so callers of
// ixgbe_read_eeprom_buffer see no difference.
int32_t ixgbe_read_ee_hostif_buffer_X550(ixgbe_hw *hw, uint16_t offset, uint16_t words, uint16_t *data);
int32_t ixgbe_write_ee_hostif_X550(ixgbe_hw *hw, uint16_t offset, uint16_t data);
int32_t ixgbe_write_ee_hostif_buffer_X550(ixgbe_hw *hw, uint16_t offset, uint16_t words, uint16_t *data);
int32_t ixgbe_calc_checksum_X550(ixgbe_hw *hw, uint16_t *buffer, uint32_t buffer_size);
int32_t ixgbe_update_eeprom_checksum_X550(ixgbe_hw *hw);
int32_t ixgbe_update_flash_X550(ixgbe_hw *hw);

// ---- X550EM port kinds at open --------------------------------------------------------
uint32_t ixgbe_get_media_type_X550em(ixgbe_hw *hw);
int32_t ixgbe_read_mng_if_sel_x550em(ixgbe_hw *hw);
void ixgbe_setup_mux_ctl(ixgbe_hw *hw);
// Besides the status it reports through `linear`, which must point to a bool.
int32_t ixgbe_supported_sfp_modules_X550em(ixgbe_hw *hw, bool *linear);
int32_t ixgbe_identify_sfp_module_X550em(ixgbe_hw *hw);
int32_t ixgbe_identify_phy_x550em(ixgbe_hw *hw);
int32_t ixgbe_init_phy_ops_X550em(ixgbe_hw *hw);
int32_t ixgbe_get_link_capabilities_X550em(ixgbe_hw *hw, uint32_t *speed, bool *autoneg);
int32_t ixgbe_get_bus_info_X550em(ixgbe_hw *hw);
uint64_t ixgbe_get_supported_physical_layer_X550em(ixgbe_hw *hw);

int32_t ixgbe_init_mac_link_ops_X550em(ixgbe_hw *hw);

// ---- The firmware-managed PHY ---------------------------------------------------------
int32_t ixgbe_fw_phy_activity(ixgbe_hw *hw, uint16_t activity, uint32_t (*data)[4]);
int32_t ixgbe_identify_phy_fw(ixgbe_hw *hw);
int32_t ixgbe_setup_fw_link(ixgbe_hw *hw);
int32_t ixgbe_setup_fc_sgmii_x550em_a(ixgbe_hw *hw);
// One function for both directions: enable false switches the feature off.
int32_t ixgbe_setup_eee_fw(ixgbe_hw *hw, bool enable);
int32_t ixgbe_reset_phy_fw(ixgbe_hw *hw);
int32_t ixgbe_shutdown_fw_phy(ixgbe_hw *hw);
int32_t ixgbe_check_overtemp_fw(ixgbe_hw *hw);

// ---- The IOSF sideband ----------------------------------------------------------------
int32_t ixgbe_iosf_wait(ixgbe_hw *hw, uint32_t *ctrl);
int32_t ixgbe_read_iosf_sb_reg_x550(ixgbe_hw *hw, uint32_t reg_addr, uint32_t device_type, uint32_t *data);
int32_t ixgbe_write_iosf_sb_reg_x550(ixgbe_hw *hw, uint32_t reg_addr, uint32_t device_type, uint32_t data);
// Has the same signature as the x550 form, so a mix-up of the two in a table shows only on the
// hardware.
int32_t ixgbe_read_iosf_sb_reg_x550a(ixgbe_hw *hw, uint32_t reg_addr, uint32_t device_type, uint32_t *data);
int32_t ixgbe_write_iosf_sb_reg_x550a(ixgbe_hw *hw, uint32_t reg_addr, uint32_t device_type, uint32_t data);
// The port's own copy of an internal-PHY register (device type 0), through
// the MAC's sideband operation; a missing operation answers 0x7FFFFFFF.
int32_t ReadPortSideband(ixgbe_hw *hw, uint32_t reg, uint32_t *value);
int32_t WritePortSideband(ixgbe_hw *hw, uint32_t reg, uint32_t value);
// value := (value & keep) | set, read and written back.
int32_t UpdatePortSideband(ixgbe_hw *hw, uint32_t reg, uint32_t keep, uint32_t set);
// Big-endian fields of the firmware commands.
void PutBe32(uint8_t *p, uint32_t value);
// The first byte is the most significant, whatever the host's byte order: the bytes 12 34 56 78
// (hex) give 0x12345678. Four bytes must be readable at p, and no alignment is asked of it by the
// type.
uint32_t GetBe32(const uint8_t *p);
// A firmware command about this port: `length` bytes zeroed, the header
// (command, data length, the default checksum) and the LAN port in byte 4.
void FillPortCommand(ixgbe_hw *hw, uint8_t *bytes, uint32_t length, uint8_t command, uint8_t data_length);

// ---- The X550EM internal-PHY and SGMII link set-ups -----------------------------------
int32_t ixgbe_restart_an_internal_phy_x550em(ixgbe_hw *hw);
int32_t ixgbe_setup_kr_speed_x550em(ixgbe_hw *hw, uint32_t speed);
int32_t ixgbe_setup_kr_x550em(ixgbe_hw *hw);
int32_t ixgbe_setup_kx4_x550em(ixgbe_hw *hw);
int32_t ixgbe_setup_ixfi_x550em_x(ixgbe_hw *hw);
int32_t ixgbe_setup_ixfi_x550em(ixgbe_hw *hw, uint32_t speed);
int32_t ixgbe_setup_sfi_x550a(ixgbe_hw *hw, uint32_t speed);
int32_t ixgbe_setup_sgmii(ixgbe_hw *hw, uint32_t speed, bool autoneg_wait);
// Same parameters as ixgbe_setup_sgmii, which lets a set-up function choose between the two for
// one slot.
int32_t ixgbe_setup_sgmii_fw(ixgbe_hw *hw, uint32_t speed, bool autoneg_wait);

// ---- The SFP+ ports' link through the retimer or the PHY ------------------------------
int32_t ixgbe_setup_mac_link_sfp_x550em(ixgbe_hw *hw, uint32_t speed, bool autoneg_wait_to_complete);
int32_t ixgbe_setup_mac_link_sfp_x550a(ixgbe_hw *hw, uint32_t speed, bool autoneg_wait_to_complete);
int32_t ixgbe_setup_sfp_modules_X550em(ixgbe_hw *hw);

// ---- The external 10GBASE-T PHY's link, alarms and low power --------------------------
int32_t ixgbe_ext_phy_t_x550em_get_link(ixgbe_hw *hw, bool *link_up);
// Has the full parameter list of the check_link slot, in contrast to
// ixgbe_ext_phy_t_x550em_get_link, which reports only the link state.
int32_t ixgbe_check_link_t_X550em(ixgbe_hw *hw, uint32_t *speed, bool *link_up, bool link_up_wait_to_complete);
int32_t ixgbe_setup_mac_link_t_X550em(ixgbe_hw *hw, uint32_t speed, bool autoneg_wait_to_complete);
int32_t ixgbe_setup_internal_phy_t_x550em(ixgbe_hw *hw);
int32_t ixgbe_get_lasi_ext_t_x550em(ixgbe_hw *hw, bool *lsc);
int32_t ixgbe_enable_lasi_ext_t_x550em(ixgbe_hw *hw);
int32_t ixgbe_handle_lasi_ext_t_x550em(ixgbe_hw *hw);
int32_t ixgbe_init_ext_t_x550em(ixgbe_hw *hw);
int32_t ixgbe_get_lcd_t_x550em(ixgbe_hw *hw, uint32_t *lcd_speed);
int32_t ixgbe_enter_lplu_t_x550em(ixgbe_hw *hw);
int32_t ixgbe_reset_phy_t_X550em(ixgbe_hw *hw);
int32_t ixgbe_led_on_t_X550em(ixgbe_hw *hw, uint32_t led_idx);
int32_t ixgbe_led_off_t_X550em(ixgbe_hw *hw, uint32_t led_idx);

// ---- The X550EM reset and MDIO clock --------------------------------------------------
int32_t ixgbe_reset_hw_X550em(ixgbe_hw *hw);
void ixgbe_set_mdio_speed(ixgbe_hw *hw);

// ---- Receive disable through the firmware ---------------------------------------------
void ixgbe_disable_rx_x550(ixgbe_hw *hw);

// ---- Energy-efficient Ethernet switches -----------------------------------------------
int32_t ixgbe_setup_eee_X550(ixgbe_hw *hw, bool enable);
int32_t ixgbe_enable_eee_x550(ixgbe_hw *hw);
int32_t ixgbe_disable_eee_x550(ixgbe_hw *hw);

// ---- Flow control and the MAC link check ----------------------------------------------
int32_t ixgbe_setup_fc_generic(ixgbe_hw *hw);
int32_t ixgbe_fc_enable_generic(ixgbe_hw *hw);
void ixgbe_fc_autoneg(ixgbe_hw *hw);
bool ixgbe_device_supports_autoneg_fc(ixgbe_hw *hw);
// Six uint32_t arguments in a row, so the compiler cannot help with their order: both registers,
// then the symmetric and asymmetric masks of the own side, then those of the partner. Passing
// masks lets one function serve registers with different bit layouts.
int32_t ixgbe_negotiate_fc(ixgbe_hw *hw, uint32_t adv_reg, uint32_t lp_reg, uint32_t adv_sym, uint32_t adv_asm,
                           uint32_t lp_sym, uint32_t lp_asm);
int32_t ixgbe_check_mac_link_generic(ixgbe_hw *hw, uint32_t *speed, bool *link_up, bool link_up_wait_to_complete);
int32_t ixgbe_setup_fc_X550em(ixgbe_hw *hw);
int32_t ixgbe_setup_fc_backplane_x550em_a(ixgbe_hw *hw);
void ixgbe_fc_autoneg_backplane_x550em_a(ixgbe_hw *hw);
void ixgbe_fc_autoneg_sgmii_x550em_a(ixgbe_hw *hw);
void ixgbe_fc_autoneg_fiber_x550em_a(ixgbe_hw *hw);

// ---- The X550EM semaphore variants and the PHY token ----------------------------------
void ixgbe_set_mux(ixgbe_hw *hw, uint8_t state);
int32_t ixgbe_acquire_swfw_sync_X550em(ixgbe_hw *hw, uint32_t mask);
// Use it with the acquire of the same name; the X550a pair below has equal signatures but is a
// separate pair.
void ixgbe_release_swfw_sync_X550em(ixgbe_hw *hw, uint32_t mask);
int32_t ixgbe_acquire_swfw_sync_X550a(ixgbe_hw *hw, uint32_t mask);
void ixgbe_release_swfw_sync_X550a(ixgbe_hw *hw, uint32_t mask);
int32_t ixgbe_get_phy_token(ixgbe_hw *hw);
// The counterpart of ixgbe_get_phy_token; a token that was obtained has to be given back on the
// error paths too.
int32_t ixgbe_put_phy_token(ixgbe_hw *hw);
int32_t ixgbe_read_phy_reg_x550a(ixgbe_hw *hw, uint32_t reg_addr, uint32_t device_type, uint16_t *phy_data);
int32_t ixgbe_write_phy_reg_x550a(ixgbe_hw *hw, uint32_t reg_addr, uint32_t device_type, uint16_t phy_data);

// ---- The CS4227 retimer of the X550EM_x SFP+ board ------------------------------------
void ixgbe_check_cs4227(ixgbe_hw *hw);

// ---- The PF mailbox -------------------------------------------------------------------
void ixgbe_init_mbx_params_pf(ixgbe_hw *hw);
// Acts on one virtual function, named by its number, so clearing several takes one call for each.
int32_t ixgbe_clear_mbx_pf(ixgbe_hw *hw, uint16_t vf_number);
