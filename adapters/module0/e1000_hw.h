// The 1-gigabit hardware structure (e1000_hw), its operation tables and the
// shared code's result codes.
#pragma once
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "src/base/naltypes.h"

// Results of the shared code: 0, small negative codes, and a few positive
// answers that callers treat as failures.
constexpr int32_t E1000_SUCCESS = 0;
constexpr int32_t E1000_ERR_NVM = -1;
constexpr int32_t E1000_ERR_PHY = -2;
constexpr int32_t E1000_ERR_CONFIG = -3;
constexpr int32_t E1000_ERR_PARAM = -4;
constexpr int32_t E1000_ERR_MAC_INIT = -5;
constexpr int32_t E1000_ERR_PHY_TYPE = -6;
constexpr int32_t E1000_ERR_RESET = -9;
constexpr int32_t E1000_ERR_MASTER_REQUESTS_PENDING = -10;
constexpr int32_t E1000_ERR_HOST_INTERFACE_COMMAND = -11;
constexpr int32_t E1000_ERR_SWFW_SYNC = -13;
constexpr int32_t E1000_ERR_INVALID_ARGUMENT = -16;
constexpr int32_t E1000_ERR_NO_SPACE = -17;
constexpr int32_t E1000_ERR_NVM_PBA_SECTION = -18;
constexpr int32_t E1000_ERR_INVM_VALUE_NOT_FOUND = -20;
constexpr int32_t E1000_BLK_PHY_RESET = 12;
constexpr int32_t E1000_ERR_SWFW_SYNC_I210 = 13;  // the I210 NVM routines answer +13 when the NVM is held
constexpr int32_t E1000_NOT_IMPLEMENTED = 14;
constexpr int32_t E1000_ERR_NO_SPACE_LEGACY = 17;  // the legacy part-number form answers a positive code

// Shared-code MAC types (index of the device-ID table).
enum e1000_mac_type : int32_t {
  e1000_undefined = 0,
  // Families with several types number them in order after the family name.
  e1000_82542 = 1,
  e1000_82543 = 2,
  e1000_82543_2 = 3,
  e1000_82540 = 4,
  e1000_82540_2 = 5,
  e1000_82540_3 = 6,
  e1000_82540_4 = 7,
  e1000_82540_5 = 8,
  e1000_82541 = 9,
  e1000_82541_2 = 10,
  e1000_82541_3 = 11,
  e1000_82541_4 = 12,
  e1000_82571 = 13,
  e1000_82571_2 = 14,
  e1000_82571_3 = 15,
  e1000_82574 = 16,
  e1000_82583 = 17,
  e1000_80003es2lan = 18,
  e1000_ich_pch_1 = 19,
  e1000_ich_pch_2 = 20,
  e1000_ich_pch_3 = 21,
  e1000_ich_pch_4 = 22,
  e1000_ich_pch_5 = 23,
  e1000_ich_pch_6 = 24,
  e1000_ich_pch_7 = 25,
  e1000_ich_pch_8 = 26,
  e1000_ich_pch_9 = 27,
  e1000_ich_pch_10 = 28,
  e1000_82575 = 29,
  e1000_82576 = 30,
  e1000_82580 = 31,
  e1000_i350 = 32,
  e1000_i354 = 33,
  e1000_i210 = 34,
  e1000_i211 = 35,
  e1000_i225 = 36,
  e1000_vfadapt = 37,
  e1000_vfadapt_i350 = 38,
  e1000_num_macs = 39,
};

enum e1000_nvm_type : uint32_t {
  e1000_nvm_unknown = 0,
  e1000_nvm_none = 1,
  e1000_nvm_eeprom_spi = 2,
  e1000_nvm_eeprom_microwire = 3,
  e1000_nvm_flash_hw = 4,
  e1000_nvm_invm = 5,
  e1000_nvm_flash_sw = 6,
};

enum e1000_nvm_override : uint32_t {
  e1000_nvm_override_none = 0,
  e1000_nvm_override_spi_small = 1,
  e1000_nvm_override_spi_large = 2,
};

enum e1000_media_type : uint32_t {
  e1000_media_type_unknown = 0,
  e1000_media_type_copper = 1,
  e1000_media_type_fiber = 2,
  e1000_media_type_internal_serdes = 3,
};

enum e1000_bus_type : uint32_t {
  e1000_bus_type_unknown = 0,
  e1000_bus_type_pci = 1,
  e1000_bus_type_pcix = 2,
  e1000_bus_type_pci_express = 3,
};

// Flow control: requested and current mode (0xFF: take the NVM's default).
enum e1000_fc_mode : uint32_t {
  e1000_fc_none = 0,
  e1000_fc_rx_pause = 1,
  e1000_fc_tx_pause = 2,
  e1000_fc_full = 3,
  e1000_fc_default = 0xFF,
};

enum e1000_ms_type : uint32_t {
  e1000_ms_hw_default = 0,
  e1000_ms_force_master = 1,
  e1000_ms_force_slave = 2,
  e1000_ms_auto = 3,
};

enum e1000_smart_speed : uint32_t {
  e1000_smart_speed_default = 0,
  e1000_smart_speed_on = 1,
  e1000_smart_speed_off = 2
};

// PHY status results; 255 where the PHY could not tell.
enum e1000_rev_polarity : uint32_t { e1000_rev_polarity_normal = 0, e1000_rev_polarity_reversed = 1 };
enum e1000_1000t_rx_status : uint32_t {
  e1000_1000t_rx_status_not_ok = 0,
  e1000_1000t_rx_status_ok = 1,
  e1000_1000t_rx_status_undefined = 0xFF,
};

// PHY types (from the identifier).
constexpr uint32_t e1000_phy_unknown = 0;
constexpr uint32_t e1000_phy_m88 = 2;
constexpr uint32_t e1000_phy_igp = 3;
constexpr uint32_t e1000_phy_igp_2 = 4;
constexpr uint32_t e1000_phy_gg82563 = 5;
constexpr uint32_t e1000_phy_igp_3 = 6;
constexpr uint32_t e1000_phy_ife = 7;
constexpr uint32_t e1000_phy_bm = 8;
constexpr uint32_t e1000_phy_82578 = 9;
constexpr uint32_t e1000_phy_82577 = 10;
constexpr uint32_t e1000_phy_82579 = 11;
constexpr uint32_t e1000_phy_i217 = 12;
constexpr uint32_t e1000_phy_82580 = 13;
constexpr uint32_t e1000_phy_i210 = 15;
constexpr uint32_t e1000_phy_i225 = 16;

struct e1000_hw;

struct e1000_mac_ops {
  int32_t (*init_params)(e1000_hw *);
  int32_t (*id_led_init)(e1000_hw *);
  int32_t (*blink_led)(e1000_hw *);
  bool (*check_mng_mode)(e1000_hw *);
  int32_t (*check_for_link)(e1000_hw *);
  int32_t (*cleanup_led)(e1000_hw *);
  void (*clear_hw_cntrs)(e1000_hw *);
  void (*clear_vfta)(e1000_hw *);
  int32_t (*get_bus_info)(e1000_hw *);
  void (*set_lan_id)(e1000_hw *);
  int32_t (*get_link_up_info)(e1000_hw *, uint16_t *, uint16_t *);
  int32_t (*led_on)(e1000_hw *);
  int32_t (*led_off)(e1000_hw *);
  void (*update_mc_addr_list)(e1000_hw *, uint8_t *, uint32_t);
  int32_t (*reset_hw)(e1000_hw *);
  int32_t (*init_hw)(e1000_hw *);
  void (*shutdown_serdes)(e1000_hw *);
  void (*power_up_serdes)(e1000_hw *);
  int32_t (*setup_link)(e1000_hw *);
  int32_t (*setup_physical_interface)(e1000_hw *);
  int32_t (*setup_led)(e1000_hw *);
  void (*write_vfta)(e1000_hw *, uint32_t, uint32_t);
  void (*config_collision_dist)(e1000_hw *);
  int (*rar_set)(e1000_hw *, uint8_t *, uint32_t);
  int32_t (*read_mac_addr)(e1000_hw *);
  int32_t (*validate_mdi_setting)(e1000_hw *);
  void (*get_mac_addr)(e1000_hw *, uint8_t *);
  int32_t (*set_obff_timer)(e1000_hw *, uint32_t);
  int32_t (*get_thermal_sensor_data)(e1000_hw *);
  int32_t (*init_thermal_sensor_thresh)(e1000_hw *);
  int32_t (*acquire_swfw_sync)(e1000_hw *, uint16_t);
  void (*release_swfw_sync)(e1000_hw *, uint16_t);
};

struct e1000_phy_ops {
  int32_t (*init_params)(e1000_hw *);
  int32_t (*acquire)(e1000_hw *);
  int32_t (*cfg_on_link_up)(e1000_hw *);
  int32_t (*check_polarity)(e1000_hw *);
  int32_t (*check_reset_block)(e1000_hw *);
  int32_t (*commit)(e1000_hw *);
  int32_t (*force_speed_duplex)(e1000_hw *);
  int32_t (*get_cfg_done)(e1000_hw *);
  int32_t (*get_cable_length)(e1000_hw *);
  int32_t (*get_info)(e1000_hw *);
  int32_t (*set_page)(e1000_hw *, uint16_t);
  int32_t (*read_reg)(e1000_hw *, uint32_t, uint16_t *);
  int32_t (*read_reg_locked)(e1000_hw *, uint32_t, uint16_t *);
  int32_t (*read_reg_page)(e1000_hw *, uint32_t, uint16_t *);
  void (*release)(e1000_hw *);
  int32_t (*reset)(e1000_hw *);
  int32_t (*set_d0_lplu_state)(e1000_hw *, bool);
  int32_t (*set_d3_lplu_state)(e1000_hw *, bool);
  int32_t (*write_reg)(e1000_hw *, uint32_t, uint16_t);
  int32_t (*write_reg_locked)(e1000_hw *, uint32_t, uint16_t);
  int32_t (*write_reg_page)(e1000_hw *, uint32_t, uint16_t);
  void (*power_up)(e1000_hw *);
  void (*power_down)(e1000_hw *);
  int32_t (*read_i2c_byte)(e1000_hw *, uint8_t, uint8_t, uint8_t *);
  int32_t (*write_i2c_byte)(e1000_hw *, uint8_t, uint8_t, uint8_t);
};

// A protected block of the NVM: where it starts (or the word holding its
// pointer), its kind (one bit), its length in words (0: read from the block)
// and the bits of each word that belong to it; `data` is the caller's buffer
// for its contents.
struct e1000_nvm_protected_block {
  uint32_t word;
  uint32_t kind;
  uint8_t pointer;
  uint32_t offset;
  uint32_t size;
  uint16_t mask;
  uint16_t *data;
};
static_assert(sizeof(e1000_nvm_protected_block) == 32, "the block record is 32 bytes");

struct e1000_nvm_ops {
  int32_t (*init_params)(e1000_hw *);
  int32_t (*acquire)(e1000_hw *);
  int32_t (*read)(e1000_hw *, uint16_t, uint16_t, uint16_t *);
  void (*release)(e1000_hw *);
  void (*reload)(e1000_hw *);
  int32_t (*update)(e1000_hw *);
  int32_t (*valid_led_default)(e1000_hw *, uint16_t *);
  int32_t (*validate)(e1000_hw *);
  int32_t (*write)(e1000_hw *, uint16_t, uint16_t, uint16_t *);
  // The protected blocks that the keep-configuration image write carries
  // from the device (or a current image) into a new image.
  int32_t (*get_protected_block_size)(e1000_hw *, e1000_nvm_protected_block *, uint16_t *, uint32_t);
  int32_t (*get_protected_blocks)(e1000_hw *, e1000_nvm_protected_block *, uint32_t *, uint32_t, uint16_t *, uint32_t);
  int32_t (*read_protected_blocks)(e1000_hw *, e1000_nvm_protected_block *, uint32_t, uint16_t *, uint32_t);
  int32_t (*write_protected_blocks)(e1000_hw *, e1000_nvm_protected_block *, uint32_t, uint16_t *, uint32_t);
};

struct e1000_mbx_ops {
  int32_t (*init_params)(e1000_hw *);
  int32_t (*read)(e1000_hw *, uint32_t *, uint16_t, uint16_t);
  int32_t (*write)(e1000_hw *, uint32_t *, uint16_t, uint16_t);
  int32_t (*read_posted)(e1000_hw *, uint32_t *, uint16_t, uint16_t);
  int32_t (*write_posted)(e1000_hw *, uint32_t *, uint16_t, uint16_t);
  int32_t (*check_for_msg)(e1000_hw *, uint16_t);
  int32_t (*check_for_ack)(e1000_hw *, uint16_t);
  int32_t (*check_for_rst)(e1000_hw *, uint16_t);
};

struct e1000_thermal_diode_data {
  uint8_t location;
  uint8_t temp;
  uint8_t caution_thresh;
  uint8_t max_op_thresh;
};

constexpr uint32_t E1000_MAX_SENSORS = 3;
struct e1000_thermal_sensor_data {
  e1000_thermal_diode_data sensor[E1000_MAX_SENSORS];
};

constexpr uint32_t MAX_MTA_REG = 128;

struct e1000_mac_info {
  e1000_mac_ops ops;
  uint8_t addr[6];
  uint8_t perm_addr[6];
  e1000_mac_type type;
  uint16_t mta_reg_count;
  uint16_t uta_reg_count;
  uint16_t rar_entry_count;
  uint8_t forced_speed_duplex;
  bool asf_firmware_present;
  bool arc_subsystem_valid;
  bool has_fwsm;
  uint8_t tx_pkt_filtering;
  // The manageability firmware's DHCP cookie as last read: signature dword,
  // status byte (byte 4), ..., checksum byte (byte 15).
  uint8_t mng_cookie[16];
  bool autoneg;
  bool get_link_status;
  bool internal_sku;  // the devices built for internal validation
  bool autoneg_failed;
  bool serdes_has_link;
  uint32_t txcw;  // the transmit configuration word last written
  uint32_t mc_filter_type;
  uint32_t ledctl_default;
  uint32_t ledctl_mode1;
  uint32_t ledctl_mode2;
  uint32_t max_frame_size;
  uint32_t mta_shadow[MAX_MTA_REG];
  e1000_thermal_sensor_data thermal_sensor_data;
};

struct e1000_fc_info {
  uint32_t high_water;
  uint32_t low_water;
  uint16_t pause_time;
  bool send_xon;
  e1000_fc_mode current_mode;
  e1000_fc_mode requested_mode;
};

struct e1000_phy_info {
  e1000_phy_ops ops;
  uint32_t type;
  uint32_t addr;
  uint32_t id;
  uint32_t revision;
  e1000_media_type media_type;
  bool reset_disable;
  uint16_t autoneg_advertised;
  uint16_t autoneg_mask;
  bool autoneg;
  bool autoneg_wait_to_complete;
  uint32_t reset_delay_us;
  uint8_t mdix;  // 0 automatic, 1 MDI, 2 MDI-X, 3 automatic for 1000 Mb/s only
  bool disable_polarity_correction;
  e1000_ms_type ms_type;
  e1000_ms_type original_ms_type;
  e1000_smart_speed smart_speed;
  e1000_rev_polarity cable_polarity;
  bool polarity_correction;
  bool is_mdix;
  bool speed_downgraded;
  e1000_1000t_rx_status local_rx;
  e1000_1000t_rx_status remote_rx;
  uint16_t min_cable_length;
  uint16_t max_cable_length;
  uint16_t cable_length;
};

struct e1000_nvm_info {
  e1000_nvm_ops ops;
  e1000_nvm_type type;
  e1000_nvm_override override;
  uint16_t semaphore_delay;  // page-write delay, milliseconds
  uint16_t word_size;
  uint16_t delay_usec;
  uint16_t address_bits;
  uint16_t opcode_bits;
  uint16_t page_size;
};

struct e1000_bus_info {
  e1000_bus_type type;
  uint32_t speed;
  uint32_t width;
  uint16_t func;
};

struct e1000_mbx_info {
  e1000_mbx_ops ops;
};

struct e1000_dev_spec_82575 {
  bool eee_disable;
  bool clear_semaphore_once;
  bool sgmii_active;
  bool module_plugged;
  bool media_changed;
  bool global_device_reset;
  uint32_t mtu;
  uint8_t eth_flags;   // SFP Ethernet compliance byte
  uint8_t media_port;  // the port a media-swapping PHY uses: 1 copper, 2 fibre
};

struct e1000_hw {
  void *back;        // the NAL adapter handle
  uint64_t hw_addr;  // mapped register BAR; 0 = not mapped
  uint64_t flash_address;
  uint32_t io_base;
  e1000_mac_info mac;
  e1000_fc_info fc;
  e1000_phy_info phy;
  e1000_nvm_info nvm;
  e1000_bus_info bus;
  e1000_mbx_info mbx;
  e1000_dev_spec_82575 dev_spec;
  uint16_t device_id;
  uint16_t subsystem_vendor_id;
  uint16_t subsystem_device_id;
  uint16_t vendor_id;
  uint8_t revision_id;
  bool manageability_only;  // the firmware owns the PHY: no PHY semaphore
};
