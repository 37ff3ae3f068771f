// Loaded Image protocol: where the image sits and its device.
#pragma once

#include "uefi/efi.h"

// Gives the layout of the record that firmware attaches to an image's handle, from which a program
// learns its load address, size and originating device.
#define EFI_LOADED_IMAGE_PROTOCOL_GUID                                             \
  {                                                                                \
    0x5b1b31a1, 0x9562, 0x11d2, { 0x8e, 0x3f, 0x00, 0xa0, 0xc9, 0x69, 0x72, 0x3b } \
  }

typedef struct {
  UINT32 Revision;
  EFI_HANDLE ParentHandle;
  // Untyped because this header does not include the system table's definition; a user has to cast
  // it.
  VOID *SystemTable;
  EFI_HANDLE DeviceHandle;
  EFI_DEVICE_PATH_PROTOCOL *FilePath;
  VOID *Reserved;
  UINT32 LoadOptionsSize;
  VOID *LoadOptions;
  VOID *ImageBase;
  UINT64 ImageSize;
  EFI_MEMORY_TYPE ImageCodeType;
  EFI_MEMORY_TYPE ImageDataType;
  VOID *Unload;
} EFI_LOADED_IMAGE_PROTOCOL;
// Holds only with the four padding bytes after Revision and again after LoadOptionsSize, each of
// which aligns the pointer that follows.
static_assert(offsetof(EFI_LOADED_IMAGE_PROTOCOL, ImageBase) == 0x40, "ImageBase slot");
