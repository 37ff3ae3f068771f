// The device-ID tables of the E810 module: MAC types by ranges of IDs, and
// the boards that differ from the rest of their MAC type.
#include "adapters/module7/ice_boards.h"

#include "adapters/module7/ice_common.h"
#include "src/module_i.h"

namespace {

// clang-format off
constexpr NAL_DEVICE_ID_RANGE kMacTypes[] = {
    {0x124C, 0x124F, ICE_MAC_TYPE3}, {0x151D, 0x151D, ICE_MAC_TYPE3}, {0x1590, 0x1593, ICE_MAC_E810},
    {0x1598, 0x159B, ICE_MAC_E810},  {0x1888, 0x1888, ICE_MAC_TYPE1}, {0x188A, 0x188F, ICE_MAC_TYPE3},
    {0x1895, 0x1896, ICE_MAC_TYPE3}, {0x1890, 0x1894, ICE_MAC_TYPE3}, {0x1897, 0x189A, ICE_MAC_TYPE3},
};
// clang-format on

// clang-format off
constexpr NAL_DEVICE_TRAITS kBoards[] = {
    {0x124C, ICE_BOARD_TOOLS_QUEUE_IN_CSRS},
    {0x124D, ICE_BOARD_TOOLS_QUEUE_IN_CSRS},
    {0x124E, ICE_BOARD_TOOLS_QUEUE_IN_CSRS},
    {0x124F, ICE_BOARD_TOOLS_QUEUE_IN_CSRS},
    {0x151D, ICE_BOARD_TOOLS_QUEUE_IN_CSRS},
    {0x1888, ICE_BOARD_SLOW},
    {0x188A, ICE_BOARD_MULTI_LPORT},
    {0x188B, ICE_BOARD_MULTI_LPORT},
    {0x188C, ICE_BOARD_MULTI_LPORT},
    {0x188D, ICE_BOARD_MULTI_LPORT},
    {0x188E, ICE_BOARD_MULTI_LPORT},
    {0x188F, ICE_BOARD_MULTI_LPORT},
    {0x1895, ICE_BOARD_MULTI_LPORT},
    {0x1896, ICE_BOARD_MULTI_LPORT},
};
// clang-format on

}  // namespace

uint32_t ice_mac_type_of_device(uint16_t device_id) {
  return _NalDeviceIdRangeValue(kMacTypes, device_id, ICE_MAC_UNKNOWN);
}

bool ice_board_has(uint16_t device_id, uint32_t traits) { return _NalDeviceHasTraits(kBoards, device_id, traits); }
