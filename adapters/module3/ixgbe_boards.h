// What a device ID tells the 10-gigabit module beyond its MAC type: the
// boards whose PHY, link or LEDs differ from the rest of their MAC type, and
// the slow parts. One table of device IDs holds it, so a board is added in
// one row instead of at every place that asks.
#pragma once

#include <stdint.h>

enum IXGBE_BOARD_TRAIT : uint32_t {
  IXGBE_BOARD_SLOW = 1u << 0,                   // a slow part: long waits, the link fixed at 1 Gb/s
  IXGBE_BOARD_KX_1G = 1u << 1,                  // 1 Gb/s backplane (KX) only
  IXGBE_BOARD_CORTINA_I2C = 1u << 2,            // a Cortina PHY on I2C, behind the MAC's mux
  IXGBE_BOARD_CORTINA_MDIO = 1u << 3,           // a Cortina PHY on MDIO; the instance in EEPROM word 0x45
  IXGBE_BOARD_SFP_X550A = 1u << 4,              // SFP link set up the X550EM_a way
  IXGBE_BOARD_1G_COPPER_NO_MAC_LINK = 1u << 5,  // 1 Gb/s copper: no LEDs, flow control or EEE the MAC drives
  IXGBE_BOARD_FIRMWARE_PHY = 1u << 6,           // the PHY run by the firmware (SGMII, down to 10 Mb/s)
  IXGBE_BOARD_SGMII = 1u << 7,                  // SGMII backplane, sideband through the X550 path
  IXGBE_BOARD_PHY_LEDS = 1u << 8,               // LEDs on the external copper PHY
  IXGBE_BOARD_NO_DA_COPPER = 1u << 9,           // direct-attach copper modules not supported in its cages
  IXGBE_BOARD_QSFP_SHARED_I2C = 1u << 10,       // QSFP cage on an I2C bus shared between the ports
  IXGBE_BOARD_TN_OVERTEMP = 1u << 11,           // a copper PHY that raises a temperature alarm
  IXGBE_BOARD_NO_FC_AUTONEG = 1u << 12,         // a backplane that does not negotiate flow control
  IXGBE_BOARD_BLINK_LED1 = 1u << 13,            // identifies itself by blinking LED 1, not LED 0
  IXGBE_BOARD_SFP_LOOPBACK_PLUG = 1u << 14,     // an SFP+ port whose loopback plug the analog block reports
};

// Whether the board of a device ID has all the traits in `traits`.
bool ixgbe_board_has(uint16_t device_id, uint32_t traits);
