// The text-to-integer scan behind strtol and its relatives. Like format.cpp it
// depends on nothing but the compiler's headers, so the host test compiles
// this very source and compares it with the host C library.
#pragma once

#include <stdint.h>

enum CRT_NUMBER_RESULT { CrtNumberOk, CrtNumberOutOfRange, CrtNumberBadBase };

// strtoll/strtol: blanks, an optional sign, a base prefix ("0x" for base 16
// or 0, "0" for base 0), digits. The result saturates at Minimum or Maximum
// (CrtNumberOutOfRange); *End (when End is not NULL) points after the last
// digit used, or at Text when there was none.
int64_t CrtParseSigned(const char *Text, char **End, int Base, int64_t Minimum, int64_t Maximum,
                       CRT_NUMBER_RESULT *Result);

// strtoull/strtoul: as above; a minus sign negates in the unsigned type of
// width Maximum, and a magnitude above Maximum saturates at Maximum.
uint64_t CrtParseUnsigned(const char *Text, char **End, int Base, uint64_t Maximum, CRT_NUMBER_RESULT *Result);
