// Bring-up of the E810 hardware code (MAC type, resets, queues, NVM, ports)
// and the discovery commands it runs: capabilities, MAC addresses, PHY
// capabilities and link information.
#pragma once

#include "adapters/module7/ice_type.h"

// MAC types of the hardware code.
constexpr uint32_t ICE_MAC_UNKNOWN = 0;
constexpr uint32_t ICE_MAC_TYPE1 = 1;
constexpr uint32_t ICE_MAC_E810 = 2;
constexpr uint32_t ICE_MAC_TYPE3 = 3;

ice_status ice_set_mac_type(ice_hw *hw);
ice_status ice_init_hw(ice_hw *hw);

// Reset requests of ice_trigger_reset.
constexpr uint32_t ICE_RESET_CORER = 1;
constexpr uint32_t ICE_RESET_GLOBR = 2;
constexpr uint32_t ICE_RESET_EMPR = 3;
constexpr uint32_t ICE_RESET_PFR = 4;
ice_status ice_trigger_reset(ice_hw *hw, uint32_t request);
ice_status ice_reset_pf(ice_hw *hw);
ice_status ice_wait_reset_done(ice_hw *hw);

void ice_init_fixed_regs(ice_hw *hw);
ice_status ice_fwlog_uart_disable(ice_hw *hw);
ice_status ice_set_burst_size(ice_hw *hw, uint32_t bytes);

// Capabilities, ports and addresses.
ice_status ice_aq_list_caps(ice_hw *hw, void *buf, uint16_t buf_size, uint32_t *cap_count, uint16_t opcode,
                            ice_sq_cd *cd);
ice_status ice_list_caps(ice_hw *hw, uint16_t opcode);
ice_status ice_read_caps(ice_hw *hw);
void ice_store_caps(ice_hw *hw, const void *buf, uint32_t cap_count, uint16_t opcode);
void ice_dump_led_caps(ice_hw *hw, const ice_hw_common_caps *caps, const char *prefix);
void ice_dump_sdp_caps(ice_hw *hw, const ice_hw_common_caps *caps, const char *prefix);
ice_status ice_aq_read_mac_addrs(ice_hw *hw, void *buf, uint16_t buf_size, ice_sq_cd *cd);
ice_status ice_aq_read_phy_caps(ice_port_info *pi, bool qual_mods, uint8_t report_mode, void *pcaps, ice_sq_cd *cd);
ice_status ice_aq_read_link_info(ice_port_info *pi, bool ena_lse, ice_link_status *link, ice_sq_cd *cd);
uint32_t ice_media_from_phy_type(ice_port_info *pi);
bool ice_port_has_topology(ice_port_info *pi);
ice_status ice_aq_cmd_0603(ice_hw *hw, uint16_t value, ice_sq_cd *cd);

constexpr uint16_t ICE_PHY_CAPS_BUF_SIZE = 560;
constexpr uint8_t ICE_AQC_REPORT_TOPO_CAP = 0x2;
constexpr uint8_t ICE_AQC_REPORT_SW_CFG = 0x4;

// Commands of the catalogue that the NVM road sends.
ice_status ice_aq_set_pf_context(ice_hw *hw, uint8_t value, ice_sq_cd *cd);
void ice_aq_cmd_0110(ice_hw *hw);

// Port records.
void ice_free_port_info(ice_hw *hw);
