// Device table and registry operations of module 8 (icex family): 1 rows. The first
// matching row wins, so rows keyed by subsystem or revision stand before the
// wildcard row of their device.
#include "src/module_i.h"

namespace {
// clang-format off
constexpr NAL_BRANDING_ENTRY kRows[] = {
    {0x8086, 0x1694, 0xFFFF, 0xFFFF, 0xFF, 0, {}, "Razod(R) Ethernet Controller icex", NULL},
};
// clang-format on
}  // namespace

const NAL_BRANDING_TABLE NalModule8DeviceTable = {kRows, sizeof(kRows) / sizeof(kRows[0])};

// ---------------------------------------------------------------------------
// The module's operations, as the registry calls them
// ---------------------------------------------------------------------------

namespace {

// This system does not serve the family: a row of the table names its devices,
// and no initialiser opens them.
bool IsInModule8Table(PCI_DEVICE *PciDevice) { return _NalIsDeviceInTable(PciDevice, &NalModule8DeviceTable); }

}  // namespace

bool _NalModule8IsDeviceSupported(NAL_DEVICE_LOCATION Location) {
  return _NalModuleIsDeviceSupported(Location, IsInModule8Table, __FILE__, __LINE__);
}

bool _NalModule8IsDeviceIdSupported(const NAL_DEVICE_IDS *Ids) {
  return _NalModuleIsDeviceIdSupported(Ids, IsInModule8Table, __FILE__, __LINE__);
}

NAL_STATUS _NalModule8InitializeAdapter(NAL_DEVICE_LOCATION Location, NAL_DEVICE *Device, NAL_ADAPTER_HANDLE *Handle,
                                        NAL_INIT_FLAGS InitFlags) {
  return _NalModuleInitializeAdapter(Location, Device, Handle, InitFlags, _NalModule8IsDeviceSupported, NULL);
}

NAL_STATUS _NalModule8GetBrandingString(NAL_DEVICE_LOCATION Location, char *Buffer, uint32_t *Size) {
  return _NalModuleGetBrandingString(Location, Buffer, Size, _NalModule8IsDeviceSupported, &NalModule8DeviceTable);
}
