// The adapter's OS record: binding an adapter to the firmware's protocol for
// its PCI function, the register and port access through it, and stopping
// and restarting the platform's network drivers around an open adapter.
#include "src/efi2/efios_i.h"

#include <string.h>

namespace {

// Gives each adapter a record of its firmware interface and sends register and port calls to it.
// _NalInitializeAdapterOs picks one of two bind functions by firmware revision; that function
// fills the record and copies a table of twelve accessors into NalOsState.Adapter. The public
// NalRead and NalWrite functions call through this table into typed templates, which look the
// interface up again from the adapter handle. The table is shared by the whole process while the
// interface pointer belongs to one adapter, so access works only between that adapter's
// initialisation and its release. Drivers are stopped after a successful bind and started again
// after the record is freed.
constexpr EFI_GUID kDeviceIoGuid = EFI_DEVICE_IO_PROTOCOL_GUID;
constexpr EFI_GUID kDriverStopGuid = {0x34D59603, 0x1428, 0x4429, {0xA4, 0x14, 0xE6, 0xB3, 0xB5, 0xFD, 0x7D, 0xC1}};

constexpr NAL_DEBUG_MASK kInitMask = 0x200u;
constexpr NAL_DEBUG_MASK kReleaseMask = 0x400u;
constexpr NAL_DEBUG_MASK kDriverMask = 0x4000u;
constexpr NAL_DEBUG_MASK kEntryMask = 0x10200u;
// Requested as one set first; EnableDeviceAttributes falls back to the part of it that the
// function supports.
constexpr UINT64 kWantedAttributes =
    EFI_PCI_IO_ATTRIBUTE_IO | EFI_PCI_IO_ATTRIBUTE_MEMORY | EFI_PCI_IO_ATTRIBUTE_BUS_MASTER;
// These widths are the base-2 logarithm of the access size in bytes: 0 is one byte, 1 is two, 2 is
// four.
constexpr uint32_t kDeviceIoWidth8 = 0;
constexpr uint32_t kDeviceIoWidth16 = 1;
constexpr uint32_t kDeviceIoWidth32 = 2;

// The platform's network drivers publish this protocol: a stop and a start
// function, in that order.
typedef EFI_STATUS(EFIAPI *NAL_DRIVER_STOP_START_FUNCTION)(VOID *This);
// The untyped pointer from OpenProtocol is cast to this layout, so the position of a field decides
// which driver function runs. Swapping the two would start drivers when a stop was requested.
typedef struct {
  NAL_DRIVER_STOP_START_FUNCTION StopDriver;
  NAL_DRIVER_STOP_START_FUNCTION StartDriver;
} NAL_DRIVER_STOP_PROTOCOL;

// The PciDevicePath member is cast to this type before the call, so the signature and calling
// convention here must match what the firmware implements.
typedef EFI_STATUS(EFIAPI *NAL_DEVICE_IO_PCI_DEVICE_PATH)(EFI_DEVICE_IO_PROTOCOL *This, UINT64 PciAddress,
                                                          EFI_DEVICE_PATH_PROTOCOL **PciDevicePath);

// NULL covers two cases: the handle was not accepted, or the adapter has no record yet or any
// more. Callers treat both as "no interface".
NAL_ADAPTER_OS_DATA *OsDataOf(NAL_ADAPTER_HANDLE Handle) {
  NAL_ADAPTER_OS_FIELDS fields;
  return _NalGetAdapterOsFields(Handle, &fields) ? *fields.OsData : NULL;
}

// ---- PCI I/O variants: BAR index "pass-through", absolute addresses.
template <typename T>
T PciIoRead(NAL_ADAPTER_HANDLE Handle, bool Io, EFI_PCI_IO_PROTOCOL_WIDTH Width, uint64_t Address) {
  // The outer cast is needed because ~ promotes small types to int: for uint8_t, ~0 is the int -1,
  // and the cast brings it back to 0xFF.
  T value = (T) ~(T)0;
  NAL_ADAPTER_OS_DATA *osData = OsDataOf(Handle);
  EFI_PCI_IO_PROTOCOL *pciIo = osData != NULL ? osData->PciIo : NULL;
  // All ones is also what a read from an absent PCI function gives, so a caller can't tell a
  // failed read from a register that really holds that value.
  if (pciIo == NULL) return value;
  EFI_PCI_IO_PROTOCOL_ACCESS *access = Io ? &pciIo->Io : &pciIo->Mem;
  // The pass-through BAR index makes the firmware take Address as it stands instead of adding it
  // to the base of one of the function's BARs. The count of 1 means a single element of Width,
  // which must match the size of T because the result is stored straight into value.
  if (access->Read == NULL || EFI_ERROR(access->Read(pciIo, Width, EFI_PCI_IO_PASS_THROUGH_BAR, Address, 1, &value))) {
    // Builds the all-ones result afresh, since a Read that failed may already have changed value.
    return (T) ~(T)0;
  }
  return value;
}

// Writes one element and reports whether the firmware accepted it. Value is taken by copy so that
// its address can be handed to Write. A missing record, interface or Write function gives false,
// the same result as a firmware error.
template <typename T>
bool PciIoWrite(NAL_ADAPTER_HANDLE Handle, bool Io, EFI_PCI_IO_PROTOCOL_WIDTH Width, uint64_t Address, T Value) {
  NAL_ADAPTER_OS_DATA *osData = OsDataOf(Handle);
  EFI_PCI_IO_PROTOCOL *pciIo = osData != NULL ? osData->PciIo : NULL;
  if (pciIo == NULL) return false;
  EFI_PCI_IO_PROTOCOL_ACCESS *access = Io ? &pciIo->Io : &pciIo->Mem;
  return access->Write != NULL &&
         !EFI_ERROR(access->Write(pciIo, Width, EFI_PCI_IO_PASS_THROUGH_BAR, Address, 1, &Value));
}

// ---- Device I/O variants (firmware older than EFI 1.10): the adapter's own interface.
EFI_DEVICE_IO_PROTOCOL *DeviceIoOf(NAL_ADAPTER_HANDLE Handle) {
  NAL_ADAPTER_OS_DATA *osData = OsDataOf(Handle);
  // NULL here also covers an adapter that was bound through PCI I/O and so has no Device I/O
  // interface of its own.
  return osData != NULL ? osData->DeviceIo : NULL;
}

template <typename T>
T DeviceIoRead(NAL_ADAPTER_HANDLE Handle, bool Io, uint32_t Width, uint64_t Address) {
  // The interface may be NULL here and is passed on as it is, so that case is left to the shared
  // helper.
  return _NalDeviceIoAccessRead<T>(DeviceIoOf(Handle), Io, Width, Address);
}

template <typename T>
bool DeviceIoWrite(NAL_ADAPTER_HANDLE Handle, bool Io, uint32_t Width, uint64_t Address, T Value) {
  return _NalDeviceIoAccessWrite(DeviceIoOf(Handle), Io, Width, Address, Value);
}

// Before any adapter is bound: reads all ones, writes fail.
constexpr NAL_OS_ADAPTER_ACCESSORS kFailingAccessors = _NalFailingAccessors<NAL_OS_ADAPTER_ACCESSORS>();

// clang-format off
constexpr NAL_OS_ADAPTER_ACCESSORS kPciIoAccessors = {
    _NalPciIoReadAdapterPort8,    _NalPciIoReadAdapterPort16,    _NalPciIoReadAdapterPort32,
    _NalPciIoWriteAdapterPort8,   _NalPciIoWriteAdapterPort16,   _NalPciIoWriteAdapterPort32,
    _NalPciIoReadAdapterMemory8,  _NalPciIoReadAdapterMemory16,  _NalPciIoReadAdapterMemory32,
    _NalPciIoWriteAdapterMemory8, _NalPciIoWriteAdapterMemory16, _NalPciIoWriteAdapterMemory32,
};
// clang-format on

// clang-format off
constexpr NAL_OS_ADAPTER_ACCESSORS kDeviceIoAccessors = {
    _NalDeviceIoReadAdapterPort8,    _NalDeviceIoReadAdapterPort16,    _NalDeviceIoReadAdapterPort32,
    _NalDeviceIoWriteAdapterPort8,   _NalDeviceIoWriteAdapterPort16,   _NalDeviceIoWriteAdapterPort32,
    _NalDeviceIoReadAdapterMemory8,  _NalDeviceIoReadAdapterMemory16,  _NalDeviceIoReadAdapterMemory32,
    _NalDeviceIoWriteAdapterMemory8, _NalDeviceIoWriteAdapterMemory16, _NalDeviceIoWriteAdapterMemory32,
};
// clang-format on

// I/O, memory and bus-master decoding. Some firmware refuses the whole set
// (a function without I/O BARs, say): then what it supports is enabled.
void EnableDeviceAttributes(EFI_PCI_IO_PROTOCOL *PciIo) {
  // Enabling is best effort: the function returns nothing, and the bind that called it succeeds
  // whatever happens here.
  if (PciIo->Attributes == NULL) return;
  if (!EFI_ERROR(PciIo->Attributes(PciIo, EfiPciIoAttributeOperationEnable, kWantedAttributes, NULL))) return;
  UINT64 supported = 0;
  // For the "supported" operation the attribute argument plays no part; the answer comes back
  // through the last pointer.
  if (EFI_ERROR(PciIo->Attributes(PciIo, EfiPciIoAttributeOperationSupported, 0, &supported))) {
    NalDebugPrint(kInitMask, "PCI I/O attributes 0x%lx refused and supported attributes unknown\n",
                  (uint64_t)kWantedAttributes);
    return;
  }
  // Masking keeps the request inside the wanted set. If a function supports memory and bus-master
  // decoding but not I/O, the result is those two bits and the I/O bit that caused the refusal is
  // dropped. With no overlap the result is 0 and the call below enables nothing.
  UINT64 enable = supported & kWantedAttributes;
  EFI_STATUS status = PciIo->Attributes(PciIo, EfiPciIoAttributeOperationEnable, enable, NULL);
  NalDebugPrint(kInitMask, "PCI I/O attributes 0x%lx refused; enabled supported 0x%lx: %s\n",
                (uint64_t)kWantedAttributes, (uint64_t)enable, EFI_ERROR(status) ? "failed" : "done");
}

// Before start-up the process-wide pointers are still empty.
const NAL_OS_ADAPTER_ACCESSORS &Accessors(void) {
  // One member can stand for the whole table because the table is assigned as a unit, from sources
  // that fill all twelve entries. Code that sets single members would break this test.
  return NalOsState.Adapter.ReadMemory32 != NULL ? NalOsState.Adapter : kFailingAccessors;
}

}  // namespace

// Puts back the failing table for the whole process, so it affects access through any adapter that
// is still open.
void _NalResetAdapterAccessors(void) { NalOsState.Adapter = kFailingAccessors; }

// Fills OsData from the location but does not attach it to the adapter; the caller does that on
// success. The interface pointer is borrowed from the location, and release frees only the record
// around it.
NAL_STATUS _NalBindPciIoProtocol(NAL_DEVICE_LOCATION Location, NAL_ADAPTER_OS_DATA *OsData) {
  if (OsData == NULL) return NAL_INVALID_PARAMETER;
  // The shared table is switched before the location is checked and stays switched on failure.
  // That adapter then has no record, so the PCI I/O variants read all ones and refuse writes for
  // it.
  NalOsState.Adapter = kPciIoAccessors;
  // Only a location that came from the scan carries a PCI I/O interface.
  if (!NalIsNalDeviceLocation(Location) || Location.PciIo == NULL) return NAL_CONNECTION_TO_DRIVER_FAILED;
  OsData->PciIo = (EFI_PCI_IO_PROTOCOL *)Location.PciIo;
  EnableDeviceAttributes(OsData->PciIo);
  return NAL_SUCCESS;
}

// Finds the adapter's own Device I/O interface in steps: PCI address, device path, handle,
// interface. Each step needs the result of the one before, and a failure at any of them leaves
// DeviceIo unset and returns an error, after which the caller frees the record.
NAL_STATUS _NalBindDeviceIoProtocol(NAL_DEVICE_LOCATION Location, NAL_ADAPTER_OS_DATA *OsData) {
  if (OsData == NULL) return NAL_INVALID_PARAMETER;
  NalOsState.Adapter = kDeviceIoAccessors;
  uint32_t address = Location.Address;
  // Packs bus, device and function into one byte each above a zero low byte. Bus 2, device 3,
  // function 1 gives 0x02030100.
  OsData->EfiPciAddress = ((uint64_t)NalLocationBus(address) << 24) | ((uint64_t)NalLocationDevice(address) << 16) |
                          ((uint64_t)NalLocationFunction(address) << 8);
  EFI_BOOT_SERVICES *bs = _NalBootServices();
  // The platform-wide interface serves only to turn the PCI address into a device path; register
  // access later uses the interface found at the end of this function.
  EFI_DEVICE_IO_PROTOCOL *platformIo = NalOsState.DeviceIo;
  if (bs == NULL || platformIo == NULL || platformIo->PciDevicePath == NULL || bs->LocateDevicePath == NULL ||
      bs->HandleProtocol == NULL) {
    return NAL_CONNECTION_TO_DRIVER_FAILED;
  }
  EFI_DEVICE_PATH_PROTOCOL *path = NULL;
  NAL_DEVICE_IO_PCI_DEVICE_PATH pciDevicePath = (NAL_DEVICE_IO_PCI_DEVICE_PATH)platformIo->PciDevicePath;
  if (EFI_ERROR(pciDevicePath(platformIo, OsData->EfiPciAddress, &path)) || path == NULL) {
    return NAL_CONNECTION_TO_DRIVER_FAILED;
  }
  // Saved before LocateDevicePath, because that call moves path forward to the part it could not
  // match. Saving it afterwards would lose the start of the device path.
  OsData->DevicePath = path;
  EFI_HANDLE handle = NULL;
  // Yields the handle that supports Device I/O and lies closest to the device along the path,
  // which need not match the path to its end.
  if (EFI_ERROR(bs->LocateDevicePath(&kDeviceIoGuid, &path, &handle))) return NAL_CONNECTION_TO_DRIVER_FAILED;
  VOID *iface = NULL;
  if (EFI_ERROR(bs->HandleProtocol(handle, &kDeviceIoGuid, &iface)) || iface == NULL) {
    return NAL_CONNECTION_TO_DRIVER_FAILED;
  }
  OsData->DeviceIo = (EFI_DEVICE_IO_PROTOCOL *)iface;
  return NAL_SUCCESS;
}

// Builds the record, binds it, and attaches it to the adapter only once binding has succeeded, so
// other code never finds a half-filled record. If binding fails, the adapter is left with no
// record at all.
NAL_STATUS _NalInitializeAdapterOs(NAL_DEVICE_LOCATION Location, NAL_DEVICE *Device, NAL_ADAPTER_HANDLE Adapter,
                                   NAL_INIT_FLAGS InitFlags) {
  NalDebugPrint(kEntryMask, "Entering EFI _NalInitializeAdapterOs\n");
  NAL_ADAPTER_OS_FIELDS adapter;
  // The fields hold pointers into the adapter, so writing through OsReserved and OsData changes
  // the adapter itself and not a local copy.
  if (!_NalGetAdapterOsFields(Adapter, &adapter)) return NAL_INVALID_ADAPTER_HANDLE;
  *adapter.OsReserved = -1;
  // A record left from an earlier set-up is replaced, not leaked.
  if (*adapter.OsData != NULL) {
    // This happens before the new allocation, so a failure further down leaves the adapter without
    // its old record too.
    NAL_FREE(*adapter.OsData);
    *adapter.OsData = NULL;
  }
  NAL_ADAPTER_OS_DATA *osData = (NAL_ADAPTER_OS_DATA *)NAL_ALLOC(sizeof(NAL_ADAPTER_OS_DATA));
  if (osData == NULL) return NAL_MEMORY_ALLOCATION_FAILED;
  osData->DeviceLocation = Location;

  NAL_STATUS status;
  // The same revision limit decides here which interface is bound and, below and in
  // _NalReleaseAdapterOs, whether drivers are stopped and started. The three tests have to agree.
  if (NalOsState.FirmwareRevision < NAL_OS_ROOT_BRIDGE_MIN_REVISION) {
    status = _NalBindDeviceIoProtocol(Location, osData);
  } else {
    status = _NalBindPciIoProtocol(Location, osData);
  }
  if (status != NAL_SUCCESS) {
    uint32_t dwords[2] = {Location.Address, Location.Signature};
    NalDebugPrint(kInitMask, "Failed to get IO protocol for PCI device 0x%08X'%08X\n", (unsigned)dwords[0],
                  (unsigned)dwords[1]);
    // The record is not attached yet, so this is its only owner. The bind function's own status is
    // replaced by one general initialisation error.
    NAL_FREE(osData);
    return NAL_INITIALIZATION_FAILED;
  }
  *adapter.OsData = osData;
  // Comes after the bind so that a failed initialisation leaves the platform's drivers running.
  // The result of the stop is not checked and can't make initialisation fail.
  if (NalOsState.FirmwareRevision >= NAL_OS_ROOT_BRIDGE_MIN_REVISION && (InitFlags & NAL_INIT_FLAG_STOP_DRIVERS)) {
    _NalStopNetworkDrivers(Adapter);
  }
  return NAL_SUCCESS;
}

// Frees the record and then restarts the drivers if the adapter's flags asked for them to be
// stopped. An adapter without a record is accepted and still reaches the restart. The firmware
// interfaces are left as they are.
NAL_STATUS _NalReleaseAdapterOs(NAL_ADAPTER_HANDLE Adapter) {
  NAL_ADAPTER_OS_FIELDS adapter;
  if (!_NalGetAdapterOsFields(Adapter, &adapter)) return NAL_INVALID_ADAPTER_HANDLE;
  NAL_ADAPTER_OS_DATA *osData = *adapter.OsData;
  if (osData != NULL) {
    // The values are logged first because they live in the record that is freed just below.
    NalDebugPrint(kReleaseMask, "_NalReleaseAdapterOs: DEVICE_IO %p\n", (void *)osData->DeviceIo);
    NalDebugPrint(kReleaseMask, "                      EFI PCI Addr: 0x%08X'%08X\n",
                  (unsigned)(osData->EfiPciAddress >> 32), (unsigned)(osData->EfiPciAddress & 0xFFFFFFFFu));
    NAL_FREE(osData);
    *adapter.OsData = NULL;
  }
  // Tests the flags held by the adapter, not a parameter as in initialisation. The restart comes
  // last, when this adapter's access through the record has already ended.
  if (NalOsState.FirmwareRevision >= NAL_OS_ROOT_BRIDGE_MIN_REVISION &&
      (adapter.InitFlags & NAL_INIT_FLAG_STOP_DRIVERS)) {
    _NalStopStartNetworkDrivers(NalOsState.ImageHandle, false);
  }
  return NAL_SUCCESS;
}

// Calls the stop or start function of each driver that publishes the protocol. It returns
// NAL_SUCCESS on every path, even when no driver was found or a call failed; the outcomes show
// only in the debug output.
NAL_STATUS _NalStopStartNetworkDrivers(EFI_HANDLE ImageHandle, bool Stop) {
  EFI_BOOT_SERVICES *bs = _NalBootServices();
  if (bs == NULL || bs->LocateHandleBuffer == NULL) return NAL_SUCCESS;
  UINTN count = 0;
  EFI_HANDLE *handles = NULL;
  // The firmware allocates the handle array, which this function must free. An error is also the
  // normal answer when no driver publishes the protocol.
  EFI_STATUS status = bs->LocateHandleBuffer(ByProtocol, &kDriverStopGuid, NULL, &count, &handles);
  if (EFI_ERROR(status)) {
    NalDebugPrint(kDriverMask, "LocateHandleBuffer returns %x\n", (unsigned)status);
    return NAL_SUCCESS;
  }
  NalDebugPrint(kDriverMask, "Found %d instances of the driver stop protocol\n", (int)count);
  for (UINTN i = 0; i < count; ++i) {
    VOID *iface = NULL;
    status = bs->OpenProtocol != NULL ? bs->OpenProtocol(handles[i], &kDriverStopGuid, &iface, ImageHandle, NULL,
                                                         EFI_OPEN_PROTOCOL_GET_PROTOCOL)
                                      : EFI_UNSUPPORTED;
    if (EFI_ERROR(status) || iface == NULL) {
      NalDebugPrint(kDriverMask, "Open protocol returns %x\n", (unsigned)status);
      // One driver that can't be opened does not keep the others from being handled. Nothing was
      // obtained from it, so the close step is skipped as well.
      continue;
    }
    NAL_DRIVER_STOP_PROTOCOL *protocol = (NAL_DRIVER_STOP_PROTOCOL *)iface;
    if (Stop) {
      status = protocol->StopDriver != NULL ? protocol->StopDriver(protocol) : EFI_UNSUPPORTED;
      NalDebugPrint(kDriverMask, "StopDriver returns %x\n", (unsigned)status);
    } else {
      status = protocol->StartDriver != NULL ? protocol->StartDriver(protocol) : EFI_UNSUPPORTED;
      NalDebugPrint(kDriverMask, "StartDriver returns %x\n", (unsigned)status);
    }
    // ImageHandle and NULL repeat the agent and controller given to OpenProtocol, since the
    // firmware identifies the open by them.
    status = bs->CloseProtocol != NULL ? bs->CloseProtocol(handles[i], &kDriverStopGuid, ImageHandle, NULL)
                                       : EFI_UNSUPPORTED;
    if (EFI_ERROR(status)) NalDebugPrint(kDriverMask, "Close protocol returns %x\n", (unsigned)status);
  }
  if (handles != NULL && bs->FreePool != NULL) bs->FreePool(handles);
  return NAL_SUCCESS;
}

// The effect is platform-wide: Adapter does not narrow it, and each driver that publishes the
// protocol is told to stop, whichever device it serves.
NAL_STATUS _NalStopNetworkDrivers(NAL_ADAPTER_HANDLE Adapter) {
  return _NalStopStartNetworkDrivers(NalOsState.ImageHandle, true);
}

NAL_STATUS _NalIsPciMemoryExclusiveOs(const NAL_DEVICE *Device, bool *Exclusive) {
  // Cleared before returning the error, so a caller that looks only at the flag sees "not
  // exclusive". The pointer may be NULL.
  if (Exclusive != NULL) *Exclusive = false;
  return NAL_NOT_SUPPORTED_IN_CURRENT_MODE;
}

// ---- Access variants ----------------------------------------------------------

uint8_t _NalPciIoReadAdapterPort8(NAL_ADAPTER_HANDLE Handle, NAL_IO_ADDRESS Port) {
  // The true argument selects the I/O port half of the interface. The template type and the width
  // constant state the size separately and must agree: a width larger than the type would make the
  // firmware write past the variable that receives the value.
  return PciIoRead<uint8_t>(Handle, true, EfiPciIoWidthUint8, Port);
}
uint16_t _NalPciIoReadAdapterPort16(NAL_ADAPTER_HANDLE Handle, NAL_IO_ADDRESS Port) {
  return PciIoRead<uint16_t>(Handle, true, EfiPciIoWidthUint16, Port);
}
uint32_t _NalPciIoReadAdapterPort32(NAL_ADAPTER_HANDLE Handle, NAL_IO_ADDRESS Port) {
  return PciIoRead<uint32_t>(Handle, true, EfiPciIoWidthUint32, Port);
}
bool _NalPciIoWriteAdapterPort8(NAL_ADAPTER_HANDLE Handle, NAL_IO_ADDRESS Port, uint8_t Value) {
  // The template type is deduced from Value, so here the parameter's type has to match the width
  // constant.
  return PciIoWrite(Handle, true, EfiPciIoWidthUint8, Port, Value);
}
bool _NalPciIoWriteAdapterPort16(NAL_ADAPTER_HANDLE Handle, NAL_IO_ADDRESS Port, uint16_t Value) {
  return PciIoWrite(Handle, true, EfiPciIoWidthUint16, Port, Value);
}
bool _NalPciIoWriteAdapterPort32(NAL_ADAPTER_HANDLE Handle, NAL_IO_ADDRESS Port, uint32_t Value) {
  return PciIoWrite(Handle, true, EfiPciIoWidthUint32, Port, Value);
}
uint8_t _NalPciIoReadAdapterMemory8(NAL_ADAPTER_HANDLE Handle, uint64_t Address) {
  // The false argument selects the memory half of the interface; the rest of the path is the same
  // as for ports.
  return PciIoRead<uint8_t>(Handle, false, EfiPciIoWidthUint8, Address);
}
uint16_t _NalPciIoReadAdapterMemory16(NAL_ADAPTER_HANDLE Handle, uint64_t Address) {
  return PciIoRead<uint16_t>(Handle, false, EfiPciIoWidthUint16, Address);
}
uint32_t _NalPciIoReadAdapterMemory32(NAL_ADAPTER_HANDLE Handle, uint64_t Address) {
  return PciIoRead<uint32_t>(Handle, false, EfiPciIoWidthUint32, Address);
}
bool _NalPciIoWriteAdapterMemory8(NAL_ADAPTER_HANDLE Handle, uint64_t Address, uint8_t Value) {
  return PciIoWrite(Handle, false, EfiPciIoWidthUint8, Address, Value);
}
bool _NalPciIoWriteAdapterMemory16(NAL_ADAPTER_HANDLE Handle, uint64_t Address, uint16_t Value) {
  return PciIoWrite(Handle, false, EfiPciIoWidthUint16, Address, Value);
}
bool _NalPciIoWriteAdapterMemory32(NAL_ADAPTER_HANDLE Handle, uint64_t Address, uint32_t Value) {
  return PciIoWrite(Handle, false, EfiPciIoWidthUint32, Address, Value);
}

uint8_t _NalDeviceIoReadAdapterPort8(NAL_ADAPTER_HANDLE Handle, NAL_IO_ADDRESS Port) {
  // The Device I/O variants take the width constants defined in this file, not the PCI I/O
  // enumeration. The accessor tables are filled by position, so a new variant must go into both
  // tables at the same place.
  return DeviceIoRead<uint8_t>(Handle, true, kDeviceIoWidth8, Port);
}
uint16_t _NalDeviceIoReadAdapterPort16(NAL_ADAPTER_HANDLE Handle, NAL_IO_ADDRESS Port) {
  return DeviceIoRead<uint16_t>(Handle, true, kDeviceIoWidth16, Port);
}
uint32_t _NalDeviceIoReadAdapterPort32(NAL_ADAPTER_HANDLE Handle, NAL_IO_ADDRESS Port) {
  return DeviceIoRead<uint32_t>(Handle, true, kDeviceIoWidth32, Port);
}
bool _NalDeviceIoWriteAdapterPort8(NAL_ADAPTER_HANDLE Handle, NAL_IO_ADDRESS Port, uint8_t Value) {
  return DeviceIoWrite(Handle, true, kDeviceIoWidth8, Port, Value);
}
bool _NalDeviceIoWriteAdapterPort16(NAL_ADAPTER_HANDLE Handle, NAL_IO_ADDRESS Port, uint16_t Value) {
  return DeviceIoWrite(Handle, true, kDeviceIoWidth16, Port, Value);
}
bool _NalDeviceIoWriteAdapterPort32(NAL_ADAPTER_HANDLE Handle, NAL_IO_ADDRESS Port, uint32_t Value) {
  return DeviceIoWrite(Handle, true, kDeviceIoWidth32, Port, Value);
}
uint8_t _NalDeviceIoReadAdapterMemory8(NAL_ADAPTER_HANDLE Handle, uint64_t Address) {
  return DeviceIoRead<uint8_t>(Handle, false, kDeviceIoWidth8, Address);
}
uint16_t _NalDeviceIoReadAdapterMemory16(NAL_ADAPTER_HANDLE Handle, uint64_t Address) {
  return DeviceIoRead<uint16_t>(Handle, false, kDeviceIoWidth16, Address);
}
uint32_t _NalDeviceIoReadAdapterMemory32(NAL_ADAPTER_HANDLE Handle, uint64_t Address) {
  return DeviceIoRead<uint32_t>(Handle, false, kDeviceIoWidth32, Address);
}
bool _NalDeviceIoWriteAdapterMemory8(NAL_ADAPTER_HANDLE Handle, uint64_t Address, uint8_t Value) {
  return DeviceIoWrite(Handle, false, kDeviceIoWidth8, Address, Value);
}
bool _NalDeviceIoWriteAdapterMemory16(NAL_ADAPTER_HANDLE Handle, uint64_t Address, uint16_t Value) {
  return DeviceIoWrite(Handle, false, kDeviceIoWidth16, Address, Value);
}
bool _NalDeviceIoWriteAdapterMemory32(NAL_ADAPTER_HANDLE Handle, uint64_t Address, uint32_t Value) {
  return DeviceIoWrite(Handle, false, kDeviceIoWidth32, Address, Value);
}

// ---- Public register and port access ------------------------------------------

uint8_t NalReadPort8(NAL_ADAPTER_HANDLE Handle, NAL_IO_ADDRESS Port) {
  // There are two different failure values: 0 when the driver is not connected, and all ones when
  // it is connected but the adapter can't be read.
  return _NalIsQvDriverConnected() ? Accessors().ReadPort8(Handle, Port) : 0;
}
uint16_t NalReadPort16(NAL_ADAPTER_HANDLE Handle, NAL_IO_ADDRESS Port) {
  return _NalIsQvDriverConnected() ? Accessors().ReadPort16(Handle, Port) : 0;
}
uint32_t NalReadPort32(NAL_ADAPTER_HANDLE Handle, NAL_IO_ADDRESS Port) {
  return _NalIsQvDriverConnected() ? Accessors().ReadPort32(Handle, Port) : 0;
}
bool NalWritePort8(NAL_ADAPTER_HANDLE Handle, NAL_IO_ADDRESS Port, uint8_t Value) {
  // The connection is tested first, so without it no accessor is called and the write reports
  // false.
  return _NalIsQvDriverConnected() && Accessors().WritePort8(Handle, Port, Value);
}
bool NalWritePort16(NAL_ADAPTER_HANDLE Handle, NAL_IO_ADDRESS Port, uint16_t Value) {
  return _NalIsQvDriverConnected() && Accessors().WritePort16(Handle, Port, Value);
}
bool NalWritePort32(NAL_ADAPTER_HANDLE Handle, NAL_IO_ADDRESS Port, uint32_t Value) {
  return _NalIsQvDriverConnected() && Accessors().WritePort32(Handle, Port, Value);
}
uint8_t NalReadMappedMemory8(NAL_ADAPTER_HANDLE Handle, uint64_t Address) {
  // Unlike the port functions, the memory functions do not test the driver connection. With no
  // adapter bound they reach the failing table and return all ones, not 0.
  return Accessors().ReadMemory8(Handle, Address);
}
uint16_t NalReadMappedMemory16(NAL_ADAPTER_HANDLE Handle, uint64_t Address) {
  return Accessors().ReadMemory16(Handle, Address);
}
uint32_t NalReadMappedMemory32(NAL_ADAPTER_HANDLE Handle, uint64_t Address) {
  return Accessors().ReadMemory32(Handle, Address);
}
bool NalWriteMappedMemory8(NAL_ADAPTER_HANDLE Handle, uint64_t Address, uint8_t Value) {
  // The table is looked up again on each call, so a bind or reset takes effect from the next
  // access on.
  return Accessors().WriteMemory8(Handle, Address, Value);
}
bool NalWriteMappedMemory16(NAL_ADAPTER_HANDLE Handle, uint64_t Address, uint16_t Value) {
  return Accessors().WriteMemory16(Handle, Address, Value);
}
bool NalWriteMappedMemory32(NAL_ADAPTER_HANDLE Handle, uint64_t Address, uint32_t Value) {
  // False means that the interface was missing or refused the write; true means only that the
  // firmware call reported no error.
  return Accessors().WriteMemory32(Handle, Address, Value);
}
