// Link, PHY, I2C and external-PHY slots against the simulated E810: link
// state and capabilities, the link reset through the firmware's PHY
// configuration, FEC, media and link-mode names, PHY registers over MDIO, the
// module EEPROM over I2C, the PHY identification EEPROM, and the failures the
// model injects.
#include <cstring>
#include <string>

#include "adapters/module7/ice_aq_cmds.h"
#include "sim/models/e810/e810_controller.h"
#include "tests/e810/harness.h"

namespace e810test {
namespace {

// Drives the adapter's link, PHY and I2C calls on a booted bench and checks both sides: what each
// call returns, and what reached the model, seen through its command counters and port state.
// BootAndOpen starts a bench with a case's model keys, State reads the link, and a fault is added
// only after the open, so that it hits the call under test. Looping tests end each pass with Stop
// because each pass boots its own bench. The speeds are single bits, so several can be or-ed into
// one mask.
constexpr uint32_t kSpeed10G = 0x80, kSpeed25G = 0x1000, kSpeed100G = 0x4000, kSpeedAsCaps = 0x8000;

class LinkTest : public E810Test, public ::testing::WithParamInterface<Transport> {
 protected:
  // Merges the keys one by one instead of assigning `extra`, so the default flash_size stays in
  // force unless a case overrides it.
  ControllerLayout Layout(json extra = json::object()) {
    ControllerLayout layout = E810Layout();
    layout.revision = RevisionOf(GetParam());
    for (auto it = extra.begin(); it != extra.end(); ++it) layout.extra[it.key()] = it.value();
    return layout;
  }
  // Hides the base class's version, which takes a whole layout. A failed open is recorded but does
  // not stop the test: the handle returned is then 0.
  NAL_ADAPTER_HANDLE BootAndOpen(json extra = json::object(), NAL_INIT_FLAGS flags = kNvmFlags) {
    Boot(Layout(extra));
    NAL_ADAPTER_HANDLE h = Open(0, flags);
    EXPECT_NE(h, 0u);
    return h;
  }
  static NAL_ADAPTER_FUNCTIONS &Fn(NAL_ADAPTER_HANDLE h) { return ((NAL_ADAPTER_STRUCTURE *)h)->Functions; }
  // Refers to the model's own port state, not to anything the adapter keeps, so it shows whether a
  // setting really arrived. The unchecked cast relies on the bench running the e810 model.
  const sim::e810::PortLink &ModelPort(size_t port = 0) {
    return static_cast<sim::e810::Controller *>(Model())->link().port(port);
  }
  // Fills the structure with 0xA5 first: a field the call leaves unwritten reads 0xA5A5A5A5 and
  // cannot pass for a zero.
  NAL_LINK_STATE State(NAL_ADAPTER_HANDLE h, NAL_STATUS expected = 0) {
    NAL_LINK_STATE state;
    std::memset(&state, 0xA5, sizeof(state));
    EXPECT_EQ(NalGetLinkState(h, &state), expected);
    return state;
  }
};

TEST_P(LinkTest, LinkStateFollowsTheLinkPartnerAndTheModule) {
  struct Case {
    const char *name;
    json extra;
    // Without a partner the module is still there, so media stays 1 and only the link fields drop
    // to 0; without a module the media type becomes 0xFFFF.
    uint32_t up, speed, media, flow, media_available;
    // clang-format off
  } cases[] = {
      {"partner", json::object(), 1, kSpeed25G, 1, 3, 1},
      {"no partner", {{"link", false}}, 0, 0, 1, 0, 1},
      {"no module", {{"module", false}}, 0, 0, 0xFFFF, 0, 0},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    NAL_ADAPTER_HANDLE h = BootAndOpen(c.extra);
    NAL_LINK_STATE s = State(h);
    EXPECT_EQ(s.StructureSize, 36u);
    EXPECT_EQ(s.LinkUp, c.up);
    EXPECT_EQ(s.Speed, c.speed);
    EXPECT_EQ(s.MediaType, c.media);
    EXPECT_EQ(s.FlowControl, c.flow);
    EXPECT_EQ(s.MediaAvailable, c.media_available);
    EXPECT_EQ(s.LoopbackMode, 0u);
    Stop();
  }
}

TEST_P(LinkTest, WithoutAccessLevelTheLinkComesFromTheLinkRegister) {
  NAL_ADAPTER_HANDLE h = BootAndOpen(json::object(), 0);
  // Counted after the open, so that link commands issued by the open itself do not matter; the
  // count must then stand still while the state is read.
  uint64_t commands = Commands("0x0607");
  NAL_LINK_STATE s = State(h);
  EXPECT_EQ(s.LinkUp, 1u);
  EXPECT_EQ(s.Speed, kSpeed25G);
  EXPECT_EQ(Commands("0x0607"), commands);
}

TEST_P(LinkTest, FailedLinkInformationIsAFirmwareFailure) {
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  // With no count the fault stays in place, so it hits all three calls below. The last two return
  // no status and show the failure in their value: 0xFFFF for the media type, 3 for the SFP type.
  AddFault({{"kind", "aq-error"}, {"opcode", "0x0607"}, {"retval", 5}});
  State(h, NAL_AQ_COMMAND_FAILED);
  EXPECT_EQ(_NalIceGetMediaType(h), 0xFFFFu);
  EXPECT_EQ(_NalIceGetSfpType(h), 3u);
}

TEST_P(LinkTest, LinkResetConfiguresThePhyForTheRequestedSpeeds) {
  struct Case {
    const char *name;
    json extra;
    bool autoneg;
    uint32_t speeds;
    NAL_STATUS status;
    uint32_t speed;
    // Compared as an absolute count, so the counter must be 0 after each boot and the open must
    // not configure the PHY. A reset that ends without a link has still configured it once, unless
    // there is no media.
    uint64_t configurations;
    // clang-format off
  } cases[] = {
      {"autoneg 25G", json::object(), true, kSpeed25G, 0, kSpeed25G, 1},
      {"autoneg 10G", json::object(), true, kSpeed10G, 0, kSpeed10G, 1},
      {"capabilities as they are", json::object(), true, kSpeedAsCaps, 0, kSpeed25G, 1},
      {"forced 100G the module cannot do", json::object(), false, kSpeed100G, NAL_NO_LINK, 0, 1},
      {"no partner", {{"link", false}}, true, kSpeed25G, NAL_NO_LINK, 0, 1},
      {"no media: configuration skipped", {{"module", false}}, true, kSpeed25G, NAL_NO_LINK, 0, 0},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    NAL_ADAPTER_HANDLE h = BootAndOpen(c.extra);
    NAL_LINK_SETTINGS settings = {};
    settings.StructureSize = sizeof(settings);
    // Only one speed field is filled: forced 100G goes into ForcedSpeed and leaves
    // AdvertisedSpeeds 0.
    settings.AutoNegotiate = c.autoneg;
    (c.autoneg ? settings.AdvertisedSpeeds : settings.ForcedSpeed) = c.speeds;
    NAL_LINK_STATE state = {};
    EXPECT_EQ(NalResetLink(h, (uint64_t)(uintptr_t)&settings, (uint64_t)(uintptr_t)&state), c.status);
    EXPECT_EQ(state.Speed, c.speed);
    EXPECT_EQ(state.LinkUp, c.status == 0 ? 1u : 0u);
    EXPECT_EQ(Extra("phy_configurations"), c.configurations);
    Stop();
  }
}

TEST_P(LinkTest, LinkResetFailuresOfTheFirmware) {
  // Each command is refused alone on a fresh bench, so every one of the three must by itself make
  // the reset fail.
  for (const char *opcode : {"0x0600", "0x0601", "0x0605"}) {
    SCOPED_TRACE(opcode);
    NAL_ADAPTER_HANDLE h = BootAndOpen();
    AddFault({{"kind", "aq-error"}, {"opcode", opcode}, {"retval", 5}});
    NAL_LINK_SETTINGS settings = {sizeof(NAL_LINK_SETTINGS), 1, kSpeed25G};
    EXPECT_EQ(NalResetLink(h, (uint64_t)(uintptr_t)&settings, 0), NAL_AQ_COMMAND_FAILED);
    Stop();
  }
}

TEST_P(LinkTest, CapabilitiesFecMediaAndLinkMode) {
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  uint32_t speeds = 0;
  EXPECT_EQ(_NalIceGetLinkCapabilities(h, &speeds), 0u);
  // 0x80 | 0x1000 = 0x1080, which is why forcing 100G on this module gives no link.
  EXPECT_EQ(speeds, kSpeed10G | kSpeed25G);
  EXPECT_EQ(_NalIceGetMediaType(h), 1u);
  EXPECT_EQ(_NalIceGetSfpType(h), 1u);
  EXPECT_EQ(_NalIceGetLinkMode(h), 39u);  // "SR 25gb"

  uint32_t caps = 0, mode = 0;
  EXPECT_EQ(Fn(h).NalGetFecCapabilities(h, &caps), 0u);
  EXPECT_EQ(caps, 1u | 4u);
  EXPECT_EQ(NalGetFecMode(h, &mode), 0u);
  EXPECT_EQ(mode, 4u);
  struct Case {
    uint32_t set, read_back;
    // The order matters: the mode starts at 4 and goes 8, 4, 2, so each set changes it and one
    // without effect would show in the read-back.
    uint8_t fec_options;
  } cases[] = {{8, 8, 0x15}, {4, 4, 0x0B}, {2, 2, 0x01}};
  for (const Case &c : cases) {
    EXPECT_EQ(Fn(h).NalSetFecMode(h, c.set), 0u) << c.set;
    EXPECT_EQ(ModelPort().fec_options, c.fec_options) << c.set;
    EXPECT_EQ(NalGetFecMode(h, &mode), 0u);
    EXPECT_EQ(mode, c.read_back) << c.set;
  }
}

TEST(LinkModeTest, NamesByTheCurrentPhyType) {
  struct Case {
    // Two kinds of miss, both with code 0: a null name (bit 21, or two bits at once as in 0x3) and
    // "Unknown" (no bit, or high bit 9). A caller must check the name for null before printing it.
    uint64_t low, high;
    uint32_t code;
    const char *name;
    // clang-format off
  } cases[] = {
      {1ull << 20, 0, 38, "CR 25gb"}, {1ull << 22, 0, 38, "CR 25gb"}, {1ull << 21, 0, 0, nullptr},
      {1ull << 14, 0, 35, "SR 10gb"}, {0, 1ull << 0, 57, "KR2 100gb"}, {0, 1ull << 3, 52, "AOC/ACC 100gb"},
      {0x3, 0, 0, nullptr},           {0, 0, 0, "Unknown"},             {0, 1ull << 9, 0, "Unknown"},
  };
  // clang-format on
  for (const Case &c : cases) {
    // Starts non-null, so a null afterwards must come from the call.
    const char *name = "";
    EXPECT_EQ(_NalIceLinkModeOf(c.low, c.high, &name), c.code) << std::hex << c.low << "/" << c.high;
    if (c.name)
      EXPECT_STREQ(name, c.name);
    else
      EXPECT_EQ(name, nullptr);
  }
}

TEST_P(LinkTest, PhyRegistersGoThroughTheFirmwareWithThePhyTakenFromIt) {
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  // The write and the read each add two commands, one to take the PHY and one to give it back,
  // hence the 4 below.
  uint64_t interface = Extra("phy_interface_commands");
  EXPECT_EQ(NalWritePhyRegister16Ex(h, 7, 0x20, 0xBEEF), 0u);
  uint16_t value = 0;
  EXPECT_EQ(NalReadPhyRegister16Ex(h, 7, 0x20, &value), 0u);
  EXPECT_EQ(value, 0xBEEF);
  // Each access takes the PHY from the firmware and gives it back.
  EXPECT_EQ(Extra("phy_interface_commands"), interface + 4);
  EXPECT_FALSE(ModelPort().phy_owned);

  uint32_t id = 0;
  // The registers are 16 bits wide, so the 32-bit id costs two reads, 0x0157 and 0x9E10; the
  // second NalGetPhyId adds none.
  uint64_t reads = Commands("0x06E4");
  EXPECT_EQ(NalGetPhyId(h, &id), 0u);
  EXPECT_EQ(id, 0x01579E10u);
  EXPECT_EQ(NalGetPhyId(h, &id), 0u);
  EXPECT_EQ(Commands("0x06E4"), reads + 2);  // read once, then cached

  struct Case {
    const char *opcode;
    NAL_STATUS status;
  } cases[] = {{"0x06E4", NAL_AQ_COMMAND_FAILED}, {"0x0622", NAL_AQ_COMMAND_FAILED}};
  for (const Case &c : cases) {
    AddFault({{"kind", "aq-error"}, {"opcode", c.opcode}, {"retval", 5}});
    EXPECT_EQ(NalReadPhyRegister16Ex(h, 1, 0, &value), c.status) << c.opcode;
    // Without this the first fault would still be active and would hide whether 0x0622 alone fails
    // the read. The check after the loop also needs a bench without faults.
    Model()->ClearFaults();
  }
  // MDIO device addresses have five bits, so 32 is the first one out of range.
  EXPECT_EQ(NalReadPhyRegister16Ex(h, 32, 0, &value), NAL_AQ_COMMAND_FAILED);  // no such MDIO device
}

TEST_P(LinkTest, ModuleEepromOverI2c) {
  struct Case {
    const char *name;
    json extra;
    const char *command;  // the firmware command that carries the access
    // clang-format off
  } cases[] = {
      {"module EEPROM command", json::object(), "0x06EE"},
      {"I2C of the link topology (older firmware)", {{"fw_version", "1.14.0"}}, "0x06E2"},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    NAL_ADAPTER_HANDLE h = BootAndOpen(c.extra);
    uint8_t value = 0;
    EXPECT_EQ(NalReadI2CEeprom8(h, 0, &value), 0u);
    EXPECT_EQ(value, 0x03);  // SFP identifier
    EXPECT_EQ(NalReadI2CByte(h, 0xA0, 20, &value), 0u);
    EXPECT_EQ(value, 'T');
    // Two reads have been made so far, each needing at least one command; the count shows which
    // path the firmware version selected.
    EXPECT_GE(Commands(c.command), 2u);
    EXPECT_EQ(Fn(h).NalWriteI2CByte(h, 0xA2, 0x7F, 0x5A), 0u);
    EXPECT_EQ(NalReadI2CByte(h, 0xA2, 0x7F, &value), 0u);
    EXPECT_EQ(value, 0x5A);
    EXPECT_EQ(NalReadI2CByte(h, 0xA0, 0, nullptr), 1u);
    // Comes last because the fault stays until the bench is stopped.
    AddFault({{"kind", "no-i2c-ack"}});
    EXPECT_EQ(NalReadI2CByte(h, 0xA0, 0, &value), NAL_AQ_COMMAND_FAILED);
    Stop();
  }
}

TEST_P(LinkTest, PhyIdentificationEeprom) {
  {
    // Without the id_eeprom key there is nothing to detect, and a read gives status 1.
    NAL_ADAPTER_HANDLE h = BootAndOpen();
    EXPECT_FALSE(Fn(h).NalDetectPhyIdEeprom(h));
    uint8_t buffer[4] = {};
    EXPECT_EQ(Fn(h).NalReadPhyIdNvmImage(h, buffer, sizeof buffer, nullptr), 1u);
    Stop();
  }
  NAL_ADAPTER_HANDLE h = BootAndOpen({{"id_eeprom", true}});
  EXPECT_TRUE(Fn(h).NalDetectPhyIdEeprom(h));
  uint8_t image[24], back[24] = {};
  // Bytes 0x30 to 0x47, none of them zero, so the zeroed `back` cannot match unless the read fills
  // it.
  for (uint32_t i = 0; i < sizeof image; ++i) image[i] = static_cast<uint8_t>(0x30 + i);
  EXPECT_EQ(Fn(h).NalWritePhyIdNvmImage(h, image, sizeof image, nullptr), 0u);
  EXPECT_EQ(Fn(h).NalReadPhyIdNvmImage(h, back, sizeof back, nullptr), 0u);
  EXPECT_EQ(std::memcmp(image, back, sizeof image), 0);
  // One byte more than 4 KiB, refused with 1. The buffer really has that size, so even an accepted
  // write would stay inside it.
  std::vector<uint8_t> too_big(4097, 0);
  EXPECT_EQ(Fn(h).NalWritePhyIdNvmImage(h, too_big.data(), 4097, nullptr), 1u);
  AddFault({{"kind", "no-i2c-ack"}});
  EXPECT_EQ(Fn(h).NalReadPhyIdNvmImage(h, back, sizeof back, nullptr), NAL_MPHY_READ_FAILED);
  EXPECT_EQ(Fn(h).NalWritePhyIdNvmImage(h, image, sizeof image, nullptr), NAL_MPHY_WRITE_FAILED);
}

TEST_P(LinkTest, MacLoopbackShowsInTheLinkState) {
  // With no partner the link is down, so LinkUp 1 below can only come from the loopback.
  NAL_ADAPTER_HANDLE h = BootAndOpen({{"link", false}});
  EXPECT_FALSE(_NalIceSetLoopbackMode(h, 2));
  EXPECT_TRUE(_NalIceSetLoopbackMode(h, 1));
  EXPECT_TRUE(ModelPort().mac_loopback);
  NAL_LINK_STATE s = State(h);
  EXPECT_EQ(s.LinkUp, 1u);
  EXPECT_EQ(s.Speed, kSpeed100G);
  EXPECT_EQ(s.LoopbackMode, 1u);
  EXPECT_TRUE(_NalIceSetLoopbackMode(h, 0));
  EXPECT_FALSE(ModelPort().mac_loopback);
  // The mode was set back to 0 just before, so the final check shows that a refused command leaves
  // the adapter's stored mode unchanged.
  AddFault({{"kind", "aq-error"}, {"opcode", "0x0620"}, {"retval", 5}});
  EXPECT_FALSE(_NalIceSetLoopbackMode(h, 1));
  EXPECT_EQ(((NAL_ADAPTER_STRUCTURE *)h)->LoopbackMode, 0u);
}

// The name generator makes the tests end in Ring or Csr instead of an index.
INSTANTIATE_TEST_SUITE_P(Transports, LinkTest, ::testing::Values(Transport::kRing, Transport::kCsr),
                         [](const auto &info) { return std::string(Name(info.param)); });

}  // namespace
}  // namespace e810test
