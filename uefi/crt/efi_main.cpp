// The firmware image's entry point: the library comes up, the shared start-up
// runs the application (the same code the host launcher calls), and the
// application's exit code leaves as the image's status, which the UEFI Shell
// shows as %lasterror%.
#include <stdlib.h>

#include "uefi/crt/crt_internal.h"

#include "uefi/crt/application.h"

extern "C" EFI_STATUS EFIAPI efi_main(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  CrtInitialize(ImageHandle, SystemTable);
  EFI_STATUS Status = TessalineStartImage(ImageHandle, SystemTable);
  CrtShutdown();
  return Status;
}

// Ends the image from anywhere: the library is taken down as on a normal
// return, and the firmware's Exit unwinds to the caller of the image.
extern "C" void exit(int ExitCode) {
  EFI_SYSTEM_TABLE *SystemTable = gCrt.SystemTable;
  EFI_HANDLE ImageHandle = gCrt.ImageHandle;
  CrtShutdown();
  SystemTable->BootServices->Exit(ImageHandle, (EFI_STATUS)(uint32_t)ExitCode, 0, nullptr);
  for (;;) {}
}

extern "C" void abort(void) {
  EFI_SYSTEM_TABLE *SystemTable = gCrt.SystemTable;
  EFI_HANDLE ImageHandle = gCrt.ImageHandle;
  CrtShutdown();
  SystemTable->BootServices->Exit(ImageHandle, EFI_ABORTED, 0, nullptr);
  for (;;) {}
}
