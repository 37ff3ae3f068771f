// printf formatting, written to behave as the host C library does for every
// conversion the product uses (tests/crt compares the two).
#include "uefi/crt/format.h"

#include <stdint.h>

namespace {

// Turns a printf format and its arguments into text pushed piece by piece to a sink, without
// allocating memory. CrtFormatV sends literal runs straight out; at a percent sign ParseSpec fills
// a CRT_SPEC, and the conversion then fetches its argument and hands it to PutInteger or PutField.
// Arguments must be taken in format order, a starred width or precision before the value, so the
// helpers that read them share one va_list by reference. Output passes through CRT_OUTPUT, which
// counts it; CrtVsnprintf supplies a sink that stores what fits.
enum CRT_LENGTH {
  LengthNone,
  LengthChar,
  LengthShort,
  LengthLong,
  LengthLongLong,
  LengthSize,
  LengthMax,
  LengthPointerDiff,
  LengthLongDouble
};

struct CRT_SPEC {
  bool LeftAlign;
  bool Plus;
  bool Blank;
  bool Alternate;
  bool ZeroPad;
  int Width;
  int Precision;  // -1: not given
  CRT_LENGTH Length;
  char Conversion;
};

// Count grows by the full length offered, whatever the sink does with it, which is how a truncated
// snprintf still learns the whole length.
struct CRT_OUTPUT {
  CRT_FORMAT_SINK *Sink;
  size_t Count;

  void Put(const char *Text, size_t Length) {
    if (Length == 0) return;
    Sink->Write(Sink, Text, Length);
    Count += Length;
  }
  // Sends padding in blocks to keep the number of sink calls low. Any character but '0' comes out
  // as spaces, and both blocks must be equally long because the part size is taken from Spaces
  // alone.
  void Repeat(char Character, size_t Times) {
    static constexpr char Spaces[] = "                                ";
    static constexpr char Zeros[] = "00000000000000000000000000000000";
    const char *Block = Character == '0' ? Zeros : Spaces;
    while (Times > 0) {
      size_t Part = Times < sizeof(Spaces) - 1 ? Times : sizeof(Spaces) - 1;
      Put(Block, Part);
      Times -= Part;
    }
  }
};

// Pads a finished piece of text to the field width.
void PutField(CRT_OUTPUT &Out, const CRT_SPEC &Spec, const char *Text, size_t Length) {
  size_t Width = Spec.Width > 0 ? (size_t)Spec.Width : 0;
  // The comparison comes first because the unsigned difference would wrap for text longer than the
  // field; such text is written whole.
  size_t Padding = Width > Length ? Width - Length : 0;
  if (!Spec.LeftAlign) Out.Repeat(' ', Padding);
  Out.Put(Text, Length);
  if (Spec.LeftAlign) Out.Repeat(' ', Padding);
}

// Lays a number out as spaces, prefix, zeros, digits, spaces. The caller passes the sign apart
// from the magnitude; Signed decides whether a sign position exists at all.
void PutInteger(CRT_OUTPUT &Out, const CRT_SPEC &Spec, uint64_t Magnitude, bool Negative, bool Signed) {
  // The longest case is a 64-bit value in octal, 22 digits. Zeros asked for by precision or width
  // never enter this buffer, so their number is not bounded by it.
  char Digits[24];
  size_t DigitCount = 0;
  unsigned Base = 10;
  const char *DigitSet = "0123456789abcdef";
  if (Spec.Conversion == 'x' || Spec.Conversion == 'p') Base = 16;
  if (Spec.Conversion == 'X') {
    Base = 16;
    DigitSet = "0123456789ABCDEF";
  }
  if (Spec.Conversion == 'o') Base = 8;

  // Digits are produced backwards into the end of the buffer.
  char *End = Digits + sizeof(Digits);
  char *Start = End;
  for (uint64_t Value = Magnitude; Value != 0; Value /= Base) *--Start = DigitSet[Value % Base];
  DigitCount = (size_t)(End - Start);
  // The loop yields no digit for zero. One is added here unless the precision is exactly 0, so
  // "%.0d" of 0 prints nothing.
  if (Magnitude == 0 && Spec.Precision != 0) {
    *--Start = '0';
    DigitCount = 1;
  }

  // Room for the longest prefix, a sign followed by 0x.
  char Prefix[3];
  size_t PrefixLength = 0;
  if (Signed) {
    if (Negative)
      Prefix[PrefixLength++] = '-';
    else if (Spec.Plus)
      Prefix[PrefixLength++] = '+';
    else if (Spec.Blank)
      Prefix[PrefixLength++] = ' ';
  }
  if ((Spec.Alternate && Base == 16 && Magnitude != 0) || Spec.Conversion == 'p') {
    Prefix[PrefixLength++] = '0';
    Prefix[PrefixLength++] = Spec.Conversion == 'X' ? 'X' : 'x';
  }

  size_t Precision = Spec.Precision > 0 ? (size_t)Spec.Precision : 0;
  // The alternate octal form guarantees a leading zero digit.
  if (Spec.Alternate && Base == 8 && (DigitCount == 0 || *Start != '0') && Precision <= DigitCount)
    Precision = DigitCount + 1;
  // With "%#o" and 8 the digits are "10"; the alternate form raises the precision to 3, so one
  // zero is added and "010" comes out.
  size_t Zeros = Precision > DigitCount ? Precision - DigitCount : 0;

  size_t Length = PrefixLength + Zeros + DigitCount;
  size_t Width = Spec.Width > 0 ? (size_t)Spec.Width : 0;
  size_t Padding = Width > Length ? Width - Length : 0;
  // The 0 flag pads between the sign or prefix and the digits, and yields to
  // left alignment and to an explicit precision.
  bool PadWithZeros = Spec.ZeroPad && !Spec.LeftAlign && Spec.Precision < 0;
  // With "%+06d" and 42, prefix and digits take 3 places; the other 3 become zeros, giving
  // "+00042".
  if (PadWithZeros) {
    Zeros += Padding;
    Padding = 0;
  }
  if (!Spec.LeftAlign) Out.Repeat(' ', Padding);
  Out.Put(Prefix, PrefixLength);
  Out.Repeat('0', Zeros);
  Out.Put(Start, DigitCount);
  if (Spec.LeftAlign) Out.Repeat(' ', Padding);
}

// Types narrower than int arrive promoted to int, so they are read as int and then cut down:
// "%hhd" of 300 prints 44.
int64_t TakeSigned(CRT_LENGTH Length, va_list &Arguments) {
  switch (Length) {
    case LengthChar:
      return (signed char)va_arg(Arguments, int);
    case LengthShort:
      return (short)va_arg(Arguments, int);
    case LengthLong:
      return va_arg(Arguments, long);
    case LengthLongLong:
      return va_arg(Arguments, long long);
    case LengthSize:
      return va_arg(Arguments, ptrdiff_t);
    case LengthMax:
      return va_arg(Arguments, intmax_t);
    case LengthPointerDiff:
      return va_arg(Arguments, ptrdiff_t);
    default:
      return va_arg(Arguments, int);
  }
}

// The result is widened from the unsigned type of the given length, so "%x" of -1 gives eight f
// digits, not sixteen.
uint64_t TakeUnsigned(CRT_LENGTH Length, va_list &Arguments) {
  switch (Length) {
    case LengthChar:
      return (unsigned char)va_arg(Arguments, unsigned int);
    case LengthShort:
      return (unsigned short)va_arg(Arguments, unsigned int);
    case LengthLong:
      return va_arg(Arguments, unsigned long);
    case LengthLongLong:
      return va_arg(Arguments, unsigned long long);
    case LengthSize:
      return va_arg(Arguments, size_t);
    case LengthMax:
      return va_arg(Arguments, uintmax_t);
    case LengthPointerDiff:
      return (uint64_t)va_arg(Arguments, ptrdiff_t);
    default:
      return va_arg(Arguments, unsigned int);
  }
}

// The precision is checked before the byte is read, so "%.3s" may be given three characters with
// no terminator.
size_t BoundedLength(const char *Text, int Precision) {
  size_t Length = 0;
  while ((Precision < 0 || Length < (size_t)Precision) && Text[Length] != '\0') ++Length;
  return Length;
}

// Reads flags, width, precision and length of one conversion; Cursor points
// after the '%' and is left on the conversion character.
void ParseSpec(const char *&Cursor, CRT_SPEC &Spec, va_list &Arguments) {
  Spec = CRT_SPEC{false, false, false, false, false, 0, -1, LengthNone, '\0'};
  for (;; ++Cursor) {
    char c = *Cursor;
    if (c == '-')
      Spec.LeftAlign = true;
    else if (c == '+')
      Spec.Plus = true;
    else if (c == ' ')
      Spec.Blank = true;
    else if (c == '#')
      Spec.Alternate = true;
    else if (c == '0')
      Spec.ZeroPad = true;
    else
      break;
  }
  if (*Cursor == '*') {
    int Width = va_arg(Arguments, int);
    // A negative starred width means left alignment: -8 acts like "-8" in the format. INT32_MIN
    // has no positive counterpart and is clamped.
    if (Width < 0) {
      Spec.LeftAlign = true;
      Width = Width == INT32_MIN ? INT32_MAX : -Width;
    }
    Spec.Width = Width;
    ++Cursor;
  } else {
    while (*Cursor >= '0' && *Cursor <= '9') {
      // The limit keeps the next step within int: at most 214748363 * 10 + 9. Once it is reached,
      // further digits are skipped but still consumed.
      if (Spec.Width < INT32_MAX / 10) Spec.Width = Spec.Width * 10 + (*Cursor - '0');
      ++Cursor;
    }
  }
  if (*Cursor == '.') {
    ++Cursor;
    if (*Cursor == '*') {
      int Precision = va_arg(Arguments, int);
      Spec.Precision = Precision < 0 ? -1 : Precision;
      ++Cursor;
    } else {
      // A point without digits counts as precision 0, which differs from no precision at all.
      Spec.Precision = 0;
      while (*Cursor >= '0' && *Cursor <= '9') {
        if (Spec.Precision < INT32_MAX / 10) Spec.Precision = Spec.Precision * 10 + (*Cursor - '0');
        ++Cursor;
      }
    }
  }
  switch (*Cursor) {
    case 'h':
      ++Cursor;
      if (*Cursor == 'h') {
        ++Cursor;
        Spec.Length = LengthChar;
      } else {
        Spec.Length = LengthShort;
      }
      break;
    case 'l':
      ++Cursor;
      if (*Cursor == 'l') {
        ++Cursor;
        Spec.Length = LengthLongLong;
      } else {
        Spec.Length = LengthLong;
      }
      break;
    case 'z':
      ++Cursor;
      Spec.Length = LengthSize;
      break;
    case 'j':
      ++Cursor;
      Spec.Length = LengthMax;
      break;
    case 't':
      ++Cursor;
      Spec.Length = LengthPointerDiff;
      break;
    case 'L':
      ++Cursor;
      Spec.Length = LengthLongDouble;
      break;
    default:
      break;
  }
  // This is the terminator when the format ends inside a specification; the cursor then stays on
  // it.
  Spec.Conversion = *Cursor;
}

}  // namespace

int CrtFormatV(CRT_FORMAT_SINK *Sink, const char *Format, va_list Incoming) {
  // A local copy can be handed on by reference whatever form va_list has.
  va_list Arguments;
  va_copy(Arguments, Incoming);
  CRT_OUTPUT Out{Sink, 0};
  const char *Cursor = Format;
  while (*Cursor != '\0') {
    const char *Literal = Cursor;
    while (*Cursor != '\0' && *Cursor != '%') ++Cursor;
    Out.Put(Literal, (size_t)(Cursor - Literal));
    if (*Cursor == '\0') break;

    // Kept so that an unknown or unfinished conversion can be copied from its percent sign on.
    const char *Percent = Cursor++;
    CRT_SPEC Spec;
    ParseSpec(Cursor, Spec, Arguments);
    switch (Spec.Conversion) {
      case 'd':
      case 'i': {
        int64_t Value = TakeSigned(Spec.Length, Arguments);
        // Negating in unsigned arithmetic also works for the smallest int64_t, whose magnitude
        // does not fit the signed type.
        uint64_t Magnitude = Value < 0 ? 0 - (uint64_t)Value : (uint64_t)Value;
        PutInteger(Out, Spec, Magnitude, Value < 0, true);
        break;
      }
      case 'u':
      case 'o':
      case 'x':
      case 'X':
        PutInteger(Out, Spec, TakeUnsigned(Spec.Length, Arguments), false, false);
        break;
      case 'p': {
        const void *Pointer = va_arg(Arguments, const void *);
        if (Pointer == nullptr) {
          Spec.Precision = -1;
          PutField(Out, Spec, "(nil)", 5);
        } else {
          // A sign position is opened only on request: "%+p" of 0x10 prints "+0x10".
          PutInteger(Out, Spec, (uint64_t)(uintptr_t)Pointer, false, Spec.Plus || Spec.Blank);
        }
        break;
      }
      case 'c': {
        char Character = (char)va_arg(Arguments, int);
        PutField(Out, Spec, &Character, 1);
        break;
      }
      case 's': {
        const char *Text = va_arg(Arguments, const char *);
        if (Text == nullptr) {
          // As the host library does: the placeholder only when it fits.
          Text = (Spec.Precision < 0 || Spec.Precision >= 6) ? "(null)" : "";
        }
        PutField(Out, Spec, Text, BoundedLength(Text, Spec.Precision));
        break;
      }
      case '%':
        Out.Put("%", 1);
        break;
      // The pointer is taken to keep later arguments in step, but nothing is stored through it.
      case 'n':
        (void)va_arg(Arguments, void *);
        break;
      case 'e':
      case 'E':
      case 'f':
      case 'F':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        // double and long double are passed differently, so the length must pick the type or the
        // following arguments would be misread.
        if (Spec.Length == LengthLongDouble)
          (void)va_arg(Arguments, long double);
        else
          (void)va_arg(Arguments, double);
        break;
      case '\0':
        // A lone '%' at the end is kept as text.
        Out.Put(Percent, (size_t)(Cursor - Percent));
        // Skips the increment below, which would step over the terminator; the loop condition then
        // ends the scan.
        continue;
      default:
        // An unknown conversion is copied as it stands.
        Out.Put(Percent, (size_t)(Cursor - Percent) + 1);
        break;
    }
    ++Cursor;
  }
  va_end(Arguments);
  // The sink has already received the text by the time an excessive count turns into -1.
  return Out.Count > (size_t)INT32_MAX ? -1 : (int)Out.Count;
}

namespace {

// Base must stay the first member: BufferWrite casts the sink pointer back to this type.
struct CRT_BUFFER_SINK {
  CRT_FORMAT_SINK Base;
  char *Buffer;
  size_t Capacity;  // characters that may be stored, terminator excluded
  size_t Used;
};

void BufferWrite(CRT_FORMAT_SINK *Sink, const char *Text, size_t Length) {
  CRT_BUFFER_SINK *Self = (CRT_BUFFER_SINK *)Sink;
  // Used never exceeds Capacity, so this cannot wrap; text beyond the room is dropped.
  size_t Room = Self->Capacity - Self->Used;
  size_t Part = Length < Room ? Length : Room;
  for (size_t i = 0; i < Part; ++i) Self->Buffer[Self->Used + i] = Text[i];
  Self->Used += Part;
}

}  // namespace

int CrtVsnprintf(char *Buffer, size_t Size, const char *Format, va_list Arguments) {
  // Size 4 and "hello" store "hel" and return 5. With Size 0 the buffer is not touched, so a
  // caller can measure first.
  CRT_BUFFER_SINK Sink{{BufferWrite}, Buffer, Size > 0 ? Size - 1 : 0, 0};
  int Result = CrtFormatV(&Sink.Base, Format, Arguments);
  if (Size > 0) Buffer[Sink.Used] = '\0';
  return Result;
}

int CrtSnprintf(char *Buffer, size_t Size, const char *Format, ...) {
  va_list Arguments;
  va_start(Arguments, Format);
  int Result = CrtVsnprintf(Buffer, Size, Format, Arguments);
  va_end(Arguments);
  return Result;
}
