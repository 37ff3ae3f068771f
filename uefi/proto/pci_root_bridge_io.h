// PCI Root Bridge I/O protocol: port, memory and configuration access by
// address for the buses below one host bridge.
#pragma once

#include "uefi/efi.h"

// Describes access to the buses below a host bridge by address, without a handle for the single
// function. The Mem, Io and Pci pairs share one function type, and the pair chosen decides how the
// address is read. Configuration leads to a packed list of ACPI descriptors, which is walked until
// the end tag to learn the bridge's bus, port and memory ranges.
#define EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_GUID                                       \
  {                                                                                \
    0x2f707ebb, 0x4a1a, 0x11d4, { 0x9a, 0x38, 0x00, 0x90, 0x27, 0x3f, 0xc1, 0x4d } \
  }

// Same order and values as the PCI I/O widths but a distinct type, so C++ does not convert one to
// the other implicitly.
typedef enum {
  EfiPciWidthUint8,
  EfiPciWidthUint16,
  EfiPciWidthUint32,
  EfiPciWidthUint64,
  EfiPciWidthFifoUint8,
  EfiPciWidthFifoUint16,
  EfiPciWidthFifoUint32,
  EfiPciWidthFifoUint64,
  EfiPciWidthFillUint8,
  EfiPciWidthFillUint16,
  EfiPciWidthFillUint32,
  EfiPciWidthFillUint64,
  EfiPciWidthMaximum
} EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH;

// Configuration address for Pci.Read/Pci.Write: register in bits 0-7, function
// 8-15, device 16-23, bus 24-31, extended register in bits 32-63 when non-zero.
#define EFI_PCI_ADDRESS(bus, dev, func, reg) \
  ((UINT64)((((UINTN)(bus)) << 24) | (((UINTN)(dev)) << 16) | (((UINTN)(func)) << 8) | ((UINTN)(reg))))

struct EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL;
typedef EFI_STATUS(EFIAPI *EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_IO_MEM)(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This,
                                                                   EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width,
                                                                   UINT64 Address, UINTN Count, VOID *Buffer);
typedef struct {
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_IO_MEM Read;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_IO_MEM Write;
} EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_ACCESS;

// Stores through Resources the address of the first descriptor; there is no count, so the end tag
// is what bounds a walk.
typedef EFI_STATUS(EFIAPI *EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_CONFIGURATION)(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This,
                                                                          VOID **Resources);

struct EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL {
  EFI_HANDLE ParentHandle;
  VOID *PollMem;
  VOID *PollIo;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_ACCESS Mem;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_ACCESS Io;
  // The address here is an EFI_PCI_ADDRESS value: bus 2, device 3, function 1, register 0x10 gives
  // 0x02030110. The macro does not mask its arguments, so a register above 0xFF would run into the
  // function bits; it belongs in bits 32-63.
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_ACCESS Pci;
  VOID *CopyMem;
  VOID *Map;
  VOID *Unmap;
  VOID *AllocateBuffer;
  VOID *FreeBuffer;
  VOID *Flush;
  VOID *GetAttributes;
  VOID *SetAttributes;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_CONFIGURATION Configuration;
  // Tells apart bridges whose bus numbers overlap; a bus number identifies a bus only together
  // with its segment.
  UINT32 SegmentNumber;
};
static_assert(offsetof(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL, Pci) == 0x38, "Pci access slot");
static_assert(offsetof(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL, Configuration) == 0x88, "Configuration slot");
static_assert(offsetof(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL, SegmentNumber) == 0x90, "SegmentNumber slot");

// ACPI address-space descriptors returned by Configuration.
#pragma pack(push, 1)
typedef struct {
  UINT8 Desc;     // 0x8A
  // Counts the bytes after this field: 0x2B is 43, and with the three bytes of Desc and Len that
  // makes 46. The next descriptor therefore starts at 3 + Len.
  UINT16 Len;     // 0x2B
  UINT8 ResType;  // 0 memory, 1 I/O, 2 bus numbers
  UINT8 GenFlag;
  UINT8 SpecificFlag;
  // Starts at offset 6, which natural alignment would move to 8; the packing keeps the 64-bit
  // fields where the firmware puts them.
  UINT64 AddrSpaceGranularity;
  UINT64 AddrRangeMin;
  // The last address of the range, inclusive: buses 0 to 255 have a maximum of 255 and a length of
  // 256.
  UINT64 AddrRangeMax;
  UINT64 AddrTranslationOffset;
  UINT64 AddrLen;
} EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR;
typedef struct {
  // Test this byte before reading further fields, because the end tag is two bytes long and a full
  // descriptor read there would run past the list.
  UINT8 Desc;  // 0x79
  UINT8 Checksum;
} EFI_ACPI_END_TAG_DESCRIPTOR;
#pragma pack(pop)
static_assert(sizeof(EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR) == 46, "QWORD address-space descriptor");

#define ACPI_ADDRESS_SPACE_DESCRIPTOR 0x8A
#define ACPI_END_TAG_DESCRIPTOR 0x79
#define ACPI_ADDRESS_SPACE_TYPE_MEM 0x00
#define ACPI_ADDRESS_SPACE_TYPE_IO 0x01
#define ACPI_ADDRESS_SPACE_TYPE_BUS 0x02
