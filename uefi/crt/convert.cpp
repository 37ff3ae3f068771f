// Number conversions and the small arithmetic and sorting helpers of
// <stdlib.h>.
#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

namespace {

int DigitValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

// The common scan of the strto* family: blanks, sign, base prefix, digits.
// Returns the magnitude (saturated at UINT64_MAX with Overflow set).
uint64_t Scan(const char *Text, char **End, int Base, bool &Negative, bool &Overflow) {
  const char *Cursor = Text;
  Negative = false;
  Overflow = false;
  if (End != nullptr) *End = (char *)Text;
  if (Base < 0 || Base == 1 || Base > 36) {
    errno = EINVAL;
    return 0;
  }
  while (isspace((unsigned char)*Cursor)) ++Cursor;
  if (*Cursor == '+' || *Cursor == '-') Negative = *Cursor++ == '-';
  // "0x" counts as a prefix only when a hexadecimal digit follows it.
  if ((Base == 0 || Base == 16) && Cursor[0] == '0' && (Cursor[1] == 'x' || Cursor[1] == 'X') &&
      DigitValue((unsigned char)Cursor[2]) < 16) {
    Cursor += 2;
    Base = 16;
  } else if (Base == 0) {
    Base = Cursor[0] == '0' ? 8 : 10;
  }
  uint64_t Value = 0;
  bool Any = false;
  for (;; ++Cursor) {
    int Digit = DigitValue((unsigned char)*Cursor);
    if (Digit >= Base) break;
    Any = true;
    if (Value > (UINT64_MAX - (uint64_t)Digit) / (uint64_t)Base) {
      Overflow = true;
      Value = UINT64_MAX;
    } else if (!Overflow) {
      Value = Value * (uint64_t)Base + (uint64_t)Digit;
    }
  }
  if (Any && End != nullptr) *End = (char *)Cursor;
  return Any ? Value : 0;
}

int64_t ToSigned(const char *Text, char **End, int Base, int64_t Minimum, int64_t Maximum) {
  bool Negative;
  bool Overflow;
  uint64_t Magnitude = Scan(Text, End, Base, Negative, Overflow);
  if (Negative) {
    if (Overflow || Magnitude > (uint64_t)Maximum + 1) {
      errno = ERANGE;
      return Minimum;
    }
    return (int64_t)(0 - Magnitude);
  }
  if (Overflow || Magnitude > (uint64_t)Maximum) {
    errno = ERANGE;
    return Maximum;
  }
  return (int64_t)Magnitude;
}

uint64_t ToUnsigned(const char *Text, char **End, int Base, uint64_t Maximum) {
  bool Negative;
  bool Overflow;
  uint64_t Magnitude = Scan(Text, End, Base, Negative, Overflow);
  if (Overflow || Magnitude > Maximum) {
    errno = ERANGE;
    return Maximum;
  }
  // As the C standard has it: a minus sign negates in the unsigned type.
  return Negative ? (0 - Magnitude) & Maximum : Magnitude;
}

}  // namespace

extern "C" long strtol(const char *Text, char **End, int Base) {
  return (long)ToSigned(Text, End, Base, LONG_MIN, LONG_MAX);
}

extern "C" long long strtoll(const char *Text, char **End, int Base) {
  return (long long)ToSigned(Text, End, Base, LLONG_MIN, LLONG_MAX);
}

extern "C" unsigned long strtoul(const char *Text, char **End, int Base) {
  return (unsigned long)ToUnsigned(Text, End, Base, ULONG_MAX);
}

extern "C" unsigned long long strtoull(const char *Text, char **End, int Base) {
  return (unsigned long long)ToUnsigned(Text, End, Base, ULLONG_MAX);
}

extern "C" int atoi(const char *Text) { return (int)strtol(Text, nullptr, 10); }
extern "C" long atol(const char *Text) { return strtol(Text, nullptr, 10); }
extern "C" long long atoll(const char *Text) { return strtoll(Text, nullptr, 10); }

extern "C" int abs(int Value) { return Value < 0 ? -Value : Value; }
extern "C" long labs(long Value) { return Value < 0 ? -Value : Value; }
extern "C" long long llabs(long long Value) { return Value < 0 ? -Value : Value; }

extern "C" div_t div(int Numerator, int Denominator) {
  div_t Result;
  Result.quot = Numerator / Denominator;
  Result.rem = Numerator % Denominator;
  return Result;
}

namespace {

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
    for (size_t j = i; j > 0 && Compare(Items + (j - 1) * Size, Items + j * Size) > 0; --j)
      SwapBytes(Items + (j - 1) * Size, Items + j * Size, Size);
  }
}

extern "C" void *bsearch(const void *Key, const void *Base, size_t Count, size_t Size,
                         int (*Compare)(const void *, const void *)) {
  const unsigned char *Items = (const unsigned char *)Base;
  size_t Low = 0;
  size_t High = Count;
  while (Low < High) {
    size_t Middle = Low + (High - Low) / 2;
    int Order = Compare(Key, Items + Middle * Size);
    if (Order == 0) return (void *)(Items + Middle * Size);
    if (Order < 0)
      High = Middle;
    else
      Low = Middle + 1;
  }
  return nullptr;
}
