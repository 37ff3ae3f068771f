// Device table of module 2 (i8259x family): 10 rows. The first
// matching row wins, so rows keyed by subsystem or revision stand before the
// wildcard row of their device.
#include "src/module_i.h"

namespace {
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
}  // namespace

const NAL_BRANDING_TABLE NalModule2DeviceTable = {kRows, sizeof(kRows) / sizeof(kRows[0])};
