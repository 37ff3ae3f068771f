// The boards of the 10-gigabit module that differ from the rest of their MAC
// type, by device ID.
#include "adapters/module3/ixgbe_boards.h"
#include "src/module_i.h"

namespace {

// clang-format off
constexpr NAL_DEVICE_TRAITS kBoards[] = {
    {0x10E1, IXGBE_BOARD_NO_DA_COPPER},
    {0x10FB, IXGBE_BOARD_SFP_LOOPBACK_PLUG},
    {0x151C, IXGBE_BOARD_TN_OVERTEMP},
    {0x154A, IXGBE_BOARD_BLINK_LED1},
    {0x1558, IXGBE_BOARD_QSFP_SHARED_I2C},
    {0x15AC, IXGBE_BOARD_CORTINA_I2C},
    {0x15AD, IXGBE_BOARD_PHY_LEDS},
    {0x15AE, IXGBE_BOARD_1G_COPPER_NO_MAC_LINK},
    {0x15B0, IXGBE_BOARD_NO_FC_AUTONEG},
    {0x15C3, IXGBE_BOARD_KX_1G},
    {0x15C4, IXGBE_BOARD_SFP_X550A},
    {0x15C6, IXGBE_BOARD_SGMII},
    {0x15C7, IXGBE_BOARD_SGMII},
    {0x15C8, IXGBE_BOARD_PHY_LEDS},
    {0x15CE, IXGBE_BOARD_CORTINA_MDIO | IXGBE_BOARD_SFP_X550A},
    {0x15E4, IXGBE_BOARD_FIRMWARE_PHY},
    {0x15E5, IXGBE_BOARD_FIRMWARE_PHY},
    {0xF0C2, IXGBE_BOARD_SLOW},
    {0xF0C4, IXGBE_BOARD_SLOW},
    {0xF0C6, IXGBE_BOARD_SLOW},
    {0xF0C7, IXGBE_BOARD_SLOW},
    {0xF0C9, IXGBE_BOARD_SLOW},
};
// clang-format on

}  // namespace

bool ixgbe_board_has(uint16_t device_id, uint32_t traits) { return _NalDeviceHasTraits(kBoards, device_id, traits); }
