// Device table and registry operations of module 4 (ixgol family): 6 rows. The first
// matching row wins, so rows keyed by subsystem or revision stand before the
// wildcard row of their device.
#include "src/module_i.h"

namespace {
// clang-format off
constexpr NAL_BRANDING_ENTRY kRows[] = {
    {0x1678, 0x0100, 0x0001, 0x0100, 0xFF, 0, {}, "Razod(R) Ethernet ixgol OEM Adapter", NULL},
    {0x1678, 0x0100, 0x1014, 0x0100, 0xFF, 0, {}, "Razod(R) Ethernet ixgol OEM Adapter", NULL},
    {0x1678, 0x0100, 0x103C, 0x0100, 0xFF, 0, {}, "Razod(R) Ethernet ixgol OEM Adapter", NULL},
    {0x1678, 0x0100, 0x1678, 0x0100, 0xFF, 0, {}, "Razod(R) Ethernet Network Adapter ixgol", NULL},
    {0x1678, 0x0110, 0x1137, 0x0110, 0xFF, 0, {}, "Razod(R) Ethernet ixgol OEM Adapter", NULL},
    {0x1678, 0x0110, 0xFFFF, 0xFFFF, 0xFF, 0, {}, "Razod(R) Ethernet Controller ixgol", NULL},
};
// clang-format on
}  // namespace

const NAL_BRANDING_TABLE NalModule4DeviceTable = {kRows, sizeof(kRows) / sizeof(kRows[0])};

// ---------------------------------------------------------------------------
// The module's operations, as the registry calls them
// ---------------------------------------------------------------------------

namespace {

// This system does not serve the family: a row of the table names its devices,
// and no initialiser opens them.
bool IsInModule4Table(PCI_DEVICE *PciDevice) { return _NalIsDeviceInTable(PciDevice, &NalModule4DeviceTable); }

}  // namespace

bool _NalModule4IsDeviceSupported(NAL_DEVICE_LOCATION Location) {
  return _NalModuleIsDeviceSupported(Location, IsInModule4Table, __FILE__, __LINE__);
}

bool _NalModule4IsDeviceIdSupported(const NAL_DEVICE_IDS *Ids) {
  return _NalModuleIsDeviceIdSupported(Ids, IsInModule4Table, __FILE__, __LINE__);
}

NAL_STATUS _NalModule4InitializeAdapter(NAL_DEVICE_LOCATION Location, NAL_DEVICE *Device, NAL_ADAPTER_HANDLE *Handle,
                                        NAL_INIT_FLAGS InitFlags) {
  return _NalModuleInitializeAdapter(Location, Device, Handle, InitFlags, _NalModule4IsDeviceSupported, NULL);
}

NAL_STATUS _NalModule4GetBrandingString(NAL_DEVICE_LOCATION Location, char *Buffer, uint32_t *Size) {
  return _NalModuleGetBrandingString(Location, Buffer, Size, _NalModule4IsDeviceSupported, &NalModule4DeviceTable);
}
