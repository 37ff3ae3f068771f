// Bounded string helpers, formatting, environment and small bit helpers.
#include "src/efi2/efios_i.h"

#include <stdlib.h>
#include <string.h>

namespace {
// Sizes the staging array in NalGetNumericSetting and bounds its Count, so the two cannot drift
// apart.
constexpr uint32_t kMaxSettingNumbers = 8;
}  // namespace

void NalCopyStringSafe(char *Destination, size_t DestinationSize, const char *Source, size_t Count) {
  if (Destination == NULL || Source == NULL || DestinationSize == 0 || Count == 0) return;
  // With an 8-byte Destination, Count 8 gives limit 7 and byte 7 stays untouched; Count 4 gives
  // limit 4, and "abcdef" leaves "abcd" without a terminator.
  size_t limit = Count < DestinationSize ? Count : DestinationSize - 1;
  // Bounded copy with zero padding up to `limit`; a longer source is cut
  // without a terminator (callers that need one set it themselves).
  size_t i = 0;
  for (; i < limit && Source[i] != '\0'; ++i) Destination[i] = Source[i];
  for (; i < limit; ++i) Destination[i] = '\0';
}

int NalFormatStringSafeV(char *Buffer, size_t Size, const char *Format, va_list Arguments) {
  if (Buffer == NULL || Format == NULL || Size == 0) return -1;
  // The result is the length the whole text needs, so a result of Size or more means it was cut:
  // "12345" into 4 bytes stores "123" and returns 5.
  return vsnprintf(Buffer, Size, Format, Arguments);
}

int NalFormatStringV(char *Buffer, size_t Size, const char *Format, va_list Arguments) {
  return NalFormatStringSafeV(Buffer, Size, Format, Arguments);
}

int NalFormatStringSafe(char *Buffer, size_t Size, const char *Format, ...) {
  va_list arguments;
  va_start(arguments, Format);
  int result = NalFormatStringSafeV(Buffer, Size, Format, arguments);
  va_end(arguments);
  return result;
}

void NalConcatenateStringSafe(char *Destination, size_t DestinationSize, const char *Source, size_t Count) {
  if (Destination == NULL || Source == NULL || DestinationSize == 0 || Count == 0) return;
  size_t used = 0;
  while (used < DestinationSize && Destination[used] != '\0') ++used;
  // A destination without a terminator inside its size has no room to append.
  if (used >= DestinationSize) return;
  // One byte is kept for the terminator: size 8 with 5 used leaves room for 2. The check above
  // keeps this from wrapping below 0.
  size_t room = DestinationSize - 1 - used;
  size_t n = 0;
  while (n < Count && n < room && Source[n] != '\0') {
    Destination[used + n] = Source[n];
    ++n;
  }
  Destination[used + n] = '\0';
}

char *NalGetEnvironmentVariable(const char *Name, char *Buffer, size_t BufferSize) {
  if (Name == NULL) return NULL;
  char *value = getenv(Name);
  if (value != NULL && Buffer != NULL) {
    size_t length = strlen(value);
    // A value that does not fit with its terminator leaves Buffer untouched. The returned pointer
    // is the environment's own string, not Buffer.
    if (length < BufferSize) memcpy(Buffer, value, length + 1);
  }
  return value;
}

bool NalGetNumericSetting(const char *Name, uint32_t *Values, uint32_t Count) {
  const char *text = NalGetEnvironmentVariable(Name, NULL, 0);
  if (text == NULL || Values == NULL || Count == 0 || Count > kMaxSettingNumbers) return false;
  // Numbers are staged here so that Values stays unchanged when a later one is rejected.
  uint32_t numbers[kMaxSettingNumbers];
  for (uint32_t i = 0; i < Count; ++i) {
    // strtoull would take a sign and leading blanks: a number starts with a digit.
    if (*text < '0' || *text > '9') return false;
    char *end = NULL;
    // Base 0 takes prefixes: "0x10" is 16 and "010" is 8. An overflowing number comes back as the
    // largest value and fails the range check.
    const unsigned long long number = strtoull(text, &end, 0);
    if (number > 0xFFFFFFFFull) return false;
    numbers[i] = (uint32_t)number;
    // For Count 2, "1:2" passes, while "1" and "1:2:3" fail on the separator.
    const char expected = i + 1 < Count ? ':' : '\0';
    if (*end != expected) return false;
    text = end + 1;
  }
  memcpy(Values, numbers, sizeof(numbers[0]) * Count);
  return true;
}

uint64_t NalReverseBits(uint64_t Value, uint32_t BitCount) {
  if (BitCount > 64) BitCount = 64;
  uint64_t result = 0;
  for (uint32_t i = 0; i < BitCount; ++i) {
    // Bit i moves to BitCount - 1 - i: with BitCount 4, 0001 becomes 1000. Bits at BitCount and
    // above are dropped.
    if ((Value >> i) & 1u) result |= 1ull << (BitCount - 1 - i);
  }
  return result;
}

NAL_STATUS NalRunCallback(NAL_OS_RUN_CALLBACK Function, void *First, void *Second) {
  if (Function != NULL) Function(First, First, Second);
  return NAL_SUCCESS;
}
