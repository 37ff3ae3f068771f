// The X710 model's ports: MDIO cycles to the PHY behind them, the link the
// firmware reports and its PHY configuration, link-status events, LED pins
// and the AltRAM commands.
#include "sim/models/x710/x710_device_cmds.h"
#include "sim/models/x710/x710_link.h"
#include "tests/x710sim/harness.h"

namespace x710test {
namespace {

// Reads one PHY register in two MDIO cycles: the first names the register, the second fetches it,
// both carrying the same port and device. For address 0x11, device 1, register 2 the first command
// is 0xC2210002, as 0x11 << 5 | 1 is 0x221.
uint16_t Mdio45Read(Bench &b, uint32_t address, uint32_t device, uint32_t reg) {
  b.Wr(0, kRegMdioCommand, 0xC0000000u | ((address << 5 | device) << 16) | reg);
  b.Wait(10);
  EXPECT_EQ(b.Rd(0, kRegMdioCommand) & kMdioBusyBit, 0u);
  b.Wr(0, kRegMdioCommand, 0xCC000000u | ((address << 5 | device) << 16));
  EXPECT_NE(b.Rd(0, kRegMdioCommand) & kMdioBusyBit, 0u);  // busy until the cycle ends
  b.Wait(10);
  return static_cast<uint16_t>(b.Rd(0, kRegMdioData) >> 16);
}

TEST(Mdio, Clause45ReachesEachPortsPhyAndNothingElse) {
  Bench b(Functions(2, 0x1586));
  const uint32_t addresses = b.Rd(0, kRegPhyAddresses);
  // Each port's PHY address takes five bits, port 0's from bit 5 and port 1's from bit 10.
  EXPECT_EQ((addresses >> 5) & 0x1F, 0x10u);
  EXPECT_EQ((addresses >> 10) & 0x1F, 0x11u);
  EXPECT_EQ(Mdio45Read(b, 0x11, 1, 2), 0x03A1);
  EXPECT_EQ(Mdio45Read(b, 0x11, 1, 3), 0xB4A0);
  // No PHY sits at this address, so the read gives all ones.
  EXPECT_EQ(Mdio45Read(b, 0x05, 1, 2), 0xFFFF);
  // Write cycle: address, data, write.
  b.Wr(0, kRegMdioCommand, 0xC0000000u | ((0x10u << 5 | 7) << 16) | 0x20);
  b.Wait(10);
  // Data to write goes into the low half, while Mdio45Read takes its result from the high half. It
  // must be there before the write cycle starts.
  b.Wr(0, kRegMdioData, 0x4321);
  b.Wr(0, kRegMdioCommand, 0xC4000000u | ((0x10u << 5 | 7) << 16));
  b.Wait(10);
  EXPECT_EQ(b.ctl().ports().phy(0).Peek(7, 0x20), 0x4321);
  // The same register of the other port's PHY shows that the address picked just one.
  EXPECT_EQ(b.ctl().ports().phy(1).Peek(7, 0x20), 0);
}

AqDesc PhyConfig(uint8_t speeds, uint8_t abilities) {
  AqDesc d = Direct(kOpSetPhyConfig);
  d.SetU8(20, speeds);
  d.SetU8(21, abilities);
  return d;
}

TEST(Link, FollowsThePhyConfigurationAndSignalsTheChange) {
  Bench b(Functions(1));
  ToolsQueue q(&b, 0);
  q.BringUp();
  AqDesc info = Direct(kOpGetLinkInfo);
  info.SetU8(16, 3);  // events on
  Reply r = q.Send(info);
  EXPECT_EQ(r.desc.U8(16) & 1, 1);
  EXPECT_EQ(r.desc.U8(18), 20);
  EXPECT_EQ(r.desc.U8(19), kSpeed10G);
  EXPECT_EQ(r.desc.U8(20), kLinkUp | kMediaAvailable);
  EXPECT_EQ(b.Rd(0, kRegLinkStatus), (1u << 30) | (2u << 27));

  // The command itself succeeds; the mismatch shows only in the link going down, through the event
  // and the status register.
  ASSERT_EQ(q.Send(PhyConfig(kSpeed40G, kAbilityLinkEnable)).desc.retval(), 0);  // not this port's speed
  AqDesc event;
  ASSERT_TRUE(q.WaitEvent(&event, 1000));
  EXPECT_EQ(event.opcode(), kOpGetLinkInfo);
  EXPECT_EQ(event.U8(20) & kLinkUp, 0);
  EXPECT_EQ(b.Rd(0, kRegLinkStatus), 0u);
  ASSERT_EQ(q.Send(PhyConfig(kSpeed10G, kAbilityLinkEnable | kAbilityPauseTx)).desc.retval(), 0);
  r = q.Send(Direct(kOpGetLinkInfo));
  EXPECT_EQ(r.desc.U8(20) & kLinkUp, kLinkUp);
  EXPECT_EQ(r.desc.U8(21) & 0x20, 0x20);  // transmit pause as configured
}

TEST(AltRam, WordsAndBlocksAndTheResetRequestOfConfigurationDone) {
  Bench b(Functions(1));
  ToolsQueue q(&b, 0);
  q.BringUp();
  AqDesc w = Direct(kOpAltRamWrite);
  // One command carries two address and value pairs, at bytes 16/20 and 24/28; a read returns its
  // values in the same slots.
  w.SetU32(16, 5);
  w.SetU32(20, 0x11111111);
  w.SetU32(24, 2047);
  w.SetU32(28, 0x22222222);
  ASSERT_EQ(q.Send(w).desc.retval(), 0);
  AqDesc rd = Direct(kOpAltRamRead);
  rd.SetU32(16, 5);
  rd.SetU32(24, 2047);
  Reply r = q.Send(rd);
  EXPECT_EQ(r.desc.U32(20), 0x11111111u);
  EXPECT_EQ(r.desc.U32(28), 0x22222222u);
  // 2047 was accepted and 2048 is one too far. The second address is still good, so one bad
  // address refuses the command.
  rd.SetU32(16, 2048);
  EXPECT_EQ(q.Send(rd).desc.retval(), sim::aq::kRcEinval);
  AqDesc done = Direct(kOpAltRamDone);
  EXPECT_EQ(q.Send(done).desc.U8(16) & 2, 2);  // changed since power-on: reset asked
  // The first done command used up the change, so without a new write the second asks for no
  // reset.
  EXPECT_EQ(q.Send(done).desc.U8(16) & 2, 0);
}

TEST(Resets, AnEmpResetLosesTheAltRam) {
  Bench b(Functions(1));
  ToolsQueue q(&b, 0);
  q.BringUp();
  AqDesc w = Direct(kOpAltRamWrite);
  w.SetU32(16, 7);
  w.SetU32(20, 0x77);
  ASSERT_EQ(q.Send(w).desc.retval(), 0);
  // The trigger goes through the firmware's debug write, because a function's own write to that
  // register is refused while the firmware runs.
  AqDesc trigger = Direct(kOpDebugWriteRegister);
  trigger.SetU32(20, kRegResetTrigger);
  trigger.SetU32(28, 4);
  ASSERT_EQ(q.Send(trigger).desc.retval(), 0);
  b.Wait(200000);
  // Looks into the model directly, since the reset took the queue's rings down.
  EXPECT_EQ(b.ctl().device_commands().altram()[7], 0u);
}

}  // namespace
}  // namespace x710test
