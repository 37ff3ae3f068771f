// The firmware image's strto* scan against the host C library: the same
// value, the same end position and the same error, for a table of texts and
// bases (decimal options, hexadecimal MAC groups, prefixes, signs, blanks,
// overflow, texts without digits).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "uefi/crt/number.h"

namespace {

struct NumberCase {
  const char *Text;
  int Base;
};

// clang-format off
constexpr NumberCase kCases[] = {
    {"0", 10},        {"42", 10},          {"  -17", 10},       {"\t\n+8", 10},      {"3 4", 10},
    {"", 10},         {"   ", 10},         {"-", 10},           {"+", 10},           {"abc", 10},
    {"12abc", 10},    {"007", 10},         {"-0", 10},          {"- 5", 10},         {"9223372036854775807", 10},
    {"9223372036854775808", 10},           {"-9223372036854775808", 10},            {"-9223372036854775809", 10},
    {"18446744073709551615", 10},          {"18446744073709551616", 10},            {"99999999999999999999999", 10},
    {"-18446744073709551615", 10},         {"001B", 16},        {"21aa", 16},        {"BBCC", 16},
    {" AB", 16},      {"    ", 16},        {"0x1F", 16},        {"0X1f", 16},        {"0x", 16},
    {"0xg", 16},      {"0x", 0},           {"0x10", 0},         {"010", 0},          {"08", 0},
    {"0", 0},         {"-0x8000000000000000", 0},               {"ffffffffffffffff", 16},
    {"10000000000000000", 16},             {"zz", 36},          {"Zz", 36},          {"101", 2},
    {"102", 2},       {"777", 8},          {"789", 8},          {"12", 1},           {"12", 37},
    {"12", -1},       {"0123456789012", 16},
};
// clang-format on

// Each host function and its counterpart in the image's library.
template <typename Host, typename Ours>
void CompareAll(const char *Name, Host HostParse, Ours OurParse) {
  for (const NumberCase &Case : kCases) {
    char *HostEnd = nullptr;
    char *OurEnd = nullptr;
    errno = 0;
    auto Expected = HostParse(Case.Text, &HostEnd, Case.Base);
    int HostErrno = errno;
    CRT_NUMBER_RESULT Result = CrtNumberOk;
    auto Actual = OurParse(Case.Text, &OurEnd, Case.Base, &Result);
    int OurErrno = Result == CrtNumberOutOfRange ? ERANGE : Result == CrtNumberBadBase ? EINVAL : 0;
    std::string Where = std::string(Name) + "(\"" + Case.Text + "\", " + std::to_string(Case.Base) + ")";
    EXPECT_EQ(Expected, Actual) << Where;
    // With a base outside 2-36 the host leaves the end pointer as it was; ours
    // points at the text, as for any text without a number.
    if (HostErrno != EINVAL)
      EXPECT_EQ(HostEnd - Case.Text, OurEnd - Case.Text) << Where << ": end position";
    else
      EXPECT_EQ(Case.Text, OurEnd) << Where << ": end position";
    EXPECT_EQ(HostErrno, OurErrno) << Where << ": error";
  }
}

TEST(CrtNumber, SignedAsStrtoll) {
  CompareAll("strtoll", strtoll, [](const char *Text, char **End, int Base, CRT_NUMBER_RESULT *Result) {
    return (long long)CrtParseSigned(Text, End, Base, INT64_MIN, INT64_MAX, Result);
  });
}

TEST(CrtNumber, UnsignedAsStrtoull) {
  CompareAll("strtoull", strtoull, [](const char *Text, char **End, int Base, CRT_NUMBER_RESULT *Result) {
    return (unsigned long long)CrtParseUnsigned(Text, End, Base, UINT64_MAX, Result);
  });
}

// A narrower range saturates at its own bounds.
TEST(CrtNumber, NarrowRangeSaturates) {
  CRT_NUMBER_RESULT Result;
  EXPECT_EQ(INT32_MAX, CrtParseSigned("2147483648", nullptr, 10, INT32_MIN, INT32_MAX, &Result));
  EXPECT_EQ(CrtNumberOutOfRange, Result);
  EXPECT_EQ(INT32_MIN, CrtParseSigned("-2147483648", nullptr, 10, INT32_MIN, INT32_MAX, &Result));
  EXPECT_EQ(CrtNumberOk, Result);
  EXPECT_EQ(UINT32_MAX, CrtParseUnsigned("-1", nullptr, 10, UINT32_MAX, &Result));
  EXPECT_EQ(CrtNumberOk, Result);
  EXPECT_EQ(UINT32_MAX, CrtParseUnsigned("4294967296", nullptr, 10, UINT32_MAX, &Result));
  EXPECT_EQ(CrtNumberOutOfRange, Result);
}

}  // namespace
