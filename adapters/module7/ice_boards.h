// What a device ID tells the E810 module beyond its MAC type: the slow parts,
// the boards with several logical ports behind one function, and the parts
// whose Tools queue is in the CSRs. One table of device IDs holds it, so a
// board is added in one row instead of at every place that asks.
#pragma once

#include <stdint.h>

enum ICE_BOARD_TRAIT : uint32_t {
  ICE_BOARD_SLOW = 1u << 0,                 // a slow part (hw->slow_mode)
  ICE_BOARD_MULTI_LPORT = 1u << 1,          // several logical ports behind one function (hw->multi_lport)
  ICE_BOARD_TOOLS_QUEUE_IN_CSRS = 1u << 2,  // the Tools queue in the CSRs on every revision (Idaville platform)
};

// The hardware code's MAC type of a device ID (ICE_MAC_UNKNOWN when none).
uint32_t ice_mac_type_of_device(uint16_t device_id);

// Whether the board of a device ID has all the traits in `traits`.
bool ice_board_has(uint16_t device_id, uint32_t traits);
