// The OS layer's services that any caller may use, the tool included: the
// masked debug print, memory, waits and time stamps, files, bounded strings
// and the environment. Nothing here reaches the firmware or a device: the
// start-up, the PCI scan and configuration access, port and register access,
// DMA memory and the adapter's OS record are the NAL's own (src/efi2/nalos.h),
// and the system table stays inside the OS layer.
//
// Every allocation names its caller: use NAL_ALLOC / NAL_FREE (below), which
// pass __FILE__ and __LINE__ to NalAllocateMemory / NalFreeMemory.
#pragma once

#include "src/base/naltypes.h"
#include "src/base/nalstatus.h"

#include <stdarg.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

// ---------------------------------------------------------------------------
// Debug print and files
// ---------------------------------------------------------------------------

// Writes the message to "DEDAD.LOG" when its mask shares a bit with the log
// mask or the stack mask; 0. Messages are cut to 500 characters.
NAL_STATUS NalDebugPrint(NAL_DEBUG_MASK Mask, const char *Format, ...) __attribute__((format(printf, 2, 3)));
NAL_STATUS NalDebugPrintFunctionLine(NAL_DEBUG_MASK Mask, const char *Function, uint32_t Line, const char *Format, ...)
    __attribute__((format(printf, 4, 5)));
// The console debug stream, never enabled here: writes nothing, 0.
NAL_STATUS NalDebugPrintUnprefixed(const char *Format, ...) __attribute__((format(printf, 1, 2)));

// Mask stack (256 entries).
NAL_STATUS NalPushDebugMaskIfEnabled(NAL_DEBUG_MASK TriggerMask, NAL_DEBUG_MASK Mask, uint32_t *Level,
                                     uint32_t CombineFlag);
NAL_STATUS NalPopDebugMaskIfEnabled(NAL_DEBUG_MASK TriggerMask, uint32_t Level);

// fopen refused (NULL) for anything but a regular file (a directory, a FIFO,
// a device; errno EISDIR for a directory) and for a name whose status cannot
// be read for a reason other than its absence.
FILE *NalOpenFile(const char *Name, const char *Mode);
// Why a name could not be opened, for a message: what the name stands for
// when it is not a regular file ("Is a FIFO", "Is a device", "Is a
// directory"), else the C library's text for `Error` (an errno value).
const char *NalDescribeOpenFailure(const char *Name, int Error);

// ---------------------------------------------------------------------------
// Memory, delays and time stamps
// ---------------------------------------------------------------------------

// Zero-filled block from the firmware pool, or NULL (also when Size + 8
// overflows). File and line name the caller; use the macros below.
void *NalAllocateMemory(size_t Size, const char *File, uint32_t Line);
void NalFreeMemory(void *Address, const char *File, uint32_t Line);  // NULL ignored

#define NAL_ALLOC(size) NalAllocateMemory((size), __FILE__, __LINE__)
#define NAL_FREE(pointer) NalFreeMemory((pointer), __FILE__, __LINE__)

// Copies min(Count, DestinationSize) bytes; returns Destination.
void *NalCopyMemorySafe(void *Destination, size_t DestinationSize, const void *Source, size_t Count);

void NalDelayMilliseconds(uint32_t Milliseconds);  // firmware Stall
void NalDelayMicroseconds(uint32_t Microseconds);  // firmware Stall
uint64_t NalReadTimeStamp(void);
uint64_t NalGetTimeStampTicksPerMillisecond(void);  // 0 before calibration

// ---------------------------------------------------------------------------
// Bounded strings and environment
// ---------------------------------------------------------------------------

void NalCopyStringSafe(char *Destination, size_t DestinationSize, const char *Source, size_t Count);
// Format into Buffer, at most Size - 1 characters and a terminating zero;
// answers what vsnprintf answers, -1 for a NULL buffer or format or a size of 0.
// There is no unbounded form: NalFormatStringV takes the size as well.
int NalFormatStringV(char *Buffer, size_t Size, const char *Format, va_list Arguments);
int NalFormatStringSafeV(char *Buffer, size_t Size, const char *Format, va_list Arguments);
int NalFormatStringSafe(char *Buffer, size_t Size, const char *Format, ...) __attribute__((format(printf, 3, 4)));
void NalConcatenateStringSafe(char *Destination, size_t DestinationSize, const char *Source, size_t Count);
// getenv; also copied into Buffer (with its zero) when it fits.
char *NalGetEnvironmentVariable(const char *Name, char *Buffer, size_t BufferSize);
// A setting of Count 32-bit numbers (hexadecimal with 0x, or decimal)
// separated by ':' into Values; false when it is unset or not exactly
// that, and then Values is untouched.
bool NalGetNumericSetting(const char *Name, uint32_t *Values, uint32_t Count);
