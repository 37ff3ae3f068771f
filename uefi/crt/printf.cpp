// The printf family over the shared formatter (format.cpp).
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>

#include "uefi/crt/crt_internal.h"
#include "uefi/crt/format.h"

namespace {

// Collects formatted text and hands it to the stream in pieces, so that a
// console line reaches the firmware in one call rather than per character.
struct CRT_STREAM_SINK {
  // Must stay the first member: the formatter is handed &Base, and StreamWrite casts that pointer
  // back to the whole sink.
  CRT_FORMAT_SINK Base;
  FILE *Stream;
  // Stays set once a piece fails, so that vfprintf can report it after the last flush.
  bool Failed;
  size_t Used;
  char Buffer[256];
};

void StreamFlush(CRT_STREAM_SINK *Self) {
  // A short write counts as a failure. Used is reset either way, so later text starts in an empty
  // buffer and is still offered to the stream.
  if (Self->Used > 0 && CrtStreamWrite(Self->Stream, Self->Buffer, Self->Used) != Self->Used) Self->Failed = true;
  Self->Used = 0;
}

void StreamWrite(CRT_FORMAT_SINK *Sink, const char *Text, size_t Length) {
  CRT_STREAM_SINK *Self = (CRT_STREAM_SINK *)Sink;
  for (size_t i = 0; i < Length; ++i) {
    // Flushes only when another byte needs room. A text of 300 bytes goes out as 256 here and 44
    // from the closing flush in vfprintf.
    if (Self->Used == sizeof(Self->Buffer)) StreamFlush(Self);
    Self->Buffer[Self->Used++] = Text[i];
  }
}

}  // namespace

extern "C" int vfprintf(FILE *Stream, const char *Format, va_list Arguments) {
  if (Stream == nullptr) return -1;
  CRT_STREAM_SINK Sink;
  Sink.Base.Write = StreamWrite;
  Sink.Stream = Stream;
  Sink.Failed = false;
  Sink.Used = 0;
  int Count = CrtFormatV(&Sink.Base, Format, Arguments);
  // Sends the remainder, and must come before Failed is read, since a short text meets its first
  // write here.
  StreamFlush(&Sink);
  return Sink.Failed ? -1 : Count;
}

extern "C" int fprintf(FILE *Stream, const char *Format, ...) {
  va_list Arguments;
  va_start(Arguments, Format);
  int Count = vfprintf(Stream, Format, Arguments);
  va_end(Arguments);
  return Count;
}

extern "C" int vprintf(const char *Format, va_list Arguments) { return vfprintf(stdout, Format, Arguments); }

extern "C" int printf(const char *Format, ...) {
  va_list Arguments;
  va_start(Arguments, Format);
  int Count = vfprintf(stdout, Format, Arguments);
  va_end(Arguments);
  return Count;
}

extern "C" int vsnprintf(char *Buffer, size_t Size, const char *Format, va_list Arguments) {
  return CrtVsnprintf(Buffer, Size, Format, Arguments);
}

extern "C" int snprintf(char *Buffer, size_t Size, const char *Format, ...) {
  va_list Arguments;
  va_start(Arguments, Format);
  int Count = CrtVsnprintf(Buffer, Size, Format, Arguments);
  va_end(Arguments);
  return Count;
}

extern "C" int vsprintf(char *Buffer, const char *Format, va_list Arguments) {
  // SIZE_MAX stands for no limit, so the caller must provide room for the whole text and its NUL.
  return CrtVsnprintf(Buffer, SIZE_MAX, Format, Arguments);
}

extern "C" int sprintf(char *Buffer, const char *Format, ...) {
  va_list Arguments;
  va_start(Arguments, Format);
  int Count = CrtVsnprintf(Buffer, SIZE_MAX, Format, Arguments);
  va_end(Arguments);
  return Count;
}
