// The rules around the flash operations: which regions an erase covers, what
// is refused before the flash is touched, bounds of the window accesses, the
// sequencer's command checks, timeouts, and the flash-module wrappers.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/flash/flash_bench.h"

namespace {

using flash_test::FlashBench;

// The range is half open: from is checked, to is not, and an empty range gives true.
bool AllBytes(FlashBench &bench, uint32_t from, uint32_t to, uint8_t value) {
  for (uint32_t i = from; i < to; i++) {
    if (bench.chip().bytes()[i] != value) return false;
  }
  return true;
}

// Fills the chip with 0x00, the opposite of the erased value 0xFF, so that any byte an erase
// reaches shows up.
void Program(FlashBench &bench) {
  for (uint8_t &b : bench.chip().bytes()) b = 0x00;
}

// Region erases cover every erase unit the region overlaps, the last one
// included, whichever way the flash is reached.
TEST(RegionErase, CoversEveryUnitTheRegionTouches) {
  // Both cases go through NalEraseFlashRegion, so the slot alone decides the path. The wire case
  // calls no Use method and relies on the erase slot the constructor installed.
  struct Case {
    const char *name;
    bool sequencer;
  };
  for (const Case &c : {Case{"wire", false}, Case{"sequencer", true}}) {
    SCOPED_TRACE(c.name);
    FlashBench bench({{"flash_size", "0x10000"}, {"jedec", "EF4010"}});
    ASSERT_TRUE(bench.ok()) << bench.error();
    ASSERT_EQ(_NalSerialFlashDetectAndIdFlash(bench.handle()), 0u);
    if (c.sequencer) bench.UseSequencer();
    Program(bench);
    // The region runs from 0x1800 to 0x27FF and overlaps the 4096-byte units at 0x1000 and 0x2000,
    // so 0x1000 to 0x2FFF must be erased. Turning the size alone into a unit count would give one
    // unit and miss the second.
    EXPECT_EQ(NalEraseFlashRegion(bench.handle(), 0x1800, 0x1000), 0u);
    EXPECT_TRUE(AllBytes(bench, 0x0000, 0x1000, 0x00));
    EXPECT_TRUE(AllBytes(bench, 0x1000, 0x3000, 0xFF));
    EXPECT_TRUE(AllBytes(bench, 0x3000, 0x4000, 0x00));
  }
}

TEST(RegionErase, SequencerRefusesARegionPastTheFlash) {
  FlashBench bench({{"flash_size", "0x10000"}, {"jedec", "EF4010"}});
  ASSERT_TRUE(bench.ok()) << bench.error();
  bench.UseSequencer();
  Program(bench);
  // 0xF800 + 0x1000 is 0x10800, past the end at 0x10000. The request is refused whole, not cut
  // down: even the last sector, which lies inside the flash, stays programmed.
  EXPECT_EQ(NalFlswEraseFlashRegion(bench.handle(), 0xF800, 0x1000), NAL_INVALID_PARAMETER);
  EXPECT_TRUE(AllBytes(bench, 0, 0x10000, 0x00));
}

// Refusals that must leave the flash as it was.
TEST(ImageWrite, RefusalsTouchNothing) {
  FlashBench bench({{"flash_size", "0x10000"}, {"jedec", "EF4010"}}, nlohmann::json::array(), 0x80000);
  ASSERT_TRUE(bench.ok()) << bench.error();
  bench.UseWindow();
  ASSERT_EQ(_NalSerialFlashDetectAndIdFlash(bench.handle()), 0u);
  Program(bench);
  // Larger than the largest size passed below, so the oversized requests stay within the buffer
  // even if a check were to let them through.
  std::vector<uint8_t> image(0x20000, 0x5A);
  // Drops the frames recorded so far, so that any found at the end come from the calls below.
  bench.chip().clear_frames();
  // The calls run in order while the table is being built, and the comparison comes later. The
  // byte, frame and log checks at the end therefore cover all of them together. In the case past
  // the end, 0xF000 + 0x2000 is 0x11000 against a flash of 0x10000.
  struct Case {
    const char *name;
    NAL_STATUS got;
    NAL_STATUS expected;
  };
  // clang-format off
  const Case cases[] = {
      {"flags without bit 1", _NalGenericWriteFlashImageEx(bench.handle(), image.data(), 0x1000, 0, nullptr),
       NAL_NOT_IMPLEMENTED},
      {"image larger than the flash", _NalGenericWriteFlashImageEx(bench.handle(), image.data(), 0x10001, 2, nullptr),
       NAL_FLASH_BAD_IMAGE},
      {"no image", _NalGenericWriteFlashImageEx(bench.handle(), nullptr, 0x1000, 2, nullptr), NAL_FLASH_BAD_IMAGE},
      {"region off the sector grid", _NalGenericWriteFlashRegion(bench.handle(), image.data(), 0x100, 0x1800, nullptr),
       NAL_FLASH_BAD_INDEX},
      {"region past the end", _NalGenericWriteFlashRegion(bench.handle(), image.data(), 0x2000, 0xF000, nullptr),
       NAL_FLASH_BAD_IMAGE},
      {"region offset past the end", _NalGenericWriteFlashRegion(bench.handle(), image.data(), 0, 0x10001, nullptr),
       NAL_FLASH_BAD_INDEX},
      {"verify one byte short", _NalVerifyFlashImage(bench.handle(), 0, image.data(), 0xFFFF, nullptr, nullptr),
       NAL_INVALID_PARAMETER},
      {"verify image larger than the flash",
       _NalGenericVerifyFlash(bench.handle(), 0, image.data(), 0x10001, nullptr, nullptr), NAL_FLASH_TOO_SMALL},
  };
  // clang-format on
  for (const Case &c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
  EXPECT_TRUE(AllBytes(bench, 0, 0x10000, 0x00));
  // Stricter than the byte check: a command that reached the chip without changing a byte would
  // still leave a frame.
  EXPECT_TRUE(bench.chip().frames().empty());
  const std::vector<std::string> log = bench.firmware().LogMessages();
  // Matches whole log lines, so the message texts are part of what is tested.
  auto said = [&](const std::string &text) {
    for (const std::string &line : log)
      if (line == text) return true;
    return false;
  };
  EXPECT_TRUE(said("MAC address preservation not supported in generic function."));
  EXPECT_TRUE(
      said("Flash region offset does not align to Flash sector size.  Sector size = 0x1000 and requested "
           "Region Offset = 0x1800"));
  EXPECT_TRUE(said("There is a mismatch between flash and file sizes"));
}

// Erase paths that cannot complete say so.
TEST(Erase, FailuresAreReported) {
  {
    SCOPED_TRACE("chip erase that never completes");
    FlashBench bench({{"flash_size", "0x10000"}, {"jedec", "EF4010"}},
                     nlohmann::json::array({{{"kind", "flash-busy"}}}));
    ASSERT_TRUE(bench.ok()) << bench.error();
    ASSERT_EQ(_NalSerialFlashDetectAndIdFlash(bench.handle()), 0u);
    // Taken after identification, so that the difference below covers the erase alone.
    const uint64_t start = bench.now_us();
    EXPECT_EQ(_NalBitBangEraseFlashImage(bench.handle()), NAL_TIMEOUT_ERROR);
    // The erase must keep waiting for at least 600 x 100000 microseconds, 60 seconds of simulated
    // time, before it reports the timeout. Giving up early fails here.
    EXPECT_GE(bench.now_us() - start, 600u * 100000u);
    EXPECT_EQ(_NalSerialFlashEraseSectors(bench.handle(), 0, 0x1000), NAL_TIMEOUT_ERROR);
  }
  {
    SCOPED_TRACE("unknown part");
    // An identifier the detection does not recognise. The erases below therefore have no known
    // part to work with and must report that.
    FlashBench bench({{"flash_size", "0x10000"}, {"jedec", "123456"}});
    ASSERT_TRUE(bench.ok()) << bench.error();
    EXPECT_EQ(_NalSerialFlashDetectAndIdFlash(bench.handle()), NAL_FLASH_DOES_NOT_EXIST);
    Program(bench);
    // The family's whole-flash erase is the wire's own here: neither calls
    // the other again, and nothing is erased.
    EXPECT_EQ(_NalBitBangEraseFlashImage(bench.handle()), NAL_FLASH_ID_UNKNOWN);
    // Enters the whole-chip erase from the serial-flash side while the family slot holds the
    // wire's erase. A version in which each handed over to the other would never return.
    EXPECT_EQ(_NalSerialFlashEraseAll(bench.handle(), 0x10000), NAL_FLASH_ID_UNKNOWN);
    EXPECT_TRUE(AllBytes(bench, 0, 0x10000, 0x00));
  }
  {
    SCOPED_TRACE("chip erase of a known part");
    FlashBench bench({{"flash_size", "0x10000"}, {"jedec", "EF4010"}});
    ASSERT_TRUE(bench.ok()) << bench.error();
    ASSERT_EQ(_NalSerialFlashDetectAndIdFlash(bench.handle()), 0u);
    Program(bench);
    // Makes frame 0 the first one the erase itself sends.
    bench.chip().clear_frames();
    EXPECT_EQ(_NalBitBangEraseFlashImage(bench.handle()), 0u);
    EXPECT_TRUE(AllBytes(bench, 0, 0x10000, 0xFF));
    // Guards the indexing below. Further frames may follow, but the first three and their order
    // are fixed.
    ASSERT_GE(bench.chip().frames().size(), 3u);
    EXPECT_EQ(bench.chip().frames()[0], "06");
    EXPECT_EQ(bench.chip().frames()[1], "06");
    EXPECT_EQ(bench.chip().frames()[2], "C7");
  }
  {
    SCOPED_TRACE("wire never granted");
    FlashBench bench({{"flash_size", "0x10000"}, {"jedec", "EF4010"}},
                     nlohmann::json::array({{{"kind", "fla-grant-withheld"}}}));
    ASSERT_TRUE(bench.ok()) << bench.error();
    // Identification needs the wire, which is never granted here, so the result is filled in by
    // hand. Which table entry is used does not matter, because the erase stops before it sends a
    // frame.
    bench.flash().Identified = 1;
    bench.flash().Part = NalFlashPartTable[0];
    // This is the status the bench's Before hook returns when its polls run out; the erase has to
    // pass it on unchanged.
    EXPECT_EQ(_NalSerialFlashEraseSectors(bench.handle(), 0, 0x1000), NAL_RESOURCE_UNAVAILABLE);
    EXPECT_TRUE(bench.chip().frames().empty());
  }
}

// Bounds and alignment of the window accesses.
TEST(Window, AccessBoundsAndAlignment) {
  // The window covers half the chip, so offset 0x8000 is a real chip byte that the window must
  // still refuse.
  FlashBench bench({{"flash_size", "0x10000"}, {"jedec", "EF4010"}, {"window_size", "0x8000"}});
  ASSERT_TRUE(bench.ok()) << bench.error();
  bench.UseWindow();
  // Bytes 0x100 to 0x107 hold 0x10 to 0x17, so each expected value shows which bytes were read and
  // in what order.
  for (uint32_t i = 0; i < 8; i++) bench.chip().bytes()[0x100 + i] = static_cast<uint8_t>(0x10 + i);
  bench.chip().bytes()[0x7FFF] = 0x77;
  NAL_ADAPTER_HANDLE h = bench.handle();
  uint8_t b = 0;
  uint16_t w = 0;
  uint32_t d = 0;
  // The last byte of the window is readable and the next offset is not.
  EXPECT_EQ(_NalMemReadFlash8(h, 0x7FFF, &b), 0u);
  EXPECT_EQ(b, 0x77);
  EXPECT_EQ(_NalMemReadFlash8(h, 0x8000, &b), NAL_INVALID_PARAMETER);
  // 0x7FFD is misaligned and, with 4 bytes, also ends past 0x8000. The expected status is the one
  // for bounds, so the bound is checked before the alignment.
  EXPECT_EQ(_NalMemReadFlash32(h, 0x7FFD, &d), NAL_INVALID_PARAMETER);
  EXPECT_EQ(_NalMemReadFlash32(h, 0x102, &d), NAL_FLASH_BAD_INDEX);
  EXPECT_EQ(_NalMemReadFlash16(h, 0x103, &w), NAL_FLASH_BAD_INDEX);
  EXPECT_EQ(_NalMemReadFlash16(h, 0x102, &w), 0u);
  // Little-endian: 0x12 at 0x102 is the low byte and 0x13 the high one.
  EXPECT_EQ(w, 0x1312);
  EXPECT_EQ(_NalMemReadFlash8(h, 0, nullptr), NAL_INVALID_PARAMETER);
  // The device API falls back on byte reads for what the window refuses.
  EXPECT_EQ(NalReadFlash16(h, 0x103, &w), 0u);
  EXPECT_EQ(w, 0x1413);
  EXPECT_EQ(NalReadFlash32(h, 0x101, &d), 0u);
  // Put together from the bytes 0x11, 0x12, 0x13 and 0x14 at 0x101 to 0x104, lowest offset in the
  // lowest byte.
  EXPECT_EQ(d, 0x14131211u);
  // A flash smaller than the access cannot wrap the bound around.
  bench.flash().FlashSize = 2;
  // An unsigned bound of 2 - 4 would become 0xFFFFFFFE and let offset 0 through. The 16-bit read
  // after it fits exactly and must still work.
  EXPECT_EQ(_NalMemReadFlash32(h, 0, &d), NAL_INVALID_PARAMETER);
  EXPECT_EQ(_NalMemReadFlash16(h, 0, &w), 0u);
  // A bad handle.
  bench.flash().FlashSize = 0x8000;
  EXPECT_EQ(_NalMemReadFlash8(0x1234, 0, &b), NAL_INVALID_ADAPTER_HANDLE);
}

// Window accesses with ownership take it only when it is not held.
TEST(Window, OwnershipIsTakenOnlyWhenNotHeld) {
  FlashBench bench({{"flash_size", "0x10000"}, {"jedec", "EF4010"}});
  ASSERT_TRUE(bench.ok()) << bench.error();
  bench.UseWindow();
  uint8_t b = 0;
  // With nothing held, the read takes ownership and gives it back: the count goes to 1 and the
  // flag ends clear.
  EXPECT_EQ(_NalMemReadFlash8WithSemaphore(bench.handle(), 0, &b), 0u);
  EXPECT_EQ(bench.ownership_acquires(), 1);
  EXPECT_EQ(bench.flash().ReadOwnershipHeld, 0);
  // This explicit acquire is what raises the count to 2. The read after it adds nothing and must
  // leave the flag set, since the ownership belongs to the caller.
  ASSERT_EQ(NalAcquireFlashOwnership(bench.handle(), NAL_FLASH_OWNERSHIP_READ), 0u);
  EXPECT_EQ(_NalMemReadFlash8WithSemaphore(bench.handle(), 0, &b), 0u);
  EXPECT_EQ(bench.ownership_acquires(), 2);
  EXPECT_EQ(bench.flash().ReadOwnershipHeld, 1);
}

// The sequencer's command checks.
TEST(Sequencer, CommandChecks) {
  {
    FlashBench bench({{"flash_size", "0x10000"}, {"jedec", "EF4010"}}, nlohmann::json::array(), 0x80000);
    ASSERT_TRUE(bench.ok()) << bench.error();
    bench.UseSequencer();
    // 0x1000000 is the first address that does not fit in 24 bits; the second call has a valid
    // address and an opcode out of range.
    EXPECT_EQ(_NalFlswIssueCommand(bench.handle(), 0, 0x1000000), NAL_INVALID_PARAMETER);
    EXPECT_EQ(_NalFlswIssueCommand(bench.handle(), 0x10000000, 0), NAL_INVALID_PARAMETER);
    // The refusals come before any register write, so the accepted command below is the first
    // entry.
    EXPECT_TRUE(bench.controller().sequencer_writes().empty());
    EXPECT_EQ(_NalFlswIssueCommand(bench.handle(), 0x1000000, 0x1000), 0u);
    ASSERT_EQ(bench.controller().sequencer_writes().size(), 1u);
    // Opcode and address share one word: 0x1000000 | 0x1000 is 0x1001000.
    EXPECT_EQ(bench.controller().sequencer_writes()[0].second, 0x1001000u);
    EXPECT_EQ(_NalFlswSetByteCount(bench.handle(), 4096), NAL_INVALID_PARAMETER);
    uint32_t value = 0;
    // 0xFFFE + 4 is 0x10002, past the 0x10000 bytes of flash. The next call asks for 5 bytes where
    // a 32-bit value holds 4, and the write starts at the first offset past the end.
    EXPECT_EQ(_NalFlswReadData(bench.handle(), 0xFFFE, 4, &value), NAL_INVALID_PARAMETER);
    EXPECT_EQ(_NalFlswReadData(bench.handle(), 0, 5, &value), NAL_INVALID_PARAMETER);
    EXPECT_EQ(_NalFlswWriteData(bench.handle(), 0x10000, 1, 0), NAL_INVALID_PARAMETER);
  }
  {
    FlashBench bench({{"flash_size", "0x10000"}, {"jedec", "EF4010"}},
                     nlohmann::json::array({{{"kind", "flsw-reject"}}}), 0x80000);
    ASSERT_TRUE(bench.ok()) << bench.error();
    bench.UseSequencer();
    // Opcode and address are in range here, so the refusal comes from the simulated hardware. The
    // status is the same as for a bad argument; the log line is what tells the two apart.
    EXPECT_EQ(_NalFlswIssueCommand(bench.handle(), 0x2000000, 0x3000), NAL_INVALID_PARAMETER);
    bool logged = false;
    for (const std::string &line : bench.firmware().LogMessages())
      logged |= line == "Hardware rejected opcode=2000000, addr=3000";
    EXPECT_TRUE(logged);
    Program(bench);
    // The erase must hand the rejection on and not report success over sectors that are still
    // programmed.
    EXPECT_EQ(NalFlswEraseFlashRegion(bench.handle(), 0x3000, 0x1000), NAL_INVALID_PARAMETER);
    EXPECT_TRUE(AllBytes(bench, 0, 0x10000, 0x00));
  }
}

// Flash-module wrappers: the module check, and the limits of the small
// Spansion part.
NAL_STATUS CountingErase(NAL_ADAPTER_HANDLE, uint32_t, uint32_t) { return 0x77; }
// 0x78, like 0x77 from the erase and 0x79 from the read, is returned to show that the wrapper
// reached this slot and passed its answer on.
NAL_STATUS CountingUpdate(NAL_ADAPTER_HANDLE, uint32_t, uint32_t, const uint8_t *, uint32_t) { return 0x78; }
NAL_STATUS CountingRead(NAL_ADAPTER_HANDLE, uint32_t, uint32_t, uint8_t *, uint32_t) { return 0x79; }
// Says yes to any module, so a refusal of module 36 or -1 must come from the wrapper's own check.
bool SupportsAll(NAL_ADAPTER_HANDLE, uint32_t) { return true; }

TEST(FlashModules, ModuleCheckAndPartLimits) {
  testsupport::TestFirmware firmware(0x80000);
  ASSERT_TRUE(firmware.ok()) << firmware.error();
  testsupport::TestAdapter adapter(16);
  ASSERT_TRUE(adapter.ok());
  NAL_ADAPTER_HANDLE h = adapter.handle();
  NAL_ADAPTER_FUNCTIONS &f = adapter.slots();
  // The whole-image erase slot is not filled here; the last case of the table depends on that.
  f.NalEraseFlashRegion = CountingErase;
  f.NalUpdateFlashModule = CountingUpdate;
  f.NalReadFlashModule = CountingRead;
  f.NalIsFlashModuleSupported = SupportsAll;
  // Has to be set before the table, whose initialisers make the calls.
  adapter.record()->FlashInfo.FlashId = 0x0120;
  uint8_t buffer[4] = {};
  // The small part's limit is 0x20000: 0x1F000 + 0x1000 just reaches it and one more byte is
  // refused. 0xFFFFF000 + 0x2000 wraps to 0x1000 in 32 bits, so a plain sum would look in range.
  // Modules 36 and 37 sit on either side of the module check.
  struct Case {
    const char *name;
    NAL_STATUS got;
    NAL_STATUS expected;
  };
  // clang-format off
  const Case cases[] = {
      {"update on the small part", NalUpdateFlashModule(h, 1, buffer, 4), NAL_FLASH_CHIP_NOT_SUPPORTED},
      {"erase inside its low sectors", NalEraseFlashRegion(h, 0x1F000, 0x1000), 0x77},
      {"erase one byte past", NalEraseFlashRegion(h, 0x1F000, 0x1001), NAL_FLASH_BAD_INDEX},
      {"erase that wraps 32 bits", NalEraseFlashRegion(h, 0xFFFFF000, 0x2000), NAL_FLASH_BAD_INDEX},
      {"read module 36", NalReadFlashModule(h, 36, 0, buffer, 4), NAL_WRONG_MODULE_FOR_DEVICE},
      {"read module -1", NalReadFlashModule(h, static_cast<uint32_t>(-1), 0, buffer, 4), NAL_WRONG_MODULE_FOR_DEVICE},
      {"read module 37", NalReadFlashModule(h, 37, 0, buffer, 4), 0x79},
      {"read without a buffer", NalReadFlashModule(h, 1, 0, nullptr, 4), NAL_INVALID_PARAMETER},
      {"bad handle", NalEraseFlashImage(0x1234), NAL_INVALID_ADAPTER_HANDLE},
      {"region erase, bad handle", NalEraseFlashRegion(0x1234, 0, 0x1000), NAL_INVALID_ADAPTER_HANDLE},
      {"module update, bad handle", NalUpdateFlashModule(0x1234, 1, buffer, 4), NAL_INVALID_ADAPTER_HANDLE},
      {"empty erase slot", NalEraseFlashImage(h), NAL_NOT_IMPLEMENTED},
  };
  // clang-format on
  for (const Case &c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
  // With another identifier the part limit no longer applies, and the update refused above now
  // reaches its slot.
  adapter.record()->FlashInfo.FlashId = 0xEF40;
  EXPECT_EQ(NalUpdateFlashModule(h, 1, buffer, 4), 0x78u);
  // An update of module 36 is refused with a different status from the read of the same module in
  // the table.
  EXPECT_EQ(NalUpdateFlashModule(h, 36, buffer, 4), NAL_INVALID_PARAMETER);
  // The slot would answer true, so false here shows that the module check overrides it.
  EXPECT_FALSE(NalIsFlashModuleSupported(h, 36));
  EXPECT_TRUE(NalIsFlashModuleSupported(h, 37));
  bool logged = false;
  for (const std::string &line : firmware.LogMessages())
    logged |= line == "Error: FLASH Module 36 is not supported by this device.";
  EXPECT_TRUE(logged);
}

}  // namespace
