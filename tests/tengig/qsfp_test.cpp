// The 82599 QSFP+ device (0x1558) at open: the module in its one cage is
// identified over the I2C bus that both ports share (requested through ESDP
// pin 0, granted on pin 1), each kind of module by the bytes that tell it,
// and an empty cage, an unreadable module and a bus never granted leave the
// open going with the cage counted empty.
#include <gtest/gtest.h>

#include "sim/models/tengig/tengig_controller.h"
#include "tests/tengig/harness.h"

namespace tengigtest {
namespace {

constexpr Kind kQsfpBoard = {"X520Qsfp", "82599", 0x1558, 0x30002, 0x20000000u, 0x248};
constexpr uint16_t kNotPresent = 0xFFFE;

struct ModuleCase {
  const char *name;
  const char *module;
  json faults;
  uint32_t phy_type;  // 21 passive cable, 22 active cable, 23/24 optical (own/other vendor), 25 refused, 1 none
  uint16_t sfp_type;  // port 0's
  bool multispeed;
  uint32_t speeds;  // link capabilities (10 Gb/s 0x80, 1 Gb/s 0x20)
};

void PrintTo(const ModuleCase &c, std::ostream *os) { *os << c.name; }

// clang-format off
const ModuleCase kQsfpCases[] = {
    {"OwnVendorSr4", "qsfp-sr4", json::array(), 23, 5, false, 0x80},
    // The open identifies the module before it allows other vendors' optics
    // (that flag is set after the PHY set-up), so this one is refused there.
    {"OtherVendorLr4", "qsfp-lr4", json::array(), 25, 5, true, 0xA0},
    {"PassiveCable", "qsfp-da", json::array(), 21, 3, false, 0x80},
    {"ActiveCable", "qsfp-active", json::array(), 22, 7, false, 0x80},
    {"ActiveCableWithoutLength", "qsfp-active-no-length", json::array(), 25, 0xFFFF, false, 0x80},
    {"SfpIdentifierInTheCage", "sfp-sr", json::array(), 25, 0xFFFF, false, 0x80},
    {"EmptyCage", "none", json::array(), 1, kNotPresent, false, 0x80},
    {"UnreadableModule", "qsfp-sr4", json::array({{{"kind", "no-i2c-ack"}}}), 1, kNotPresent, false, 0x80},
    {"BusNeverGranted", "qsfp-sr4", json::array({{{"kind", "i2c-grant-withheld"}}}), 1, kNotPresent, false, 0x80},
};
// clang-format on

class QsfpOpen : public TengigTest, public ::testing::WithParamInterface<ModuleCase> {
 protected:
  void Boot(const char *module, json faults) {
    ControllerLayout layout = TengigLayout(kQsfpBoard);
    layout.extra = {{"nvm_size_code", 6}, {"module", module}};
    layout.faults = std::move(faults);
    TengigTest::Boot(layout);
  }
  sim::tengig::Controller &Ctl() { return *static_cast<sim::tengig::Controller *>(Model()); }
};

TEST_P(QsfpOpen, IdentifiesTheModuleKind) {
  const ModuleCase &c = GetParam();
  Boot(c.module, c.faults);
  NAL_ADAPTER_HANDLE h = Open(0);
  ASSERT_NE(h, 0u);
  const ixgbe_hw *hw = _NalIxgbeGetHw(h);
  EXPECT_EQ(hw->mac.ops.get_media_type(const_cast<ixgbe_hw *>(hw)), 3u) << "QSFP+ fibre";
  EXPECT_EQ(hw->phy.type, c.phy_type);
  EXPECT_EQ(hw->phy.sfp_type, c.sfp_type);
  EXPECT_EQ(hw->phy.multispeed_fiber, c.multispeed);
  if (c.phy_type >= 21 && c.phy_type <= 24) EXPECT_EQ(hw->phy.id, 0x0Du) << "the identifier byte";
  const NAL_LINK_SETTINGS &link = ((NAL_ADAPTER_STRUCTURE *)h)->LinkSettings;
  EXPECT_EQ(link.AutoNegotiate, 0u) << "no autonegotiation on a QSFP+ port";
  EXPECT_EQ(link.ForcedSpeed, c.speeds);
  // The bus was given back after every byte.
  EXPECT_EQ(Ctl().function(0).ReadRegister(0x20) & 0x3u, 0u);
  EXPECT_EQ(Ctl().semaphores().sync() & 0x1Fu, 0u);
  uint16_t word = 0;
  EXPECT_EQ(NalReadEeprom16(h, 0x29, &word), 0u) << "the NVM stays reachable";
}

INSTANTIATE_TEST_SUITE_P(Modules, QsfpOpen, ::testing::ValuesIn(kQsfpCases),
                         [](const ::testing::TestParamInfo<ModuleCase> &info) { return std::string(info.param.name); });

// Port 1 reads the same module as its own lane; a bus held by port 0 for
// ever (the other driver) keeps port 1 from it for one second per byte, and
// the cage then counts as empty.
TEST_F(QsfpOpen, PortOneSharesTheModule) {
  Boot("qsfp-sr4", json::array());
  NAL_ADAPTER_HANDLE h = Open(1);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(_NalIxgbeGetHw(h)->phy.sfp_type, 6u);
  EXPECT_EQ(_NalIxgbeGetHw(h)->phy.type, 23u);
}

// Once open the adapter allows other vendors' modules: identified again,
// the same optics are taken with a warning.
TEST_F(QsfpOpen, AfterTheOpenOtherVendorsOpticsAreAllowed) {
  Boot("qsfp-lr4", json::array());
  NAL_ADAPTER_HANDLE h = Open(0);
  ASSERT_NE(h, 0u);
  ixgbe_hw *hw = const_cast<ixgbe_hw *>(_NalIxgbeGetHw(h));
  ASSERT_TRUE(hw->allow_unsupported_sfp);
  EXPECT_EQ(hw->phy.ops.identify_sfp(hw), 0);
  EXPECT_EQ(hw->phy.type, 24u);
  EXPECT_EQ(hw->phy.sfp_type, 5u);
}

TEST_F(QsfpOpen, ABusTheOtherPortHoldsIsWaitedForAndGivenUp) {
  Boot("qsfp-sr4", json::array());
  Ctl().function(0).WriteRegister(0x20, 0x101);  // port 0's driver holds the bus
  const uint64_t start = Now();
  NAL_ADAPTER_HANDLE h = Open(1);
  ASSERT_NE(h, 0u);
  EXPECT_GE(Now() - start, 1000000u) << "200 polls 5 ms apart";
  EXPECT_LT(Now() - start, 3000000u);
  EXPECT_EQ(_NalIxgbeGetHw(h)->phy.sfp_type, kNotPresent);
  EXPECT_EQ(Ctl().function(1).ReadRegister(0x20) & 0x1u, 0u) << "its request withdrawn";
}

}  // namespace
}  // namespace tengigtest
