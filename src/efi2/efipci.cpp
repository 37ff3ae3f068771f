// The firmware's side of the PCI bus: the scan of PCI I/O handles, the header
// read through a function's PCI I/O, and configuration accesses through the
// root bridge that covers the function or through Device I/O.
#include "src/efi2/efios_i.h"

#include <string.h>

namespace {

// PCI functions are found by listing the handles that carry PCI I/O, and each resolved one becomes
// a location record with its address, a signature and its interface pointer. The header read and
// the BAR length query work through that pointer and so need a location from the scan.
// Configuration accesses use only the address: they go to the root bridge whose segment and bus
// range cover it, or to Device I/O on older firmware. That part relies on the table or interface
// that OS layer start-up left in the shared state.
constexpr EFI_GUID kPciIoGuid = EFI_PCI_IO_PROTOCOL_GUID;
constexpr NAL_DEBUG_MASK kPciMask = 0x400000u;
// Device I/O widths (the EFI 1.02 protocol numbers them like the root bridge).
constexpr uint32_t kDeviceIoWidth8 = 0;
// The numbers are powers of two: 1 byte is width 0, 2 bytes are width 1 and 4 bytes are width 2.
constexpr uint32_t kDeviceIoWidth16 = 1;
constexpr uint32_t kDeviceIoWidth32 = 2;

// Only two firmware errors keep a meaning of their own; any other, such as a device error or a
// timeout, becomes "not available".
NAL_STATUS MapConfigStatus(EFI_STATUS Status) {
  if (!EFI_ERROR(Status)) return NAL_SUCCESS;
  if (Status == EFI_INVALID_PARAMETER) return NAL_INVALID_PARAMETER;
  if (Status == EFI_UNSUPPORTED) return NAL_PCI_INVALID_SLOT;
  return NAL_PCI_CONFIG_NOT_AVAILABLE;
}

}  // namespace

// Buffer must hold Bytes bytes and is the source or the target depending on Write. Sizes other
// than 1 and 2 are accessed as 32 bits, so the caller has to pass 1, 2 or 4.
NAL_STATUS _NalAccessPciConfigOs(NAL_DEVICE_LOCATION Location, uint32_t ByteOffset, uint32_t Bytes, bool Write,
                                 void *Buffer) {
  uint32_t address = Location.Address;
  // The fields are packed as bus, device, function and register, one byte each for offsets below
  // 256. Bus 2, device 3, function 1, offset 0x10 gives 0x02030110. The segment has no place in
  // it; on the root bridge path it selects the bridge instead.
  UINT64 firmwareAddress =
      EFI_PCI_ADDRESS(NalLocationBus(address), NalLocationDevice(address), NalLocationFunction(address), ByteOffset);
  if (NalOsState.FirmwareRevision < NAL_OS_ROOT_BRIDGE_MIN_REVISION) {
    EFI_DEVICE_IO_PROTOCOL *deviceIo = NalOsState.DeviceIo;
    if (deviceIo == NULL) return NAL_PCI_CONFIG_NOT_AVAILABLE;
    uint32_t width = Bytes == 1 ? kDeviceIoWidth8 : Bytes == 2 ? kDeviceIoWidth16 : kDeviceIoWidth32;
    EFI_DEVICE_IO access = Write ? deviceIo->Pci.Write : deviceIo->Pci.Read;
    if (access == NULL) return NAL_PCI_CONFIG_NOT_AVAILABLE;
    return MapConfigStatus(access(deviceIo, width, firmwareAddress, 1, Buffer));
  }
  uint32_t index = 0;
  NAL_STATUS status = _NalGetRootBridgeIndex(NalLocationSegment(address), NalLocationBus(address), &index);
  if (status != NAL_SUCCESS) return status;
  // A successful search guarantees that the table exists and the index lies inside it, so neither
  // is tested again.
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *bridge = NalOsState.RootBridges[index].RootBridge;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH width = Bytes == 1   ? EfiPciWidthUint8
                                                : Bytes == 2 ? EfiPciWidthUint16
                                                             : EfiPciWidthUint32;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_IO_MEM access = Write ? bridge->Pci.Write : bridge->Pci.Read;
  if (access == NULL) return NAL_PCI_CONFIG_NOT_AVAILABLE;
  return MapConfigStatus(access(bridge, width, firmwareAddress, 1, Buffer));
}

// Count is the room on entry and the number of handles on return, even when not all fit. With room
// for 8 and 12 handles, the first 8 are tried, Count becomes 12 and the result is
// NAL_NOT_ENOUGH_SPACE. A NULL list asks for the number alone and gets that same status.
NAL_STATUS _NalScanPciIoHandles(NAL_DEVICE_LOCATION *Locations, uint32_t *Count) {
  if (Count == NULL) return NAL_INVALID_PARAMETER;
  // The room is read before Count is cleared; early error returns then leave 0 in it.
  uint32_t capacity = Locations != NULL ? *Count : 0;
  *Count = 0;
  EFI_BOOT_SERVICES *bs = _NalBootServices();
  if (bs == NULL || bs->LocateHandleBuffer == NULL) return NAL_PCI_CONFIG_NOT_AVAILABLE;
  UINTN handleCount = 0;
  EFI_HANDLE *handles = NULL;
  EFI_STATUS status = bs->LocateHandleBuffer(ByProtocol, &kPciIoGuid, NULL, &handleCount, &handles);
  if (status == EFI_NOT_FOUND) {
    // No PCI I/O handle at all is an empty bus and not an error, so a caller with a list gets
    // success and a count of 0.
    handleCount = 0;
  } else if (EFI_ERROR(status)) {
    NalDebugPrint(kPciMask, "LocateHandleBuffer for PCI I/O failed: 0x%lx\n", (uint64_t)status);
    // The firmware could not allocate the handle buffer: the bus is not
    // empty, there is no memory to list it.
    return status == EFI_OUT_OF_RESOURCES ? NAL_MEMORY_ALLOCATION_FAILED : NAL_PCI_CONFIG_NOT_AVAILABLE;
  }
  uint32_t found = handleCount > UINT32_MAX ? UINT32_MAX : (uint32_t)handleCount;
  if (Locations != NULL) {
    for (uint32_t i = 0; i < found && i < capacity; ++i) {
      VOID *iface = NULL;
      // Opening with GET_PROTOCOL only looks the interface up, so no matching close is needed.
      if (bs->OpenProtocol == NULL ||
          EFI_ERROR(bs->OpenProtocol(handles[i], &kPciIoGuid, &iface, NalOsState.ImageHandle, NULL,
                                     EFI_OPEN_PROTOCOL_GET_PROTOCOL)) ||
          iface == NULL) {
        continue;  // the caller's (zeroed) entry stays as it was: not a resolved location
      }
      EFI_PCI_IO_PROTOCOL *pciIo = (EFI_PCI_IO_PROTOCOL *)iface;
      UINTN segment = 0, bus = 0, device = 0, function = 0;
      if (pciIo->GetLocation == NULL || EFI_ERROR(pciIo->GetLocation(pciIo, &segment, &bus, &device, &function))) {
        continue;
      }
      Locations[i].Address =
          NalMakeLocationAddress((uint32_t)segment, (uint32_t)bus, (uint32_t)device, (uint32_t)function);
      // The signature is written only after GetLocation has succeeded, and it is what marks an
      // entry as resolved for the other functions.
      Locations[i].Signature = NAL_DEVICE_SIGNATURE;
      Locations[i].PciIo = pciIo;
    }
  }
  // The handle array belongs to the caller of LocateHandleBuffer and is freed here; the stored
  // interface pointers do not point into it.
  if (handles != NULL && bs->FreePool != NULL) bs->FreePool(handles);
  *Count = found;
  if (Locations == NULL || found > capacity) return NAL_NOT_ENOUGH_SPACE;
  return NAL_SUCCESS;
}

NAL_STATUS _NalReadPciHeaderOs(NAL_DEVICE_LOCATION Location, uint32_t *Header, uint32_t DwordCount) {
  // Only a location from the scan names a PCI I/O interface to read through.
  EFI_PCI_IO_PROTOCOL *pciIo = (EFI_PCI_IO_PROTOCOL *)Location.PciIo;
  if (Header == NULL || !NalIsNalDeviceLocation(Location) || pciIo == NULL || pciIo->Pci.Read == NULL) {
    return NAL_INVALID_PARAMETER;
  }
  // The read starts at offset 0 and counts in 32-bit units, so Header needs room for DwordCount
  // values: 16 of them make the 64-byte standard header.
  if (EFI_ERROR(pciIo->Pci.Read(pciIo, EfiPciIoWidthUint32, 0, DwordCount, Header))) return NAL_INVALID_PARAMETER;
  return NAL_SUCCESS;
}

bool NalIsNalDevice(const NAL_DEVICE *Device) { return Device != NULL && Device->Signature == NAL_DEVICE_SIGNATURE; }

bool NalIsNalDeviceLocation(NAL_DEVICE_LOCATION Location) { return Location.Signature == NAL_DEVICE_SIGNATURE; }

// The first entry with the same segment and a range that includes the bus wins, both ends counted.
// With ranges 0 to 63 and 64 to 127 in segment 0, bus 64 gives index 1. A table that was never
// built or has been freed gives NAL_PCI_INVALID_SLOT.
NAL_STATUS _NalGetRootBridgeIndex(uint32_t Segment, uint32_t Bus, uint32_t *Index) {
  if (Index == NULL) return NAL_INVALID_PARAMETER;
  for (uint64_t i = 0; NalOsState.RootBridges != NULL && i < NalOsState.RootBridgeCount; ++i) {
    const NAL_OS_ROOT_BRIDGE *entry = &NalOsState.RootBridges[i];
    if (entry->Segment == Segment && entry->LowestBus <= Bus && Bus <= entry->HighestBus) {
      *Index = (uint32_t)i;
      return NAL_SUCCESS;
    }
  }
  return NAL_PCI_INVALID_SLOT;
}

// A length of 0 means "not found", which also covers address 0, a location without a signature and
// missing firmware services.
uint64_t _NalGetBarLengthOs(NAL_DEVICE_LOCATION Location, uint64_t Address, uint32_t Type) {
  EFI_PCI_IO_PROTOCOL *pciIo = (EFI_PCI_IO_PROTOCOL *)Location.PciIo;
  EFI_BOOT_SERVICES *bs = _NalBootServices();
  if (Address == 0 || !NalIsNalDeviceLocation(Location) || pciIo == NULL || pciIo->GetBarAttributes == NULL ||
      bs == NULL || bs->FreePool == NULL) {
    return 0;
  }
  // The recorded entries skip empty and upper-half BARs, so the BAR is found
  // by the address it decodes, which the firmware's descriptor names too.
  const UINT8 wanted = Type == NAL_BAR_TYPE_IO ? ACPI_ADDRESS_SPACE_TYPE_IO : ACPI_ADDRESS_SPACE_TYPE_MEM;
  for (UINT8 bar = 0; bar < NAL_MAX_BARS; ++bar) {
    VOID *resources = NULL;
    // A BAR index that the firmware rejects is skipped, not treated as the end, because a later
    // one may still match.
    if (EFI_ERROR(pciIo->GetBarAttributes(pciIo, bar, NULL, &resources)) || resources == NULL) continue;
    EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR descriptor;
    memcpy(&descriptor, resources, sizeof(descriptor));
    // GetBarAttributes allocates the list for its caller, so it is freed on each round; the copy
    // above keeps the descriptor readable afterwards.
    bs->FreePool(resources);
    if (descriptor.Desc == ACPI_ADDRESS_SPACE_DESCRIPTOR && descriptor.ResType == wanted &&
        descriptor.AddrRangeMin == Address)
      return descriptor.AddrLen;
  }
  return 0;
}
