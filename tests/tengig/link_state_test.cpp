// Link state, link capabilities and link reset through the device API on the
// X550EM ports, whose link check reads LINKS on the simulated MAC.
#include <gtest/gtest.h>

#include "tests/tengig/harness.h"
#include "tests/tengig/x550em_port.h"

namespace tengigtest {
namespace {

struct LinkCase {
  const char *name;
  uint16_t device;
  NAL_MAC_TYPE mac_type;
  uint32_t speed;         // the link the port comes up with
  uint32_t capabilities;  // link capabilities in the NAL's speed flags
  uint32_t media;         // the NAL's media type: 0 copper, 1 fibre, 3 SerDes
};

void PrintTo(const LinkCase &c, std::ostream *os) { *os << c.name; }

// clang-format off
constexpr LinkCase kCases[] = {
    {"BackplaneKr", 0x15AB, 0x30005, 0x80, 0xA0, 3},
    {"BackplaneKx4", 0x15AA, 0x30005, 0x80, 0x4A0, 3},
    {"Sgmii", 0x15C6, 0x30006, 0x20, 0x20, 3},
};
// clang-format on

class LinkState : public TengigTest, public ::testing::WithParamInterface<LinkCase> {
 protected:
  NAL_ADAPTER_HANDLE BootAndOpen(const LinkCase &c) {
    return BootLargeNvmAndOpen({c.name, "x550", c.device, c.mac_type, 0x60000000u, 0x55B});
  }
};

TEST_P(LinkState, ReportsTheLinkThePortHas) {
  const LinkCase &c = GetParam();
  NAL_ADAPTER_HANDLE h = BootAndOpen(c);
  ASSERT_NE(h, 0u);
  NAL_LINK_STATE state = {};
  ASSERT_EQ(NalGetLinkState(h, &state), 0u);
  EXPECT_EQ(state.StructureSize, sizeof(NAL_LINK_STATE));
  EXPECT_EQ(state.LinkUp, 1u);
  EXPECT_EQ(state.Speed, c.speed);
  EXPECT_EQ(state.MediaType, c.media);
  EXPECT_EQ(state.LoopbackMode, 0u);
  EXPECT_EQ(NalGetMediaType(h), c.media);
  uint32_t capabilities = 0;
  EXPECT_EQ(NalGetLinkCapabilities(h, &capabilities), 0u);
  EXPECT_EQ(capabilities, c.capabilities);
  Close(h);
}

// The MAC loopback bit of HLREG0 is what software set: the link state says so.
TEST_P(LinkState, ReportsTheMacLoopbackSoftwareSet) {
  NAL_ADAPTER_HANDLE h = BootAndOpen(GetParam());
  ASSERT_NE(h, 0u);
  uint32_t hlreg0 = 0;
  ASSERT_EQ(NalReadMacRegister32(h, 0x4240, &hlreg0), 0u);
  ASSERT_EQ(NalWriteMacRegister32(h, 0x4240, hlreg0 | 0x8000), 0u);
  NAL_LINK_STATE state = {};
  ASSERT_EQ(NalGetLinkState(h, &state), 0u);
  EXPECT_EQ(state.LoopbackMode, 1u);
  Close(h);
}

// A link reset asking for a speed the port cannot do is refused with 1, and
// neither the stored settings nor the link change.
TEST_P(LinkState, RefusesSpeedsThePortCannotDo) {
  const LinkCase &c = GetParam();
  NAL_ADAPTER_HANDLE h = BootAndOpen(c);
  ASSERT_NE(h, 0u);
  NAL_LINK_SETTINGS before = {};
  ASSERT_EQ(NalGetLinkSettings(h, &before), 0u);
  EXPECT_EQ(before.StructureSize, 36u);

  struct Ask {
    uint8_t autoneg;
    uint32_t advertised, forced;
  };
  const Ask asks[] = {{1, c.capabilities | 0x800, 0xFFFF}, {0, 0xFFFF, 0x800}};
  for (const Ask &ask : asks) {
    NAL_LINK_SETTINGS wanted = before;
    wanted.AutoNegotiate = ask.autoneg;
    wanted.AdvertisedSpeeds = ask.advertised;
    wanted.ForcedSpeed = ask.forced;
    NAL_LINK_STATE state = {};
    EXPECT_EQ(NalResetLink(h, (uint64_t)(uintptr_t)&wanted, (uint64_t)(uintptr_t)&state), 1u);
    EXPECT_EQ(state.LinkUp, 1u) << "the link state is filled and the link untouched";
    NAL_LINK_SETTINGS after = {};
    ASSERT_EQ(NalGetLinkSettings(h, &after), 0u);
    EXPECT_EQ(after.AutoNegotiate, before.AutoNegotiate);
    EXPECT_EQ(after.AdvertisedSpeeds, before.AdvertisedSpeeds);
    EXPECT_EQ(after.ForcedSpeed, before.ForcedSpeed);
  }
  Close(h);
}

INSTANTIATE_TEST_SUITE_P(Ports, LinkState, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LinkCase> &info) { return std::string(info.param.name); });

TEST_F(LinkState, BadHandleAndMissingRecord) {
  NAL_ADAPTER_HANDLE h = BootAndOpen(kCases[0]);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(NalGetLinkState(h, nullptr), 1u);
  EXPECT_EQ(NalGetLinkSettings(h, nullptr), 1u);
  Close(h);
  NAL_LINK_STATE state = {};
  EXPECT_EQ(NalGetLinkState(h, &state), NAL_INVALID_ADAPTER_HANDLE);
}

// On the X550EM_x copper port the external PHY's link alarm tells a change
// the MAC does not see: the answer is the alarm's, and the internal link is
// set up for the PHY's new speed right away.
class CopperLinkChange : public X550EmPortTest {};

TEST_F(CopperLinkChange, PhyAlarmIsTheAnswerAndRedoesTheInternalLink) {
  ixgbe_hw *hw = OpenPort(0x15AD, 0x30005);
  ASSERT_NE(hw, nullptr);
  ASSERT_EQ(hw->phy.type, 7u);
  sim::tengig::CopperPhy &phy = *Port().copper_phy();
  EXPECT_FALSE(NalIsLinkStateChanged(handle_)) << "nothing pending after the open";
  phy.SetLink(false, true);
  phy.SetLink(true, false);
  EXPECT_TRUE(NalIsLinkStateChanged(handle_));
  EXPECT_EQ(Sb(kSbLinkCtrl1) & 0x700u, 0x200u) << "IXFI at 1 Gb/s";
  EXPECT_FALSE(NalIsLinkStateChanged(handle_)) << "the alarm was cleared by its read";
}

}  // namespace
}  // namespace tengigtest
