// The X550EM_x SFP+ board's line side driven by hand: LINKS follows the IXFI
// speed software set in the internal PHY, the module's rate (soft rate
// select on a dual-rate module) and the partner; ESDP pin 0 shows the
// module while it is an input.
#include "sim/models/tengig/tengig_controller.h"
#include "tests/tengigsim/harness.h"

namespace tengigtest {
namespace {

constexpr uint16_t kRetimerBoard = 0x15AC;
constexpr uint32_t kLinks = 0x42A4, kEsdp = 0x20, kLinkControl1 = 0x420C;
constexpr uint32_t kUp10G = 0xF8000000u, kUp1G = 0xE8000000u;

sim::tengig::Controller &Ctl(Bench &b) { return static_cast<sim::tengig::Controller &>(b.ctl()); }

struct Case {
  const char *partner;
  uint32_t ixfi;  // link control 1 bits 10:8
  bool rate_select_high;
  uint32_t links;
};

TEST(X550EmSfpLink, LinksAtTheSpeedModuleAndPartnerShare) {
  // clang-format off
  const Case kCases[] = {
      {"10g,1g", 0x400, true, kUp10G}, {"10g,1g", 0x400, false, 0},    {"10g,1g", 0x200, false, kUp1G},
      {"1g", 0x400, true, 0},          {"1g", 0x200, false, kUp1G},   {"none", 0x200, false, 0},
  };
  // clang-format on
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.partner) + " " + std::to_string(c.ixfi) + (c.rate_select_high ? " RS high" : ""));
    Bench b("x550", kRetimerBoard, {{"module", "sfp-dual-sr"}, {"link_partner", c.partner}});
    EXPECT_EQ(b.Rd(0, kLinks), kUp10G) << "the firmware's link until software sets a speed";
    Ctl(b).sideband()->Set(0, kLinkControl1, c.ixfi | (1u << 29));
    I2cMaster i2c(&b, 0, I2cMaster::kX550);
    ASSERT_TRUE(i2c.WriteByteAt(0xA2, 110, c.rate_select_high ? 0x8 : 0));
    EXPECT_EQ(b.Rd(0, kLinks), c.links);
    EXPECT_EQ(b.Rd(1, kLinks), kUp10G) << "port 1 keeps its own";
  }
}

TEST(X550EmSfpLink, SingleRateModuleAndPort1) {
  Bench b("x550", kRetimerBoard, {{"module", "sfp-sr"}});
  Ctl(b).sideband()->Set(0, kLinkControl1 + 0x4000, 0x200);
  EXPECT_EQ(b.Rd(1, kLinks), 0u) << "a 10 Gb/s module does not run at 1 Gb/s";
  Ctl(b).sideband()->Set(0, kLinkControl1 + 0x4000, 0x400);
  EXPECT_EQ(b.Rd(1, kLinks), kUp10G);
}

TEST(X550EmSfpLink, ModulePresencePin) {
  Bench fitted("x550", kRetimerBoard, {{"module", "sfp-sr"}});
  EXPECT_EQ(fitted.Rd(0, kEsdp) & 1, 1u);
  fitted.Wr(0, kEsdp, 0x100);
  EXPECT_EQ(fitted.Rd(0, kEsdp), 0x100u) << "an output reads what was written";
  Bench empty("x550", kRetimerBoard, {{"module", "none"}});
  EXPECT_EQ(empty.Rd(0, kEsdp) & 1, 0u);
  Ctl(empty).sideband()->Set(0, kLinkControl1, 0x400);
  EXPECT_EQ(empty.Rd(0, kLinks), 0u);
}

}  // namespace
}  // namespace tengigtest
