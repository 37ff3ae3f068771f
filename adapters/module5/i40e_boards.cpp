// The device-ID tables of the X710 module: MAC types by ranges of IDs, and
// the boards that differ from the rest of their MAC type.
#include "adapters/module5/i40e_boards.h"

#include "adapters/module5/i40e_type.h"
#include "src/module_i.h"

namespace {

// clang-format off
constexpr NAL_DEVICE_ID_RANGE kMacTypes[] = {
    {0x0CF8, 0x0CF8, I40E_MAC_XL710}, {0x0D58, 0x0D58, I40E_MAC_XL710},   {0x101F, 0x101F, I40E_MAC_XL710},
    {0x104E, 0x104F, I40E_MAC_XL710}, {0x154B, 0x154B, I40E_MAC_XL710},   {0x1572, 0x1574, I40E_MAC_XL710},
    {0x1580, 0x158B, I40E_MAC_XL710}, {0x15FF, 0x15FF, I40E_MAC_XL710},   {0xFAFA, 0xFAFA, I40E_MAC_XL710},
    {0x154C, 0x154C, I40E_MAC_VF},    {0x1571, 0x1571, I40E_MAC_VF},      {0x1889, 0x1889, I40E_MAC_VF},
    {0xFAFB, 0xFAFB, I40E_MAC_VF},    {0x374C, 0x374C, I40E_MAC_X722},    {0x37CC, 0x37CC, I40E_MAC_X722},
    {0x37CE, 0x37D3, I40E_MAC_X722},  {0xF0A2, 0xF0A2, I40E_MAC_X722},    {0x374D, 0x374D, I40E_MAC_X722_VF},
    {0x37CD, 0x37CD, I40E_MAC_X722_VF}, {0xF0A3, 0xF0A4, I40E_MAC_X722_VF},
};
// clang-format on

// clang-format off
constexpr NAL_DEVICE_TRAITS kBoards[] = {
    {0x101F, I40E_BOARD_CLAUSE45_PHY},
    {0x154B, I40E_BOARD_LONG_TIMEOUTS},
    {0x154C, I40E_BOARD_LONG_TIMEOUTS},
    {0x1586, I40E_BOARD_CLAUSE45_PHY | I40E_BOARD_COPPER_PHY | I40E_BOARD_COPPER_MEDIA},
    {0x1587, I40E_BOARD_FLEX10},
    {0x1588, I40E_BOARD_FLEX10},
    {0x1589, I40E_BOARD_CLAUSE45_PHY | I40E_BOARD_COPPER_PHY | I40E_BOARD_COPPER_MEDIA},
    {0x158A, I40E_BOARD_CLAUSE45_PHY | I40E_BOARD_FEC},
    {0x158B, I40E_BOARD_CLAUSE45_PHY | I40E_BOARD_FEC},
    {0x15FF, I40E_BOARD_CLAUSE45_PHY},
    {0x37CD, I40E_BOARD_LOW_INIT_FLAGS},
    {0x37D1, I40E_BOARD_CLAUSE22_PHY | I40E_BOARD_OWN_PHY_HANDOVER},
    {0x37D2, I40E_BOARD_CLAUSE45_PHY | I40E_BOARD_COPPER_MEDIA},
    {0x37D3, I40E_BOARD_CORTINA_PHY | I40E_BOARD_OWN_PHY_HANDOVER},
    {0xF0A2, I40E_BOARD_LONG_TIMEOUTS | I40E_BOARD_LONG_AQ_TIMEOUT},
    {0xF0A3, I40E_BOARD_LONG_TIMEOUTS | I40E_BOARD_LONG_AQ_TIMEOUT},
    {0xFAFA, I40E_BOARD_LONG_AQ_TIMEOUT},
};
// clang-format on

}  // namespace

// Looks the ID up in kMacTypes, where both ends of a row belong to its range: 0x1583 lies in
// 0x1580 to 0x158B and gives I40E_MAC_XL710, while 0x37CD has a row of its own as a VF between
// X722 rows. The vendor is not looked at here, so i40e_set_mac_type tests it before asking. VF
// types come back like any other, and the caller must refuse those it cannot drive.
uint32_t i40e_mac_type_of_device(uint16_t device_id) {
  return _NalDeviceIdRangeValue(kMacTypes, device_id, I40E_MAC_GENERIC);
}

// Each row of kBoards names one exact ID, and a query with several bits needs them all in that
// row: 0x1586 has both copper traits, but 0x37D2 has only I40E_BOARD_COPPER_MEDIA, so asking it
// for both gives false. A row here gives no MAC type; a new board needs its ID in kMacTypes as
// well.
bool i40e_board_has(uint16_t device_id, uint32_t traits) { return _NalDeviceHasTraits(kBoards, device_id, traits); }
