// The firmware image's formatter against the host C library's snprintf: same
// text, same result, for the conversions, flags, widths, precisions and
// lengths the product uses, and for every buffer size around the result.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>

#include "uefi/crt/format.h"

namespace {

// Runs one format through both libraries and compares the returned length and the text up to the
// terminator. The arguments pass through a variable argument list, so their types must match the
// conversions exactly, which is why callers cast null pointers and sizes. Results should stay
// below 512 characters; truncation has its own test.
template <typename... Args>
testing::AssertionResult SameAsHost(const char *Format, Args... Arguments) {
  char Expected[512];
  char Actual[512];
  // A non-zero filler, so a terminator found in the buffer was written by the formatter and is not
  // left over.
  memset(Expected, 0x5A, sizeof(Expected));
  memset(Actual, 0x5A, sizeof(Actual));
  int ExpectedLength = snprintf(Expected, sizeof(Expected), Format, Arguments...);
  int ActualLength = CrtSnprintf(Actual, sizeof(Actual), Format, Arguments...);
  if (ExpectedLength != ActualLength || std::string(Expected) != std::string(Actual)) {
    return testing::AssertionFailure() << "format \"" << Format << "\": host gives \"" << Expected << "\" ("
                                       << ExpectedLength << "), ours \"" << Actual << "\" (" << ActualLength << ")";
  }
  return testing::AssertionSuccess();
}

TEST(CrtFormat, IntegerConversions) {
  EXPECT_TRUE(SameAsHost("%d|%i|%u", 0, -1, 0u));
  // INT_MIN has no positive counterpart in int, so its digits, 2147483648, cannot be had by simply
  // negating the value.
  EXPECT_TRUE(SameAsHost("%d %d", INT_MIN, INT_MAX));
  EXPECT_TRUE(SameAsHost("%u %x %X", UINT_MAX, 0xDEADBEEFu, 0xDEADBEEFu));
  // The # flag makes octal start with a zero: 8 gives 010. Zero stays a single 0, even with
  // precision 0, which otherwise prints nothing for zero.
  EXPECT_TRUE(SameAsHost("%o %#o %#o %#.0o", 8u, 8u, 0u, 0u));
  EXPECT_TRUE(SameAsHost("%x %X", 0u, 0xABCDEFu));
  EXPECT_TRUE(SameAsHost("%#x %#X %#x", 0x1Fu, 0x1Fu, 0u));
}

TEST(CrtFormat, FlagsWidthAndPrecision) {
  EXPECT_TRUE(SameAsHost("[%5d][%-5d][%05d][%+d][% d][%+5d][%-+5d]", 42, 42, 42, 42, 42, 42, 42));
  EXPECT_TRUE(SameAsHost("[%05d][%5d][%-5d][%+05d]", -42, -42, -42, 42));
  // A precision switches the 0 flag off: %08.3d of 7 is five spaces and 007. Zero with precision 0
  // has no digits, so %5.0d leaves five spaces.
  EXPECT_TRUE(SameAsHost("[%.3d][%8.3d][%-8.3d][%08.3d][%.0d][%5.0d]", 7, 7, 7, 7, 0, 0));
  EXPECT_TRUE(SameAsHost("[%08X][%08x][%04X][%02x][%4.4x][%-4.4X][%.1x]", 0xABu, 0xABu, 0xFu, 5u, 0x12u, 0x12u, 0u));
  // The 0x prefix counts towards the width: %#010x of 0xBEEF is 0x0000beef, ten characters in all.
  EXPECT_TRUE(SameAsHost("[%#010x][%#-10x][%#10.6x]", 0xBEEFu, 0xBEEFu, 0xBEEFu));
  // A negative width taken from an argument means left-justified, so -6 pads on the right to six.
  // A negative precision counts as none given.
  EXPECT_TRUE(SameAsHost("[%*d][%-*d][%*d][%.*d][%.*d]", 6, 1, 6, 1, -6, 1, 4, 1, -4, 1));
  EXPECT_TRUE(SameAsHost("[%0-5d][%-05d]", 3, 3));
  EXPECT_TRUE(SameAsHost("[% +d][%+ d]", 3, 3));
}

TEST(CrtFormat, LengthModifiers) {
  // The value is cut to the named type before printing: 300 as a char is 44, and 70000 as a short
  // is 4464.
  EXPECT_TRUE(SameAsHost("%hhd %hhu %hhx", 300, 300, 0x1FF));
  EXPECT_TRUE(SameAsHost("%hd %hu %hX", 70000, 70000, 0x12345));
  EXPECT_TRUE(SameAsHost("%ld %lu %lx", LONG_MIN, ULONG_MAX, 0x123456789ABCDEFul));
  EXPECT_TRUE(SameAsHost("%lld %llu %llx %llX", LLONG_MIN, ULLONG_MAX, 0xFEDCBA9876543210ull, 0xFull));
  EXPECT_TRUE(SameAsHost("%zu %zx %zd", SIZE_MAX, (size_t)0x1000, (ptrdiff_t)-5));
  EXPECT_TRUE(SameAsHost("%jd %ju %td", INTMAX_MIN, UINTMAX_MAX, (ptrdiff_t)-9));
}

TEST(CrtFormat, CharactersStringsAndPointers) {
  EXPECT_TRUE(SameAsHost("[%c][%3c][%-3c]", 'A', 'B', 'C'));
  EXPECT_TRUE(SameAsHost("[%s][%10s][%-10s][%.2s][%5.1s][%.0s]", "abc", "abc", "abc", "abc", "abc", "abc"));
  // The C standard does not define %s with a null pointer, so the host's own behaviour sets the
  // expectation, including how a precision affects it. The %p output below is likewise the host's
  // choice.
  EXPECT_TRUE(SameAsHost("[%s][%.3s][%.6s][%8s]", (const char *)nullptr, (const char *)nullptr, (const char *)nullptr,
                         (const char *)nullptr));
  EXPECT_TRUE(SameAsHost("[%.*s][%-*s]", 2, "abcdef", 8, "ab"));
  EXPECT_TRUE(SameAsHost("[%p][%20p][%-20p]", (void *)0x1234, (void *)0xFFFF00001234ull, (void *)0x10));
  EXPECT_TRUE(SameAsHost("[%p][%10p]", (void *)nullptr, (void *)nullptr));
  EXPECT_TRUE(SameAsHost("100%% [%%] %d%%", 5));
  EXPECT_TRUE(SameAsHost("%s", "percent % inside an argument stays"));
}

// Formats the product prints (the tool's table and messages, the debug log).
TEST(CrtFormat, ProductFormats) {
  EXPECT_TRUE(SameAsHost("Using: %s\n%s\n%s\n\n", "SDK", "Title", "Owner"));
  EXPECT_TRUE(SameAsHost("%2d %3d %02d %02d %5X-%-5X %s\n", 1, 0, 2, 0, 0x8086u, 0x100Eu, "Branding"));
  // An empty string still leaves the space before it, and 8086 in a five-wide field gets one
  // leading space.
  EXPECT_TRUE(SameAsHost("%2d %3d %02d %02d %5X-%-5X %s\n", 12, 255, 31, 7, 0x8086u, 0x1593u, ""));
  EXPECT_TRUE(SameAsHost("%08x:%05d: ", 0x40000u, 65535));
  EXPECT_TRUE(SameAsHost("%08x: ", 0xFFFFFFFFu));
  EXPECT_TRUE(SameAsHost("     SDK mask            : 0x%08X                  \n", 0x40000u));
  EXPECT_TRUE(SameAsHost("%s:%d: %s", "_NalFunction", 1234, "message"));
  EXPECT_TRUE(SameAsHost("NIC Slot Info     - Tag: %s  Type  : 0x%02x   Id  : 0x%02x\n", "VB", 0x1u, 0xABu));
  EXPECT_TRUE(SameAsHost("%x.%02X 0x%04X%04X", 4u, 0x1u, 0x8000u, 0xA1B2u));
  EXPECT_TRUE(SameAsHost("%04X%04X%04X", 0x001Bu, 0x21AAu, 0xBBCCu));
  EXPECT_TRUE(SameAsHost("Error: Bad command line parameter \"%s\"\n\n", "/Q"));
  EXPECT_TRUE(SameAsHost("Unknown status 0x%08X", 0xC86A2001u));
}

TEST(CrtFormat, UnknownAndIncompleteConversionsAreCopied) {
  EXPECT_TRUE(SameAsHost("[%y]", 0));
  EXPECT_TRUE(SameAsHost("[%5y]", 0));
}

TEST(CrtFormat, TruncationAtEverySize) {
  const char *Format = "%s-%08X-%d";
  char Expected[64];
  char Actual[64];
  // The full text, abcdef-00C0FFEE--17, has 19 characters. Size 0 must write nothing, 1 to 19
  // truncate, 20 is the first that holds the text with its terminator, and the returned length is
  // 19 throughout.
  for (size_t Size = 0; Size <= 24; ++Size) {
    memset(Expected, 0x5A, sizeof(Expected));
    memset(Actual, 0x5A, sizeof(Actual));
    int ExpectedLength = snprintf(Expected, Size, Format, "abcdef", 0xC0FFEEu, -17);
    int ActualLength = CrtSnprintf(Actual, Size, Format, "abcdef", 0xC0FFEEu, -17);
    EXPECT_EQ(ExpectedLength, ActualLength) << "size " << Size;
    // Every byte, including those past the terminator, as the host leaves them.
    EXPECT_EQ(0, memcmp(Expected, Actual, sizeof(Expected))) << "size " << Size;
  }
}

TEST(CrtFormat, NullBufferWithSizeZeroMeasures) {
  EXPECT_EQ(snprintf(nullptr, 0, "%d-%s", 12345, "xyz"), CrtSnprintf(nullptr, 0, "%d-%s", 12345, "xyz"));
}

TEST(CrtFormat, LongOutputIsCountedWhole) {
  std::string Long(1000, 'x');
  char Actual[16];
  // The result is the length the whole text needs, 1000 plus two brackets, while the 16-byte
  // buffer keeps the bracket, 14 letters and the terminator.
  EXPECT_EQ(1002, CrtSnprintf(Actual, sizeof(Actual), "[%s]", Long.c_str()));
  EXPECT_EQ(std::string("[xxxxxxxxxxxxxx"), std::string(Actual));
  // Padding counts as well: two 300-wide fields, each followed by a bar, make 602.
  EXPECT_EQ(snprintf(nullptr, 0, "%300d|%-300s|", 1, "a"), CrtSnprintf(nullptr, 0, "%300d|%-300s|", 1, "a"));
}

}  // namespace
