// Start-up and shutdown of the OS layer, the platform-wide port and memory
// accessors over the two firmware paths, and the fixed answers of this
// platform.
#include "src/efi2/efios_i.h"

#include <string.h>

// One shared state record holds the firmware pointers, the root bridge table and a set of twelve
// access functions for ports and memory. Start-up fills that set with failing functions, then
// replaces it with the functions of one firmware path, chosen by the firmware's revision, once
// that path is bound. Callers go through the set, and each function takes the bridge or interface
// from the same record at the moment of the access. Shutdown frees the table and puts the failing
// functions back. Start-up has to run before the accessors are of use, since binding a path is
// what gives them a target.
constinit NAL_OS_STATE NalOsState = {};

namespace {

constexpr EFI_GUID kRootBridgeIoGuid = EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_GUID;
constexpr EFI_GUID kDeviceIoGuid = EFI_DEVICE_IO_PROTOCOL_GUID;
constexpr EFI_GUID kAcpi20TableGuid = EFI_ACPI_20_TABLE_GUID;
constexpr EFI_GUID kAcpi10TableGuid = ACPI_TABLE_GUID;

// A descriptor list that never reaches its end tag is not walked for ever.
constexpr uint32_t kMaxBusDescriptors = 64;

// Bound whenever no firmware path is usable, so a call after a failed
// start-up answers "failed" instead of jumping to NULL.
constexpr NAL_OS_PLATFORM_ACCESSORS kFailingAccessors = _NalFailingAccessors<NAL_OS_PLATFORM_ACCESSORS>();

// clang-format off
constexpr NAL_OS_PLATFORM_ACCESSORS kRootBridgeAccessors = {
    _NalRootBridgeReadPort8,    _NalRootBridgeReadPort16,    _NalRootBridgeReadPort32,
    _NalRootBridgeWritePort8,   _NalRootBridgeWritePort16,   _NalRootBridgeWritePort32,
    _NalRootBridgeReadMemory8,  _NalRootBridgeReadMemory16,  _NalRootBridgeReadMemory32,
    _NalRootBridgeWriteMemory8, _NalRootBridgeWriteMemory16, _NalRootBridgeWriteMemory32,
};
// clang-format on

// clang-format off
constexpr NAL_OS_PLATFORM_ACCESSORS kDeviceIoAccessors = {
    _NalDeviceIoReadPort8,    _NalDeviceIoReadPort16,    _NalDeviceIoReadPort32,
    _NalDeviceIoWritePort8,   _NalDeviceIoWritePort16,   _NalDeviceIoWritePort32,
    _NalDeviceIoReadMemory8,  _NalDeviceIoReadMemory16,  _NalDeviceIoReadMemory32,
    _NalDeviceIoWriteMemory8, _NalDeviceIoWriteMemory16, _NalDeviceIoWriteMemory32,
};
// clang-format on

// ---- Root-bridge path: the current bridge's Io and Mem access.
EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *CurrentRootBridge(void) {
  // The index is checked against the count as well as the pointer, because the count grows during
  // binding and drops to 0 on release. With no table or an index out of range the caller gets
  // NULL, which the read and write helpers turn into a failed access.
  if (NalOsState.RootBridges == NULL || NalOsState.CurrentRootBridge >= NalOsState.RootBridgeCount) return NULL;
  return NalOsState.RootBridges[NalOsState.CurrentRootBridge].RootBridge;
}

// T and Width must describe the same size, since the firmware stores Width's number of bytes into
// a variable of type T. A failed read answers all ones, which a caller cannot tell from a register
// that really holds that value.
template <typename T>
T RootBridgeRead(bool Io, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width, uint64_t Address) {
  // The outer cast matters for narrow types: ~ works on an int, so for uint8_t it gives -1, and
  // the cast brings that back to 0xFF.
  T value = (T) ~(T)0;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *bridge = CurrentRootBridge();
  if (bridge == NULL) return value;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_ACCESS *access = Io ? &bridge->Io : &bridge->Mem;
  // All ones are built afresh here instead of returning value, because a failing call may already
  // have written part of it.
  if (access->Read == NULL || EFI_ERROR(access->Read(bridge, Width, Address, 1, &value))) return (T) ~(T)0;
  return value;
}

// Success means that the firmware accepted the single element; nothing is read back. A missing
// bridge, an empty Write slot and an error status all come out as false.
template <typename T>
bool RootBridgeWrite(bool Io, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width, uint64_t Address, T Value) {
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *bridge = CurrentRootBridge();
  if (bridge == NULL) return false;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_ACCESS *access = Io ? &bridge->Io : &bridge->Mem;
  return access->Write != NULL && !EFI_ERROR(access->Write(bridge, Width, Address, 1, &Value));
}

// ---- Device I/O path (firmware older than EFI 1.10): the platform's interface.
template <typename T>
T DeviceIoRead(bool Io, uint32_t Width, uint64_t Address) {
  return _NalDeviceIoAccessRead<T>(NalOsState.DeviceIo, Io, Width, Address);
}

// T is deduced from Value, so a wrapper's parameter type sets the size of the element and has to
// agree with the Width it passes.
template <typename T>
bool DeviceIoWrite(bool Io, uint32_t Width, uint64_t Address, T Value) {
  return _NalDeviceIoAccessWrite(NalOsState.DeviceIo, Io, Width, Address, Value);
}

// Pointer, count and index are cleared together, so CurrentRootBridge and the index search see an
// empty table and not freed memory. A second call finds NULL and frees nothing, which lets
// start-up, failed binding and shutdown all use it.
void FreeRootBridges(void) {
  if (NalOsState.RootBridges != NULL) NAL_FREE(NalOsState.RootBridges);
  NalOsState.RootBridges = NULL;
  NalOsState.RootBridgeCount = 0;
  NalOsState.CurrentRootBridge = 0;
}

// The Device I/O protocol sits on the handle of the root device path.
NAL_STATUS BindDeviceIoPath(EFI_BOOT_SERVICES *BootServices) {
  // This is a device path made of the end node alone: type 0x7F, subtype 0xFF, then the node's
  // length of 4 as a low and a high byte.
  EFI_DEVICE_PATH_PROTOCOL end = {0x7F, 0xFF, {sizeof(EFI_DEVICE_PATH_PROTOCOL), 0}};
  // LocateDevicePath moves the pointer it is given, so it gets a local copy of the address.
  EFI_DEVICE_PATH_PROTOCOL *path = &end;
  EFI_HANDLE handle = NULL;
  if (BootServices->LocateDevicePath == NULL || BootServices->HandleProtocol == NULL) return NAL_INITIALIZATION_FAILED;
  if (EFI_ERROR(BootServices->LocateDevicePath(&kDeviceIoGuid, &path, &handle))) return NAL_INITIALIZATION_FAILED;
  VOID *iface = NULL;
  if (EFI_ERROR(BootServices->HandleProtocol(handle, &kDeviceIoGuid, &iface)) || iface == NULL) {
    return NAL_INITIALIZATION_FAILED;
  }
  // The interface is stored before the accessors are switched over, and both happen only after
  // every lookup has succeeded. An earlier return leaves the failing accessors in place.
  NalOsState.DeviceIo = (EFI_DEVICE_IO_PROTOCOL *)iface;
  NalOsState.Platform = kDeviceIoAccessors;
  return NAL_SUCCESS;
}

// Every handle with the PCI Root Bridge I/O protocol becomes a table entry
// with its segment and bus range.
NAL_STATUS BindRootBridgePath(EFI_BOOT_SERVICES *BootServices) {
  if (BootServices->LocateHandle == NULL || BootServices->HandleProtocol == NULL) return NAL_INITIALIZATION_FAILED;
  // The first call offers room for one handle on the stack, so a machine with a single root bridge
  // needs no temporary list. With more, the firmware answers EFI_BUFFER_TOO_SMALL and writes the
  // needed number of bytes into size.
  UINTN size = sizeof(EFI_HANDLE);
  EFI_HANDLE first = NULL;
  EFI_HANDLE *handles = &first;
  EFI_STATUS status = BootServices->LocateHandle(ByProtocol, &kRootBridgeIoGuid, NULL, &size, handles);
  if (status == EFI_BUFFER_TOO_SMALL) {
    handles = (EFI_HANDLE *)NAL_ALLOC(size);
    if (handles == NULL) return NAL_RESOURCE_ALLOCATION_FAILED;
    status = BootServices->LocateHandle(ByProtocol, &kRootBridgeIoGuid, NULL, &size, handles);
  }
  NAL_STATUS result = NAL_SUCCESS;
  // After a successful call size holds the bytes used, not the room offered. With 8-byte handles
  // and four bridges it is 32, which gives a count of 4.
  uint64_t count = size / sizeof(EFI_HANDLE);
  if (EFI_ERROR(status) || count == 0) {
    result = NAL_INITIALIZATION_FAILED;
  } else {
    NalOsState.RootBridges = (NAL_OS_ROOT_BRIDGE *)NAL_ALLOC(count * sizeof(NAL_OS_ROOT_BRIDGE));
    if (NalOsState.RootBridges == NULL) result = NAL_RESOURCE_ALLOCATION_FAILED;
  }
  for (uint64_t i = 0; result == NAL_SUCCESS && i < count; ++i) {
    VOID *iface = NULL;
    // One handle without a usable interface fails the whole binding, so a table that stays bound
    // covers every handle the firmware listed.
    if (EFI_ERROR(BootServices->HandleProtocol(handles[i], &kRootBridgeIoGuid, &iface)) || iface == NULL) {
      result = NAL_INITIALIZATION_FAILED;
      break;
    }
    NAL_OS_ROOT_BRIDGE *entry = &NalOsState.RootBridges[i];
    entry->RootBridge = (EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *)iface;
    entry->Segment = entry->RootBridge->SegmentNumber;
    _NalGetRootBridgeBusRange(entry->RootBridge, &entry->LowestBus, &entry->HighestBus);
    // The count rises only once the entry is complete, so it never includes an entry that is not
    // filled in.
    NalOsState.RootBridgeCount = i + 1;
  }
  // The handle list is scratch memory and is released on success and failure alike, unless it is
  // still the single variable on the stack.
  if (handles != &first) NAL_FREE(handles);
  if (result != NAL_SUCCESS) {
    FreeRootBridges();
    return result;
  }
  NalOsState.CurrentRootBridge = 0;
  // The accessors are switched last, when the table and the current index are ready for them.
  // Index 0 makes the first listed bridge the target of platform-wide port and memory accesses.
  NalOsState.Platform = kRootBridgeAccessors;
  return NAL_SUCCESS;
}

// Each step depends on the one before: without a mask no log is opened, and without an open log
// nothing is enabled or printed. A failure here is not reported, so start-up goes on without a
// log.
void SetUpDebugLog(void) {
  NAL_DEBUG_MASK mask = 0;
  if (!_NalGetDebugMaskFromEnvironment(&mask)) return;
  if (_NalOpenDebugLog() != NAL_SUCCESS) return;
  _NalEnableDebugLog(mask);
  _NalPrintEnvironmentInfo();
}

// An entry must match the GUID and also begin with the RSDP signature; one that fails either test
// is passed over and the search goes on. The signature is eight characters including the trailing
// space and has no terminator, hence memcmp with a length.
void *FindRsdpByGuid(const EFI_GUID *Guid) {
  EFI_SYSTEM_TABLE *systemTable = NalOsState.SystemTable;
  if (systemTable == NULL || systemTable->ConfigurationTable == NULL) return NULL;
  for (UINTN i = 0; i < systemTable->NumberOfTableEntries; ++i) {
    EFI_CONFIGURATION_TABLE *entry = &systemTable->ConfigurationTable[i];
    if (!EfiGuidEqual(&entry->VendorGuid, Guid) || entry->VendorTable == NULL) continue;
    if (memcmp(entry->VendorTable, "RSD PTR ", 8) == 0) return entry->VendorTable;
  }
  return NULL;
}

}  // namespace

// A repeated call starts from a clean record, and FreeRootBridges releases the table of the
// earlier start. The system table is stored first because _NalBootServices reads it from the
// record. If it is NULL, the revision becomes 0 and the call returns NAL_INITIALIZATION_FAILED
// with the failing accessors bound.
NAL_STATUS NalInitializeOsLayer(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  NalOsState.ImageHandle = ImageHandle;
  NalOsState.SystemTable = SystemTable;
  NalOsState.FirmwareRevision = SystemTable != NULL ? SystemTable->Hdr.Revision : 0;
  NalOsState.DeviceIo = NULL;
  NalOsState.TicksPerMicrosecond = 0;
  NalOsState.Platform = kFailingAccessors;
  _NalResetAdapterAccessors();
  _NalResetDebugTimeStamp();
  _NalResetCoreState();
  FreeRootBridges();

  NAL_STATUS status = NAL_INITIALIZATION_FAILED;
  EFI_BOOT_SERVICES *bootServices = _NalBootServices();
  if (bootServices != NULL) {
    SetUpDebugLog();
    // The revision keeps the major number in the upper 16 bits and the minor in the lower. 0x10002
    // (1.02) is below 0x1000A (1.10) and takes Device I/O; 0x2001E (2.30) takes the root bridges.
    // _NalAccessPciConfigOs repeats this test, so the two must agree.
    if (NalOsState.FirmwareRevision < NAL_OS_ROOT_BRIDGE_MIN_REVISION) {
      status = BindDeviceIoPath(bootServices);
    } else {
      status = BindRootBridgePath(bootServices);
    }
    if (status == NAL_SUCCESS) {
      // Calibration and the DMA table reset run only with a bound path; otherwise
      // TicksPerMicrosecond keeps the 0 set above.
      _NalCalibrateTimeStamp();
      _NalResetDmaMemoryTable();
    }
  }
  return status;
}

// Platform accesses made after this call answer all ones or false. The system table pointer stays
// in the record, so _NalBootServices still works.
NAL_STATUS NalReleaseOsLayer(void) {
  FreeRootBridges();
  NalOsState.Platform = kFailingAccessors;
  _NalCloseDebugLog();
  return NAL_SUCCESS;
}

// This reports that a system table was handed over, not that a firmware path was bound; it is also
// true when binding failed.
bool _NalIsOsLayerStarted(void) { return NalOsState.SystemTable != NULL; }

// In these wrappers true selects the bridge's Io access and false its Mem access. The template
// type, the width constant and the return type have to change together.
uint8_t _NalRootBridgeReadPort8(NAL_IO_ADDRESS Port) { return RootBridgeRead<uint8_t>(true, EfiPciWidthUint8, Port); }
uint16_t _NalRootBridgeReadPort16(NAL_IO_ADDRESS Port) {
  return RootBridgeRead<uint16_t>(true, EfiPciWidthUint16, Port);
}
uint32_t _NalRootBridgeReadPort32(NAL_IO_ADDRESS Port) {
  return RootBridgeRead<uint32_t>(true, EfiPciWidthUint32, Port);
}
bool _NalRootBridgeWritePort8(NAL_IO_ADDRESS Port, uint8_t Value) {
  return RootBridgeWrite(true, EfiPciWidthUint8, Port, Value);
}
bool _NalRootBridgeWritePort16(NAL_IO_ADDRESS Port, uint16_t Value) {
  return RootBridgeWrite(true, EfiPciWidthUint16, Port, Value);
}
bool _NalRootBridgeWritePort32(NAL_IO_ADDRESS Port, uint32_t Value) {
  return RootBridgeWrite(true, EfiPciWidthUint32, Port, Value);
}
uint8_t _NalRootBridgeReadMemory8(NAL_PHYSICAL_ADDRESS Address) {
  return RootBridgeRead<uint8_t>(false, EfiPciWidthUint8, Address);
}
uint16_t _NalRootBridgeReadMemory16(NAL_PHYSICAL_ADDRESS Address) {
  return RootBridgeRead<uint16_t>(false, EfiPciWidthUint16, Address);
}
uint32_t _NalRootBridgeReadMemory32(NAL_PHYSICAL_ADDRESS Address) {
  return RootBridgeRead<uint32_t>(false, EfiPciWidthUint32, Address);
}
bool _NalRootBridgeWriteMemory8(NAL_PHYSICAL_ADDRESS Address, uint8_t Value) {
  return RootBridgeWrite(false, EfiPciWidthUint8, Address, Value);
}
bool _NalRootBridgeWriteMemory16(NAL_PHYSICAL_ADDRESS Address, uint16_t Value) {
  return RootBridgeWrite(false, EfiPciWidthUint16, Address, Value);
}
bool _NalRootBridgeWriteMemory32(NAL_PHYSICAL_ADDRESS Address, uint32_t Value) {
  return RootBridgeWrite(false, EfiPciWidthUint32, Address, Value);
}

// The same twelve slots over Device I/O. The interface pointer is fetched from the shared record
// on each call, so nothing is cached here.
uint8_t _NalDeviceIoReadPort8(NAL_IO_ADDRESS Port) { return DeviceIoRead<uint8_t>(true, EfiPciWidthUint8, Port); }
uint16_t _NalDeviceIoReadPort16(NAL_IO_ADDRESS Port) { return DeviceIoRead<uint16_t>(true, EfiPciWidthUint16, Port); }
uint32_t _NalDeviceIoReadPort32(NAL_IO_ADDRESS Port) { return DeviceIoRead<uint32_t>(true, EfiPciWidthUint32, Port); }
bool _NalDeviceIoWritePort8(NAL_IO_ADDRESS Port, uint8_t Value) {
  return DeviceIoWrite(true, EfiPciWidthUint8, Port, Value);
}
bool _NalDeviceIoWritePort16(NAL_IO_ADDRESS Port, uint16_t Value) {
  return DeviceIoWrite(true, EfiPciWidthUint16, Port, Value);
}
bool _NalDeviceIoWritePort32(NAL_IO_ADDRESS Port, uint32_t Value) {
  return DeviceIoWrite(true, EfiPciWidthUint32, Port, Value);
}
uint8_t _NalDeviceIoReadMemory8(NAL_PHYSICAL_ADDRESS Address) {
  return DeviceIoRead<uint8_t>(false, EfiPciWidthUint8, Address);
}
uint16_t _NalDeviceIoReadMemory16(NAL_PHYSICAL_ADDRESS Address) {
  return DeviceIoRead<uint16_t>(false, EfiPciWidthUint16, Address);
}
uint32_t _NalDeviceIoReadMemory32(NAL_PHYSICAL_ADDRESS Address) {
  return DeviceIoRead<uint32_t>(false, EfiPciWidthUint32, Address);
}
bool _NalDeviceIoWriteMemory8(NAL_PHYSICAL_ADDRESS Address, uint8_t Value) {
  return DeviceIoWrite(false, EfiPciWidthUint8, Address, Value);
}
bool _NalDeviceIoWriteMemory16(NAL_PHYSICAL_ADDRESS Address, uint16_t Value) {
  return DeviceIoWrite(false, EfiPciWidthUint16, Address, Value);
}
bool _NalDeviceIoWriteMemory32(NAL_PHYSICAL_ADDRESS Address, uint32_t Value) {
  return DeviceIoWrite(false, EfiPciWidthUint32, Address, Value);
}

// The NULL test covers calls made before the first start-up, when the zero-initialised record has
// empty slots. The answer is then the same as from a failed read.
uint32_t NalReadPhysicalMemory32(NAL_PHYSICAL_ADDRESS Address) {
  return NalOsState.Platform.ReadMemory32 != NULL ? NalOsState.Platform.ReadMemory32(Address) : 0xFFFFFFFFu;
}

bool NalWritePhysicalMemory32(NAL_PHYSICAL_ADDRESS Address, uint32_t Value) {
  return NalOsState.Platform.WriteMemory32 != NULL && NalOsState.Platform.WriteMemory32(Address, Value);
}

// The answer starts as buses 0 to 255 and is narrowed only by a bus descriptor, so a bridge that
// reports no configuration covers its whole segment. A descriptor with minimum 0x40 and maximum
// 0x7F gives 64 to 127, both included. Either output pointer may be NULL.
void _NalGetRootBridgeBusRange(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *RootBridge, uint16_t *LowestBus, uint16_t *HighestBus) {
  uint16_t lowest = 0;
  uint16_t highest = 255;
  VOID *resources = NULL;
  if (RootBridge != NULL && RootBridge->Configuration != NULL &&
      !EFI_ERROR(RootBridge->Configuration(RootBridge, &resources)) && resources != NULL) {
    const uint8_t *cursor = (const uint8_t *)resources;
    // The walk stops at the first byte that is not an address space tag, which is how the end tag
    // finishes it.
    for (uint32_t n = 0; n < kMaxBusDescriptors && *cursor == ACPI_ADDRESS_SPACE_DESCRIPTOR; ++n) {
      EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR descriptor;
      // The descriptor is copied out because a later one in the list may not be aligned for its
      // 64-bit fields.
      memcpy(&descriptor, cursor, sizeof(descriptor));
      if (descriptor.ResType == ACPI_ADDRESS_SPACE_TYPE_BUS) {
        lowest = (uint16_t)descriptor.AddrRangeMin;
        highest = (uint16_t)descriptor.AddrRangeMax;
        break;
      }
      cursor += sizeof(EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR);
    }
  }
  if (LowestBus != NULL) *LowestBus = lowest;
  if (HighestBus != NULL) *HighestBus = highest;
}

void *_NalFindAcpiRsdpInConfigTable(void) {
  void *rsdp = FindRsdpByGuid(&kAcpi20TableGuid);
  return rsdp != NULL ? rsdp : FindRsdpByGuid(&kAcpi10TableGuid);
}

// The answer is a constant, so it works before start-up, and a NULL pointer still returns true.
bool NalGetOsType(uint32_t *OsType) {
  if (OsType != NULL) *OsType = 20;
  return true;
}

bool _NalIsQvDriverConnected(void) { return true; }
bool _NalIsDriverlessMode(void) { return false; }
uint32_t NalGetMaximumBufferSize(void) { return 0x10000; }
NAL_STATUS _NalReturnSuccess(void) { return NAL_SUCCESS; }
void _NalNoOperation(void) {}
