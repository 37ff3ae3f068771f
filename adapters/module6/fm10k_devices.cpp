// Device table of module 6 (fm10k family): 7 rows. The first
// matching row wins, so rows keyed by subsystem or revision stand before the
// wildcard row of their device.
#include "src/module_i.h"

namespace {
constexpr NAL_BRANDING_ENTRY kRows[] = {
    {0x8086, 0x15A4, 0xFFFF, 0xFFFF, 0xFF, 0, {}, "Razod(R) Ethernet Controller fm10k", NULL},
    {0x8086, 0x15A5, 0xFFFF, 0xFFFF, 0xFF, 0, {}, "Razod(R) fm10k Virtual Function", NULL},
    {0x8086, 0x15D0, 0x8086, 0x0001, 0xFF, 0, {}, "Razod(R) Ethernet Network Adapter fm10k", NULL},
    {0x8086, 0x15D0, 0x8086, 0x0002, 0xFF, 0, {}, "Razod(R) Ethernet Network Adapter fm10k", NULL},
    {0x8086, 0x15D0, 0xFFFF, 0xFFFF, 0xFF, 0, {}, "Razod(R) Ethernet Controller fm10k", NULL},
    {0x8086, 0x15D5, 0x8086, 0x0001, 0xFF, 0, {}, "Razod(R) Ethernet Network Adapter fm10k", NULL},
    {0x8086, 0x15D5, 0xFFFF, 0xFFFF, 0xFF, 0, {}, "Razod(R) Ethernet Controller fm10k", NULL},
};
}  // namespace

const NAL_BRANDING_TABLE NalModule6DeviceTable = {kRows, sizeof(kRows) / sizeof(kRows[0])};
