// The OS layer's bounded string, memory and bit helpers: pure functions, no
// platform needed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "src/efi2/nalos.h"

namespace {

// A destination pre-filled with '#' shows exactly which bytes a helper wrote.
std::string Filled(size_t size) { return std::string(size, '#'); }

// One row of the copy table. The expected text is a std::string because it can contain zero bytes,
// which a C string comparison would stop at; rows with such bytes pass their length explicitly.
struct CopyCase {
  const char *name;
  size_t destination_size;
  const char *source;
  size_t count;
  std::string expected;  // the whole destination afterwards
};

TEST(NalCopyStringSafe, CopiesBoundedByCountAndDestination) {
  // clang-format off
  const CopyCase cases[] = {
      // Size 8 and a 20-character source: 7 characters, the eighth byte untouched.
      {"cut at size-1, no terminator", 8, "ABCDEFGHIJKLMNOPQRST", 20, std::string("ABCDEFG#")},
      {"short source is zero padded up to count", 8, "AB", 5, std::string("AB\0\0\0###", 8)},
      {"count below size copies count", 8, "ABCDEF", 3, std::string("ABC#####")},
      {"count equal to size lowered to size-1", 4, "ABCDEF", 4, std::string("ABC#")},
      {"exact fit leaves the terminator to the caller", 4, "ABC", 10, std::string("ABC#")},
      {"count 0 writes nothing", 8, "ABC", 0, std::string("########")},
      {"size 0 writes nothing", 0, "ABC", 3, std::string("")},
  };
  // clang-format on
  for (const CopyCase &c : cases) {
    std::string destination = Filled(c.destination_size == 0 ? 0 : c.destination_size);
    // The buffer is larger than every destination_size in the table, so the bytes behind the
    // stated size act as a guard.
    char buffer[32];
    memset(buffer, '#', sizeof(buffer));
    // The copy covers the smaller of count and size - 1 positions and fills those past the
    // source's end with zeros. With size 8, count 5 and "AB" that is two letters and three zeros.
    // The byte after the copied range is not written, so a caller who needs a terminated string
    // must set it.
    NalCopyStringSafe(buffer, c.destination_size, c.source, c.count);
    EXPECT_EQ(std::string(buffer, c.destination_size), c.expected) << c.name;
    // Nothing beyond the destination size is touched.
    for (size_t i = c.destination_size; i < sizeof(buffer); ++i) EXPECT_EQ(buffer[i], '#') << c.name << " byte " << i;
  }
}

TEST(NalCopyStringSafe, NullPointersWriteNothing) {
  char buffer[4] = {'#', '#', '#', '#'};
  // Both calls pass a usable size and count, so the null pointer alone is what stops the write.
  NalCopyStringSafe(buffer, sizeof(buffer), nullptr, 3);
  NalCopyStringSafe(nullptr, sizeof(buffer), "AB", 3);
  EXPECT_EQ(std::string(buffer, 4), "####");
}

TEST(NalFormatStringSafe, WritesAtMostSizeMinusOneAndATerminator) {
  // "value=001234abcdefgh" is 20 characters.
  struct Case {
    // Size 21 is the exact fit: 6 characters of "value=", 6 digits, 8 letters and the terminator.
    // Size 1 leaves room for the terminator alone.
    size_t size;
    std::string expected;  // the first `size` bytes afterwards
  };
  // clang-format off
  const Case cases[] = {
      {8, std::string("value=0\0", 8)},
      {12, std::string("value=00123\0", 12)},
      {1, std::string("\0", 1)},
      {21, std::string("value=001234abcdefgh\0", 21)},
  };
  // clang-format on
  for (const Case &c : cases) {
    char buffer[24];
    memset(buffer, '#', sizeof(buffer));
    // The result is 20 for each size, cut or not: it is the length the full text needs, as with
    // snprintf. A result at or above the size therefore means that the text was cut.
    EXPECT_EQ(NalFormatStringSafe(buffer, c.size, "value=%06d%s", 1234, "abcdefgh"), 20);
    EXPECT_EQ(std::string(buffer, c.size), c.expected) << "size " << c.size;
    for (size_t i = c.size; i < sizeof(buffer); ++i) EXPECT_EQ(buffer[i], '#') << "size " << c.size;
  }
}

// NalFormatStringV takes a va_list, which a test cannot write inline, so this wrapper collects the
// arguments and ends the list before returning.
int FormatV(char *buffer, size_t size, const char *format, ...) {
  va_list arguments;
  va_start(arguments, format);
  int result = NalFormatStringV(buffer, size, format, arguments);
  va_end(arguments);
  return result;
}

TEST(NalFormatStringSafe, RefusesNullBufferNullFormatAndSizeZero) {
  char buffer[4] = {'#', '#', '#', '#'};
  EXPECT_EQ(NalFormatStringSafe(nullptr, 4, "x"), -1);
  EXPECT_EQ(NalFormatStringSafe(buffer, 4, nullptr), -1);
  EXPECT_EQ(NalFormatStringSafe(buffer, 0, "x"), -1);
  EXPECT_EQ(std::string(buffer, 4), "####");
  // The unsized form is bounded as well.
  EXPECT_EQ(FormatV(buffer, 3, "%s", "abcdef"), 6);
  // With size 3 the text is cut to two characters and a terminator, and the fourth byte keeps its
  // filler.
  EXPECT_EQ(std::string(buffer, 4), std::string("ab\0#", 4));
}

TEST(NalConcatenateStringSafe, AppendsWithinTheDestination) {
  // The size is that of the whole destination, including the text already there and the
  // terminator. "ab" in size 5 leaves 5 - 2 - 1 = 2 characters, so "cdefgh" adds "cd". Count
  // limits the appended part alone.
  struct Case {
    const char *name;
    const char *start;
    size_t size;
    const char *source;
    size_t count;
    const char *expected;
  };
  // clang-format off
  const Case cases[] = {
      {"fits", "ab", 8, "cde", 10, "abcde"},
      {"cut by count", "ab", 8, "cdef", 2, "abcd"},
      {"cut by size", "ab", 5, "cdefgh", 10, "abcd"},
      {"full destination", "abcd", 5, "x", 1, "abcd"},
      {"count 0", "ab", 8, "cd", 0, "ab"},
  };
  // clang-format on
  for (const Case &c : cases) {
    char buffer[16];
    memset(buffer, '#', sizeof(buffer));
    // The start text is copied with its terminator, because the append looks for the end of the
    // existing string inside the given size.
    strcpy(buffer, c.start);
    NalConcatenateStringSafe(buffer, c.size, c.source, c.count);
    EXPECT_STREQ(buffer, c.expected) << c.name;
    for (size_t i = c.size; i < sizeof(buffer); ++i) EXPECT_EQ(buffer[i], '#') << c.name;
  }
}

TEST(NalConcatenateStringSafe, UnterminatedDestinationIsLeftAlone) {
  char buffer[4] = {'a', 'b', 'c', 'd'};
  // There is no zero in the four bytes, so there is no end to append at. Searching on would read
  // past the buffer.
  NalConcatenateStringSafe(buffer, sizeof(buffer), "x", 1);
  EXPECT_EQ(std::string(buffer, 4), "abcd");
}

TEST(NalReverseBits, ReversesTheLowBits) {
  // The lowest `bits` bits are mirrored and those above them are dropped: 0b1011 over 4 gives
  // 0b1101, while 0xF0 over 4 gives 0. Widths 0 and 64 are the edges; in C++ a 64-bit value must
  // not be shifted by 64.
  struct Case {
    uint64_t value;
    uint32_t bits;
    uint64_t expected;
  };
  // clang-format off
  const Case cases[] = {
      {0b0001, 4, 0b1000}, {0b0110, 4, 0b0110}, {0b1011, 4, 0b1101}, {0xF0, 4, 0x0},
      {0x1, 1, 0x1},       {0x1, 32, 0x80000000u}, {0x12345678u, 0, 0}, {0x1, 64, 0x8000000000000000ull},
      {0b100, 3, 0b001},   {0xFFFFFFFFFFFFFFFFull, 64, 0xFFFFFFFFFFFFFFFFull},
  };
  // clang-format on
  for (const Case &c : cases) {
    EXPECT_EQ(NalReverseBits(c.value, c.bits), c.expected) << std::hex << c.value << " over " << std::dec << c.bits;
  }
}

TEST(NalCopyMemorySafe, CopiesTheSmallerOfCountAndSize) {
  char destination[6];
  memset(destination, '#', sizeof(destination));
  // The limit is the full size, not size - 1 as in the string copy, because no terminator is
  // involved. The second call shows that a short count is not padded either.
  EXPECT_EQ(NalCopyMemorySafe(destination, 4, "abcdef", 6), destination);
  EXPECT_EQ(std::string(destination, 6), "abcd##");
  memset(destination, '#', sizeof(destination));
  NalCopyMemorySafe(destination, 6, "ab", 2);
  EXPECT_EQ(std::string(destination, 6), "ab####");
}

TEST(NalGetEnvironmentVariable, AnswersTheValueAndCopiesWhenItFits) {
  // This changes the environment of the whole test process, so the variable is removed again at
  // the end, which also sets up the check for a missing one.
  setenv("TESSALINE_OS_TEST_VARIABLE", "hello", 1);
  char buffer[8];
  memset(buffer, '#', sizeof(buffer));
  const char *value = NalGetEnvironmentVariable("TESSALINE_OS_TEST_VARIABLE", buffer, sizeof(buffer));
  ASSERT_NE(value, nullptr);
  EXPECT_STREQ(value, "hello");
  EXPECT_STREQ(buffer, "hello");

  // Too long for the buffer: answered, not copied.
  char small[5];
  memset(small, '#', sizeof(small));
  EXPECT_STREQ(NalGetEnvironmentVariable("TESSALINE_OS_TEST_VARIABLE", small, sizeof(small)), "hello");
  EXPECT_EQ(std::string(small, 5), "#####");

  unsetenv("TESSALINE_OS_TEST_VARIABLE");
  EXPECT_EQ(NalGetEnvironmentVariable("TESSALINE_OS_TEST_VARIABLE", buffer, sizeof(buffer)), nullptr);
}

TEST(NalGetOsTypeName, NamesEveryKnownTypeWithFifteenCharacters) {
  struct Case {
    uint32_t type;
    const char *name;
  };
  // clang-format off
  const Case cases[] = {
      {1, "DOS            "},  {2, "EFI32          "},  {9, "WIN2K          "},  {15, "FREEBSD64e     "},
      {19, "NWS            "}, {20, "EFI64E         "}, {23, "COUNT          "}, {26, "SOLARIS_SPARC32"},
      {27, "SOLARIS_SPARC64"}, {0, "Unknown"},          {28, "Unknown"},          {0xFFFFFFFFu, "Unknown"},
  };
  // clang-format on
  for (const Case &c : cases) EXPECT_STREQ(NalGetOsTypeName(c.type), c.name) << c.type;
  // The loop covers the types the table leaves out. Known names are padded to 15 characters, while
  // "Unknown" is not, so 0 and 28 stay outside the range.
  for (uint32_t type = 1; type <= 27; ++type) EXPECT_EQ(strlen(NalGetOsTypeName(type)), 15u) << type;
}

TEST(OsLayerFixedAnswers, AreThoseOfThisPlatform) {
  uint32_t type = 0;
  EXPECT_TRUE(NalGetOsType(&type));
  // 20 is the number that NalGetOsTypeName turns into "EFI64E".
  EXPECT_EQ(type, 20u);
  EXPECT_TRUE(_NalIsQvDriverConnected());
  EXPECT_FALSE(_NalIsDriverlessMode());
  EXPECT_EQ(NalGetMaximumBufferSize(), 0x10000u);
  // Seeded with true so that the false expected below must have been stored, even though the call
  // answers that it is not supported.
  bool exclusive = true;
  EXPECT_EQ(_NalIsPciMemoryExclusiveOs(nullptr, &exclusive), NAL_NOT_SUPPORTED_IN_CURRENT_MODE);
  EXPECT_FALSE(exclusive);
}

struct CallbackRecord {
  // The callback is a plain function and cannot capture a local, so it records into the global
  // g_callback. The call counter tells "not called" apart from "called with null pointers".
  void *first = nullptr, *second = nullptr, *third = nullptr;
  int calls = 0;
};
CallbackRecord g_callback;

void RecordCallback(void *a, void *b, void *c) {
  g_callback.first = a;
  g_callback.second = b;
  g_callback.third = c;
  ++g_callback.calls;
}

TEST(NalRunCallback, PassesFirstFirstSecond) {
  int x = 0, y = 0;
  // The record is global, so it is cleared before the first call to keep the count independent of
  // earlier use.
  g_callback = {};
  EXPECT_EQ(NalRunCallback(RecordCallback, &x, &y), 0u);
  EXPECT_EQ(g_callback.calls, 1);
  EXPECT_EQ(g_callback.first, &x);
  EXPECT_EQ(g_callback.second, &x);
  EXPECT_EQ(g_callback.third, &y);
  // A missing callback counts as success and runs nothing, so the counter stays at 1.
  EXPECT_EQ(NalRunCallback(nullptr, &x, &y), 0u);
  EXPECT_EQ(g_callback.calls, 1);
}

}  // namespace
