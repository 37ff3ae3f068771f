// Number conversions (over number.cpp) and the small arithmetic and sorting
// helpers of <stdlib.h>.
#include <errno.h>
#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "uefi/crt/number.h"

namespace {

// Writes errno only on failure, so a caller who must tell a real limit value from an overflow
// clears errno first. The limits come from the caller, which lets one parser serve both long and
// long long.
long long Signed(const char *Text, char **End, int Base, long long Minimum, long long Maximum) {
  CRT_NUMBER_RESULT Result;
  long long Value = CrtParseSigned(Text, End, Base, Minimum, Maximum, &Result);
  if (Result == CrtNumberOutOfRange) errno = ERANGE;
  if (Result == CrtNumberBadBase) errno = EINVAL;
  return Value;
}

unsigned long long Unsigned(const char *Text, char **End, int Base, unsigned long long Maximum) {
  CRT_NUMBER_RESULT Result;
  unsigned long long Value = CrtParseUnsigned(Text, End, Base, Maximum, &Result);
  if (Result == CrtNumberOutOfRange) errno = ERANGE;
  if (Result == CrtNumberBadBase) errno = EINVAL;
  return Value;
}

}  // namespace

extern "C" long strtol(const char *Text, char **End, int Base) {
  // Range is judged against long before the cast. Where long has 32 bits, 3000000000 is out of
  // range here but fits strtoll.
  return (long)Signed(Text, End, Base, LONG_MIN, LONG_MAX);
}

extern "C" long long strtoll(const char *Text, char **End, int Base) {
  return Signed(Text, End, Base, LLONG_MIN, LLONG_MAX);
}

extern "C" unsigned long strtoul(const char *Text, char **End, int Base) {
  return (unsigned long)Unsigned(Text, End, Base, ULONG_MAX);
}

extern "C" unsigned long long strtoull(const char *Text, char **End, int Base) {
  return Unsigned(Text, End, Base, ULLONG_MAX);
}

// With no end pointer the caller can't learn where parsing stopped, though a range error still
// reaches errno through strtol.
extern "C" int atoi(const char *Text) { return (int)strtol(Text, nullptr, 10); }
extern "C" long atol(const char *Text) { return strtol(Text, nullptr, 10); }
extern "C" long long atoll(const char *Text) { return strtoll(Text, nullptr, 10); }

// The lowest value of each type has no positive counterpart, so callers must not pass it.
extern "C" int abs(int Value) { return Value < 0 ? -Value : Value; }
extern "C" long labs(long Value) { return Value < 0 ? -Value : Value; }
extern "C" long long llabs(long long Value) { return Value < 0 ? -Value : Value; }

// Division rounds toward zero and the remainder takes the numerator's sign: -7 by 2 gives -3 and
// -1. The denominator must not be zero.
extern "C" div_t div(int Numerator, int Denominator) {
  div_t Result;
  Result.quot = Numerator / Denominator;
  Result.rem = Numerator % Denominator;
  return Result;
}

namespace {

// Goes byte by byte because the item type is unknown, so any size and alignment works.
void SwapBytes(unsigned char *A, unsigned char *B, size_t Size) {
  for (size_t i = 0; i < Size; ++i) {
    unsigned char Byte = A[i];
    A[i] = B[i];
    B[i] = Byte;
  }
}

}  // namespace

// Insertion sort: the tables sorted here are short, and it needs no memory.
extern "C" void qsort(void *Base, size_t Count, size_t Size, int (*Compare)(const void *, const void *)) {
  unsigned char *Items = (unsigned char *)Base;
  for (size_t i = 1; i < Count; ++i) {
    // Items before i are already sorted, and the new one moves down until its neighbour is not
    // greater: 3 1 2 becomes 1 3 2, then 1 2 3. Stopping on equal keeps equal items in their
    // order.
    for (size_t j = i; j > 0 && Compare(Items + (j - 1) * Size, Items + j * Size) > 0; --j)
      SwapBytes(Items + (j - 1) * Size, Items + j * Size, Size);
  }
}

// The items must already be sorted in the order Compare gives, with the key as its first argument.
// Among duplicates, whichever is met first is returned.
extern "C" void *bsearch(const void *Key, const void *Base, size_t Count, size_t Size,
                         int (*Compare)(const void *, const void *)) {
  const unsigned char *Items = (const unsigned char *)Base;
  size_t Low = 0;
  size_t High = Count;
  while (Low < High) {
    // The range runs from Low up to but not including High; halving the difference avoids overflow
    // in Low + High.
    size_t Middle = Low + (High - Low) / 2;
    int Order = Compare(Key, Items + Middle * Size);
    if (Order == 0) return (void *)(Items + Middle * Size);
    // Middle is left out either way, so the range shrinks on every pass. Seeking 25 in 10 20 30 40
    // sets High to 2, then Low to 2, and ends.
    if (Order < 0)
      High = Middle;
    else
      Low = Middle + 1;
  }
  return nullptr;
}
