// Device table of module 8 (icex family): 1 rows. The first
// matching row wins, so rows keyed by subsystem or revision stand before the
// wildcard row of their device.
#include "src/module_i.h"

namespace {
constexpr NAL_BRANDING_ENTRY kRows[] = {
    {0x8086, 0x1694, 0xFFFF, 0xFFFF, 0xFF, 0, {}, "Razod(R) Ethernet Controller icex", NULL},
};
}  // namespace

const NAL_BRANDING_TABLE NalModule8DeviceTable = {kRows, sizeof(kRows) / sizeof(kRows[0])};
