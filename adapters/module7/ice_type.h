// The E810 hardware block (ice_hw) and the records hanging off it. One
// zero-filled ice_hw is allocated per opened adapter by the NAL module and
// lives on the adapter's family-block pointer until release.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "adapters/module7/ice_status.h"
#include "src/naladminq.h"
#include "src/base/naltypes.h"

// Opcodes of the commands this family sends.
constexpr uint16_t ice_aqc_opc_get_ver = 0x0001;
constexpr uint16_t ice_aqc_opc_q_shutdown = 0x0003;
constexpr uint16_t ice_aqc_opc_set_pf_context = 0x0004;
constexpr uint16_t ice_aqc_opc_req_res = 0x0008;
constexpr uint16_t ice_aqc_opc_release_res = 0x0009;
constexpr uint16_t ice_aqc_opc_list_func_caps = 0x000A;
constexpr uint16_t ice_aqc_opc_list_dev_caps = 0x000B;
constexpr uint16_t ice_aqc_opc_manage_mac_read = 0x0107;
constexpr uint16_t ice_aqc_opc_manage_mac_write = 0x0108;
constexpr uint16_t ice_aqc_opc_0110 = 0x0110;
constexpr uint16_t ice_aqc_opc_get_dflt_topo = 0x0400;
constexpr uint16_t ice_aqc_opc_add_sched_elems = 0x0401;
constexpr uint16_t ice_aqc_opc_get_sched_elems = 0x0404;
constexpr uint16_t ice_aqc_opc_suspend_sched_elems = 0x0409;
constexpr uint16_t ice_aqc_opc_resume_sched_elems = 0x040A;
constexpr uint16_t ice_aqc_opc_delete_sched_elems = 0x040F;
constexpr uint16_t ice_aqc_opc_query_sched_res = 0x0412;
constexpr uint16_t ice_aqc_opc_remove_rl_profiles = 0x0415;
constexpr uint16_t ice_aqc_opc_get_phy_caps = 0x0600;
constexpr uint16_t ice_aqc_opc_0603 = 0x0603;
constexpr uint16_t ice_aqc_opc_get_link_status = 0x0607;
constexpr uint16_t ice_aqc_opc_get_link_topo = 0x06E0;
constexpr uint16_t ice_aqc_opc_nvm_read = 0x0701;
constexpr uint16_t ice_aqc_opc_nvm_erase = 0x0702;
constexpr uint16_t ice_aqc_opc_nvm_write = 0x0703;
constexpr uint16_t ice_aqc_opc_nvm_cfg_read = 0x0704;
constexpr uint16_t ice_aqc_opc_nvm_cfg_write = 0x0705;
constexpr uint16_t ice_aqc_opc_nvm_checksum = 0x0706;
constexpr uint16_t ice_aqc_opc_nvm_write_activate = 0x0707;
constexpr uint16_t ice_aqc_opc_nvm_sr_dump = 0x0708;
constexpr uint16_t ice_aqc_opc_nvm_update_empr = 0x0709;
constexpr uint16_t ice_aqc_opc_nvm_pkg_data = 0x070A;
constexpr uint16_t ice_aqc_opc_nvm_pass_comp_tbl = 0x070B;
constexpr uint16_t ice_aqc_opc_sbq_reg_access = 0x0C00;
constexpr uint16_t ice_aqc_opc_fw_logs_query = 0xFF10;
constexpr uint16_t ice_aqc_opc_fw_logs_config = 0xFF09;

// ---------------------------------------------------------------------------
// Control queues.
using ice_dma_mem = NAL_AQ_DMA_MEM;

// One command-details record per send descriptor (32 bytes).
struct ice_sq_cd {
  uint64_t reserved[3];
  ice_aq_desc *wb_desc;  // when set, the written-back descriptor is copied here
};
static_assert(sizeof(ice_sq_cd) == 32, "command details record is 32 bytes");

using ice_ctl_q_ring = NAL_AQ_RING<ice_sq_cd>;

struct ice_ctl_q_info {
  uint32_t qtype;
  uint32_t rq_last_status;
  ice_ctl_q_ring rq;
  ice_ctl_q_ring sq;
  uint32_t sq_cmd_timeout;  // in polls
  uint16_t num_rq_entries;
  uint16_t num_sq_entries;
  uint16_t rq_buf_size;
  uint16_t sq_buf_size;
  uint32_t sq_last_status;
  uint32_t lock;  // a spin lock elsewhere; nothing to do in one UEFI thread
};

using ice_rq_event_info = NAL_AQ_EVENT_INFO;

// Queue types of ice_init_ctrlq.
constexpr uint32_t ICE_CTL_Q_ADMIN = 1;
constexpr uint32_t ICE_CTL_Q_TYPE2 = 2;
constexpr uint32_t ICE_CTL_Q_SB = 3;
constexpr uint32_t ICE_CTL_Q_ADMIN_PLAIN = 4;  // admin set even in Tools mode
constexpr uint32_t ICE_CTL_Q_SB_ALT = 5;
constexpr uint32_t ICE_CTL_Q_TYPE6 = 6;
constexpr uint32_t ICE_CTL_Q_TYPE7 = 7;
constexpr uint32_t ICE_CTL_Q_TYPE8 = 8;
constexpr uint32_t ICE_CTL_Q_TYPE9 = 9;

constexpr uint32_t ICE_CTL_Q_SQ_CMD_TIMEOUT = 100000;  // polls
constexpr uint16_t ICE_AQ_ENTRIES = 32;
constexpr uint16_t ICE_AQ_BUF_SIZE = 4096;

// ---------------------------------------------------------------------------
// NVM information (filled by ice_init_nvm).
struct ice_netlist_info {
  uint32_t major, minor, type, rev, hash;
  uint16_t cust_ver;
};

struct ice_nvm_info {
  uint8_t orom_major;
  uint8_t orom_patch;
  uint16_t orom_build;
  uint32_t eetrack;
  uint16_t sr_words;
  uint32_t flash_size;
  uint8_t major_ver;
  uint8_t minor_ver;
  uint8_t blank_nvm_mode;
  ice_netlist_info netlist;
};

// ---------------------------------------------------------------------------
// Capabilities.
struct ice_hw_common_caps {
  uint64_t wr_csr_prot;
  uint32_t switching_mode;
  uint32_t mgmt_mode;
  uint32_t mgmt_protocols_mctp;
  uint32_t os2bmc;
  uint32_t valid_functions;
  uint32_t active_tc_bitmap;
  uint32_t maxtc;
  uint32_t rss_table_size;
  uint32_t rss_table_entry_width;
  uint32_t num_rxq;
  uint32_t rxq_first_id;
  uint32_t num_txq;
  uint32_t txq_first_id;
  uint32_t num_msix_vectors;
  uint32_t msix_vector_first_id;
  uint32_t max_mtu;
  uint32_t num_wol_proxy_fltr;
  uint32_t wol_proxy_vsi_seid;
  uint32_t led_pin_num;
  uint32_t sdp_pin_num;
  uint8_t led[12];
  uint8_t sdp[8];
  uint8_t evb_802_1_qbg;
  uint8_t evb_802_1_qbh;
  uint8_t dcb;
  uint8_t iscsi;
  uint8_t ieee_1588;
  uint8_t mgmt_cem;
  uint8_t apm_wol_support;
  uint8_t acpi_prog_mthd;
  uint8_t proxy_support;
  uint8_t inline_ipsec;
  uint8_t cap80_bit0;  // the firmware-driven update flow is offered
  uint8_t cap80_bit1;  // the firmware does not check security revisions
  uint8_t cap80_bit3;
  uint8_t nvm_update_pending_nvm;
  uint8_t nvm_update_pending_orom;
  uint8_t nvm_update_pending_netlist;
  uint8_t fw_lockdown_support;
  uint8_t fw_lockdown_status;
};

struct ice_ts_dev_info {
  uint32_t logical_id;
  uint32_t physical_id;
  uint8_t bits2_0;
  uint8_t bit3;
  uint8_t bits6_4;
  uint8_t bit7;
  uint8_t bit24;
  uint8_t bit25;
  uint8_t bit26;
};

struct ice_ts_func_info {
  uint8_t bit0, bit1, bit2, bit4, bit20;
  uint8_t bits18_16;
  uint8_t bit24;
};

struct ice_hw_dev_caps {
  ice_hw_common_caps common_cap;
  uint32_t num_vsi_allocd_to_host;
  ice_ts_dev_info ts_dev_info;
  uint32_t num_funcs;
};

struct ice_hw_func_caps {
  ice_hw_common_caps common_cap;
  uint32_t guar_num_vsi;
  ice_ts_func_info ts_func_info;
};

// One capability element of the discovery answer (32 bytes).
#pragma pack(push, 1)
struct ice_aqc_list_caps_elem {
  uint16_t cap;
  uint8_t major_ver;
  uint8_t minor_ver;
  uint32_t number;
  uint32_t logical_id;
  uint32_t phys_id;
  uint8_t rsvd[16];
};
#pragma pack(pop)
static_assert(sizeof(ice_aqc_list_caps_elem) == 32, "capability element is 32 bytes");

// ---------------------------------------------------------------------------
// Ports.
struct ice_link_status {
  uint64_t phy_type_low;
  uint64_t phy_type_high;
  uint16_t link_speed;
  uint16_t max_frame_size;
  uint8_t link_info;
  uint8_t an_info;
  uint8_t ext_info;
  uint8_t fec_info;
  uint8_t pacing;
  uint8_t topo_media_conflict;
  uint8_t lse_ena;
  uint8_t module_type[3];
  uint8_t rsvd[4];
};
static_assert(sizeof(ice_link_status) == 40, "link information is 40 bytes");

// The PHY configuration last written (24 bytes, the set-PHY-config buffer).
struct ice_aqc_set_phy_cfg_data {
  uint64_t phy_type_low;
  uint64_t phy_type_high;
  uint8_t caps;
  uint8_t low_power_ctrl_an;
  uint16_t eee_cap;
  uint16_t eeer_value;
  uint8_t link_fec_opt;
  uint8_t module_compliance_enforcement;
};
static_assert(sizeof(ice_aqc_set_phy_cfg_data) == 24, "PHY configuration is 24 bytes");

struct ice_phy_info {
  ice_link_status link_info;
  ice_link_status link_info_old;
  uint64_t phy_type_low;
  uint64_t phy_type_high;
  uint32_t media_type;
  uint32_t an_mode;  // derived from the autonegotiation bits
  uint8_t get_link_info;
  ice_aqc_set_phy_cfg_data curr_user_phy_cfg;
};

struct ice_sched_node;
struct ice_rl_profile_list;
struct ice_vsi_ctx;
constexpr uint16_t ICE_MAX_VSI = 16;  // VSI handles the module keeps

constexpr int ICE_MAX_TRAFFIC_CLASS = 8;
constexpr int ICE_MAX_RL_PROFILE_LISTS = 9;
constexpr int ICE_MAX_PORTS = 21;  // logical ports 0-20 of switch-mode devices

struct ice_list_entry {
  ice_list_entry *next;
  ice_list_entry *prev;
};

struct ice_port_info {
  struct ice_hw *hw;
  uint8_t lport;
  uint8_t mac_lan_addr[6];
  uint8_t mac_perm_addr[6];
  ice_phy_info phy;
  ice_sched_node *root;
  ice_sched_node *sib_head[9];  // first node of each scheduler layer
  uint8_t sched_ready;
  uint32_t last_node_teid;
  ice_list_entry rl_prof_list[ICE_MAX_RL_PROFILE_LISTS];
  uint8_t flags;   // bit 5: skip the PHY and link reads
  uint16_t sw_id;  // from the switch configuration (full start only)
  uint16_t dflt_vsi_num;
};
constexpr uint8_t ICE_PORT_FLAG_SKIP_PHY = 0x20;

// ---------------------------------------------------------------------------
// Switch recipes and packet-processing tables (allocated by initialisation,
// freed by release; only the transmit/receive set-up would fill them).
struct ice_sw_recipe {
  uint8_t idx;
  ice_list_entry rg_list;
  ice_list_entry filt_rules;
  ice_list_entry filt_replay_rules;
  void *root_buf;
  uint8_t adv_rule;  // rules carry a sub-allocation each
};

struct ice_switch_info {
  ice_list_entry vsi_list_map_head;
  ice_sw_recipe *recp_list;
};

constexpr int ICE_MAX_NUM_RECIPES = 64;
constexpr int ICE_BLK_COUNT = 5;
constexpr int ICE_MAX_PTG_IDS = 768;  // group ids of the second table

struct ice_blk_info {
  uint8_t is_list_init;
  uint8_t overwrite;
  uint8_t overwrite_b;
  uint32_t sid[5];
  uint16_t count[5];
  uint16_t fv_words;
  // first table
  void *xlt1_ptypes;
  void *xlt1_scratch;
  void *xlt1_t;
  // second table
  void *xlt2_vsis;
  ice_list_entry *xlt2_vsig_tbl;
  void *xlt2_t;
  // third, fourth, fifth tables
  void *prof_t;
  void *prof_redir_t;
  void *es_t;
  void *es_ref_count;
  void *es_written;
  ice_list_entry prof_map_list;
  ice_list_entry prop_list;
};

// ---------------------------------------------------------------------------
// The external PHY and the PHY identification EEPROM found in the link
// topology, and the module's PHY-side state.
struct ice_ext_phy {
  uint8_t node_part_number;  // 0 when none was found
  uint8_t node_index;
  uint16_t node_handle;
  uint16_t id_eeprom_handle;
  uint32_t id_eeprom_max_size;
  uint8_t id_eeprom_present;
  uint8_t id_eeprom_programmed;
  uint8_t id_eeprom_found;
  uint32_t phy_id;  // 0 until read
  uint8_t phy_flash_access;
  uint32_t fec_mode;
  uint8_t phy_kind;           // 2: Coppervale, with its PHY flash slots
  uint8_t uvl;                // Parkvale: its EEPROM behind the UVL bridge
  uint16_t uvl_saved_access;  // the UVL access register before EEPROM access
};

// Transmit and receive queues given to the PF and the module's per-queue
// records (only with init flag bit 31).
constexpr uint32_t ICE_TX_QUEUE_RECORD_SIZE = 80;
constexpr uint32_t ICE_RX_QUEUE_RECORD_SIZE = 72;
struct ice_txrx_info {
  uint32_t tx_first_queue;
  uint32_t tx_queue_count;
  uint32_t rx_first_queue;
  uint32_t rx_queue_count;
  uint8_t *tx_records;
  uint8_t *rx_records;
  uint64_t transmitted;
  uint64_t received;
  uint32_t tx_queue;  // selected for transmit and receive
  uint32_t rx_queue;
};

// ---------------------------------------------------------------------------
struct ice_hw {
  NAL_ADAPTER_HANDLE back;
  uint64_t debug_mask;
  uint32_t mac_type;

  uint16_t device_id;
  uint16_t vendor_id;
  uint16_t subsystem_device_id;
  uint16_t subsystem_vendor_id;
  uint8_t revision_id;
  uint8_t bus_device;
  uint8_t bus_func;

  uint8_t pf_id;
  uint16_t pf_field;  // set to 0x00FF by initialisation
  uint16_t max_burst_size;

  uint8_t sw_entry_point_layer;
  uint8_t num_tx_sched_layers;
  uint8_t num_tx_sched_phys_layers;
  uint8_t flattened_layers;
  uint8_t max_cgds;
  uint16_t max_children[9];
  void *layer_info;
  uint32_t psm_clk_freq;

  uint8_t port_count_a;
  uint8_t port_count_b;

  ice_port_info *port_info;
  uint8_t num_ports;
  uint8_t num_port_records_allocated;

  ice_hw_dev_caps dev_caps;
  ice_hw_func_caps func_caps;

  uint8_t num_lports;
  uint32_t ena_lports;
  uint32_t lport_field;  // zeroed on switch-mode devices at initialisation
  uint8_t lport_groups;

  uint32_t fw_build;
  uint8_t fw_branch, fw_maj_ver, fw_min_ver, fw_patch;
  uint8_t api_branch, api_maj_ver, api_min_ver, api_patch;

  ice_nvm_info nvm;

  ice_ctl_q_info adminq;
  ice_ctl_q_info sbq;
  ice_ctl_q_info ctlq2;
  ice_ctl_q_info ctlq6;
  ice_ctl_q_info ctlq7;
  ice_ctl_q_info ctlq8;
  ice_ctl_q_info ctlq9;

  ice_switch_info *switch_info;
  ice_vsi_ctx *vsi_ctx[ICE_MAX_VSI];  // by VSI handle (transmit/receive start only)
  ice_list_entry agg_list;            // initialised empty by ice_init_hw
  uint8_t pipe_tables_init;
  const uint8_t *seg;  // a loaded package segment; none in this system
  ice_list_entry pipe_list;
  ice_blk_info blk[ICE_BLK_COUNT];

  uint8_t slow_mode;
  uint8_t multi_lport;
  uint8_t tools_queue_mode;
  uint8_t nvm_only_init;
  uint8_t skip_reset;
  uint8_t full_init;
  uint8_t single_lport;

  // The NAL module's own state.
  uint8_t nvm_present;
  uint8_t bank1_valid;
  uint8_t alt_structure;
  uint32_t sr_size_bytes;
  uint8_t sr_ready;
  uint8_t blank_flash;
  uint8_t global_blank_flash;
  uint8_t legacy_fw;
  uint8_t tx_rx_started;
  uint8_t ctlq_up[7];  // by NAL kind: admin, type 2, sideband, types 6-9
  uint8_t fw_alive;
  uint8_t fw_debug_mode;
  uint8_t debug_flash_size_known;  // the flash size was found again in debug mode
  uint8_t nvm_owned;
  uint8_t bars_mapped;
  uint8_t tools_queue_in_csrs;
  int32_t tools_queue_refs;
  uint32_t reset_type_required;

  // Words written to the shadow RAM since the last commit and their values,
  // so that a commit can be confirmed against the flash (allocated on the
  // first write, freed by the commit check and by release).
  uint8_t *sr_written_map;
  uint16_t *sr_written_values;
  // A written word could not be noted (no memory): the next commit cannot be
  // confirmed, so it is refused.
  uint8_t sr_written_incomplete;

  // Virtual time this block has waited, in microseconds: the bound of the
  // retry loops whose counts come from firmware answers.
  uint64_t waited_us;

  ice_ext_phy ext_phy;
  ice_txrx_info txrx;
};

// Debug categories of ice_debug_print (passed on, never tested).
constexpr uint32_t ICE_DBG_TRACE = 0x1;
constexpr uint32_t ICE_DBG_INIT = 0x2;
constexpr uint32_t ICE_DBG_LINK = 0x10;
constexpr uint32_t ICE_DBG_PHY = 0x10;
constexpr uint32_t ICE_DBG_QCTX = 0x40;
constexpr uint32_t ICE_DBG_NVM = 0x80;
constexpr uint32_t ICE_DBG_AQ_MSG = 0x1000000;
constexpr uint32_t ICE_DBG_SCHED = 0x4000;
