// The admin commands and register operations of the E810 hardware code that
// the module's link, PHY, sideband, firmware and transmit/receive slots use:
// PHY configuration, link control, MDIO and I2C through the firmware, the
// module EEPROM, transmit-queue and receive-queue-context operations.
#pragma once

#include <stdint.h>

#include "adapters/module7/ice_type.h"

constexpr uint16_t ice_aqc_opc_0203 = 0x0203;
constexpr uint16_t ice_aqc_opc_set_phy_cfg = 0x0601;
constexpr uint16_t ice_aqc_opc_restart_an = 0x0605;
constexpr uint16_t ice_aqc_opc_set_event_mask = 0x0613;
constexpr uint16_t ice_aqc_opc_set_mac_lb = 0x0620;
constexpr uint16_t ice_aqc_opc_set_phy_interface = 0x0622;
constexpr uint16_t ice_aqc_opc_read_i2c = 0x06E2;
constexpr uint16_t ice_aqc_opc_write_i2c = 0x06E3;
constexpr uint16_t ice_aqc_opc_read_mdio = 0x06E4;
constexpr uint16_t ice_aqc_opc_write_mdio = 0x06E5;
constexpr uint16_t ice_aqc_opc_set_port_id_led = 0x06E9;
constexpr uint16_t ice_aqc_opc_sff_eeprom = 0x06EE;
constexpr uint16_t ice_aqc_opc_0900 = 0x0900;
constexpr uint16_t ice_aqc_opc_0902 = 0x0902;
constexpr uint16_t ice_aqc_opc_stop_lldp = 0x0A05;
constexpr uint16_t ice_aqc_opc_add_txqs = 0x0C30;
constexpr uint16_t ice_aqc_opc_dis_txqs = 0x0C31;

// The capability bits a PHY configuration may carry.
constexpr uint8_t ICE_AQ_PHY_ENA_VALID_MASK = 0xEF;
// The firmware's "not allowed in the current mode" counts as a success of
// the PHY configuration (the link is managed elsewhere then).
constexpr uint16_t ICE_AQ_RC_PHY_CFG_ACCEPTED = 21;

// A link topology reference as the firmware's MDIO and I2C commands take it:
// four addressing bytes and the node handle.
struct ice_aqc_link_topo_addr {
  uint8_t bytes[4];
  uint16_t handle;
};

// The link-override record of a port (from the preserved-field TLV 0x134).
struct ice_link_default_override_tlv {
  uint8_t options;
  uint8_t phy_config;
  uint8_t fec_options;
  uint64_t phy_type_low;
  uint64_t phy_type_high;
};

ice_status ice_aq_write_mac_addr(ice_hw *hw, const uint8_t *mac, uint8_t lport, uint8_t flags, ice_sq_cd *cd);
ice_status ice_aq_cmd_0203(ice_hw *hw, uint16_t vsi, bool flag1, bool flag2, bool flag3, ice_sq_cd *cd);
ice_status ice_aq_set_phy_cfg(ice_hw *hw, ice_port_info *pi, ice_aqc_set_phy_cfg_data *cfg, ice_sq_cd *cd);
ice_status ice_aq_cmd_0605(ice_port_info *pi, bool ena_link, ice_sq_cd *cd);
ice_status ice_aq_cmd_0613(ice_hw *hw, uint8_t port, uint16_t mask, ice_sq_cd *cd);
ice_status ice_aq_cmd_0620(ice_hw *hw, bool enable, ice_sq_cd *cd);
ice_status ice_aq_cmd_0622(ice_hw *hw, uint8_t a, uint8_t b, uint8_t c, ice_sq_cd *cd);
ice_status ice_aq_cmd_06e9(ice_port_info *pi, bool on, ice_sq_cd *cd);
ice_status ice_aq_cmd_06e2(ice_hw *hw, const ice_aqc_link_topo_addr *topo, uint16_t bus_addr, uint16_t mem_addr,
                           uint8_t params, uint8_t *data, ice_sq_cd *cd);
ice_status ice_aq_cmd_06e3(ice_hw *hw, const ice_aqc_link_topo_addr *topo, uint16_t bus_addr, uint16_t mem_addr,
                           uint8_t params, const uint8_t *data, ice_sq_cd *cd);
ice_status ice_aq_read_mdio(ice_hw *hw, const ice_aqc_link_topo_addr *topo, uint8_t mdio_dev, bool clause45,
                            uint16_t reg, uint16_t *value);
ice_status ice_aq_write_mdio(ice_hw *hw, const ice_aqc_link_topo_addr *topo, uint8_t mdio_dev, bool clause45,
                             uint16_t reg, uint16_t value);
ice_status ice_aq_cmd_06ee(ice_hw *hw, uint16_t lport, uint16_t bus_addr, uint16_t mem_addr, uint8_t page, uint8_t bank,
                           uint8_t *data, uint8_t length, bool write, ice_sq_cd *cd);
ice_status ice_aq_cmd_0900(ice_hw *hw, uint32_t a, uint32_t b, uint32_t c, uint32_t d);
ice_status ice_aq_cmd_0902(ice_hw *hw, uint32_t a, uint32_t *b, uint32_t c, uint32_t *d);

// Link state of a port.
ice_status ice_get_link_status(ice_port_info *pi, bool *link_up);
ice_status ice_update_link_info(ice_port_info *pi);
bool ice_fw_supports_link_override(ice_hw *hw);
ice_status ice_read_link_override(ice_port_info *pi, ice_link_default_override_tlv *ldo);
void ice_caps_to_phy_cfg(ice_port_info *pi, const uint8_t *caps, ice_aqc_set_phy_cfg_data *cfg);

// Transmit queues and receive-queue contexts.
ice_status ice_aq_alloc_free_res(ice_hw *hw, uint16_t count, void *buf, uint16_t size, uint16_t opcode, ice_sq_cd *cd);
ice_status ice_aq_add_lan_txq(ice_hw *hw, uint8_t groups, void *buf, uint16_t size, ice_sq_cd *cd);
ice_status ice_aq_dis_lan_txq(ice_hw *hw, uint8_t groups, void *buf, uint16_t size, uint8_t rst_src, uint16_t vmvf_num,
                              ice_sq_cd *cd);

// The receive-queue context record (the software side of the 32-byte
// hardware context; offsets are those of the packing table).
constexpr uint32_t ICE_RXQ_CTX_RECORD_SIZE = 44;
constexpr uint32_t ICE_RXQ_CTX_SIZE = 32;
constexpr uint32_t ICE_MAX_RXQ = 2048;
constexpr uint32_t ICE_QRX_CONTEXT_BASE = 0x280000;
constexpr uint32_t ICE_QRX_CONTEXT_STRIDE = 0x2000;

struct ice_ctx_ele {
  uint16_t offset;
  uint16_t size_of;
  uint16_t width;
  uint16_t lsb;
};
ice_status ice_pack_ctx_fields(ice_hw *hw, const uint8_t *record, uint8_t *packed, const ice_ctx_ele *table);
ice_status ice_write_rxq_ctx(ice_hw *hw, uint8_t *ctx, uint32_t queue);
ice_status ice_clear_rxq_context(ice_hw *hw, uint32_t queue);
int ice_lport_to_port_index(ice_hw *hw, uint32_t n);

// ---- VSI transmit queues ------------------------------------------------------------------
// One group of ice_aq_add_lan_txq: an 8-byte header (parent TEID, queue
// count) and a 48-byte entry per queue: queue number (0-1), the TEID the
// firmware gives the queue (4-7), the queue context (8-29) and the
// scheduler information (32-47, byte 33 its valid sections).
constexpr uint16_t ICE_TXQ_GRP_HDR_SIZE = 8;
constexpr uint16_t ICE_TXQ_ENTRY_SIZE = 48;
constexpr uint16_t ICE_TXQ_CTX_OFFSET = 8;
constexpr uint16_t ICE_TXQ_CTX_SIZE = 22;
// The transmit-queue context: ring base in 128-byte units (57 bits), ring
// length in descriptors, PF number and VSI number.
struct ice_tlan_ctx {
  uint64_t base;
  uint16_t qlen;
  uint8_t pf_num;
  uint16_t vsi_num;
};
void ice_pack_txq_ctx(const ice_tlan_ctx *ctx, uint8_t *packed);

struct ice_port_info;
// The LAN queue context of (VSI, TC, queue handle), or null.
struct ice_q_ctx *ice_get_lan_q_ctx(ice_hw *hw, uint16_t vsi_handle, uint8_t tc, uint16_t q_handle);
ice_status ice_cfg_vsi_lan(ice_port_info *pi, uint16_t vsi_handle, uint8_t tc_bitmap, const uint16_t *max_lanqs);
ice_status ice_ena_vsi_txq(ice_port_info *pi, uint16_t vsi_handle, uint8_t tc, uint16_t q_handle, uint8_t num_qgrps,
                           uint8_t *buf, uint16_t buf_size, ice_sq_cd *cd);
ice_status ice_dis_vsi_txq(ice_port_info *pi, uint16_t vsi_handle, uint8_t tc, uint8_t num_queues,
                           const uint16_t *q_handles, const uint16_t *q_ids, const uint32_t *q_teids, uint8_t rst_src,
                           uint16_t vmvf_num, ice_sq_cd *cd);

// ---- Data path: descriptor rings and queue registers ---------------------------------------
// A transmit data descriptor: buffer address, then a qword with the type in
// bits 3:0 (the device writes "done" when it has sent it), end of packet in
// bit 4 and the buffer's byte count in bits 63:50.
constexpr uint32_t ICE_TX_DESC_SIZE = 16;
constexpr uint64_t ICE_TX_DESC_DTYPE_MASK = 0xF;
constexpr uint64_t ICE_TX_DESC_DTYPE_DATA = 0x0;
constexpr uint64_t ICE_TX_DESC_DTYPE_DONE = 0xF;
constexpr uint64_t ICE_TX_DESC_CMD_EOP = 1ull << 4;
constexpr uint32_t ICE_TX_DESC_SIZE_SHIFT = 50;
constexpr uint32_t ICE_TX_DESC_MAX_SIZE = (1u << 14) - 1;
// A receive descriptor (32 bytes): the buffer address; the device writes
// back the status (bytes 8-9: done, end of packet) and the bytes it stored
// (bytes 12-13).
constexpr uint32_t ICE_RX_DESC_SIZE = 32;
constexpr uint16_t ICE_RX_DESC_STATUS_DD = 1u << 0;
constexpr uint16_t ICE_RX_DESC_STATUS_EOP = 1u << 1;
// Per-queue registers (absolute queue numbers).
constexpr uint32_t ICE_QRX_TAIL(uint32_t q) { return 0x290000 + 4 * q; }
constexpr uint32_t ICE_QRX_CTRL(uint32_t q) { return 0x120000 + 4 * q; }
constexpr uint32_t ICE_QRX_CTRL_QENA_REQ = 1u << 0;
constexpr uint32_t ICE_QRX_CTRL_QENA_STAT = 1u << 2;
constexpr uint32_t ICE_QTX_DOORBELL(uint32_t q) { return 0x2C0000 + 4 * q; }
