// Application start-up shared by both builds: the firmware image's entry point
// and the host launcher on the simulated platform both hand the image handle
// and the system table to TessalineStartImage, so the tool meets the firmware
// the same way in both.
#pragma once

#include "uefi/uefi.h"

// Checks that the firmware is recent enough (UEFI 2.30 or later, HII database
// present), starts the NAL OS layer, gives the Shell's arguments to the tool's
// `main` as 8-bit strings, shuts the OS layer down and returns main's exit code
// as the image's status. When the firmware is not good enough, a message goes
// to the console's standard error, `main` is not reached and an error status
// is returned.
EFI_STATUS EFIAPI TessalineStartImage(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
