// Device table and registry operations of module 9 (ifc family): 2 rows. The first
// matching row wins, so rows keyed by subsystem or revision stand before the
// wildcard row of their device.
#include "src/module_i.h"

namespace {
// clang-format off
constexpr NAL_BRANDING_ENTRY kRows[] = {
    {0x8086, 0x15FE, 0x8086, 0x001A, 0xFF, 0, {}, "Razod(R) Ethernet Network Adapter ifc", NULL},
    {0x8086, 0x15FE, 0xFFFF, 0xFFFF, 0xFF, 0, {}, "Razod(R) Ethernet Controller ifc", NULL},
};
// clang-format on
}  // namespace

const NAL_BRANDING_TABLE NalModule9DeviceTable = {kRows, sizeof(kRows) / sizeof(kRows[0])};

// ---------------------------------------------------------------------------
// The module's operations, as the registry calls them
// ---------------------------------------------------------------------------

namespace {

// This system does not serve the family: a row of the table names its devices,
// and no initialiser opens them.
bool IsInModule9Table(PCI_DEVICE *PciDevice) { return _NalIsDeviceInTable(PciDevice, &NalModule9DeviceTable); }

}  // namespace

bool _NalModule9IsDeviceSupported(NAL_DEVICE_LOCATION Location) {
  return _NalModuleIsDeviceSupported(Location, IsInModule9Table, __FILE__, __LINE__);
}

bool _NalModule9IsDeviceIdSupported(const NAL_DEVICE_IDS *Ids) {
  return _NalModuleIsDeviceIdSupported(Ids, IsInModule9Table, __FILE__, __LINE__);
}

NAL_STATUS _NalModule9InitializeAdapter(NAL_DEVICE_LOCATION Location, NAL_DEVICE *Device, NAL_ADAPTER_HANDLE *Handle,
                                        NAL_INIT_FLAGS InitFlags) {
  return _NalModuleInitializeAdapter(Location, Device, Handle, InitFlags, _NalModule9IsDeviceSupported, NULL);
}

NAL_STATUS _NalModule9GetBrandingString(NAL_DEVICE_LOCATION Location, char *Buffer, uint32_t *Size) {
  return _NalModuleGetBrandingString(Location, Buffer, Size, _NalModule9IsDeviceSupported, &NalModule9DeviceTable);
}
