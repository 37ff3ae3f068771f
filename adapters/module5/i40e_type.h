// The X710 hardware block (i40e_hw) and the records hanging off it. One
// zero-filled i40e_hw is allocated per opened adapter by the NAL module and
// lives on the adapter's family-block pointer until release. The admin-queue
// descriptor is the one the E810 firmware speaks too (src/naladminq.h).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "src/naladminq.h"
#include "src/base/naltypes.h"

// ---------------------------------------------------------------------------
// Result codes of the X710 hardware code; the NAL module turns them into
// NAL_STATUS values at its slot boundary.
typedef int32_t i40e_status;
constexpr i40e_status I40E_SUCCESS = 0;
constexpr i40e_status I40E_ERR_NVM = -1;
constexpr i40e_status I40E_ERR_NVM_CHECKSUM = -2;
constexpr i40e_status I40E_ERR_CONFIG = -4;
constexpr i40e_status I40E_ERR_PARAM = -5;
constexpr i40e_status I40E_NOT_SUPPORTED = -7;
constexpr i40e_status I40E_ERR_DEVICE_NOT_SUPPORTED = -11;
constexpr i40e_status I40E_ERR_RESET_FAILED = -15;
constexpr i40e_status I40E_ERR_NO_MEMORY = -18;
constexpr i40e_status I40E_ERR_INVALID_SIZE = -26;
constexpr i40e_status I40E_ERR_NOT_READY = -32;
constexpr i40e_status I40E_ERR_TIMEOUT = -37;
constexpr i40e_status I40E_ERR_ADMIN_QUEUE_ERROR = -53;
constexpr i40e_status I40E_ERR_ADMIN_QUEUE_TIMEOUT = -54;
constexpr i40e_status I40E_ERR_BUF_TOO_SHORT = -55;
constexpr i40e_status I40E_ERR_ADMIN_QUEUE_FULL = -56;
constexpr i40e_status I40E_ERR_ADMIN_QUEUE_NO_WORK = -57;
constexpr i40e_status I40E_ERR_NVM_BLANK_MODE = -59;
constexpr i40e_status I40E_ERR_NOT_IMPLEMENTED = -60;
constexpr i40e_status I40E_ERR_BUSY = -63;  // also: queue already initialised
constexpr i40e_status I40E_ERR_FIRMWARE_API_VERSION = -65;
constexpr i40e_status I40E_ERR_ADMIN_QUEUE_CRITICAL_ERROR = -66;
constexpr i40e_status I40E_ERR_RESOURCE_RETRY = -67;

// Firmware return codes the code tests by number.
constexpr uint16_t I40E_AQ_RC_EPERM = 1;
constexpr uint16_t I40E_AQ_RC_ENOENT = 3;
constexpr uint16_t I40E_AQ_RC_EAGAIN = 8;
constexpr uint16_t I40E_AQ_RC_EACCES = 10;
constexpr uint16_t I40E_AQ_RC_EBUSY = 12;

// Opcodes of the commands the X710 code sends.
constexpr uint16_t i40e_aqc_opc_get_version = 0x0001;
constexpr uint16_t i40e_aqc_opc_queue_shutdown = 0x0003;
constexpr uint16_t i40e_aqc_opc_set_pf_context = 0x0004;
constexpr uint16_t i40e_aqc_opc_request_resource = 0x0008;
constexpr uint16_t i40e_aqc_opc_release_resource = 0x0009;
constexpr uint16_t i40e_aqc_opc_list_func_capabilities = 0x000A;
constexpr uint16_t i40e_aqc_opc_list_dev_capabilities = 0x000B;
constexpr uint16_t i40e_aqc_opc_mac_address_read = 0x0107;
constexpr uint16_t i40e_aqc_opc_nvm_read = 0x0701;
constexpr uint16_t i40e_aqc_opc_nvm_erase = 0x0702;
constexpr uint16_t i40e_aqc_opc_nvm_update = 0x0703;
constexpr uint16_t i40e_aqc_opc_nvm_config_read = 0x0704;
constexpr uint16_t i40e_aqc_opc_nvm_config_write = 0x0705;
constexpr uint16_t i40e_aqc_opc_nvm_update_in_process = 0x0706;
constexpr uint16_t i40e_aqc_opc_nvm_write_activate = 0x0707;
constexpr uint16_t i40e_aqc_opc_nvm_cmd_0720 = 0x0720;
constexpr uint16_t i40e_aqc_opc_debug_read_reg = 0xFF03;

constexpr uint16_t I40E_NVM_RESOURCE_ID = 1;
constexpr uint16_t I40E_RESOURCE_READ = 1;
constexpr uint16_t I40E_RESOURCE_WRITE = 2;
constexpr uint8_t I40E_NVM_LAST_CMD = 0x01;

// Link information as the firmware's link answer gives it.
struct i40e_link_status {
  uint8_t phy_type;
  uint8_t link_speed;
  uint8_t link_info;
  uint8_t an_info;
  uint8_t ext_info;
  uint8_t loopback;
  uint16_t max_frame_size;
  uint8_t fec_info;
  uint8_t crc_enable;
  uint8_t pacing;
  uint8_t lse_enable;
  uint8_t an_mode;       // 3 both pauses, 2 transmit, 1 receive, 0 none
  uint8_t req_fec_info;  // from the PHY abilities
  uint8_t module_type[3];
};
struct i40e_phy_info {
  i40e_link_status link_info;
  i40e_link_status link_info_old;
  uint32_t media_type;
};
constexpr uint8_t I40E_AQ_LINK_UP = 0x01;
constexpr uint8_t I40E_AQ_MEDIA_AVAILABLE = 0x40;

// Feature flags (i40e_hw.flags).
constexpr uint64_t I40E_HW_FLAG_AQ_SRCTL_ACCESS_ENABLE = 0x01;  // SR reads through the admin queue
constexpr uint64_t I40E_HW_FLAG_802_1AD_CAPABLE = 0x02;
constexpr uint64_t I40E_HW_FLAG_AQ_PHY_ACCESS_CAPABLE = 0x04;
constexpr uint64_t I40E_HW_FLAG_NVM_READ_REQUIRES_LOCK = 0x08;
constexpr uint64_t I40E_HW_FLAG_FW_LLDP_STOPPABLE = 0x10;
constexpr uint64_t I40E_HW_FLAG_FW_LLDP_PERSISTENT = 0x20;
constexpr uint64_t I40E_HW_FLAG_AQ_PHY_ACCESS_EXTENDED = 0x40;
constexpr uint64_t I40E_HW_FLAG_DROP_MODE = 0x80;
constexpr uint64_t I40E_HW_FLAG_X722_FEC_REQUEST_CAPABLE = 0x100;

// Shared-code MAC types.
constexpr uint32_t I40E_MAC_XL710 = 1;
constexpr uint32_t I40E_MAC_VF = 2;
constexpr uint32_t I40E_MAC_X722 = 3;
constexpr uint32_t I40E_MAC_X722_VF = 4;
constexpr uint32_t I40E_MAC_GENERIC = 5;

// ---------------------------------------------------------------------------
// Admin queue.
struct i40e_hw;

using i40e_dma_mem = NAL_AQ_DMA_MEM;

struct i40e_mem_block {
  void *va;
  uint32_t size;
};

// One record per send descriptor (32 bytes), optionally given by the caller.
struct i40e_asq_cmd_details {
  void (*callback)(i40e_hw *hw, ice_aq_desc *desc);
  uint64_t cookie;
  uint16_t flags_ena;
  uint16_t flags_dis;
  uint8_t async;
  uint8_t postpone;
  uint8_t reserved[2];
  ice_aq_desc *wb_desc;
};
static_assert(sizeof(i40e_asq_cmd_details) == 32, "command details record is 32 bytes");

using i40e_adminq_ring = NAL_AQ_RING<i40e_asq_cmd_details>;

struct i40e_adminq_info {
  i40e_adminq_ring arq;
  i40e_adminq_ring asq;
  uint32_t asq_cmd_timeout;  // microseconds
  uint16_t num_arq_entries;
  uint16_t num_asq_entries;
  uint16_t arq_buf_size;
  uint16_t asq_buf_size;
  uint16_t fw_maj_ver;
  uint16_t fw_min_ver;
  uint32_t fw_build;
  uint16_t api_maj_ver;
  uint16_t api_min_ver;
  // The NAL module sets these two and the queue code reads them: they are the
  // module's Tools-AQ mode and accept-any-API flag.
  uint8_t tools_queue;
  uint8_t accept_any_api;
  uint32_t asq_last_status;  // low 8 bits of the last completed command's retval
  uint32_t arq_last_status;
  ice_aq_desc nvm_wb_desc;  // written-back descriptor of the last NVM command
};

using i40e_arq_event_info = NAL_AQ_EVENT_INFO;

constexpr uint16_t I40E_AQ_ENTRIES = 32;
constexpr uint16_t I40E_AQ_BUF_SIZE = 4096;
constexpr uint32_t I40E_ASQ_CMD_TIMEOUT = 500000;         // microseconds
constexpr uint32_t I40E_ASQ_CMD_TIMEOUT_LONG = 40000000;  // 0xFAFA, 0xF0A2, 0xF0A3

// ---------------------------------------------------------------------------
// NVM.
struct i40e_nvm_info {
  uint64_t hw_semaphore_timeout;  // deadline in timer units; 0 when not held
  uint32_t timeout;
  uint16_t sr_size;  // words
  uint8_t blank_nvm_mode;
  uint16_t version;
  uint32_t eetrack;
  uint32_t oem_ver;
};

constexpr uint32_t I40E_SR_SECTOR_WORDS = 2048;
constexpr uint16_t I40E_SR_NVM_CONTROL_WORD = 0x00;
constexpr uint16_t I40E_SR_SW_CHECKSUM_WORD = 0x3F;
constexpr uint16_t I40E_SR_VPD_PTR = 0x2F;
constexpr uint16_t I40E_SR_PCIE_ALT_AUTO_LOAD_PTR = 0x3E;
constexpr uint16_t I40E_SR_NVM_DEV_STARTER_VERSION = 0x18;
constexpr uint16_t I40E_SR_NVM_EETRACK_LO = 0x2D;
constexpr uint16_t I40E_SR_NVM_EETRACK_HI = 0x2E;
constexpr uint16_t I40E_SR_BOOT_CONFIG_PTR = 0x17;
constexpr uint16_t I40E_SR_NVM_MAP_VERSION = 0x29;
constexpr uint16_t I40E_SR_SW_CHECKSUM_BASE = 0xBABA;
constexpr uint32_t I40E_SR_EXCLUDED_AREA_WORDS = 512;

// ---------------------------------------------------------------------------
// Capabilities.
struct i40e_hw_capabilities {
  uint32_t switch_mode;
  uint32_t management_mode;
  uint32_t mng_protocols_over_mctp;
  uint32_t npar_enable;
  uint32_t os2bmc;
  uint32_t valid_functions;
  uint8_t sr_iov_1_1;
  uint8_t vmdq;
  uint8_t evb_802_1_qbg;
  uint8_t evb_802_1_qbh;
  uint8_t dcb;
  uint8_t fcoe;
  uint8_t iscsi;
  uint8_t rss;
  uint8_t fd;
  uint8_t ieee_1588;
  uint8_t iwarp;
  uint8_t flex10_enable;
  uint8_t flex10_capable;
  uint8_t sec_rev_disabled;
  uint8_t update_disabled;
  uint8_t mgmt_cem;
  uint8_t fw_lockdown_support;
  uint8_t fw_lockdown_status;
  uint8_t apm_wol_support;
  uint8_t acpi_prog_method;
  uint8_t proxy_support;
  uint8_t dis_unused_ports;
  uint8_t led[30];
  uint8_t sdp[30];
  uint32_t num_vfs;
  uint32_t vf_base_id;
  uint32_t num_vsis;
  uint32_t enabled_tcmap;
  uint32_t maxtc;
  uint32_t rss_table_size;
  uint32_t rss_table_entry_width;
  uint32_t num_rx_qp;
  uint32_t num_tx_qp;
  uint32_t base_queue;
  uint32_t num_msix_vectors;
  uint32_t num_msix_vectors_vf;
  uint32_t fd_filters_guaranteed;
  uint32_t fd_filters_best_effort;
  uint32_t mdio_port_num;
  uint32_t mdio_port_mode;
  uint64_t wr_csr_prot;
  uint32_t flex10_mode;
  uint32_t flex10_status;
  uint8_t wol_type;  // the final byte of the record
};

// Capability element IDs.
constexpr uint16_t I40E_AQ_CAP_ID_VALID_FUNCTIONS = 0x05;
constexpr uint16_t I40E_AQ_CAP_ID_MDIO = 0x63;
constexpr uint32_t I40E_AQ_CAP_ELEMENT_SIZE = 32;
constexpr uint16_t I40E_AQ_CAP_BUFFER_SIZE = 1536;

// ---------------------------------------------------------------------------
// The hardware block.
struct i40e_hw {
  NAL_ADAPTER_HANDLE back;  // the adapter handle
  uint32_t mac_type;
  uint16_t device_id;
  uint16_t vendor_id;
  uint16_t subsystem_device_id;
  uint16_t subsystem_vendor_id;
  uint8_t revision_id;
  uint8_t bus_device;
  uint8_t bus_func;
  uint8_t refresh_link_info;
  uint8_t port;
  uint8_t pf_id;
  uint8_t mdio_port;
  uint8_t long_timeouts;
  uint64_t phy_types;
  i40e_phy_info phy;
  i40e_hw_capabilities dev_caps;
  i40e_hw_capabilities func_caps;
  uint32_t num_wol_proxy_filters;
  uint16_t wol_proxy_vsi_seid;
  uint8_t wol_flags[3];
  uint16_t num_ports;
  uint16_t num_partitions;
  uint16_t partition_id;
  uint64_t flags;  // feature flags by API version
  uint32_t debug_mask;
  i40e_adminq_info aq;
  i40e_nvm_info nvm;
  uint8_t nvmupd_state[4];  // update-state bytes cleared at bring-up

  // The NAL module's own fields.
  void *pe_sc;  // zeroed blocks no operation of this system reads
  void *pe_sc_hw;
  uint8_t fw_debug;
  uint8_t aq_up;
  uint8_t aq_was_up;
  uint8_t aq_recovering;  // a critical-error recovery is running
  int32_t tools_aq_refs;  // signed: a release to 0 or below is the final one
  uint32_t update_flow_count;
  uint8_t stopped;
  uint8_t x722;
  uint8_t nvm_completion_flags;  // kind 14 completion record
  uint32_t max_packet_size;
  uint32_t phy_kind;
  uint32_t external_phy_type;
  uint32_t phy_id_cache;
  uint8_t external_phy_port;
  uint8_t external_phy_filled;
  uint64_t waited_us;  // every wait of the code, so loops bounded by elapsed time can tell
  // The shadow-RAM words sent since the last commit (a bit per word and the
  // value meant), allocated at the first write: the commit is proven by
  // reading them back from the flash.
  uint8_t *sr_written_map;
  uint16_t *sr_written_values;
  // The page the commit's proof reads the flash into: taken with the record,
  // before any commit, so that no allocation can fail after a commit landed.
  uint8_t *sr_confirm_page;
  uint16_t loopback_veb_seid;  // the VEB a switch loopback created, 0 when none
  // The switch configuration read last: the elements (16 bytes each) and
  // the SEIDs taken from them.
  uint8_t *switch_config;
  uint32_t switch_config_bytes;
  uint16_t mac_seid;
  uint16_t pf_seid;
  uint16_t main_vsi_seid;
  uint16_t veb_seid;
  uint16_t veb_uplink_seid;
  uint16_t vsi_seid;
  uint8_t veb_present;
  // Timesync: the configured clock period (value in units of 1000^-unit of
  // the base) and the increment it gives.
  uint64_t timesync_period;
  int32_t timesync_unit;
  uint64_t timesync_base_increment;
  uint8_t new_offload_context;    // the transmit offload record changed
  uint32_t phy_address_table[4];  // per port, filled on first use
  uint8_t phy_port_pf[4];
  uint8_t phy_selected_port;
  uint32_t per_port_index;  // start's register index (bits 2-12 of 0xBE494 minus the port)
  uint8_t alternate_speed;
  uint16_t an_details[2];  // external PHY registers 7.0x11 and 7.0x8014 at the last link state
  void *tx_blocks;         // 72-byte queue records, only with init flag bit 31
  void *rx_blocks;
  uint32_t queue_count;
  uint32_t first_queue;
  uint8_t anvm_image;  // an update flow writes an adaptive-NVM image (transition or flat)
};
