// Device table of module 4 (ixgol family): 6 rows. The first
// matching row wins, so rows keyed by subsystem or revision stand before the
// wildcard row of their device.
#include "src/module_i.h"

namespace {
constexpr NAL_BRANDING_ENTRY kRows[] = {
    {0x1678, 0x0100, 0x0001, 0x0100, 0xFF, 0, {}, "Razod(R) Ethernet ixgol OEM Adapter", NULL},
    {0x1678, 0x0100, 0x1014, 0x0100, 0xFF, 0, {}, "Razod(R) Ethernet ixgol OEM Adapter", NULL},
    {0x1678, 0x0100, 0x103C, 0x0100, 0xFF, 0, {}, "Razod(R) Ethernet ixgol OEM Adapter", NULL},
    {0x1678, 0x0100, 0x1678, 0x0100, 0xFF, 0, {}, "Razod(R) Ethernet Network Adapter ixgol", NULL},
    {0x1678, 0x0110, 0x1137, 0x0110, 0xFF, 0, {}, "Razod(R) Ethernet ixgol OEM Adapter", NULL},
    {0x1678, 0x0110, 0xFFFF, 0xFFFF, 0xFF, 0, {}, "Razod(R) Ethernet Controller ixgol", NULL},
};
}  // namespace

const NAL_BRANDING_TABLE NalModule4DeviceTable = {kRows, sizeof(kRows) / sizeof(kRows[0])};
