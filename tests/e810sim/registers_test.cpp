// Configuration space and the registers the family reads before any command.
#include "tests/e810sim/harness.h"

namespace e810test {
namespace {

using namespace sim::e810;

TEST(Registers, FreshValuesPerFunction) {
  Bench b(Functions(2));
  struct Case {
    size_t fn;
    uint32_t offset;
    uint32_t value;
    // clang-format off
  } cases[] = {
      {0, kRegPfNumber, 0},         {1, kRegPfNumber, 1},       {0, kRegFlashStatus, 0x020000C1},
      {0, kRegFlashAccess, 0x40},   {0, kRegFwDebug, 0},        {0, kRegFlashExposure, 0},
      {0, kRegFwState, 0},          {0, kRegFwMode, 0},         {0, kRegResetDone, 0x33B},
      {1, kRegPortNumberBase + 4, 1}, {0, kRegSidebandEnable, 0xFF}, {0, 0x80240, 0},
      {0, kCsrEnable, 0},           {0, kCsrCommand, kCsrFree},
  };
  // clang-format on
  for (const Case &c : cases)
    EXPECT_EQ(b.Rd(c.fn, c.offset), c.value) << "fn " << c.fn << std::hex << " 0x" << c.offset;
  // Shadow-RAM size code 6: 512 << 6 = 32768 words.
  EXPECT_EQ(512u << ((b.Rd(0, kRegFlashStatus) >> 5) & 7), kSrWords);
}

TEST(Registers, UnknownRegistersReadZeroAndAreRecorded) {
  Bench b;
  b.Wr(0, 0x12340, 0xFFFFFFFF);
  EXPECT_EQ(b.Rd(0, 0x12340), 0u);
  EXPECT_EQ(b.stats.extra["unknown_register_reads"], 1u);
  EXPECT_EQ(b.stats.extra["unknown_register_writes"], 1u);
  EXPECT_EQ(b.ctl().function(0).unknown_reads().count(0x12340), 1u);
  EXPECT_EQ(b.ctl().function(0).WriteCount(0x12340), 1u);
  // Read-only registers keep their value; a reset request clears when done.
  b.Wr(0, kRegPfReset, 1);
  b.Wait(sim::e810::kPfResetUs);
  EXPECT_EQ(b.Rd(0, kRegPfReset), 0u);
  b.Wr(0, kRegPfNumber, 5);
  EXPECT_EQ(b.Rd(0, kRegPfNumber), 0u);
}

TEST(Registers, RingRegistersReadBackAndNarrowAccessesMerge) {
  Bench b;
  b.Wr(0, 0x22FC00, 0x12345000);  // sideband base low
  EXPECT_EQ(b.Rd(0, 0x22FC00), 0x12345000u);
  b.ctl().Function(0)->MemWrite(0, 0x22FC01, 1, 0xAB);
  EXPECT_EQ(b.Rd(0, 0x22FC00), 0x1234AB00u);
  EXPECT_EQ(b.ctl().Function(0)->MemRead(0, 0x22FC02, 2), 0x1234u);
  b.Wr(0, 0x80440, 0x7FF);  // tail keeps its ten bits
  EXPECT_EQ(b.Rd(0, 0x80440), 0x3FFu);
}

TEST(Registers, ConfigurationSpace) {
  Bench b({{0, 0x159B, 2}, {1, 0x159B, 2}});
  sim::FunctionModel *f = b.ctl().Function(1);
  EXPECT_EQ(f->ConfigRead(0x00, 4), 0x159B8086u);
  EXPECT_EQ(f->ConfigRead(0x08, 1), 2u);
  EXPECT_EQ(f->ConfigRead(0x09, 2), 0x0000u);
  EXPECT_EQ(f->ConfigRead(0x0B, 1), 0x02u);  // network controller
  EXPECT_EQ(f->ConfigRead(0x0E, 1), 0x80u);  // multi-function
  // BAR 0 sizing: 32 MiB, 64-bit prefetchable memory.
  f->ConfigWrite(0x10, 4, 0xFFFFFFFF);
  f->ConfigWrite(0x14, 4, 0xFFFFFFFF);
  EXPECT_EQ(f->ConfigRead(0x10, 4), 0xFE00000Cu);
  EXPECT_EQ(f->ConfigRead(0x14, 4), 0xFFFFFFFFu);
  f->ConfigWrite(0x10, 4, 0xF2000000);
  f->ConfigWrite(0x14, 4, 0);
  EXPECT_EQ(f->Bar(0).base, 0xF2000000u);
  EXPECT_EQ(f->Bar(0).size, kBar0Size);
  EXPECT_FALSE(f->Bar(1).present);
  // Bus mastering is writable; the status half is not.
  f->ConfigWrite(0x04, 4, 0xFFFF0006);
  EXPECT_EQ(f->ConfigRead(0x04, 4), 0x00100006u);
  // Capability list: power management, then PCI Express.
  EXPECT_EQ(f->ConfigRead(0x34, 1), 0x40u);
  EXPECT_EQ(f->ConfigRead(0x40, 2), 0x7001u);
  EXPECT_EQ(f->ConfigRead(0x70, 1), 0x10u);
}

}  // namespace
}  // namespace e810test
