// The flash device API over an adapter record: the ownership flags that spare
// the family repeated calls, and the flash mode, size and record a family
// without those slots answers from the record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/device_i.h"
#include "src/flash/nalflash.h"
#include "tests/support/test_adapter.h"

namespace {

using testsupport::TestAdapter;
using testsupport::TestFirmware;

// What the family's ownership slots were asked, and what they answer.
std::vector<std::string> g_calls;
// What both ownership slots answer; a test changes it midway to make the family fail.
NAL_STATUS g_result = 0;

// The recorded calls and the answer are globals that outlive a test, so SetUp resets them. The
// firmware member is declared before the adapter, so it is built first and destroyed last.
class FlashApi : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    g_result = 0;
    ASSERT_TRUE(firmware_.ok()) << firmware_.error();
  }
  TestFirmware firmware_{0x10000 | 0x80000};
  TestAdapter adapter_{0x40};
};

// The call is recorded before the answer is given, so calls that fail appear in the list too.
NAL_STATUS AcquireFlash(NAL_ADAPTER_HANDLE, uint8_t mode) {
  g_calls.push_back("acquire " + std::to_string(mode));
  return g_result;
}
NAL_STATUS ReleaseFlash(NAL_ADAPTER_HANDLE) {
  g_calls.push_back("release");
  return g_result;
}

// Follows the two held flags through acquire, upgrade, failed release and release, then compares
// the exact calls that reached the family and the exact log. A change in the number or order of
// either breaks the test.
TEST_F(FlashApi, FlashOwnershipFlags) {
  NAL_ADAPTER_HANDLE h = adapter_.handle();
  NAL_FLASH_INFO &flash = adapter_.record()->FlashInfo;
  // With no slot installed the acquire fails and must leave the flag clear, or the release below
  // would not be the nothing-held case.
  EXPECT_EQ(NalAcquireFlashOwnership(h, 0), NAL_NOT_IMPLEMENTED) << "empty slot";
  EXPECT_EQ(flash.ReadOwnershipHeld, 0);
  EXPECT_EQ(NalReleaseFlashOwnership(h), 0u) << "nothing held: warning only";

  adapter_.slots().NalAcquireFlashOwnership = AcquireFlash;
  adapter_.slots().NalReleaseFlashOwnership = ReleaseFlash;
  EXPECT_EQ(NalAcquireFlashOwnership(h, 0), 0u);
  EXPECT_EQ(NalAcquireFlashOwnership(h, 0), 0u) << "held already: no family call";
  // Read ownership is held here, so the one call makes two family calls: "release", then "acquire
  // 1". The inner release also logs its own entry line.
  EXPECT_EQ(NalAcquireFlashOwnership(h, 1), 0u) << "read is given back before write is taken";
  EXPECT_EQ(flash.ReadOwnershipHeld, 0);
  EXPECT_EQ(flash.WriteOwnershipHeld, 1);

  // The flag survives the failure, so the second release reaches the family again. That is why the
  // recorded calls end with two releases.
  g_result = NAL_RESOURCE_BUSY;
  EXPECT_EQ(NalReleaseFlashOwnership(h), NAL_RESOURCE_BUSY);
  EXPECT_EQ(flash.WriteOwnershipHeld, 1) << "a failed release keeps the flag";
  g_result = 0;
  EXPECT_EQ(NalReleaseFlashOwnership(h), 0u);
  EXPECT_EQ(flash.WriteOwnershipHeld, 0);
  // A bad handle is logged on entry but adds nothing to the recorded family calls.
  EXPECT_EQ(NalAcquireFlashOwnership(0x1000, 0), NAL_INVALID_ADAPTER_HANDLE);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"acquire 0", "release", "acquire 1", "release", "release"}));
  firmware_.Stop();
  EXPECT_EQ(firmware_.LogMessages(), (std::vector<std::string>{
                                         "Entering NalAcquireFlashOwnership",
                                         "Entering NalReleaseFlashOwnership",
                                         "Warning! Trying to release FLASH ownership that was not acquired!",
                                         "Entering NalAcquireFlashOwnership",
                                         "Entering NalAcquireFlashOwnership",
                                         "Warning! Trying to reacquire FLASH ownership!",
                                         "Entering NalAcquireFlashOwnership",
                                         "Warning! Trying to reacquire FLASH ownership!",
                                         "Entering NalReleaseFlashOwnership",
                                         "Entering NalReleaseFlashOwnership",
                                         "Entering NalReleaseFlashOwnership",
                                         "Entering NalAcquireFlashOwnership",
                                     }));
}

TEST_F(FlashApi, FlashModeAndSize) {
  NAL_ADAPTER_HANDLE h = adapter_.handle();
  // Three sources of the answer: 1 for a bad handle, 3 for a good one with an empty slot, and the
  // slot's own answer, here 4, once one is installed.
  EXPECT_EQ(NalGetFlashMode(0x1000), 1u);
  EXPECT_EQ(NalGetFlashMode(h), 3u);
  adapter_.slots().NalGetFlashMode = [](NAL_ADAPTER_HANDLE) -> uint32_t { return 4; };
  EXPECT_EQ(NalGetFlashMode(h), 4u);

  uint32_t size = 0;
  adapter_.record()->FlashInfo.FlashSize = 0x200000;
  // An identifier of 0xFFFF counts as no flash even though a size is on record. With 0xFDFD the
  // recorded size is returned as it stands.
  adapter_.record()->FlashInfo.FlashId = 0xFFFF;
  EXPECT_EQ(NalGetFlashSize(h, &size), NAL_FLASH_DOES_NOT_EXIST);
  adapter_.record()->FlashInfo.FlashId = 0xFDFD;
  EXPECT_EQ(NalGetFlashSize(h, &size), 0u);
  EXPECT_EQ(size, 0x200000u);
  // Left uninitialised, so the size checked below can have come just from the call.
  NAL_FLASH_INFO copy;
  EXPECT_EQ(NalGetFlashInfo(h, &copy), 0u);
  EXPECT_EQ(copy.FlashSize, 0x200000u);
  EXPECT_EQ(NalGetFlashInfo(h, nullptr), 1u);
}

}  // namespace
