// Identity, registers and GLNVM_SRCTL reads of the factory image.
#include "tests/x710sim/harness.h"

namespace x710test {
namespace {

TEST(Identity, EveryFunctionShowsItsPfPortAndTheSharedNvm) {
  Bench b(Functions(4));
  for (size_t fn = 0; fn < 4; ++fn) {
    SCOPED_TRACE(fn);
    EXPECT_EQ(b.Rd(fn, kRegPfNumber) & 7, fn);
    EXPECT_EQ(b.Rd(fn, kRegPortIndex) & 3, fn);
    EXPECT_EQ((b.Rd(fn, kRegNvmSize) >> 5) & 7, 6u);  // 32768 words
    EXPECT_EQ(b.Rd(fn, kRegFlashAccess) & kFlashNotBlank, kFlashNotBlank);
    EXPECT_EQ(b.Rd(fn, kRegFwDebug) & 1, 0u);
    EXPECT_EQ(b.Rd(fn, kRegSrCtl) & kSrCtlDone, kSrCtlDone);  // done at reset
    EXPECT_EQ(b.Rd(fn, kRegModulesReady), 0x18u);
    EXPECT_EQ(b.Rd(fn, kRegResetInProgress) & 3, 0u);
    EXPECT_EQ(b.Rd(fn, kRegMaxFrame) >> 16, 9728u);
  }
}

TEST(Identity, PortPresentBitsFollowTheFunctionCount) {
  Bench b(Functions(2, 0x158B));
  const uint32_t expected[4] = {0, 0, 1, 1};
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(b.Rd(0, kRegPortPresentBase + 4 * i) & 1, expected[i]) << i;
}

TEST(Identity, ConfigurationSpaceAndBars) {
  Bench b(Functions(2));
  sim::FunctionModel *f = b.ctl().Function(1);
  EXPECT_EQ(f->ConfigRead(0x00, 2), 0x8086u);
  EXPECT_EQ(f->ConfigRead(0x02, 2), 0x1572u);
  EXPECT_EQ(f->ConfigRead(0x0E, 1) & 0x80, 0x80u);  // multi-function
  const sim::BarInfo registers = f->Bar(0), msix = f->Bar(3);
  EXPECT_TRUE(registers.present);
  EXPECT_TRUE(registers.is64);
  EXPECT_GE(registers.size, 0x400000u);
  EXPECT_TRUE(msix.present);
  EXPECT_GE(msix.size, 0x8000u);
  // BAR sizing: all ones written, the size mask read back.
  f->ConfigWrite(0x10, 4, 0xFFFFFFFF);
  EXPECT_EQ(f->ConfigRead(0x10, 4) & 0xFFFFFFF0u, static_cast<uint32_t>(~(registers.size - 1)));
}

TEST(Identity, TimerRunsWithTheVirtualClock) {
  Bench b;
  const uint32_t t0 = b.Rd(0, kRegTimer);
  b.Wait(1234);
  EXPECT_EQ(b.Rd(0, kRegTimer) - t0, 1234u);
}

TEST(Identity, CsrWindowReadsRegistersThroughConfigurationSpace) {
  Bench b(Functions(2));
  sim::FunctionModel *f = b.ctl().Function(1);
  f->ConfigWrite(kCsrWindowAddress, 4, kRegPfNumber | kCsrWindowEnable);
  EXPECT_EQ(f->ConfigRead(kCsrWindowData, 4), 1u);
  f->ConfigWrite(kCsrWindowAddress, 4, kRegDeviceStatus | kCsrWindowEnable);
  const uint32_t status = f->ConfigRead(kCsrWindowData, 4);
  EXPECT_NE(status, 0u);
  EXPECT_NE(status, 0xFFFFFFFFu);
}

TEST(Srctl, DoneClearsOnStartAndSetsAfterTheLatency) {
  Bench b;
  b.Wr(0, kRegSrCtl, (0x18 | 0x10000) << 14);
  EXPECT_EQ(b.Rd(0, kRegSrCtl) & kSrCtlDone, 0u);
  b.Wait(5);
  const uint32_t ctl = b.Rd(0, kRegSrCtl);
  EXPECT_EQ(ctl & kSrCtlDone, kSrCtlDone);
  EXPECT_EQ(ctl & kSrCtlStart, 0u);
  EXPECT_EQ(b.Rd(0, kRegSrData) >> 16, 0x6001u);
}

TEST(Srctl, TheDoneBitWrittenBackDoesNotCompleteAnAccess) {
  Bench b;
  b.Wr(0, kRegSrCtl, kSrCtlDone | ((0x2D | 0x10000) << 14));
  EXPECT_EQ(b.Rd(0, kRegSrCtl) & kSrCtlDone, 0u);
}

// The words the tool and the family read, as the factory image holds them.
TEST(FactoryImage, WordsTheRoadReads) {
  Bench b(Functions(4));
  const struct {
    uint32_t word;
    uint16_t value;
    // clang-format off
  } cases[] = {
      {0x08, 0x0300}, {0x3E7, 0x0000},                 // capability word, VPD bit clear
      {0x15, 0xFAFA}, {0x17, 0x0120},                  // PBA flag, OEM pointer
      {0x18, 0x6001}, {0x2D, 0x3A2B}, {0x2E, 0x8000},  // NVM version, ETrack
      {0x2F, 0x040A}, {0x3E, 0x0800},                  // VPD and ALT pointers
      {0x40A, 0xFFFF}, {0x46A, 0xFFFF},                // VPD area erased
      {0x48, 0x0200}, {0x218, 0x0010},                 // MAC chain P, Q
      {0x229, 0x1B00}, {0x22A, 0xAA21}, {0x22B, 0xCCBB},  // port 0: 00:1B:21:AA:BB:CC
      {0x22D, 0x1B00}, {0x22E, 0xAA21}, {0x22F, 0xCDBB},  // port 1: +1
      {0x235, 0x1B00}, {0x237, 0xCFBB},                   // port 3
  };
  // clang-format on
  for (const auto &c : cases) EXPECT_EQ(SrctlWord(b, 0, c.word), c.value) << std::hex << c.word;
  EXPECT_EQ(SrctlWord(b, 2, 0x18), 0x6001);  // any function reads the one NVM
}

TEST(FactoryImage, CommittedChecksumIsValid) {
  Bench b;
  const std::vector<uint16_t> sr = b.Words(0, sim::aq::kSrWords, true);
  EXPECT_TRUE(ChecksumHolds(sr));
  EXPECT_NE(b.ctl().NvmSummary().find("committed checksum valid"), std::string::npos) << b.ctl().NvmSummary();
}

TEST(FactoryImage, LaterRunsLoadTheSameImage) {
  Bench b;
  const std::vector<uint16_t> first = b.Words(0, sim::aq::kSrWords, true);
  b.Reopen();
  EXPECT_EQ(b.Words(0, sim::aq::kSrWords, true), first);
  EXPECT_EQ(std::filesystem::file_size(b.dir() / "x710.bin"), 0x400000u);
}

// A run that only scans PCI (the NIC list, /V) never reads or makes the
// image: the first register access does, through BAR 0 or the CSR window.
TEST(FactoryImage, IsMadeWhenTheControllerIsFirstTouched) {
  for (bool through_window : {false, true}) {
    Bench b;
    EXPECT_EQ(b.ctl().Function(0)->ConfigRead(0x00, 2), 0x8086u);
    b.ctl().Save();
    EXPECT_FALSE(std::filesystem::exists(b.dir() / "x710.bin"));
    if (through_window) {
      b.ctl().Function(0)->ConfigWrite(sim::x710::kCsrWindowAddress, 4,
                                       sim::x710::kRegFlashAccess | sim::x710::kCsrWindowEnable);
      EXPECT_NE(b.ctl().Function(0)->ConfigRead(sim::x710::kCsrWindowData, 4) & sim::x710::kFlashNotBlank, 0u);
    } else {
      EXPECT_NE(b.Rd(0, sim::x710::kRegFlashAccess) & sim::x710::kFlashNotBlank, 0u);
    }
    b.ctl().Save();
    EXPECT_TRUE(std::filesystem::exists(b.dir() / "x710.bin")) << through_window;
  }
}

TEST(Statistics, SrctlReadsAreCounted) {
  Bench b;
  for (uint32_t w = 0; w < 5; ++w) SrctlWord(b, 0, w);
  EXPECT_EQ(b.stats.extra["srctl_reads"], 5u);
  EXPECT_EQ(b.stats.nvm_words_read, 5u);
}

}  // namespace
}  // namespace x710test
