// An X540 run over an operating-system base driver: its flash slots reach
// the flash through the platform's base-driver calls at the base-driver
// flash offset, asked again every 10 ms while the base driver answers that
// the flash is busy. The base driver here is a stand-in whose flash can be
// made busy; without one the platform answers Not Implemented.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "src/device_flash.h"
#include "src/flash/nalflash.h"
#include "src/flash/nalflash_basedriver.h"
#include "tests/tengig/harness.h"

namespace tengigtest {
namespace {

constexpr NAL_INIT_FLAGS kBaseDriverFlag = 0x2000;
constexpr uint32_t kBase = 0x20000;  // where the base driver keeps this family's flash
constexpr uint32_t kFlashSize = 0x80000;
constexpr uint64_t kRetryUs = 10000;

// The base driver's flash, busy for the next `busy` calls (-1: for ever).
struct StandIn {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(kBase + kFlashSize);
  int64_t busy = 0;
  uint32_t calls = 0;
  bool Busy() {
    ++calls;
    if (busy == 0) return false;
    if (busy > 0) --busy;
    return true;
  }
};
StandIn *g_stand_in = nullptr;

NAL_STATUS StandInRead(NAL_ADAPTER_HANDLE, uint32_t Offset, uint32_t Size, void *Buffer) {
  if (g_stand_in->Busy()) return NAL_FLASH_BUSY;
  if (static_cast<uint64_t>(Offset) + Size > g_stand_in->bytes.size()) return NAL_INVALID_PARAMETER;
  memcpy(Buffer, &g_stand_in->bytes[Offset], Size);
  return NAL_SUCCESS;
}

NAL_STATUS StandInWrite(NAL_ADAPTER_HANDLE, uint32_t Offset, uint8_t Value) {
  if (g_stand_in->Busy()) return NAL_FLASH_BUSY;
  if (Offset >= g_stand_in->bytes.size()) return NAL_INVALID_PARAMETER;
  g_stand_in->bytes[Offset] = Value;
  return NAL_SUCCESS;
}

class BaseDriverFlash : public TengigTest {
 protected:
  void SetUp() override {
    TengigTest::SetUp();
    for (size_t i = 0; i < stand_in_.bytes.size(); i++) stand_in_.bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    g_stand_in = &stand_in_;
    saved_ = NalBaseDriverFlashCalls;
  }
  void TearDown() override {
    NalBaseDriverFlashCalls = saved_;
    g_stand_in = nullptr;
    TengigTest::TearDown();
  }
  // The X540 opened for NVM access, then set up as when it runs over a base
  // driver; with `stand_in` that base driver is the test's.
  NAL_ADAPTER_HANDLE OpenOverBaseDriver(bool stand_in = true) {
    NAL_ADAPTER_HANDLE h = BootLargeNvmAndOpen(kX540);
    if (h == 0) return 0;
    _NalIxgbeSetupFunctionMappings(h, reinterpret_cast<NAL_ADAPTER_STRUCTURE *>(h)->InitFlags | kBaseDriverFlag);
    if (stand_in) NalBaseDriverFlashCalls = {StandInRead, StandInWrite};
    return h;
  }
  uint32_t Stored(uint32_t platform_offset, uint32_t width) {
    uint32_t value = 0;
    for (uint32_t i = 0; i < width; i++)
      value |= static_cast<uint32_t>(stand_in_.bytes[platform_offset + i]) << (8 * i);
    return value;
  }

  StandIn stand_in_;
  NAL_BASE_DRIVER_FLASH_CALLS saved_{};
};

struct ReadCase {
  const char *name;
  uint32_t width;
  uint32_t offset;
  int64_t busy;  // busy answers before the one that serves the read
  NAL_STATUS status;
};

class BaseDriverRead : public BaseDriverFlash, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(BaseDriverRead, ReadsAtTheBaseDriverOffsetAndWaitsOutABusyFlash) {
  const ReadCase &c = GetParam();
  NAL_ADAPTER_HANDLE h = OpenOverBaseDriver();
  ASSERT_NE(h, 0u);
  uint32_t size = 0;
  ASSERT_EQ(NalGetFlashSize(h, &size), 0u);
  ASSERT_EQ(size, kFlashSize);
  uint32_t base = 0;
  ASSERT_EQ(NalGetBaseDriverFlashOffset(h, &base), 0u);
  ASSERT_EQ(base, kBase);

  stand_in_.busy = c.busy;
  const uint64_t start = Now();
  uint32_t value = 0xDEADBEEF;
  NAL_STATUS status;
  if (c.width == 1) {
    uint8_t v = 0;
    status = NalReadFlash8(h, c.offset, &v);
    value = v;
  } else if (c.width == 2) {
    uint16_t v = 0;
    status = NalReadFlash16(h, c.offset, &v);
    value = v;
  } else {
    status = NalReadFlash32(h, c.offset, &value);
  }
  EXPECT_EQ(status, c.status);
  const uint32_t answers = c.busy < 0 ? NAL_BASE_DRIVER_FLASH_TRIES : static_cast<uint32_t>(c.busy) + 1;
  EXPECT_EQ(stand_in_.calls, answers);
  EXPECT_EQ(Now() - start, (answers - 1) * kRetryUs) << "10 ms between the calls, none after the last";
  if (c.status == NAL_SUCCESS) EXPECT_EQ(value, Stored(kBase + c.offset, c.width));
}

INSTANTIATE_TEST_SUITE_P(Reads, BaseDriverRead,
                         ::testing::Values(ReadCase{"ByteAtZero", 1, 0, 0, NAL_SUCCESS},
                                           ReadCase{"LastWordAfterThreeBusy", 2, kFlashSize - 2, 3, NAL_SUCCESS},
                                           ReadCase{"DwordServedByTheLastTry", 4, 0x100, 999, NAL_SUCCESS},
                                           ReadCase{"BusyForEver", 4, 0x100, -1, NAL_FLASH_BUSY}),
                         [](const auto &info) { return std::string(info.param.name); });

// Range and alignment are checked before the base driver is asked.
TEST_F(BaseDriverFlash, OffsetsOutsideTheFlashOrAcrossADwordAreRefused) {
  NAL_ADAPTER_HANDLE h = OpenOverBaseDriver();
  ASSERT_NE(h, 0u);
  uint8_t b = 0;
  uint16_t w = 0;
  uint32_t d = 0;
  EXPECT_EQ(_NalBaseDriverFlashRead8(h, kFlashSize, &b), NAL_INVALID_PARAMETER);
  EXPECT_EQ(_NalBaseDriverFlashRead16(h, kFlashSize - 1, &w), NAL_INVALID_PARAMETER);
  EXPECT_EQ(_NalBaseDriverFlashRead32(h, 0xFFFFFFFE, &d), NAL_INVALID_PARAMETER) << "no wrap past 4 GiB";
  EXPECT_EQ(_NalBaseDriverFlashRead32(h, 2, &d), NAL_FLASH_BAD_INDEX);
  EXPECT_EQ(_NalBaseDriverFlashRead16(h, 3, &w), NAL_FLASH_BAD_INDEX);
  EXPECT_EQ(_NalBaseDriverFlashWrite32(h, 6, 0), NAL_FLASH_BAD_INDEX);
  EXPECT_EQ(_NalBaseDriverFlashWrite16(h, kFlashSize - 1, 0), NAL_INVALID_PARAMETER);
  EXPECT_EQ(_NalBaseDriverFlashRead8(h, 0, nullptr), NAL_INVALID_PARAMETER);
  EXPECT_EQ(stand_in_.calls, 0u);
  // The device API reads a word across a dword as two bytes.
  ASSERT_EQ(NalReadFlash16(h, 3, &w), 0u);
  EXPECT_EQ(w, Stored(kBase + 3, 2));
}

// A word or dword goes to the base driver a byte at a time, low byte first;
// a busy answer on one byte is waited out for that byte.
TEST_F(BaseDriverFlash, WritesGoByteByByteAtTheBaseDriverOffset) {
  NAL_ADAPTER_HANDLE h = OpenOverBaseDriver();
  ASSERT_NE(h, 0u);
  ASSERT_EQ(NalWriteFlash32(h, 0x40, 0x11223344), 0u);
  EXPECT_EQ(Stored(kBase + 0x40, 4), 0x11223344u);
  EXPECT_EQ(stand_in_.calls, 4u);
  stand_in_.busy = 2;
  ASSERT_EQ(NalWriteFlash16(h, 0x44, 0xA55A), 0u);
  EXPECT_EQ(Stored(kBase + 0x44, 2), 0xA55Au);
  stand_in_.busy = -1;
  EXPECT_EQ(NalWriteFlash8(h, 0x46, 0x77), NAL_FLASH_BUSY);
  EXPECT_NE(stand_in_.bytes[kBase + 0x46], 0x77);
}

// Where no base driver runs, the platform answers Not Implemented at once:
// nothing is retried and no value is made up.
TEST_F(BaseDriverFlash, WithoutABaseDriverThePlatformsAnswerIsReturned) {
  NAL_ADAPTER_HANDLE h = OpenOverBaseDriver(false);
  ASSERT_NE(h, 0u);
  const uint64_t start = Now();
  uint32_t d = 0x12345678;
  EXPECT_EQ(NalReadFlash32(h, 0, &d), NAL_NOT_IMPLEMENTED);
  EXPECT_EQ(d, 0x12345678u);
  EXPECT_EQ(NalWriteFlash8(h, 0, 0), NAL_NOT_IMPLEMENTED);
  EXPECT_EQ(Now(), start);
}

std::vector<uint32_t> g_progress;
void Record(uint32_t percent) { g_progress.push_back(percent); }

// The whole flash through the base driver, dword by dword under read
// ownership that is given back for 5 ms every 4096 dwords.
TEST_F(BaseDriverFlash, ImageReadTakesTheWholeFlashAndPausesForTheFirmware) {
  NAL_ADAPTER_HANDLE h = OpenOverBaseDriver();
  ASSERT_NE(h, 0u);
  std::vector<uint32_t> image(kFlashSize / 4);
  uint32_t size = kFlashSize - 4;
  EXPECT_EQ(_NalIxgbeBaseDriverReadFlashImage(h, image.data(), &size, Record), NAL_NOT_ENOUGH_SPACE);
  EXPECT_EQ(size, kFlashSize) << "the size it needs";
  EXPECT_EQ(stand_in_.calls, 0u);
  size = kFlashSize + 4;
  EXPECT_EQ(_NalIxgbeBaseDriverReadFlashImage(h, image.data(), &size, Record), NAL_INVALID_PARAMETER);
  EXPECT_EQ(size, kFlashSize);

  g_progress.clear();
  const uint64_t start = Now();
  ASSERT_EQ(_NalIxgbeBaseDriverReadFlashImage(h, image.data(), &size, Record), 0u);
  EXPECT_EQ(memcmp(image.data(), &stand_in_.bytes[kBase], kFlashSize), 0);
  const uint32_t pauses = kFlashSize / 4 / 4096 - 1;
  ASSERT_EQ(g_progress.size(), pauses);
  EXPECT_EQ(g_progress.front(), 3u);
  EXPECT_EQ(g_progress.back(), 96u);
  EXPECT_GE(Now() - start, pauses * 5000u);
  const NAL_FLASH_INFO &flash = reinterpret_cast<NAL_ADAPTER_STRUCTURE *>(h)->FlashInfo;
  EXPECT_EQ(flash.ReadOwnershipHeld, 0u) << "the ownership is given back";

  // A part of it; a read past the flash is refused.
  std::vector<uint32_t> tail(4, 0);
  ASSERT_EQ(_NalIxgbeBaseDriverReadFlashData(h, kFlashSize - 8, 8, tail.data(), nullptr), 0u);
  EXPECT_EQ(tail[1], Stored(kBase + kFlashSize - 4, 4));
  EXPECT_EQ(_NalIxgbeBaseDriverReadFlashData(h, kFlashSize - 8, 16, tail.data(), nullptr), NAL_INVALID_PARAMETER);
}

}  // namespace
}  // namespace tengigtest
