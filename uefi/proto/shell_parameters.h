// Shell Parameters protocol: the command line, installed on the image handle.
#pragma once

#include "uefi/efi.h"

// Gives the layout through which a shell-launched program finds its arguments and its standard
// streams, looked up on its own image handle.
#define EFI_SHELL_PARAMETERS_PROTOCOL_GUID                                         \
  {                                                                                \
    0x752f3136, 0x4e16, 0x4fdc, { 0xa2, 0x2a, 0xe5, 0xf4, 0x68, 0x12, 0xf4, 0xca } \
  }

typedef VOID *SHELL_FILE_HANDLE;

typedef struct {
  // Argv[0] is the program's own name and is counted in Argc, so the first real argument is
  // Argv[1].
  CHAR16 **Argv;
  UINTN Argc;
  SHELL_FILE_HANDLE StdIn;
  SHELL_FILE_HANDLE StdOut;
  SHELL_FILE_HANDLE StdErr;
} EFI_SHELL_PARAMETERS_PROTOCOL;
static_assert(sizeof(EFI_SHELL_PARAMETERS_PROTOCOL) == 40, "EFI_SHELL_PARAMETERS_PROTOCOL layout");
