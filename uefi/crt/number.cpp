// Integer scanning of the strto* family, written to give what the host C
// library gives (tests/crt compares the two).
#include "uefi/crt/number.h"

namespace {

// Turns text into a 64-bit magnitude in one shared scan, then fits that to a signed or an unsigned
// range. Both public parsers call Scan first, which sets End, the sign, the overflow flag and a
// first result. They then apply the caller's limits and may replace that result with
// CrtNumberOutOfRange. Text must end in a NUL, as the scan is given no length.
bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  // Larger than the highest base, 36, so the digit loop in Scan also stops at the NUL.
  return 99;
}

// Returns the magnitude, saturated at UINT64_MAX with *Overflow set.
uint64_t Scan(const char *Text, char **End, int Base, bool *Negative, bool *Overflow, CRT_NUMBER_RESULT *Result) {
  const char *Cursor = Text;
  *Negative = false;
  *Overflow = false;
  *Result = CrtNumberOk;
  if (End != nullptr) *End = (char *)Text;
  if (Base < 0 || Base == 1 || Base > 36) {
    *Result = CrtNumberBadBase;
    return 0;
  }
  while (IsBlank(*Cursor)) ++Cursor;
  if (*Cursor == '+' || *Cursor == '-') *Negative = *Cursor++ == '-';
  // "0x" counts as a prefix only when a hexadecimal digit follows it.
  if ((Base == 0 || Base == 16) && Cursor[0] == '0' && (Cursor[1] == 'x' || Cursor[1] == 'X') &&
      DigitValue(Cursor[2]) < 16) {
    Cursor += 2;
    Base = 16;
  } else if (Base == 0) {
    // The leading zero is left unread, so a lone "0" still counts as a digit.
    Base = Cursor[0] == '0' ? 8 : 10;
  }
  uint64_t Value = 0;
  bool Any = false;
  for (;; ++Cursor) {
    int Digit = DigitValue(*Cursor);
    if (Digit >= Base) break;
    Any = true;
    // Digits past an overflow are still consumed, so that End lands after the whole number.
    if (*Overflow) continue;
    // Tested before multiplying, which could wrap. In base 10, 1844674407370955161 may take a
    // final 5 but not a 6.
    if (Value > (UINT64_MAX - (uint64_t)Digit) / (uint64_t)Base) {
      *Overflow = true;
      Value = UINT64_MAX;
    } else {
      Value = Value * (uint64_t)Base + (uint64_t)Digit;
    }
  }
  if (!Any) return 0;
  if (End != nullptr) *End = (char *)Cursor;
  return Value;
}

}  // namespace

int64_t CrtParseSigned(const char *Text, char **End, int Base, int64_t Minimum, int64_t Maximum,
                       CRT_NUMBER_RESULT *Result) {
  bool Negative;
  bool Overflow;
  uint64_t Magnitude = Scan(Text, End, Base, &Negative, &Overflow, Result);
  if (Negative) {
    // The negative side reaches one further: with Maximum 127, "-128" passes and "-129" gives
    // Minimum.
    if (Overflow || Magnitude > (uint64_t)Maximum + 1) {
      *Result = CrtNumberOutOfRange;
      return Minimum;
    }
    return (int64_t)(0 - Magnitude);
  }
  if (Overflow || Magnitude > (uint64_t)Maximum) {
    *Result = CrtNumberOutOfRange;
    return Maximum;
  }
  return (int64_t)Magnitude;
}

uint64_t CrtParseUnsigned(const char *Text, char **End, int Base, uint64_t Maximum, CRT_NUMBER_RESULT *Result) {
  bool Negative;
  bool Overflow;
  uint64_t Magnitude = Scan(Text, End, Base, &Negative, &Overflow, Result);
  if (Overflow || Magnitude > Maximum) {
    *Result = CrtNumberOutOfRange;
    return Maximum;
  }
  // The mask needs a Maximum of all one bits: with 0xFFFFFFFF, "-1" gives 0xFFFFFFFF.
  return Negative ? (0 - Magnitude) & Maximum : Magnitude;
}
