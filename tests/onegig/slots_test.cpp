// The 1-gigabit module's link, media, LED, loopback, FIFO and start/stop
// slots against the simulated ports.
#include "adapters/module0/e1000_phy_regs.h"
#include "adapters/module0/e1000_regs.h"
#include "src/device_power.h"
#include "src/naldevice_generic.h"
#include "tests/onegig/port_harness.h"

namespace onegigtest {
namespace {

class OneGigSlots : public OneGigPortTest {};

TEST_F(OneGigSlots, MediaSfpTypeAndLinkModeFollowThePort) {
  struct Case {
    json extra;
    uint32_t media, sfp;
    const char *mode;
    // clang-format off
  } cases[] = {
      {json::object(), 0, 2, "Copper"},
      {{{"link_mode", "serdes"}, {"module", "1000base-sx"}}, 3, 1, "SerDes"},
      {{{"link_mode", "serdes"}, {"module", "1000base-t"}}, 0, 0, "SGMII"},
      {{{"link_mode", "1000base-kx"}}, 3, 2, "1000BASE-KX"},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.extra.dump());
    ASSERT_NE(OpenPort("i350", c.extra), nullptr);
    EXPECT_EQ(NalGetMediaType(handle_), c.media);
    EXPECT_EQ(_NalI8254xGetSfpType(handle_), c.sfp);
    const uint32_t code = NalGetLinkMode(handle_);
    bool named = false;
    for (const NAL_LINK_MODE_ENTRY &entry : NalLinkModeTable)
      if (entry.Used && entry.Code == code) named = std::string(entry.Text) == c.mode;
    EXPECT_TRUE(named) << code;
    Stop();
  }
}

// The four link modes a port can be switched to; a SerDes link is forced up
// at 1000 Mb/s through the PCS, copper comes back through the PHY.
TEST_F(OneGigSlots, SetLinkModeSwitchesThePortBetweenItsModes) {
  ASSERT_NE(OpenPort("i350", {{"module", "1000base-sx"}}), nullptr);
  uint32_t count = 0;
  ASSERT_EQ(_NalI8254xGetSupportedLinkMode(handle_, nullptr, &count), 0u);
  ASSERT_EQ(count, 4u);
  uint32_t codes[4] = {};
  uint32_t small = 2;
  EXPECT_EQ(_NalI8254xGetSupportedLinkMode(handle_, codes, &small), NAL_INVALID_PARAMETER);
  EXPECT_EQ(small, 4u);
  ASSERT_EQ(_NalI8254xGetSupportedLinkMode(handle_, codes, &count), 0u);
  const auto name = [](uint32_t code) {
    for (const NAL_LINK_MODE_ENTRY &entry : NalLinkModeTable)
      if (entry.Used && entry.Code == code) return std::string(entry.Text);
    return std::string();
  };
  const char *names[] = {"Copper", "SGMII", "SerDes", "1000BASE-KX"};
  for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(name(codes[i]), names[i]);

  struct Step {
    uint32_t mode;      // index into codes
    uint32_t ctrl_ext;  // bits 23:22 afterwards
    uint32_t media;     // NalGetMediaType
    uint32_t status;    // STATUS link, duplex, speed once settled
    // clang-format off
  } steps[] = {
      {2, 3, 3, E1000_STATUS_LU | E1000_STATUS_FD | E1000_STATUS_SPEED_1000},
      {1, 2, 0, 0},  // no SGMII PHY behind the port
      {3, 1, 3, E1000_STATUS_LU | E1000_STATUS_FD | E1000_STATUS_SPEED_1000},
      {0, 0, 0, E1000_STATUS_LU | E1000_STATUS_FD | E1000_STATUS_SPEED_1000},
  };
  // clang-format on
  for (const Step &s : steps) {
    SCOPED_TRACE(names[s.mode]);
    ASSERT_EQ(_NalI8254xSetLinkMode(handle_, codes[s.mode]), 0u);
    EXPECT_EQ((Register(E1000_CTRL_EXT) & E1000_CTRL_EXT_LINK_MODE_MASK) >> E1000_CTRL_EXT_LINK_MODE_SHIFT, s.ctrl_ext);
    EXPECT_EQ(name(NalGetLinkMode(handle_)), names[s.mode]);
    EXPECT_EQ(NalGetMediaType(handle_), s.media);
    NalDelayMilliseconds(1000);
    EXPECT_EQ(Register(E1000_STATUS) & (E1000_STATUS_LU | E1000_STATUS_FD | 0xC0), s.status);
  }
  const uint32_t before = Register(E1000_CTRL_EXT);
  EXPECT_EQ(_NalI8254xSetLinkMode(handle_, 0x7777), NAL_INVALID_PARAMETER);
  EXPECT_EQ(Register(E1000_CTRL_EXT), before) << "an unknown mode changes nothing";
}

TEST_F(OneGigSlots, SetPhyModeTakesModesTwoAndThree) {
  ASSERT_NE(OpenPort("i210"), nullptr);
  EXPECT_EQ(_NalI8254xSetPhyMode(handle_, 4), 1u);
  EXPECT_EQ(_NalI8254xSetPhyMode(handle_, 2), 0u);
  EXPECT_EQ(_NalI8254xSetPhyMode(handle_, 3), 0u);
  AddFault({{"kind", "mdic-never-ready"}});
  EXPECT_EQ(_NalI8254xSetPhyMode(handle_, 2), NAL_HARDWARE_FAILURE) << "the mode's register could not be read";
}

TEST_F(OneGigSlots, TheLedSlotsActOnLedctlAndABlinkGivesItBack) {
  ASSERT_NE(OpenPort("i210", {{"registers", {{"0xE00", "0x07068302"}}}}), nullptr);
  ASSERT_EQ(NalWriteEeprom16(handle_, 0x04, 0x8911), 0u);
  e1000_hw *hw = _NalI8254xGetHw(handle_);
  ASSERT_EQ(e1000_id_led_init(hw), E1000_SUCCESS);
  ASSERT_EQ(NalSetAdapterLed(handle_, true), 0u);
  EXPECT_EQ(Register(E1000_LEDCTL), 0x0E0F8302u);
  ASSERT_EQ(NalSetAdapterLed(handle_, false), 0u);
  EXPECT_EQ(Register(E1000_LEDCTL), 0x0F0F8302u);
  const uint64_t start = Now();
  ASSERT_EQ(_NalI8254xBlinkLeds(handle_, 2, 250), 0u);
  EXPECT_GE(Now() - start, 2000000u);
  EXPECT_EQ(Register(E1000_LEDCTL), 0x0F0F8302u) << "the LEDs are as before the blink";
  EXPECT_EQ(_NalI8254xBlinkLeds(handle_, 0, 250), 1u);
  ASSERT_EQ(_NalI8254xBlinkLedsEx(handle_, 1, 100), 0u);
  EXPECT_EQ(Register(E1000_LEDCTL), 0x0F0F8302u);
}

// The I354 blinks through its SGMII PHY's LED registers with its LED map set
// aside, five times slower, and gives all of it back.
TEST_F(OneGigSlots, AnI354BlinksThroughItsPhyAndGivesEverythingBack) {
  Controller c;
  c.device = 0x1F41;
  c.ports = 1;
  c.extra = {{"link_mode", "sgmii"},
             {"sgmii_phy", "m88e1543"},
             {"sgmii_mdio", true},
             {"registers", {{"0x8130", "0x1111"}, {"0xE00", "0x07068302"}}}};
  Boot(c);
  handle_ = Open(0);
  ASSERT_NE(handle_, 0u);
  ASSERT_EQ(NalWritePhyRegister16Ex(handle_, 3, 16, 0x12F4), 0u);
  ASSERT_EQ(NalWritePhyRegister16Ex(handle_, 3, 18, 0x5678), 0u);
  const uint64_t start = Now();
  ASSERT_EQ(_NalI8254xBlinkLedsEx(handle_, 1, 100), 0u);
  // 64 steps of 100 ms, five times over, in rounds of 16 toggles 500 ms
  // apart while more than 16 steps are left: 19 rounds.
  EXPECT_GE(Now() - start, 152000000u);
  EXPECT_LT(Now() - start, 153000000u);
  EXPECT_EQ(Register(E1000_LEDCTL), 0x07068302u);
  EXPECT_EQ(Register(0x8130), 0x1111u);
  uint16_t value = 0;
  ASSERT_EQ(NalReadPhyRegister16Ex(handle_, 3, 16, &value), 0u);
  EXPECT_EQ(value, 0x12F4u);
  ASSERT_EQ(NalReadPhyRegister16Ex(handle_, 3, 18, &value), 0u);
  EXPECT_EQ(value, 0x5678u);
  // Another part blinks at the interval: three rounds of 16 steps.
  Stop();
  ASSERT_NE(OpenPort("i350"), nullptr);
  const uint64_t other = Now();
  ASSERT_EQ(_NalI8254xBlinkLedsEx(handle_, 1, 100), 0u);
  EXPECT_GE(Now() - other, 4800000u);
  EXPECT_LT(Now() - other, 5000000u);
}

// An adapter opened without NVM access still blinks by the NVM's LED word.
TEST_F(OneGigSlots, ABlinkWithoutNvmAccessReadsTheLedWordFirst) {
  Controller c;
  c.ports = 1;
  c.extra = {{"registers", {{"0xE00", "0x07068302"}}}};
  Boot(c);
  NAL_ADAPTER_HANDLE writer = Open(0);
  ASSERT_NE(writer, 0u);
  // LEDs 0 and 3 off in mode 1 and on in mode 2, LEDs 1 and 2 as they are.
  ASSERT_EQ(NalWriteEeprom16(writer, 0x04, 0x8118), 0u);
  Close(writer);
  handle_ = Open(0, 1, 0);
  ASSERT_NE(handle_, 0u);
  ASSERT_EQ(_NalI8254xBlinkLeds(handle_, 1, 250), 0u);
  EXPECT_EQ(_NalI8254xGetHw(handle_)->mac.ledctl_mode2, 0x0E06830Eu);
  EXPECT_EQ(Register(E1000_LEDCTL), 0x07068302u);
}

TEST_F(OneGigSlots, LoopbackModeReadsTheMacAndThePhy) {
  ASSERT_NE(OpenPort("i350"), nullptr);
  uint32_t mode = 9;
  ASSERT_EQ(_NalI8254xGetLoopbackMode(handle_, &mode, false), 0u);
  EXPECT_EQ(mode, 0u);
  ASSERT_EQ(NalWriteMacRegister32(handle_, E1000_RCTL, 0x40), 0u);
  ASSERT_EQ(_NalI8254xGetLoopbackMode(handle_, &mode, false), 0u);
  EXPECT_EQ(mode, 1u);
  ASSERT_EQ(NalWriteMacRegister32(handle_, E1000_RCTL, 0), 0u);
  ASSERT_EQ(NalWritePhyRegister16(handle_, PHY_CONTROL, MII_CR_LOOPBACK | MII_CR_SPEED_1000 | MII_CR_FULL_DUPLEX), 0u);
  ASSERT_EQ(_NalI8254xGetLoopbackMode(handle_, &mode, false), 0u);
  EXPECT_EQ(mode, 2u);
  // The internal PHY has no loopback register of the kinds the slot knows.
  EXPECT_EQ(_NalI8254xSetPhyLoopback(handle_, true), NAL_NOT_IMPLEMENTED);
}

TEST_F(OneGigSlots, ALinkChangeShowsOnceInTheInterruptCause) {
  ASSERT_NE(OpenPort("i350", {{"link_partner", "1g"}}), nullptr);
  EXPECT_FALSE(NalIsLinkStateChanged(handle_));
  NalDelayMilliseconds(1000);
  EXPECT_TRUE(NalIsLinkStateChanged(handle_));
  EXPECT_FALSE(NalIsLinkStateChanged(handle_));
}

TEST_F(OneGigSlots, TheFifoIsSizedAndReachedByTheFormOfTheMac) {
  ASSERT_NE(OpenPort("i210", {{"registers", {{"0x2404", "0x22"}, {"0x3404", "0x208"}}}}), nullptr);
  EXPECT_EQ(_NalI210GetFifoSize(handle_), 50u * 1024);
  struct Range {
    uint32_t region, start, end;
  } ranges[] = {{0, 0, 34 * 256}, {4, 34 * 256, 34 * 256}, {1, 34 * 256, 50 * 256}, {3, 50 * 256, 50 * 256}};
  for (const Range &r : ranges) {
    uint32_t start = 1, end = 1;
    ASSERT_EQ(_NalI210GetFifoRegionRange(handle_, r.region, &start, &end), 0u);
    EXPECT_EQ(start, r.start) << r.region;
    EXPECT_EQ(end, r.end) << r.region;
  }
  ASSERT_EQ(_NalI210WriteFifo32(handle_, 5, 0xCAFEF00D), 0u);
  EXPECT_EQ(Register(0x3100), 0xC0000010u) << "group of dword 5, the I210 select, committed";
  EXPECT_EQ(Register(0x3114), 0xCAFEF00Du);
  uint32_t value = 0;
  EXPECT_EQ(_NalI210ReadFifo32(handle_, 50 * 256, &value), 1u) << "beyond the FIFO";
  EXPECT_EQ(_NalI210ReadFifo32(handle_, 50 * 256 - 1, &value), 0u);
  Stop();
  ASSERT_NE(OpenPort("i350", {{"registers", {{"0x2404", "0x1"}, {"0x3404", "0x8"}}}}), nullptr);
  EXPECT_EQ(_Nal82580GetFifoSize(handle_), (72u + 19u) * 1024);
}

TEST_F(OneGigSlots, StopStartAndResetTheAdapter) {
  e1000_hw *hw = OpenPort("i350");
  ASSERT_NE(hw, nullptr);
  ASSERT_EQ(NalWriteMacRegister32(handle_, E1000_RCTL, 0x2), 0u);
  const uint64_t start = Now();
  ASSERT_EQ(_NalI8254xStopAdapter(handle_), 0u);
  EXPECT_GE(Now() - start, 500000u);
  EXPECT_EQ(Register(E1000_RCTL) & 0x2, 0u);
  ASSERT_EQ(_NalI8254xStartAdapter(handle_), 0u);
  EXPECT_EQ(_NalHandleToStructurePointer(handle_)->StoppedFlag, 0);
  const uint64_t again = Now();
  ASSERT_EQ(_NalI8254xStartAdapter(handle_), 0u);
  EXPECT_EQ(Now(), again) << "a started adapter is left as it is";
  ASSERT_EQ(_NalI8254xInitPhyParams(handle_), 0u);
  ASSERT_EQ(_NalI8254xResetAdapter(handle_), 0u);
  EXPECT_EQ(ControllerStats()["extra"].value("phy_resets", 0), 1);
  EXPECT_EQ(_NalHandleToStructurePointer(handle_)->StoppedFlag, 0);
}

// Packet-buffer ECC is bit 16 of 0x100C on both parts; the register's other
// bits are kept and an argument other than 0 or 1 changes nothing. K1 and
// the jumbo-frame workaround are the ICH/PCH parts' alone.
TEST_F(OneGigSlots, PacketBufferEccIsBitSixteenAndK1IsLeftToThePchParts) {
  constexpr uint32_t kPbEcc = 0x100C;
  for (const char *model : {"i350", "i210"}) {
    SCOPED_TRACE(model);
    ASSERT_NE(OpenPort(model, {{"registers", {{"0x100C", "0x00200123"}}}}), nullptr);
    struct Step {
      uint8_t argument;
      NAL_STATUS status;
      uint32_t value;
    } steps[] = {{1, 0, 0x00210123}, {1, 0, 0x00210123}, {2, 1, 0x00210123}, {0, 0, 0x00200123}, {7, 1, 0x00200123}};
    for (const Step &s : steps) {
      EXPECT_EQ(_NalSetPacketBufferEcc(handle_, s.argument), s.status) << int(s.argument);
      EXPECT_EQ(Register(kPbEcc), s.value) << int(s.argument);
    }
    EXPECT_EQ(NalConfigureK1(handle_, true), NAL_NOT_IMPLEMENTED);
    EXPECT_EQ(_NalHandleToStructurePointer(handle_)->Functions.NalSetJumboFrameWorkaround, nullptr);
    Stop();
  }
  // A PCH part of type 55 is not opened, so nothing reaches its K1 or
  // jumbo-frame routines.
  Controller pch;
  pch.device = 0x153A;
  pch.ports = 1;
  Boot(pch);
  NAL_STATUS status = 0;
  EXPECT_EQ(Open(0, 1, kNvmFlags, &status), 0u);
  EXPECT_NE(status, 0u);
}

}  // namespace
}  // namespace onegigtest
