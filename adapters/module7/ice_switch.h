// Switch information kept by the hardware code: the recipe table and the
// switch configuration read when the adapter is started with traffic.
#pragma once

#include "adapters/module7/ice_type.h"

// One filter rule on a recipe's rule lists.
struct ice_fltr_mgmt_list_entry {
  ice_list_entry list_entry;  // first: the lists link through it
  void *sub_alloc;            // freed with the entry when the recipe says so
};

// A VSI-list map entry or recipe group entry.
struct ice_sw_list_entry {
  ice_list_entry list_entry;
};

constexpr uint16_t ice_aqc_opc_get_sw_cfg = 0x0200;

ice_status ice_init_switch_recipes(ice_hw *hw, ice_sw_recipe **recp_list);
void ice_free_recipe_rules(ice_hw *hw, ice_switch_info *sw);
void ice_free_switch_info(ice_hw *hw);
// Reads the firmware's switch configuration into the port records.
ice_status ice_get_initial_sw_cfg(ice_hw *hw);
