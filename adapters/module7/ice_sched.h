// The transmit scheduler tree of a port, built from the firmware's default
// topology when the adapter is started with transmit and receive.
#pragma once

#include "adapters/module7/ice_type.h"

constexpr int ICE_SCHED_ELEM_SIZE = 24;
constexpr int ICE_SCHED_MAX_LAYERS = 9;

struct ice_sched_node {
  ice_sched_node *parent;
  ice_sched_node *sibling;  // next node of the same layer
  ice_sched_node **children;
  uint8_t info[ICE_SCHED_ELEM_SIZE];  // the element: parent TEID, TEID, type, ...
  uint8_t tx_sched_layer;
  uint8_t tc_num;
  uint8_t num_children;
  uint16_t max_children;
};

// A rate-limit profile kept on one of a port's nine lists.
struct ice_aqc_rl_profile_info {
  ice_list_entry list_entry;  // first: the list links through it
  uint32_t prof_id_ref;       // users of the profile
  uint8_t profile[16];
};

// Element types.
constexpr uint8_t ICE_AQC_ELEM_TYPE_ROOT_PORT = 1;
constexpr uint8_t ICE_AQC_ELEM_TYPE_TC = 2;
constexpr uint8_t ICE_AQC_ELEM_TYPE_SE_GENERIC = 3;
constexpr uint8_t ICE_AQC_ELEM_TYPE_ENTRY_POINT = 4;
constexpr uint8_t ICE_AQC_ELEM_TYPE_LEAF = 5;

uint32_t ice_sched_node_teid(const ice_sched_node *node);
uint8_t ice_sched_node_type(const ice_sched_node *node);

ice_status ice_sched_read_layer_info(ice_hw *hw);
void ice_sched_read_psm_clock(ice_hw *hw);
ice_status ice_sched_build_port_tree(ice_port_info *pi);
void ice_sched_free_port_tree(ice_port_info *pi);
void ice_sched_clear_port(ice_port_info *pi);
void ice_sched_release_all(ice_hw *hw);

ice_sched_node *ice_sched_find_node_by_teid(ice_sched_node *start, uint32_t teid);
// The node of traffic class `tc` (a child of the root), or null.
ice_sched_node *ice_sched_get_tc_node(ice_port_info *pi, uint8_t tc);
// Adds `count` generic scheduler elements under `parent` (0x0401) and to the
// tree at `layer`; their TEIDs go to `teids` when given.
ice_status ice_sched_add_elems(ice_port_info *pi, ice_sched_node *parent, uint8_t layer, uint16_t count,
                               uint32_t *teids);
ice_status ice_sched_add_node(ice_port_info *pi, uint8_t layer, const uint8_t *info);
void ice_free_sched_node(ice_port_info *pi, ice_sched_node *node);

ice_status ice_aq_get_dflt_topo(ice_hw *hw, uint8_t lport, void *buf, uint16_t buf_size, uint8_t *num_branches,
                                ice_sq_cd *cd);
ice_status ice_query_sched_elem(ice_hw *hw, uint32_t teid, uint8_t *elem);
ice_status ice_sched_remove_elems(ice_hw *hw, ice_sched_node *parent, uint16_t count, const uint32_t *teids);
// Suspends (`suspend` set, 0x0409) or resumes (0x040A) the scheduler
// elements of `count` TEIDs; a firmware that did not do all of them fails
// the operation.
ice_status ice_sched_suspend_resume_elems(ice_hw *hw, uint16_t count, const uint32_t *teids, bool suspend);
ice_status ice_aq_remove_rl_profile(ice_hw *hw, ice_aqc_rl_profile_info *profile);
