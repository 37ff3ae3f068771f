// State and helpers shared by the parts of the firmware image's C library.
// Nothing here runs before efi_main: the state is constant-initialised and
// filled by CrtInitialize.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "uefi/uefi.h"

struct CRT_STATE {
  EFI_HANDLE ImageHandle;
  EFI_SYSTEM_TABLE *SystemTable;
  EFI_SHELL_PROTOCOL *Shell;  // NULL when the image runs outside the UEFI Shell
};
extern constinit CRT_STATE gCrt;

// Start and end of the library's life, around the application.
void CrtInitialize(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
void CrtShutdown();

// Each part's clean-up, in the order CrtShutdown runs them.
void CrtCloseAllStreams();
void CrtFlushAllStreams();
void CrtFreeEnvironmentCache();
void CrtFreeAllMemory();

// An 8-bit string as a UCS-2 string from malloc (bytes map to the first 256
// code points); PathSeparators turns '/' into the Shell's '\'. NULL when out
// of memory.
CHAR16 *CrtToWide(const char *Text, bool PathSeparators);

// Writes 8-bit text to a text output, "\n" as CR LF.
bool CrtConsoleWrite(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Output, const char *Text, size_t Length);

// The errno value that stands for a firmware status.
int CrtErrnoFromStatus(EFI_STATUS Status);

// Writes to a stream as fwrite does (text streams turn "\n" into CR LF);
// returns the number of bytes of Text taken.
size_t CrtStreamWrite(struct CRT_FILE *Stream, const char *Text, size_t Length);
