// Setting the link up on the X710 model: link reset with speeds,
// autonegotiation and flow control, link modes, FEC, and the link reset of a
// started adapter's release.
#include "sim/models/x710/x710_controller.h"
#include "tests/x710/harness.h"

namespace x710test {
namespace {

constexpr NAL_INIT_FLAGS kNormalQueue = 0x30000000u;
constexpr NAL_INIT_FLAGS kStartResetLinkOnRelease = 0xA1000000u;
constexpr NAL_INIT_FLAGS kTxRxQueue =
    0xB0000000u;  // transmit/receive structures set up  // transmit/receive, link reset at release

class LinkSetUp : public X710Test {
 protected:
  NAL_LINK_STATE State(NAL_ADAPTER_HANDLE h) {
    NAL_LINK_STATE s = {};
    EXPECT_EQ(NalGetLinkState(h, &s), 0u);
    return s;
  }
  static NAL_LINK_SETTINGS Settings(uint8_t autoneg, uint32_t speeds, uint32_t flow) {
    NAL_LINK_SETTINGS s = {};
    s.StructureSize = sizeof(s);
    s.AutoNegotiate = autoneg;
    if (autoneg)
      s.AdvertisedSpeeds = speeds;
    else
      s.ForcedSpeed = speeds;
    s.FlowControl = flow;
    return s;
  }
};

struct ResetCase {
  const char *name;
  uint8_t autoneg;
  uint32_t speeds;
  uint32_t flow;
  uint32_t link_up;
  uint32_t flow_seen;     // the link state's flow-control code
  uint32_t tx_pause_reg;  // 0x1E4640 + 4p bits 3-4 afterwards
  uint32_t rx_pause_reg;  // 0x1E2400 + 4p
};

class LinkReset : public LinkSetUp, public ::testing::WithParamInterface<ResetCase> {};

TEST_P(LinkReset, TheLinkFollowsTheSettings) {
  const ResetCase c = GetParam();
  Boot();
  NAL_ADAPTER_HANDLE h = Open(1, kNormalQueue);
  ASSERT_NE(h, 0u);
  // Pause registers start from a value the reset must change.
  ASSERT_EQ(NalWriteMacRegister32(h, 0x1E4644, 0x10), 0u);
  ASSERT_EQ(NalWriteMacRegister32(h, 0x1E2404, 0x04), 0u);
  NAL_LINK_SETTINGS settings = Settings(c.autoneg, c.speeds, c.flow);
  ASSERT_EQ(NalResetLink(h, (uint64_t)(uintptr_t)&settings, 0), 0u);
  const NAL_LINK_STATE s = State(h);
  EXPECT_EQ(s.LinkUp, c.link_up);
  EXPECT_EQ(s.Speed, c.link_up ? 0x80u : 0u);
  EXPECT_EQ(s.FlowControl, c.flow_seen);
  EXPECT_EQ(Reg(h, 0x1E4644) & 0x18, c.tx_pause_reg);
  EXPECT_EQ(Reg(h, 0x1E2404), c.rx_pause_reg);
  // The other port is left alone.
  EXPECT_EQ(Reg(h, 0x1E4640), 0u);
  EXPECT_TRUE(Ctl().ports().port(0).up());
  NAL_LINK_SETTINGS stored = {};
  ASSERT_EQ(NalGetLinkSettings(h, &stored), 0u);
  EXPECT_EQ(stored.FlowControl, c.flow);
}

INSTANTIATE_TEST_SUITE_P(Settings, LinkReset,
                         ::testing::Values(ResetCase{"AutonegAtTenGigBothPauses", 1, 0x80, 3, 1, 3, 0x08, 0x08},
                                           ResetCase{"ForcedOneGigLosesATenGigPartner", 0, 0x8, 2, 0, 2, 0x08, 0x04},
                                           ResetCase{"EverySpeedReceivePauseOnly", 1, 0x8000, 1, 1, 1, 0x10, 0x08},
                                           ResetCase{"NoPauseClearsTheRegisters", 1, 0x80 | 0x8, 0, 1, 0, 0x00, 0x00}),
                         [](const ::testing::TestParamInfo<ResetCase> &i) { return std::string(i.param.name); });

// The alternate-speed flag follows the port's link capabilities when the
// open sets up the transmit/receive structures: on a 40 Gb/s port "every
// speed" then asks for 40 Gb/s and the link comes up; other ports, and an
// open without those structures, ask for their family default.
struct AlternateSpeedCase {
  const char *name;
  uint16_t device;
  NAL_INIT_FLAGS flags;
  uint8_t flag;
  uint8_t speed;  // the PHY configuration's speed bits after the reset
  bool up;
};

class AlternateSpeed : public LinkSetUp, public ::testing::WithParamInterface<AlternateSpeedCase> {};

TEST_P(AlternateSpeed, EverySpeedMeansWhatThePortCanDo) {
  const AlternateSpeedCase c = GetParam();
  Boot(X710Layout().WithDevice(c.device));
  NAL_ADAPTER_HANDLE h = Open(0, c.flags);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(Hw(h)->alternate_speed, c.flag);
  NAL_LINK_SETTINGS settings = Settings(1, 0x8000, 0);
  ASSERT_EQ(NalResetLink(h, (uint64_t)(uintptr_t)&settings, 0), 0u);
  EXPECT_EQ(Ctl().ports().port(0).config[4], c.speed);
  EXPECT_EQ(Ctl().ports().port(0).up(), c.up);
}

INSTANTIATE_TEST_SUITE_P(
    Ports, AlternateSpeed,
    ::testing::Values(AlternateSpeedCase{"FortyGigWithTxRx", 0x1583, kTxRxQueue, 1, 0x10, true},
                      AlternateSpeedCase{"FortyGigWithoutTxRx", 0x1583, kNormalQueue, 0, 0x08, false},
                      AlternateSpeedCase{"TenGigWithTxRx", 0x1572, kTxRxQueue, 0, 0x08, true},
                      AlternateSpeedCase{"TwentyFiveGigWithTxRx", 0x158B, kTxRxQueue, 0, 0x40, true}),
    [](const ::testing::TestParamInfo<AlternateSpeedCase> &i) { return std::string(i.param.name); });

TEST_F(LinkSetUp, LinkModesListSetAndName) {
  Boot();
  NAL_ADAPTER_HANDLE h = Open(0, kNormalQueue);
  ASSERT_NE(h, 0u);
  NAL_ADAPTER_FUNCTIONS &f = ((NAL_ADAPTER_STRUCTURE *)h)->Functions;
  auto supported = (NAL_STATUS(*)(NAL_ADAPTER_HANDLE, uint32_t *, uint32_t *))f.NalGetSupportedLinkMode;
  auto set = (NAL_STATUS(*)(NAL_ADAPTER_HANDLE, uint32_t))f.NalSetLinkMode;
  uint32_t codes[4] = {}, count = 4;
  ASSERT_EQ(supported(h, codes, &count), 0u);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(codes[0], 35u);  // SR 10gb
  uint32_t small = 0;
  EXPECT_EQ(supported(h, codes, &small), NAL_INVALID_PARAMETER);
  EXPECT_EQ(small, 1u);

  ASSERT_EQ(set(h, 35), 0u);
  EXPECT_EQ(Ctl().ports().port(0).config[2], 0x10);  // PHY type 20
  EXPECT_TRUE(Ctl().ports().port(0).up());
  ASSERT_EQ(set(h, 39), 0u);  // SR 25gb: an extended type
  EXPECT_EQ(Ctl().ports().port(0).config[12], 0x02);
  EXPECT_EQ(set(h, 999), NAL_INVALID_PARAMETER);
  EXPECT_EQ(NalGetLinkMode(h), 35u);
}

TEST_F(LinkSetUp, FecOnATwentyFiveGigPort) {
  Boot(X710Layout().WithDevice(0x158B));
  NAL_ADAPTER_HANDLE h = Open(0, kNormalQueue);
  ASSERT_NE(h, 0u);
  NAL_ADAPTER_FUNCTIONS &f = ((NAL_ADAPTER_STRUCTURE *)h)->Functions;
  uint32_t caps = 0, mode = 0;
  ASSERT_EQ(f.NalGetFecCapabilities(h, &caps), 0u);
  EXPECT_EQ(caps, 1u | 4u | 8u);
  ASSERT_EQ(f.NalGetFecMode(h, &mode), 0u);
  EXPECT_EQ(mode, 1u);
  EXPECT_EQ(State(h).FecMode, 0u);
  struct Step {
    uint32_t set, mode, running;
  };
  for (const Step &s : {Step{4, 4, 2}, Step{8, 8, 1}, Step{4 | 8, 2, 2}, Step{1, 1, 0}}) {
    ASSERT_EQ(f.NalSetFecMode(h, s.set), 0u) << s.set;
    ASSERT_EQ(f.NalGetFecMode(h, &mode), 0u);
    EXPECT_EQ(mode, s.mode) << s.set;
    EXPECT_EQ(State(h).FecMode, s.running) << s.set;
  }
  // A 10 Gb/s board has no FEC slots.
  Boot();
  h = Open(0, kNormalQueue);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(NalGetFecMode(h, &mode), NAL_NOT_IMPLEMENTED);
}

TEST_F(LinkSetUp, ReleaseOfAStartedAdapterResetsTheLinkToEverySpeed) {
  Boot();
  NAL_ADAPTER_HANDLE h = Open(1, kStartResetLinkOnRelease);
  ASSERT_NE(h, 0u);
  NAL_LINK_SETTINGS down = Settings(0, 0x8, 0);
  ASSERT_EQ(NalResetLink(h, (uint64_t)(uintptr_t)&down, 0), 0u);
  ASSERT_FALSE(Ctl().ports().port(1).up());
  Close(h);
  EXPECT_TRUE(Ctl().ports().port(1).up());
  EXPECT_EQ(Ctl().ports().port(1).config[5] & 0x10, 0x10);  // autonegotiation
}

}  // namespace
}  // namespace x710test
