// The packet-processing tables of the five hardware blocks.
#pragma once

#include "adapters/module7/ice_type.h"

// A group of the second table and its property list (32 bytes per group).
struct ice_vsig_entry {
  ice_list_entry prop_lst;
  uint8_t in_use;
  uint8_t reserved[15];
};
static_assert(sizeof(ice_vsig_entry) == 32, "group entry is 32 bytes");

// Profile map and property entries (only a loaded package adds any).
struct ice_prof_map {
  ice_list_entry list;
  ice_list_entry flows;  // flow entries, each an ice_list_entry of its own allocation
};

ice_status ice_alloc_pipe_tables(ice_hw *hw);
void ice_free_pipe_tables(ice_hw *hw);
