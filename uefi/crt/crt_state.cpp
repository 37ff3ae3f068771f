// The library's global state and its life cycle around the application.
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "uefi/crt/crt_internal.h"

constinit CRT_STATE gCrt = {nullptr, nullptr, nullptr};
int errno = 0;

void CrtInitialize(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  gCrt.ImageHandle = ImageHandle;
  gCrt.SystemTable = SystemTable;
  gCrt.Shell = nullptr;
  errno = 0;
  EFI_GUID ShellGuid = EFI_SHELL_PROTOCOL_GUID;
  void *Shell = nullptr;
  if (SystemTable->BootServices->LocateProtocol(&ShellGuid, nullptr, &Shell) == EFI_SUCCESS)
    gCrt.Shell = (EFI_SHELL_PROTOCOL *)Shell;
}

// Streams first (closing a file flushes it and frees its buffers), then the
// environment copies, then whatever the application left allocated: the
// firmware does not reclaim an application's pool memory when it ends.
void CrtShutdown() {
  CrtCloseAllStreams();
  CrtFreeEnvironmentCache();
  CrtFreeAllMemory();
  gCrt.Shell = nullptr;
}

int CrtErrnoFromStatus(EFI_STATUS Status) {
  switch (Status) {
    case EFI_SUCCESS:
      return 0;
    case EFI_NOT_FOUND:
      return ENOENT;
    case EFI_ACCESS_DENIED:
      return EACCES;
    case EFI_WRITE_PROTECTED:
      return EROFS;
    case EFI_VOLUME_FULL:
      return ENOSPC;
    case EFI_OUT_OF_RESOURCES:
      return ENOMEM;
    case EFI_INVALID_PARAMETER:
      return EINVAL;
    case EFI_UNSUPPORTED:
      return ENOSYS;
    default:
      return EIO;
  }
}

CHAR16 *CrtToWide(const char *Text, bool PathSeparators) {
  size_t Length = strlen(Text);
  CHAR16 *Wide = (CHAR16 *)malloc((Length + 1) * sizeof(CHAR16));
  if (Wide == nullptr) return nullptr;
  for (size_t i = 0; i < Length; ++i) {
    CHAR16 Character = (unsigned char)Text[i];
    Wide[i] = (PathSeparators && Character == u'/') ? u'\\' : Character;
  }
  Wide[Length] = 0;
  return Wide;
}
