// The copper PHYs as the MDIO master reaches them, one case per kind: the
// identifier (read-only), the vendor status with the link, the power down,
// a reset that loses the written registers for the kind's time, the link at
// the fastest speed both ends take; no PHY at other addresses.
#include <gtest/gtest.h>

#include "tests/tengigsim/harness.h"

namespace tengigtest {
namespace {

struct PhyCase {
  const char *name;
  const char *model;
  uint16_t device;
  uint16_t id_low;
  uint32_t status_device, status_reg;  // the vendor status
  uint16_t up_10g, up_1g, up_100m;     // what it reads at each speed (0: no link there)
  uint64_t reset_us;
};

// clang-format off
constexpr PhyCase kCases[] = {
    {"Tnx82599", "82599", 0x151C, 0x9410, 30, 1, 0x8, 0x18, 0x8, 150000},
    {"X540", "x540", 0x1528, 0x0201, 30, 1, 0x8, 0x18, 0x8, 150000},
    {"X550EmT", "x550", 0x15AD, 0x0240, 7, 0xC800, 0x7, 0x5, 0, 50000},
};
// clang-format on

uint16_t PhyRead(Bench &b, uint32_t device, uint32_t reg, uint32_t address = 0) {
  b.Wr(0, kRegMsca, reg | device << 16 | address << kMscaPhyShift | kMscaBusy);
  b.Wr(0, kRegMsca, device << 16 | address << kMscaPhyShift | 3u << kMscaOpShift | kMscaBusy);
  return static_cast<uint16_t>(b.Rd(0, kRegMsrwd) >> 16);
}
void PhyWrite(Bench &b, uint32_t device, uint32_t reg, uint16_t value) {
  b.Wr(0, kRegMsrwd, value);
  b.Wr(0, kRegMsca, reg | device << 16 | kMscaBusy);
  b.Wr(0, kRegMsca, device << 16 | 1u << kMscaOpShift | kMscaBusy);
}

class CopperPhyKinds : public ::testing::TestWithParam<PhyCase> {};

TEST_P(CopperPhyKinds, IdentifierStatusPowerDownAndReset) {
  const PhyCase &c = GetParam();
  Bench b(c.model, c.device);
  auto status = [&] { return PhyRead(b, c.status_device, c.status_reg); };
  EXPECT_EQ(PhyRead(b, 1, 3), c.id_low);
  PhyWrite(b, 1, 3, 0);
  EXPECT_EQ(PhyRead(b, 1, 3), c.id_low) << "read-only";
  EXPECT_EQ(PhyRead(b, 1, 3, 1), 0xFFFF) << "no PHY at address 1";
  EXPECT_EQ(status(), c.up_10g);

  PhyWrite(b, 30, 0, 0x800);
  EXPECT_EQ(status(), 0) << "powered down";
  PhyWrite(b, 30, 0, 0);
  EXPECT_EQ(status(), c.up_10g);

  PhyWrite(b, 30, 0xFF00, 0x1234);
  PhyWrite(b, 4, 0, 0x8000);
  EXPECT_EQ(status(), 0) << "no link while resetting";
  b.Wait(c.reset_us - 1);
  EXPECT_EQ(PhyRead(b, 4, 0) & 0x8000, 0x8000);
  b.Wait(1);
  EXPECT_EQ(PhyRead(b, 4, 0) & 0x8000, 0);
  EXPECT_EQ(PhyRead(b, 30, 0xFF00), 0) << "the written register is lost";
  EXPECT_EQ(status(), c.up_10g);
  EXPECT_EQ(b.ctl().function(0).copper_phy()->resets(), 1u);
  EXPECT_EQ(b.ctl().function(1).copper_phy()->resets(), 0u) << "one PHY per port";
}

TEST_P(CopperPhyKinds, LinkAtTheFastestSpeedBothEndsTake) {
  const PhyCase &c = GetParam();
  const struct {
    const char *partner;
    uint16_t PhyCase::*status;
  } partners[] = {{"10g,1g", &PhyCase::up_10g}, {"1g", &PhyCase::up_1g}, {"100m", &PhyCase::up_100m}};
  for (const auto &p : partners) {
    SCOPED_TRACE(p.partner);
    Bench b(c.model, c.device, {{"link_partner", p.partner}});
    EXPECT_EQ(PhyRead(b, c.status_device, c.status_reg), c.*p.status);
  }
  Bench none(c.model, c.device, {{"link_partner", "none"}});
  EXPECT_EQ(PhyRead(none, c.status_device, c.status_reg), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, CopperPhyKinds, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PhyCase> &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tengigtest
