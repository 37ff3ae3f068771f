// The shared code's MAC type of each X710-family device ID, at the edges of
// the ranges of IDs each type takes, and the vendor it insists on.
#include "adapters/module5/i40e_common.h"
#include "tests/x710/harness.h"

namespace x710test {
namespace {

TEST(I40eMacTypeTest, DeviceIdsMapToTheSharedCodesMacTypes) {
  struct Case {
    uint16_t device;
    uint32_t mac_type;
    // clang-format off
  } cases[] = {
      {0x0CF8, I40E_MAC_XL710},   {0x0D58, I40E_MAC_XL710},   {0x101F, I40E_MAC_XL710},    {0x104E, I40E_MAC_XL710},
      {0x104F, I40E_MAC_XL710},   {0x1050, I40E_MAC_GENERIC}, {0x154B, I40E_MAC_XL710},    {0x154C, I40E_MAC_VF},
      {0x1571, I40E_MAC_VF},      {0x1572, I40E_MAC_XL710},   {0x1574, I40E_MAC_XL710},    {0x1575, I40E_MAC_GENERIC},
      {0x157F, I40E_MAC_GENERIC}, {0x1580, I40E_MAC_XL710},   {0x158B, I40E_MAC_XL710},    {0x158C, I40E_MAC_GENERIC},
      {0x15FF, I40E_MAC_XL710},   {0x1889, I40E_MAC_VF},      {0x374C, I40E_MAC_X722},     {0x374D, I40E_MAC_X722_VF},
      {0x37CC, I40E_MAC_X722},    {0x37CD, I40E_MAC_X722_VF}, {0x37CE, I40E_MAC_X722},     {0x37D3, I40E_MAC_X722},
      {0x37D4, I40E_MAC_GENERIC}, {0xF0A2, I40E_MAC_X722},    {0xF0A3, I40E_MAC_X722_VF},  {0xF0A4, I40E_MAC_X722_VF},
      {0xF0A5, I40E_MAC_GENERIC}, {0xFAFA, I40E_MAC_XL710},   {0xFAFB, I40E_MAC_VF},       {0x1592, I40E_MAC_GENERIC},
  };
  // clang-format on
  for (const Case &c : cases) {
    i40e_hw hw = {};
    hw.vendor_id = 0x8086;
    hw.device_id = c.device;
    EXPECT_EQ(i40e_set_mac_type(&hw), I40E_SUCCESS) << std::hex << c.device;
    EXPECT_EQ(hw.mac_type, c.mac_type) << std::hex << c.device;
  }
  i40e_hw other = {};
  other.vendor_id = 0x8087;
  other.device_id = 0x1572;
  EXPECT_EQ(i40e_set_mac_type(&other), I40E_ERR_DEVICE_NOT_SUPPORTED);
}

}  // namespace
}  // namespace x710test
