// The link side of the simulated 1-gigabit ports, driven by hand: MDIC cycles
// and their latency, the copper PHY negotiating with the modelled partner,
// the PHY-reset line, the port reset and the counters.
#include "tests/onegigsim/harness.h"

namespace onegigtest {
namespace {

constexpr uint32_t kCtrl = 0x0, kMdic = 0x20, kPhpm = 0xE14;
constexpr uint32_t kMdicReady = 1u << 28, kMdicError = 1u << 30, kMdicRead = 2u << 26, kMdicWrite = 1u << 26;
// Long enough for any autonegotiation the model runs.
constexpr uint64_t kNegotiated = 1000000;

uint32_t Mdic(uint32_t reg, uint32_t op, uint16_t data = 0) { return (reg << 16) | (1u << 21) | op | data; }

// One MDIC cycle, polled 10 us apart; the answer (0 when never ready).
uint32_t Cycle(Bench &b, uint32_t value, int polls = 20) {
  b.Wr(0, kMdic, value);
  for (int i = 0; i < polls; ++i) {
    const uint32_t answer = b.Rd(0, kMdic);
    if (answer & kMdicReady) return answer;
    b.Wait(10);
  }
  return 0;
}

TEST(OnegigLink, MdicAnswersAfterItsLatencyWithTheRegisterItServed) {
  Bench b("i350", 1);
  b.Wr(0, kMdic, Mdic(2, kMdicRead));
  EXPECT_EQ(b.Rd(0, kMdic) & kMdicReady, 0u) << "not at once";
  b.Wait(50);
  const uint32_t answer = b.Rd(0, kMdic);
  EXPECT_EQ(answer & kMdicReady, kMdicReady);
  EXPECT_EQ((answer >> 16) & 0x1F, 2u);
  EXPECT_EQ(answer & 0xFFFF, 0x0154u);
  EXPECT_EQ(Cycle(b, Mdic(3, kMdicRead)) & 0xFFFF, 0x03A0u);
}

TEST(OnegigLink, MdicFaults) {
  Bench never("i350", 1, nlohmann::json::object(), nlohmann::json::array({{{"kind", "mdic-never-ready"}}}));
  EXPECT_EQ(Cycle(never, Mdic(2, kMdicRead), 200), 0u);
  Bench error("i350", 1, nlohmann::json::object(), nlohmann::json::array({{{"kind", "mdic-error"}}}));
  EXPECT_EQ(Cycle(error, Mdic(2, kMdicRead)) & kMdicError, kMdicError);
  Bench wrong("i350", 1, nlohmann::json::object(), nlohmann::json::array({{{"kind", "mdic-wrong-register"}}}));
  EXPECT_NE((Cycle(wrong, Mdic(2, kMdicRead)) >> 16) & 0x1F, 2u);
}

TEST(OnegigLink, TheCopperPortLinksAtTheBestSpeedBothEndsTake) {
  struct Case {
    const char *partner;
    uint16_t advertise;  // register 4 (10/100 abilities)
    uint16_t gigabit;    // register 9
    uint32_t status;     // STATUS bits 7:6, 1, 0
    // clang-format off
  } cases[] = {
      {"1g,100m,10m", 0x01E1, 0x0200, 0x83},
      {"100m,10m", 0x01E1, 0x0200, 0x43},
      {"1g,100m", 0x0061, 0x0000, 0x00},  // only 10 Mb/s left here: no common ability
      {"100m,half", 0x01E1, 0x0200, 0x42},
      {"none", 0x01E1, 0x0200, 0x00},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.partner);
    Bench b("i350", 1, {{"link_partner", c.partner}});
    EXPECT_EQ(b.Rd(0, kStatus) & 0x2, 0u) << "the negotiation takes time";
    Cycle(b, Mdic(4, kMdicWrite, c.advertise));
    Cycle(b, Mdic(9, kMdicWrite, c.gigabit));
    Cycle(b, Mdic(0, kMdicWrite, 0x1340));  // restart
    b.Wait(kNegotiated);
    EXPECT_EQ(b.Rd(0, kStatus) & 0xC3, c.status);
  }
}

TEST(OnegigLink, ThePhyResetLineRestoresThePhyAndReportsItsEnd) {
  Bench b("i350", 1);
  Cycle(b, Mdic(4, kMdicWrite, 0x0041));
  b.Wr(0, kCtrl, b.Rd(0, kCtrl) | (1u << 31));
  EXPECT_EQ(b.Rd(0, kPhpm) & 0x100, 0u);
  EXPECT_EQ(Cycle(b, Mdic(4, kMdicRead)) & 0xFFFF, 0xFFFFu) << "a PHY in reset does not answer";
  b.Wr(0, kCtrl, b.Rd(0, kCtrl) & ~(1u << 31));
  b.Wait(100);
  EXPECT_EQ(b.Rd(0, kPhpm) & 0x100, 0x100u);
  EXPECT_EQ(Cycle(b, Mdic(4, kMdicRead)) & 0xFFFF, 0x01E1u);
}

TEST(OnegigLink, ThePortResetReloadsTheMacAddressAndCountersClearOnRead) {
  Bench b("i350", 2, {{"registers", {{"0x4010", "0x7"}}}});
  const uint32_t ral = b.Rd(1, kRal0);
  b.Wr(1, kRal0, 0x12345678);
  b.Wr(1, kCtrl, 1u << 26);
  EXPECT_EQ(b.Rd(1, kRal0), ral);
  EXPECT_EQ(b.Rd(1, kCtrl) & (1u << 26), 0u) << "the reset bit clears itself";
  EXPECT_EQ(b.Rd(1, 0x4010), 7u);
  EXPECT_EQ(b.Rd(1, 0x4010), 0u);
}

}  // namespace
}  // namespace onegigtest
