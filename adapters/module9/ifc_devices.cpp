// Device table of module 9 (ifc family): 2 rows. The first
// matching row wins, so rows keyed by subsystem or revision stand before the
// wildcard row of their device.
#include "src/module_i.h"

namespace {
constexpr NAL_BRANDING_ENTRY kRows[] = {
    {0x8086, 0x15FE, 0x8086, 0x001A, 0xFF, 0, {}, "Razod(R) Ethernet Network Adapter ifc", NULL},
    {0x8086, 0x15FE, 0xFFFF, 0xFFFF, 0xFF, 0, {}, "Razod(R) Ethernet Controller ifc", NULL},
};
}  // namespace

const NAL_BRANDING_TABLE NalModule9DeviceTable = {kRows, sizeof(kRows) / sizeof(kRows[0])};
