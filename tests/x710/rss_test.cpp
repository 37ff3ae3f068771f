// RSS, wake-up filters and the offload slots' answers on the X710 model.
#include "tests/x710/harness.h"

namespace x710test {
namespace {

NAL_ADAPTER_FUNCTIONS &Slots(NAL_ADAPTER_HANDLE h) { return ((NAL_ADAPTER_STRUCTURE *)h)->Functions; }

TEST_F(X710Test, RssProgramsTheKeyTheTableAndTheHashEnables) {
  Boot();
  NAL_ADAPTER_HANDLE h = Open(1);
  ASSERT_NE(h, 0u);
  uint32_t queues = 0, size = 0;
  ASSERT_EQ(Slots(h)._NalGetRssHwSpecs(h, &queues, &size), 0u);
  EXPECT_EQ(queues, 8u);
  EXPECT_EQ(size, 512u);
  ASSERT_EQ(_NalI40eSetupRss(h, true), 0u);
  for (uint32_t index : {0u, 7u, 9u, 130u, 511u})
    EXPECT_EQ(Slots(h)._NalGetRssRedirectionTableEntry(h, index), index & 7) << index;
  EXPECT_EQ(Reg(h, 0x245900), 0x80000000u);
  EXPECT_EQ(Reg(h, 0x245980), 0x7A1Eu);
  EXPECT_EQ(Reg(h, 0x1C0AC0) & (1u << 16), 1u << 16);
  EXPECT_GE(Commands("0x0207"), 3u);  // the hash enables and the control go through the firmware
  // The PF's VSI spreads over 8 queues (code 3 in bits 11-9 of its queue map).
  const uint8_t *context = Ctl().switch_model().VsiOf(513)->context.data();
  EXPECT_EQ(((context[28] | context[29] << 8) >> 9) & 7, 3);
  ASSERT_EQ(_NalI40eSetupRss(h, false), 0u);
  EXPECT_EQ(Reg(h, 0x245900), 0u);
  EXPECT_EQ(Reg(h, 0x245980), 0u);
}

TEST_F(X710Test, TheX722TakesItsRssKeyAndTableThroughTheFirmware) {
  Boot(X710Layout().WithDevice(0x37D0));
  NAL_ADAPTER_HANDLE h = Open(0, 0xA1000000u);  // started, with the LLDP agent stopped
  ASSERT_NE(h, 0u);
  EXPECT_EQ(Commands("0x0A05"), 1u);
  ASSERT_EQ(_NalI40eSetupRss(h, true), 0u);
  const sim::x710::Vsi *vsi = Ctl().switch_model().VsiOf(512);
  ASSERT_EQ(vsi->rss_key.size(), 52u);
  ASSERT_EQ(vsi->rss_lut[1].size(), 512u);
  EXPECT_EQ(vsi->rss_lut[1][9], 1);
  EXPECT_TRUE(vsi->rss_lut[0].empty());
  EXPECT_EQ(Reg(h, 0x240000), 0u);  // not through the registers
  EXPECT_EQ(Reg(h, 0x245980), 0x7A1Eu);
}

TEST_F(X710Test, WakeUpFilterAndStatusOfThisPf) {
  Boot();
  NAL_ADAPTER_HANDLE h = Open(1);
  ASSERT_NE(h, 0u);
  ASSERT_EQ(Slots(h).NalSetWakeUpFilter(h, 0xF00FF), 0u);
  EXPECT_EQ(Reg(h, 0x6B404), 11u);
  EXPECT_EQ(Reg(h, 0xB8084) & 1, 1u);
  EXPECT_EQ(Reg(h, 0x6B204) & 0x20, 0x20u);
  EXPECT_EQ(Reg(h, 0x6B400), 0u);  // the other PF's
  ASSERT_EQ(Slots(h).NalClearWakeUpStatus(h), 0u);
  EXPECT_EQ(Reg(h, 0x6B604), 0xFFFFFFFFu);
  ASSERT_EQ(NalWriteMacRegister32(h, 0x6B600, 0x6), 0u);
  uint32_t status = 0;
  ASSERT_EQ(Slots(h).NalReadWakeUpStatus(h, &status), 0u);
  EXPECT_EQ(status, 2u);
  ASSERT_EQ(NalWriteMacRegister32(h, 0x6B600, 0x3), 0u);  // without bit 2 nothing counts
  status = 0;
  ASSERT_EQ(Slots(h).NalReadWakeUpStatus(h, &status), 0u);
  EXPECT_EQ(status, 0u);
}

// Each function asks the controller which port it sits on: with more
// functions than ports the port is not the function's number.
TEST_F(X710Test, EachFunctionLearnsItsPortFromTheController) {
  ControllerLayout layout = X710Layout();
  layout.ports = 6;
  Boot(layout);
  const uint32_t ports[] = {0, 1, 2, 3, 0, 1};
  for (uint32_t f = 0; f < 6; ++f) {
    SCOPED_TRACE(f);
    NAL_ADAPTER_HANDLE h = Open(f);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(NalGetLanPort(h), ports[f]);
  }
}

TEST_F(X710Test, AnOpenFlex10ConfigurationIsClosedOnANormalQueueOpen) {
  Boot(X710Layout().WithDevice(0x1587).WithExtra({{"flex10", {{"mode", 1}, {"status", 1}}}}));
  NAL_ADAPTER_HANDLE tools = Open(0);
  ASSERT_NE(tools, 0u);
  EXPECT_EQ(Commands("0x0904"), 0u);  // the Tools queue leaves it
  NAL_ADAPTER_HANDLE normal = Open(1, 0x30000000u);
  ASSERT_NE(normal, 0u);
  EXPECT_EQ(Commands("0x0904"), 1u);
  EXPECT_EQ(Hw(normal)->dev_caps.flex10_status & 1, 0u);
  EXPECT_EQ(Hw(normal)->dev_caps.flex10_mode, 1u);
}

}  // namespace
}  // namespace x710test
