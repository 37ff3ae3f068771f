// Device table and registry operations of module 7 (E810-family family): 76 rows. The first
// matching row wins, so rows keyed by subsystem or revision stand before the
// wildcard row of their device.
#include "src/module_i.h"

namespace {
// clang-format off
constexpr NAL_BRANDING_ENTRY kRows[] = {
    {0x8086, 0x1592, 0x1590, 0x0324, 0xFF, 0, {}, "Razod(R) Ethernet OEM Network Adapter", NULL},
    {0x8086, 0x1889, 0xFFFF, 0xFFFF, 0xFF, 0, {}, "Razod(R) Ethernet Virtual Function", NULL},
    {0x8086, 0x188A, 0xFFFF, 0xFFFF, 0xFF, 0, {}, "Razod(R) Ethernet Connection", NULL},
    {0x8086, 0x188B, 0xFFFF, 0xFFFF, 0xFF, 0, {}, "Razod(R) Ethernet Connection", NULL},
    {0x8086, 0x188C, 0xFFFF, 0xFFFF, 0xFF, 0, {}, "Razod(R) Ethernet Connection", NULL},
    {0x8086, 0x188D, 0xFFFF, 0xFFFF, 0xFF, 0, {}, "Razod(R) Ethernet Connection", NULL},
    {0x8086, 0x188E, 0xFFFF, 0xFFFF, 0xFF, 0, {}, "Razod(R) Ethernet Connection", NULL},
    {0x8086, 0x1890, 0xFFFF, 0xFFFF, 0xFF, 0, {}, "Razod(R) Ethernet Connection E822-C for backplane", NULL},
    {0x8086, 0x1891, 0xFFFF, 0xFFFF, 0xFF, 0, {}, "Razod(R) Ethernet Connection", NULL},
    {0x8086, 0x1892, 0xFFFF, 0xFFFF, 0xFF, 0, {}, "Razod(R) Ethernet Connection", NULL},
    {0x8086, 0x1893, 0xFFFF, 0xFFFF, 0xFF, 0, {}, "Razod(R) Ethernet Connection", NULL},
    {0x8086, 0x1894, 0xFFFF, 0xFFFF, 0xFF, 0, {}, "Razod(R) Ethernet Connection", NULL},
    {0x8086, 0x1895, 0xFFFF, 0xFFFF, 0xFF, 0, {}, "Razod(R) Ethernet Connection", NULL},
    {0x8086, 0x1896, 0xFFFF, 0xFFFF, 0xFF, 0, {}, "Razod(R) Ethernet Connection", NULL},
    {0x8086, 0x1897, 0xFFFF, 0xFFFF, 0xFF, 0, {}, "Razod(R) Ethernet Connection", NULL},
    {0x8086, 0x1898, 0xFFFF, 0xFFFF, 0xFF, 0, {}, "Razod(R) Ethernet Connection", NULL},
    {0x8086, 0x1899, 0xFFFF, 0xFFFF, 0xFF, 0, {}, "Razod(R) Ethernet Connection", NULL},
    {0x8086, 0x189A, 0xFFFF, 0xFFFF, 0xFF, 0, {}, "Razod(R) Ethernet Connection", NULL},
    {0x8086, 0x18E4, 0xFFFF, 0xFFFF, 0xFF, 0, {}, "Razod(R) Ethernet Connection", NULL},
    {0x8086, 0x18ED, 0xFFFF, 0xFFFF, 0xFF, 0, {}, "Razod(R) Ethernet Connection", NULL},
    {0x8086, 0xF0A5, 0xFFFF, 0xFFFF, 0xFF, 0, {}, "Razod(R) Ethernet Connection", NULL},
    {0x8086, 0x124C, 0xFFFF, 0xFFFF, 0xFF, 0, {}, "Razod(R) Ethernet Connection", NULL},
    {0x8086, 0x124D, 0xFFFF, 0xFFFF, 0xFF, 0, {}, "Razod(R) Ethernet Connection", NULL},
    {0x8086, 0x124E, 0xFFFF, 0xFFFF, 0xFF, 0, {}, "Razod(R) Ethernet Connection", NULL},
    {0x8086, 0x124F, 0xFFFF, 0xFFFF, 0xFF, 0, {}, "Razod(R) Ethernet Connection", NULL},
    {0x8086, 0x151D, 0xFFFF, 0xFFFF, 0xFF, 0, {}, "Razod(R) Ethernet Connection", NULL},
    {0x8086, 0x10A6, 0xFFFF, 0xFFFF, 0xFF, 0, {}, "Razod(R) Ethernet Controller E810", "E810"},
    {0x8086, 0x1590, 0xFFFF, 0xFFFF, 0xFF, 0, {}, "Razod(R) Ethernet Controller E810-C", NULL},
    {0x8086, 0x1591, 0xFFFF, 0xFFFF, 0xFF, 0, {}, "Razod(R) Ethernet Controller E810", "E810"},
    {0x8086, 0x1592, 0x8086, 0x0001, 0xFF, 0, {}, "Razod(R) Ethernet Network Adapter E810-C-Q1", NULL},
    {0x8086, 0x1592, 0x8086, 0x0002, 0xFF, 0, {}, "Razod(R) Ethernet Network Adapter E810-C", "E810-C"},
    {0x8086, 0x1592, 0x8086, 0x0003, 0xFF, 0, {}, "Razod(R) Ethernet Network Adapter E810-C", "E810-C"},
    {0x8086, 0x1592, 0x8086, 0x0004, 0xFF, 0, {}, "Razod(R) Ethernet Network Adapter E810-C", "E810-C"},
    {0x8086, 0x1592, 0x8086, 0x0005, 0xFF, 0, {}, "Razod(R) Ethernet Network Adapter E810-C", "E810-C"},
    {0x8086, 0x1592, 0x8086, 0x0006, 0xFF, 0, {}, "Razod(R) Ethernet Network Adapter E810-C", "E810-C"},
    {0x8086, 0x1592, 0x8086, 0x0007, 0xFF, 0, {}, "Razod(R) Ethernet Network Adapter E810-C", "E810-C"},
    {0x8086, 0x1592, 0x8086, 0x0008, 0xFF, 0, {}, "Razod(R) Ethernet Network Adapter E810-C", "E810-C"},
    {0x8086, 0x1592, 0x8086, 0x0009, 0xFF, 0, {}, "Razod(R) Ethernet Network Adapter E810-C", "E810-C"},
    {0x8086, 0x1592, 0x8086, 0x000A, 0xFF, 0, {}, "Razod(R) Ethernet Network Adapter E810-C", "E810-C"},
    {0x8086, 0x1592, 0x8086, 0x000B, 0xFF, 0, {}, "Razod(R) Ethernet Network Adapter E810-C", "E810-C"},
    {0x8086, 0x1592, 0x8086, 0x000C, 0xFF, 0, {}, "Razod(R) Ethernet Network Adapter E810-C", "E810-C"},
    {0x8086, 0x1592, 0x1137, 0x02BF, 0xFF, 0, {}, "Razod(R) Ethernet E810-C OEM Adapter", "E810-C"},
    {0x8086, 0x1592, 0x1137, 0x02C4, 0xFF, 0, {}, "Razod(R) Ethernet E810-C OEM Adapter", "E810-C"},
    {0x8086, 0x1593, 0x1137, 0x02C3, 0xFF, 0, {}, "Razod(R) Ethernet E810 OEM Adapter", "E810"},
    {0x8086, 0x159B, 0x1137, 0x02BE, 0xFF, 0, {}, "Razod(R) Ethernet E810 OEM Adapter", "E810"},
    {0x8086, 0x1593, 0x1028, 0x09D4, 0xFF, 0, {}, "Razod(R) Ethernet E810 OEM Adapter", "E810"},
    {0x8086, 0x1593, 0x1028, 0x09D5, 0xFF, 0, {}, "Razod(R) Ethernet E810 OEM Adapter", "E810"},
    {0x8086, 0x1593, 0x8086, 0x0001, 0xFF, 0, {}, "Razod(R) Ethernet Network Adapter E810", "E810"},
    {0x8086, 0x1593, 0x8086, 0x0002, 0xFF, 0, {}, "Razod(R) Ethernet Network Adapter E810", "E810"},
    {0x8086, 0x1593, 0x8086, 0x0003, 0xFF, 0, {}, "Razod(R) Ethernet Network Adapter E810", "E810"},
    {0x8086, 0x1593, 0x8086, 0x0004, 0xFF, 0, {}, "Razod(R) Ethernet Network Adapter E810", "E810"},
    {0x8086, 0x1593, 0x8086, 0x0005, 0xFF, 0, {}, "Razod(R) Ethernet Network Adapter E810", "E810"},
    {0x8086, 0x1593, 0x8086, 0x0006, 0xFF, 0, {}, "Razod(R) Ethernet Network Adapter E810", "E810"},
    {0x8086, 0x1593, 0x8086, 0x0007, 0xFF, 0, {}, "Razod(R) Ethernet Network Adapter E810", "E810"},
    {0x8086, 0x1593, 0x8086, 0x0008, 0xFF, 0, {}, "Razod(R) Ethernet Network Adapter E810", "E810"},
    {0x8086, 0x1593, 0x8086, 0x0009, 0xFF, 0, {}, "Razod(R) Ethernet Network Adapter E810", "E810"},
    {0x8086, 0x1593, 0x8086, 0x000A, 0xFF, 0, {}, "Razod(R) Ethernet Network Adapter E810", "E810"},
    {0x8086, 0x1592, 0xFFFF, 0xFFFF, 0xFF, 0, {}, "Razod(R) Ethernet Controller E810-C", "E810-C"},
    {0x8086, 0x1593, 0xFFFF, 0xFFFF, 0xFF, 0, {}, "Razod(R) Ethernet Controller E810", "E810"},
    {0x8086, 0x1594, 0xFFFF, 0xFFFF, 0xFF, 0, {}, "Razod(R) Ethernet Controller E810", "E810"},
    {0x8086, 0x1595, 0xFFFF, 0xFFFF, 0xFF, 0, {}, "Razod(R) Ethernet Controller E810", "E810"},
    {0x8086, 0x1598, 0xFFFF, 0xFFFF, 0xFF, 0, {}, "Razod(R) Ethernet Controller E810", "E810"},
    {0x8086, 0x1599, 0xFFFF, 0xFFFF, 0xFF, 0, {}, "Razod(R) Ethernet Controller E810", "E810"},
    {0x8086, 0x159A, 0xFFFF, 0xFFFF, 0xFF, 0, {}, "Razod(R) Ethernet Controller E810", "E810"},
    {0x8086, 0x159B, 0x8086, 0x0001, 0xFF, 0, {}, "Razod(R) Ethernet Network Adapter E810", "E810"},
    {0x8086, 0x159B, 0x8086, 0x0002, 0xFF, 0, {}, "Razod(R) Ethernet Network Adapter E810", "E810"},
    {0x8086, 0x159B, 0x8086, 0x0003, 0xFF, 0, {}, "Razod(R) Ethernet Network Adapter E810", "E810"},
    {0x8086, 0x159B, 0x8086, 0x0004, 0xFF, 0, {}, "Razod(R) Ethernet Network Adapter E810", "E810"},
    {0x8086, 0x159B, 0x8086, 0x0005, 0xFF, 0, {}, "Razod(R) Ethernet Network Adapter E810", "E810"},
    {0x8086, 0x159B, 0x8086, 0x0006, 0xFF, 0, {}, "Razod(R) Ethernet Network Adapter E810", "E810"},
    {0x8086, 0x159B, 0x8086, 0x4001, 0xFF, 0, {}, "Razod(R) Ethernet Network Adapter E810", "E810"},
    {0x8086, 0x159B, 0x8086, 0x4002, 0xFF, 0, {}, "Razod(R) Ethernet Network Adapter E810", "E810"},
    {0x8086, 0x159B, 0xFFFF, 0xFFFF, 0xFF, 0, {}, "Razod(R) Ethernet Controller E810", "E810"},
    {0x8086, 0x159C, 0xFFFF, 0xFFFF, 0xFF, 0, {}, "Razod(R) Ethernet Controller E810", "E810"},
    {0x8086, 0x159D, 0xFFFF, 0xFFFF, 0xFF, 0, {}, "Razod(R) Ethernet Controller E810", "E810"},
    {0x8086, 0x1888, 0xFFFF, 0xFFFF, 0xFF, 0, {}, "Razod(R) Ethernet Controller E810", "E810"},
};
// clang-format on
}  // namespace

// The row count is computed from the array itself, so a row can be added or taken out without
// touching this line; what needs care is where it goes. Device 0x1592 with subsystem 0x8086/0x0002
// stops at its own row and is named "Razod(R) Ethernet Network Adapter E810-C", while the same
// device with an unlisted subsystem runs on to its 0xFFFF/0xFFFF row and becomes "Razod(R)
// Ethernet Controller E810-C". Moved above the subsystem rows, that wildcard row would hide them.
// The table holds a pointer to the static rows, not a copy.
const NAL_BRANDING_TABLE NalModule7DeviceTable = {kRows, sizeof(kRows) / sizeof(kRows[0])};

// ---------------------------------------------------------------------------
// The module's operations, as the registry calls them
// ---------------------------------------------------------------------------

bool _NalModule7IsDeviceSupported(NAL_DEVICE_LOCATION Location) {
  // The decision is left to the shared helper, which gets the family's own probe,
  // _NalIceIsDeviceSupported, as a callback. The branding table is not among the arguments, so a
  // new row there is a matter of naming and does not by itself change what is passed here.
  // __FILE__ and __LINE__ expand at this call, so the position handed over is the one in this
  // module and not one inside the helper.
  return _NalModuleIsDeviceSupported(Location, _NalIceIsDeviceSupported, __FILE__, __LINE__);
}

// Answers the same question as _NalModule7IsDeviceSupported for a caller that has the device's IDs
// but no location. Both hand over the same probe, _NalIceIsDeviceSupported, and have to keep doing
// so: with different probes, a device could be accepted by its IDs and refused at its location.
bool _NalModule7IsDeviceIdSupported(const NAL_DEVICE_IDS *Ids) {
  return _NalModuleIsDeviceIdSupported(Ids, _NalIceIsDeviceSupported, __FILE__, __LINE__);
}

// Joins the two module-specific parts of bringing up an adapter, the support check and the
// family's initialisation, and leaves their sequence to the shared helper. Device, Handle and
// InitFlags go through untouched, and the helper's status is the result, so nothing has to be
// undone at this level when it fails.
NAL_STATUS _NalModule7InitializeAdapter(NAL_DEVICE_LOCATION Location, NAL_DEVICE *Device, NAL_ADAPTER_HANDLE *Handle,
                                        NAL_INIT_FLAGS InitFlags) {
  // The check passed here is this module's own wrapper, not the bare _NalIceIsDeviceSupported,
  // because the helper's callback takes just a location. A later change to
  // _NalModule7IsDeviceSupported therefore reaches initialisation as well as the registry's direct
  // question.
  return _NalModuleInitializeAdapter(Location, Device, Handle, InitFlags, _NalModule7IsDeviceSupported,
                                     _NalIceInitializeAdapter);
}

// Supplies the shared lookup with this module's support check and its device table, which makes
// the table's row order decide the text. Size is handed on as a pointer together with Buffer, so
// the helper can both read it and write it; this function adds no check of its own on either
// pointer and returns the helper's status as it is.
NAL_STATUS _NalModule7GetBrandingString(NAL_DEVICE_LOCATION Location, char *Buffer, uint32_t *Size) {
  return _NalModuleGetBrandingString(Location, Buffer, Size, _NalModule7IsDeviceSupported, &NalModule7DeviceTable);
}
