// The simulated E810 driven by hand beyond the NVM: link and PHY
// configuration, the module EEPROM and the PHY identification EEPROM over
// I2C, MDIO, AltRAM and sideband commands, the scheduler answers of a full
// start, the reset registers, the PF's queue registers, and the reset-hang and
// I2C-without-answer faults.
#include "tests/e810sim/harness.h"

namespace e810test {
namespace {

using namespace sim::e810;

// Offset of the register read below as the sign that a function's ring is set up. It reads zero
// once a reset has cleared the ring and stays nonzero where the ring was left alone.
constexpr uint32_t kToolsSendLen = 0x80240;

AqDesc LinkInfoRequest() {
  AqDesc d = Direct(0x0607);
  d.SetU8(18, 2);
  return d;
}

// Packs one module EEPROM access. The eight-bit bus address is halved to its seven-bit form and
// bit 15 marks a write, so a write to 0xA2 puts 0x8051 in word 18. The page goes into the high
// byte of word 22, so page 4 becomes 0x0400. The buffer flag is set for reads as well as writes.
AqDesc ModuleEeprom(uint16_t bus, uint16_t offset, uint8_t page, bool write) {
  AqDesc d = Direct(0x06EE);
  d.set_flags(static_cast<uint16_t>(kFlagDefault | kFlagReadBuffer));
  d.SetU16(18, static_cast<uint16_t>((bus >> 1) | (write ? 0x8000 : 0)));
  d.SetU16(20, offset);
  d.SetU16(22, static_cast<uint16_t>(page << 8));
  return d;
}

// Bytes 0 to 7 carry the PHY type mask with the low byte first, so bit 14 becomes 0x40 in byte 1.
// Bytes 8 to 15 stay zero.
std::vector<uint8_t> PhyConfig(uint64_t low, uint8_t fec) {
  std::vector<uint8_t> cfg(24, 0);
  for (int i = 0; i < 8; ++i) cfg[i] = static_cast<uint8_t>(low >> (8 * i));
  cfg[16] = 0x28;
  cfg[22] = fec;
  return cfg;
}

// Shared fixture with two functions and one ring, on function 0. What a test reads through
// function 1 is therefore seen by a function that has sent no command unless the test opens a ring
// for it.
class LinkModel : public ::testing::Test {
 protected:
  // The argument replaces kSmallFlash instead of adding to it, which is why the derived fixtures
  // give their own flash_size.
  explicit LinkModel(nlohmann::json extra = kSmallFlash) : b_(Functions(2), std::move(extra)) {}
  void SetUp() override {
    ring_ = std::make_unique<Ring>(&b_, 0);
    ring_->BringUp();
  }
  // Link info: (link byte, speed code, current PHY type low).
  std::tuple<uint8_t, uint16_t, uint64_t> Link() {
    Reply r = ring_->Send(LinkInfoRequest(), {}, 32);
    EXPECT_EQ(r.desc.retval(), 0);
    uint64_t phy = 0;
    // Runs from byte 23 down to byte 16 because the low byte comes first: 0x80 in byte 18 ends up
    // as bit 23.
    for (int i = 7; i >= 0; --i) phy = (phy << 8) | r.data[16 + i];
    return {r.data[2], static_cast<uint16_t>(r.data[10] | (r.data[11] << 8)), phy};
  }

  // Declared before ring_, which keeps a pointer to it, so the ring is destroyed while the bench
  // still exists.
  Bench b_;
  std::unique_ptr<Ring> ring_;
};

TEST_F(LinkModel, PhyConfigurationAndAutonegotiationDecideTheLink) {
  EXPECT_EQ(Link(), std::make_tuple(uint8_t{0x41}, uint16_t{0x80}, 1ull << 23));
  // The steps share one controller and their order matters. The two restarts send no PHY types, so
  // the second one comes back at bit 23 because "both again" left that configuration in place.
  struct Step {
    const char *name;
    uint16_t opcode;
    uint64_t phy_low;
    uint8_t an_byte;
    std::tuple<uint8_t, uint16_t, uint64_t> link;
    // clang-format off
  } steps[] = {
      {"10G only", 0x0601, 1ull << 14, 0, {0x41, 0x20, 1ull << 14}},
      {"nothing the module does", 0x0601, 1ull << 51, 0, {0x40, 0, 0}},
      {"both again", 0x0601, (1ull << 14) | (1ull << 23), 0, {0x41, 0x80, 1ull << 23}},
      {"restart with the link disabled", 0x0605, 0, 2, {0x40, 0, 0}},
      {"restart with the link enabled", 0x0605, 0, 6, {0x41, 0x80, 1ull << 23}},
  };
  // clang-format on
  for (const Step &s : steps) {
    SCOPED_TRACE(s.name);
    AqDesc d = Direct(s.opcode);
    Reply r;
    if (s.opcode == 0x0601) {
      d.set_flags(static_cast<uint16_t>(kFlagDefault | kFlagReadBuffer));
      r = ring_->Send(d, PhyConfig(s.phy_low, 0x01), 24);
    } else {
      // The values 2 and 6 differ in bit 2 alone, and that bit decides whether the link comes
      // back.
      d.SetU8(18, s.an_byte);
      r = ring_->Send(d);
    }
    EXPECT_EQ(r.desc.retval(), 0);
    EXPECT_EQ(Link(), s.link);
  }
  // The link register tells the same: up at 25G (speed index 7).
  EXPECT_EQ(b_.Rd(0, kRegLinkStatus), (1u << 30) | (7u << 26));
  // Function 1 has no ring here, yet it reports the same link. The index agrees with the speed
  // code of the last step: 0x80 is bit 7.
  EXPECT_EQ(b_.Rd(1, kRegLinkStatus), (1u << 30) | (7u << 26));
}

TEST_F(LinkModel, MacLoopbackBringsTheLinkUpWithoutAPartner) {
  AqDesc disable = Direct(0x0605);
  // The link is taken down first, so that the loopback is what raises it again.
  disable.SetU8(18, 2);
  ring_->Send(disable);
  EXPECT_EQ(std::get<0>(Link()), 0x40);
  AqDesc loopback = Direct(0x0620);
  loopback.SetU8(16, 1);
  EXPECT_EQ(ring_->Send(loopback).desc.retval(), 0);
  EXPECT_EQ(std::get<0>(Link()), 0x41);
}

TEST_F(LinkModel, ModuleEepromReadsAndWritesByBusAndPage) {
  Reply r = ring_->Send(ModuleEeprom(0xA0, 0, 0, false), {}, 16);
  ASSERT_EQ(r.desc.retval(), 0);
  EXPECT_EQ(r.data[0], 0x03);
  EXPECT_EQ(ring_->Send(ModuleEeprom(0xA2, 0x10, 0, true), {0xDE, 0xAD}, 2).desc.retval(), 0);
  r = ring_->Send(ModuleEeprom(0xA2, 0x10, 0, false), {}, 2);
  EXPECT_EQ(r.data, (std::vector<uint8_t>{0xDE, 0xAD}));
  // A missing page or device answers 5, while a range that does not fit is refused as an argument:
  // offset 250 plus 8 bytes ends at 258, past the 256 bytes of a page.
  struct Case {
    const char *name;
    uint16_t bus, offset;
    uint8_t page;
    uint16_t length, retval;
  } cases[] = {{"page beyond the module", 0xA0, 0, 4, 1, 5},
               {"no device at the address", 0xB0, 0, 0, 1, 5},
               {"past the page", 0xA0, 250, 0, 8, kRcEinval}};
  for (const Case &c : cases)
    EXPECT_EQ(ring_->Send(ModuleEeprom(c.bus, c.offset, c.page, false), {}, c.length).desc.retval(), c.retval)
        << c.name;
  b_.AddFault({{"kind", "no-i2c-ack"}});
  // The same address and page answered at the start of the test, so this failure comes from the
  // fault.
  EXPECT_EQ(ring_->Send(ModuleEeprom(0xA0, 0, 0, false), {}, 1).desc.retval(), 5);
  AqDesc i2c = Direct(0x06E2);
  // This command takes the seven-bit address directly: 0x50 is 0xA0 halved. The fault has to reach
  // this path too.
  i2c.SetU16(26, 0x50);
  i2c.SetU8(24, 1);
  EXPECT_EQ(ring_->Send(i2c).desc.retval(), 5);
}

class NoModule : public LinkModel {
 protected:
  // The link is configured as up on purpose: without a module that setting must have no effect.
  NoModule() : LinkModel({{"flash_size", "0x200000"}, {"module", false}, {"link", true}}) {}
};

TEST_F(NoModule, WithoutAModuleThereIsNoMediaAndNoI2cDevice) {
  // 0x00 differs from the 0x40 of a link that is down with its module present, so a caller can
  // tell the two apart.
  EXPECT_EQ(std::get<0>(Link()), 0x00);
  EXPECT_EQ(ring_->Send(ModuleEeprom(0xA0, 0, 0, false), {}, 1).desc.retval(), 5);
  EXPECT_EQ(b_.Rd(0, kRegLinkStatus), 0u);
}

class IdEeprom : public LinkModel {
 protected:
  IdEeprom() : LinkModel({{"flash_size", "0x200000"}, {"id_eeprom", true}}) {}
};

TEST_F(IdEeprom, TopologyHandleAndItsEepromOverI2c) {
  AqDesc topo = Direct(0x06E0);
  topo.SetU8(18, 8);
  Reply r = ring_->Send(topo);
  ASSERT_EQ(r.desc.retval(), 0);
  // Kept in its own variable because r is reused, and both I2C commands below need the handle to
  // address the EEPROM.
  const uint16_t handle = r.desc.U16(20);
  EXPECT_EQ(r.desc.U8(22), 0x43);
  topo.SetU8(18, 0x20);  // no external PHY on this board
  EXPECT_EQ(ring_->Send(topo).desc.retval(), kRcEnoent);

  AqDesc write = Direct(0x06E3);
  write.SetU16(20, handle);
  write.SetU16(22, 100);
  write.SetU8(24, 2);
  // The data travels inside the descriptor, with no buffer: a write carries it from byte 28 on,
  // and the read returns it from byte 16 on.
  write.SetU8(28, 0x12);
  write.SetU8(29, 0x34);
  EXPECT_EQ(ring_->Send(write).desc.retval(), 0);
  AqDesc read = Direct(0x06E2);
  read.SetU16(20, handle);
  read.SetU16(22, 100);
  read.SetU8(24, 2);
  r = ring_->Send(read);
  EXPECT_EQ(r.desc.U8(16), 0x12);
  EXPECT_EQ(r.desc.U8(17), 0x34);
  // The length is still 2, so the read would cover offsets 4095 and 4096.
  read.SetU16(22, 4095);
  EXPECT_EQ(ring_->Send(read).desc.retval(), 5);  // the second byte is past the EEPROM
}

TEST_F(LinkModel, MdioAltRamAndSidebandKeepWhatWasWritten) {
  AqDesc mdio = Direct(0x06E5);
  mdio.SetU8(22, 0x40 | 7);
  mdio.SetU16(24, 0x20);
  mdio.SetU16(26, 0xBEEF);
  EXPECT_EQ(ring_->Send(mdio).desc.retval(), 0);
  mdio.set_opcode(0x06E4);
  // The write's descriptor is reused for the read. Clearing the value first means that 0xBEEF can
  // come only from the model; the AltRAM read below does the same.
  mdio.SetU16(26, 0);
  EXPECT_EQ(ring_->Send(mdio).desc.U16(26), 0xBEEF);

  AqDesc alt = Direct(0x0900);
  alt.SetU32(16, 2047);
  alt.SetU32(20, 0x80005544);
  EXPECT_EQ(ring_->Send(alt).desc.retval(), 0);
  alt.set_opcode(0x0902);
  alt.SetU32(20, 0);
  EXPECT_EQ(ring_->Send(alt).desc.U32(20), 0x80005544u);
  // Index 2047 was accepted above, so this is the first one past the end.
  alt.SetU32(16, 2048);
  EXPECT_EQ(ring_->Send(alt).desc.retval(), kRcEinval);

  Ring sideband(&b_, 0, QueueKind::kSideband);
  sideband.BringUp();
  std::vector<uint8_t> msg = {2, 0, 1, 0x40, 0x0F, 0, 0x78, 0x56, 0x34, 0x12, 0, 0, 0xFE, 0xCA, 0, 0};
  AqDesc sb = Direct(0x0C00);
  sb.set_flags(static_cast<uint16_t>(kFlagDefault | kFlagReadBuffer));
  sb.SetU16(16, 16);
  EXPECT_EQ(sideband.Send(sb, msg, 16).desc.retval(), 0);
  // Turns the write message into a read of the same place: byte 2 goes from 1 to 0 and the last
  // four bytes, which held 0xCAFE, are cut off. The answer brings the value back at bytes 4 and 5.
  msg[2] = 0;
  sb.SetU16(16, 12);
  Reply r = sideband.Send(sb, std::vector<uint8_t>(msg.begin(), msg.begin() + 12), 12);
  ASSERT_EQ(r.desc.retval(), 0);
  ASSERT_GE(r.data.size(), 8u);
  EXPECT_EQ(r.data[4] | (r.data[5] << 8), 0xCAFE);
}

TEST_F(LinkModel, SchedulerAnswersOfAFullStart) {
  AqDesc res = Direct(0x0412);
  Reply r = ring_->Send(res, {}, 320);
  ASSERT_EQ(r.desc.retval(), 0);
  EXPECT_EQ(r.data[2], 5);  // the default tree's three, the VSI nodes, the queues
  EXPECT_EQ(r.data[74], 8);
  AqDesc topo = Direct(0x0400);
  r = ring_->Send(topo, {}, 4096);
  ASSERT_EQ(r.desc.retval(), 0);
  EXPECT_EQ(r.desc.U8(17), 1);
  EXPECT_EQ(r.data[6], 3);
  EXPECT_EQ(r.data[8 + 8], 1);       // root port
  EXPECT_EQ(r.data[8 + 48 + 8], 4);  // entry point
  std::vector<uint8_t> query(48, 0);
  // Elements are 24 bytes long and follow an 8-byte header, so the second one starts at byte 32.
  // Its bytes 4 to 7 identify it and go to the same place in the first query element.
  std::copy(r.data.begin() + 8 + 24 + 4, r.data.begin() + 8 + 24 + 8, query.begin() + 4);  // the TC
  query[24 + 4] = 0x77;                                                                    // no such element
  AqDesc q = Direct(0x0404);
  q.set_flags(static_cast<uint16_t>(kFlagDefault | kFlagReadBuffer));
  q.SetU16(16, 2);
  r = ring_->Send(q, query, 48);
  // Two elements were asked for and one was found. The type byte 2 shows that it is the TC, not
  // the root port (1) or the entry point (4).
  EXPECT_EQ(r.desc.U16(18), 1);
  EXPECT_EQ(r.data[8], 2);
}

TEST_F(LinkModel, ControllerResetClearsEveryRingAndRunsItsTime) {
  // Gives function 1 a ring to lose, since the reset is requested through function 0.
  Ring other(&b_, 1);
  other.BringUp();
  EXPECT_EQ(b_.Rd(0, 0xB6008), 0x33Bu);
  b_.Wr(0, 0xB8190, 0x1);
  EXPECT_EQ(b_.Rd(0, 0xB8190), 0u);
  EXPECT_NE(b_.Rd(0, 0xB8188) & 3u, 0u);
  // Function 1 sees the reset in progress as well, because it covers the whole controller.
  EXPECT_EQ(b_.Rd(1, 0xB6008), 0u);
  // The reset finishes as simulated time passes, so the done value may be expected only after this
  // wait.
  b_.Wait(kControllerResetUs);
  EXPECT_EQ(b_.Rd(0, 0xB8188) & 3u, 0u);
  EXPECT_EQ(b_.Rd(0, 0xB6008), 0x33Bu);
  EXPECT_EQ(b_.Rd(0, kToolsSendLen), 0u);
  EXPECT_EQ(b_.Rd(1, kToolsSendLen), 0u);
  EXPECT_EQ(b_.stats.extra["core_resets"], 1u);
}

TEST_F(LinkModel, PfResetClearsOnlyItsFunction) {
  Ring other(&b_, 1);
  other.BringUp();
  b_.Wr(0, 0x91000, 1);
  // The request bit stays set while the reset runs and clears itself at the end, so polling it
  // tells when the function is usable again.
  EXPECT_EQ(b_.Rd(0, 0x91000) & 1u, 1u);
  b_.Wait(kPfResetUs);
  EXPECT_EQ(b_.Rd(0, 0x91000) & 1u, 0u);
  EXPECT_EQ(b_.Rd(0, kToolsSendLen), 0u);
  EXPECT_NE(b_.Rd(1, kToolsSendLen), 0u);
  EXPECT_EQ(b_.stats.extra["pf_resets"], 1u);
}

TEST_F(LinkModel, ResetHangLeavesTheResetRunning) {
  // Added before the two requests, so that both kinds of reset meet the fault.
  b_.AddFault({{"kind", "reset-hang"}});
  b_.Wr(0, 0xB8190, 0x4);
  b_.Wr(0, 0x91000, 1);
  // Ten times the normal duration, so that a reset which is merely slow would have ended.
  b_.Wait(10 * kControllerResetUs);
  EXPECT_NE(b_.Rd(0, 0xB8188) & 3u, 0u);
  EXPECT_EQ(b_.Rd(0, 0xB6008), 0u);
  EXPECT_EQ(b_.Rd(0, 0x91000) & 1u, 1u);
  EXPECT_NE(b_.Rd(0, kToolsSendLen), 0u);  // nothing was reset
}

TEST_F(LinkModel, QueueRegistersOfThePf) {
  // The top bit marks the range as valid, the last queue sits from bit 16 up and the first in the
  // low bits: function 0 has queues 0 to 63, function 1 has 64 to 127.
  EXPECT_EQ(b_.Rd(0, 0x1D2580), 0x80000000u | (63u << 16));
  EXPECT_EQ(b_.Rd(1, 0x1D2500), 0x80000000u | (127u << 16) | 64u);
  b_.Wr(0, 0x280000 + 3 * 0x2000 + 5 * 4, 0x1234);
  EXPECT_EQ(b_.Rd(0, 0x280000 + 3 * 0x2000 + 5 * 4), 0x1234u);
  // The same offset reads zero through function 1, so one function's write does not show up in the
  // other.
  EXPECT_EQ(b_.Rd(1, 0x280000 + 3 * 0x2000 + 5 * 4), 0u);
  b_.Wr(0, 0x91000, 1);
  b_.Wait(kPfResetUs);
  EXPECT_EQ(b_.Rd(0, 0x280000 + 3 * 0x2000 + 5 * 4), 0u);  // contexts go with a PF reset
}

class NoQueues : public LinkModel {
 protected:
  NoQueues() : LinkModel({{"flash_size", "0x200000"}, {"queues", 0}}) {}
};

TEST_F(NoQueues, NoQueuesGivenToThePf) {
  // With no queues the valid bit is clear too; a range of 0 to 0 with that bit set would mean one
  // queue.
  EXPECT_EQ(b_.Rd(0, 0x1D2580), 0u);
  EXPECT_EQ(b_.Rd(1, 0x1D2500), 0u);
}

}  // namespace
}  // namespace e810test
