// The X540 model driven by hand: shadow RAM through EERD/EEWR, the EEC
// commit into the flash, the flash part behind FLA, its semaphores and faults.
#include "tests/tengigsim/harness.h"

namespace tengigtest {
namespace {

constexpr uint16_t kModelX540 = 0x1528;

TEST(ModelX540, IdentityAndNvmRegisters) {
  Bench b("x540", kModelX540);
  EXPECT_EQ(b.ctl().Function(0)->Bar(0).size, 0x100000u) << "registers and the 512 KiB flash window";
  EXPECT_EQ(b.Rd(0, kRegFlashConfig), 0x2300u);
  const uint32_t eec = b.Rd(0, b.ctl().map().eec);
  EXPECT_EQ((eec & kEecSizeMask) >> kEecSizeShift, 6u);
  EXPECT_EQ(eec & kEecUpdateDone, kEecUpdateDone) << "done reads 1 while idle";
  EXPECT_EQ(b.Rd(0, kRegEewr) & 2, 2u) << "done reads 1 while idle";
  EXPECT_EQ(b.Rd(1, kRegRal0), 0x33221100u);
  EXPECT_EQ(b.Rd(1, kRegRah0) & 0xFFFF, 0x5644u);
  // The probe register keeps its value unless the bench says otherwise.
  const uint32_t probe = b.Rd(0, kRegProbe);
  // The complement changes every bit, so a register that let even one bit through would read
  // differently.
  b.Wr(0, kRegProbe, ~probe);
  EXPECT_EQ(b.Rd(0, kRegProbe), probe);
  Bench writable("x540", kModelX540, {{"probe_writable", true}});
  writable.Wr(0, kRegProbe, 0x1234);
  EXPECT_EQ(writable.Rd(0, kRegProbe), 0x1234u);
}

TEST(ModelX540, ConfigurationWindowReachesTheRegisters) {
  Bench b("x540", kModelX540);
  sim::FunctionModel *f = b.ctl().Function(0);
  // Registers can be reached through two configuration dwords: number 38 takes the register offset
  // with bit 31 set, and number 39 is then the data of that register. The offset stays selected,
  // so the later accesses write and read the data dword alone.
  f->ConfigWrite(38 * 4, 4, 0x80000000u | kRegEerd);
  f->ConfigWrite(39 * 4, 4, 0x19);  // read word 6
  const uint32_t first = f->ConfigRead(39 * 4, 4);
  EXPECT_EQ(first & 3, 2u) << "done, start clear";
  EXPECT_EQ(first >> 16, 0x023Fu) << "the factory image's general block";
  // Shifting right by 14 moves the data from bit 16 to bit 2, the place of the word number, and
  // the mask clears the bits below. Adding 9 adds two words (2 << 2) and the start bit: 0x23F << 2
  // is 0x8FC, plus 9 is 0x905, which starts a read of word 0x241.
  f->ConfigWrite(39 * 4, 4, ((first >> 14) & 0x3FFFC) + 9);
  const uint32_t second = f->ConfigRead(39 * 4, 4);
  EXPECT_EQ(second & 3, 2u);
  EXPECT_EQ(second >> 16, b.LiveWord(0x241));
}

TEST(ModelX540, FactoryImageChecksumSkipsPointerWordsFourAndFive) {
  Bench b("x540", kModelX540);
  const std::vector<uint16_t> w = b.Words(0, 4096, true);
  EXPECT_EQ(w[0x3F], ReferenceGenericChecksum(w, true));
  // Without this check, an image with nothing behind word 4 would pass under either rule and the
  // test could not tell them apart.
  EXPECT_NE(w[0x3F], ReferenceGenericChecksum(w, false)) << "the image has a block behind word 4";
  // The pointer in word 6 is 0x23F, and 0x23F + 5 = 0x244.
  EXPECT_EQ(w[0x244] & 8, 0);
  EXPECT_EQ((std::vector<uint16_t>{w[0x262], w[0x263], w[0x264]}), (std::vector<uint16_t>{0x1100, 0x3322, 0x5544}));
  EXPECT_EQ((std::vector<uint16_t>{w[0x26A], w[0x26B], w[0x26C]}), (std::vector<uint16_t>{0x1100, 0x3322, 0x5644}));
  // Blank words that the later tests write to, taking 0xFFFF as the unwritten value.
  for (uint32_t i = 0x700; i < 0x761; ++i) ASSERT_EQ(w[i], 0xFFFF) << i;
  EXPECT_NE(b.ctl().NvmSummary().find("committed checksum valid"), std::string::npos) << b.ctl().NvmSummary();
}

TEST(ModelX540, ShadowRamChangeIsLostWithoutCommitAndKeptWithIt) {
  Bench b("x540", kModelX540);
  // Data 0xBEEF for word 0x123: 0x123 << 2 is 0x48C, and the start bit makes it 0x48D.
  b.Wr(0, kRegEewr, 0xBEEF048Du);
  EXPECT_EQ(b.Rd(0, kRegEewr) & 2, 0u) << "the start clears done";
  b.Wait(10);
  EXPECT_EQ(b.Rd(0, kRegEewr) & 2, 2u);
  uint16_t value = 0;
  ASSERT_TRUE(b.EerdRead(1, 0x123, &value));
  EXPECT_EQ(value, 0xBEEF) << "the other function reads the same shadow RAM";
  EXPECT_EQ(b.CommittedWord(0x123), 0xFFFF);
  EXPECT_NE(b.ctl().NvmSummary().find("volatile changes pending (1 words)"), std::string::npos);
  // Reopening and power cycling differ: the first keeps pending shadow RAM changes, the second
  // throws them away and goes back to the committed words.
  b.Reopen();
  EXPECT_EQ(b.LiveWord(0x123), 0xBEEF) << "volatile state survives between runs";
  b.PowerCycle();
  EXPECT_EQ(b.LiveWord(0x123), 0xFFFF) << "lost on power cycle";

  ASSERT_TRUE(b.EewrWrite(0, 0x700, 0x1234));
  const uint32_t eec = b.ctl().map().eec;
  // The other EEC bits are read and written back, so the request changes nothing else in the
  // register.
  b.Wr(0, eec, b.Rd(0, eec) | kEecFlashUpdate);
  EXPECT_EQ(b.Rd(0, eec) & (kEecUpdateDone | kEecFlashUpdate), 0u)
      << "done clears during the commit; bit 23 self-clears";
  b.Wait(20000);
  EXPECT_EQ(b.Rd(0, eec) & kEecUpdateDone, kEecUpdateDone);
  EXPECT_EQ(b.CommittedWord(0x700), 0x1234);
  EXPECT_EQ(b.stats.extra["commits"], 1u);
  // Just word 0x700 is counted; the change to word 0x123 was dropped by the power cycle and is no
  // longer pending.
  EXPECT_EQ(b.stats.nvm_words_committed, 1u);
  b.PowerCycle();
  EXPECT_EQ(b.LiveWord(0x700), 0x1234);
  // The flash window shows the committed flash.
  EXPECT_EQ(b.ctl().Function(0)->MemRead(0, 0x20000 + 2 * 0x700, 2), 0x1234u);
}

TEST(ModelX540, FlashAnswersJedecIdentificationUnderGrant) {
  Bench b("x540", kModelX540);
  const uint32_t fla = b.ctl().map().fla;
  // As with the EEPROM pins, the request comes first, and the grant is checked before the flash is
  // clocked.
  b.Wr(0, fla, b.Rd(0, fla) | kFlaRequest);
  EXPECT_EQ(b.Rd(0, fla) & (kFlaGrant | kFlaBusy), kFlaGrant);
  SpiMaster m = b.Flash(0);
  m.Select();
  m.Out(0x9F, 8);
  EXPECT_EQ(m.In(24), 0x1F4401u);
  m.Deselect();
  // Eight pulses for the opcode and 24 for the answer, checked before the next read adds its own.
  EXPECT_EQ(b.stats.extra["fla_clock_pulses"], 8u + 24u) << "each pulse software clocked";
  const auto bytes = m.ReadBytes(0x03, 2 * 0x2E, 24, 2);
  // Word 0x2E is 0x8000, so its low byte comes out first as 0x00.
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x00, 0x80}));
  // Written through one function and read through the other: the register is shared.
  b.Wr(0, kRegFlop, 0xC720);
  EXPECT_EQ(b.Rd(1, kRegFlop), 0xC720u);
}

TEST(ModelX540, RegsmpIsTakenByReadingAndSharedByBothFunctions) {
  Bench b("x540", kModelX540);
  const uint32_t sync = b.ctl().map().sw_fw_sync;
  EXPECT_EQ(b.Rd(0, sync) & sim::kSyncRegsmp, 0u);
  EXPECT_EQ(b.Rd(1, sync) & sim::kSyncRegsmp, sim::kSyncRegsmp);
  // The value has bit 31 clear, so this write also releases the REGSMP that the reads above took.
  b.Wr(0, sync, 0x1);
  EXPECT_EQ(b.Rd(1, sync), 0x1u);
  // A write replaces all of software's bits and does not add to them: 0x1 is gone and 0x400 is
  // there.
  b.Wr(1, sync, 0x400);
  EXPECT_EQ(b.Rd(0, sync), 0x400u) << "the write gave REGSMP back";
  EXPECT_EQ(b.Rd(0, sync), 0x80000400u);
}

// The statistics count each hold of a SW_FW_SYNC bit, the word writes of
// the largest hold of the EEPROM bit, the NVM accesses made without it and,
// at the end of a run, what software left taken.
TEST(ModelX540, StatisticsCountSemaphoreHoldsAndTheirAccesses) {
  Bench b("x540", kModelX540);
  const uint32_t sync = b.ctl().map().sw_fw_sync;
  // The first hold of bit 0x1 covers two word writes. The second, taken by function 1 together
  // with 0x400, covers one, so the largest hold is 2 and not the sum of 3.
  b.Wr(0, sync, 0x1);
  ASSERT_TRUE(b.EewrWrite(0, 0x700, 0x1111));
  ASSERT_TRUE(b.EewrWrite(0, 0x701, 0x2222));
  b.Wr(0, sync, 0x0);
  b.Wr(1, sync, 0x401);
  ASSERT_TRUE(b.EewrWrite(1, 0x702, 0x3333));
  // Drops 0x1 but keeps 0x400, so the read that follows is made without the EEPROM bit and 0x400
  // is still taken at the end.
  b.Wr(1, sync, 0x400);
  uint16_t value = 0;
  ASSERT_TRUE(b.EerdRead(0, 0x700, &value));
  EXPECT_EQ(b.stats.extra["swfw_holds_0x1"], 2u);
  EXPECT_EQ(b.stats.extra["swfw_holds_0x400"], 1u);
  EXPECT_EQ(b.stats.extra["nvm_hold_most_writes"], 2u);
  EXPECT_EQ(b.stats.extra["nvm_accesses_unheld"], 1u) << "the read without the bit";
  // Saving ends the run for the statistics, so what software left taken is looked up after it.
  b.ctl().Save();
  EXPECT_EQ(b.stats.extra["swfw_sync_left"], 0x400u);
}

TEST(ModelX540, FirmwareHoldsForThirtyMilliseconds) {
  Bench b("x540", kModelX540);
  b.AddFault({{"kind", "busy"}, {"resource", "0x20"}, {"ms", 30}});
  const uint32_t sync = b.ctl().map().sw_fw_sync;
  int tries = 0;
  while ((b.Rd(0, sync) & 0x20) && tries < 200) {
    b.Wait(5000);
    ++tries;
  }
  // The bit is still set at 0, 5, 10, 15, 20 and 25 ms, and each of these reads leads to one more
  // wait. The read at 30 ms finds it clear.
  EXPECT_EQ(tries, 6);
}

TEST(ModelX540, Faults) {
  {
    Bench b("x540", kModelX540);
    b.AddFault({{"kind", "hang"}, {"register", "0x10010"}});
    ASSERT_TRUE(b.EewrWrite(0, 0x700, 0x5555));
    const uint32_t eec = b.ctl().map().eec;
    b.Wr(0, eec, b.Rd(0, eec) | kEecFlashUpdate);
    // Half a second of simulated time, far beyond the 20000 microseconds in which a commit
    // completes elsewhere in these tests.
    for (int i = 0; i < 100; ++i) {
      b.Wait(5000);
      ASSERT_EQ(b.Rd(0, eec) & kEecUpdateDone, 0u);
    }
    EXPECT_EQ(b.LiveWord(0x700), 0x5555);
    EXPECT_EQ(b.CommittedWord(0x700), 0xFFFF) << "the shadow RAM holds the word, the flash does not";
  }
  {
    Bench b("x540", kModelX540);
    b.AddFault({{"kind", "hang"}, {"register", "0x10018"}});
    EXPECT_FALSE(b.EewrWrite(0, 0x700, 0x5555, 1000));
  }
  {
    Bench b("x540", kModelX540);
    b.AddFault({{"kind", "lost-writes"}, {"writes", 1}});
    ASSERT_TRUE(b.EewrWrite(0, 0x700, 0x1111));
    ASSERT_TRUE(b.EewrWrite(0, 0x701, 0x2222));
    EXPECT_EQ(b.LiveWord(0x700), 0x1111);
    // The write helper still reports success, so software cannot see the loss from the done bit;
    // it shows when the word is read back.
    EXPECT_EQ(b.LiveWord(0x701), 0xFFFF) << "acknowledged but lost";
    const uint32_t eec = b.ctl().map().eec;
    b.Wr(0, eec, b.Rd(0, eec) | kEecFlashUpdate);
    b.Wait(20000);
    b.Rd(0, eec);
    EXPECT_EQ(b.CommittedWord(0x700), 0xFFFF) << "the commit after the lost writes is lost too";
  }
  {
    // A flash byte that never programs does not take the commit either: the
    // word's high byte stays as it was, in the flash and after a power cycle.
    Bench b("x540", kX540);
    // Byte 2 * 0x700 + 1 is the high byte of word 0x700. Committing 0x1234 programs the low byte
    // 0x34 while the high one stays 0xFF, which gives 0xFF34.
    b.AddFault({{"kind", "stuck-byte"}, {"offset", 2 * 0x700 + 1}});
    ASSERT_TRUE(b.EewrWrite(0, 0x700, 0x1234));
    const uint32_t eec = b.ctl().map().eec;
    b.Wr(0, eec, b.Rd(0, eec) | kEecFlashUpdate);
    b.Wait(20000);
    EXPECT_EQ(b.Rd(0, eec) & kEecUpdateDone, kEecUpdateDone) << "the commit itself completes";
    EXPECT_EQ(b.ctl().Function(0)->MemRead(0, 0x20000 + 2 * 0x700, 2), 0xFF34u);
    b.PowerCycle();
    EXPECT_EQ(b.LiveWord(0x700), 0xFF34);
  }
  {
    // The power goes at the second word: nothing answers until a power
    // cycle, which drops what only the shadow RAM held.
    Bench b("x540", kModelX540);
    b.AddFault({{"kind", "power-loss"}, {"writes", 1}});
    ASSERT_TRUE(b.EewrWrite(0, 0x700, 0x1111));
    // The result is not checked, because the registers stop answering at this write. The limit of
    // 1000 keeps the wait short.
    b.EewrWrite(0, 0x701, 0x2222, 1000);
    const uint32_t eec = b.ctl().map().eec;
    EXPECT_EQ(b.Rd(0, eec), 0xFFFFFFFFu);
    EXPECT_EQ(b.Rd(1, kRegStatus), 0xFFFFFFFFu);
    b.ctl().PowerCycle();
    EXPECT_NE(b.Rd(0, eec), 0xFFFFFFFFu);
    EXPECT_EQ(b.LiveWord(0x700), 0xFFFF);
    // The first word was written before the power went, but without a commit it had not reached
    // the flash.
    EXPECT_EQ(b.CommittedWord(0x700), 0xFFFF);
  }
  {
    Bench b("x540", kModelX540, nlohmann::json::object(), 0);
    b.AddFault({{"kind", "second-commit"}});
    b.AddFault({{"kind", "fla-busy"}});
    b.AddFault({{"kind", "fla-grant-withheld"}});
    EXPECT_EQ(b.Rd(0, b.ctl().map().eec) & kEecSecondCommit, kEecSecondCommit);
    const uint32_t fla = b.ctl().map().fla;
    // The request is made, but the grant bit stays clear and the busy bit stays set, so both fla
    // faults show in a single read.
    b.Wr(0, fla, kFlaRequest);
    EXPECT_EQ(b.Rd(0, fla) & (kFlaBusy | kFlaGrant), kFlaBusy);
  }
  {
    Bench b("x540", kModelX540);
    b.AddFault({{"kind", "busy"}, {"resource", "0x80000000"}});
    b.AddFault({{"kind", "swsm-busy"}, {"mask", 1}});
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(b.Rd(0, b.ctl().map().sw_fw_sync) & sim::kSyncRegsmp, sim::kSyncRegsmp);
      EXPECT_EQ(b.Rd(0, b.ctl().map().swsm) & 1, 1u);
      // Writing 0 would free an SMBI that software had taken. The held one reads as set again on
      // the next pass, unlike a held SW_FW_SYNC bit, which such a write takes back.
      b.Wr(0, b.ctl().map().swsm, 0);
    }
  }
  {
    Bench b("x540", kModelX540);
    b.AddFault({{"kind", "phy-abilities-zero"}});
    // Reads register 4 of device 1, which answers 0x0031 when no fault is set.
    b.Wr(0, kRegMsca, 4 | (1u << 16) | kMscaBusy);
    b.Wr(0, kRegMsca, (1u << 16) | (3u << 26) | kMscaBusy);
    EXPECT_EQ(b.Rd(0, kRegMsrwd) >> 16, 0u);
  }
}

TEST(ModelX540, CopperPhyAnswersItsIdentifierAndAbilities) {
  Bench b("x540", kModelX540);
  // The same address and read commands as for the 82599, sent through function 1. The busy check
  // is an EXPECT because an ASSERT would return without a value from a lambda that has to return
  // one.
  auto read = [&](uint32_t device, uint32_t reg) {
    b.Wr(1, kRegMsca, reg | (device << 16) | kMscaBusy);
    b.Wr(1, kRegMsca, (device << 16) | (3u << 26) | kMscaBusy);
    EXPECT_EQ(b.Rd(1, kRegMsca) & kMscaBusy, 0u);
    return b.Rd(1, kRegMsrwd) >> 16;
  };
  EXPECT_EQ(read(1, 2), 0x0154u);
  EXPECT_EQ(read(1, 3), 0x0201u);
  EXPECT_EQ(read(1, 4), 0x0031u);
}

}  // namespace
}  // namespace tengigtest
