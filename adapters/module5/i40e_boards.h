// What a device ID tells the X710 module beyond its MAC type: how the board's
// PHY is reached, the features only some boards carry, and the parts whose
// firmware answers slowly. One table of device IDs holds it all, so a board
// is added in one row instead of at every place that asks.
#pragma once

#include <stdint.h>

enum I40E_BOARD_TRAIT : uint32_t {
  I40E_BOARD_LONG_TIMEOUTS = 1u << 0,     // the firmware's waits are long (hw->long_timeouts)
  I40E_BOARD_LONG_AQ_TIMEOUT = 1u << 1,   // a sent command may take I40E_ASQ_CMD_TIMEOUT_LONG
  I40E_BOARD_CLAUSE45_PHY = 1u << 2,      // PHY registers through clause-45 commands
  I40E_BOARD_CLAUSE22_PHY = 1u << 3,      // PHY registers through clause-22 commands
  I40E_BOARD_CORTINA_PHY = 1u << 4,       // a Cortina PHY with its own register access and ID
  I40E_BOARD_COPPER_PHY = 1u << 5,        // LEDs on the PHY; its commands not through firmware 6 before API 1.9
  I40E_BOARD_COPPER_MEDIA = 1u << 6,      // the media is known without a module to wait for
  I40E_BOARD_FLEX10 = 1u << 7,            // Flex10 partitioning
  I40E_BOARD_FEC = 1u << 8,               // FEC capabilities and mode
  I40E_BOARD_OWN_PHY_HANDOVER = 1u << 9,  // the PHY interface is handed over by a protocol of the board's own
  I40E_BOARD_LOW_INIT_FLAGS = 1u << 10,   // takes only the low byte of the initialisation flags
};

// The shared code's MAC type of a device ID (I40E_MAC_GENERIC when none).
uint32_t i40e_mac_type_of_device(uint16_t device_id);

// Whether the board of a device ID has all the traits in `traits`.
bool i40e_board_has(uint16_t device_id, uint32_t traits);
