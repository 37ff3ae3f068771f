// The I210's OTP (its iNVM rows) through the NAL OTP slots, against the
// simulated rows: one-way programming only with the enable value the part
// accepts, lock groups, the protection bit, the ready status, and rows that
// the next autoload of a flash-less part reads.
#include <stdlib.h>

#include "src/nalotp.h"
#include "tests/onegig/harness.h"

namespace onegigtest {
namespace {

// The value this bench's part takes to open programming; the tool gets it
// from its setting, the model from the bench.
constexpr const char *kEnable = "0x5A17C0DE";
constexpr uint32_t kControl = 0x12324;

class I210Otp : public OneGigTest {
 protected:
  void SetUp() override {
    OneGigTest::SetUp();
    setenv("TESSALINE_OTP_ENABLE", kEnable, 1);
  }
  void TearDown() override {
    unsetenv("TESSALINE_OTP_ENABLE");
    OneGigTest::TearDown();
  }

  NAL_ADAPTER_HANDLE BootFlashLess(json extra = json::object(), json faults = json::array()) {
    Controller c;
    c.model = "i210";
    c.device = kI210;
    c.ports = 1;
    c.extra = {{"flashless", true}, {"otp_enable", kEnable}};
    c.extra.update(extra);
    c.faults = std::move(faults);
    Boot(c);
    return Open();
  }
};

TEST_F(I210Otp, TheGeometryIsSixtyFourRowsWithALockPerTwo) {
  NAL_ADAPTER_HANDLE h = BootFlashLess();
  ASSERT_NE(h, 0u);
  uint32_t size = 0;
  ASSERT_EQ(NalGetOtpSize(h, &size), 0u);
  EXPECT_EQ(size, 256u);
  uint8_t available = 0;
  ASSERT_EQ(NalIsOtpAvailable(h, &available), 0u);
  EXPECT_EQ(available, 1);
  // The factory rows are the MAC address records.
  uint32_t row = 0;
  ASSERT_EQ(NalReadOtp32(h, 0, &row), 0u);
  EXPECT_EQ(row & 7, 1u);
}

// Rows written and locked survive a power cycle (and a later run), feed the
// next autoload, and a locked group refuses a second write.
TEST_F(I210Otp, RowsWrittenAndLockedSurviveAndALockedGroupRefusesMore) {
  NAL_ADAPTER_HANDLE h = BootFlashLess();
  ASSERT_NE(h, 0u);
  // Rows 0-2 hold the MAC address records; row 3 ends the list until a
  // record goes there.
  const uint32_t record = (0x1234u << 16) | (0x04u << 9) | 1;  // word 0x04 := 0x1234
  ASSERT_EQ(NalWriteOtp32(h, 0x0C, record), 0u);
  ASSERT_EQ(NalSetOtpLockBit(h, 0x0C, 1), 0u);
  uint8_t lock = 0;
  ASSERT_EQ(NalGetOtpLockBit(h, 0x08, &lock), 0u);
  EXPECT_EQ(lock, 1);  // rows 2 and 3 share a group
  uint32_t mac = 0;
  ASSERT_EQ(NalReadOtp32(h, 0x08, &mac), 0u);
  // The other row of the locked group takes nothing, not even new bits.
  EXPECT_EQ(NalWriteOtp32(h, 0x08, mac | 0x8), NAL_OTP_ACCESS_FAILED);
  // A set bit never clears.
  EXPECT_EQ(NalWriteOtp32(h, 0x0C, 0), NAL_OTP_CANT_BE_UPDATED);

  // The shadow RAM takes the new record at the next autoload.
  EXPECT_EQ(LiveWord(0x04), 0xFFFF);
  Model()->PowerCycle();
  EXPECT_EQ(LiveWord(0x04), 0x1234);
  uint16_t word = 0;
  ASSERT_EQ(NalReadEeprom16(h, 0x04, &word), 0u);
  EXPECT_EQ(word, 0x1234);
  // A later run on the same bench finds the rows and the lock.
  Boot(controllers_);
  h = Open();
  ASSERT_NE(h, 0u);
  uint32_t row = 0;
  ASSERT_EQ(NalReadOtp32(h, 0x0C, &row), 0u);
  EXPECT_EQ(row, record);
  ASSERT_EQ(NalGetOtpLockBit(h, 0x0C, &lock), 0u);
  EXPECT_EQ(lock, 1);
  EXPECT_EQ(NalWriteOtp32(h, 0x08, mac | 0x8), NAL_OTP_ACCESS_FAILED);
  ASSERT_EQ(NalReadOtp32(h, 0x08, &row), 0u);
  EXPECT_EQ(row, mac);
  EXPECT_EQ(LiveWord(0x04), 0x1234);
}

TEST_F(I210Otp, WithoutTheEnableSettingProgrammingIsNotImplemented) {
  NAL_ADAPTER_HANDLE h = BootFlashLess();
  ASSERT_NE(h, 0u);
  unsetenv("TESSALINE_OTP_ENABLE");
  EXPECT_EQ(NalWriteOtp32(h, 0x20, 0x1), NAL_NOT_IMPLEMENTED);
  EXPECT_EQ(NalSetOtpLockBit(h, 0x20, 1), NAL_NOT_IMPLEMENTED);
  uint32_t row = 1;
  ASSERT_EQ(NalReadOtp32(h, 0x20, &row), 0u);
  EXPECT_EQ(row, 0u);
  // A wrong value does not open the part either.
  setenv("TESSALINE_OTP_ENABLE", "0x1", 1);
  EXPECT_EQ(NalWriteOtp32(h, 0x20, 0x1), NAL_OTP_ACCESS_FAILED);
  ASSERT_EQ(NalReadOtp32(h, 0x20, &row), 0u);
  EXPECT_EQ(row, 0u);
}

TEST_F(I210Otp, APartThatNeverGetsReadyFailsAfterItsPollAndIsClosed) {
  NAL_ADAPTER_HANDLE h = BootFlashLess(json::object(), json::array({{{"kind", "otp-never-ready"}}}));
  ASSERT_NE(h, 0u);
  const uint64_t start = Now();
  EXPECT_EQ(NalWriteOtp32(h, 0x20, 0x1), NAL_OTP_ACCESS_FAILED);
  EXPECT_GE(Now() - start, 384u);
  EXPECT_LT(Now() - start, 1000u);
  uint32_t row = 1;
  ASSERT_EQ(NalReadOtp32(h, 0x20, &row), 0u);
  EXPECT_EQ(row, 0u);
}

TEST_F(I210Otp, AProtectedOtpTakesNothingAndSaysSo) {
  NAL_ADAPTER_HANDLE h = BootFlashLess({{"otp_protected", true}});
  ASSERT_NE(h, 0u);
  uint8_t on = 0;
  ASSERT_EQ(_NalI210GetOtpProtectionStatus(h, &on), 0u);
  EXPECT_EQ(on, 1);
  EXPECT_EQ(NalWriteOtp32(h, 0x20, 0x1), NAL_OTP_ACCESS_FAILED);
}

TEST_F(I210Otp, TheReadyWaitAnswersAtOnceForAZeroLimit) {
  NAL_ADAPTER_HANDLE h = BootFlashLess();
  ASSERT_NE(h, 0u);
  EXPECT_EQ(_NalI210WaitForOtpReady(h, 5, 1, 0, 5), NAL_OTP_ACCESS_FAILED);
  EXPECT_EQ(_NalI210WaitForOtpReady(h, 5, 1, 100, 5), 0u);
}

TEST_F(I210Otp, TheSlotsExistOnlyWithNvmAccess) {
  Boot(Controller{"i210", kI210, 1});
  NAL_ADAPTER_HANDLE h = Open(0, 1, 0);
  ASSERT_NE(h, 0u);
  uint32_t row = 0;
  EXPECT_NE(NalReadOtp32(h, 0, &row), 0u);
}

}  // namespace
}  // namespace onegigtest
