// Device table and registry operations of module 2 (i8259x family): 10 rows. The first
// matching row wins, so rows keyed by subsystem or revision stand before the
// wildcard row of their device.
#include "src/module_i.h"

namespace {
// clang-format off
constexpr NAL_BRANDING_ENTRY kRows[] = {
    {0x8086, 0x1048, 0xFFFF, 0xFFFF, 0xFF, 0, {}, "Razod(R) 8259x 10 Gigabit Network Connection", NULL},
    {0x8086, 0x109E, 0xFFFF, 0xFFFF, 0xFF, 0, {}, "Razod(R) 8259x 10 Gigabit Network Connection", NULL},
    {0x8086, 0x1A48, 0x8086, 0x000A, 0xFF, 0, {}, "Razod(R) 10 Gigabit Server Adapter (8259x)", NULL},
    {0x8086, 0x1A48, 0x8086, 0xA01F, 0xFF, 0, {}, "Razod(R) 10 Gigabit Server Adapter (8259x)", NULL},
    {0x8086, 0x1A48, 0x8086, 0xA11F, 0xFF, 0, {}, "Razod(R) 10 Gigabit Server Adapter (8259x)", NULL},
    {0x8086, 0x1A48, 0xFFFF, 0xFFFF, 0xFF, 0, {}, "Razod(R) 8259x 10 Gigabit Network Connection", NULL},
    {0x8086, 0x1B48, 0x8086, 0x000A, 0xFF, 0, {}, "Razod(R) 10 Gigabit Server Adapter (8259x)", NULL},
    {0x8086, 0x1B48, 0x8086, 0xA01F, 0xFF, 0, {}, "Razod(R) 10 Gigabit Server Adapter (8259x)", NULL},
    {0x8086, 0x1B48, 0x8086, 0xA11F, 0xFF, 0, {}, "Razod(R) 10 Gigabit Server Adapter (8259x)", NULL},
    {0x8086, 0x1B48, 0xFFFF, 0xFFFF, 0xFF, 0, {}, "Razod(R) 8259x 10 Gigabit Network Connection", NULL},
};
// clang-format on
}  // namespace

const NAL_BRANDING_TABLE NalModule2DeviceTable = {kRows, sizeof(kRows) / sizeof(kRows[0])};

// ---------------------------------------------------------------------------
// The module's operations, as the registry calls them
// ---------------------------------------------------------------------------

namespace {

// This system does not serve the family: a row of the table names its devices,
// and no initialiser opens them.
bool IsInModule2Table(PCI_DEVICE *PciDevice) { return _NalIsDeviceInTable(PciDevice, &NalModule2DeviceTable); }

}  // namespace

bool _NalModule2IsDeviceSupported(NAL_DEVICE_LOCATION Location) {
  return _NalModuleIsDeviceSupported(Location, IsInModule2Table, __FILE__, __LINE__);
}

bool _NalModule2IsDeviceIdSupported(const NAL_DEVICE_IDS *Ids) {
  return _NalModuleIsDeviceIdSupported(Ids, IsInModule2Table, __FILE__, __LINE__);
}

NAL_STATUS _NalModule2InitializeAdapter(NAL_DEVICE_LOCATION Location, NAL_DEVICE *Device, NAL_ADAPTER_HANDLE *Handle,
                                        NAL_INIT_FLAGS InitFlags) {
  return _NalModuleInitializeAdapter(Location, Device, Handle, InitFlags, _NalModule2IsDeviceSupported, NULL);
}

NAL_STATUS _NalModule2GetBrandingString(NAL_DEVICE_LOCATION Location, char *Buffer, uint32_t *Size) {
  return _NalModuleGetBrandingString(Location, Buffer, Size, _NalModule2IsDeviceSupported, &NalModule2DeviceTable);
}
