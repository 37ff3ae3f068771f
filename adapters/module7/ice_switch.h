// Switch information kept by the hardware code: the recipe table and the
// switch configuration read when the adapter is started with traffic.
#pragma once

#include "adapters/module7/ice_sched.h"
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

// The transmit context of one LAN queue of a VSI and traffic class (36
// bytes): the handle it was enabled with (0xFFFF: none) and its scheduler
// node's TEID.
constexpr uint16_t ICE_INVAL_Q_HANDLE = 0xFFFF;
struct ice_q_ctx {
  uint16_t q_handle;
  uint16_t rsvd;
  uint32_t q_teid;
  uint8_t rsvd2[28];
};
static_assert(sizeof(ice_q_ctx) == 36, "queue context is 36 bytes");

// A VSI the module uses: its number, its scheduler node per traffic class
// and the LAN queue contexts of each traffic class.
struct ice_vsi_ctx {
  uint16_t vsi_num;
  ice_sched_node *vsi_node[ICE_MAX_TRAFFIC_CLASS];
  uint16_t max_lanq[ICE_MAX_TRAFFIC_CLASS];
  uint16_t num_lan_q_entries[ICE_MAX_TRAFFIC_CLASS];
  ice_q_ctx *lan_q_ctx[ICE_MAX_TRAFFIC_CLASS];
};

bool ice_is_vsi_valid(ice_hw *hw, uint16_t vsi_handle);
ice_vsi_ctx *ice_get_vsi_ctx(ice_hw *hw, uint16_t vsi_handle);
// Records VSI number `vsi_num` under `vsi_handle` (-1 for a handle out of
// range, -14 when the handle is taken, -11 without memory).
ice_status ice_add_vsi_ctx(ice_hw *hw, uint16_t vsi_handle, uint16_t vsi_num);
void ice_clear_vsi_ctx(ice_hw *hw, uint16_t vsi_handle);
void ice_clear_all_vsi_ctx(ice_hw *hw);

ice_status ice_init_switch_recipes(ice_hw *hw, ice_sw_recipe **recp_list);
void ice_free_recipe_rules(ice_hw *hw, ice_switch_info *sw);
void ice_free_switch_info(ice_hw *hw);
// Reads the firmware's switch configuration into the port records.
ice_status ice_get_initial_sw_cfg(ice_hw *hw);
