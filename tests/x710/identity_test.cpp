// The X710 family's identity decisions: which device IDs it opens and as what
// NAL MAC type, and which feature flags a firmware API version turns on.
#include <gtest/gtest.h>

#include "adapters/module5/i40e_common.h"
#include "adapters/module5/i40e_i.h"
#include "adapters/module5/i40e_nvm.h"
#include "src/module_i.h"

namespace {

struct MacTypeCase {
  uint16_t vendor;
  uint16_t device;
  NAL_MAC_TYPE expected;
};

TEST(X710Identity, NalMacTypeFromIds) {
  // clang-format off
  const MacTypeCase cases[] = {
      {0x8086, 0x1572, 0x50001}, {0x8086, 0x154B, 0x50001}, {0x8086, 0x158B, 0x50001}, {0x8086, 0x1583, 0x50001},
      {0x8086, 0xFAFA, 0x50001}, {0x8086, 0x15FF, 0x50001}, {0x8086, 0x0CF8, 0x50001}, {0x8086, 0x37D0, 0x50003},
      {0x8086, 0xF0A2, 0x50003}, {0x8086, 0x1571, 0x50064}, {0x8086, 0x374D, 0x50064}, {0x8086, 0xF0A4, 0x50064},
      {0x8086, 0xFBFB, 0},       {0x8086, 0x1592, 0},       {0x8086, 0x1575, 0},       {0x10EC, 0x1572, 0},
  };
  // clang-format on
  for (const MacTypeCase &c : cases) {
    NAL_DEVICE_IDS ids = {c.vendor, c.device, 0x8086, 0x0001, 0x02};
    EXPECT_EQ(_NalI40eGetMacTypeFromIds(&ids), c.expected) << std::hex << c.vendor << ":" << c.device;
  }
  EXPECT_EQ(_NalI40eGetMacTypeFromIds(nullptr), 0u);
}

struct FlagsCase {
  uint32_t mac_type;
  uint16_t major, minor;
  uint64_t expected;
};

TEST(X710Identity, FeatureFlagsByApiVersion) {
  // clang-format off
  const FlagsCase cases[] = {
      {I40E_MAC_XL710, 1, 4, 0x00},  {I40E_MAC_XL710, 1, 5, 0x08},  {I40E_MAC_XL710, 1, 6, 0x08},
      {I40E_MAC_XL710, 1, 7, 0x1E},  {I40E_MAC_XL710, 1, 8, 0xBE},  {I40E_MAC_XL710, 1, 9, 0xFE},
      {I40E_MAC_XL710, 1, 11, 0xFE}, {I40E_MAC_XL710, 2, 0, 0xFE},  {I40E_MAC_X722, 1, 5, 0x09},
      {I40E_MAC_X722, 1, 6, 0x19},   {I40E_MAC_X722, 1, 9, 0xFD},   {I40E_MAC_X722, 1, 10, 0x1FD},
  };
  // clang-format on
  for (const FlagsCase &c : cases) {
    i40e_hw hw = {};
    hw.mac_type = c.mac_type;
    hw.aq.api_maj_ver = c.major;
    hw.aq.api_min_ver = c.minor;
    i40e_set_hw_flags(&hw);
    EXPECT_EQ(hw.flags, c.expected) << "MAC type " << c.mac_type << " API " << c.major << "." << c.minor;
    // The X710's shadow RAM is never read through the admin queue.
    if (c.mac_type == I40E_MAC_XL710) EXPECT_EQ(hw.flags & I40E_HW_FLAG_AQ_SRCTL_ACCESS_ENABLE, 0u);
  }
}

TEST(X710Identity, ChecksumAreaIsTakenInThirtyTwoBits) {
  // A cleared VPD pointer excludes nothing: no area wraps to the start.
  EXPECT_FALSE(i40e_sr_word_in_area(0x0000, 0xFFFF));
  EXPECT_FALSE(i40e_sr_word_in_area(0x01FE, 0xFFFF));
  EXPECT_TRUE(i40e_sr_word_in_area(0xFFFF, 0xFFFF));
  EXPECT_TRUE(i40e_sr_word_in_area(0x040A, 0x040A));
  EXPECT_TRUE(i40e_sr_word_in_area(0x0609, 0x040A));
  EXPECT_FALSE(i40e_sr_word_in_area(0x060A, 0x040A));
  EXPECT_FALSE(i40e_sr_word_in_area(0x0409, 0x040A));
}

}  // namespace
