// Link and PHY commands of the shared code: link information and its
// refresh, the PHY abilities with the media type, the PHY configuration, the
// MAC configuration and the other port commands the NAL module sends.
#pragma once

#include "adapters/module5/i40e_type.h"

constexpr uint16_t I40E_PHY_ABILITIES_SIZE = 536;

i40e_status i40e_aq_get_link_info(i40e_hw *hw, bool enable_lse, i40e_link_status *link, i40e_asq_cmd_details *cd);
i40e_status i40e_update_link_info(i40e_hw *hw);
i40e_status i40e_get_link_status(i40e_hw *hw, bool *link_up);
uint32_t i40e_media_from_phy_type(i40e_hw *hw);
i40e_status i40e_aq_read_phy_caps(i40e_hw *hw, bool qualified_modules, bool report_init, uint8_t *abilities,
                                  i40e_asq_cmd_details *cd);
// The 16-byte PHY configuration (bytes 16-31 of the command).
i40e_status i40e_aq_set_phy_config(i40e_hw *hw, const uint8_t *config, i40e_asq_cmd_details *cd);
i40e_status i40e_aq_cmd_0603(i40e_hw *hw, uint16_t max_frame, bool crc, uint16_t pacing, bool drop,
                             i40e_asq_cmd_details *cd);
i40e_status i40e_aq_cmd_0110(i40e_hw *hw, i40e_asq_cmd_details *cd);
void i40e_send_0110(i40e_hw *hw);
i40e_status i40e_aq_cmd_0613(i40e_hw *hw, uint16_t mask, i40e_asq_cmd_details *cd);
i40e_status i40e_aq_cmd_0618(i40e_hw *hw, uint8_t b16, uint8_t b17, uint8_t b18, i40e_asq_cmd_details *cd);
i40e_status i40e_aq_cmd_0622(i40e_hw *hw, uint8_t b16, i40e_asq_cmd_details *cd);
i40e_status i40e_aq_stop_lldp(i40e_hw *hw, bool shutdown, bool persistent, i40e_asq_cmd_details *cd);

// Media types of the shared code.
constexpr uint32_t I40E_MEDIA_UNKNOWN = 0;
constexpr uint32_t I40E_MEDIA_FIBER = 1;
constexpr uint32_t I40E_MEDIA_BASET = 2;
constexpr uint32_t I40E_MEDIA_BACKPLANE = 3;
constexpr uint32_t I40E_MEDIA_CX4 = 4;
constexpr uint32_t I40E_MEDIA_DA = 5;
