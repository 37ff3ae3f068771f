// The 82598's place in the link slots. Its hardware set-up is not carried, so
// the link check, the capabilities and the media stay unknown ("Not
// Implemented", never a made-up link), while what the module does itself
// still runs: a link reset in MAC loopback keeps the settings and, unlike on
// the later controllers, does not wait the 150 ms for the link to settle.
#include <gtest/gtest.h>

#include "tests/tengig/harness.h"

namespace tengigtest {
namespace {

constexpr Kind k82598 = {"K82598", "82599", 0x10C6, 0x30001, 0x20000000u, 0x248};
constexpr NAL_STATUS kNotImplemented = 0xC86A0003u;
constexpr uint32_t kLoopbackMac = 1;
constexpr uint64_t kSettleUs = 150 * 1000;

class Link82598 : public TengigTest {};

TEST_F(Link82598, WithoutItsHardwareSetUpTheLinkIsUnknown) {
  NAL_ADAPTER_HANDLE h = BootAndOpen(k82598);
  ASSERT_EQ(((NAL_ADAPTER_STRUCTURE *)h)->MacType, k82598.mac_type);
  NAL_LINK_STATE state = {};
  EXPECT_EQ(NalGetLinkState(h, &state), kNotImplemented);
  EXPECT_EQ(state.LinkUp, 0u);
  uint32_t capabilities = 0xFFFF;
  EXPECT_EQ(NalGetLinkCapabilities(h, &capabilities), kNotImplemented);
  EXPECT_EQ(capabilities, 0u);
  EXPECT_EQ(NalGetMediaType(h), 0xFFFFu);
  const uint64_t start = Now();
  EXPECT_EQ(NalResetLink(h, 0, 0), kNotImplemented);
  EXPECT_LT(Now() - start, kSettleUs);
}

// In MAC loopback the reset neither reads the capabilities nor sets the link
// up; it keeps the new settings, and only the later controllers then wait for
// the link to settle.
TEST_F(Link82598, AResetInMacLoopbackSettlesExceptOnThe82598) {
  struct Case {
    const Kind *kind;
    bool settles;
  } cases[] = {{&k82598, false}, {&k82599, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.kind->name);
    NAL_ADAPTER_HANDLE h = BootAndOpen(*c.kind);
    uint32_t hlreg0 = 0;
    ASSERT_EQ(NalReadMacRegister32(h, 0x4240, &hlreg0), 0u);
    ASSERT_EQ(NalWriteMacRegister32(h, 0x4240, hlreg0 | 0x8000), 0u);
    ASSERT_EQ(_NalIxgbeSetLoopbackMode(h, kLoopbackMac), 0u);
    EXPECT_EQ(((NAL_ADAPTER_STRUCTURE *)h)->LoopbackMode, kLoopbackMac);
    NAL_LINK_SETTINGS wanted = {};
    wanted.AutoNegotiate = 0;
    wanted.ForcedSpeed = 0x80;
    const uint64_t start = Now();
    EXPECT_EQ(NalResetLink(h, (uint64_t)(uintptr_t)&wanted, 0), 0u);
    const uint64_t waited = Now() - start;
    if (c.settles)
      EXPECT_GE(waited, kSettleUs);
    else
      EXPECT_LT(waited, kSettleUs);
    NAL_LINK_SETTINGS kept = {};
    ASSERT_EQ(_NalIxgbeGetLinkSettings(h, &kept), 0u);
    EXPECT_EQ(kept.ForcedSpeed, 0x80u);
    EXPECT_EQ(kept.AutoNegotiate, 0u);
    Stop();
  }
}

}  // namespace
}  // namespace tengigtest
