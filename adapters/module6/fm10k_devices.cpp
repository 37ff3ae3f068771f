// Device table and registry operations of module 6 (fm10k family): 7 rows. The first
// matching row wins, so rows keyed by subsystem or revision stand before the
// wildcard row of their device.
#include "src/module_i.h"

namespace {
// clang-format off
constexpr NAL_BRANDING_ENTRY kRows[] = {
    {0x8086, 0x15A4, 0xFFFF, 0xFFFF, 0xFF, 0, {}, "Razod(R) Ethernet Controller fm10k", NULL},
    {0x8086, 0x15A5, 0xFFFF, 0xFFFF, 0xFF, 0, {}, "Razod(R) fm10k Virtual Function", NULL},
    {0x8086, 0x15D0, 0x8086, 0x0001, 0xFF, 0, {}, "Razod(R) Ethernet Network Adapter fm10k", NULL},
    {0x8086, 0x15D0, 0x8086, 0x0002, 0xFF, 0, {}, "Razod(R) Ethernet Network Adapter fm10k", NULL},
    {0x8086, 0x15D0, 0xFFFF, 0xFFFF, 0xFF, 0, {}, "Razod(R) Ethernet Controller fm10k", NULL},
    {0x8086, 0x15D5, 0x8086, 0x0001, 0xFF, 0, {}, "Razod(R) Ethernet Network Adapter fm10k", NULL},
    {0x8086, 0x15D5, 0xFFFF, 0xFFFF, 0xFF, 0, {}, "Razod(R) Ethernet Controller fm10k", NULL},
};
// clang-format on
}  // namespace

const NAL_BRANDING_TABLE NalModule6DeviceTable = {kRows, sizeof(kRows) / sizeof(kRows[0])};

// ---------------------------------------------------------------------------
// The module's operations, as the registry calls them
// ---------------------------------------------------------------------------

bool _NalModule6IsDeviceSupported(NAL_DEVICE_LOCATION Location) {
  return _NalModuleIsDeviceSupported(Location, _NalFm10kIsDeviceSupported, __FILE__, __LINE__);
}

bool _NalModule6IsDeviceIdSupported(const NAL_DEVICE_IDS *Ids) {
  return _NalModuleIsDeviceIdSupported(Ids, _NalFm10kIsDeviceSupported, __FILE__, __LINE__);
}

NAL_STATUS _NalModule6InitializeAdapter(NAL_DEVICE_LOCATION Location, NAL_DEVICE *Device, NAL_ADAPTER_HANDLE *Handle,
                                        NAL_INIT_FLAGS InitFlags) {
  return _NalModuleInitializeAdapter(Location, Device, Handle, InitFlags, _NalModule6IsDeviceSupported, NULL);
}

NAL_STATUS _NalModule6GetBrandingString(NAL_DEVICE_LOCATION Location, char *Buffer, uint32_t *Size) {
  return _NalModuleGetBrandingString(Location, Buffer, Size, _NalModule6IsDeviceSupported, &NalModule6DeviceTable);
}
