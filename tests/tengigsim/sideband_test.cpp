// The X550EM ports' sideband bus and the firmware's link commands, driven by
// hand: IOSF_SB_CTL/IOSF_SB_DATA with their busy bit, the self-clearing
// autonegotiation restarts, errors and a bus that never goes idle; command
// 0x0B onto the same registers; the PHY token that one port holds at a
// time; the firmware-managed PHY's set-up, link state, reset and shutdown.
#include <gtest/gtest.h>

#include "tests/tengigsim/harness.h"

namespace tengigtest {
namespace {

constexpr uint16_t kKrBackplane = 0x15AB, kFirmwarePhy = 0x15E4;
constexpr uint32_t kBusy = 1u << 31;

uint32_t Be(uint32_t v) { return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24); }

// A sideband access as software makes it: CTL names the register, DATA
// carries the value; true when the bus went idle within `polls` 10 us polls.
bool Idle(Bench &b, uint32_t *ctl, uint32_t polls = 100) {
  for (uint32_t i = 0; i < polls; ++i) {
    *ctl = b.Rd(0, Sideband::kRegCtl);
    if (!(*ctl & kBusy)) return true;
    b.Wait(10);
  }
  return false;
}

TEST(Sideband, RegistersBehindCtlAndData) {
  Bench b("x550", kKrBackplane);
  uint32_t ctl = 0;
  b.Wr(0, Sideband::kRegCtl, 0x420C);
  EXPECT_EQ(b.Rd(0, Sideband::kRegCtl) & kBusy, kBusy) << "busy while the access runs";
  ASSERT_TRUE(Idle(b, &ctl));
  EXPECT_EQ(b.Rd(0, Sideband::kRegData), 0u);
  b.Wr(0, Sideband::kRegCtl, 2u << 28 | 0x4C);
  b.Wr(0, Sideband::kRegData, 0x20030000);
  ASSERT_TRUE(Idle(b, &ctl));
  EXPECT_EQ(ctl & 0x000C0000, 0u) << "no error response";
  EXPECT_EQ(b.ctl().sideband()->Get(2, 0x4C), 0x20030000u);
  EXPECT_EQ(b.ctl().sideband()->Get(0, 0x4C), 0u) << "device types are apart";
  // Bit 31 of link control 1 and of 0x5054 restarts autonegotiation and
  // clears itself, on either port's copy.
  for (uint32_t reg : {0x420Cu, 0x820Cu, 0x5054u, 0x9054u}) {
    b.Wr(0, Sideband::kRegCtl, reg);
    b.Wr(0, Sideband::kRegData, 0x80000010);
    ASSERT_TRUE(Idle(b, &ctl));
    EXPECT_EQ(b.ctl().sideband()->Get(0, reg), 0x10u) << std::hex << reg;
  }
  EXPECT_EQ(b.stats.extra["sideband_an_restarts"], 4u);
}

TEST(Sideband, ErrorResponseAndAHungBus) {
  Bench b("x550", kKrBackplane);
  b.AddFault({{"kind", "sideband-error"}});
  uint32_t ctl = 0;
  b.Wr(0, Sideband::kRegCtl, 0x420C);
  ASSERT_TRUE(Idle(b, &ctl));
  EXPECT_EQ(ctl & 0x000C0000, 0x00040000u);
  EXPECT_EQ((ctl >> 20) & 0xFF, 0x5Au);
  b.ctl().ClearFaults();
  b.AddFault({{"kind", "hang"}, {"register", "0x11144"}});
  b.Wr(0, Sideband::kRegCtl, 0x420C);
  EXPECT_FALSE(Idle(b, &ctl, 100));
}

TEST(Sideband, OnlyTheX550EmPortsHaveIt) {
  Bench b("x550", 0x1563);
  EXPECT_EQ(b.ctl().sideband(), nullptr);
}

TEST(FirmwareSideband, CommandReachesTheSameRegisters) {
  Bench b("x550", 0x15C2);
  // Write 0x12345678 to 0x422C, then read it back.
  auto write = b.HostCommand(0, {0xFF000A0B, 0x2C420100, 0x34120000, 0x00007856});
  ASSERT_TRUE(write.done);
  EXPECT_EQ((write.ram[0] >> 16) & 0xFF, 1u);
  EXPECT_EQ(b.ctl().sideband()->Get(0, 0x422C), 0x12345678u);
  auto read = b.HostCommand(0, {0xFF000A0B, 0x2C420000, 0, 0}, 2);
  ASSERT_TRUE(read.done);
  EXPECT_EQ((read.ram[0] >> 8) & 0xFF, 4u) << "four bytes of answer";
  EXPECT_EQ(Be(read.ram[1]), 0x12345678u);
  EXPECT_EQ(b.stats.admin_commands["0x0B"], 2u);
}

TEST(PhyToken, OnePortHoldsItAtATime) {
  Bench b("x550", 0x15C8);
  auto status = [&](size_t fn, uint32_t port, uint32_t op) {
    return (b.HostCommand(fn, {0xFF00020A, port | op << 8}).ram[0] >> 16) & 0xFF;
  };
  EXPECT_EQ(status(0, 0, 0), 1u) << "port 0 takes it";
  EXPECT_EQ(status(1, 1, 0), 0x80u) << "port 1 must retry";
  EXPECT_EQ(status(0, 0, 0), 1u) << "the holder asking again";
  EXPECT_EQ(status(0, 0, 1), 1u) << "given back";
  EXPECT_EQ(status(1, 1, 0), 1u);
}

// Activity words as the firmware takes them: big-endian at bytes 8-23.
Bench::HiResult Activity(Bench &b, uint16_t activity, uint32_t word0 = 0, size_t fn = 0) {
  return b.HostCommand(
      fn, {0xFF001405, static_cast<uint32_t>(fn) | static_cast<uint32_t>(activity) << 16, Be(word0), 0, 0, 0}, 5);
}

TEST(FirmwarePhy, SetUpLinkStateResetAndShutdown) {
  Bench b("x550", kFirmwarePhy);
  auto state = Activity(b, 3);
  ASSERT_TRUE(state.done);
  EXPECT_EQ(Be(state.ram[1]) & (1u << 24), 0u) << "no link set up yet";
  auto setup = Activity(b, 2, 0x00530006);  // full pause, 1 Gb/s and 100 Mb/s
  ASSERT_TRUE(setup.done);
  EXPECT_EQ(Be(setup.ram[1]), 0u);
  EXPECT_EQ(b.stats.extra["fw_link_setup_word_port0"], 0x00530006u);
  state = Activity(b, 3);
  EXPECT_EQ(Be(state.ram[1]), (1u << 24) | 0x300000u | 0x30000000u) << "up; both sides' pause bits";
  Activity(b, 5);
  EXPECT_EQ(b.stats.extra["fw_phy_resets"], 1u);
  EXPECT_EQ(Be(Activity(b, 3).ram[1]) & (1u << 24), 0u) << "a reset takes the link down";
  Activity(b, 4, 1);
  EXPECT_EQ(b.stats.extra["fw_phy_shutdowns"], 1u);
  b.AddFault({{"kind", "phy-overtemp"}});
  EXPECT_EQ(Be(Activity(b, 2, 0x00480004).ram[1]), 1u) << "the set-up reports the PHY down";
  EXPECT_EQ(Be(Activity(b, 3).ram[1]) & (1u << 25), 1u << 25);
}

TEST(Links, LinkUpAtThePortSpeed) {
  Bench kr("x550", kKrBackplane), fw("x550", kFirmwarePhy);
  EXPECT_EQ(kr.Rd(0, kRegLinks), 0xF8000000u) << "10 Gb/s";
  EXPECT_EQ(fw.Rd(1, kRegLinks), 0xE8000000u) << "1 Gb/s";
}

}  // namespace
}  // namespace tengigtest
