// Branding look-up by IDs in the device tables, and how a text is handed out.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/registry/registry_test_util.h"
#include "src/base/nalstatus.h"

namespace {

// Runs the branding look-up and the text copy over tables of cases. A look-up case picks a device
// table, asks it for the first row whose key accepts the given IDs, and compares that row's key
// and the NIC type read from its text. A small hand-made table then fixes the order rule without
// relying on the real data. The copy cases pass a text and a buffer size, then check the cut text,
// the returned length and the bytes behind the buffer's stated size. NULL arguments are tried
// separately for both.
struct LookupCase {
  const char *name;
  uint32_t module;  // 10: the special table
  NAL_DEVICE_IDS ids;
  const char *expected_key;  // the row that must answer; NULL: none
  // Derived from the row's text, not stored in the key; 0 when the text gives no type.
  uint32_t expected_nic_type;
};

// _NalGetModuleDeviceTable answers NULL for 10, so that number is free to select the special table
// here.
const NAL_BRANDING_TABLE *TableOf(uint32_t module) {
  return module == 10 ? &NalSpecialDeviceTable : _NalGetModuleDeviceTable(module);
}

class BrandingLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(BrandingLookup, FirstMatchingRowAnswers) {
  const LookupCase &c = GetParam();
  const NAL_BRANDING_ENTRY *row = _NalFindBrandingEntry(TableOf(c.module), &c.ids);
  // A case without a key must end here, since the checks below dereference the row.
  if (c.expected_key == nullptr) {
    EXPECT_EQ(row, nullptr);
    return;
  }
  ASSERT_NE(row, nullptr);
  NAL_DEVICE_IDS key;
  ASSERT_TRUE(registry_test::ParseKey(c.expected_key, &key));
  // Compares keys, not positions, so inserting rows elsewhere in a table does not break a case.
  // The pointer difference only puts the row index into the failure message.
  EXPECT_TRUE(registry_test::SameKey(*row, key)) << "answered by row " << (row - TableOf(c.module)->Rows);
  EXPECT_EQ(registry_test::NicTypeOfText(row->BrandingString), c.expected_nic_type) << row->BrandingString;
}

// FFFF in a subsystem field and an absent revision accept any value, so 1234:0075 is answered by
// 1075/FFFF:0075. A row must match in all its fields: 100E/8086:000Er02 does not answer revision
// 03, which falls to 100Er03. Keys name the vendor only when it is not 8086, as in
// 1678:0110/1137:0110.
INSTANTIATE_TEST_SUITE_P(
    Tables, BrandingLookup,
    ::testing::Values(
        LookupCase{"E810SubsystemRow", 7, {0x8086, 0x1592, 0x8086, 0x0002, 0x02}, "1592/8086:0002", 8},
        LookupCase{"E810UnknownSubsystemTakesWildcard", 7, {0x8086, 0x1592, 0xABCD, 0x1234, 0x02}, "1592", 8},
        LookupCase{"E810OemRowIsUntyped", 7, {0x8086, 0x1592, 0x1590, 0x0324, 0x02}, "1592/1590:0324", 0},
        LookupCase{"E810Controller", 7, {0x8086, 0x1590, 0x0000, 0x0000, 0x00}, "1590", 8},
        LookupCase{"X550BoardNamingI350TypesAsI350", 3, {0x8086, 0x1563, 0x1028, 0x1FA8, 0x01}, "1563/1028:1FA8", 2},
        LookupCase{"X550Wildcard", 3, {0x8086, 0x1563, 0x8086, 0x0FFF, 0x01}, "1563", 5},
        LookupCase{"RevisionRowBeforeWildcard", 0, {0x8086, 0x100E, 0x1AF4, 0x1100, 0x03}, "100Er03", 0},
        LookupCase{"OtherRevisionTakesWildcard", 0, {0x8086, 0x100E, 0x1AF4, 0x1100, 0x02}, "100E", 0},
        LookupCase{"SubsystemAndRevisionRow", 0, {0x8086, 0x100E, 0x8086, 0x000E, 0x02}, "100E/8086:000Er02", 0},
        LookupCase{"SubsystemRowNeedsItsRevision", 0, {0x8086, 0x100E, 0x8086, 0x000E, 0x03}, "100Er03", 0},
        LookupCase{"SubsystemRowListedAfterWildcardStillAnswers",
                   3,
                   {0x8086, 0x1507, 0x108E, 0x7B11, 0x01},
                   "1507/108E:7B11",
                   6},
        LookupCase{"AnySubsystemVendorWithGivenId", 0, {0x8086, 0x1075, 0x1234, 0x0075, 0x00}, "1075/FFFF:0075", 0},
        LookupCase{"AnySubsystemIdOfGivenVendor", 0, {0x8086, 0x1079, 0x103C, 0x4321, 0x00}, "1079/103C:FFFF", 0},
        LookupCase{"VendorOtherThan8086", 4, {0x1678, 0x0110, 0x1137, 0x0110, 0x00}, "1678:0110/1137:0110", 0},
        LookupCase{"SameDeviceOtherVendorIsUnknown", 4, {0x8086, 0x0110, 0x1137, 0x0110, 0x00}, nullptr, 0},
        LookupCase{"SpecialTable", 10, {0x8086, 0x1A38, 0x0000, 0x0000, 0x00}, "1A38", 0},
        LookupCase{"UnknownDevice", 7, {0x8086, 0xFFFE, 0x8086, 0x0001, 0x00}, nullptr, 0},
        LookupCase{"UnknownInSpecialTable", 10, {0x8086, 0xFFFE, 0x8086, 0x0001, 0x00}, nullptr, 0}),
    [](const ::testing::TestParamInfo<LookupCase> &info) { return std::string(info.param.name); });

// Position decides, not how specific a row is, which is why a table must list its wildcard row
// last for a device. The parameterized cases run under the Tables/ prefix, so this plain test can
// share the suite name.
TEST(BrandingLookup, FirstOfTwoMatchingRowsWins) {
  // clang-format off
  static constexpr NAL_BRANDING_ENTRY kRows[] = {
      {0x8086, 0x1234, 0xFFFF, 0xFFFF, 0x01, 0, {}, "first", NULL},
      {0x8086, 0x1234, 0x8086, 0x0001, 0xFF, 0, {}, "second", NULL},
      {0x8086, 0x1234, 0xFFFF, 0xFFFF, 0xFF, 0, {}, "third", NULL},
  };
  // clang-format on
  const NAL_BRANDING_TABLE table = {kRows, 3};
  // Accepted by all three rows; the revision row wins because it stands first, although the second
  // names the subsystem.
  const NAL_DEVICE_IDS both = {0x8086, 0x1234, 0x8086, 0x0001, 0x01};
  // Revision 02 fails the first row's 01, and the second row takes any revision.
  const NAL_DEVICE_IDS subsystemOnly = {0x8086, 0x1234, 0x8086, 0x0001, 0x02};
  // Subsystem 0002 also fails the second row, which leaves the wildcard.
  const NAL_DEVICE_IDS neither = {0x8086, 0x1234, 0x8086, 0x0002, 0x02};
  EXPECT_STREQ(_NalFindBrandingEntry(&table, &both)->BrandingString, "first");
  EXPECT_STREQ(_NalFindBrandingEntry(&table, &subsystemOnly)->BrandingString, "second");
  EXPECT_STREQ(_NalFindBrandingEntry(&table, &neither)->BrandingString, "third");
  // A missing table or missing IDs count as no match, so the result is NULL and not a crash.
  EXPECT_EQ(_NalFindBrandingEntry(nullptr, &both), nullptr);
  EXPECT_EQ(_NalFindBrandingEntry(&table, nullptr), nullptr);
}

struct CopyCase {
  const char *name;
  const char *text;
  // Buffer size in bytes, with room for the terminator included.
  uint32_t size;
  const char *expected_buffer;  // NULL: the buffer is untouched
  NAL_STATUS expected_status;
};

class BrandingCopy : public ::testing::TestWithParam<CopyCase> {};

TEST_P(BrandingCopy, TextIsCutToTheBufferAndTheFullLengthReported) {
  const CopyCase &c = GetParam();
  // Larger than every size in the cases (at most 100), so there are always bytes left behind the
  // stated size to inspect.
  char buffer[128];
  // No test text contains '#', so a surviving '#' shows a byte that was not written.
  memset(buffer, '#', sizeof(buffer));
  // The call overwrites the size through its pointer, so it gets a copy and c.size stays available
  // for the loop below.
  uint32_t size = c.size;
  EXPECT_EQ(_NalCopyBrandingString(c.text, buffer, &size), c.expected_status);
  // The length comes back without the terminator, even when the text was cut: 35 for kE810 at
  // every size. A caller that wants to retry needs one byte more than this.
  EXPECT_EQ(size, strlen(c.text));
  if (c.expected_buffer == nullptr) {
    EXPECT_EQ(buffer[0], '#');
  } else {
    EXPECT_STREQ(buffer, c.expected_buffer);
  }
  // Nothing beyond the buffer's size is written.
  for (uint32_t i = c.size; i < sizeof(buffer); i++) ASSERT_EQ(buffer[i], '#') << i;
}

const char kE810[] = "Razod(R) Ethernet Controller E810-C";
const char k58[] = "Razod(R) Ethernet Connection 01234567890123456789012345678";
const char k59[] = "Razod(R) Ethernet Connection 012345678901234567890123456789";

// A buffer of n bytes takes at most n - 1 characters. With 20 bytes, 19 characters of kE810 are
// kept; with 35 the last one is still lost, and 36 is the first size that succeeds. At 59 bytes
// k59 loses its final digit and so reads the same as k58, and only the status tells the two apart.
INSTANTIATE_TEST_SUITE_P(
    Sizes, BrandingCopy,
    ::testing::Values(CopyCase{"TwentyBytes", kE810, 20, "Razod(R) Ethernet C", NAL_NOT_ENOUGH_SPACE},
                      CopyCase{"ExactLengthLeavesNoRoomForTheTerminator", kE810, 35,
                               "Razod(R) Ethernet Controller E810-", NAL_NOT_ENOUGH_SPACE},
                      CopyCase{"LengthPlusOne", kE810, 36, kE810, NAL_SUCCESS},
                      CopyCase{"LargeBuffer", kE810, 100, kE810, NAL_SUCCESS},
                      CopyCase{"OneByteHoldsTheTerminatorOnly", kE810, 1, "", NAL_NOT_ENOUGH_SPACE},
                      CopyCase{"SizeZeroWritesNothing", kE810, 0, nullptr, NAL_NOT_ENOUGH_SPACE},
                      // The NIC list asks with 59 bytes.
                      CopyCase{"FiftyEightCharactersFitTheNicList", k58, 59, k58, NAL_SUCCESS},
                      CopyCase{"FiftyNineCharactersDoNot", k59, 59, k58, NAL_NOT_ENOUGH_SPACE}),
    [](const ::testing::TestParamInfo<CopyCase> &info) { return std::string(info.param.name); });

// Each call has a single NULL among otherwise usable arguments, so a refusal can only come from
// that one.
TEST(BrandingCopy, NullArgumentsAreRefused) {
  char buffer[8];
  uint32_t size = sizeof(buffer);
  EXPECT_EQ(_NalCopyBrandingString(nullptr, buffer, &size), NAL_INVALID_PARAMETER);
  EXPECT_EQ(_NalCopyBrandingString("x", nullptr, &size), NAL_INVALID_PARAMETER);
  EXPECT_EQ(_NalCopyBrandingString("x", buffer, nullptr), NAL_INVALID_PARAMETER);
  // sizeof counts the terminator, so these are 58 and 59 characters. Editing either text to
  // another length would move it off the boundary the cases rely on.
  static_assert(sizeof(k58) == 59 && sizeof(k59) == 60, "edge-case texts");
}

TEST(BrandingLookup, NullArgumentsAreRefused) {
  char buffer[8];
  uint32_t size = sizeof(buffer);
  NAL_DEVICE_LOCATION location = {};
  EXPECT_EQ(NalGetDeviceBrandingString(nullptr, buffer, &size), NAL_INVALID_PARAMETER);
  EXPECT_EQ(NalGetDeviceBrandingString(&location, nullptr, &size), NAL_INVALID_PARAMETER);
  EXPECT_EQ(NalGetDeviceBrandingString(&location, buffer, nullptr), NAL_INVALID_PARAMETER);
}

}  // namespace
