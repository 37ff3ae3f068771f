// The X550EM ports at open, against the simulated controller of each port
// kind: the media and PHY type their device ID gives, the PHY or module the
// open identifies (external clause-45 PHY, SFP+ module on the X550 I2C wire,
// the firmware-managed PHY answering activity 7), and the link settings that
// follow from them.
#include <gtest/gtest.h>

#include "tests/tengig/harness.h"

namespace tengigtest {
namespace {

struct PortCase {
  const char *name;
  uint16_t device;
  NAL_MAC_TYPE mac_type;
  uint32_t media;
  uint32_t phy_type;
  uint32_t phy_id;    // 0: not checked
  uint16_t sfp_type;  // 0xFFFF: no module identified
  uint32_t speeds;    // link capabilities
  bool autoneg;
};

void PrintTo(const PortCase &c, std::ostream *os) { *os << c.name; }

// Link speeds: 10 Mb/s 0x2, 100 Mb/s 0x8, 1 Gb/s 0x20, 10 Gb/s 0x80, 2.5 Gb/s 0x400.
// The simulated module is a 10GBASE-SR SFP+ (type 5 on port 0) of the
// adapters' own vendor (PHY type 20), its identifier byte 3.
// clang-format off
constexpr PortCase kPortCases[] = {
    {"BackplaneKr", 0x15AB, 0x30005, 5, 4, 0, 0xFFFF, 0xA0, true},
    {"BackplaneKx4", 0x15AA, 0x30005, 5, 5, 0, 0xFFFF, 0x4A0, true},
    {"ExternalCopperPhy", 0x15AD, 0x30005, 4, 7, 0x1540240, 0xFFFF, 0xA0, true},
    {"SfpWithMux", 0x15AC, 0x30005, 1, 20, 0x3, 5, 0x80, false},
    {"SfpX550EmA", 0x15C4, 0x30006, 1, 20, 0x3, 5, 0x80, false},
    {"ExternalGigabitPhy", 0x15C8, 0x30006, 4, 8, 0x1410DD0, 0xFFFF, 0x20, true},
    {"Sgmii", 0x15C6, 0x30006, 5, 27, 0, 0xFFFF, 0x20, true},
    {"FibreWithoutIdentification", 0x15CA, 0x30006, 1, 0, 0, 0xFFFF, 0x80, false},
    {"FirmwareManagedPhy", 0x15E4, 0x30006, 4, 28, 0x1410DD0, 0xFFFF, 0x2A, true},
};
// clang-format on

class X550EmOpen : public TengigTest, public ::testing::WithParamInterface<PortCase> {};

ControllerLayout Layout(const PortCase &c, json faults = json::array()) {
  ControllerLayout layout = TengigLayout(kX550);
  layout.device = c.device;
  layout.extra = {{"nvm_size_code", 6}};
  layout.faults = std::move(faults);
  return layout;
}

TEST_P(X550EmOpen, IdentifiesThePortKindAndItsLinkCapabilities) {
  const PortCase &c = GetParam();
  Boot(Layout(c));
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  EXPECT_EQ(NalGetMacType(h), c.mac_type);
  const ixgbe_hw *hw = _NalIxgbeGetHw(h);
  EXPECT_EQ(hw->mac.ops.get_media_type(const_cast<ixgbe_hw *>(hw)), c.media);
  EXPECT_EQ(hw->phy.type, c.phy_type);
  if (c.phy_id) EXPECT_EQ(hw->phy.id, c.phy_id);
  EXPECT_EQ(hw->phy.sfp_type, c.sfp_type);
  const NAL_LINK_SETTINGS &link = ((NAL_ADAPTER_STRUCTURE *)h)->LinkSettings;
  EXPECT_EQ(link.AutoNegotiate, c.autoneg ? 1u : 0u);
  EXPECT_EQ(c.autoneg ? link.AdvertisedSpeeds : link.ForcedSpeed, c.speeds);
  // The open reaches the NVM as before.
  uint16_t pointer = 0;
  EXPECT_EQ(NalReadEeprom16(h, 0x2F, &pointer), 0u);
  EXPECT_EQ(pointer, 0x055B);
}

INSTANTIATE_TEST_SUITE_P(Ports, X550EmOpen, ::testing::ValuesIn(kPortCases),
                         [](const ::testing::TestParamInfo<PortCase> &info) { return std::string(info.param.name); });

TEST_F(X550EmOpen, FirmwarePhyReportsItsRevisionAndAnActivityPerOpen) {
  Boot(Layout(kPortCases[8]));
  NAL_ADAPTER_HANDLE h = Open(1);
  ASSERT_NE(h, 0u);
  const ixgbe_hw *hw = _NalIxgbeGetHw(h);
  EXPECT_EQ(hw->phy.revision, 1u);
  EXPECT_EQ(hw->phy.phy_semaphore_mask, 0x4u) << "port 1's PHY bit";
  EXPECT_EQ(ControllerStats()["admin_commands"].value("0x05", 0), 1);
}

// A module the open cannot read leaves 0x15CE with PHY type 26 ("SFP of
// unknown kind"); the open itself goes on and the NVM stays reachable.
TEST_F(X550EmOpen, UnreadableModuleOn15CEGivesTheUnknownSfpType) {
  const PortCase c = {"Sfp15CE", 0x15CE, 0x30006, 1, 26, 0, 0xFFFE, 0x80, false};
  Boot(Layout(c, json::array({{{"kind", "no-i2c-ack"}}})));
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  const ixgbe_hw *hw = _NalIxgbeGetHw(h);
  EXPECT_EQ(hw->phy.type, 26u);
  EXPECT_EQ(hw->phy.sfp_type, 0xFFFEu);
  uint16_t pointer = 0;
  EXPECT_EQ(NalReadEeprom16(h, 0x2F, &pointer), 0u);
}

}  // namespace
}  // namespace tengigtest
