#include "vpdtool/nictypes.h"

#include <string.h>

#include "src/nalmodule.h"
#include "vpdtool/nvmdata.h"

namespace {

// The version words, named for where they lie: the X540, X550, X710,
// XXV710 and E810 share one place, the 82599 and the 1-gigabit types have
// their own.
constexpr NVM_VERSION_WORDS VERSION_WORDS_18_2E_2D = {0x18, 0x2E, 0x2D};
constexpr NVM_VERSION_WORDS VERSION_WORDS_29_2E_2D = {0x29, 0x2E, 0x2D};
constexpr NVM_VERSION_WORDS VERSION_WORDS_05_43_42 = {0x05, 0x43, 0x42};

constexpr uint16_t MAC_ORDER_BIT = 1u << 3;
constexpr uint16_t X550_MAC_ORDER_BIT = 1u << 15;

// One row per NIC type, in NIC type order. The X550's header reaches word
// 0x41 (its checksum covers 0x00-0x41 directly); the X710 family's reaches
// its module pointers and the MAC chain pointer 0x48, the E810's its module
// pointers 0x42-0x47. The MAC places: an order word's bit and the two places
// it orders (the first holds LAN1 while the bit is clear); on the X550 the
// two words that point one word before each address; on the X710 family the
// word that starts the MAC chain.
// clang-format off
constexpr NIC_TYPE_ROW NicTypeRows[] = {
    {.Type = NIC_TYPE_X540, .Module = NAL_MODULE_IXGBE, .HeaderLastWord = 0x3F, .KeepsShadowRam = true,
     .Version = VERSION_WORDS_18_2E_2D,
     .AreaWay = VPD_AREA_FIXED, .VpdOffset = 0x700,
     .CapabilityWay = VPD_CAPABILITY_NONE,
     .ReadMacs = ReadOrderedPairMacs, .Mac = {.OrderWord = 0x244, .OrderBit = MAC_ORDER_BIT, .At = {0x262, 0x26A}},
     .SecondControllerType = NIC_TYPE_X540},
    {.Type = NIC_TYPE_I350, .Module = NAL_MODULE_I8254X, .HeaderLastWord = 0x3F, .Version = VERSION_WORDS_05_43_42,
     .AreaWay = VPD_AREA_FIXED, .VpdOffset = 0x1700,
     .CapabilityWay = VPD_CAPABILITY_NONE,
     .ReadMacs = ReadPerPortMacs, .Mac = {.At = {0x000, 0x080, 0x0C0, 0x100}},
     .SecondControllerType = NIC_TYPE_X710},
    {.Type = NIC_TYPE_X710, .Module = NAL_MODULE_I40E, .HeaderLastWord = 0x48, .KeepsShadowRam = true,
     .Version = VERSION_WORDS_18_2E_2D,
     .AreaWay = VPD_AREA_FIXED, .VpdOffset = 0x40A,
     .CapabilityWay = VPD_CAPABILITY_POINTED, .CapabilityWord = 0x08, .CapabilityDistance = 0xE7, .CapabilityBit = 0,
     .ReadMacs = ReadChainMacs, .Mac = {.At = {0x48}}},
    {.Type = NIC_TYPE_XXV710, .Module = NAL_MODULE_I40E, .HeaderLastWord = 0x48, .KeepsShadowRam = true,
     .Version = VERSION_WORDS_18_2E_2D,
     .AreaWay = VPD_AREA_FIXED, .VpdOffset = 0x40A,
     .CapabilityWay = VPD_CAPABILITY_POINTED, .CapabilityWord = 0x08, .CapabilityDistance = 0xE7, .CapabilityBit = 0,
     .ReadMacs = ReadChainMacs, .Mac = {.At = {0x48}}},
    {.Type = NIC_TYPE_X550, .Module = NAL_MODULE_IXGBE, .HeaderLastWord = 0x41, .KeepsShadowRam = true,
     .Version = VERSION_WORDS_18_2E_2D,
     .AreaWay = VPD_AREA_POINTER_WORD, .VpdOffset = 0x55B, .AreaPointerWord = NVM_VPD_POINTER_WORD,
     .ClearKeepsPointer = true,
     .CapabilityWay = VPD_CAPABILITY_FIXED, .CapabilityWord = 0x118, .CapabilityBit = 0,
     .ReadMacs = ReadPointedPairMacs, .Mac = {.OrderWord = 0x01, .OrderBit = X550_MAC_ORDER_BIT, .At = {0x09, 0x0A}},
     .SecondControllerType = NIC_TYPE_X550, .SecondControllerVersion = true, .SaysSecondControllerLans = true},
    {.Type = NIC_TYPE_82599, .Module = NAL_MODULE_IXGBE, .HeaderLastWord = 0x3F, .Version = VERSION_WORDS_29_2E_2D,
     .AreaWay = VPD_AREA_FIXED, .VpdOffset = 0x248,
     .CapabilityWay = VPD_CAPABILITY_NONE,
     .ReadMacs = ReadOrderedPairMacs, .Mac = {.OrderWord = 0x192, .OrderBit = MAC_ORDER_BIT, .At = {0x1B0, 0x1B8}}},
    {.Type = NIC_TYPE_I210, .Module = NAL_MODULE_I8254X, .HeaderLastWord = 0x3F, .KeepsShadowRam = true,
     .Version = VERSION_WORDS_05_43_42,
     .AreaWay = VPD_AREA_FIXED, .VpdOffset = 0x5F8,
     .CapabilityWay = VPD_CAPABILITY_FIXED, .CapabilityWord = 0x0A, .CapabilityBit = 12,
     .ReadMacs = ReadFirstPortMac, .Mac = {.At = {0x000}}},
    {.Type = NIC_TYPE_E810, .Module = NAL_MODULE_ICE, .HeaderLastWord = 0x47, .KeepsShadowRam = true,
     .Version = VERSION_WORDS_18_2E_2D,
     .AreaWay = VPD_AREA_TLV, .AreaPointerWord = 0x40,
     .CapabilityWay = VPD_CAPABILITY_NONE,
     .ReadMacs = ReadTlvBlockMacs},
};
// clang-format on

constexpr bool RowsInTypeOrder() {
  for (uint32_t i = 0; i < sizeof(NicTypeRows) / sizeof(NicTypeRows[0]); i++)
    if (NicTypeRows[i].Type != i + 1) return false;
  return true;
}
static_assert(RowsInTypeOrder(), "row n is NIC type n+1");

// First hit decides, so a branding that holds substrings of two types takes
// the earlier one's type, and "X520-2" only counts when nothing earlier
// matched.
struct NIC_BRANDING {
  const char *Substring;
  NIC_TYPE Type;
};
// clang-format off
constexpr NIC_BRANDING NicBrandings[] = {
    {"X540", NIC_TYPE_X540},  {"I350", NIC_TYPE_I350},  {"XL710", NIC_TYPE_X710},  {"XXV710", NIC_TYPE_XXV710},
    {"X710", NIC_TYPE_X710},  {"X550", NIC_TYPE_X550},  {"82599", NIC_TYPE_82599}, {"I210", NIC_TYPE_I210},
    {"X520-2", NIC_TYPE_82599}, {"E810", NIC_TYPE_E810},
};
// clang-format on

// clang-format off
constexpr DUAL_BOARD_ROW DualBoards[] = {
    {.SubsystemId = 0x0C11},
    {.SubsystemId = 0x0C12},
    {.SubsystemId = 0x0C13},
    {.SubsystemId = 0x0C14},
    {.SubsystemId = 0x0C15},
    {.SubsystemId = 0x0C16},
    {.SubsystemId = 0x0C17},
    {.SubsystemId = 0x0C18},
    {.SubsystemId = 0x0C19, .SecondControllerBefore = true},
    {.SubsystemId = 0x0C1A, .MacsFromFilesType = NIC_TYPE_X550},
    {.SubsystemId = 0x0C1B, .MacsFromFilesType = NIC_TYPE_I350},
};
// clang-format on

}  // namespace

const NIC_TYPE_ROW *FindNicTypeRow(NIC_TYPE type) {
  if (type == NIC_TYPE_NONE || type > sizeof(NicTypeRows) / sizeof(NicTypeRows[0])) return nullptr;
  return &NicTypeRows[type - 1];
}

NIC_TYPE NicTypeOfBranding(const char *branding) {
  for (const NIC_BRANDING &rule : NicBrandings)
    if (strstr(branding, rule.Substring) != nullptr) return rule.Type;
  return NIC_TYPE_NONE;
}

const DUAL_BOARD_ROW *FindDualBoard(uint16_t subsystemId) {
  for (const DUAL_BOARD_ROW &board : DualBoards)
    if (board.SubsystemId == subsystemId) return &board;
  return nullptr;
}
