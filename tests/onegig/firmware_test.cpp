// What the 1-gigabit controllers' firmware says about itself, against the
// models: the I350's firmware date and revision in its EEPROM, the I210's
// firmware revision in its flash (not its shadow RAM), and the build
// information the firmware leaves in two registers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/onegig/port_harness.h"

namespace onegigtest {
namespace {

class OneGigFirmware : public OneGigPortTest {
 protected:
  std::string Version(NAL_STATUS expected) {
    char text[30] = {};
    EXPECT_EQ(NalGetFirmwareVersion(handle_, text), expected);
    return text;
  }
};

TEST_F(OneGigFirmware, TheI350ReadsDateAndRevisionThroughTheFirmwareHeader) {
  ASSERT_NE(OpenPort("i350"), nullptr);
  // The header at 0x100 names the version block at 0x200.
  const struct {
    uint32_t word;
    uint16_t value;
  } words[] = {{0x51, 0x0100}, {0x101, 0x0200}, {0x205, 0x1203}, {0x206, 0x0007}, {0x207, 0x0105}};
  for (const auto &w : words) ASSERT_EQ(NalWriteEeprom16(handle_, w.word, w.value), 0u);
  EXPECT_EQ(Version(NAL_SUCCESS), "DATE:18-3-7 REV:1.5");
  // A header whose version pointer lies past the EEPROM's end is a failed read.
  ASSERT_EQ(NalWriteEeprom16(handle_, 0x51, 0x3FFF), 0u);
  Version(NAL_EEPROM_BAD_INDEX);
}

TEST_F(OneGigFirmware, TheI210ReadsItsRevisionFromTheFlash) {
  ASSERT_NE(OpenPort("i210"), nullptr);
  ASSERT_EQ(NalWriteEeprom16(handle_, 0x10, 0x0000), 0u);
  ASSERT_EQ(NalWriteEeprom16(handle_, 0x148, 0x0312), 0u);
  EXPECT_EQ(Version(NAL_SUCCESS), "REV:255.255") << "the flash does not hold the shadow RAM's new word yet";
  ASSERT_EQ(NalUpdateEepromChecksum(handle_), 0u);
  EXPECT_EQ(Version(NAL_SUCCESS), "REV:3.18");
  Stop();

  ASSERT_NE(OpenPort("i210", {{"flashless", true}}), nullptr);
  EXPECT_EQ(Version(NAL_FLASH_DOES_NOT_EXIST), "Flash not present");
}

TEST_F(OneGigFirmware, BuildInformationIsDecodedFieldByField) {
  struct Case {
    const char *high, *low;  // 0x5B7C, 0x5B80
    NAL_STATUS status;
    // clang-format off
  } cases[] = {
      {"0x0", "0x0", NAL_NOT_IMPLEMENTED},
      {"0x0", "0x3D", NAL_NOT_IMPLEMENTED},  // build kind 15
      {"0x00041010", "0x00400059", NAL_SUCCESS},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.low);
    ASSERT_NE(OpenPort("i350", {{"registers", {{"0x5B7C", c.high}, {"0x5B80", c.low}}}}), nullptr);
    NAL_I8254X_FIRMWARE_BUILD_INFO info;
    std::memset(&info, 0xEE, sizeof(info));
    auto slot = (NAL_STATUS(*)(NAL_ADAPTER_HANDLE, NAL_I8254X_FIRMWARE_BUILD_INFO *))(
        ((NAL_ADAPTER_STRUCTURE *)handle_)->Functions.NalGetFirmwareBuildInfo);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot(handle_, &info), c.status);
    if (c.status == NAL_SUCCESS) {
      EXPECT_EQ(info.Valid, 1);
      EXPECT_EQ(info.Raw, 0x0004101000400059ull);
      // Each field reversed within its width: 01 -> 10, 0110, 000001 ->
      // 100000, 0, a 14-bit 1 -> 0x2000, 7-bit 1 -> 0x40, 0000010 -> 0100000.
      EXPECT_EQ(info.Field0, 2);
      EXPECT_EQ(info.BuildKind, 6);
      EXPECT_EQ(info.Field2, 32);
      EXPECT_EQ(info.Field3, 0);
      EXPECT_EQ(info.Field4High, 0x200);
      EXPECT_EQ(info.Field4Low, 0);
      EXPECT_EQ(info.Field5, 0);
      EXPECT_EQ(info.Flag5, 1);
      EXPECT_EQ(info.Field6, 32);
      EXPECT_EQ(info.Flag6, 0);
      EXPECT_EQ(info.Field7, 1);
    } else {
      EXPECT_EQ(info.Valid, 0xEE) << "nothing is filled in";
    }
    Stop();
  }
}

}  // namespace
}  // namespace onegigtest
