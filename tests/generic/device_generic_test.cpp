// Generic device functions: OTP operations and their generic
// implementations against an OTP array that programs as the hardware does,
// the transmit-buffer pool, and the small helpers.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sim/models/common/otp_array.h"
#include "src/naldevice_generic.h"
#include "src/nalotp.h"
#include "tests/support/test_adapter.h"

namespace {

// The slots are plain functions without a context argument, so they find the array through this
// pointer. SetUp points it at the current fixture's array.
sim::OtpArray *g_otp = nullptr;
// Counts program and lock attempts that reach the slots, including those the array refuses. A
// count of 0 shows that the generic layer settled a request by itself.
int g_writes = 0;

NAL_STATUS Available(NAL_ADAPTER_HANDLE, uint8_t *available) {
  *available = g_otp->present() ? 1 : 0;
  return 0;
}
NAL_STATUS Read32(NAL_ADAPTER_HANDLE, uint32_t offset, uint32_t *value) {
  return g_otp->Read(offset, value) ? 0u : NAL_OTP_ACCESS_FAILED;
}
NAL_STATUS Write32(NAL_ADAPTER_HANDLE, uint32_t offset, uint32_t value) {
  g_writes++;
  return g_otp->Program(offset, value) ? 0u : NAL_OTP_ACCESS_FAILED;
}
NAL_STATUS GetLock(NAL_ADAPTER_HANDLE, uint32_t index, uint8_t *value) {
  *value = g_otp->LockBit(index);
  return 0;
}
// The value argument is ignored and the bit is always locked, so a request to write 0 must be
// stopped before it gets here.
NAL_STATUS SetLock(NAL_ADAPTER_HANDLE, uint32_t index, uint8_t) {
  g_writes++;
  return g_otp->Lock(index) ? 0u : NAL_OTP_ACCESS_FAILED;
}

// 64 bytes in 4-byte units, one lock bit per 4 units, as the families fill
// the slots.
class Otp : public ::testing::Test {
 protected:
  // The single-unit and lock-bit slots go to the simulated array, while size, whole read and whole
  // write are the generic implementations under test.
  void SetUp() override {
    g_otp = &otp_;
    g_writes = 0;
    NAL_ADAPTER_FUNCTIONS &f = adapter_.slots();
    f.NalIsOtpAvailable = Available;
    f.NalReadOtp32 = Read32;
    f.NalWriteOtp32 = Write32;
    f.NalGetOtpLockBit = GetLock;
    f.NalSetOtpLockBit = SetLock;
    f.NalGetOtpSize = _NalGetOtpSize;
    f.NalReadOtp = _NalReadOtp;
    f.NalWriteOtp = _NalWriteOtp;
    NAL_OTP_INFO &info = adapter_.record()->OtpInfo;
    // This geometry must match the array built below: 16 units of 4 bytes make 64 bytes, and 16 /
    // 4 gives 4 lock bits of 16 bytes each.
    info.AccessUnitSizeInBytes = 4;
    info.SizeInAccessUnits = 16;
    info.AccessUnitsPerLockBit = 4;
  }
  NAL_ADAPTER_HANDLE h() { return adapter_.handle(); }
  testsupport::TestFirmware firmware_;
  testsupport::TestAdapter adapter_{16};
  sim::OtpArray otp_{16, 4};
};

TEST_F(Otp, DwordWritesOnlySetBits) {
  // Word 2 lies at byte offset 8, the offset the first three cases use. The cases share this word,
  // so their order matters: 0x000F0000 would clear bits 20 to 23 and is refused, while 0x00FF00F0
  // only adds bits 4 to 7.
  otp_.data()[2] = 0x00FF0000;
  struct Case {
    const char *name;
    uint32_t offset;
    uint32_t value;
    NAL_STATUS expected;
    int writes;
  };
  // clang-format off
  const Case cases[] = {
      {"the stored value", 8, 0x00FF0000, 0u, 0},
      {"a value that clears a set bit", 8, 0x000F0000, NAL_OTP_CANT_BE_UPDATED, 0},
      {"more set bits", 8, 0x00FF00F0, 0u, 1},
      {"unaligned", 9, 0xFFFFFFFF, NAL_INVALID_PARAMETER, 0},
      {"past the end", 64, 1, NAL_INVALID_PARAMETER, 0},
  };
  // clang-format on
  for (const Case &c : cases) {
    // Reset for each case, so that the count belongs to that case alone.
    g_writes = 0;
    EXPECT_EQ(NalWriteOtp32(h(), c.offset, c.value), c.expected) << c.name;
    EXPECT_EQ(g_writes, c.writes) << c.name;
  }
  EXPECT_EQ(otp_.data()[2], 0x00FF00F0u);
  otp_.set_present(false);
  uint32_t value = 0;
  EXPECT_EQ(NalWriteOtp32(h(), 0, 1), NAL_FEATURE_NOT_ENABLED_IN_HW);
  EXPECT_EQ(NalReadOtp32(h(), 0, &value), NAL_FEATURE_NOT_ENABLED_IN_HW);
  // The array is still absent here, yet the bad handle decides the status: it is checked before
  // availability.
  EXPECT_EQ(NalWriteOtp32(0x1234, 0, 1), NAL_INVALID_PARAMETER);
}

TEST_F(Otp, LockBitsOnlyGoUp) {
  // Writing 0 to a bit that is still 0 succeeds without touching the array. The index is a byte
  // offset, so 16 means the second group of 16 bytes.
  EXPECT_EQ(NalSetOtpLockBit(h(), 16, 0), 0u);
  EXPECT_EQ(g_writes, 0);
  EXPECT_EQ(NalSetOtpLockBit(h(), 16, 1), 0u);
  EXPECT_EQ(g_writes, 1);
  EXPECT_EQ(otp_.LockBit(16), 1);
  // Once the bit is set, 0 is refused, and a repeated 1 succeeds without a second write, so the
  // count stays at 1.
  EXPECT_EQ(NalSetOtpLockBit(h(), 16, 0), NAL_OTP_CANT_BE_UPDATED);
  EXPECT_EQ(NalSetOtpLockBit(h(), 16, 1), 0u);
  EXPECT_EQ(g_writes, 1);
  uint8_t bit = 0;
  EXPECT_EQ(NalGetOtpLockBit(h(), 64, &bit), NAL_INVALID_PARAMETER);
}

TEST_F(Otp, WriteThenReadTheWholeArray) {
  std::vector<uint8_t> data(64);
  for (uint32_t i = 0; i < 64; i++) data[i] = static_cast<uint8_t>(i * 7 + 1);
  // One byte per lock bit. Groups 1 and 3 end up locked, and their data must still read back in
  // full.
  std::vector<uint8_t> locks = {0, 1, 0, 1};
  uint32_t size = 64, lockCount = 4;
  ASSERT_EQ(_NalWriteOtp(h(), data.data(), &size, locks.data(), &lockCount), 0u);
  EXPECT_EQ(size, 64u);
  EXPECT_EQ(otp_.data()[0], 0x160F0801u);  // bytes 1, 8, 15, 22, low byte first
  // The 9 is no valid lock value, so each entry has to be overwritten by the read for the
  // comparison to hold.
  std::vector<uint8_t> back(64, 0), backLocks(4, 9);
  // Size and lock count carry the buffer capacities in, so they are set again before each call
  // that depends on them.
  size = 64;
  lockCount = 4;
  ASSERT_EQ(NalReadOtp(h(), back.data(), &size, backLocks.data(), &lockCount), 0u);
  EXPECT_EQ(back, data);
  EXPECT_EQ(backLocks, locks);
  uint32_t bytes = 0;
  EXPECT_EQ(NalGetOtpSize(h(), &bytes), 0u);
  EXPECT_EQ(bytes, 64u);
  // One byte too few, then one lock entry too few: either is enough to refuse the read. Leaving
  // out both lock arguments is accepted, but a lock buffer without its count is not.
  size = 63;
  EXPECT_EQ(NalReadOtp(h(), back.data(), &size, nullptr, nullptr), NAL_NOT_ENOUGH_SPACE);
  lockCount = 3;
  size = 64;
  EXPECT_EQ(NalReadOtp(h(), back.data(), &size, backLocks.data(), &lockCount), NAL_NOT_ENOUGH_SPACE);
  EXPECT_EQ(NalReadOtp(h(), back.data(), &size, backLocks.data(), nullptr), NAL_INVALID_PARAMETER);
}

TEST_F(Otp, AvailableSizeIsTheFirstFreeRun) {
  otp_.Lock(0);                 // bytes 0-15 locked
  otp_.data()[4] = 0x00000100;  // bytes 16-19 programmed
  uint32_t size = 0;
  ASSERT_EQ(NalGetAvailableOtpSize(h(), &size), 0u);
  // The run begins after the programmed unit at byte 20 and is cut off at 64 - 16 = 48, which
  // gives 48 - 20 = 28.
  EXPECT_EQ(size, 28u);  // 20-47; the last 16 bytes do not count
  adapter_.record()->OtpInfo.AccessUnitsPerLockBit = 0;
  EXPECT_EQ(NalGetAvailableOtpSize(h(), &size), NAL_FEATURE_NOT_ENABLED_IN_HW);
}

// ---- Transmit-buffer pool -----------------------------------------------------

TEST(TransmitPool, AcquireReleaseAndReferences) {
  testsupport::TestFirmware firmware;
  testsupport::TestAdapter adapter(16);
  NAL_ADAPTER_STRUCTURE *a = adapter.record();
  NAL_TRANSMIT_BUFFER_ENTRY entries[16] = {};
  a->TransmitBufferPool.Entries = entries;
  a->TransmitBufferPool.EntryCount = 16;
  // Owner holds the owner's number plus one, so that 0 can mean free. Entry 0 is thus taken by
  // owner 0, and the acquire for 2 below stores 3 in entry 1.
  entries[0].UseCount = 1;
  entries[0].Owner = 1;
  EXPECT_EQ(_NalAcquireTransmitBuffer(a, 2), 1u);
  EXPECT_EQ(a->TransmitBufferPool.NextIndex, 1u);
  EXPECT_EQ(entries[1].Owner, 3u);
  EXPECT_EQ(_NalGetFreeTransmitBufferCount(a), 14u);
  uint32_t index = 1;
  // Owner 5 does not hold entry 1, so the release fails and the use count stays as it was.
  EXPECT_EQ(_NalReleaseTransmitBuffer(a, &index, 5), NAL_INVALID_PARAMETER);
  EXPECT_EQ(entries[1].UseCount, 1u);
  // The extra reference raises the use count to 2. The first release only lowers it, and the
  // second one frees the entry and clears Owner.
  EXPECT_EQ(_NalAddTransmitBufferReference(a, 1, 2), 0u);
  EXPECT_EQ(_NalReleaseTransmitBuffer(a, &index, 2), 0u);
  EXPECT_EQ(index, NAL_NO_TRANSMIT_BUFFER);
  EXPECT_EQ(entries[1].Owner, 3u);
  // A successful release overwrites the caller's index with NAL_NO_TRANSMIT_BUFFER, so it is set
  // again before each further release.
  index = 1;
  EXPECT_EQ(_NalReleaseTransmitBuffer(a, &index, 2), 0u);
  EXPECT_EQ(entries[1].Owner, 0u);
  index = 1;
  EXPECT_EQ(_NalReleaseTransmitBuffer(a, &index, 2), NAL_INVALID_PARAMETER);
  for (auto &entry : entries) entry.UseCount = 1;
  EXPECT_EQ(_NalAcquireTransmitBuffer(a, 0), NAL_NO_TRANSMIT_BUFFER);
  // Reset frees all 16 entries, whoever owns them.
  EXPECT_EQ(_NalResetTransmitBuffers(a), 0u);
  EXPECT_EQ(_NalGetFreeTransmitBufferCount(a), 16u);
  // Besides setting up the last check, this leaves the adapter, which outlives the local entries
  // array, with no pointer into it.
  a->TransmitBufferPool.Entries = nullptr;
  EXPECT_EQ(_NalResetTransmitBuffers(a), NAL_ADAPTER_START_REQUIRED);
}

// ---- Small helpers ----------------------------------------------------------------

TEST(Helpers, IndexedMacAddress) {
  const uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
  uint8_t out[6] = {};
  ASSERT_EQ(_NalMakeIndexedMacAddress(mac, 3, out), 0u);
  // The index is added to the third byte: 0x22 + 3 = 0x25.
  EXPECT_EQ(std::vector<uint8_t>(out, out + 6), (std::vector<uint8_t>{0x00, 0x11, 0x25, 0x33, 0x44, 0x55}));
  const uint8_t high[6] = {0, 0, 0xFE, 0, 0, 0};
  ASSERT_EQ(_NalMakeIndexedMacAddress(high, 3, out), 0u);
  // 0xFE + 3 is 0x101, of which the byte keeps 0x01.
  EXPECT_EQ(out[2], 0x01);
  EXPECT_EQ(_NalMakeIndexedMacAddress(mac, 255, out), NAL_INVALID_PARAMETER);
  EXPECT_EQ(_NalMakeIndexedMacAddress(mac, 1, nullptr), NAL_INVALID_PARAMETER);
}

TEST(Helpers, RegisterReadHookAndEepromCopy) {
  testsupport::TestFirmware firmware;
  testsupport::TestAdapter adapter(16);
  adapter.slots().NalReadMacRegister32 = [](NAL_ADAPTER_HANDLE, uint32_t offset, uint32_t *value) -> NAL_STATUS {
    // Offset 4 fails on purpose. The value-returning wrapper turns this error, like a bad handle,
    // into 0, so its callers cannot tell a failure from a register that reads 0.
    if (offset == 4) return NAL_INVALID_MAC_REGISTER;
    *value = 0xCAFE0000 | offset;
    return 0;
  };
  EXPECT_EQ(_NalReadMacRegister32Value(adapter.handle(), 8), 0xCAFE0008u);
  EXPECT_EQ(_NalReadMacRegister32Value(adapter.handle(), 4), 0u);
  EXPECT_EQ(_NalReadMacRegister32Value(0x1234, 8), 0u);

  // The destination is two words shorter than the source, so the copy must stop at its end. The
  // 0xEEEE filler shows which words were left alone.
  std::vector<uint16_t> source(8), destination(6, 0xEEEE);
  for (uint16_t i = 0; i < 8; i++) source[i] = static_cast<uint16_t>(0x100 + i);
  // With 0 as the fourth argument the first three words keep their old content and copying starts
  // at word 3, which is 0x103. With 1, as in the next call, word 0 is copied too.
  ASSERT_EQ(_NalCopyEepromImage(adapter.record(), source.data(), 8, 0, destination.data(), 6), 0u);
  EXPECT_EQ(destination, (std::vector<uint16_t>{0xEEEE, 0xEEEE, 0xEEEE, 0x103, 0x104, 0x105}));
  ASSERT_EQ(_NalCopyEepromImage(adapter.record(), source.data(), 8, 1, destination.data(), 6), 0u);
  EXPECT_EQ(destination[0], 0x100);
  // A missing source image has a status of its own, different from that for a missing adapter.
  EXPECT_EQ(_NalCopyEepromImage(adapter.record(), nullptr, 8, 1, destination.data(), 6), NAL_EEPROM_BAD_IMAGE);
  EXPECT_EQ(_NalCopyEepromImage(nullptr, source.data(), 8, 1, destination.data(), 6), NAL_INVALID_PARAMETER);
}

}  // namespace
