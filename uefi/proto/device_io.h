// EFI 1.02 Device I/O protocol: the platform access path on firmware older than
// EFI 1.10. Only its GUID and the access functions' shape are needed.
#pragma once

#include "uefi/efi.h"
#include "uefi/proto/pci_root_bridge_io.h"

// Describes the interface that a lookup by this GUID returns: three read/write pairs, for memory,
// ports and configuration space, followed by untyped slots. A caller picks the pair for the
// address space and passes the protocol pointer back as the first argument. The trailing slots
// keep the structure at its full size and have to be cast before they could be called.
#define EFI_DEVICE_IO_PROTOCOL_GUID                                                \
  {                                                                                \
    0xaf6ac311, 0x84c3, 0x11d2, { 0x8e, 0x3c, 0x00, 0xa0, 0xc9, 0x69, 0x72, 0x3b } \
  }

struct EFI_DEVICE_IO_PROTOCOL;
typedef EFI_STATUS(EFIAPI *EFI_DEVICE_IO)(EFI_DEVICE_IO_PROTOCOL *This, UINT32 Width, UINT64 Address, UINTN Count,
                                          VOID *Buffer);
// Two pointers, 16 bytes, which is why the Io and Pci pairs start at 0x10 and 0x20.
typedef struct {
  EFI_DEVICE_IO Read;
  EFI_DEVICE_IO Write;
} EFI_IO_ACCESS;

struct EFI_DEVICE_IO_PROTOCOL {
  EFI_IO_ACCESS Mem;
  EFI_IO_ACCESS Io;
  EFI_IO_ACCESS Pci;
  VOID *Map;
  VOID *PciDevicePath;
  VOID *Unmap;
  VOID *AllocateBuffer;
  VOID *Flush;
  VOID *FreeBuffer;
};
static_assert(offsetof(EFI_DEVICE_IO_PROTOCOL, Io) == 0x10, "Io access slot");
static_assert(offsetof(EFI_DEVICE_IO_PROTOCOL, Pci) == 0x20, "Pci access slot");
static_assert(offsetof(EFI_DEVICE_IO_PROTOCOL, PciDevicePath) == 0x38, "PciDevicePath slot");
static_assert(offsetof(EFI_DEVICE_IO_PROTOCOL, FreeBuffer) == 0x58, "FreeBuffer slot");
static_assert(sizeof(EFI_DEVICE_IO_PROTOCOL) == 0x60, "EFI_DEVICE_IO_PROTOCOL size");
