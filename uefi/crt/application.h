// The application's start, which the C library's entry (efi_main) runs
// between bringing the library up and taking it down: the image handle and
// the system table in, the image's status out. The host launcher on the
// simulated platform calls the same function, so the application meets the
// firmware the same way in both builds. The tool's is the OS layer's
// start-up (src/efi2/efistartup.cpp); the library's self-test image has its own.
#pragma once

#include "uefi/uefi.h"

EFI_STATUS EFIAPI TessalineStartImage(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
