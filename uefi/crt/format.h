// The printf formatting of the firmware image's C library. It depends on
// nothing but the compiler's headers, so the host test compiles this very
// source and compares it with the host C library's snprintf.
#pragma once

#include <stdarg.h>
#include <stddef.h>

// Receives the formatted text piece by piece, in order.
struct CRT_FORMAT_SINK {
  void (*Write)(CRT_FORMAT_SINK *Sink, const char *Text, size_t Length);
};

// Formats into the sink; returns the number of characters produced, or -1
// when that exceeds INT_MAX. Conversions: d i u o x X c s p %, flags - 0 # +
// and blank, width and precision (also as *), lengths hh h l ll z j t.
// Floating-point conversions consume their argument and produce nothing: the
// product prints no floating-point values.
int CrtFormatV(CRT_FORMAT_SINK *Sink, const char *Format, va_list Arguments);

// vsnprintf: at most Size - 1 characters and a terminating zero; the result is
// the length the whole text would have.
int CrtVsnprintf(char *Buffer, size_t Size, const char *Format, va_list Arguments);
int CrtSnprintf(char *Buffer, size_t Size, const char *Format, ...) __attribute__((format(printf, 3, 4)));
