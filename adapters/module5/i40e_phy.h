// External PHY access of the shared code: clause-22 and clause-45 cycles on
// the MDIO registers, the PHY register commands of the firmware, the PHY
// address table and the PHY LED blink.
#pragma once

#include "adapters/module5/i40e_type.h"

i40e_status i40e_read_phy_register_clause22(i40e_hw *hw, uint16_t reg, uint8_t phy_addr, uint16_t *value);
i40e_status i40e_write_phy_register_clause22(i40e_hw *hw, uint16_t reg, uint8_t phy_addr, uint16_t value);
i40e_status i40e_read_phy_register_clause45(i40e_hw *hw, uint8_t page, uint16_t reg, uint8_t phy_addr, uint16_t *value);
i40e_status i40e_write_phy_register_clause45(i40e_hw *hw, uint8_t page, uint16_t reg, uint8_t phy_addr, uint16_t value);
i40e_status i40e_read_phy_register(i40e_hw *hw, uint8_t page, uint16_t reg, uint8_t phy_addr, uint16_t *value);
i40e_status i40e_write_phy_register(i40e_hw *hw, uint8_t page, uint16_t reg, uint8_t phy_addr, uint16_t value);
uint8_t i40e_get_phy_address(i40e_hw *hw, uint8_t index);
i40e_status i40e_blink_phy_led(i40e_hw *hw, uint32_t seconds, uint32_t interval_ms);

// PHY select 1 with an interface number: bits of byte 18 (feature flag 0x40).
constexpr uint8_t I40E_PHY_SELECT_EXTERNAL = 1;
constexpr uint8_t I40E_PHY_SELECT_CORTINA = 3;
i40e_status i40e_aq_set_phy_register(i40e_hw *hw, uint8_t phy_select, uint8_t dev_addr, bool page_change, bool set_mdio,
                                     uint8_t mdio_num, uint32_t reg, uint32_t value, i40e_asq_cmd_details *cd);
i40e_status i40e_aq_get_phy_register(i40e_hw *hw, uint8_t phy_select, uint8_t dev_addr, bool page_change, bool set_mdio,
                                     uint8_t mdio_num, uint32_t reg, uint32_t *value, i40e_asq_cmd_details *cd);
