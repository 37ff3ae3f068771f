// The NAL operating-system layer for UEFI as the NAL core and the family
// modules see it: the only place where the NAL meets the firmware. Start-up
// and shutdown, the debug log's life cycle, the PCI scan and configuration
// access, the ACPI look-up of the PCI Express configuration window, the
// adapter's OS record with its register and port access, and DMA-able memory.
// The services any caller may use (debug print, memory, waits, files,
// strings) are the layer's public part, src/efi2/nalosapi.h, which the tool
// sees instead of this header; the system table stays inside the layer.
//
// Conventions of this header:
// - Locations (`NAL_DEVICE_LOCATION`) are passed by value where a function only
//   reads them, by pointer where NULL has a meaning.
// - Functions that reach an adapter take its `NAL_ADAPTER_HANDLE`, the address
//   of its `NAL_ADAPTER_STRUCTURE` (device_i.h). The OS record's life-cycle
//   functions, which the core calls while it builds and tears down the record,
//   take that address too; it need not be listed in the handle table, and this
//   header stays free of the record's type.
#pragma once

#include "src/efi2/nalosapi.h"
#include "src/base/naltypes.h"
#include "src/base/nalstatus.h"
#include "uefi/uefi.h"

#include <stdarg.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

typedef uint64_t NAL_PHYSICAL_ADDRESS;  // a physical or device (bus) address
typedef uint64_t NAL_IO_ADDRESS;        // an I/O port number

// ---------------------------------------------------------------------------
// Start-up, shutdown and platform access
// ---------------------------------------------------------------------------

// Called by the application start-up before main; 0, NAL_INITIALIZATION_FAILED,
// or NAL_RESOURCE_ALLOCATION_FAILED when the memory for the root bridges ran out.
// Even when it fails the layer is usable: the platform accessors are bound to
// stubs that fail (reads all ones, writes false), never left unbound.
NAL_STATUS NalInitializeOsLayer(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
// Frees the root-bridge table and closes the debug log; 0; safe to call twice.
NAL_STATUS NalReleaseOsLayer(void);

// True once NalInitializeOsLayer was given a system table (and after its
// release too): without one there are no firmware tables to read.
bool _NalIsOsLayerStarted(void);

// Platform-wide port and memory accessors of the two firmware paths (root
// bridge: the current bridge, 0; Device I/O: firmware older than EFI 1.10).
// Reads answer the value read (all ones on failure), writes true on success.
uint8_t _NalRootBridgeReadPort8(NAL_IO_ADDRESS Port);
uint16_t _NalRootBridgeReadPort16(NAL_IO_ADDRESS Port);
uint32_t _NalRootBridgeReadPort32(NAL_IO_ADDRESS Port);
bool _NalRootBridgeWritePort8(NAL_IO_ADDRESS Port, uint8_t Value);
bool _NalRootBridgeWritePort16(NAL_IO_ADDRESS Port, uint16_t Value);
bool _NalRootBridgeWritePort32(NAL_IO_ADDRESS Port, uint32_t Value);
uint8_t _NalRootBridgeReadMemory8(NAL_PHYSICAL_ADDRESS Address);
uint16_t _NalRootBridgeReadMemory16(NAL_PHYSICAL_ADDRESS Address);
uint32_t _NalRootBridgeReadMemory32(NAL_PHYSICAL_ADDRESS Address);
bool _NalRootBridgeWriteMemory8(NAL_PHYSICAL_ADDRESS Address, uint8_t Value);
bool _NalRootBridgeWriteMemory16(NAL_PHYSICAL_ADDRESS Address, uint16_t Value);
bool _NalRootBridgeWriteMemory32(NAL_PHYSICAL_ADDRESS Address, uint32_t Value);
uint8_t _NalDeviceIoReadPort8(NAL_IO_ADDRESS Port);
uint16_t _NalDeviceIoReadPort16(NAL_IO_ADDRESS Port);
uint32_t _NalDeviceIoReadPort32(NAL_IO_ADDRESS Port);
bool _NalDeviceIoWritePort8(NAL_IO_ADDRESS Port, uint8_t Value);
bool _NalDeviceIoWritePort16(NAL_IO_ADDRESS Port, uint16_t Value);
bool _NalDeviceIoWritePort32(NAL_IO_ADDRESS Port, uint32_t Value);
uint8_t _NalDeviceIoReadMemory8(NAL_PHYSICAL_ADDRESS Address);
uint16_t _NalDeviceIoReadMemory16(NAL_PHYSICAL_ADDRESS Address);
uint32_t _NalDeviceIoReadMemory32(NAL_PHYSICAL_ADDRESS Address);
bool _NalDeviceIoWriteMemory8(NAL_PHYSICAL_ADDRESS Address, uint8_t Value);
bool _NalDeviceIoWriteMemory16(NAL_PHYSICAL_ADDRESS Address, uint16_t Value);
bool _NalDeviceIoWriteMemory32(NAL_PHYSICAL_ADDRESS Address, uint32_t Value);

// Public entries through the bound platform accessors.
uint32_t NalReadPhysicalMemory32(NAL_PHYSICAL_ADDRESS Address);
bool NalWritePhysicalMemory32(NAL_PHYSICAL_ADDRESS Address, uint32_t Value);

// Bus range of one root bridge from its ACPI descriptors; 0-255 without one.
void _NalGetRootBridgeBusRange(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *RootBridge, uint16_t *LowestBus, uint16_t *HighestBus);
// The ACPI RSDP from the system table's configuration table (ACPI 2.0, then 1.0), or NULL.
void *_NalFindAcpiRsdpInConfigTable(void);

// Fixed answers of this platform.
bool NalGetOsType(uint32_t *OsType);     // stores 20 (EFI64E)
bool _NalIsQvDriverConnected(void);      // true
bool _NalIsDriverlessMode(void);         // false
uint32_t NalGetMaximumBufferSize(void);  // 0x10000
NAL_STATUS _NalReturnSuccess(void);      // 0: the do-nothing unmap, console sink, empty operations
void _NalNoOperation(void);              // the spin-lock operations (one thread) and other hooks

// ---------------------------------------------------------------------------
// Debug mask stack and debug log (the print itself: nalosapi.h)
// ---------------------------------------------------------------------------

NAL_STATUS _NalPushDebugMask(NAL_DEBUG_MASK Mask);  // NAL_DEBUG_STACK_FULL at level 255
NAL_DEBUG_MASK _NalPopDebugMask(void);              // the mask it replaced

// Debug log life cycle.
bool _NalGetDebugMaskFromEnvironment(NAL_DEBUG_MASK *Mask);  // "QV_DEBUG_LOG", "0x" + 8 hex digits, not 0
NAL_STATUS _NalOpenDebugLog(void);                           // 0 or NAL_RESOURCE_UNAVAILABLE
void _NalEnableDebugLog(NAL_DEBUG_MASK Mask);
NAL_STATUS _NalCloseDebugLog(void);
void _NalPrintEnvironmentInfo(void);
const char *NalGetOsTypeName(uint32_t OsType);  // 15-character names, "Unknown"

// ---------------------------------------------------------------------------
// Memory and time stamps (allocation and waits: nalosapi.h)
// ---------------------------------------------------------------------------

// The general form behind NalAllocateMemory (which passes alignment 0 and no
// physical-address output). A non-zero alignment returns an aligned block; the
// physical address (identity-mapped) is stored when asked for.
void *_NalAllocateAlignedMemory(size_t Size, uint32_t Alignment, NAL_PHYSICAL_ADDRESS *PhysicalAddress,
                                const char *File, uint32_t Line);

// Identity mapping: *VirtualAddress = PhysicalAddress; 1 for a NULL pointer.
NAL_STATUS NalMapPhysicalAddress(void **VirtualAddress, NAL_PHYSICAL_ADDRESS PhysicalAddress, uint32_t *Size);
// The matching unmap, which has nothing to do on this platform; 0.
NAL_STATUS NalUnmapAddress(void *VirtualAddress, NAL_PHYSICAL_ADDRESS PhysicalAddress, uint32_t Size);

void _NalCalibrateTimeStamp(void);

uint64_t NalReverseBits(uint64_t Value, uint32_t BitCount);
typedef void (*NAL_OS_RUN_CALLBACK)(void *First, void *Second, void *Third);
NAL_STATUS NalRunCallback(NAL_OS_RUN_CALLBACK Function, void *First, void *Second);  // (first, first, second)

// Base-driver operations: no base driver on this platform. They log and
// answer NAL_NOT_IMPLEMENTED; _NalIsQvDriverVersionCorrect answers false.
NAL_STATUS _NalBaseDriverReadFlashEx(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Size, void *Buffer);
NAL_STATUS _NalBaseDriverReceiveDescriptor(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, void *Descriptor);
NAL_STATUS _NalBaseDriverSendCommand(NAL_ADAPTER_HANDLE Handle, void *Command, uint32_t Size);
NAL_STATUS _NalBaseDriverReadEeprom16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Value);
NAL_STATUS _NalBaseDriverWriteEeprom16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t Value);
NAL_STATUS NalGetBaseDriverVersionById(uint32_t DriverId, char *Text, uint32_t TextSize);
NAL_STATUS _NalBaseDriverReadFlash(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t *Value);
NAL_STATUS _NalBaseDriverWriteFlash(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t Value);
bool _NalIsQvDriverVersionCorrect(void);

// ---------------------------------------------------------------------------
// PCI scan, device location and device information
// ---------------------------------------------------------------------------

// Scan: *Count is in/out. On input the capacity of Locations in entries
// (ignored when Locations is NULL); on output the number of PCI functions.
// NULL Locations: count only, NAL_NOT_ENOUGH_SPACE. More functions than the
// capacity: the first `capacity` are written, NAL_NOT_ENOUGH_SPACE. NULL
// Count: 1. No PCI I/O handle at all: 0 functions, 0. Any other listing
// failure: count 0, NAL_PCI_CONFIG_NOT_AVAILABLE (a firmware status is not
// a NAL status and is logged instead).
NAL_STATUS NalScanPciBus(NAL_DEVICE_LOCATION *Locations, uint32_t *Count);
uint32_t NalGetPciDeviceCount(void);  // 0 on failure
NAL_STATUS _NalScanPciIoHandles(NAL_DEVICE_LOCATION *Locations, uint32_t *Count);

// 1 for a NULL output or a configuration read that fails.
NAL_STATUS NalGetDeviceInformation(NAL_DEVICE_LOCATION Location, NAL_DEVICE *Device);
NAL_STATUS _NalBuildDeviceInformation(NAL_DEVICE_LOCATION Location, NAL_DEVICE *Device);
// The Index-th (0-based) recorded BAR of Type (NAL_BAR_TYPE_IO/MEMORY); 0 when none.
uint64_t NalGetDeviceBarAddress(const NAL_DEVICE *Device, uint32_t Index, uint32_t Type);
// The length in bytes that BAR decodes, as the firmware assigned it; 0 when
// it is not known (no such BAR, a location without PCI I/O), so that nothing
// is placed at an offset the BAR may not cover.
uint64_t NalGetDeviceBarSize(const NAL_DEVICE *Device, uint32_t Index, uint32_t Type);
// The length of the BAR of Type that decodes Address, as the firmware of the
// location's PCI I/O assigned it; 0 when it does not say.
uint64_t _NalGetBarLengthOs(NAL_DEVICE_LOCATION Location, uint64_t Address, uint32_t Type);
bool NalIsNalDevice(const NAL_DEVICE *Device);
bool NalIsNalDeviceLocation(NAL_DEVICE_LOCATION Location);
// First 16 configuration dwords of the record's location; 1 without signature.
NAL_STATUS NalGetPciDeviceFromNalDevice(const NAL_DEVICE *Device, PCI_DEVICE *PciDevice);
NAL_STATUS NalResolveDeviceLocation(const NAL_DEVICE_LOCATION *Location, NAL_DEVICE_LOCATION *Resolved);
NAL_STATUS _NalFindScannedLocation(uint32_t Address, NAL_DEVICE_LOCATION *Location);

// Configuration space (256 bytes) through the firmware. Status mapping:
// EFI_INVALID_PARAMETER 1, EFI_UNSUPPORTED NAL_PCI_INVALID_SLOT, other
// errors NAL_PCI_CONFIG_NOT_AVAILABLE. A location that no root bridge
// covers (segment and bus) answers NAL_PCI_INVALID_SLOT.
NAL_STATUS NalReadPciConfigDword(NAL_DEVICE_LOCATION Location, uint32_t DwordIndex, uint32_t *Value);
NAL_STATUS NalWritePciConfigDword(NAL_DEVICE_LOCATION Location, uint32_t DwordIndex, uint32_t Value);
// Keeps the bytes whose enable bit (1, 2, 4, 8) is set.
NAL_STATUS NalReadPciConfigDwordMasked(NAL_DEVICE_LOCATION Location, uint32_t DwordIndex, uint32_t ByteEnableMask,
                                       uint32_t *Value);
NAL_STATUS NalReadPciConfigWord(NAL_DEVICE_LOCATION Location, uint32_t ByteOffset, uint16_t *Value);
NAL_STATUS NalWritePciConfigWord(NAL_DEVICE_LOCATION Location, uint32_t ByteOffset, uint16_t Value);
void NalReadPciConfigSpace(NAL_DEVICE_LOCATION Location, uint32_t *Buffer, uint32_t DwordCount);

// Index of the root bridge that covers Segment:Bus, or NAL_PCI_INVALID_SLOT.
NAL_STATUS _NalGetRootBridgeIndex(uint32_t Segment, uint32_t Bus, uint32_t *Index);
// The firmware's configuration access behind the functions above (src/efi2/efipci.cpp):
// Bytes (1, 2 or 4) at ByteOffset of the location's function, through the root
// bridge or, on firmware before EFI 1.10, Device I/O; statuses as above, and
// NAL_PCI_CONFIG_NOT_AVAILABLE when the path has no such access.
NAL_STATUS _NalAccessPciConfigOs(NAL_DEVICE_LOCATION Location, uint32_t ByteOffset, uint32_t Bytes, bool Write,
                                 void *Buffer);
// The first DwordCount configuration dwords through the PCI I/O of a location
// from the scan; NAL_INVALID_PARAMETER for another location or a failed read.
NAL_STATUS _NalReadPciHeaderOs(NAL_DEVICE_LOCATION Location, uint32_t *Header, uint32_t DwordCount);
NAL_STATUS _NalReadPciConfig32(NAL_DEVICE_LOCATION Location, uint32_t DwordIndex, uint32_t *Value);
NAL_STATUS _NalWritePciConfig32(NAL_DEVICE_LOCATION Location, uint32_t DwordIndex, uint32_t Value);
NAL_STATUS _NalWritePciConfigBytes(NAL_DEVICE_LOCATION Location, uint32_t DwordIndex, uint32_t ByteEnableMask,
                                   uint32_t Value);
void _NalReadPciConfigSpace(NAL_DEVICE_LOCATION Location, uint32_t *Buffer, uint32_t DwordCount);

// Extended configuration space (4 KiB) through the ECAM window of ACPI MCFG.
NAL_STATUS NalReadPciExConfigDword(NAL_DEVICE_LOCATION Location, uint32_t DwordIndex, uint32_t *Value);
NAL_STATUS NalWritePciExConfigDword(NAL_DEVICE_LOCATION Location, uint32_t DwordIndex, uint32_t Value);
NAL_STATUS NalReadPciExConfig32(NAL_DEVICE_LOCATION Location, uint32_t DwordIndex, uint32_t *Value);
NAL_STATUS _NalWritePciExConfig32(NAL_DEVICE_LOCATION Location, uint32_t DwordIndex, uint32_t Value);
NAL_STATUS NalReadPciExConfigBytes(NAL_DEVICE_LOCATION Location, uint32_t ByteOffset, uint32_t Length, void *Buffer);
NAL_STATUS NalReadPciExConfigspace(NAL_DEVICE_LOCATION Location, uint32_t ByteOffset, uint32_t Length, void *Buffer);
NAL_STATUS NalWritePciExConfigWord(NAL_DEVICE_LOCATION Location, uint32_t ByteOffset, uint16_t Value);
NAL_STATUS NalWritePCiExConfigSpace(NAL_DEVICE_LOCATION Location, uint32_t ByteOffset, uint32_t Length,
                                    const void *Buffer);
// Zeroes Buffer and reads DwordCount (1-1024) dwords until one fails.
NAL_STATUS _NalReadPciExConfigDwords(NAL_DEVICE_LOCATION Location, uint32_t *Buffer, uint32_t DwordCount);
NAL_STATUS _NalGetPciExpressConfigAddress(NAL_DEVICE_LOCATION Location, NAL_PHYSICAL_ADDRESS *Address);

// Capability walk over a configuration image (at least 256 bytes): the
// capability's place in the image and its offset, or NULL. At most 48 hops,
// pointers masked with 0xFC, a pointer below 0x40 ends the walk.
uint8_t *_NalFindPciCapability(uint8_t *ConfigurationImage, uint8_t CapabilityId, uint32_t *Offset);

// ---------------------------------------------------------------------------
// Adapter OS record, register access and DMA memory
// ---------------------------------------------------------------------------

// One per open adapter, owned by the adapter record from _NalInitializeAdapterOs
// to _NalReleaseAdapterOs. The first five fields are copied from the adapter
// record by the core once the family has opened the adapter.
typedef struct {
  NAL_MAC_TYPE MacType;
  NAL_DEVICE_LOCATION DeviceLocation;
  NAL_PHYSICAL_ADDRESS PhysicalRegisterAddress;
  uint64_t RegisterAddress;  // mapped register BAR
  NAL_IO_ADDRESS IoAddress;  // I/O port base
  EFI_PCI_IO_PROTOCOL *PciIo;
  EFI_DEVICE_IO_PROTOCOL *DeviceIo;      // firmware before EFI 1.10
  EFI_DEVICE_PATH_PROTOCOL *DevicePath;  // firmware before EFI 1.10
  uint64_t EfiPciAddress;                // bus << 24 | device << 16 | function << 8 (firmware before EFI 1.10)
} NAL_ADAPTER_OS_DATA;

// ---- What the core provides to this layer ----
// This layer lies below the NAL core and knows neither its adapter record nor
// its tables. The core defines these two functions (src/adapter_i.cpp); they
// are the only calls that go back up.
//
// The fields of an adapter record that belong to this layer: where the record
// keeps its OS record, the word this layer sets, and the flags the adapter was
// opened with. False for a NULL handle; the handle need not be listed yet,
// since the core calls _NalInitializeAdapterOs while it builds the record.
typedef struct {
  NAL_ADAPTER_OS_DATA **OsData;
  int32_t *OsReserved;
  NAL_INIT_FLAGS InitFlags;
} NAL_ADAPTER_OS_FIELDS;
bool _NalGetAdapterOsFields(NAL_ADAPTER_HANDLE Adapter, NAL_ADAPTER_OS_FIELDS *Fields);
// Forgets what the core kept from an earlier start-up (its open handles, the
// configuration window and ACPI tables it looked up); NalInitializeOsLayer
// calls it, so that a new platform is never seen through the old one's state.
void _NalResetCoreState(void);

// 0, NAL_INVALID_ADAPTER_HANDLE (NULL adapter, no memory) or NAL_INITIALIZATION_FAILED.
NAL_STATUS _NalInitializeAdapterOs(NAL_DEVICE_LOCATION Location, NAL_DEVICE *Device, NAL_ADAPTER_HANDLE Adapter,
                                   NAL_INIT_FLAGS InitFlags);
NAL_STATUS _NalReleaseAdapterOs(NAL_ADAPTER_HANDLE Adapter);
NAL_STATUS _NalBindPciIoProtocol(NAL_DEVICE_LOCATION Location, NAL_ADAPTER_OS_DATA *OsData);
NAL_STATUS _NalBindDeviceIoProtocol(NAL_DEVICE_LOCATION Location, NAL_ADAPTER_OS_DATA *OsData);
NAL_STATUS _NalStopStartNetworkDrivers(EFI_HANDLE ImageHandle, bool Stop);
NAL_STATUS _NalStopNetworkDrivers(NAL_ADAPTER_HANDLE Adapter);

// Adapter access variants (PCI I/O pass-through with absolute addresses, or
// Device I/O). Reads answer all ones for a NULL adapter or a failing firmware
// call; writes true on success.
uint8_t _NalPciIoReadAdapterPort8(NAL_ADAPTER_HANDLE Handle, NAL_IO_ADDRESS Port);
uint16_t _NalPciIoReadAdapterPort16(NAL_ADAPTER_HANDLE Handle, NAL_IO_ADDRESS Port);
uint32_t _NalPciIoReadAdapterPort32(NAL_ADAPTER_HANDLE Handle, NAL_IO_ADDRESS Port);
bool _NalPciIoWriteAdapterPort8(NAL_ADAPTER_HANDLE Handle, NAL_IO_ADDRESS Port, uint8_t Value);
bool _NalPciIoWriteAdapterPort16(NAL_ADAPTER_HANDLE Handle, NAL_IO_ADDRESS Port, uint16_t Value);
bool _NalPciIoWriteAdapterPort32(NAL_ADAPTER_HANDLE Handle, NAL_IO_ADDRESS Port, uint32_t Value);
uint8_t _NalPciIoReadAdapterMemory8(NAL_ADAPTER_HANDLE Handle, uint64_t Address);
uint16_t _NalPciIoReadAdapterMemory16(NAL_ADAPTER_HANDLE Handle, uint64_t Address);
uint32_t _NalPciIoReadAdapterMemory32(NAL_ADAPTER_HANDLE Handle, uint64_t Address);
bool _NalPciIoWriteAdapterMemory8(NAL_ADAPTER_HANDLE Handle, uint64_t Address, uint8_t Value);
bool _NalPciIoWriteAdapterMemory16(NAL_ADAPTER_HANDLE Handle, uint64_t Address, uint16_t Value);
bool _NalPciIoWriteAdapterMemory32(NAL_ADAPTER_HANDLE Handle, uint64_t Address, uint32_t Value);
uint8_t _NalDeviceIoReadAdapterPort8(NAL_ADAPTER_HANDLE Handle, NAL_IO_ADDRESS Port);
uint16_t _NalDeviceIoReadAdapterPort16(NAL_ADAPTER_HANDLE Handle, NAL_IO_ADDRESS Port);
uint32_t _NalDeviceIoReadAdapterPort32(NAL_ADAPTER_HANDLE Handle, NAL_IO_ADDRESS Port);
bool _NalDeviceIoWriteAdapterPort8(NAL_ADAPTER_HANDLE Handle, NAL_IO_ADDRESS Port, uint8_t Value);
bool _NalDeviceIoWriteAdapterPort16(NAL_ADAPTER_HANDLE Handle, NAL_IO_ADDRESS Port, uint16_t Value);
bool _NalDeviceIoWriteAdapterPort32(NAL_ADAPTER_HANDLE Handle, NAL_IO_ADDRESS Port, uint32_t Value);
uint8_t _NalDeviceIoReadAdapterMemory8(NAL_ADAPTER_HANDLE Handle, uint64_t Address);
uint16_t _NalDeviceIoReadAdapterMemory16(NAL_ADAPTER_HANDLE Handle, uint64_t Address);
uint32_t _NalDeviceIoReadAdapterMemory32(NAL_ADAPTER_HANDLE Handle, uint64_t Address);
bool _NalDeviceIoWriteAdapterMemory8(NAL_ADAPTER_HANDLE Handle, uint64_t Address, uint8_t Value);
bool _NalDeviceIoWriteAdapterMemory16(NAL_ADAPTER_HANDLE Handle, uint64_t Address, uint16_t Value);
bool _NalDeviceIoWriteAdapterMemory32(NAL_ADAPTER_HANDLE Handle, uint64_t Address, uint32_t Value);

// Register and port access used by every family: Address is the mapped
// register address (the mapped BAR plus the register offset), Port the
// absolute port. Port reads answer 0 when port I/O is not allowed.
uint8_t NalReadPort8(NAL_ADAPTER_HANDLE Handle, NAL_IO_ADDRESS Port);
uint16_t NalReadPort16(NAL_ADAPTER_HANDLE Handle, NAL_IO_ADDRESS Port);
uint32_t NalReadPort32(NAL_ADAPTER_HANDLE Handle, NAL_IO_ADDRESS Port);
bool NalWritePort8(NAL_ADAPTER_HANDLE Handle, NAL_IO_ADDRESS Port, uint8_t Value);
bool NalWritePort16(NAL_ADAPTER_HANDLE Handle, NAL_IO_ADDRESS Port, uint16_t Value);
bool NalWritePort32(NAL_ADAPTER_HANDLE Handle, NAL_IO_ADDRESS Port, uint32_t Value);
uint8_t NalReadMappedMemory8(NAL_ADAPTER_HANDLE Handle, uint64_t Address);
uint16_t NalReadMappedMemory16(NAL_ADAPTER_HANDLE Handle, uint64_t Address);
uint32_t NalReadMappedMemory32(NAL_ADAPTER_HANDLE Handle, uint64_t Address);
bool NalWriteMappedMemory8(NAL_ADAPTER_HANDLE Handle, uint64_t Address, uint8_t Value);
bool NalWriteMappedMemory16(NAL_ADAPTER_HANDLE Handle, uint64_t Address, uint16_t Value);
bool NalWriteMappedMemory32(NAL_ADAPTER_HANDLE Handle, uint64_t Address, uint32_t Value);

// DMA memory: a block of whole pages at or below 4 GiB through the function's
// PCI I/O, tracked in a table of NAL_DMA_MEMORY_BLOCK_COUNT rows. With a
// DeviceAddress output the block is mapped for common-buffer bus-master access
// and the device (bus) address, never the host address, is stored there.
// Returns the (aligned) host address or NULL.
constexpr uint32_t NAL_DMA_MEMORY_BLOCK_COUNT = 50000;
void *_NalAllocateDeviceDmaMemoryOs(NAL_ADAPTER_HANDLE Handle, uint32_t Size, uint32_t Alignment,
                                    NAL_PHYSICAL_ADDRESS *DeviceAddress);
void _NalFreeDeviceDmaMemoryOs(NAL_ADAPTER_HANDLE Handle, void *Address);
// Device address of a host address inside a mapped DMA block; 0 otherwise
// (also for a block allocated without a device mapping).
NAL_PHYSICAL_ADDRESS NalGetPhysicalAddress(const void *Address);

// Answers NAL_NOT_SUPPORTED_IN_CURRENT_MODE: the memory is not held exclusively.
NAL_STATUS _NalIsPciMemoryExclusiveOs(const NAL_DEVICE *Device, bool *Exclusive);
