// The SPI flash part of the X540 and X550 models driven by hand: what is
// programmed or erased over FLA, or written through the window while EEC
// enables it, is the committed image (and stays after a power cycle); a
// commit reaches the part; the part's faults; flash traffic without the
// SW/FW EEPROM bit is counted.
#include <gtest/gtest.h>

#include "tests/tengigsim/harness.h"

namespace tengigtest {
namespace {

constexpr uint16_t kX540 = 0x1528;
constexpr uint16_t kX550 = 0x1563;
constexpr uint32_t kRegion = 0x10000;  // beyond the shadow RAM on both parts
constexpr uint64_t kEraseUs = 45000;   // a sector erase of the part

struct Part {
  const char *model;
  uint16_t device;
  uint32_t window;  // where the flash window starts in BAR 0
};
const Part kParts[] = {{"x540", kX540, 0x20000}, {"x550", kX550, 0x40000}};

// The wire is granted (FLA request) and the SW/FW EEPROM bit held, as
// software takes the flash.
SpiMaster Take(Bench &b) {
  b.Wr(0, b.ctl().map().sw_fw_sync, 0x1);
  b.Wr(0, b.ctl().map().fla, b.Rd(0, b.ctl().map().fla) | kFlaRequest);
  return b.Flash(0);
}

void EraseSector(Bench &b, SpiMaster &m, uint32_t address) {
  m.Command(0x06);
  m.WriteBytes(0x20, address, 24, {});
  b.Wait(kEraseUs);
}

// A word of the flash part as the controller keeps it (the file after a
// power cycle).
uint16_t PartWord(Bench &b, uint32_t address) {
  return static_cast<uint16_t>(b.ctl().flash()->Read(address) | b.ctl().flash()->Read(address + 1) << 8);
}

class FlashPart : public ::testing::TestWithParam<Part> {};

TEST_P(FlashPart, WhatTheWireProgramsIsTheCommittedImageAfterAPowerCycle) {
  Bench b(GetParam().model, GetParam().device);
  SpiMaster m = Take(b);
  EraseSector(b, m, kRegion);
  EXPECT_EQ(m.Status() & 0x01, 0);
  m.WriteBytes(0x02, kRegion, 24, {0x34, 0x12});  // no WREN: ignored
  b.Wait(1000);
  EXPECT_EQ(PartWord(b, kRegion), 0xFFFF);
  m.Command(0x06);
  m.WriteBytes(0x02, kRegion, 24, {0x34, 0x12, 0x78, 0x56});
  b.Wait(1000);
  EXPECT_EQ(PartWord(b, kRegion), 0x1234);
  EXPECT_EQ(PartWord(b, kRegion + 2), 0x5678);
  EXPECT_EQ(m.ReadBytes(0x03, kRegion, 24, 4), (std::vector<uint8_t>{0x34, 0x12, 0x78, 0x56}));
  EXPECT_EQ(b.fn(0).MemRead(0, GetParam().window + kRegion, 4), 0x56781234u);
  EXPECT_EQ(b.stats.extra["flash_accesses_unheld"], 0u);
  b.PowerCycle();
  EXPECT_EQ(PartWord(b, kRegion), 0x1234);
  EXPECT_EQ(PartWord(b, kRegion + 2), 0x5678);
  EXPECT_EQ(b.fn(1).MemRead(0, GetParam().window + kRegion, 4), 0x56781234u);
}

TEST_P(FlashPart, FaultsOfThePart) {
  {
    Bench b(GetParam().model, GetParam().device);
    b.AddFault({{"kind", "stuck-byte"}, {"offset", "0x10001"}});
    SpiMaster m = Take(b);
    EraseSector(b, m, kRegion);
    m.Command(0x06);
    m.WriteBytes(0x02, kRegion, 24, {0x34, 0x12});
    b.Wait(1000);
    EXPECT_EQ(PartWord(b, kRegion), 0xFF34) << "the stuck byte keeps its erased value";
  }
  {
    Bench b(GetParam().model, GetParam().device);
    b.AddFault({{"kind", "flash-busy"}});
    SpiMaster m = Take(b);
    EraseSector(b, m, 0);
    b.Wait(10'000'000);
    EXPECT_EQ(m.Status() & 0x01, 1) << "the erase never completes";
    EXPECT_NE(b.CommittedWord(0), 0xFFFF) << "and erased nothing";
  }
  Bench b(GetParam().model, GetParam().device);
  std::string error;
  EXPECT_FALSE(b.ctl().SetFault({{"kind", "stuck-byte"}, {"offset", "0x80000"}}, &error)) << "outside the part";
}

TEST_P(FlashPart, TrafficWithoutTheEepromBitIsCounted) {
  Bench b(GetParam().model, GetParam().device);
  b.Wr(0, b.ctl().map().fla, b.Rd(0, b.ctl().map().fla) | kFlaRequest);
  SpiMaster m = b.Flash(0);
  EXPECT_EQ(m.Status() & 0x01, 0);
  EXPECT_GT(b.stats.extra["flash_accesses_unheld"], 0u);
}

INSTANTIATE_TEST_SUITE_P(Parts, FlashPart, ::testing::ValuesIn(kParts),
                         [](const auto &info) { return std::string(info.param.model); });

// The X540's window is written by the controller, byte by byte, only while
// EEC bits 5:4 read 10b; a commit writes the shadow RAM into the part.
TEST(FlashPartX540, WindowWritesNeedTheEecWriteEnableAndCommitsReachThePart) {
  Bench b("x540", kX540);
  SpiMaster m = Take(b);
  EraseSector(b, m, kRegion);
  const uint32_t eec = b.ctl().map().eec;
  b.Wr(0, eec, (b.Rd(0, eec) & ~kEecFlashWriteControl) | 0x10);
  b.fn(0).MemWrite(0, 0x20000 + kRegion, 1, 0x5A);
  EXPECT_EQ(PartWord(b, kRegion), 0xFFFF) << "writes disabled";
  b.Wr(0, eec, (b.Rd(0, eec) & ~kEecFlashWriteControl) | kEecFlashWriteEnable);
  b.fn(0).MemWrite(0, 0x20000 + kRegion, 1, 0x5A);
  b.fn(0).MemWrite(0, 0x20000 + kRegion + 1, 1, 0xA5);
  EXPECT_EQ(PartWord(b, kRegion), 0xA55A);
  b.fn(0).MemWrite(0, 0x20000 + kRegion, 1, 0xFF);
  EXPECT_EQ(PartWord(b, kRegion), 0xA55A) << "the part only clears bits";
  EXPECT_EQ(b.stats.extra["flash_window_writes"], 3u);

  ASSERT_TRUE(b.EewrWrite(0, 0x700, 0xBEEF));
  EXPECT_NE(m.ReadBytes(0x03, 2 * 0x700, 24, 2), (std::vector<uint8_t>{0xEF, 0xBE}));
  b.Wr(0, eec, b.Rd(0, eec) | kEecFlashUpdate);
  b.Wait(100000);
  EXPECT_EQ(m.ReadBytes(0x03, 2 * 0x700, 24, 2), (std::vector<uint8_t>{0xEF, 0xBE}));
}

}  // namespace
}  // namespace tengigtest
