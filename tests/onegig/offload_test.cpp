// The offload modes each 1-gigabit type reports as supported.
#include <gtest/gtest.h>

#include "tests/onegig/harness.h"

namespace onegigtest {
namespace {

using OneGigOffload = OneGigTest;

TEST_F(OneGigOffload, EachTypeReportsItsOffloadModes) {
  Boot();
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  NAL_ADAPTER_STRUCTURE &adapter = *(NAL_ADAPTER_STRUCTURE *)h;
  // The loop overwrites MacType in the live adapter, so the type found at open is kept here and
  // put back after the last row.
  const NAL_MAC_TYPE opened = adapter.MacType;
  const struct {
    NAL_MAC_TYPE type;
    NAL_STATUS status;
    uint32_t modes;
  } rows[] = {
      {19, NAL_NOT_IMPLEMENTED, 0},  {20, NAL_SUCCESS, 0x2055},       {31, NAL_SUCCESS, 0x12055},
      {52, NAL_SUCCESS, 0x16055},    {61, NAL_SUCCESS, 0x2055},       {62, NAL_SUCCESS, 0x809E055},
      {64, NAL_SUCCESS, 0xD652055},  {65, NAL_SUCCESS, 0xD652055},    {68, NAL_SUCCESS, 0xD612055},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.type);
    adapter.MacType = row.type;
    // Cleared before each call so that a row cannot pass on modes left by the row before. Type 19
    // expects 0 along with its error, so a refused type must leave no modes behind.
    adapter.OffloadModesSupported = 0;
    // Neighbouring types can differ by one bit: 0x12055 is 0x2055 plus bit 16.
    EXPECT_EQ(_NalI8254xSetOffloadCapabilities(h), row.status);
    EXPECT_EQ(adapter.OffloadModesSupported, row.modes);
  }
  adapter.MacType = opened;
  EXPECT_EQ(_NalI8254xSetOffloadCapabilities(0), NAL_INVALID_ADAPTER_HANDLE);
}

}  // namespace
}  // namespace onegigtest
