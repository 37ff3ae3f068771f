// stat over the UEFI Shell's file information: whether a name exists, and if
// so whether it is a directory, and its size.
#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "uefi/crt/crt_internal.h"

extern "C" int stat(const char *Path, struct stat *Buffer) {
  if (Path == nullptr || Buffer == nullptr) {
    errno = EINVAL;
    return -1;
  }
  if (gCrt.Shell == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  CHAR16 *WidePath = CrtToWide(Path, true);
  if (WidePath == nullptr) {
    errno = ENOMEM;
    return -1;
  }
  SHELL_FILE_HANDLE Handle = nullptr;
  EFI_STATUS Status = gCrt.Shell->OpenFileByName(WidePath, &Handle, EFI_FILE_MODE_READ);
  free(WidePath);
  if (EFI_ERROR(Status)) {
    errno = CrtErrnoFromStatus(Status);
    return -1;
  }
  EFI_FILE_INFO *Info = gCrt.Shell->GetFileInfo(Handle);
  gCrt.Shell->CloseFile(Handle);
  if (Info == nullptr) {
    errno = EIO;
    return -1;
  }
  Buffer->st_mode = (Info->Attribute & EFI_FILE_DIRECTORY) != 0 ? S_IFDIR : S_IFREG;
  Buffer->st_size = (off_t)Info->FileSize;
  gCrt.SystemTable->BootServices->FreePool(Info);
  return 0;
}
